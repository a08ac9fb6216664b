/*
 * Checks the screen layout through its public calls: ScreenLayoutNew's defaults, then
 * ScreenLayoutCompute, which reads each screen's rows of window indices and writes back row
 * rectangles, per-cell fractions, per-window sizes and fractions, and each screen's window list.
 * Every test builds a fresh layout, edits rows or windows in place and then runs Compute. The
 * first test also checks the values other modules read.
 */
#include "view/screen_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Deleter so each layout goes back through ScreenLayoutFree, even when an ASSERT ends a test
// early.
struct LayoutFree {
    void operator()(ScreenLayout* l) const { ScreenLayoutFree(l); }
};
using Layout = std::unique_ptr<ScreenLayout, LayoutFree>;

TEST(ScreenLayout, DefaultLayout)
{
    Layout l(ScreenLayoutNew());
    ASSERT_TRUE(l);
    EXPECT_EQ(l->screens[0].in_use, 1);
    EXPECT_EQ(l->screens[1].in_use, 1);
    EXPECT_EQ(l->screens[2].in_use, 0);
    EXPECT_EQ(l->screens[3].in_use, 0);
    // The values other modules read.
    EXPECT_EQ(l->memory_blocks, 0);
    EXPECT_EQ(l->screen_value, -1);
    EXPECT_EQ(l->puppet_flag, 0);
    EXPECT_FLOAT_EQ(l->rate, 100.0f / 3.0f);
    EXPECT_FLOAT_EQ(l->values[3], 1000.0f);
    EXPECT_EQ(l->half_one, 1);
    for (const ScreenWindow& w : l->windows) {
        EXPECT_EQ(w.in_use, 0);
        EXPECT_EQ(w.width, -1);
        EXPECT_EQ(w.x, -1);
        EXPECT_FLOAT_EQ(w.x1, 1.0f);
        EXPECT_FLOAT_EQ(w.angle, 90.0f);
    }
    // Expected window lists per screen: screens 0 and 1 start with two windows each, the other two
    // with none, and -1 marks an empty slot.
    const int16_t lists[4][4] = {{0, 1, -1, -1}, {2, 3, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(l->screens[s].number, s);
        EXPECT_EQ(l->screens[s].word, -1);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(l->screens[s].windows[i], lists[s][i]) << s << "," << i;
        EXPECT_EQ(l->screens[s].rows[3].cells[3].x0, -1.0f);
        EXPECT_EQ(l->screens[s].rows[3].window[3], -1);
    }
    EXPECT_EQ(l->spare_block.number, 5);
    // Compute on a null layout gives back null.
    EXPECT_EQ(ScreenLayoutCompute(nullptr), nullptr);
}

TEST(ScreenLayout, RowOfTwoHundredPixelCells)
{
    Layout l(ScreenLayoutNew());
    ScreenLayout* s = l.get();
    // Two 100 x 100 windows side by side, at x 0 and x 100, so the row they share is 200 wide and
    // 100 high.
    for (int i = 0; i < 2; ++i) {
        s->windows[i].width = s->windows[i].height = 100;
        s->windows[i].x = static_cast<int16_t>(100 * i);
        s->windows[i].y = 0;
    }
    std::strcpy(s->screens[0].name, "left screen");
    ScreenRow& row = s->screens[0].rows[0];
    row.in_use = 1;
    row.window[0] = 0;
    row.window[1] = 1;
    // Only cell 1 gets a mode; the checks further down expect it copied to window 1 and not to
    // window 0.
    row.cells[1].mode[0] = 3;
    s->all_screens = 1;
    ASSERT_EQ(ScreenLayoutCompute(s), s);
    EXPECT_EQ(row.x, 0);
    EXPECT_EQ(row.y, 0);
    EXPECT_EQ(row.width, 200);
    EXPECT_EQ(row.height, 100);
    // Each entry is x0, x1, y0, y1 as fractions of the row: window 1 starts at x 100 of 200, which
    // gives 0.5 to 1, and both windows take the full height.
    const float fractions[2][4] = {{0, 0.5f, 0, 1}, {0.5f, 1, 0, 1}};
    for (int i = 0; i < 2; ++i) {
        const ScreenCell& c = row.cells[i];
        EXPECT_FLOAT_EQ(c.x0, fractions[i][0]) << i;
        EXPECT_FLOAT_EQ(c.x1, fractions[i][1]) << i;
        EXPECT_FLOAT_EQ(c.y0, fractions[i][2]) << i;
        EXPECT_FLOAT_EQ(c.y1, fractions[i][3]) << i;
        const ScreenWindow& w = s->windows[i];
        EXPECT_EQ(w.in_use, 1);
        EXPECT_FLOAT_EQ(w.x0, fractions[i][0]);
        EXPECT_FLOAT_EQ(w.x1, fractions[i][1]);
        EXPECT_EQ(w.width, 200); // the window spans the row
        EXPECT_EQ(w.height, 100);
        EXPECT_STREQ(w.name, "left screen");
    }
    EXPECT_EQ(s->windows[1].mode[0], 3);
    EXPECT_EQ(s->windows[0].mode[0], 0);
    EXPECT_EQ(s->screens[0].all, 1);
    EXPECT_EQ(s->screens[0].windows[0], 0);
    EXPECT_EQ(s->screens[0].windows[1], 1);
    EXPECT_EQ(s->windows[2].in_use, 0);
}

TEST(ScreenLayout, WindowWithoutRectangleGetsTheFallbackSize)
{
    Layout l(ScreenLayoutNew());
    ScreenRow& row = l->screens[1].rows[2];
    row.in_use = 1;
    // Window 2 keeps its default width and x of -1, so Compute must supply the fallback size.
    row.window[3] = 2;
    ScreenLayoutCompute(l.get());
    EXPECT_EQ(l->windows[2].in_use, 1);
    EXPECT_EQ(l->windows[2].width, 308);
    EXPECT_EQ(l->windows[2].height, 231);
    EXPECT_FLOAT_EQ(l->windows[2].x1, 1.0f); // fractions of a cell without y1 are not taken
}

TEST(ScreenLayout, IndicesOutsideTheTablesAreIgnored)
{
    Layout l(ScreenLayoutNew());
    ScreenBlock& screen = l->screens[0];
    // Sixteen cells naming windows, four of them valid: the screen's
    // window list holds four entries and the window table four windows.
    for (ScreenRow& row : screen.rows) {
        row.in_use = 1;
        for (int i = 0; i < 4; ++i)
            row.window[i] = static_cast<int16_t>(i == 0 ? 3 : 4 + i);
    }
    // Indices 5, 6 and 7 are out of range and skipped. The list fills in row order with 3 and 0
    // from row 0, then 3 from rows 1 and 2, and duplicates are kept.
    screen.rows[0].window[1] = 0;
    ScreenLayoutCompute(l.get());
    EXPECT_EQ(screen.windows[0], 3);
    EXPECT_EQ(screen.windows[1], 0);
    EXPECT_EQ(screen.windows[2], 3);
    EXPECT_EQ(screen.windows[3], 3);
    EXPECT_EQ(screen.rows[0].cells[0].x, -1); // no rectangle came from an invalid window
    EXPECT_EQ(l->windows[3].in_use, 1);
    EXPECT_EQ(l->screens[1].windows[0], 2); // the next block is untouched
}

} // namespace
