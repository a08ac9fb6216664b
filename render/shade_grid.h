#pragma once
// The engine's two spatial indexes. The screen grid divides the part of the
// screen that shows a triangle into cells, each listing the triangles whose
// projected box overlaps it; the light grid does the same for a light's
// projection list (render/shade_projection.h) in light space.
//
// Cells are arrays of nx columns of ny index-list pointers. A screen-grid
// cell without a triangle holds no list (null); light-grid cells are kept
// even when empty. Lists grow by 100 and are trimmed once filled. A grid
// owns its cells; a failed build leaves what it built attached to its grid.
#include "render/shade_model.h"

struct Image;
struct ShadeLight;
struct ShadeProjList;

struct ShadeIndexList {
    int count;
    int capacity;
    int* items;
};

struct ShadeGrid {
    int nx, ny;
    int first_column, first_row;
    int last_column, last_row;
    int columns, rows; // of the covered rectangle, in pixels
    ShadeIndexList*** cells;
};

struct ShadeLightGrid {
    int nx, ny;
    float x_min, y_min, z_min, x_max, y_max;
    float depth; // z max when z min >= 0, else z max - z min
    float x_extent, y_extent, z_extent;
    ShadeIndexList*** cells;
};

enum { SHADE_INDEX_LIST_STEP = 100 };

// ---- index lists ----
ShadeIndexList* Shade_index_list_new(int capacity); // at least 1; null when memory runs out
int Shade_index_list_push(ShadeIndexList* list, int index); // 0 when it cannot grow
void Shade_index_list_free(ShadeIndexList* list);

// ---- cell counts ----
// The counts a grid gets for n items over a rectangle of the given aspect
// (width / height): nx and ny as asked when both are at least 1, else about
// (k log10 n)^2 cells shaped like the rectangle, each count at least 1.
// k is 15 for the screen grid and 5 for a light grid. A zero or non-finite
// aspect counts as 1 (one cell across an empty axis).
void Shade_grid_counts(int n, double k, double aspect, int* nx, int* ny);

// ---- screen grid ----
// Builds the scene's grid for the pass from the index image (triangle
// numbers in the low 24 bits of its pixels). 1 when built or not wanted;
// 0 switches the grid off: no grid is needed (no transparency, one sample)
// or it could not be built.
int Shade_grid_build(Image* index, ShadeTriangleList* triangles);
ShadeGrid* Shade_grid_new();
void Shade_grid_free(ShadeGrid* grid);
int Shade_grid_prepare(ShadeGrid* grid, Image* index, ShadeTriangleList* triangles, int nx, int ny);
int Shade_grid_covered_rect(ShadeGrid* grid, Image* index, const ShadeTriangleList* triangles);
int Shade_grid_rect_set(ShadeGrid* grid, int first_column, int first_row, int last_column, int last_row);
int Shade_grid_cells_alloc(ShadeGrid* grid, int nx, int ny);
int Shade_grid_fill(ShadeGrid* grid, const Image* index, const ShadeTriangleList* triangles);
int Shade_grid_cells_free(ShadeGrid* grid);
// The cell of pixel (column, row), or null (outside the covered rectangle
// or no triangle there).
ShadeIndexList* Shade_grid_cell(const ShadeGrid* grid, int column, int row);

// ---- light grid ----
int Shade_light_grid_build(ShadeLight* light);
int Shade_light_grid_prepare(ShadeLight* light, ShadeLightGrid* grid, const ShadeProjList* list, int nx, int ny);
void Shade_light_grid_bounds(ShadeLightGrid* grid, const ShadeProjList* list);
int Shade_light_grid_bounds_set(ShadeLightGrid* grid, float x_min, float y_min, float z_min, float x_max, float y_max,
                                float z_max);
int Shade_light_grid_cells_alloc(ShadeLightGrid* grid, int nx, int ny);
int Shade_light_grid_fill(ShadeLightGrid* grid, const ShadeProjList* list, float margin);
int Shade_light_grid_cells_free(ShadeLightGrid* grid);
void Shade_light_grid_free(ShadeLightGrid* grid);
// The cell of a light-space point, or null outside the grid's bounds.
ShadeIndexList* Shade_light_grid_cell(const ShadeLightGrid* grid, float x, float y);
