#include "view/triangle_list_draw.h"

#include "geometry/triangle_list.h"
#include "geometry/tube_geometry.h"
#include "runtime/display_material.h"
#include "runtime/gfx.h"
#include "tests/geometry/geometry_fixture.h"

#include <gtest/gtest.h>

using namespace geometry_test;

// An opaque scene prepares an empty list, and drawing it makes no GL call:
// this program has no GL context, so a call would fail.
TEST(TriangleListDraw, AnEmptyListDrawsWithoutGL)
{
    Material_table_init();
    GFX_flags_set(nullptr, GFX_DRAW_FLAGS_INITIAL);
    M4 m;
    cro_object* root = scene(nullptr);
    cro_object* t = tube(root, 4);
    tube(t, 4, moved(m, 0, 0, 1));
    DrawTree(root);
    TriangleListPrepare(root);
    ASSERT_NE(TriangleListGet(), nullptr);
    EXPECT_EQ(TriangleListGet()->count, 0);
    TriangleListDraw(root);
    TriangleListFree();
    release(root);
}
