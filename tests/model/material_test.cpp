/*
 * Tests SD_Material with gtest. The tests cover its defaults, reading blocks through
 * block_text::read (with the captured standard output and error checked as exact messages), and
 * writing to a file compared byte for byte with a golden file and then read back. They also cover
 * building interpolated samples from two keys, with clamped colours and a shininess that does not
 * animate, and binding to the shared material table, where a bound material's alpha changes go to
 * the table's entry.
 */
#include "model/material.h"
#include "runtime/text_reader.h"
#include "tests/model/block_text.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using block_text::slurp;

// m is the material read, or null when the reader fails. out and err hold the captured streams.
struct ReadResult {
    SD_Material* m;
    std::string out, err;
};

// Reads a material block from text (the block name already taken).
ReadResult read_text(const std::string& text)
{
    auto r = block_text::read(text, [] { return SD_material_read(); });
    return {r.result, r.out, r.err};
}

// Checks the colour triple starting at index at, and adds that index to any failure message.
void expect_rgb(const SD_Material* m, int at, float r, float g, float b)
{
    EXPECT_FLOAT_EQ(m->entry.list[at], r) << "at " << at;
    EXPECT_FLOAT_EQ(m->entry.list[at + 1], g) << "at " << at;
    EXPECT_FLOAT_EQ(m->entry.list[at + 2], b) << "at " << at;
}

TEST(Material, NewHoldsTheDefaults)
{
    SD_Material* m = SD_material_new();
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->entry.name, "Default");
    // A new material holds exactly these 21 words, checked one by one.
    const float expected[21] = {1, 0, 0, 0, 2, 0.1f, 0.1f, 0.1f, 3, 0.5f, 0.5f, 0.5f, 4, 0, 0, 0, 5, 120, 7, 1, 0};
    for (int i = 0; i < 21; ++i)
        EXPECT_FLOAT_EQ(m->entry.list[i], expected[i]) << "word " << i;
    // allocated is 0 while count is 10, because the property view borrows entry.list rather than
    // owning storage.
    EXPECT_EQ(m->props.allocated, 0);
    EXPECT_EQ(m->props.count, 10);
    EXPECT_EQ(reinterpret_cast<float*>(m->props.points), m->entry.list);
    EXPECT_EQ(m->samples, nullptr);
    EXPECT_EQ(m->render, nullptr);
    EXPECT_EQ(SD_material_alpha(m), 1.0f);
    EXPECT_EQ(SD_material_free(m), 1);
    EXPECT_EQ(SD_material_free(nullptr), 0);
}

TEST(Material, ReadBlocks)
{
    struct Case {
        const char* what;
        const char* text;
        float ambient[3], diffuse[3], specular[3], emission[3];
        float alpha;
    };
    // Each case lists all four colours and the alpha. Colours a block leaves out must keep their
    // defaults: ambient 0.1, diffuse 0.5, specular and emission 0.
    const Case cases[] = {
        {"only alpha keeps the default colours", "{\nALPHA 0.5\n}\n\n",
         {0.1f, 0.1f, 0.1f}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}, {0, 0, 0}, 0.5f},
        {"commas are optional", "{\nAMBIENT 0.2 0.3 0.4\n}\n\n",
         {0.2f, 0.3f, 0.4f}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}, {0, 0, 0}, 1},
        {"with commas", "{\nAMBIENT 0.2, 0.3, 0.4\n}\n\n",
         {0.2f, 0.3f, 0.4f}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}, {0, 0, 0}, 1},
        {"any order, last wins, one line", "{ SPECULAR 1,1,1 EMISSION .1 .2 .3 DIFFUSE 0 0 1 SPECULAR 0.5, 0.25, 0 }\n\n",
         {0.1f, 0.1f, 0.1f}, {0, 0, 1}, {0.5f, 0.25f, 0}, {0.1f, 0.2f, 0.3f}, 1},
        {"empty block", "{\n}\n\n", {0.1f, 0.1f, 0.1f}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}, {0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadResult r = read_text(c.text);
        ASSERT_NE(r.m, nullptr) << r.out << r.err;
        EXPECT_EQ(r.out + r.err, "");
        expect_rgb(r.m, MAT_AMBIENT, c.ambient[0], c.ambient[1], c.ambient[2]);
        expect_rgb(r.m, MAT_DIFFUSE, c.diffuse[0], c.diffuse[1], c.diffuse[2]);
        expect_rgb(r.m, MAT_SPECULAR, c.specular[0], c.specular[1], c.specular[2]);
        expect_rgb(r.m, MAT_EMISSION, c.emission[0], c.emission[1], c.emission[2]);
        EXPECT_FLOAT_EQ(r.m->entry.list[MAT_ALPHA], c.alpha);
        // No block sets shininess, so it stays at the default 120 in every case.
        EXPECT_EQ(r.m->entry.list[MAT_SHININESS], 120.0f);
        SD_material_free(r.m);
    }
}

TEST(Material, BadBlocksFailWithTheirMessage)
{
    struct Case {
        const char* what;
        const char* text;
        const char* out; // standard output
        const char* err; // standard error
    };
    // A keyword is reported as its single word. When no word stands where a keyword belongs, the
    // rest of the line is echoed, as "= 3 4" shows. Unknown commands go to standard error and the
    // missing opening brace to standard output.
    const Case cases[] = {
        {"lower-case keyword", "{\nAMBIENT 1 1 1\nambient 0.2, 0.3, 0.4\n}\n\n", "",
         "Line 3: unknown command:  ambient\n"},
        {"no word where a keyword belongs", "{\nALPHA 1\n= 3 4\n}\n\n", "", "Line 3: unknown command:  = 3 4\n"},
        {"unknown keyword", "{ SHININESS 3 }\n\n", "", "Line 1: unknown command:  SHININESS\n"},
        {"missing opening brace", "AMBIENT 1 1 1\n}\n\n", "Line 1: missing '{' !!!\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadResult r = read_text(c.text);
        EXPECT_EQ(r.m, nullptr);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(Material, UnclosedBlockAtTheEndFails)
{
    // The text ends before the closing brace. The reader returns null and reports on standard
    // output only.
    ReadResult r = read_text("{\nALPHA 0.5\n\n");
    EXPECT_EQ(r.m, nullptr);
    EXPECT_NE(r.out.find("missing '}' !!!\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
}

// Builds a material with a distinct value in each colour channel and an alpha of 0.75. Its
// shininess and name are set too, but the writer leaves them out, which the read-back test shows.
SD_Material* sample_material()
{
    SD_Material* m = SD_material_new();
    float* l = m->entry.list;
    const float amb[3] = {0.2f, 0.3f, 0.4f}, dif[3] = {0.9f, 0.45f, 0.125f}, spe[3] = {1, 1, 1},
                emi[3] = {0, 0.05f, 0.333333f};
    for (int i = 0; i < 3; ++i) {
        l[MAT_AMBIENT + i] = amb[i];
        l[MAT_DIFFUSE + i] = dif[i];
        l[MAT_SPECULAR + i] = spe[i];
        l[MAT_EMISSION + i] = emi[i];
    }
    l[MAT_ALPHA] = 0.75f;
    l[MAT_SHININESS] = 30; // not written
    std::snprintf(m->entry.name, sizeof(m->entry.name), "Bark"); // not written
    return m;
}

TEST(Material, WriterBytesAndReadBack)
{
    SD_Material* m = sample_material();
    const std::string path = sylvo_test::scratch_dir() + "/material.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(SD_material_write(m, f, "GFXColor"), 1);
    std::fclose(f);
    EXPECT_EQ(slurp(path), slurp(sylvo_test::source_path("tests/model/golden/material.txt")));

    // Read it back as the primitive reader does: the block name, then the block.
    ASSERT_EQ(Text_open(path.c_str()), 1);
    // The block name written as "GFXColor" is taken first, as SD_material_read expects.
    EXPECT_STREQ(Text_word_get(), "GFXColor");
    SD_Material* back = SD_material_read();
    Text_close();
    ASSERT_NE(back, nullptr);
    for (int at : {MAT_AMBIENT, MAT_DIFFUSE, MAT_SPECULAR, MAT_EMISSION})
        expect_rgb(back, at, m->entry.list[at], m->entry.list[at + 1], m->entry.list[at + 2]);
    EXPECT_FLOAT_EQ(back->entry.list[MAT_ALPHA], 0.75f);
    // The name and shininess come back as the defaults because the file does not hold them.
    EXPECT_STREQ(back->entry.name, "Default");
    EXPECT_EQ(back->entry.list[MAT_SHININESS], 120.0f);
    SD_material_free(back);
    SD_material_free(m);
}

// The material pointer sits after pad, so interpolate has to use the offset it is given rather
// than the start of the owner.
struct KeyOwner {
    int pad;
    SD_Material* material;
};

// Key a has diffuse 0.8 and a green ambient of -0.5. Key b has diffuse 1.4 and alpha 3. Their
// in-between values go outside 0 to 1, so each of the nine samples shows the clamping.
TEST(Material, SamplesAreLimitedAndShininessIsNotAnimated)
{
    SD_Material* a = SD_material_new();
    SD_Material* b = SD_material_new();
    a->entry.list[MAT_DIFFUSE] = 0.8f;
    b->entry.list[MAT_DIFFUSE] = 1.4f;
    a->entry.list[MAT_AMBIENT + 1] = -0.5f;
    b->entry.list[MAT_ALPHA] = 3.0f;
    a->entry.list[MAT_SHININESS] = 50.0f;
    b->entry.list[MAT_SHININESS] = 10.0f;
    KeyOwner ka{0, a}, kb{0, b};
    void* owners[2] = {&ka, &kb};
    const float times[2] = {0, 1};
    SD_Material* m = SD_material_copy(a);

    // set_sample returns 0 while there are no samples.
    EXPECT_EQ(SD_material_set_sample(m, 0), 0); // no samples yet
    // The arguments are the two owners, their times 0 and 1, the material's offset in KeyOwner,
    // the key count 2 and the sample count 9.
    ASSERT_EQ(SD_material_interpolate(m, owners, times, offsetof(KeyOwner, material), 2, 9), 1);
    ASSERT_EQ(m->sample_count, 9);
    for (int i = 0; i < 9; ++i) {
        const float* s = reinterpret_cast<const float*>(m->samples[i]->points);
        EXPECT_LE(s[MAT_DIFFUSE], 1.0f) << i;
        EXPECT_GE(s[MAT_AMBIENT + 1], 0.0f) << i;
        EXPECT_LE(s[MAT_ALPHA], 1.0f) << i;
    }
    // Sample 0 holds key a's diffuse of 0.8 unchanged.
    EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(m->samples[0]->points)[MAT_DIFFUSE], 0.8f);

    struct Pick {
        int index;
        int sample; // the sample it takes
    };
    // Indexes are clamped to the sample range: 99 takes the last sample, 8, and -3 takes sample 0.
    for (Pick p : {Pick{0, 0}, Pick{4, 4}, Pick{8, 8}, Pick{99, 8}, Pick{-3, 0}}) {
        SCOPED_TRACE(p.index);
        // Scribbling over the shininess and the diffuse tag first shows that set_sample restores
        // both rather than leaving them.
        m->entry.list[MAT_SHININESS] = 7;
        m->entry.list[MAT_DIFFUSE_TAG] = 99;
        EXPECT_EQ(SD_material_set_sample(m, p.index), 1);
        const float* s = reinterpret_cast<const float*>(m->samples[p.sample]->points);
        EXPECT_EQ(m->entry.list[MAT_DIFFUSE], s[MAT_DIFFUSE]);
        EXPECT_EQ(m->entry.list[MAT_AMBIENT + 1], s[MAT_AMBIENT + 1]);
        // Shininess comes back as 120, not the 7 written above and not key a's 50, so it is not
        // taken from the keys.
        EXPECT_EQ(m->entry.list[MAT_SHININESS], 120.0f);
        EXPECT_EQ(m->entry.list[MAT_DIFFUSE_TAG], 3.0f);
        EXPECT_EQ(m->entry.list[MAT_END_TAG], 0.0f);
    }

    // Sampling again replaces the old samples (the sanitizer sees any leak).
    ASSERT_EQ(SD_material_interpolate(m, owners, times, offsetof(KeyOwner, material), 2, 3), 1);
    // Three new samples replace the nine.
    EXPECT_EQ(m->sample_count, 3);
    // A sample count of 0 fails and leaves the three samples from before.
    EXPECT_EQ(SD_material_interpolate(m, owners, times, offsetof(KeyOwner, material), 2, 0), 0);
    EXPECT_EQ(m->sample_count, 3);

    SD_material_free(m);
    SD_material_free(a);
    SD_material_free(b);
}

TEST(Material, CopyBindAndAlpha)
{
    // Starts from an initialised table, so the single bind below leaves exactly one pooled entry.
    Material_table_init();
    SD_Material* m = sample_material();
    // Binding gives m a table entry whose list starts as an exact copy of m's list.
    SD_material_bind(m, 1);
    ASSERT_NE(m->render, nullptr);
    EXPECT_EQ(Material_pool_count(), 1);
    EXPECT_EQ(std::memcmp(m->render->list, m->entry.list, sizeof(m->entry.list)), 0);

    SD_material_set_alpha(m, 0.25f); // goes to the table's copy while bound
    EXPECT_EQ(m->render->list[MAT_ALPHA], 0.25f);
    // SD_material_alpha still reports m's own 0.75 while the table entry holds 0.25.
    EXPECT_EQ(SD_material_alpha(m), 0.75f);

    SD_material_make_current(m);
    // While m is bound, making it current selects the table entry, not m's own entry.
    EXPECT_EQ(Material_current(), m->render);

    SD_Material* c = SD_material_copy(m);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(reinterpret_cast<float*>(c->props.points), c->entry.list);
    // The copy points at the same table entry, has no samples and keeps the name "Bark".
    EXPECT_EQ(c->render, m->render); // shared, owned by the table
    EXPECT_EQ(c->samples, nullptr);
    EXPECT_STREQ(c->entry.name, "Bark");

    MaterialEntry* kept = m->render;
    // Unbinding clears m's pointer, but the table keeps its entry along with the 0.25 alpha
    // written earlier.
    SD_material_bind(m, 0);
    EXPECT_EQ(m->render, nullptr);
    EXPECT_EQ(kept->list[MAT_ALPHA], 0.25f); // the table keeps its copy
    // Once m is unbound, set_alpha writes m's own list, so SD_material_alpha reads 0.5 back.
    SD_material_set_alpha(m, 0.5f);
    EXPECT_EQ(SD_material_alpha(m), 0.5f);
    SD_material_make_current(m);
    EXPECT_EQ(Material_current(), &m->entry);
    Material_select("Default");

    // A zero in the second or fourth argument makes the result 0, while a zero third argument
    // still gives 1.
    EXPECT_EQ(SD_material_flags_all(1, 2, 0, 3), 1);
    EXPECT_EQ(SD_material_flags_all(1, 0, 5, 3), 0);
    EXPECT_EQ(SD_material_flags_all(1, 2, 5, 0), 0);
    SD_material_free(c);
    SD_material_free(m);
}

} // namespace
