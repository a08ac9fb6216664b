// The texture caches without OpenGL: image cache, name order, the table's
// entries and the texture list files.
#include "runtime/texture_cache.h"

#include "image/image.h"
#include "runtime/text_reader.h"
#include "runtime/tube.h"
#include "tests/image/image_test_util.h"
#include "tests/runtime/texture_state.h"
#include "tests/support/paths.h"
#include "tests/support/stdout_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Stdout = sylvo_test::StdoutCapture;

// Resets the process-wide texture state both before and after each test, so table entries, cached
// images, the mode word and the stereo eye set by one test cannot leak into the next.
class TextureCache : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() { texture_test::texture_state_reset(); }
};

// Names compare from their last character backwards, so a name that is a suffix of the other sorts
// first. Each pair is checked in both orders, and only the sign of the result is compared.
TEST(TextureNames, CompareFromTheirEnds)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"b", "ab", -1},   // a suffix sorts first
        {"ab", "xb", -1},  // then the first differing character from the end
        {"b", "xb", -1},
        {"ab", "ab", 0},
        {"", "a", -1},
        {"", "", 0},
        {"dir/bark.png", "other/bark.png", 1}, // 'i' after 'e'
        {"a.png", "b.jpg", -1}, // decided at the first difference from the end: 'n' < 'p'
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int ab = Texture_name_compare(c.a, c.b);
        const int ba = Texture_name_compare(c.b, c.a);
        // Normalises any positive result to 1 and any negative one to -1, so the test does not
        // depend on the size of the value returned.
        EXPECT_EQ((ab > 0) - (ab < 0), c.sign);
        EXPECT_EQ((ba > 0) - (ba < 0), -c.sign);
    }
}

// Adding to an empty table also creates the "None" entry with GL name 0, so three additions give
// four entries. The others take GL names in the order they were added: xb 1, b 2, ab 3. The table
// still stays sorted from the name ends: b, ab, xb, None.
TEST_F(TextureCache, EntriesStaySortedAndKeepTheGLNamesOfTheirAddition)
{
    for (const char* name : {"xb", "b", "ab"})
        ASSERT_EQ(Texture_entry_add(nullptr, name), 1);
    ASSERT_EQ(Texture_entry_count(), 4);
    // "None" ends with 'e': before the names ending in 'b'.
    const char* order[] = {"b", "ab", "xb", "None"};
    const int gl_names[] = {2, 3, 1, 0};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(Texture_entry_at(i)->name, order[i]);
        EXPECT_EQ(Texture_entry_find(order[i]), i);
        EXPECT_EQ(Texture_entry_at(i)->gl_name, gl_names[i]);
        // The stored length is an int16_t, so the strlen result is cast to match before comparing.
        EXPECT_EQ(Texture_entry_at(i)->name_length, static_cast<int16_t>(std::strlen(order[i])));
    }
    EXPECT_EQ(Texture_entry_find("cb"), -1);
    // The "None" entry that the table makes for itself carries the tag "None" and no pixel data.
    const TextureEntry* none = Texture_entry_at(Texture_entry_find("None"));
    EXPECT_STREQ(none->tag, "None");
    EXPECT_EQ(none->pixels, nullptr);
}

TEST_F(TextureCache, FlushEmptiesTheTableAndTheImages)
{
    Texture_entry_add(nullptr, "a");
    // The failed load prints a message; capturing it keeps the test output quiet, and text()
    // drains it.
    Stdout out;
    Texture_load("no/such/file.ppm");
    out.text();
    // A failed load still leaves an image record in the cache, so the count is 1 before the flush.
    EXPECT_EQ(Texture_image_count(), 1);
    Texture_flush();
    EXPECT_EQ(Texture_entry_count(), 0);
    EXPECT_EQ(Texture_image_count(), 0);
    EXPECT_EQ(Texture_entry_find("a"), -1);
    // Asking for "None" on an empty table only makes the table.
    EXPECT_EQ(Texture_entry_add(nullptr, "None"), 1);
    EXPECT_EQ(Texture_entry_count(), 1);
    EXPECT_EQ(Texture_entry_add(nullptr, "a"), 1);
    // GL numbering restarts after a flush: "None" takes 0 again, so the first real name gets 1.
    EXPECT_EQ(Texture_entry_at(Texture_entry_find("a"))->gl_name, 1);
}

// A load that failed before any texture was entered (a model opened from
// the wrong folder) is forgotten by the flush of the next Open too: the
// file put in place since is read.
TEST_F(TextureCache, FlushWithoutATableForgetsFailedImages)
{
    const std::string ppm = sylvo_test::scratch_dir() + "/late.ppm";
    // Removing the file first makes sure the first load fails, even if a previous run left the
    // file behind.
    std::remove(ppm.c_str());
    Stdout failed;
    // A failed load still returns a record (with a message), not nullptr. This is why the flush
    // has something to forget.
    ASSERT_NE(Texture_load(ppm.c_str()), nullptr);
    EXPECT_NE(failed.text(), "");
    ASSERT_EQ(Texture_entry_count(), 0);
    Texture_flush();
    EXPECT_EQ(Texture_image_count(), 0);
    image_test::write_bytes(ppm, std::string("P6\n1 1\n255\n") + std::string("\xff\x00\x00", 3));
    Stdout read;
    Image* late = Texture_load(ppm.c_str());
    // No message on the second load shows that the file was read again rather than answered from
    // the cached failure.
    EXPECT_EQ(read.text(), "");
    ASSERT_NE(late, nullptr);
    EXPECT_NE(late->pixels, nullptr);
}

TEST_F(TextureCache, ImagesLoadOncePerNameAndFailuresStayCached)
{
    Stdout quiet;
    // "None" gets a record with a null pixel pointer and prints nothing.
    Image* none = Texture_load("None");
    EXPECT_EQ(quiet.text(), ""); // "None" never complains
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->pixels, nullptr);
    EXPECT_STREQ(none->name, "None");

    Stdout out;
    Image* missing = Texture_load("missing.ppm");
    Image* again = Texture_load("missing.ppm");
    // The second load of the same missing name is answered from the cache: one message and the
    // same pointer.
    EXPECT_EQ(out.text(), "cant' load image 'missing.ppm'\n"); // once
    EXPECT_EQ(missing, again);
    EXPECT_EQ(Texture_image_find("missing.ppm"), missing);
    EXPECT_EQ(Texture_image_find("None"), none);
    EXPECT_EQ(Texture_image_find("absent"), nullptr);
    // Empty and null names return nullptr and add nothing. The count below is therefore 3: None,
    // missing.ppm and red.ppm.
    EXPECT_EQ(Texture_load(""), nullptr);
    EXPECT_EQ(Texture_load(nullptr), nullptr);

    const std::string dir = sylvo_test::scratch_dir();
    const std::string ppm = dir + "/red.ppm";
    image_test::write_bytes(ppm, std::string("P6\n2 1\n255\n") + std::string("\xff\x00\x00\xff\x00\x00", 6));
    Stdout loaded;
    Image* red = Texture_load(ppm.c_str());
    loaded.text();
    ASSERT_NE(red, nullptr);
    ASSERT_NE(red->pixels, nullptr);
    EXPECT_EQ(red->width, 2);
    EXPECT_EQ(Texture_image_count(), 3);

    // Clearing the images frees their pixels but keeps every record, which is why red's pixels
    // read null through the old pointer.
    Texture_images_clear();
    EXPECT_EQ(red->pixels, nullptr);
    EXPECT_EQ(Texture_load(ppm.c_str()), red); // the record and its name stay

    Image* extra = Image_init(Image_new());
    // Adding under a name already cached returns 0 and leaves the first record in place.
    EXPECT_EQ(Texture_image_add(extra, "extra"), 1);
    EXPECT_EQ(Texture_image_add(extra, "extra"), 0);
    EXPECT_EQ(Texture_image_find("extra"), extra);
}

TEST_F(TextureCache, NamesOf200CharactersAreRefusedAsNotFound)
{
    // 199 characters is the longest name accepted; 200 is refused.
    const std::string longest(199, 'a');
    const std::string too_long(200, 'a');
    Stdout out;
    // A refused name still prints the load-failure message but is not cached, so the image count
    // stays 0.
    EXPECT_EQ(Texture_load(too_long.c_str()), nullptr);
    EXPECT_EQ(Texture_image_count(), 0);
    EXPECT_EQ(Texture_entry_add(nullptr, too_long.c_str()), 0);
    EXPECT_EQ(Texture_entry_find(too_long.c_str()), -1);
    Image* kept = Texture_load(longest.c_str()); // fits: an ordinary missing file
    // Three messages in call order: the refused load, one from the table calls with the refused
    // name, and the ordinary failure for the 199-character name.
    EXPECT_EQ(out.text(), "cant' load image '" + too_long + "'\n" + "cant' load image '" + too_long + "'\n" +
                              "cant' load image '" + longest + "'\n");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(std::string(kept->name), longest);
}

TEST_F(TextureCache, ModeWordKeepsOrReplacesTheCullingBits)
{
    // Worked trace: set 0x420; a plain set of 0x40 keeps the culling bit 0x400, giving 0x440. The
    // low set of 0x810 replaces 0x400 with 0x800 and adds 0x10 while keeping 0x40, giving 0x850.
    // The last set keeps 0x800 and gives 0x820, and the OR adds 0x8000.
    Texture_mode_set(0x400 | 0x20);
    EXPECT_EQ(Texture_mode_get(), 0x420);
    Texture_mode_set(0x40);
    EXPECT_EQ(Texture_mode_get(), 0x440); // culling kept
    Texture_mode_low_set(0x800 | 0x10);
    EXPECT_EQ(Texture_mode_get(), 0x850); // culling replaced, the rest kept
    EXPECT_EQ(Texture_mode_cull_get(), 0x800);
    Texture_mode_set(0x20);
    EXPECT_EQ(Texture_mode_get(), 0x820);
    Texture_mode_or(0x8000);
    EXPECT_EQ(Texture_mode_get(), 0x8820);
}

// Starts the capture before opening the string reader, so every parse message is collected. The
// reader is closed before the text is read back.
std::vector<TextureListItem> parse(const std::string& text, int* ok, std::string* messages)
{
    std::vector<TextureListItem> items;
    Stdout out;
    Text_string_open(text.c_str());
    *ok = Texture_list_parse(&items);
    Text_string_close();
    *messages = out.text();
    return items;
}

TEST(TextureList, ParsesNamesAndModes)
{
    int ok = 0;
    std::string messages;
    // Covers quoted names with a space inside, a bare name, spaces around the comma, hex, decimal
    // and negative modes, and leading, trailing and blank lines that are skipped.
    auto items = parse("\n\"a b.png\", 0x4002\nbark,32\n\"c\" , -1\n\n", &ok, &messages);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(messages, "");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].name, "a b.png");
    EXPECT_EQ(items[0].mode, 0x4002);
    EXPECT_EQ(items[1].name, "bark");
    EXPECT_EQ(items[1].mode, 32);
    EXPECT_EQ(items[2].mode, -1);
    items = parse("", &ok, &messages);
    EXPECT_EQ(ok, 1);
    EXPECT_TRUE(items.empty());
    // A last line without a line end counts.
    items = parse("\"a\", 1\n\"b\", 2", &ok, &messages);
    EXPECT_EQ(ok, 1);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].name, "b");
    EXPECT_EQ(items[1].mode, 2);
}

TEST(TextureList, BadListsFailWithTheirLine)
{
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"\"a\", 1\n\"b\" 2\n\n", "Line 2: missing ',' !!!\n"},
        {"\"a\", 1\n\n\"b\",\n\n", "Line 3: texture mode expected !!!\n"},
        {"\"a\", x\n\n", "Line 1: texture mode expected !!!\n"},
        {", 1\n\n", "Line 1: texture name expected !!!\n"},
        {"\"\", 1\n\n", "Line 1: texture name expected !!!\n"},
        {"\"a\"\n\n", "Line 1: missing ',' !!!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // ok starts at 1, so the check below only passes if the parser itself writes 0.
        int ok = 1;
        std::string messages;
        parse(c.text, &ok, &messages);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(messages, c.message);
    }
}

std::string slurp(const std::string& path)
{
    return image_test::read_bytes(path);
}

// The list is written in table order, which compares names from their ends: ".png" matches, then
// 'f' sorts before 'k', so leaf.png is written before bark.png. The output is compared byte for
// byte with the golden file.
TEST_F(TextureCache, ListFilesAreWrittenInTableOrderAndReadBack)
{
    Texture_entry_add(nullptr, "bark.png");
    Texture_entry_add(nullptr, "leaf.png");
    Texture_entry_at(Texture_entry_find("bark.png"))->mode = 0x20;
    Texture_entry_at(Texture_entry_find("leaf.png"))->mode = 0x4002;
    const std::string path = sylvo_test::scratch_dir() + "/list.txt";
    ASSERT_EQ(Texture_list_write(path.c_str()), 1);
    EXPECT_EQ(slurp(path), slurp(sylvo_test::source_path("tests/runtime/golden/texture_list.txt")));

    std::vector<TextureListItem> items;
    ASSERT_EQ(Text_open(path.c_str()), 1);
    EXPECT_EQ(Texture_list_parse(&items), 1);
    Text_close();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, "leaf.png");
    EXPECT_EQ(items[1].mode, 0x20);

    Stdout out;
    // An unopenable path makes both writing and preloading return 0, each with its own "can't open
    // file" message.
    EXPECT_EQ(Texture_list_write("/no/such/dir/list.txt"), 0);
    EXPECT_EQ(Texture_preload("/no/such/dir/list.txt"), 0);
    EXPECT_EQ(out.text(), "can't open file '/no/such/dir/list.txt' !!!\n"
                          "can't open file '/no/such/dir/list.txt' !!!\n");
}

TEST_F(TextureCache, PreloadListsLoadEveryNameOrNoneOfABadList)
{
    const std::string dir = sylvo_test::scratch_dir();
    const std::string ppm = dir + "/red.ppm";
    image_test::write_bytes(ppm, std::string("P6\n1 1\n255\n") + std::string("\xff\x00\x00", 3));
    const std::string good = dir + "/good.txt";
    // The good list names one readable file and one missing file.
    image_test::write_bytes(good, "\"" + ppm + "\", 0\n\"gone.ppm\", 0\n");
    Stdout out;
    // Each name is announced with "loading:" before it is loaded. The missing file fails but is
    // still cached, so the list succeeds with two records.
    EXPECT_EQ(Texture_preload_list(good.c_str()), 1);
    EXPECT_EQ(out.text(), "loading: " + ppm + "\n" + "loading: gone.ppm\ncant' load image 'gone.ppm'\n");
    EXPECT_EQ(Texture_image_count(), 2);

    // Empties the image cache so the next count shows only what the bad list loads.
    Texture_cache_reset();
    const std::string bad = dir + "/bad.txt";
    image_test::write_bytes(bad, "\"" + ppm + "\", 0\n\"b\" 2\n");
    Stdout failed;
    // The bad second line fails the parse before anything is loaded, so even the valid first name
    // is not cached.
    EXPECT_EQ(Texture_preload_list(bad.c_str()), 0);
    EXPECT_EQ(failed.text(), "Line 2: missing ',' !!!\n");
    EXPECT_EQ(Texture_image_count(), 0);

    Stdout single;
    EXPECT_EQ(Texture_preload_file(ppm.c_str()), 1);
    // A null name returns 0 and prints an empty name in both the padded "loading:" line and the
    // error line.
    EXPECT_EQ(Texture_preload_file(nullptr), 0);
    EXPECT_EQ(single.text(), "loading:          " + ppm + "\nloading:          \nERROR loading file ''\n");
}

} // namespace

namespace {

TEST_F(TextureCache, StartUpEmptiesTheImagesAndFillsTheCircleTables)
{
    Stdout out;
    Texture_load("missing.ppm");
    out.text();
    // Besides filling the circle tables, this call empties the image cache, including the failed
    // record just made.
    Draw_circle_table_init();
    EXPECT_EQ(Texture_image_count(), 0);
    // At index 4 the sine is exactly 1, while the cosine is only near 0 because float rounding
    // leaves a tiny residue. At 999 the expected value is built from the same float constant.
    EXPECT_FLOAT_EQ(Tube_circle_sin(4), 1.0f);
    EXPECT_NEAR(Tube_circle_cos(4), 0.0f, 1e-7f);
    EXPECT_FLOAT_EQ(Tube_circle_cos(999), static_cast<float>(std::cos(6.2831855f / 999.0)));
}

} // namespace
