// The display-option setters, toggles, the no-widgets flag and the status
// text.
#include "tests/view/view_fixture.h"
#include "view/view_bridge.h"

#include <gtest/gtest.h>

namespace {

using view_test::ViewTest;

// The slots act on the view registered as the window view, so that view is registered first.
TEST_F(ViewTest, DisplaySlotsSetTheirBits)
{
    ViewSetWindowView(view);
    const struct {
        void (*slot)(int);
        uint32_t bit;
    } cases[] = {
        {setViewVertices, 0x1},   {setViewEdges, 0x2},       {setViewTriangles, 0x4},   {setViewNormals, 0x8},
        {setViewSkeleton, 0x10},  {setViewFrames, 0x40},     {setViewSplines, 0x20},    {setViewMeshBalls, 0x400},
        {setViewAttractors, 0x1000}, {setViewTexture, 0x200000}, {setViewCulling, 0x400000},
    };
    for (const auto& c : cases) {
        view->display_flags = 0;
        view->redraw_flags = 0;
        // Starting from all-clear, each slot sets exactly its own bit and asks for a redraw;
        // starting from all-set, turning it off clears only that bit.
        c.slot(1);
        EXPECT_EQ(view->display_flags, c.bit);
        EXPECT_TRUE(view->redraw_flags & VIEW_REDRAW_REQUESTED);
        view->display_flags = 0xffffffffu;
        c.slot(0);
        EXPECT_EQ(view->display_flags, ~c.bit);
    }
    // Shading owns the pair 0x100 and 0x200. Whatever the pair held, off leaves 0x100 and on
    // leaves 0x200, so the slot never leaves both bits set.
    for (uint32_t before : {0u, 0x100u, 0x200u, 0x300u}) {
        view->display_flags = before;
        setViewShading(0);
        EXPECT_EQ(view->display_flags, 0x100u) << before;
        setViewShading(1);
        EXPECT_EQ(view->display_flags, 0x200u) << before;
    }
    setViewAxis(0);
    EXPECT_EQ(view->show_axes, 0);
    setViewAxis(1);
    EXPECT_EQ(view->show_axes, 1);
    // Multisampling is bit 0x4 of mode_flags, not of display_flags.
    view->mode_flags = 0;
    setViewMultisample(1);
    EXPECT_EQ(view->mode_flags, 0x4);
    setViewMultisample(0);
    EXPECT_EQ(view->mode_flags, 0);
}

TEST_F(ViewTest, DisplaySlotsWithoutAWindowViewDoNothing)
{
    // With no window view registered, the slots return without touching any view.
    ViewSetWindowView(nullptr);
    view->display_flags = 0;
    setViewEdges(1);
    setViewShading(1);
    EXPECT_EQ(view->display_flags, 0u);
}

TEST_F(ViewTest, TogglesOfTheLastInitialisedView)
{
    // The toggles act on the last view initialised, which is the one the fixture's new_view made.
    ASSERT_EQ(ViewLastInitialised(), view);
    view->display_flags = 0x200;
    ViewToggleDisplay(0x100);
    EXPECT_EQ(view->display_flags, 0x100u) << "shading flips both bits";
    ViewToggleDisplay(0x2);
    EXPECT_EQ(view->display_flags, 0x102u);
    view->display_flags = 0;
    // VIEW_SHOW_BALLS cycles through three states: off, then 0x400, then 0xc00, then off again.
    ViewToggleDisplay(VIEW_SHOW_BALLS);
    EXPECT_EQ(view->display_flags, 0x400u);
    ViewToggleDisplay(VIEW_SHOW_BALLS);
    EXPECT_EQ(view->display_flags, 0xc00u);
    ViewToggleDisplay(VIEW_SHOW_BALLS);
    EXPECT_EQ(view->display_flags, 0u);
    const int axes = view->show_axes;
    ViewToggleAxes();
    EXPECT_EQ(view->show_axes, !axes);
}

TEST_F(ViewTest, NoWidgetsFlagOpensNothing)
{
    // With the no-widgets flag set, opening creates no widget and registers no window view, yet
    // swapping buffers still reports 1.
    ViewSetNoWidgets(1);
    ViewOpenWindow(view);
    EXPECT_EQ(view->widget, nullptr);
    EXPECT_EQ(ViewWindowView(), nullptr);
    EXPECT_EQ(ViewSwapBuffers(view), 1);
    ViewSetNoWidgets(0);
    EXPECT_EQ(ViewSwapBuffers(view), 1) << "without a widget there is nothing to ask";
}

TEST(ViewStatusText, SetClearGet)
{
    // Setting returns the stored text and a null set returns null; after clearing, the getter
    // gives null.
    EXPECT_STREQ(ViewSetStatusText("3DS written."), "3DS written.");
    EXPECT_STREQ(ViewGetStatusText(), "3DS written.");
    EXPECT_EQ(ViewSetStatusText(nullptr), nullptr);
    ViewSetStatusText("again");
    ViewClearStatusText();
    EXPECT_EQ(ViewGetStatusText(), nullptr);
}

TEST(ViewEntryPoints, StubsAndOptionWord)
{
    // The parallel and screen-size entry points answer zero, and the size getter overwrites both
    // outputs with 0, which the starting values of 1 reveal.
    EXPECT_EQ(ParallelWorkerCount(), 0);
    EXPECT_EQ(ParallelSpawn(nullptr, nullptr), 0);
    EXPECT_EQ(ViewScreenWidth(), 0);
    EXPECT_EQ(ViewScreenHeight(), 0);
    int w = 1, h = 1;
    GLView_screen_size_get(&w, &h);
    EXPECT_EQ(w + h, 0);
    // Clearing bits from the option word removes just those bits from its default value.
    EXPECT_EQ(GLView_option_get(), 5758);
    GLView_option_clear(0x7e);
    EXPECT_EQ(GLView_option_get(), 5758 & ~0x7e);
}

} // namespace
