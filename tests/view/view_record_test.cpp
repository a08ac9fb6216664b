/*
 * Exercises the view record module through the ViewTest fixture's view, and through two
 * fixture-free tests of the module-wide pointers and settings. Most tests call a setter and read
 * the field or getter back. Several do this in table-driven loops where each row starts from
 * whatever the previous row left. Extra views made with view_test::new_view are destroyed by the
 * test that made them, after being unlinked from sub_views.
 */
#include "view/view_record.h"

#include "runtime/matrix.h"
#include "tests/view/view_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using view_test::ViewTest;

// The expected values are the defaults a new view carries. The field of view is read through
// ViewGetFieldOfView, and its 33.5 is focal 670 times 0.05, the same factor half_angle_tan in the
// reference header uses.
TEST_F(ViewTest, FreshViewHasTheDocumentedDefaults)
{
    EXPECT_EQ(view->width, 700);
    EXPECT_EQ(view->height, 700);
    EXPECT_EQ(view->requested_width, 700);
    EXPECT_EQ(view->requested_height, 700);
    EXPECT_EQ(view->fixed_width, 700);
    EXPECT_EQ(view->fixed_height, 700);
    EXPECT_EQ(view->fixed_size_on, 0);
    EXPECT_FLOAT_EQ(view->aspect, 1.0f);
    EXPECT_FLOAT_EQ(view->focal, 670.0f);
    EXPECT_DOUBLE_EQ(ViewGetFieldOfView(view), 33.5);
    EXPECT_FLOAT_EQ(view->near_clip, 0.1f);
    EXPECT_FLOAT_EQ(view->far_clip, 100000.0f);
    EXPECT_FLOAT_EQ(view->fit_factor, 0.995f);
    EXPECT_FLOAT_EQ(view->zoom, 1.0f);
    EXPECT_EQ(view->display_flags, 0x280204u);
    EXPECT_EQ(view->mode_flags, 13);
    EXPECT_EQ(view->show_axes, 1);
    EXPECT_EQ(view->tile_count, 1);
    EXPECT_STREQ(view->caption, "SYLV - Window");
    EXPECT_EQ(view->keep_aspect, 1);
    EXPECT_EQ(view->snapshot_format, 2);
    EXPECT_EQ(view->aux_mode, -1);
    EXPECT_EQ(view->window_flags, 1);
    EXPECT_FLOAT_EQ(view->default_distance, 100.0f);
    EXPECT_FLOAT_EQ(view->camera_offset[1], 100.0f);
    EXPECT_FLOAT_EQ(view->screen_distance, 5.0f);
    const float stereo[4] = {-0.5f, 0.21f, 0.6f, 3.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(view->stereo[i], stereo[i]);
    const float viewport[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(view->viewport[i], viewport[i]);
    EXPECT_FLOAT_EQ(view->viewport_ratio, 1.0f);
    EXPECT_EQ(view->partial_viewport, 0);
    // memcmp compares raw bytes, so both matrices must equal the identity exactly, with no float
    // tolerance.
    EXPECT_EQ(0, std::memcmp(view->base.matrix, M4_identity, sizeof(M4)));
    EXPECT_EQ(0, std::memcmp(view->spare_matrix, M4_identity, sizeof(M4)));
    EXPECT_EQ(view->stored_halves[0], 15);
    EXPECT_EQ(view->stored_halves[1], 1);
    ASSERT_NE(view->grid, nullptr);
    EXPECT_FLOAT_EQ(view->grid->size, 10.0f);
    EXPECT_FLOAT_EQ(view->grid->spacing, 1.0f);
    EXPECT_EQ(view->grid->planes, 0);
    ASSERT_NE(view->preset, nullptr);
    EXPECT_STREQ(view->preset->name, "");
    EXPECT_FLOAT_EQ(view->preset->scale[0], 1.0f);
    EXPECT_FLOAT_EQ(view->preset->scale2[1], 1.0f);
    // The module's views and settings after a base initialisation.
    EXPECT_EQ(ViewCurrentCamera(), view);
    EXPECT_EQ(ViewLastInitialised(), view);
    EXPECT_EQ(ViewWindowView(), nullptr);
    EXPECT_EQ(ViewGetMouseScheme(), 2);
    EXPECT_EQ(ViewGetKeyMode(), 1);
    EXPECT_EQ(ViewGetOptionBits(), 0);
}

// The aspect is a float quotient of the size: 800/400 gives 2 and 700/1000 gives 0.7, where
// integer division would give 0.
TEST_F(ViewTest, SizeSettersKeepAspectAndRequestedSize)
{
    ViewSetSize(view, 800, 400);
    EXPECT_EQ(view->width, 800);
    EXPECT_EQ(view->requested_height, 400);
    EXPECT_FLOAT_EQ(view->aspect, 2.0f); // not an integer quotient
    ViewSetSize(view, 700, 1000);
    EXPECT_FLOAT_EQ(view->aspect, 0.7f);
    int w = 0, h = 0;
    ViewGetSize(view, &w, &h);
    EXPECT_EQ(w, 700);
    EXPECT_EQ(h, 1000);
    // Border 0 sets window flag 0x2 and border 1 clears it; the check on width shows the border
    // does not change the stored size.
    ViewSetBorder(view, 0);
    EXPECT_EQ(view->window_flags & 0x2, 0x2);
    ViewSetBorder(view, 1);
    EXPECT_EQ(view->window_flags & 0x2, 0);
    EXPECT_EQ(view->width, 700);
}

TEST_F(ViewTest, TileCountAcceptsOnlyPositiveCounts)
{
    struct Case {
        int given;
        int expected;
    } cases[] = {{3, 3}, {0, 3}, {-1, 3}, {1, 1}};
    for (const Case& c : cases) {
        ViewSetTileCount(view, c.given);
        EXPECT_EQ(view->tile_count, c.expected) << c.given;
    }
}

TEST_F(ViewTest, FixedSize)
{
    // The PAL preset stores 720 by 576 and turns the fixed size on.
    ViewSetFixedSizePAL(view);
    EXPECT_EQ(view->fixed_width, 720);
    EXPECT_EQ(view->fixed_height, 576);
    EXPECT_EQ(view->fixed_size_on, 1);
    // A negative width or height only switches the fixed size off; the stored size from the
    // earlier call is kept.
    ViewSetFixedSize(view, -1, 576);
    EXPECT_EQ(view->fixed_size_on, 0);
    EXPECT_EQ(view->fixed_width, 720); // the stored size stays
    ViewSetFixedSize(view, 640, 480);
    EXPECT_EQ(view->fixed_size_on, 1);
    EXPECT_EQ(view->fixed_width, 640);
    ViewSetFixedSize(view, 100, -1);
    EXPECT_EQ(view->fixed_size_on, 0);
    EXPECT_EQ(view->fixed_height, 480);
}

TEST_F(ViewTest, LockAxisToggles)
{
    struct Step {
        int axis;
        int expected;
    } steps[] = {{1, 1}, {1, 0}, {1, 1}, {2, 2}, {4, 4}, {4, 0}, {2, 2}, {2, 0}};
    for (const Step& s : steps) {
        // Cleared before each toggle so every step must request a redraw on its own.
        view->redraw_flags = 0;
        ViewToggleLockAxis(view, s.axis);
        EXPECT_EQ(ViewGetLockAxis(view), s.expected) << "after toggling " << s.axis;
        EXPECT_EQ(view->redraw_flags & VIEW_REDRAW_REQUESTED, VIEW_REDRAW_REQUESTED);
    }
}

TEST_F(ViewTest, TransparencyModeFromFlags)
{
    struct Case {
        int flags;
        int mode;
    } cases[] = {{0x60000, 64}, {0x40000, 64}, {0x20000, 32}, {5, 1}, {0x10000, 1}, {0, 0}};
    for (const Case& c : cases) {
        ViewSetTransparencyMode(view, c.flags);
        EXPECT_EQ(view->transparency_mode, c.mode) << std::hex << c.flags;
    }
}

TEST_F(ViewTest, VideoPresetNames)
{
    struct Case {
        const char* name;
        float scale[2];
        float offset[2];
    } cases[] = {
        {"Video", {1.0f, 1.0f}, {0.0f, 0.0f}},
        {"video", {1.6f, -1.81f}, {0.0f, -0.44f}},
        {"Video ", {1.6f, -1.81f}, {0.0f, -0.44f}},
        {"", {1.6f, -1.81f}, {0.0f, -0.44f}},
    };
    for (const Case& c : cases) {
        ViewSetVideoPreset(view, c.name);
        EXPECT_STREQ(view->preset->name, c.name);
        EXPECT_FLOAT_EQ(view->preset->scale[0], c.scale[0]) << c.name;
        EXPECT_FLOAT_EQ(view->preset->scale[1], c.scale[1]) << c.name;
        EXPECT_FLOAT_EQ(view->preset->offset[0], c.offset[0]) << c.name;
        EXPECT_FLOAT_EQ(view->preset->offset[1], c.offset[1]) << c.name;
    }
}

TEST_F(ViewTest, PresetNameOfTwoHundredCharactersOrMoreIsCut)
{
    // 199 characters fit whole; 200 and 500 are cut to 199, and the number field stored after the
    // name must still read 0.
    for (size_t len : {199u, 200u, 500u}) {
        const std::string name(len, 'n');
        ViewSetVideoPreset(view, name.c_str());
        EXPECT_EQ(std::strlen(view->preset->name), std::min<size_t>(len, 199)) << len;
        EXPECT_EQ(view->preset->number, 0); // the next field is intact
    }
}

TEST_F(ViewTest, PresetScalesAreReciprocals)
{
    // The scale setters store reciprocals: 2 becomes 0.5, 4 becomes 0.25, 0.5 becomes 2 and -8
    // becomes -0.125; the offsets are stored as given.
    ViewSetPresetScale(view, 2.0, 4.0);
    ViewSetPresetScale2(view, 0.5, -8.0);
    ViewSetPresetOffset(view, 1.5, 2.5);
    ViewSetPresetOffset2(view, -1.0, 3.0);
    ViewSetPresetNumber(view, 7);
    EXPECT_FLOAT_EQ(view->preset->scale[0], 0.5f);
    EXPECT_FLOAT_EQ(view->preset->scale[1], 0.25f);
    EXPECT_FLOAT_EQ(view->preset->scale2[0], 2.0f);
    EXPECT_FLOAT_EQ(view->preset->scale2[1], -0.125f);
    EXPECT_FLOAT_EQ(view->preset->offset[1], 2.5f);
    EXPECT_FLOAT_EQ(view->preset->offset2[0], -1.0f);
    EXPECT_EQ(view->preset->number, 7);
}

TEST_F(ViewTest, GridPlanesReplaceOnlyThePlaneBits)
{
    // Starting from 0x101, setting 0x86 yields 0x106: bit 0x1 is replaced by 0x6, bit 0x100
    // outside the plane bits survives, and 0x80 from the argument is dropped.
    view->grid->planes = 0x100 | 0x1;
    ViewSetGridPlanes(view, 0x6 | 0x80);
    EXPECT_EQ(view->grid->planes, 0x100 | 0x6);
    const float origin[3] = {1, 2, 3};
    ViewSetGridOrigin(view, origin);
    ViewSetGridSize(view, 20);
    ViewSetGridSpacing(view, 0.5);
    EXPECT_FLOAT_EQ(view->grid->origin[2], 3.0f);
    EXPECT_FLOAT_EQ(view->grid->size, 20.0f);
    EXPECT_FLOAT_EQ(view->grid->spacing, 0.5f);
}

TEST_F(ViewTest, OptionBitsAreMirroredProcessWide)
{
    // The view's bits are mirrored in a module value read by ViewGetOptionBits, and
    // ViewModuleReset zeroes that value.
    ViewSetOptionBits(view, 0x400 | 0x1);
    EXPECT_EQ(ViewGetOptionBits(), 0x401);
    ViewClearOptionBits(view, 0x1);
    EXPECT_EQ(view->option_bits, 0x400);
    EXPECT_EQ(ViewGetOptionBits(), 0x400);
    ViewModuleReset();
    EXPECT_EQ(ViewGetOptionBits(), 0);
}

TEST_F(ViewTest, ModeBitsLightsAndSmallSetters)
{
    // mode_flags starts at 13, which includes 0x4; the set call ORs bits in and the clear call
    // removes them.
    ViewSetModeFlags(view, 0x40 | 0x2);
    EXPECT_EQ(view->mode_flags, 13 | 0x42);
    ViewClearModeFlags(view, 0x4);
    EXPECT_EQ(view->mode_flags, (13 | 0x42) & ~0x4);
    // ViewSetModeBit is inverted on bit 0x40: 1 clears it and 0 sets it.
    ViewSetModeBit(view, 1);
    EXPECT_EQ(view->mode_flags & 0x40, 0);
    ViewSetModeBit(view, 0);
    EXPECT_EQ(view->mode_flags & 0x40, 0x40);
    // Light n maps to bit n-1, so lights 3 and 1 give 0x4 | 0x1 = 0x5.
    ViewEnableLight(view, 3);
    ViewEnableLight(view, 1);
    EXPECT_EQ(view->light_mask, 0x5);
    ViewDisableLight(view, 3);
    EXPECT_EQ(view->light_mask, 0x1);
    ViewSetDistance(view, 30);
    EXPECT_FLOAT_EQ(view->default_distance, 30.0f);
    EXPECT_DOUBLE_EQ(ViewGetDistance(view), 30.0);
    // Spans of 0.5 and 1 give a ratio of 0.5 and mark the viewport partial; full 0 to 1 spans
    // clear the mark.
    ViewSetViewportFractions(view, 0.0, 0.5, 0.0, 1.0);
    EXPECT_FLOAT_EQ(view->viewport_ratio, 0.5f);
    EXPECT_EQ(view->partial_viewport, 1);
    ViewSetViewportFractions(view, 0, 1, 0, 1);
    EXPECT_EQ(view->partial_viewport, 0);
}

TEST_F(ViewTest, TitleIsAnOwnedCopy)
{
    char text[] = "front";
    // Changing the caller's buffer afterwards must not affect the title, so the setter keeps its
    // own copy.
    ViewSetTitle(view, text);
    text[0] = 'X';
    EXPECT_STREQ(view->title, "front");
    ViewSetTitle(view, "side");
    EXPECT_STREQ(view->title, "side");
    ViewSetTitle(view, nullptr);
    EXPECT_EQ(view->title, nullptr);
    ViewSetTitle(view, "kept until destroyed"); // freed by the destroy callback
}

TEST_F(ViewTest, TransparencyFlagMarksThePresetView)
{
    // With no preset_view the call returns 1 and marks the view itself; with one linked it returns
    // 0 and marks the linked view.
    EXPECT_EQ(ViewSetTransparencyFlag(view), 1);
    EXPECT_EQ(view->redraw_flags & VIEW_TRANSPARENCY_CHANGED, VIEW_TRANSPARENCY_CHANGED);
    GLKamera* other = view_test::new_view();
    view->preset_view = other;
    EXPECT_EQ(ViewSetTransparencyFlag(view), 0);
    EXPECT_EQ(other->redraw_flags & VIEW_TRANSPARENCY_CHANGED, VIEW_TRANSPARENCY_CHANGED);
    cro_destroy(&other->base);
}

int g_pivot_calls = 0;
// Records that it was called and writes out[0]; the test only compares the stored function
// pointer.
void pivot_hook(float* out)
{
    ++g_pivot_calls;
    out[0] = 1;
}

TEST_F(ViewTest, RecursiveSettersReachLinkedSubViews)
{
    GLKamera* sub = view_test::new_view();
    GLKamera* subsub = view_test::new_view();
    // sub sits in slot 2 of view and subsub in slot 0 of sub, so the setters below must recurse
    // through both levels.
    view->sub_views[2] = sub;
    sub->sub_views[0] = subsub;
    ViewSetLightsOff(view, 1);
    ViewSetTransparencyMode(view, 0x20000);
    ViewSetPivotHook(view, pivot_hook);
    ViewSetHookValue(view, 9);
    ViewSetBackgroundColor(view, 0xff336699u);
    for (GLKamera* v : {view, sub, subsub}) {
        EXPECT_EQ(v->lights_off, 1);
        EXPECT_EQ(v->transparency_mode, 32);
        EXPECT_EQ(v->pivot_hook, pivot_hook);
        EXPECT_EQ(v->hook_value, 9);
        EXPECT_EQ(ViewGetBackgroundColor(v), 0xff336699u);
        EXPECT_EQ(v->redraw_flags & VIEW_REDRAW_REQUESTED, VIEW_REDRAW_REQUESTED);
    }
    // Not marked as passing on: only the view itself.
    ViewSetUserHookD(view, 4);
    EXPECT_EQ(view->hook_value_d, 4);
    EXPECT_EQ(sub->hook_value_d, 0);
    // The window flag goes to the second to fourth sub-views only.
    GLKamera* first = view_test::new_view();
    view->sub_views[0] = first;
    ViewSetWindowFlag(view, 0);
    EXPECT_EQ(view->window_flags & 1, 0);
    EXPECT_EQ(sub->window_flags & 1, 0);
    EXPECT_EQ(first->window_flags & 1, 1);
    // Unlinked before destruction so that view holds no pointers to the objects destroyed below.
    view->sub_views[0] = view->sub_views[2] = nullptr;
    for (GLKamera* v : {first, sub, subsub})
        cro_destroy(&v->base);
}

TEST(ViewModule, DestroyedViewIsForgottenByTheModulePointers)
{
    ViewModuleReset();
    GLKamera* a = view_test::new_view();
    GLKamera* b = view_test::new_view();
    // b was created after a, so b is the current and last initialised view, while a is made the
    // window view.
    ViewSetWindowView(a);
    EXPECT_EQ(ViewCurrentCamera(), b);
    EXPECT_EQ(ViewLastInitialised(), b);
    // Destroying b clears both pointers to it rather than falling back to a; the window view is
    // cleared only when a itself goes.
    cro_destroy(&b->base);
    EXPECT_EQ(ViewCurrentCamera(), nullptr);
    EXPECT_EQ(ViewLastInitialised(), nullptr);
    EXPECT_EQ(ViewWindowView(), a);
    cro_destroy(&a->base);
    EXPECT_EQ(ViewWindowView(), nullptr);
}

TEST(ViewModule, ResetRestoresTheStartSettings)
{
    GLKamera* v = view_test::new_view();
    ViewSetMouseScheme(v, 0);
    ViewSetKeyMode(v, 0);
    ViewSetNoWidgets(1);
    ViewSetWindowView(v);
    // Reset brings back mouse scheme 2, key mode 1 and no-widgets 0, and clears the window view
    // and current camera.
    ViewModuleReset();
    EXPECT_EQ(ViewGetMouseScheme(), 2);
    EXPECT_EQ(ViewGetKeyMode(), 1);
    EXPECT_EQ(ViewGetNoWidgets(), 0);
    EXPECT_EQ(ViewWindowView(), nullptr);
    EXPECT_EQ(ViewCurrentCamera(), nullptr);
    cro_destroy(&v->base);
}

} // namespace
