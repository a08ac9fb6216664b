/*
 * Tests point lists and what is built on them: sorted insertion, removal and near searches, growth
 * and deep copies, plain and spline resampling, lists of lists, and three-axis curves keyed by t.
 * make_list and points_of convert between nested vectors and lists, so expectations can be written
 * as literals. The block tests open a string or file as the Text reader's source, capture stdout
 * and stderr to compare the messages exactly, and then check which token the reader stops on.
 * Curve files are written with Curve3_save and read back with Curve3_load, including failure cases
 * that leave the curve and an outer read as they were.
 */
#include "runtime/point_list.h"

#include "runtime/text_reader.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Pts = std::vector<std::vector<float>>;

// Missing y and z become 0, so {0.5f} gives (0.5, 0, 0) and {} gives an empty list.
PointList* make_list(const Pts& pts)
{
    PointList* list = Points_new();
    for (const auto& p : pts) {
        const float q[3] = {p[0], p.size() > 1 ? p[1] : 0.0f, p.size() > 2 ? p[2] : 0.0f};
        Points_append(list, q);
    }
    return list;
}

// extra reads slots past count. Closed resampling fills one such slot, and the caller must know it
// exists. A null list gives an empty result.
Pts points_of(const PointList* list, int extra = 0)
{
    Pts out;
    for (int i = 0; list && i < list->count + extra; ++i)
        out.push_back({list->points[i][0], list->points[i][1], list->points[i][2]});
    return out;
}

void expect_points_near(const Pts& got, const Pts& want, float tol = 1e-5f)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[i][c], want[i][c], tol) << "point " << i << " coordinate " << c;
}

// The ofstream is a temporary, so it is closed and its text flushed when the statement ends,
// before the path is returned.
std::string write_file(const std::string& name, const std::string& content)
{
    std::string path = sylvo_test::scratch_dir() + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Binary mode keeps line endings as written, so the expected text is compared byte for byte.
std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The result is the index where the point went in. It is -1 when the point fills an empty list or
// overwrites a point with equal x; in the second case the new y replaces the old one (9 in the
// second case).
TEST(PointList, InsertSortedKeepsXOrder)
{
    struct Case {
        Pts start;
        bool no_array;
        float x, y;
        int result;
        std::vector<float> xs;
    };
    const Case cases[] = {
        {{}, true, 0.5f, 1, -1, {0.5f}},                  // the first point makes the array
        {{{0}, {0.5f}, {1}}, false, 0.5f, 9, -1, {0, 0.5f, 1}}, // same x: overwritten
        {{{0}, {0.5f}}, false, 2, 1, 2, {0, 0.5f, 2}},    // appended: index count - 1
        {{{0}, {1}}, false, 0.5f, 1, 1, {0, 0.5f, 1}},
        {{{0.2f}}, false, 0.1f, 1, 0, {0.1f, 0.2f}},
    };
    for (const Case& c : cases) {
        PointList* list = c.no_array ? Points_new() : make_list(c.start);
        const float p[3] = {c.x, c.y, 0};
        EXPECT_EQ(Points_insert_sorted(list, p), c.result);
        std::vector<float> xs;
        for (int i = 0; i < list->count; ++i)
            xs.push_back(list->points[i][0]);
        EXPECT_EQ(xs, c.xs);
        // When a point is added, allocated grows to exactly the new count. After an overwrite
        // there is nothing to check, and the expression compares allocated with itself.
        EXPECT_EQ(list->allocated, c.result >= 0 || c.no_array ? list->count : list->allocated);
        // Finding the point by its position, and then reading its y, shows that an overwrite
        // replaced y as well.
        int at = Points_find_near(list, p, 1e-6);
        ASSERT_GE(at, 0);
        EXPECT_EQ(list->points[at][1], c.y);
        Points_free(list);
    }
    // A null list is refused with -1.
    EXPECT_EQ(Points_insert_sorted(nullptr, std::vector<float>{1, 2, 3}.data()), -1);
}

// Removal by index refuses anything outside 0 to count - 1 with 0, including an index equal to the
// count.
TEST(PointList, RemovalsAndNearSearches)
{
    PointList* list = make_list({{0, 0}, {1, 0}, {2, 0}, {3, 5}});
    EXPECT_EQ(Points_remove_at(list, 4), 0); // index == count
    EXPECT_EQ(Points_remove_at(list, -1), 0);
    EXPECT_EQ(Points_remove_at(nullptr, 0), 0);
    EXPECT_EQ(list->count, 4);

    const float near1[3] = {1.1f, 0.1f, 0};
    // The point at (1, 0) is about 0.141 from (1.1, 0.1), so a radius of 0.05 finds nothing and
    // 0.5 removes it at index 1.
    EXPECT_EQ(Points_remove_nearest(list, near1, 0.05f), -1); // outside the radius
    EXPECT_EQ(Points_remove_nearest(list, near1, 0.5f), 1);
    EXPECT_EQ(points_of(list), (Pts{{0, 0, 0}, {2, 0, 0}, {3, 5, 0}}));

    const float x3[3] = {3, 99, 99};
    // Only x has to match, so y and z of 99 still remove (3, 5). The second call finds nothing and
    // returns 0.
    EXPECT_EQ(Points_remove_x(list, x3), 1);
    EXPECT_EQ(Points_remove_x(list, x3), 0);
    EXPECT_EQ(Points_remove_at(list, 0), 1);
    EXPECT_EQ(points_of(list), (Pts{{2, 0, 0}}));

    // Searches run from the last point back, by full 3D distance.
    PointList* near = make_list({{0, 0, 0}, {0, 0, 0.5f}, {5, 5, 5}});
    const float origin[3] = {0, 0, 0.4f};
    // From (0, 0, 0.4), point 1 is 0.1 away and point 0 is 0.4 away. Both fall within 0.45, and
    // the search from the back returns 1.
    EXPECT_EQ(Points_find_near(near, origin, 0.45), 1);
    EXPECT_EQ(Points_find_near(near, origin, 0.05), -1);
    EXPECT_EQ(Points_find_near(nullptr, origin, 1), -1);
    // Points_add_unique returns 0 when a point lies within the radius, and 1 when it appends a new
    // one.
    EXPECT_EQ(Points_add_unique(near, origin, 0.45), 0);
    EXPECT_EQ(Points_add_unique(near, origin, 0.05), 1);
    EXPECT_EQ(near->count, 4);
    Points_free(near);
    Points_free(list);
}

// Capacity grows ten at a time: 10 for the first point, 20 at the 11th and 30 at the 21st.
TEST(PointList, AppendGrowsInStepsOfTen)
{
    PointList* list = Points_new();
    for (int i = 0; i < 25; ++i) {
        const float p[3] = {static_cast<float>(i), 0, 0};
        ASSERT_EQ(Points_append(list, p), 1);
        EXPECT_EQ(list->allocated, (i / 10 + 1) * 10);
    }
    EXPECT_EQ(list->count, 25);
    EXPECT_EQ(Points_append(nullptr, list->points[0]), 0);
    PointList* copy = Points_copy(list);
    // The copy is sized to the count, 25, and not to the source's capacity of 30.
    EXPECT_EQ(copy->allocated, 25);
    list->points[3][0] = -1; // the copy is deep
    EXPECT_EQ(copy->points[3][0], 3);
    Points_free(copy);
    Points_free(list);
    Points_free(nullptr);
}

// An empty source is filled with fixed samples: on x from -0.9 to 0.9 when open, or four points on
// the unit circle plus an origin slot when closed.
TEST(PointList, ResampleEmptyOneAndManyPoints)
{
    struct Case {
        Pts start;
        int n;
        int closed;
        Pts want;
        int extra; // slots checked beyond count
    };
    const Case cases[] = {
        {{}, 3, 0, {{-0.9f, 0, 0}, {0, 0, 0}, {0.9f, 0, 0}}, 0},
        {{}, 1, 0, {{0, 0, 0}}, 0},
        {{}, 4, 1, {{0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}, {0, 0, 0}}, 1},
        {{}, 1, 1, {{0, 0, 0}}, 0},
        // Evenly spaced on a line: tangents equal the chords, samples stay even.
        {{{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}, 5, 0, {{0, 0, 0}, {0.5f, 0.5f, 0}, {1, 1, 0}, {1.5f, 1.5f, 0}, {2, 2, 0}}, 0},
        {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}, {8, 0, 0}, {9, 0, 0}},
         3, 0, {{0, 0, 0}, {4.5f, 0, 0}, {9, 0, 0}}, 0},
        {{{1, 2, 3}, {4, 5, 6}}, 1, 0, {{1, 2, 3}}, 0},
        // A single point stands at every sample, open or closed.
        {{{3, 4, 5}}, 4, 0, {{3, 4, 5}, {3, 4, 5}, {3, 4, 5}, {3, 4, 5}}, 0},
        {{{3, 4, 5}}, 3, 1, {{3, 4, 5}, {3, 4, 5}, {3, 4, 5}, {3, 4, 5}}, 1},
        // Closed: the samples go round and the extra slot repeats the first.
        {{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}, 4, 1, {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}}, 1},
    };
    for (const Case& c : cases) {
        PointList* list = make_list(c.start);
        // Resampling sets both count and allocated to exactly n.
        ASSERT_EQ(Points_resample(list, c.n, c.closed), 1);
        EXPECT_EQ(list->count, c.n);
        EXPECT_EQ(list->allocated, c.n);
        expect_points_near(points_of(list, c.extra), c.want);
        Points_free(list);
    }
    // Zero points: an empty list, which copies as an empty list.
    PointList* list = make_list({{1, 2, 3}});
    // Resampling to zero points leaves no array, and copying that list also gives a null array.
    ASSERT_EQ(Points_resample(list, 0, 0), 1);
    EXPECT_EQ(list->points, nullptr);
    PointList* copy = Points_copy(list);
    EXPECT_EQ(copy->count, 0);
    EXPECT_EQ(copy->points, nullptr);
    Points_free(copy);
    Points_free(list);
    // A null list is refused with 0.
    EXPECT_EQ(Points_resample(nullptr, 3, 0), 0);
}

// dst is a stack array filled with 9s, so every slot the resampler writes shows up. Both an empty
// source and a null source zero all four slots.
TEST(PointList, SplineResampleEdgeSources)
{
    V3 out[4] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
    PointList dst = {4, 4, out};
    PointList empty = {0, 0, nullptr};
    SplineResample(&empty, &dst, 1.0f, 0);
    expect_points_near(points_of(&dst), {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    SplineResample(nullptr, &dst, 1.0f, 0);
    expect_points_near(points_of(&dst), {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});

    // x alone, the step scaled: half of a line 0..3 sampled at 0, 0.5, 1, 1.5.
    PointList* line = make_list({{0, 7, 7}, {1, 7, 7}, {2, 7, 7}, {3, 7, 7}});
    SplineResampleX(line, &dst, 1.0f, 0, 0.5f);
    expect_points_near(points_of(&dst), {{0, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}, {1.5f, 0, 0}});

    // Repeated points and the flat option keep every sample finite.
    PointList* bumpy = make_list({{0, 0, 0}, {0, 0, 0}, {1, 2, 0}, {2, 0, 0}, {2, 0, 0}});
    for (int flat = 0; flat < 2; ++flat) {
        SplineResample(bumpy, &dst, 1.0f, flat);
        for (const auto& p : points_of(&dst))
            for (float v : p)
                EXPECT_TRUE(std::isfinite(v));
    }
    Points_free(bumpy);
    Points_free(line);
}

// Appending a null list, or appending to a null lists object, returns 0. The copy is deep, so
// writing 42 into the source afterwards leaves the copy as it was.
TEST(PointList, ListsOfListsAndCurvesCopyDeep)
{
    PointLists* lists = PointLists_new();
    ASSERT_EQ(PointLists_append(lists, make_list({{1, 2, 3}})), 1);
    ASSERT_EQ(PointLists_append(lists, make_list({})), 1);
    EXPECT_EQ(PointLists_append(lists, nullptr), 0);
    EXPECT_EQ(PointLists_append(nullptr, nullptr), 0);
    PointLists* copy = PointLists_copy(lists);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->count, 2);
    lists->lists[0]->points[0][0] = 42;
    EXPECT_EQ(points_of(copy->lists[0]), (Pts{{1, 2, 3}}));
    EXPECT_EQ(copy->lists[1]->count, 0);
    PointLists_free(copy);
    PointLists_free(lists);
    EXPECT_EQ(PointLists_copy(nullptr), nullptr);

    // A new curve starts with a cached_key of -1.
    Curve3* curve = Curve3_new();
    EXPECT_EQ(curve->cached_key, -1.0f);
    const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
    // Each point is stored as a (t, coordinate) pair in the x, y and z lists, kept sorted by t.
    // The point added at 0.5 first therefore ends up second.
    Curve3_point_add(curve, 0.5f, b);
    Curve3_point_add(curve, 0.0f, a);
    Curve3_point_add(nullptr, 0.0f, a);
    Curve3* dup = Curve3_copy(curve);
    Curve3_point_add(curve, 0.5f, a); // overwrites t = 0.5 in the source only
    EXPECT_EQ(points_of(dup->x), (Pts{{0, 1, 0}, {0.5f, 4, 0}}));
    EXPECT_EQ(points_of(dup->y), (Pts{{0, 2, 0}, {0.5f, 5, 0}}));
    EXPECT_EQ(points_of(dup->z), (Pts{{0, 3, 0}, {0.5f, 6, 0}}));
    EXPECT_EQ(dup->name, nullptr);
    EXPECT_EQ(dup->cached_key, -1.0f);
    Curve3_free(dup);
    Curve3_free(curve);
    EXPECT_EQ(Curve3_copy(nullptr), nullptr);
}

// ok tells whether a list comes back. next is the token the reader should stand on afterwards.
struct BlockCase {
    const char* text;
    bool ok;
    Pts points;
    const char* out; // standard output
    const char* err; // standard error
    const char* next;
};

// Some messages go to stdout and some to stderr. A missing '}' echoes the rest of the line before
// the message, and a missing '{' leaves its token unread. A Size larger than the points given
// still yields Size points.
TEST(PointListBlocks, PointBlocksReadOrReport)
{
    const BlockCase cases[] = {
        {"{\n  Size 3\n  1, 2, 3\n}\nnext", true, {{1, 2, 3}, {0, 0, 0}, {0.9f, 0, 0}}, "", "", "next"},
        {"{ Size 2 1 2 3 4,5,6 } next", true, {{1, 2, 3}, {4, 5, 6}}, "", "", "next"},
        {"{ Size 0 } next", true, {}, "", "", "next"},
        {"{ Size 2 1 2 3 4 5 6 7 8 9 } next", false, {}, "7 8 9 } next\nLine 1: missing '}' !!!\n", "", "7"},
        {"Size 3 }", false, {}, "Line 1: missing '{' !!!\n", "", "Size"},
        {"{ Count 3 }", false, {}, "", "Line 1: missing Size\n", "Count"},
        {"{\nSize -1\n}", false, {}, "", "Line 2: bad Size -1 !!!\n", "}"},
        {"{ Size 99999999 }", false, {}, "", "Line 1: bad Size 99999999 !!!\n", "}"},
        {"{ Size 2\n1 2 3\n4 5 6\n", false, {}, "\nLine 5: missing '}' !!!\n", "", ""},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(Text_string_open((std::string(c.text) + "\n\n").c_str()), 1);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        PointList* list = Points_read();
        std::string err = ::testing::internal::GetCapturedStderr();
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(list != nullptr, c.ok);
        if (list) {
            EXPECT_EQ(points_of(list), c.points);
        }
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
        EXPECT_STREQ(Text_token_get(), c.next);
        Points_free(list);
        Text_string_close();
    }
}

// Model files ask for full blocks: a Size the points do not fill still
// reads on (so later messages come as before) but refuses the input.
TEST(PointListBlocks, FullBlocksRefuseASizeTheirPointsDoNotFill)
{
    struct Case {
        const char* text;
        bool refused;
        const char* err;
    };
    const Case cases[] = {
        {"{\n  Size 1000000\n  1, 0, 0\n  2, 0, 1\n}\nnext", true, "Line 2: Size 1000000, but 2 points !!!\n"},
        {"{ Size 3 1 2 3 } next", true, "Line 1: Size 3, but 1 points !!!\n"},
        {"{ Size 2 1 2 3 4 5 6 } next", false, ""},
        {"{ Size 0 } next", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (bool full : {true, false}) {
            ASSERT_EQ(Text_string_open((std::string(c.text) + "\n\n").c_str()), 1);
            ::testing::internal::CaptureStderr();
            PointList* list = Points_read(full);
            const std::string err = ::testing::internal::GetCapturedStderr();
            ASSERT_NE(list, nullptr) << "the block reads on";
            EXPECT_EQ(Text_refused() != 0, full && c.refused);
            EXPECT_EQ(err, full ? c.err : "");
            EXPECT_STREQ(Text_token_get(), "next");
            Points_free(list);
            Text_string_close();
            // Opening a new source clears the refused state left by the last read.
            EXPECT_EQ(Text_string_open("x\n\n"), 1);
            EXPECT_EQ(Text_refused(), 0) << "every open starts afresh";
            Text_string_close();
        }
    }
}

// A List block holds inner point blocks. Junk before the closing '}' echoes on stdout, and a List
// without '{' is refused.
TEST(PointListBlocks, ListBlocksReadOrReport)
{
    struct Case {
        const char* text;
        bool ok;
        std::vector<int> counts;
        const char* out;
    };
    const Case cases[] = {
        {"{ List { Size 0 } }", true, {0}, ""},
        {"{\n List { Size 1 1 2 3 }\n List {\n Size 2\n }\n}", true, {1, 2}, ""},
        {"{ }", true, {}, ""},
        {"{ List { Size 1 } junk }", false, {}, "junk }\nLine 1: missing '}' !!!\n"},
        {"{ List Size }", false, {}, "Line 1: missing '{' !!!\n"},
        {"List", false, {}, "Line 1: missing '{' !!!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(Text_string_open((std::string(c.text) + "\n\n").c_str()), 1);
        ::testing::internal::CaptureStdout();
        PointLists* lists = PointLists_read();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(lists != nullptr, c.ok);
        if (lists) {
            std::vector<int> counts;
            for (int i = 0; i < lists->count; ++i)
                counts.push_back(lists->lists[i]->count);
            EXPECT_EQ(counts, c.counts);
        }
        PointLists_free(lists);
        Text_string_close();
    }
}

// A block is written as the name, "{", "Size" with two spaces, the points as comma-separated
// lines, and "}". Reading back takes the name as a word first and then the block, and ends exactly
// at end of file.
TEST(PointListBlocks, WrittenBlocksReadBackEqual)
{
    const std::string dir = sylvo_test::scratch_dir();
    PointList* list = make_list({{1, 2, 3}, {-0.5f, 0, 1e6f}, {0.125f, -999.875f, 1e-05f}});
    PointLists* lists = PointLists_new();
    PointLists_append(lists, Points_copy(list));
    PointLists_append(lists, make_list({}));
    PointLists_append(lists, make_list({{7, 8, 9}}));

    const std::string path = dir + "/blocks.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Points_write(list, "Path", f), 1);
    EXPECT_EQ(PointLists_write(lists, "Slices", f), 1);
    std::fclose(f);
    EXPECT_EQ(file_text(path), "Path {\nSize  3\n1, 2, 3\n-0.5, 0, 1e+06\n0.125, -999.875, 1e-05\n}\n"
                               "Slices {\nList {\nSize  3\n1, 2, 3\n-0.5, 0, 1e+06\n0.125, -999.875, 1e-05\n}\n"
                               "List {\nSize  0\n}\nList {\nSize  1\n7, 8, 9\n}\n}\n");

    ASSERT_EQ(Text_open(path.c_str()), 1);
    EXPECT_STREQ(Text_word_get(), "Path");
    PointList* back = Points_read();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(points_of(back), points_of(list));
    EXPECT_STREQ(Text_word_get(), "Slices");
    PointLists* lists_back = PointLists_read();
    ASSERT_NE(lists_back, nullptr);
    ASSERT_EQ(lists_back->count, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(points_of(lists_back->lists[i]), points_of(lists->lists[i]));
    EXPECT_TRUE(Text_eof());
    Text_close();
    PointLists_free(lists_back);
    Points_free(back);
    PointLists_free(lists);
    Points_free(list);
}

// A save writes one "t: x y z," line per t, sorted by t and framed by blank lines. Loading the
// file into a fresh curve gives back equal x, y and z lists.
TEST(PointListBlocks, CurveLinesWriteReadAndLoad)
{
    const std::string dir = sylvo_test::scratch_dir();
    Curve3* curve = Curve3_new();
    const float a[3] = {1, 2, 3}, b[3] = {-4.5f, 0.25f, 600}, c[3] = {0, 0, 1e-05f};
    Curve3_point_add(curve, 0.5f, b);
    Curve3_point_add(curve, 0.0f, a);
    Curve3_point_add(curve, 1.0f, c);
    curve->name = strdup((dir + "/curve.txt").c_str());
    ASSERT_EQ(Curve3_save(curve), 1);
    EXPECT_EQ(file_text(curve->name), "\n\n0: 1 2 3,\n0.5: -4.5 0.25 600,\n1: 0 0 1e-05,\n\n\n");

    Curve3* back = Curve3_new();
    back->name = strdup(curve->name);
    ASSERT_EQ(Curve3_load(back), 1);
    EXPECT_EQ(points_of(back->x), points_of(curve->x));
    EXPECT_EQ(points_of(back->y), points_of(curve->y));
    EXPECT_EQ(points_of(back->z), points_of(curve->z));
    Curve3_free(back);

    // Forms the reader accepts: "t: x y z," and "t, x y z", up to the first non-number line.
    ASSERT_EQ(Text_string_open("0: 1 2 3,\n0.5, 4 5 6\n.75 7 8 9\nstop 1: 2 3 4\n\n"), 1);
    Curve3* lines = Curve3_new();
    EXPECT_EQ(Curve3_points_read(lines), 1);
    EXPECT_EQ(points_of(lines->z), (Pts{{0, 3, 0}, {0.5f, 6, 0}, {0.75f, 9, 0}}));
    // The first word that is not a number ends the read and stays as the reader's next word.
    EXPECT_STREQ(Text_word_get(), "stop");
    Text_string_close();
    Curve3_free(lines);
    Curve3_free(curve);
}

// A single Points block is given to all three axes, while three blocks fill x, y and z in that
// order. A broken or bad block returns 0 and leaves the curve with its point at t 5.
TEST(PointListBlocks, CurveFilesOfBlocks)
{
    struct Case {
        const char* text;
        int ok;
        Pts x, y, z;
    };
    const Case cases[] = {
        {"Points { Size 2 0 1 0 1 2 0 }", 1, {{0, 1, 0}, {1, 2, 0}}, {{0, 1, 0}, {1, 2, 0}}, {{0, 1, 0}, {1, 2, 0}}},
        {"Points { Size 1 0 1 0 }\nPoints { Size 1 0 2 0 }\nPoints { Size 1 0 3 0 }", 1, {{0, 1, 0}}, {{0, 2, 0}}, {{0, 3, 0}}},
        // A broken block fails the load and leaves the curve as it was.
        {"Points { Size 1 0 1 0 }\nPoints { Size 1 0 2 0 }\nPoints { Size 1 0 3 0", 0, {{5, 5, 0}}, {{5, 5, 0}}, {{5, 5, 0}}},
        {"Points { Size -5 }", 0, {{5, 5, 0}}, {{5, 5, 0}}, {{5, 5, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Curve3* curve = Curve3_new();
        const float keep[3] = {5, 5, 5};
        Curve3_point_add(curve, 5, keep);
        curve->name = strdup(write_file("blocks.crv", c.text).c_str());
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Curve3_load(curve), c.ok);
        ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(points_of(curve->x), c.x);
        EXPECT_EQ(points_of(curve->y), c.y);
        EXPECT_EQ(points_of(curve->z), c.z);
        Curve3_free(curve);
    }
}

// A failed load prints both messages and returns 0, and the outer string source stays current, so
// its integers still read in order afterwards.
TEST(PointListBlocks, CurveLoadFailsCleanlyAndKeepsAnOuterRead)
{
    ASSERT_EQ(Text_string_open("outer 1 2\n\n"), 1);
    EXPECT_STREQ(Text_word_get(), "outer");

    Curve3* curve = Curve3_new();
    const std::string missing = sylvo_test::scratch_dir() + "/none.crv";
    curve->name = strdup(missing.c_str());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Curve3_load(curve), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "can't open '" + missing + "': No such file or directory\ncan't open " + missing +
                  ": No such file or directory !!!\n");
    std::free(curve->name);
    curve->name = strdup(write_file("ok.crv", "0: 1 2 3\n").c_str());
    EXPECT_EQ(Curve3_load(curve), 1);
    EXPECT_EQ(curve->x->count, 1);

    // A curve file with a line that does not fit: nothing is taken from it.
    std::free(curve->name);
    // A line of 600000 characters overflows the parser buffer. The load fails and the single point
    // from the previous file remains.
    curve->name = strdup(write_file("long.crv", "0.5: 1 2 3\n" + std::string(600000, '1') + "\n").c_str());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Curve3_load(curve), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "parser buffer overflow !!!\n");
    EXPECT_EQ(curve->x->count, 1);

    EXPECT_EQ(Text_int_get(), 1); // the outer read goes on
    EXPECT_EQ(Text_int_get(), 2);
    Text_string_close();
    Curve3_free(curve);

    // The zero-initialised curve borrows the directory name and is never freed. Saving to a
    // directory fails with 0 and a message.
    Curve3 unnamed_dir = {};
    const std::string dir = sylvo_test::scratch_dir();
    unnamed_dir.name = const_cast<char*>(dir.c_str());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Curve3_save(&unnamed_dir), 0); // a directory does not open for writing
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "can't open " + dir + ": Is a directory !!!\n");
}

} // namespace
