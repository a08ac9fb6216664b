/*
 * Builds two bucket grids of index lists: a screen grid that files each visible triangle under the
 * cells of the rendered index image that its projected box covers, and a light grid that files
 * each entry of a light's projection list under the cells its box, widened by a margin, covers in
 * the light's x–y plane. Both follow the same order: bounds first (the covered pixel rectangle, or
 * the box of the entries), then cell counts from Shade_grid_counts, then the nx by ny table of
 * lists, then the fill. Shade_grid_cell and Shade_light_grid_cell map a point back to its cell
 * with the same arithmetic and return null outside the bounds.
 */
#include "render/shade_grid.h"

#include "image/image.h"
#include "image/image_file.h"
#include "render/shade_light.h"
#include "render/shade_projection.h"
#include "render/shade_scene.h"
#include "render/shade_value.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// A computed float as an int index, limited to [low, high]; false when it
// is not a number (such a box covers no cell).
bool index_of(double v, int low, int high, int* out)
{
    // An infinite value clamps to the nearer bound; only NaN is refused.
    if (std::isnan(v))
        return false;
    *out = static_cast<int>(std::clamp(v, static_cast<double>(low), static_cast<double>(high)));
    return true;
}

// nx columns of ny list pointers, each list made by make() (null allowed
// when make is null). False, with what was made freed, when memory runs out.
bool cells_make(ShadeIndexList**** cells, int nx, int ny, bool with_lists)
{
    // On failure the partly built table stays in *cells; the pointers not yet set are null from
    // calloc, so cells_free can release it.
    auto*** c = static_cast<ShadeIndexList***>(std::calloc(static_cast<size_t>(nx), sizeof(ShadeIndexList**)));
    if (!c)
        return false;
    *cells = c;
    for (int i = 0; i < nx; ++i) {
        c[i] = static_cast<ShadeIndexList**>(std::calloc(static_cast<size_t>(ny), sizeof(ShadeIndexList*)));
        if (!c[i])
            return false;
        for (int j = 0; with_lists && j < ny; ++j)
            if (!(c[i][j] = Shade_index_list_new(1)))
                return false;
    }
    return true;
}

void cells_free(ShadeIndexList*** cells, int nx, int ny)
{
    if (!cells)
        return;
    for (int i = 0; i < nx; ++i) {
        // Null columns and null lists (cells the screen fill emptied) are skipped.
        for (int j = 0; cells[i] && j < ny; ++j)
            Shade_index_list_free(cells[i][j]);
        std::free(cells[i]);
    }
    std::free(cells);
}

// Appends index to every cell of [i0, i1] x [j0, j1]; false after the
// message when a list cannot grow.
bool cells_insert(ShadeIndexList*** cells, int i0, int i1, int j0, int j1, int index)
{
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j)
            if (!Shade_index_list_push(cells[i][j], index)) {
                Shade_error("grid prepare index insert error\n");
                return false;
            }
    return true;
}

// A list with more than 10 unused slots becomes exactly its count.
void list_trim(ShadeIndexList* list)
{
    // Trimming frees the slack left by the growth step; when the allocation fails, low memory is
    // flagged and the larger list is kept.
    if (list->capacity - list->count <= 10)
        return;
    int* items = static_cast<int*>(std::malloc(static_cast<size_t>(list->count) * sizeof(int)));
    if (!items) {
        Shade_lowmem_set(1);
        return;
    }
    std::memcpy(items, list->items, static_cast<size_t>(list->count) * sizeof(int));
    std::free(list->items);
    list->items = items;
    list->capacity = list->count;
}

// Rounded down, so that a pixel left of (or below) the covered rectangle
// falls in a cell before the first.
long long floor_div(long long a, long long b)
{
    // C++ division truncates toward zero, so −3 / 4 gives 0; this returns −1 instead, keeping a
    // pixel left of the rectangle out of cell 0.
    const long long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

uint32_t index_word(Image* index, int column, int row)
{
    // The low 24 bits of an index-image pixel hold a triangle number.
    return Image_pixel_get(index, column, row) & 0xFFFFFF;
}

} // namespace

// ---- index lists ----

ShadeIndexList* Shade_index_list_new(int capacity)
{
    // A capacity below 1 becomes 1; when either allocation fails, neither block is kept.
    if (capacity < 1)
        capacity = 1;
    auto* list = static_cast<ShadeIndexList*>(std::calloc(1, sizeof(ShadeIndexList)));
    int* items = static_cast<int*>(std::malloc(static_cast<size_t>(capacity) * sizeof(int)));
    if (!list || !items) {
        std::free(list);
        std::free(items);
        return nullptr;
    }
    list->capacity = capacity;
    list->items = items;
    return list;
}

int Shade_index_list_push(ShadeIndexList* list, int index)
{
    if (!list)
        return 0;
    if (list->count == list->capacity) {
        // The guard keeps capacity + step from overflowing int; a failed growth leaves the list
        // and its entries unchanged.
        if (list->capacity > INT32_MAX - SHADE_INDEX_LIST_STEP)
            return 0;
        const int capacity = list->capacity + SHADE_INDEX_LIST_STEP;
        int* items = static_cast<int*>(std::realloc(list->items, static_cast<size_t>(capacity) * sizeof(int)));
        if (!items)
            return 0;
        list->items = items;
        list->capacity = capacity;
    }
    list->items[list->count++] = index;
    return 1;
}

void Shade_index_list_free(ShadeIndexList* list)
{
    if (!list)
        return;
    std::free(list->items);
    std::free(list);
}

// ---- cell counts ----

void Shade_grid_counts(int n, double k, double aspect, int* nx, int* ny)
{
    // With neither count given, nx starts at trunc(k·log10 n) (0 for n ≤ 1); two given counts are
    // kept. Otherwise d (nx, or 20) is split by the aspect: n = 1000 and k = 15 give d = 45, and
    // aspect 2 then gives nx = 90 and ny = trunc(22.5 + 0.5) = 23.
    if (*nx < 1 && *ny < 1)
        *nx = n > 1 ? Shade_trunc_int(k * std::log10(static_cast<double>(n))) : 0;
    if (*nx >= 1 && *ny >= 1)
        return;
    // A non-finite or non-positive aspect counts as 1, giving a square grid of d by d cells.
    const double r = std::isfinite(aspect) && aspect > 0 ? aspect : 1.0;
    const double d = *nx > 0 ? *nx : 20;
    *nx = std::max(1, Shade_trunc_int(r * d + 0.5));
    *ny = std::max(1, Shade_trunc_int(d / r + 0.5));
}

// ---- screen grid ----

int Shade_grid_build(Image* index, ShadeTriangleList* triangles)
{
    ShadeScreen& screen = Shade_scene.screen;
    // A grid that is turned off reports success. Without transparency and with at most one sample
    // per pixel the grid is switched off instead, and 0 is returned.
    if (!screen.grid_on)
        return 1;
    if (Shade_scene.options.transp_mode == 0 && screen.samples <= 1) {
        screen.grid_on = 0;
        return 0;
    }
    Shade_grid_free(screen.grid);
    screen.grid = Shade_grid_new();
    // grid_on follows the outcome, so a failed build leaves the grid off.
    const int ok = screen.grid && Shade_grid_prepare(screen.grid, index, triangles, screen.grid_size[0], screen.grid_size[1]);
    screen.grid_on = static_cast<int16_t>(ok);
    return ok;
}

ShadeGrid* Shade_grid_new()
{
    return static_cast<ShadeGrid*>(std::calloc(1, sizeof(ShadeGrid)));
}

void Shade_grid_free(ShadeGrid* grid)
{
    if (!grid)
        return;
    Shade_grid_cells_free(grid);
    std::free(grid);
}

int Shade_grid_prepare(ShadeGrid* grid, Image* index, ShadeTriangleList* triangles, int nx, int ny)
{
    if (!grid || !index || !triangles || !Shade_grid_covered_rect(grid, index, triangles))
        return 0;
    // Triangle 0 is left out of the count, and the aspect is that of the covered rectangle.
    Shade_grid_counts(triangles->count - 1, 15.0, static_cast<double>(grid->columns) / grid->rows, &nx, &ny);
    return Shade_grid_cells_alloc(grid, nx, ny) && Shade_grid_fill(grid, index, triangles);
}

int Shade_grid_covered_rect(ShadeGrid* grid, Image* index, const ShadeTriangleList* triangles)
{
    const int w = index->width, h = index->height;
    const auto count = static_cast<uint32_t>(triangles->count);
    int c0 = w, r0 = h, c1 = -1, r1 = -1;
    // When the index image is streamed and not every row is kept, each row is read before its
    // pixels are scanned, from row h−1 down to 0; a failed read ends the build with 0.
    const bool from_file = index->read_stream && index->rows_kept < h;
    for (int r = h - 1; r >= 0; --r) {
        if (from_file && !Image_read_row(index, r))
            return 0;
        for (int c = 0; c < w; ++c) {
            const uint32_t n = index_word(index, c, r);
            // Only words naming a triangle (1 to count − 1) mark coverage; when none is found, the
            // whole image is used.
            if (n > 0 && n < count) {
                c0 = std::min(c0, c);
                c1 = std::max(c1, c);
                r0 = std::min(r0, r);
                r1 = std::max(r1, r);
            }
        }
    }
    if (c1 < 0)
        return Shade_grid_rect_set(grid, 0, 0, w - 1, h - 1);
    return Shade_grid_rect_set(grid, c0, r0, c1, r1);
}

int Shade_grid_rect_set(ShadeGrid* grid, int first_column, int first_row, int last_column, int last_row)
{
    if (!grid || last_column < first_column || last_row < first_row)
        return 0;
    grid->first_column = first_column;
    grid->first_row = first_row;
    grid->last_column = last_column;
    grid->last_row = last_row;
    // The bounds are inclusive, so a one-pixel rectangle has one column and one row.
    grid->columns = last_column - first_column + 1;
    grid->rows = last_row - first_row + 1;
    return 1;
}

int Shade_grid_cells_alloc(ShadeGrid* grid, int nx, int ny)
{
    // The old cells must be freed while nx and ny still hold the old sizes; overwriting them first
    // would make cells_free walk the wrong dimensions.
    Shade_grid_cells_free(grid);
    // Counts that are both at least 1, as the prepare step leaves them, pass through unchanged.
    Shade_grid_counts(0, 15.0, static_cast<double>(grid->columns) / grid->rows, &nx, &ny);
    grid->nx = nx;
    grid->ny = ny;
    return cells_make(&grid->cells, nx, ny, true) ? 1 : 0;
}

int Shade_grid_fill(ShadeGrid* grid, const Image* index, const ShadeTriangleList* triangles)
{
    const double w = index->width, h = index->height;
    const long long nx = grid->nx, ny = grid->ny;
    for (int t = 1; t < triangles->count; ++t) {
        const ShadeTriangle& tri = triangles->items[t];
        if (tri.flags & SHADE_TRI_HIDDEN)
            continue;
        // Pixels of the box, then cells; huge values stay far outside.
        const int limit = 1000000000;
        int px[2], py[2];
        // The box is in [−1, 1] screen coordinates, box[0] and box[2] along x and box[1] and
        // box[3] along y; (b + 1)·w/2 turns it into a pixel, so b = −0.5 on a 640-wide image is
        // pixel 160.
        if (!index_of(std::trunc((tri.box[0] + 1.0) * w / 2.0), -limit, limit, &px[0]) ||
            !index_of(std::trunc((tri.box[2] + 1.0) * w / 2.0), -limit, limit, &px[1]) ||
            !index_of(std::trunc((tri.box[1] + 1.0) * h / 2.0), -limit, limit, &py[0]) ||
            !index_of(std::trunc((tri.box[3] + 1.0) * h / 2.0), -limit, limit, &py[1]))
            continue;
        // Cells split the covered rectangle evenly: with first column 100, 400 columns and nx 20,
        // pixel 160 falls in cell 60·20/400 = 3, and pixel 50 in cell floor(−2.5) = −3, which the
        // insert clamps to 0. The 1e9 limit keeps these products within long long.
        const long long i0 = floor_div((px[0] - static_cast<long long>(grid->first_column)) * nx, grid->columns);
        const long long i1 = floor_div((px[1] - static_cast<long long>(grid->first_column)) * nx, grid->columns);
        const long long j0 = floor_div((py[0] - static_cast<long long>(grid->first_row)) * ny, grid->rows);
        const long long j1 = floor_div((py[1] - static_cast<long long>(grid->first_row)) * ny, grid->rows);
        // A box wholly outside the grid is left out; one partly outside is clipped to the edge
        // cells.
        if (i1 < 0 || i0 >= nx || j1 < 0 || j0 >= ny)
            continue;
        if (!cells_insert(grid->cells, static_cast<int>(std::max(0LL, i0)), static_cast<int>(std::min(nx - 1, i1)),
                          static_cast<int>(std::max(0LL, j0)), static_cast<int>(std::min(ny - 1, j1)), t))
            return 0;
    }
    // Empty cells are freed and set to null, which is how Shade_grid_cell reports them; the others
    // are trimmed to their counts.
    for (int i = 0; i < grid->nx; ++i)
        for (int j = 0; j < grid->ny; ++j) {
            ShadeIndexList*& cell = grid->cells[i][j];
            if (cell->count == 0) {
                Shade_index_list_free(cell);
                cell = nullptr;
            } else {
                list_trim(cell);
            }
        }
    return 1;
}

int Shade_grid_cells_free(ShadeGrid* grid)
{
    if (!grid)
        return 0;
    cells_free(grid->cells, grid->nx, grid->ny);
    grid->cells = nullptr;
    return 1;
}

ShadeIndexList* Shade_grid_cell(const ShadeGrid* grid, int column, int row)
{
    if (!grid || !grid->cells || column < grid->first_column || column > grid->last_column ||
        row < grid->first_row || row > grid->last_row)
        return nullptr;
    // Uses the same mapping as the fill; inside the rectangle the offset is non-negative, so
    // truncation equals floor and i stays below nx.
    const long long i = (column - static_cast<long long>(grid->first_column)) * grid->nx / grid->columns;
    const long long j = (row - static_cast<long long>(grid->first_row)) * grid->ny / grid->rows;
    return grid->cells[i][j];
}

// ---- light grid ----

int Shade_light_grid_build(ShadeLight* light)
{
    if (!light->grid_on)
        return 1;
    Shade_light_grid_free(light->grid);
    // Each build replaces the old grid with a new one; grid_on follows the outcome, as for the
    // screen grid.
    light->grid = static_cast<ShadeLightGrid*>(std::calloc(1, sizeof(ShadeLightGrid)));
    if (!light->grid) {
        light->grid_on = 0;
        return 0;
    }
    const int ok = Shade_light_grid_prepare(light, light->grid, light->projection, light->grid_size[0], light->grid_size[1]);
    light->grid_on = static_cast<int16_t>(ok);
    return ok;
}

int Shade_light_grid_prepare(ShadeLight* light, ShadeLightGrid* grid, const ShadeProjList* list, int nx, int ny)
{
    Shade_light_grid_bounds(grid, list);
    Shade_grid_counts(list ? list->count : 0, 5.0, static_cast<double>(grid->x_extent) / grid->y_extent, &nx, &ny);
    if (!Shade_light_grid_cells_alloc(grid, nx, ny))
        return 0;
    // Boxes are widened on each side by the light's disc radius; for a multi-sample point light
    // the radius is scaled by z_extent over depth.
    float margin = light->disc_radius;
    if (light->samples > 1 && (light->flags & SHADE_LIGHT_POINT) && grid->depth != 0.0f)
        margin *= grid->z_extent / grid->depth;
    return Shade_light_grid_fill(grid, list, margin);
}

void Shade_light_grid_bounds(ShadeLightGrid* grid, const ShadeProjList* list)
{
    float lo[3], hi[3];
    Shade_proj_list_bounding_box(list, lo, hi);
    Shade_light_grid_bounds_set(grid, lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
}

int Shade_light_grid_bounds_set(ShadeLightGrid* grid, float x_min, float y_min, float z_min, float x_max, float y_max,
                                float z_max)
{
    if (!grid || x_min > x_max || y_min > y_max)
        return 0;
    grid->x_min = x_min;
    grid->y_min = y_min;
    grid->z_min = z_min;
    grid->x_max = x_max;
    grid->y_max = y_max;
    // depth is z_max when the whole z range is at or above 0, else the full z extent. Inverted x
    // or y ranges are refused; z is not checked.
    grid->depth = z_min >= 0 ? z_max : z_max - z_min;
    grid->x_extent = x_max - x_min;
    grid->y_extent = y_max - y_min;
    grid->z_extent = z_max - z_min;
    return 1;
}

int Shade_light_grid_cells_alloc(ShadeLightGrid* grid, int nx, int ny)
{
    Shade_light_grid_cells_free(grid);
    const double aspect = static_cast<double>(grid->x_extent) / grid->y_extent;
    // An aspect made infinite or NaN by a zero extent is treated as 1 by the counts.
    Shade_grid_counts(0, 5.0, aspect, &nx, &ny);
    // An axis the entries do not spread along gets one cell.
    if (!(grid->x_extent > 0.0f))
        nx = 1;
    if (!(grid->y_extent > 0.0f))
        ny = 1;
    grid->nx = nx;
    grid->ny = ny;
    return cells_make(&grid->cells, nx, ny, true) ? 1 : 0;
}

int Shade_light_grid_fill(ShadeLightGrid* grid, const ShadeProjList* list, float margin)
{
    const double nx = grid->nx, ny = grid->ny;
    auto cell_of = [](double n, double offset, double extent, int high, int* out) {
        // cell_of takes trunc(n·offset/extent) clamped to [0, high], or 0 when the extent is not
        // positive. With x_min 0, extent 10 and nx 5, a box from 3 to 4.5 with margin 0.5 spans
        // cells 1 and 2.
        const double at = extent > 0.0 ? std::trunc(n * offset / extent) : 0.0;
        return index_of(at, 0, high, out);
    };
    for (int e = 0; list && e < list->count; ++e) {
        const float* box = list->items[e].box; // x min, y min, z min, x max, y max, z max
        int i0, i1, j0, j1;
        if (!cell_of(nx, box[0] - grid->x_min - margin, grid->x_extent, grid->nx - 1, &i0) ||
            !cell_of(nx, margin + box[3] - grid->x_min, grid->x_extent, grid->nx - 1, &i1) ||
            !cell_of(ny, box[1] - grid->y_min - margin, grid->y_extent, grid->ny - 1, &j0) ||
            !cell_of(ny, margin + box[4] - grid->y_min, grid->y_extent, grid->ny - 1, &j1))
            continue;
        // The list holds e, the entry's index in the projection list, which is what lookups hand
        // back.
        if (!cells_insert(grid->cells, i0, i1, j0, j1, e))
            return 0;
    }
    return 1;
}

int Shade_light_grid_cells_free(ShadeLightGrid* grid)
{
    if (!grid)
        return 0;
    cells_free(grid->cells, grid->nx, grid->ny);
    // cells is nulled while nx and ny stay, so a later alloc or free finds no table to release.
    grid->cells = nullptr;
    return 1;
}

void Shade_light_grid_free(ShadeLightGrid* grid)
{
    if (!grid)
        return;
    Shade_light_grid_cells_free(grid);
    std::free(grid);
}

ShadeIndexList* Shade_light_grid_cell(const ShadeLightGrid* grid, float x, float y)
{
    // A point exactly on x_max or y_max maps to n and is clamped into the last cell.
    if (!grid || !grid->cells || !(x >= grid->x_min && x <= grid->x_max && y >= grid->y_min && y <= grid->y_max))
        return nullptr;
    // The fill put no entry in a cell it could not name (an infinite
    // extent or offset): such a point lies in no cell either.
    auto index = [](float offset, int n, float extent, int* out) {
        const double at = extent > 0.0f ? std::trunc(offset * static_cast<double>(n) / extent) : 0.0;
        return index_of(at, 0, n - 1, out);
    };
    int i, j;
    if (!index(x - grid->x_min, grid->nx, grid->x_extent, &i) || !index(y - grid->y_min, grid->ny, grid->y_extent, &j))
        return nullptr;
    return grid->cells[i][j];
}
