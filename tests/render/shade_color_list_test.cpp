// Values of scene texts and colour lists: numbers, bytes and formulas;
// both file forms, straight-line evaluation and the cache, messages.
#include "render/shade_color_list.h"
#include "render/shade_value.h"
#include "runtime/text_reader.h"
#include "tests/render/render_test_util.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

using render_test::Printed;
using render_test::TextInput;

// Lets each ListPtr release its list through Shade_colorlist_free when it leaves scope, also when
// an ASSERT ends the test early.
struct ListDeleter {
    void operator()(ShadeColorList* l) const { Shade_colorlist_free(l); }
};
using ListPtr = std::unique_ptr<ShadeColorList, ListDeleter>;

// Writes the text to a file of that name in the scratch directory, replacing any earlier one; the
// temporary stream closes at the end of the statement, so the file is complete before the path is
// returned.
std::string write_file(const std::string& name, const std::string& text)
{
    const std::string path = sylvo_test::scratch_dir() + "/" + name;
    std::ofstream(path) << text;
    return path;
}

// The list only carries the path in name; Shade_colorlist_read is what opens and parses the file.
ListPtr list_of_file(const std::string& path)
{
    ListPtr list(Shade_colorlist_new());
    list->name = strdup(path.c_str());
    return list;
}

// Evaluates the list at key and checks each channel to within 1e-6, naming the key on failure.
void expect_colour(ShadeColorList* list, float key, float r, float g, float b)
{
    float rgb[3];
    Shade_colorlist_eval(list, key, rgb);
    EXPECT_NEAR(rgb[0], r, 1e-6) << "at " << key;
    EXPECT_NEAR(rgb[1], g, 1e-6) << "at " << key;
    EXPECT_NEAR(rgb[2], b, 1e-6) << "at " << key;
}

TEST(ShadeValue, NumbersBytesAndFormulas)
{
    // Each text is read by Shade_value_read, which must leave the reader at rest; "0x80" is a byte
    // scaled by 255 (about 0.502), and a bracketed formula may span lines.
    const struct {
        const char* text;
        float value;
        const char* rest; // the next word after the value
    } cases[] = {
        {"[2*3] next", 6.0f, "next"},
        {"0x80 next", 128.0f / 255.0f, "next"},
        {"0xff", 1.0f, ""},
        {"-0.5 next", -0.5f, "next"},
        {"[ 1 +\n 2 ] next", 3.0f, "next"},
        {"12 next", 12.0f, "next"},
    };
    for (const auto& c : cases) {
        // A fresh capture and input for each case, so neither messages nor unread words carry
        // over.
        Printed printed;
        TextInput in(c.text);
        ASSERT_TRUE(in.ok());
        EXPECT_FLOAT_EQ(Shade_value_read(), c.value) << c.text;
        EXPECT_STREQ(Text_word_peek(), c.rest) << c.text;
        EXPECT_EQ(Printed::errors(), "") << c.text;
    }
}

TEST(ShadeValue, BadFormulasReadAsZeroWithAMessage)
{
    {
        Printed printed;
        TextInput in("1 [");
        // Consumes the 1, so that Shade_value_read meets a bracket with nothing after it.
        Text_float_get();
        EXPECT_EQ(Shade_value_read(), 0.0f);
        EXPECT_EQ(Printed::errors(), "missing function text !!!\n");
    }
    {
        Printed printed;
        TextInput in("\n[2*] 5");
        EXPECT_EQ(Shade_value_read(), 0.0f);
        EXPECT_EQ(Printed::errors().rfind("line 2: function parsing error at ->", 0), 0u) << Printed::errors();
        // After the failed formula the reader stands past its closing bracket, so the 5 is read
        // next.
        EXPECT_EQ(Shade_value_read(), 5.0f) << "reading goes on after the bracket";
    }
    {
        Printed printed;
        TextInput in("5");
        EXPECT_EQ(Shade_expression_read(), nullptr) << "no bracket, no formula";
    }
    // Shade_value_follows tells by a first character whether a value can start there: digits,
    // signs, a point or a bracket do; a letter, a closing brace or the end of text do not.
    const struct {
        char c;
        int follows;
    } starts[] = {{'0', 1}, {'9', 1}, {'+', 1}, {'-', 1}, {'.', 1}, {'[', 1}, {'a', 0}, {'}', 0}, {'\0', 0}};
    for (const auto& s : starts)
        EXPECT_EQ(Shade_value_follows(s.c), s.follows) << s.c;
}

TEST(ShadeColorList, LinesAddEntriesAndEvaluateByStraightLines)
{
    // Two entries, black at 0 and (1, 0.5, 0) at 1; halfway gives half of each: (0.5, 0.25, 0).
    ListPtr list = list_of_file(write_file("simple.txt", "0: 0 0 0, 1: 1 0.5 0,\n"));
    Printed printed;
    ASSERT_EQ(Shade_colorlist_read(list.get()), 1) << Printed::errors();
    expect_colour(list.get(), 0.5f, 0.5f, 0.25f, 0.0f);

    ListPtr peak = list_of_file(write_file("peak.txt", "0: 0 0 0, 0.5: 1 1 1, 1: 0 0 0"));
    ASSERT_EQ(Shade_colorlist_read(peak.get()), 1);
    // At 0.25 the key lies halfway between black at 0 and white at 0.5; keys beyond either end
    // take that end's colour.
    expect_colour(peak.get(), 0.25f, 0.5f, 0.5f, 0.5f);
    expect_colour(peak.get(), -3.0f, 0, 0, 0);
    expect_colour(peak.get(), 0.5f, 1, 1, 1);
    expect_colour(peak.get(), 7.0f, 0, 0, 0);

    // Values may be bytes and formulas; separators are optional.
    ListPtr mixed = list_of_file(write_file("mixed.txt", "0 [1/2] 0xff 0\n1, 0 0 [0.25*4]"));
    // Two entries with no colons and one comma: key 0 with ([1/2], 0xff, 0) = (0.5, 1, 0) and key
    // 1 with (0, 0, [0.25*4]) = (0, 0, 1); halfway gives (0.25, 0.5, 0.5).
    ASSERT_EQ(Shade_colorlist_read(mixed.get()), 1);
    expect_colour(mixed.get(), 0.0f, 0.5f, 1.0f, 0.0f);
    expect_colour(mixed.get(), 0.5f, 0.25f, 0.5f, 0.5f);

    // Reading again adds to the curves: an equal key replaces its entry.
    ListPtr again = list_of_file(write_file("again.txt", "0.5: 1 1 1"));
    ASSERT_EQ(Shade_colorlist_read(again.get()), 1);
    // The file is rewritten under the same name, so the second read meets a new key 1 and the key
    // 0.5 again.
    std::ofstream(again->name) << "0.5: 0 1 0, 1: 1 1 1";
    ASSERT_EQ(Shade_colorlist_read(again.get()), 1);
    // Two entries, not three: the second 0.5 did not add one.
    EXPECT_EQ(again->x->count, 2);
    expect_colour(again.get(), 0.5f, 0, 1, 0);
}

TEST(ShadeColorList, TheLastColourIsCached)
{
    ListPtr list(Shade_colorlist_new());
    const float black[3] = {0, 0, 0}, white[3] = {1, 1, 1};
    Shade_colorlist_add(list.get(), 0, black);
    Shade_colorlist_add(list.get(), 1, white);
    expect_colour(list.get(), 0.5f, 0.5f, 0.5f, 0.5f);
    // Evaluating at the same key again does not look at the curves.
    list->x->points[1][1] = 0.0f;
    expect_colour(list.get(), 0.5f, 0.5f, 0.5f, 0.5f);
    // A new key reads the curves: the altered point pulls the first channel at 0.25 down to 0, the
    // others give 0.25.
    expect_colour(list.get(), 0.25f, 0.0f, 0.25f, 0.25f);
    // An added entry forgets the cache, also for a key of -1.
    Shade_colorlist_add(list.get(), 0.5f, white);
    expect_colour(list.get(), 0.5f, 1, 1, 1);
    ListPtr fresh(Shade_colorlist_new());
    // A fresh list whose first evaluation is at -1 must still answer from its entry, not with
    // black.
    Shade_colorlist_add(fresh.get(), -1, white);
    expect_colour(fresh.get(), -1.0f, 1, 1, 1);

    list->single = 1; // a grey list: red for all three
    // The first channel at key 1 was set to 0 above, so all three read 0.
    expect_colour(list.get(), 1.0f, 0, 0, 0);
    ListPtr empty(Shade_colorlist_new());
    // A list with no entries gives black.
    expect_colour(empty.get(), 0.3f, 0, 0, 0);
}

TEST(ShadeColorList, AParseErrorKeepsTheEntriesBefore)
{
    // The second line starts with a word where a key belongs; the message names the file, the line
    // number and its text.
    const std::string path = write_file("broken.txt", "0: 0 0 0, 0.5: 1 1 1\nfoo 1: 1 1 1\n");
    ListPtr list = list_of_file(path);
    Printed printed;
    EXPECT_EQ(Shade_colorlist_read(list.get()), 0);
    EXPECT_EQ(Printed::errors(), "colorlist file '" + path + "': parsing error line 2: foo 1: 1 1 1 !!!\n");
    // The two entries of the first line stay and still interpolate.
    EXPECT_EQ(list->x->count, 2);
    expect_colour(list.get(), 0.25f, 0.5f, 0.5f, 0.5f);

    Printed again;
    ListPtr missing = list_of_file(sylvo_test::scratch_dir() + "/none.txt");
    EXPECT_EQ(Shade_colorlist_read(missing.get()), 0);
    EXPECT_EQ(Printed::errors(), "can't open " + std::string(missing->name) + " !!!\n");
    // A null list fails.
    EXPECT_EQ(Shade_colorlist_read(nullptr), 0);
}

TEST(ShadeColorList, PointBlocksReplaceTheCurves)
{
    // One block of two points, key first and value second, gives a grey list: at key 1 every
    // channel is 0.5.
    const std::string one = "Points {\nSize 2\n0, 0, 0\n1, 0.5, 0\n}\n";
    ListPtr grey = list_of_file(write_file("grey.txt", one));
    const float old[3] = {0.5f, 0.9f, 0.9f};
    // An entry added before the read, which the block must remove.
    Shade_colorlist_add(grey.get(), 0.5f, old);
    ASSERT_EQ(Shade_colorlist_read(grey.get()), 1);
    EXPECT_EQ(grey->x->count, 2) << "the old curves are gone";
    expect_colour(grey.get(), 1.0f, 0.5f, 0.5f, 0.5f);

    // Three blocks give one curve per channel; a one-point curve holds its value at every key, so
    // key 1 gives (0.5, 0.25, 0.75).
    const std::string three = one + "Points {\nSize 1\n0, 0.25, 0\n}\nPoints {\nSize 1\n0, 0.75, 0\n}\n";
    ListPtr rgb = list_of_file(write_file("rgb.txt", three));
    ASSERT_EQ(Shade_colorlist_read(rgb.get()), 1);
    expect_colour(rgb.get(), 1.0f, 0.5f, 0.25f, 0.75f);

    // A block missing its second point and closing brace.
    ListPtr bad = list_of_file(write_file("bad.txt", "Points {\nSize 2\n0, 0, 0\n"));
    Shade_colorlist_add(bad.get(), 0.5f, old);
    Printed printed;
    // Keeps what the failed read prints on standard output out of the test log.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Shade_colorlist_read(bad.get()), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(bad->x->count, 1) << "a failed block changes nothing";
    // The single old entry still answers: (0.5, 0.9, 0.9) at any key.
    expect_colour(bad.get(), 0.0f, 0.5f, 0.9f, 0.9f);
}

TEST(ShadeColorList, ReadInTheMiddleOfASceneText)
{
    const std::string path = write_file("middle.txt", "0: 0 0 0\n1: 1 1 1\n");
    TextInput scene("texture wood\n colorlist\n endtexture\n");
    ASSERT_TRUE(scene.ok());
    EXPECT_STREQ(Text_word_get(), "texture");
    EXPECT_STREQ(Text_word_get(), "wood");
    EXPECT_STREQ(Text_word_get(), "colorlist");
    ListPtr list = list_of_file(path);
    ASSERT_EQ(Shade_colorlist_read(list.get()), 1);
    // Reading the list file must restore the scene reader's place: the next word and the line
    // count are as before the call.
    EXPECT_STREQ(Text_word_peek(), "endtexture") << "the scene text reads on where it was";
    EXPECT_EQ(Text_line_number(), 3);
}

TEST(ShadeColorList, WrittenListsReadBack)
{
    ListPtr list(Shade_colorlist_new());
    const float a[3] = {0.1f, 0.2f, 0.3f}, b[3] = {1, 0.5f, 0};
    Shade_colorlist_add(list.get(), 0.25f, a);
    Shade_colorlist_add(list.get(), 1.0f, b);
    list->name = strdup((sylvo_test::scratch_dir() + "/written.txt").c_str());
    ASSERT_EQ(Shade_colorlist_write(list.get()), 1);
    std::ifstream in(list->name);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The written form is blank lines around one "key: r g b," line per entry.
    EXPECT_EQ(text, "\n\n0.25: 0.1 0.2 0.3,\n1: 1 0.5 0,\n\n\n");
    ListPtr back = list_of_file(list->name);
    ASSERT_EQ(Shade_colorlist_read(back.get()), 1);
    // 0.625 lies halfway between the keys 0.25 and 1, so each channel is the mean of the two
    // colours: (0.55, 0.35, 0.15).
    expect_colour(back.get(), 0.625f, 0.55f, 0.35f, 0.15f);

    Printed printed;
    ListPtr nowhere = list_of_file("/nonexistent/dir/list.txt");
    // A path in a missing directory cannot be opened: 0 and its message.
    EXPECT_EQ(Shade_colorlist_write(nowhere.get()), 0);
    EXPECT_EQ(Printed::errors(), "can't open /nonexistent/dir/list.txt !!!\n");
}

} // namespace
