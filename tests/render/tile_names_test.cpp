/*
 * Checks how tile output names are built. TileFileName returns a heap string, which the helper
 * frees with Mem_free. The tile number goes just before a ".ppm" part of the name, or is appended
 * when there is none, and tiles are numbered from the top row. TileFileNames returns a
 * null-terminated array for a whole grid, released with TileFileNamesFree.
 */
#include "render/tile_names.h"

#include "runtime/memory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string tile(int column, int row, int n, const char* name)
{
    char* s = TileFileName(nullptr, column, row, n, name);
    // A null result becomes the text "(null)", so a failed call shows up as a mismatch instead of
    // building a string from a null pointer.
    std::string out = s ? s : "(null)";
    Mem_free(s);
    return out;
}

TEST(TileFileName, NumberGoesBeforeAPpmExtensionElseAtTheEnd)
{
    struct Case {
        const char* name;
        const char* expected; // tile 3 of a 2 x 2 grid: column 0, row 0
    } cases[] = {
        {"scene.ppm", "scene.3.ppm"},
        {"scene.ppm.gz", "scene.3.ppm.gz"},
        {"scene.ppm.Z", "scene.3.ppm.Z"},
        {"scene.rgb", "scene.rgb.3"},
        {"scene.rgb.gz", "scene.rgb.gz.3"},
        {"out", "out.3"},
        {"a.gz", "a.gz.3"},   // too short for ".ppm" before ".gz"
        {".gz", ".gz.3"},
        {"x.ppmz", "x.3.ppmz"},
        {"dir.v2/out", "dir.v2/out.3"},
        {"", ".3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tile(0, 0, 2, c.name), c.expected) << c.name;
}

TEST(TileFileName, TilesAreNumberedFromTheTopRow)
{
    // Row 0 is the bottom row; tile 1 is the top-left one.
    EXPECT_EQ(tile(0, 2, 3, "out"), "out.1");
    EXPECT_EQ(tile(2, 2, 3, "out"), "out.3");
    // The number is (n - 1 - row) * n + column + 1. For column 1, row 1 of a 3 x 3 grid that is 1
    // * 3 + 1 + 1 = 5.
    EXPECT_EQ(tile(1, 1, 3, "out"), "out.5");
    EXPECT_EQ(tile(2, 0, 3, "out"), "out.9");
}

TEST(TileFileName, LongNamesNeedNoFixedBuffer)
{
    const std::string name = std::string(5000, 'd') + "/scene.ppm.gz";
    EXPECT_EQ(tile(0, 0, 1, name.c_str()), std::string(5000, 'd') + "/scene.1.ppm.gz");
}

TEST(TileFileNames, AllNamesWithATerminator)
{
    char** names = TileFileNames(nullptr, 2, 2, "img.ppm");
    ASSERT_NE(names, nullptr);
    // Names come in row order starting from row 0, the bottom one. With n = 2, row 0 gives tiles 3
    // and 4 and row 1 gives 1 and 2.
    const char* expected[] = {"img.3.ppm", "img.4.ppm", "img.1.ppm", "img.2.ppm"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(names[i], expected[i]) << i;
    EXPECT_EQ(names[4], nullptr);
    TileFileNamesFree(nullptr, names);
    TileFileNamesFree(nullptr, nullptr);
    char** none = TileFileNames(nullptr, 0, 0, "img");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none[0], nullptr);
    TileFileNamesFree(nullptr, none);
}

} // namespace
