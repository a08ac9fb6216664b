/*
 * Tests the light set with gtest. They cover its eight default slots, how add, remove and reset
 * hand out slots, copying, and reading and writing "Lights" text blocks. Reads go through
 * block_text::read, which runs a reader on the given text and captures its result, standard output
 * and standard error, so each failure is checked by its exact message. The writer test compares
 * its file with a golden file byte for byte, then reads the file back through Text_open, taking
 * the "Lights" word first as the reader expects.
 */
#include "model/light.h"
#include "runtime/text_reader.h"
#include "tests/model/block_text.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using block_text::slurp;

// Owns one light set for the length of a test and frees it on scope exit. operator[] indexes the
// slot array directly.
struct Lights {
    SD_LightSet* set = SD_lightset_new();
    ~Lights() { SD_lightset_free(set); }
    SD_Light& operator[](int i) { return set->lights[i]; }
};

// ok is the reader's return value. out and err are what the reader printed to standard output and
// standard error.
struct ReadResult {
    int ok;
    std::string out, err;
};

// Reads a "Lights" block from text (the word "Lights" already taken).
ReadResult read_lights(SD_LightSet* set, const std::string& text)
{
    // block_text::read feeds the text to the lambda and returns its result along with both
    // captured streams.
    auto r = block_text::read(text, [set] { return SD_lights_read(set); });
    return {r.result, r.out, r.err};
}

// Checks the three floats starting at at, as used for the colour, ambient and position triples.
void expect3(const float* at, float a, float b, float c)
{
    EXPECT_FLOAT_EQ(at[0], a);
    EXPECT_FLOAT_EQ(at[1], b);
    EXPECT_FLOAT_EQ(at[2], c);
}

TEST(Light, NewSetHoldsEightDefaultSlotsAndTheLightModelValues)
{
    Lights s;
    ASSERT_NE(s.set, nullptr);
    // first is -1 while no slot is in use, matching the count of 0.
    EXPECT_EQ(s.set->first, -1);
    EXPECT_EQ(SD_lightset_count(s.set), 0);
    // Every slot starts from this same 17-word list. It is checked word by word below.
    const float list[17] = {101, 0.7f, 0.7f, 0.7f, 2, 0, 0, 0, 103, 0, 0, -1, 102, 0, 0, 1, 0};
    for (int i = 0; i < SD_LIGHT_SLOTS; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(s[i].entry.name, "Light");
        EXPECT_EQ(s[i].entry.number, i);
        EXPECT_EQ(s[i].on + s[i].in_use + s[i].local, 0);
        // The property view counts 10 points and points into entry.list itself. So a change to the
        // list shows through props with no copy.
        EXPECT_EQ(s[i].props.count, 10);
        EXPECT_EQ(reinterpret_cast<float*>(s[i].props.points), s[i].entry.list);
        for (int w = 0; w < 17; ++w)
            EXPECT_FLOAT_EQ(s[i].entry.list[w], list[w]);
    }
    struct Model {
        float value, min, max;
        int style;
    };
    const Model model[3] = {{1, 1, 10, 2}, {0, 0, 1, 3}, {0, 0, 1, 2}};
    // The set's three model values are checked field by field against the table above.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.set->model[i].value, model[i].value);
        EXPECT_EQ(s.set->model[i].min, model[i].min);
        EXPECT_EQ(s.set->model[i].max, model[i].max);
        EXPECT_EQ(s.set->model[i].style, model[i].style);
        EXPECT_EQ(s.set->model[i].offset, 0); // not stamped
    }
    SD_Light one;
    SD_light_init(&one);
    // A light set up on its own gets number 1, while slots in a set are numbered by their index.
    EXPECT_EQ(one.entry.number, 1);
    // Freeing a null set returns 0, not 1.
    EXPECT_EQ(SD_lightset_free(nullptr), 0);
}

TEST(Light, AddTakesFreeSlotsNamesThemAndUsesPresets)
{
    Lights s;
    // Each add takes the next free slot in order. Slot i is named with the number i + 1, so slot 0
    // is "Light1" and slot 7 is "Light8".
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        SD_Light* l = SD_lightset_add(s.set);
        ASSERT_EQ(l, &s[i]);
        EXPECT_EQ(std::string(l->entry.name), "Light" + std::to_string(i + 1));
        EXPECT_EQ(l->entry.number, i);
        EXPECT_EQ(l->in_use, 1);
        EXPECT_EQ(l->on, 1);
    }
    EXPECT_EQ(SD_lightset_add(s.set), nullptr); // all eight in use
    EXPECT_EQ(SD_lightset_count(s.set), 8);

    // Slots 0 to 2 start from their presets, the others from the defaults.
    expect3(s[0].entry.list + LIGHT_COLOR, 0.98f, 0.98f, 0.98f);
    // Slot 0 keeps the preset ambient of 0.5, while the default slots start from the list checked
    // in the first test.
    expect3(s[0].entry.list + LIGHT_AMBIENT, 0.5f, 0.5f, 0.5f);
    expect3(s[0].entry.list + LIGHT_POSITION, 1, 0, 0);
    expect3(s[1].entry.list + LIGHT_POSITION, -1, 0.9f, -0.5f);
    expect3(s[2].entry.list + LIGHT_COLOR, 0.8f, 0.8f, 0.8f);
    expect3(s[2].entry.list + LIGHT_POSITION, 1, -0.9f, 0.2f);
    expect3(s[3].entry.list + LIGHT_COLOR, 0.7f, 0.7f, 0.7f);
    expect3(s[3].entry.list + LIGHT_POSITION, 0, 0, 1);

    // Names match whole and case-sensitive: "Light" is only a prefix and "light1" differs in case,
    // so neither is found.
    EXPECT_EQ(SD_lightset_has_name(s.set, "Light8"), 1);
    EXPECT_EQ(SD_lightset_has_name(s.set, "Light"), 0);
    EXPECT_EQ(SD_lightset_has_name(s.set, "light1"), 0);

    // A freed slot is taken again, under the smallest free number.
    std::strcpy(s[6].entry.name, "Key");
    // Freeing slot 4 drops the count from 8 to 7. The next add reuses that slot and gives it the
    // name "Light5" from its index.
    SD_lightset_remove(s.set, &s[4]);
    EXPECT_EQ(SD_lightset_count(s.set), 7);
    SD_Light* again = SD_lightset_add(s.set);
    ASSERT_EQ(again, &s[4]);
    EXPECT_STREQ(again->entry.name, "Light5");

    // After reset the count is 3 and slot 3 is free again.
    SD_lightset_reset(s.set);
    EXPECT_EQ(SD_lightset_count(s.set), 3);
    EXPECT_EQ(s[3].in_use, 0);
    SD_lightset_touch(s.set);
    // With null owners and zero counts, interpolate still reports success. So does set_sample with
    // an index of 5.
    EXPECT_EQ(SD_lightset_interpolate(s.set, nullptr, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(SD_lightset_set_sample(s.set, 5), 1);
}

TEST(Light, CopyIsIndependent)
{
    Lights s;
    SD_lightset_add(s.set);
    s.set->model[0].value = 4;
    // The copy is taken after one add and after a change to a model value, so both must carry
    // over.
    SD_LightSet* c = SD_lightset_copy(s.set);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->first, 0);
    EXPECT_STREQ(c->lights[0].entry.name, "Light1");
    EXPECT_EQ(c->lights[0].in_use, 1);
    // Each copied slot's props must point into the copy's own list, not into the original's.
    for (int i = 0; i < SD_LIGHT_SLOTS; ++i)
        EXPECT_EQ(reinterpret_cast<float*>(c->lights[i].props.points), c->lights[i].entry.list);
    EXPECT_EQ(c->model[0].value, 4.0f);
    EXPECT_EQ(c->model[1].style, 3);
    // Writing the copy's colour leaves the original's 0.98 preset unchanged, which shows the lists
    // are separate.
    c->lights[0].entry.list[LIGHT_COLOR] = 0.1f;
    EXPECT_FLOAT_EQ(s[0].entry.list[LIGHT_COLOR], 0.98f);
    SD_lightset_free(c);
    EXPECT_EQ(SD_lightset_copy(nullptr), nullptr);
}

TEST(Light, BlockWithOnlyANameKeepsThePreset)
{
    Lights s;
    // The text wraps one light in the set's braces. The reader takes slot 0 and overwrites only
    // its name.
    ReadResult r = read_lights(s.set, "{\nLight {\nName \"Sun\"\n}\n}\n\n");
    ASSERT_EQ(r.ok, 1) << r.out << r.err;
    EXPECT_EQ(SD_lightset_count(s.set), 1);
    EXPECT_STREQ(s[0].entry.name, "Sun");
    expect3(s[0].entry.list + LIGHT_COLOR, 0.98f, 0.98f, 0.98f);
    expect3(s[0].entry.list + LIGHT_AMBIENT, 0.5f, 0.5f, 0.5f);
    expect3(s[0].entry.list + LIGHT_POSITION, 1, 0, 0);
    EXPECT_EQ(s[0].local, 0);
}

// Local is set only when it is the last keyword in its light block. Any keyword read after it,
// whether AMBIENT or Name, clears it again.
TEST(Light, LocalHoldsOnlyAsTheLastKeyword)
{
    struct Case {
        const char* block;
        int local;
    };
    const Case cases[] = {
        {"Light { AMBIENT 1 1 1\nLocal}\n", 1},
        {"Light {\nLocal\n}\n", 1},
        {"Light {\nLocal\nAMBIENT 0.1, 0.2, 0.3\n}\n", 0},
        {"Light {\nLocal\nName x\n}\n", 0},
        {"Light {\nName x\n}\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        Lights s;
        // Each case wraps the block in the set's braces, and every case must read successfully.
        ReadResult r = read_lights(s.set, std::string("{\n") + c.block + "}\n\n");
        ASSERT_EQ(r.ok, 1) << r.out << r.err;
        EXPECT_EQ(s[0].local, c.local);
    }
}

TEST(Light, BadBlocksFailWithTheirMessage)
{
    struct Case {
        const char* what;
        const char* text;
        // A failure keeps the lights already added. For example, an unknown keyword inside the
        // first light leaves one light in use.
        int lights_left; // lights in use after the failure
        const char* out;
        const char* err;
    };
    // The text holds nine empty light blocks in one set, one more than there are slots.
    const std::string nine = [] {
        std::string t = "{\n";
        for (int i = 0; i < 9; ++i)
            t += "Light {\n}\n";
        return t + "}\n\n";
    }();
    // Unknown words go to standard error with the line number. A missing opening brace goes to
    // standard output. The ninth light fails with no message and leaves eight.
    const Case cases[] = {
        {"a ninth light", nine.c_str(), 8, "", ""},
        {"lower-case light", "{\nlight {\n}\n}\n\n", 0, "", "Line 2: unknown command:  light\n"},
        {"unknown light keyword", "{\nLight {\nNAME \"x\"\n}\n}\n\n", 1, "", "Line 3: unknown command:  NAME\n"},
        {"no word in a light", "{\nLight {\n\"x\"\n}\n}\n\n", 1, "", "Line 3: unknown command:  \"x\"\n"},
        {"no word in the set", "{\n(\n}\n\n", 0, "", "Line 2: unknown command:  (\n"},
        {"set without brace", "Light {\n}\n\n", 0, "Line 1: missing '{' !!!\n", ""},
        {"light without brace", "{\nLight\nName x\n}\n\n", 1, "Line 3: missing '{' !!!\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lights s;
        ReadResult r = read_lights(s.set, c.text);
        EXPECT_EQ(r.ok, 0);
        EXPECT_EQ(SD_lightset_count(s.set), c.lights_left);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    // A null set makes the reader return 0.
    EXPECT_EQ(SD_lights_read(nullptr), 0);
}

TEST(Light, UnclosedBlocksFail)
{
    // The first text never closes the light. The second closes the light but not the set. Both
    // fail with the missing-brace message on standard output.
    for (const char* text : {"{\nLight {\nName x\n\n", "{\nLight {\nName x\n}\n\n"}) {
        SCOPED_TRACE(text);
        Lights s;
        ReadResult r = read_lights(s.set, text);
        EXPECT_EQ(r.ok, 0);
        EXPECT_NE(r.out.find("missing '}' !!!\n"), std::string::npos) << r.out;
    }
}

TEST(Light, WriterBytesAndReadBack)
{
    Lights s;
    // Adds four lights, then makes slot 1 local, frees slot 2 and gives slot 3 its own name and
    // ambient. This covers each way a light can differ from its preset.
    for (int i = 0; i < 4; ++i)
        SD_lightset_add(s.set);
    s[1].local = 1;
    SD_lightset_remove(s.set, &s[2]);
    std::strcpy(s[3].entry.name, "Rim light");
    s[3].entry.list[LIGHT_AMBIENT] = 0.125f;
    s[3].entry.list[LIGHT_AMBIENT + 1] = 0.25f;
    s[3].entry.list[LIGHT_AMBIENT + 2] = 1.0f;
    s[3].entry.list[LIGHT_DIRECTION] = 0.5f; // not written

    const std::string path = sylvo_test::scratch_dir() + "/lights.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(SD_lights_write(s.set, f), 1);
    std::fclose(f);
    // The file must match the golden file byte for byte.
    EXPECT_EQ(slurp(path), slurp(sylvo_test::source_path("tests/model/golden/lights.txt")));

    // SD_lights_read expects the "Lights" word already consumed, so the test takes it with
    // Text_word_get first.
    ASSERT_EQ(Text_open(path.c_str()), 1);
    EXPECT_STREQ(Text_word_get(), "Lights");
    Lights back;
    EXPECT_EQ(SD_lights_read(back.set), 1);
    Text_close();
    // Only slots in use are written: 0, 1 and 3. Read back, they fill slots 0, 1 and 2 in that
    // order.
    const int written[3] = {0, 1, 3};
    EXPECT_EQ(SD_lightset_count(back.set), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const SD_Light& a = s[written[i]];
        const SD_Light& b = back[i];
        EXPECT_STREQ(b.entry.name, a.entry.name);
        for (int at : {LIGHT_AMBIENT, LIGHT_COLOR, LIGHT_POSITION})
            expect3(b.entry.list + at, a.entry.list[at], a.entry.list[at + 1], a.entry.list[at + 2]);
        EXPECT_EQ(b.local, a.local);
        EXPECT_EQ(b.in_use, 1);
    }
}

TEST(Light, SetWithoutLightsInUseWritesNothing)
{
    Lights s;
    const std::string path = sylvo_test::scratch_dir() + "/none.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    // A set with no light in use and a null set both return 1 and write nothing, so the file stays
    // empty.
    EXPECT_EQ(SD_lights_write(s.set, f), 1);
    EXPECT_EQ(SD_lights_write(nullptr, f), 1);
    std::fclose(f);
    EXPECT_EQ(slurp(path), "");
}

} // namespace
