// The screen grid over an index image and the light grid over a projection
// list: cell counts, the covered rectangle, which triangles each cell
// lists (against brute force) and the grids of empty and flat lists.
#include "image/image.h"
#include "render/shade_grid.h"
#include "render/shade_projection.h"
#include "render/shade_scene.h"
#include "tests/render/render_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {

using render_test::Printed;
using render_test::Scene;

TEST(GridCounts, FollowTheTriangleCountAndTheAspect)
{
    struct Case {
        int n;
        double k, aspect;
        int nx, ny; // asked
        int want_x, want_y;
    };
    const Case cases[] = {
        {1000, 15, 1, -1, -1, 45, 45},
        {1000, 15, 2, -1, -1, 90, 23},
        {1000, 15, 2, 8, 0, 16, 4},  // "grid 8 0": trunc(8 r + 0.5), trunc(8 / r + 0.5)
        {1000, 15, 1, 3, 7, 3, 7},   // both given
        {1, 15, 1, -1, -1, 20, 20},  // one triangle: no count from the logarithm
        {0, 15, 0.5, -1, -1, 10, 40}, // none: the same, shaped like the rectangle
        {100, 5, 1, -1, -1, 10, 10}, // a light grid
        {1000, 15, 0, -1, -1, 45, 45}, // a zero aspect counts as square
        {1000, 15, 1e-9, -1, -1, 1, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        int nx = c.nx, ny = c.ny;
        Shade_grid_counts(c.n, c.k, c.aspect, &nx, &ny);
        EXPECT_EQ(nx, c.want_x);
        EXPECT_EQ(ny, c.want_y);
    }
}

// An index image of the given size with no triangle anywhere.
class IndexImage {
public:
    IndexImage(int w, int h) : image_(Image_new()) { Image_size_set(image_, w, h); }
    ~IndexImage() { Image_free(image_); }
    IndexImage(const IndexImage&) = delete;
    IndexImage& operator=(const IndexImage&) = delete;
    void put(int x, int y, uint32_t triangle) { image_->pixels[x + y * image_->width] = triangle | 0xFF000000u; }
    Image* get() { return image_; }

private:
    Image* image_;
};

TEST_F(Scene, ScreenGridRectangleAndCellCounts)
{
    ShadeTriangleList* triangles = Shade_scene.triangles;
    Shade_trianglelist_grow(triangles, 1000);
    // The grid is only wanted with transparency or several samples.
    Shade_transp_mode_set(0);
    IndexImage index(200, 100);
    EXPECT_EQ(Shade_grid_build(index.get(), triangles), 0);
    EXPECT_EQ(Shade_scene.screen.grid_on, 0);
    EXPECT_EQ(Shade_scene.screen.grid, nullptr);

    Shade_transp_mode_set(1);
    Shade_scene.screen.grid_on = 1;
    // No covered pixel: the whole image, twice as wide as high.
    ASSERT_EQ(Shade_grid_build(index.get(), triangles), 1);
    const ShadeGrid* g = Shade_scene.screen.grid;
    EXPECT_EQ(g->columns, 200);
    EXPECT_EQ(g->rows, 100);
    EXPECT_EQ(g->nx, 90);
    EXPECT_EQ(g->ny, 23);
    // One covered pixel (number 5), and pixels naming no triangle of the list.
    index.put(30, 40, 5);
    index.put(10, 10, 1001);
    index.put(11, 11, 0);
    ASSERT_EQ(Shade_grid_build(index.get(), triangles), 1);
    g = Shade_scene.screen.grid;
    EXPECT_EQ(g->first_column, 30);
    EXPECT_EQ(g->last_row, 40);
    EXPECT_EQ(g->columns, 1);
    EXPECT_EQ(g->rows, 1);
    // A square covered rectangle.
    index.put(89, 99, 7);
    Shade_grid_size_set(-1, -1);
    ASSERT_EQ(Shade_grid_build(index.get(), triangles), 1);
    EXPECT_EQ(Shade_scene.screen.grid->nx, 45);
    EXPECT_EQ(Shade_scene.screen.grid->ny, 45);
    Shade_grid_size_set(8, 0);
    ASSERT_EQ(Shade_grid_build(index.get(), triangles), 1);
    EXPECT_EQ(Shade_scene.screen.grid->nx, 8);
    EXPECT_EQ(Shade_scene.screen.grid->ny, 8);
    Shade_grid_free(Shade_scene.screen.grid);
    Shade_scene.screen.grid = nullptr;
}

TEST_F(Scene, ScreenGridCellsListEveryOverlappingTriangle)
{
    const int w = 160, h = 120, n = 400;
    ShadeTriangleList* triangles = Shade_scene.triangles;
    ShadeTriangle* t = Shade_trianglelist_grow(triangles, n);
    ASSERT_NE(t, nullptr);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> at(-1.3f, 1.3f), size(0, 0.4f);
    for (int i = 0; i < n; ++i) {
        ShadeTriangle& tri = triangles->items[i + 1];
        tri.box[0] = at(random);
        tri.box[1] = at(random);
        tri.box[2] = tri.box[0] + size(random);
        tri.box[3] = tri.box[1] + size(random);
        if (i % 37 == 0)
            tri.flags |= SHADE_TRI_HIDDEN;
    }
    triangles->items[n].box[0] = std::numeric_limits<float>::quiet_NaN(); // a box of no number: no cell
    ShadeTriangle& left = triangles->items[n - 1]; // wholly left of the covered rectangle
    left.flags = 0;
    left.box[0] = -1.0f;
    left.box[2] = -0.8f; // pixels 0 .. 16, the rectangle starts at 20
    IndexImage index(w, h);
    index.put(20, 15, 1);
    index.put(139, 104, 2);
    ShadeGrid* grid = Shade_grid_new();
    ASSERT_EQ(Shade_grid_prepare(grid, index.get(), triangles, 12, 9), 1);
    auto pixel = [](float v, int size) { return static_cast<int>(std::trunc((v + 1.0) * size / 2.0)); };
    int listed = 0;
    for (int k = 1; k < n; ++k) {
        const ShadeTriangle& tri = triangles->items[k];
        if (tri.flags & SHADE_TRI_HIDDEN)
            continue;
        const int x0 = pixel(tri.box[0], w), x1 = pixel(tri.box[2], w);
        const int y0 = pixel(tri.box[1], h), y1 = pixel(tri.box[3], h);
        for (int i = 0; i < grid->nx; ++i)
            for (int j = 0; j < grid->ny; ++j) {
                // The pixels of cell (i, j).
                const int c0 = grid->first_column + (i * grid->columns + grid->nx - 1) / grid->nx;
                const int c1 = grid->first_column + ((i + 1) * grid->columns + grid->nx - 1) / grid->nx - 1;
                const int r0 = grid->first_row + (j * grid->rows + grid->ny - 1) / grid->ny;
                const int r1 = grid->first_row + ((j + 1) * grid->rows + grid->ny - 1) / grid->ny - 1;
                if (x1 < c0 || x0 > c1 || y1 < r0 || y0 > r1)
                    continue;
                const ShadeIndexList* cell = grid->cells[i][j];
                ASSERT_NE(cell, nullptr) << "triangle " << k << " cell " << i << " " << j;
                EXPECT_TRUE(std::find(cell->items, cell->items + cell->count, k) != cell->items + cell->count)
                    << "triangle " << k << " cell " << i << " " << j;
                ++listed;
            }
    }
    EXPECT_GT(listed, 200);
    // Hidden triangles are in no cell; lists are trimmed.
    for (int i = 0; i < grid->nx; ++i)
        for (int j = 0; j < grid->ny; ++j)
            if (const ShadeIndexList* cell = grid->cells[i][j]) {
                EXPECT_LE(cell->capacity - cell->count, 10);
                for (int m = 0; m < cell->count; ++m) {
                    EXPECT_FALSE(triangles->items[cell->items[m]].flags & SHADE_TRI_HIDDEN);
                    EXPECT_NE(cell->items[m], n);
                    EXPECT_NE(cell->items[m], n - 1);
                }
            }
    EXPECT_EQ(Shade_grid_cell(grid, 19, 15), nullptr); // left of the covered rectangle
    Shade_grid_free(grid);
}

TEST_F(Scene, LightGridsOfEmptyAndFlatLists)
{
    ShadeLight light;
    Shade_light_init(&light);
    light.projection = Shade_proj_list_new(4);
    ASSERT_EQ(Shade_light_grid_build(&light), 1);
    const ShadeLightGrid* g = light.grid;
    EXPECT_FLOAT_EQ(g->x_min, -0.1f);
    EXPECT_FLOAT_EQ(g->y_max, 0.1f);
    EXPECT_EQ(g->nx, 5); // the light's own grid size
    light.grid_size[0] = light.grid_size[1] = -1;
    ASSERT_EQ(Shade_light_grid_build(&light), 1);
    EXPECT_EQ(light.grid->nx, 20);
    EXPECT_EQ(light.grid->ny, 20);
    // Entries on one x only: one column of cells, each entry found.
    ShadeProjList* list = light.projection;
    list->count = 3;
    for (int i = 0; i < 3; ++i) {
        const float box[6] = {0.5f, float(i), 0, 0.5f, float(i) + 0.5f, 1};
        std::memcpy(list->items[i].box, box, sizeof box);
        list->items[i].triangle = i + 1;
    }
    ASSERT_EQ(Shade_light_grid_build(&light), 1);
    g = light.grid;
    EXPECT_EQ(g->nx, 1);
    EXPECT_GE(g->ny, 1);
    for (int i = 0; i < 3; ++i) {
        const ShadeIndexList* cell = Shade_light_grid_cell(g, 0.5f, i + 0.25f);
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(std::find(cell->items, cell->items + cell->count, i) != cell->items + cell->count);
    }
    EXPECT_EQ(Shade_light_grid_cell(g, 0.6f, 1.0f), nullptr);
    EXPECT_EQ(Shade_light_grid_cell(g, 0.5f, std::numeric_limits<float>::quiet_NaN()), nullptr);
    // Grid off: nothing built.
    light.grid_on = 0;
    EXPECT_EQ(Shade_light_grid_build(&light), 1);
    Shade_light_destroy(&light);
}

TEST_F(Scene, LightGridOverAnInfiniteExtentMakesNoIndexOfNoNumber)
{
    // Entries 3e38 either side of 0: the extent is infinite, and the far
    // entry's offset from the first is infinite too; no cell can be named
    // for it, in the fill or in the lookup.
    ShadeLight light;
    Shade_light_init(&light);
    light.projection = Shade_proj_list_new(2);
    ShadeProjList* list = light.projection;
    list->count = 2;
    for (int i = 0; i < 2; ++i) {
        const float x = i ? 3e38f : -3e38f;
        const float box[6] = {x, 0, 0, x, 1, 1};
        std::memcpy(list->items[i].box, box, sizeof box);
        list->items[i].triangle = i + 1;
    }
    ASSERT_EQ(Shade_light_grid_build(&light), 1);
    const ShadeLightGrid* g = light.grid;
    ASSERT_TRUE(std::isinf(g->x_extent));
    const ShadeIndexList* near = Shade_light_grid_cell(g, -3e38f, 0.5f);
    ASSERT_NE(near, nullptr);
    EXPECT_EQ(near->items[0], 0);
    EXPECT_EQ(Shade_light_grid_cell(g, 3e38f, 0.5f), nullptr);
    Shade_light_destroy(&light);
}

} // namespace
