/*
 * Tests how the colour name table is built from files named by environment variables:
 * SD_colortable_create reads name-value pairs from the SYLVO_COLOR_DEF file, then adds each
 * single-word name of the XCOLOR_DEF rgb file with an X prefix, leaving out grey, gray and SGI
 * names, while the display material table takes every single-word name of that file as a user
 * colour. Other tests cover bad and overlong lines, the search for rgb.txt along a colon-separated
 * directory list, and a system rgb file checked against an independent count. EnvVar sets the
 * variables for one test and restores them after.
 */
#include "model/name_table.h"
#include "runtime/display_material.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Sets or unsets an environment variable for one test.
class EnvVar {
public:
    // The old value is saved before the change so the destructor can restore it, or unset the
    // variable if it had none; a null value unsets it for the test.
    EnvVar(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old, had_ = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar()
    {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

std::vector<std::pair<std::string, std::string>> pairs_of(const SD_NameTable* t)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < t->count; ++i)
        if (t->names[i])
            out.emplace_back(t->names[i], t->values[i] ? t->values[i] : "<none>");
    return out;
}

std::set<std::string> user_colour_names()
{
    std::set<std::string> out;
    for (MaterialEntry* m = Material_iter_first(); m; m = Material_iter_next())
        out.insert(m->name);
    return out;
}

const std::string kRgb = sylvo_test::source_path("tests/model/data/rgb_small.txt");
const std::string kPairs = sylvo_test::source_path("tests/model/data/color_pairs.txt");

TEST(ColorTable, PairsFileThenSingleWordRgbNames)
{
    EnvVar pairs("SYLVO_COLOR_DEF", kPairs.c_str());
    EnvVar rgb("XCOLOR_DEF", kRgb.c_str());
    SD_NameTable* t = SD_colortable_create();
    ASSERT_NE(t, nullptr);
    // An odd number of words gives the last name an empty value. Names of
    // several words and names beginning with grey, gray or SGI add nothing.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"bark", "Brown"}, {"leaf", "Green"}, {"odd", ""},
        {"Xsnow", "Xsnow"}, {"XGhostWhite", "XGhostWhite"}, {"Xnavy", "Xnavy"}, {"Xsnow4", "Xsnow4"},
    };
    // Pairs come first in file order, then the rgb names, each X name mapped to itself.
    EXPECT_EQ(pairs_of(t), expected);
    // The display table read its user colours from the same file: every
    // single-word name, grey and the like included.
    EXPECT_EQ(user_colour_names(),
              (std::set<std::string>{"snow", "GhostWhite", "gray", "grey", "grey41", "SGIDarkGray", "navy", "snow4"}));
    SD_nametable_free(t);
}

TEST(ColorTable, WithoutFilesTheTableIsEmptyButMade)
{
    const std::string missing = sylvo_test::scratch_dir() + "/none.txt";
    EnvVar pairs("SYLVO_COLOR_DEF", missing.c_str());
    EnvVar rgb("XCOLOR_DEF", missing.c_str());
    SD_NameTable* t = SD_colortable_create();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(SD_nametable_count(t), 0);
    SD_nametable_free(t);
}

TEST(ColorTable, BadLinesNeitherHangNorAddNames)
{
    const std::string dir = sylvo_test::scratch_dir();
    const std::string path = dir + "/rgb.txt";
    // Only "7 8 9 fine" has three numbers followed by one word, so Xfine is the one name expected;
    // the other lines must be passed over without the reader stalling.
    std::ofstream(path) << "*** ### junk\n"
                           "1 2 3 ***\n"
                           "{ } 4 5\n"
                           "7 8 9 fine\n"
                           "10 11\n";
    EnvVar pairs("SYLVO_COLOR_DEF", nullptr);
    EnvVar rgb("XCOLOR_DEF", path.c_str());
    SD_NameTable* t = SD_colortable_create();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(SD_nametable_contains(t, "Xfine"), 1);
    SD_nametable_free(t);
}

TEST(ColorTable, OverlongLineIsReportedAndEarlierNamesKept)
{
    const std::string path = sylvo_test::scratch_dir() + "/rgb.txt";
    // The 600000-character line is reported on stdout and ends the read: "before" is kept and
    // "after" is not.
    std::ofstream(path) << "1 2 3 before\n" << std::string(600000, 'x') << "\n4 5 6 after\n";
    EnvVar pairs("SYLVO_COLOR_DEF", nullptr);
    EnvVar rgb("XCOLOR_DEF", path.c_str());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    SD_NameTable* t = SD_colortable_create();
    std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    ASSERT_NE(t, nullptr);
    EXPECT_NE(out.find("Error while reading color-table from file  <" + path + ">\n"), std::string::npos) << out;
    EXPECT_EQ(SD_nametable_contains(t, "Xbefore"), 1);
    EXPECT_EQ(SD_nametable_contains(t, "Xafter"), 0);
    SD_nametable_free(t);
}

TEST(ColorTable, ReadAloneListsWhatItAdds)
{
    EnvVar rgb("XCOLOR_DEF", kRgb.c_str());
    Material_colors_read((sylvo_test::scratch_dir() + "/empty.txt").c_str());
    testing::internal::CaptureStdout();
    SD_NameTable* t = SD_colortable_read();
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(t, nullptr);
    // Read alone, the table prints the path and then each name it adds, four here.
    EXPECT_EQ(out, "reading: " + kRgb + "\nXsnow\nXGhostWhite\nXnavy\nXsnow4\n");
    EXPECT_EQ(SD_nametable_count(t), 4);
    SD_nametable_free(t);
}

TEST(ColorTable, LibraryPathSearchTriesEachDirectoryInOrder)
{
    const std::string base = sylvo_test::scratch_dir();
    for (const char* d : {"a", "b", "c"})
        std::filesystem::create_directory(base + "/" + d);
    std::ofstream(base + "/b/rgb.txt") << "1 2 3 x\n";
    std::ofstream(base + "/c/rgb.txt") << "1 2 3 y\n";
    struct Case {
        std::string dirs;
        std::string found; // empty: nothing found
    };
    // Directories are tried left to right and the first holding rgb.txt wins, so b and c swap
    // results with their order; doubled and trailing colons do not stop the search, and an empty
    // list finds nothing.
    const Case cases[] = {
        {base + "/a:" + base + "/b", base + "/b/rgb.txt"},
        {base + "/c:" + base + "/b", base + "/c/rgb.txt"},
        {base + "/a", ""},
        {base + "/a:" + base + "/missing", ""},
        {":" + base + "/b", base + "/b/rgb.txt"}, // an empty entry means "/rgb.txt"
        {base + "/a::" + base + "/c:", base + "/c/rgb.txt"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dirs);
        char out[4096] = "unchanged";
        int r = SD_colorfile_search(c.dirs.c_str(), out, sizeof(out));
        EXPECT_EQ(r, c.found.empty() ? 0 : 1);
        if (r) {
            EXPECT_EQ(std::string(out), c.found);
        }
    }
    // A null directory list and buffer return 0.
    EXPECT_EQ(SD_colorfile_search(nullptr, nullptr, 0), 0);
}

// The same names counted independently, straight from the file's lines.
struct RgbCount {
    int table = 0; // single-word names not starting with grey, gray or SGI
    int user = 0;  // every single-word name
};

// Written without the reader's code: skips empty and '!' lines and lines not starting with three
// integers, counts every name of exactly one word as a user colour and, of those, names not
// starting with grey, gray or SGI as table entries.
RgbCount count_rgb_names(const std::string& path)
{
    RgbCount c;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '!')
            continue;
        std::istringstream fields(line);
        int r, g, b;
        if (!(fields >> r >> g >> b))
            continue;
        std::vector<std::string> words;
        for (std::string w; fields >> w;)
            words.push_back(w);
        if (words.size() != 1)
            continue;
        ++c.user;
        const std::string& n = words[0];
        if (n.rfind("grey", 0) == 0 || n.rfind("gray", 0) == 0 || n.rfind("SGI", 0) == 0)
            continue;
        ++c.table;
    }
    return c;
}

TEST(ColorTable, DebiansRgbFileAddsTheNamesAnIndependentCountPredicts)
{
    const std::string path = "/usr/share/X11/rgb.txt";
    ASSERT_TRUE(std::filesystem::exists(path)) << "x11-common is installed by scripts/install-deps.sh";
    RgbCount expected = count_rgb_names(path);
    // Over 100 table names keeps an empty or cut-short system file from passing trivially.
    ASSERT_GT(expected.table, 100);

    EnvVar pairs("SYLVO_COLOR_DEF", nullptr);
    EnvVar rgb("XCOLOR_DEF", path.c_str());
    SD_NameTable* t = SD_colortable_create();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(SD_nametable_count(t), expected.table);
    EXPECT_EQ(SD_nametable_contains(t, "XNavajoWhite"), 1);
    EXPECT_EQ(SD_nametable_contains(t, "Xnavajo"), 0);
    // Xgrey50 shows the grey prefix rule holding on a real file.
    EXPECT_EQ(SD_nametable_contains(t, "Xgrey50"), 0);
    // The user colour count also matches the count, and user colours are found without the X
    // prefix.
    EXPECT_EQ(Material_user_count(), expected.user);
    ASSERT_NE(Material_user_find("NavajoWhite"), nullptr);
    EXPECT_EQ(Material_user_find("NavajoWhite")->rgba[0], 255);
    EXPECT_EQ(Material_user_find("NavajoWhite")->rgba[1], 222);
    EXPECT_EQ(Material_user_find("NavajoWhite")->rgba[2], 173);
    SD_nametable_free(t);
}

TEST(ColorTable, DebianPlaceIsFoundWithoutAnyVariable)
{
    if (!std::filesystem::exists("/usr/lib/X11/rgb.txt") && !std::filesystem::exists("/usr/share/X11/rgb.txt") &&
        !std::filesystem::exists("/etc/X11/rgb.txt"))
        GTEST_SKIP() << "no system colour file";
    EnvVar pairs("SYLVO_COLOR_DEF", nullptr);
    EnvVar rgb("XCOLOR_DEF", nullptr);
    // With LD_LIBRARY_PATH unset too, the file can only come from a fixed system place, which the
    // skip check requires to exist.
    EnvVar lib("LD_LIBRARY_PATH", nullptr);
    SD_NameTable* t = SD_colortable_create();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(SD_nametable_contains(t, "Xsnow"), 1);
    SD_nametable_free(t);
}

} // namespace
