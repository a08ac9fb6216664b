/*
 * Checks the runtime display's material table. It covers the twenty built-in materials, compared
 * against a table parsed from text, and user colours read from a colour file with one "r g b name"
 * entry per line. It also covers selection by name, where an X prefix selects user colours, the
 * growing record pool and per-channel multiplication. The user colour set, the current material
 * and its name, and the pool are global state shared by all tests. So each test first sets up what
 * it relies on, by loading a colour file or selecting Puppet, and some restore a built-in as
 * current before returning.
 */
#include "runtime/display_material.h"
#include "runtime/gfx.h"
#include "tests/support/paths.h"
#include "tests/support/special_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each call overwrites the same scratch file. Binary mode writes the text byte for byte, so a \r\n
// line end reaches the reader as written.
std::string write_file(const std::string& text)
{
    std::string path = sylvo_test::scratch_dir() + "/colors.txt";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Leaves the user colours empty (an empty file replaces them).
void user_colours_clear()
{
    Material_colors_read(write_file("").c_str());
    ASSERT_EQ(Material_user_count(), 0);
}

// The built-in table as the user documentation prints it, one row a line:
// name | rgba | emission | ambient | diffuse | specular | shininess. It is
// parsed here rather than copied from the code's array, so that a value
// mistyped in either place shows.
const char kBuiltinText[] = R"(
Default     | 200, 200, 200, 255 | 0, 0, 0       | 0.1, 0.1, 0.1     | 0.7, 0.7, 0.7   | 0, 0, 0          | 0
HighLight   | 255, 0, 0, 255     | 0.5, 0, 0     | 0.9, 0, 0         | 0.9, 0, 0       | 0, 0, 0          | 0
Red         | 254, 0, 0, 255     | 0, 0, 0       | 0.1, 0.02, 0.02   | 0.95, 0.1, 0.1  | 0.3, 0.2, 0.2    | 0
LightRed    | 255, 0, 0, 255     | 0, 0, 0       | 0.3, 0.1, 0.1     | 0.95, 0.4, 0.3  | 0.35, 0.2, 0.2   | 0
DarkRed     | 254, 0, 0, 255     | 0, 0, 0       | 0, 0, 0           | 0.45, 0.1, 0.1  | 0.15, 0.08, 0.08 | 0
Green       | 0, 254, 0, 255     | 0, 0, 0       | 0.02, 0.2, 0.02   | 0.1, 1, 0.1     | 0.2, 0.3, 0.2    | 0
LightGreen  | 0, 254, 0, 255     | 0, 0, 0       | 0.1, 0.3, 0.1     | 0.4, 1, 0.4     | 0.2, 0.37, 0.2   | 0
DarkGreen   | 0, 254, 0, 255     | 0, 0, 0       | 0, 0, 0           | 0.1, 0.45, 0.1  | 0.08, 0.15, 0.08 | 0
Blue        | 0, 0, 254, 255     | 0, 0, 0       | 0.02, 0.02, 0.2   | 0.1, 0.1, 1     | 0.2, 0.2, 0.3    | 0
LightBlue   | 0, 0, 254, 255     | 0, 0, 0       | 0.1, 0.1, 0.3     | 0.4, 0.4, 1     | 0.2, 0.2, 0.37   | 0
DarkBlue    | 0, 0, 254, 255     | 0, 0, 0       | 0, 0, 0           | 0.1, 0.1, 0.45  | 0.08, 0.08, 0.15 | 0
Yellow      | 255, 255, 0, 255   | 0, 0, 0       | 0.02, 0.02, 0.2   | 1, 1, 0.2       | 0.3, 0.3, 0.1    | 0
LightYellow | 255, 255, 0, 255   | 0, 0, 0       | 0.1, 0.1, 0.3     | 1, 1, 0.4       | 0.37, 0.37, 0.2  | 0
DarkYellow  | 255, 255, 0, 255   | 0, 0, 0       | 0, 0, 0           | 0.45, 0.45, 0.1 | 0.15, 0.15, 0.08 | 0
Brown       | 160, 96, 64, 255   | 0, 0, 0       | 0.2, 0.2, 0.1     | 0.7, 0.4, 0.2   | 0.9, 0.2, 0.2    | 0.1
LightBrown  | 160, 96, 64, 255   | 0, 0, 0       | 0.2, 0.2, 0.1     | 0.9, 0.5, 0.3   | 0.9, 0.2, 0.2    | 0.1
DarkBrown   | 160, 96, 64, 255   | 0, 0, 0       | 0.02, 0.02, 0.005 | 0.4, 0.2, 0.1   | 0.7, 0.15, 0     | 0.1
Black       | 160, 144, 96, 255  | 0.1, 0.1, 0.1 | 0, 0, 0           | 0, 0, 0         | 0, 0, 0          | 0
White       | 255, 255, 255, 255 | 0.1, 0.1, 0.1 | 0.2, 0.2, 0.2     | 0.9, 0.9, 0.9   | 0.2, 0.2, 0.2    | 0
Puppet      | 255, 255, 255, 255 | 0, 0, 0       | 0.2, 0.2, 0.2     | 0.6, 0.6, 0.6   | 0, 0, 0          | 0
)";

// One parsed row of kBuiltinText. The arrays mirror the rgba bytes and the four three-value
// lighting groups of MaterialEntry.
struct BuiltinRow {
    std::string name;
    int rgba[4];
    float emission[3], ambient[3], diffuse[3], specular[3];
    float shininess;
};

std::vector<BuiltinRow> builtin_rows()
{
    std::vector<BuiltinRow> rows;
    std::istringstream in(kBuiltinText);
    std::string line;
    while (std::getline(in, line)) {
        // The raw string starts with a newline, so its first line is empty and skipped here.
        if (line.empty())
            continue;
        BuiltinRow r;
        char name[32];
        // %31s keeps the name within the 32-byte buffer and stops at the first blank. Each blank
        // in the format skips any run of blanks, so the column padding does not matter. A full row
        // fills 18 fields: the name, four rgba values, four groups of three and the shininess.
        const int got = std::sscanf(
            line.c_str(), "%31s | %d, %d, %d, %d | %f, %f, %f | %f, %f, %f | %f, %f, %f | %f, %f, %f | %f", name,
            &r.rgba[0], &r.rgba[1], &r.rgba[2], &r.rgba[3], &r.emission[0], &r.emission[1], &r.emission[2],
            &r.ambient[0], &r.ambient[1], &r.ambient[2], &r.diffuse[0], &r.diffuse[1], &r.diffuse[2], &r.specular[0],
            &r.specular[1], &r.specular[2], &r.shininess);
        // A short row is reported but still kept, so the row count checked by the test below still
        // matches the lines.
        EXPECT_EQ(got, 18) << line;
        r.name = name;
        rows.push_back(r);
    }
    return rows;
}

// The list puts a tag before each value group. There are four tags each followed by three values
// (offsets 0, 4, 8, 12), two each followed by one value (16, 18), and a 0 at index 20 that ends
// the list.
void expect_tags(const MaterialEntry* m)
{
    const float* l = m->list;
    EXPECT_EQ(l[0], 1.0f);
    EXPECT_EQ(l[4], 2.0f);
    EXPECT_EQ(l[8], 3.0f);
    EXPECT_EQ(l[12], 4.0f);
    EXPECT_EQ(l[16], 5.0f);
    EXPECT_EQ(l[18], 7.0f);
    EXPECT_EQ(l[20], 0.0f);
}

TEST(DisplayMaterial, TwentyBuiltinsInOrderWithTheirValues)
{
    const std::vector<BuiltinRow> rows = builtin_rows();
    ASSERT_EQ(rows.size(), 20u);
    ASSERT_EQ(Material_builtin_count(), 20);
    for (int i = 0; i < 20; ++i) {
        const BuiltinRow& row = rows[size_t(i)];
        SCOPED_TRACE(row.name);
        MaterialEntry* m = Material_builtin(i);
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(m->name, row.name.c_str());
        // Finding a built-in by name returns the very table entry, not a copy.
        EXPECT_EQ(Material_find(row.name.c_str()), m);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m->rgba[c], row.rgba[c]);
        for (int c = 0; c < 3; ++c) {
            EXPECT_FLOAT_EQ(m->list[MAT_EMISSION + c], row.emission[c]);
            EXPECT_FLOAT_EQ(m->list[MAT_AMBIENT + c], row.ambient[c]);
            EXPECT_FLOAT_EQ(m->list[MAT_DIFFUSE + c], row.diffuse[c]);
            EXPECT_FLOAT_EQ(m->list[MAT_SPECULAR + c], row.specular[c]);
        }
        EXPECT_FLOAT_EQ(m->list[MAT_SHININESS], row.shininess);
        EXPECT_EQ(m->list[MAT_ALPHA], 1.0f);
        expect_tags(m);
        // The slots after the terminating 0, indices 21 to 29, stay zero.
        for (int t = 21; t < 30; ++t)
            EXPECT_EQ(m->list[t], 0.0f);
    }
    // Indices outside 0 to 19 give null.
    EXPECT_EQ(Material_builtin(20), nullptr);
    EXPECT_EQ(Material_builtin(-1), nullptr);
}

TEST(DisplayMaterial, ColourFileLineGivesUserColour)
{
    // Tabs between the fields, as in X11's rgb.txt.
    Material_colors_read(write_file("255\t250\t250\t\tsnow\n").c_str());
    ASSERT_EQ(Material_user_count(), 1);
    MaterialEntry* m = Material_user_find("snow");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->rgba[0], 255);
    EXPECT_EQ(m->rgba[1], 250);
    EXPECT_EQ(m->rgba[2], 250);
    // The colour file gives no alpha, so it is 255.
    EXPECT_EQ(m->rgba[3], 255);
    // Diffuse is channel/255 times 2/3, and ambient and specular are channel/255 times 1/4. For
    // 250, 250/255 ≈ 0.9804, which gives 0.6536 and 0.2451; for 255 the results are 0.6667 and
    // 0.25.
    const float diffuse[3] = {0.6667f, 0.6536f, 0.6536f};
    const float ambient[3] = {0.25f, 0.2451f, 0.2451f};
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(m->list[MAT_DIFFUSE + c], diffuse[c], 1e-4);
        EXPECT_NEAR(m->list[MAT_AMBIENT + c], ambient[c], 1e-4);
        EXPECT_NEAR(m->list[MAT_SPECULAR + c], ambient[c], 1e-4);
        EXPECT_EQ(m->list[MAT_EMISSION + c], 0.0f);
    }
    // A user colour gets a fixed shininess of 120 and no emission.
    EXPECT_EQ(m->list[MAT_SHININESS], 120.0f);
    EXPECT_EQ(m->list[MAT_ALPHA], 1.0f);
    expect_tags(m);
}

TEST(DisplayMaterial, ColourFileSkipsWhatIsNotASingleName)
{
    const std::string long_name(100, 'q');  // one more than a name may hold
    const std::string kept_name(99, 'k');
    const std::string huge_line = "1 2 3 " + std::string(2000, 'z') + "\n";
    const std::string text =
        "! comment 1 2 3 x\n"
        "255 250 250 snow 4\n"  // two words
        "10 20 30 " + long_name + "\n" +
        "10 20 30 " + kept_name + "\n" +
        huge_line +                     // long lines are read once, not in pieces
        "\n"                            // empty name
        "  1  2  3  \t \n"
        "0 0 0 black\r\n"               // line end of another system
        "0 0 128 navy\t  \n"            // trailing blanks
        "1 2 3 tab\tname\n";            // a tab inside the name
    Material_colors_read(write_file(text).c_str());
    std::set<std::string> names;
    for (MaterialEntry* m = Material_iter_first(); m; m = Material_iter_next())
        names.insert(m->name);
    // Only three lines survive: the 99-character name, black with its \r dropped, and navy with
    // its trailing blanks trimmed. The comment line, the two-word name, the 100-character name,
    // the 2000-character line, the empty and blank names and the name with a tab are all skipped.
    // The set holds no built-in names, so the iterator visits user colours only.
    EXPECT_EQ(names, (std::set<std::string>{kept_name, "black", "navy"}));
    EXPECT_EQ(Material_user_find("snow"), nullptr);
}

TEST(DisplayMaterial, UserColoursAreSortedAndIterated)
{
    Material_colors_read(write_file("3 3 3 c\n1 1 1 a\n4 4 4 B\n2 2 2 b\n").c_str());
    std::vector<std::string> order;
    for (MaterialEntry* m = Material_iter_first(); m; m = Material_iter_next())
        order.push_back(m->name);
    // Names sort by byte value, so upper-case B comes before a.
    EXPECT_EQ(order, (std::vector<std::string>{"B", "a", "b", "c"}));
    // Once past the end, the iterator keeps returning null.
    EXPECT_EQ(Material_iter_next(), nullptr);
    for (const char* n : {"B", "a", "b", "c"}) {
        ASSERT_NE(Material_user_find(n), nullptr) << n;
        EXPECT_STREQ(Material_user_find(n)->name, n);
    }
    EXPECT_EQ(Material_user_find("d"), nullptr);
    // A name starting with X looks up the user colour named by the rest of it.
    EXPECT_EQ(Material_find("Xb"), Material_user_find("b"));
    EXPECT_EQ(Material_find("Xd"), nullptr);
}

TEST(DisplayMaterial, UnreadableColourFileKeepsUserColours)
{
    Material_colors_read(write_file("1 2 3 kept\n").c_str());
    // A missing file leaves the loaded user colours in place, whereas an empty file clears them.
    Material_colors_read((sylvo_test::scratch_dir() + "/missing.txt").c_str());
    EXPECT_EQ(Material_user_count(), 1);
    EXPECT_NE(Material_user_find("kept"), nullptr);
    // Neither does a name that is not a regular file, nor does it block.
    std::string dir = sylvo_test::scratch_dir();
    for (const auto& c : sylvo_test::special_cases()) {
        sylvo_test::Watchdog watchdog;
        Material_colors_read(sylvo_test::special_file(dir, c.label, c.kind).c_str());
        EXPECT_EQ(Material_user_count(), 1) << c.label;
    }
}

TEST(DisplayMaterial, SelectByName)
{
    struct Case {
        const char* users;    // colour file text, or null for none loaded
        const char* name;
        const char* expected; // name of the entry that becomes current
        bool user;            // expected among the user colours
    };
    const Case cases[] = {
        {nullptr, "Red", "Red", false},
        {nullptr, "NoSuchMaterial", "Default", false},
        {nullptr, "Xsnow", "Default", false},
        {"255 250 250 snow\n", "Xsnow", "snow", true},
        {"255 250 250 snow\n", "Xnone", "Default", false},
        {"255 250 250 snow\n", "snow", "Default", false}, // without the 'X' only built-ins
        {nullptr, "X", "Puppet", false},                  // empty user name: current stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.users)
            Material_colors_read(write_file(c.users).c_str());
        else
            user_colours_clear();
        // Every case starts from Puppet, so a fallback to Default shows as a change and a no-op
        // leaves Puppet current.
        Material_select("Puppet");
        Material_select(c.name);
        ASSERT_NE(Material_current(), nullptr);
        EXPECT_STREQ(Material_current()->name, c.expected);
        // This compares identity: it is true only when the current entry is the user record
        // itself. Material_user_find of a built-in name such as Default gives null.
        EXPECT_EQ(Material_current() == Material_user_find(c.expected), c.user);
        // The requested name is stored even on fallback. After NoSuchMaterial the entry is Default
        // but the name stays NoSuchMaterial, and after X the entry stays Puppet while the name
        // becomes X.
        EXPECT_STREQ(Material_current_name(), c.name); // the full name, 'X' included
    }
}

TEST(DisplayMaterial, EmptyNameChangesNothing)
{
    Material_select("Green");
    MaterialEntry* before = Material_current();
    const char* name = Material_current_name();
    Material_select("");
    Material_select(nullptr);
    Material_select_user("");
    EXPECT_EQ(Material_current(), before);
    // The same name pointer is kept, not merely the same text.
    EXPECT_EQ(Material_current_name(), name);
    EXPECT_EQ(Material_find(""), nullptr);
    EXPECT_EQ(Material_find(nullptr), nullptr);
}

TEST(DisplayMaterial, SetUsesTheDefaultNameOnlyWhenTheMaterialChanges)
{
    // Makes Default the name that Material_set stores when it switches to a different entry.
    GFX_default_material_set(nullptr, "Default");
    Material_select("Blue");
    MaterialEntry* blue = Material_current();
    // Setting the entry that is already current keeps its selected name.
    Material_set(blue);
    EXPECT_STREQ(Material_current_name(), "Blue");
    // A null argument leaves the current entry unchanged.
    Material_set(nullptr);
    EXPECT_EQ(Material_current(), blue);

    MaterialEntry own = *Material_find("White");
    // A copy at another address counts as a change even though its values equal White's, so the
    // name becomes the default one.
    Material_set(&own);
    EXPECT_EQ(Material_current(), &own);
    EXPECT_STREQ(Material_current_name(), "Default");
    // Makes a built-in current again, so the current entry does not point at the local copy after
    // the test returns.
    Material_select("Default");
}

TEST(DisplayMaterial, ReplacingUserColoursNeverLeavesTheCurrentDangling)
{
    Material_colors_read(write_file("1 2 3 moss\n").c_str());
    Material_select("Xmoss");
    Material_colors_read(write_file("4 5 6 fern\n").c_str());
    ASSERT_NE(Material_current(), nullptr);
    // Replacing the user colours while one of them is current falls back to the Default built-in.
    EXPECT_STREQ(Material_current()->name, "Default");
}

TEST(DisplayMaterial, PoolGrowsByThirtyAndKeepsRecords)
{
    Material_table_init();
    MaterialEntry m = *Material_find("Red");
    std::vector<MaterialEntry*> got;
    struct Step {
        int adds;      // total adds so far
        int capacity;  // capacity after them
    };
    // Capacity is 1 after the first add and then grows by 30 whenever the pool is full: 1 to 31 at
    // the 2nd add, 31 to 61 at the 32nd, and 61 to 91 at the 62nd.
    const Step steps[] = {{1, 1}, {2, 31}, {31, 31}, {32, 61}, {61, 61}, {62, 91}};
    int done = 0;
    for (const Step& s : steps) {
        while (done < s.adds) {
            // The names m0, m1 and so on tell the records apart. Pointers taken before each growth
            // are read afterwards, so growth must leave earlier records where they are, holding
            // their own copy.
            std::snprintf(m.name, sizeof(m.name), "m%d", done);
            MaterialEntry* e = Material_add(&m);
            ASSERT_NE(e, nullptr);
            // Material_add stores a copy and returns the pool record, never its argument.
            EXPECT_NE(e, &m);
            got.push_back(e);
            ++done;
        }
        EXPECT_EQ(Material_pool_count(), s.adds);
        EXPECT_EQ(Material_pool_capacity(), s.capacity) << "after " << s.adds << " adds";
    }
    // Every record kept its copy through the growth.
    for (int i = 0; i < done; ++i)
        EXPECT_EQ(std::string(got[size_t(i)]->name), "m" + std::to_string(i));
    EXPECT_EQ(std::memcmp(got[0]->list, m.list, sizeof(m.list)), 0);

    // A reset refills the same records in the same order.
    Material_table_init();
    EXPECT_EQ(Material_pool_count(), 0);
    // A reset empties the pool but keeps its 91 records allocated.
    EXPECT_EQ(Material_pool_capacity(), 91);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(Material_add(&m), got[size_t(i)]);
}

TEST(DisplayMaterial, MultiplyTakesProductsAndKeepsNameAndColourBytes)
{
    MaterialEntry a = *Material_find("Brown");
    MaterialEntry b = *Material_find("White");
    MaterialEntry out;
    // Because everything starts zeroed, the tags and the alpha of 1 checked below must be written
    // by Material_multiply.
    std::memset(&out, 0, sizeof(out));
    std::strcpy(out.name, "mesh");
    out.rgba[0] = 9;
    Material_multiply(&out, &a, &b);
    // The destination's name and rgba bytes are left as they were.
    EXPECT_STREQ(out.name, "mesh");
    EXPECT_EQ(out.rgba[0], 9);
    expect_tags(&out);
    for (int at : {MAT_EMISSION, MAT_AMBIENT, MAT_DIFFUSE, MAT_SPECULAR})
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(out.list[at + c], a.list[at + c] * b.list[at + c]);
    // This equals the product of Brown's 0.1 and White's 0.
    EXPECT_FLOAT_EQ(out.list[MAT_SHININESS], 0.0f);
    EXPECT_FLOAT_EQ(out.list[MAT_ALPHA], 1.0f);
}

} // namespace
