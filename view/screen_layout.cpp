/*
 * Builds and recomputes a multi-screen layout record. ScreenLayoutNew fills every window, screen
 * block and cell with -1 "not given" defaults, and then hands the record to ScreenLayoutCompute.
 * Compute first derives each used row's pixel rectangle and its cells' fractions. It then copies
 * rectangles, fractions, modes and the screen name into the windows the cells point at. A window
 * named by several cells keeps the rectangle of the last one.
 */
#include "view/screen_layout.h"

#include "report/report.h"
#include "runtime/memory.h"

#include <cstdio>
#include <cstring>

namespace {

void window_defaults(ScreenWindow* w)
{
    w->width = w->height = w->x = w->y = -1;
    w->angle = 90.0f;
    w->scale = 1.0f;
    w->x0 = 0.0f;
    w->x1 = 1.0f;
    w->y0 = 0.0f;
    w->y1 = 1.0f;
    w->weight = 1.0f;
}

void block_defaults(ScreenBlock* b, int number)
{
    b->number = static_cast<uint16_t>(number);
    b->word = -1;
    for (int16_t& w : b->windows)
        w = -1;
    // Screen 0 lists windows 0 and 1 and screen 1 lists 2 and 3; the others, and the spare block
    // 5, list none.
    if (number == 0) {
        b->windows[0] = 0;
        b->windows[1] = 1;
    } else if (number == 1) {
        b->windows[0] = 2;
        b->windows[1] = 3;
    }
    for (ScreenRow& row : b->rows) {
        row.width = row.height = row.x = row.y = -1;
        row.angle = 90.0f;
        row.scale = 1.0f;
        for (int i = 0; i < SCREEN_CELLS; ++i) {
            row.window[i] = -1;
            ScreenCell& c = row.cells[i];
            c.x0 = c.x1 = c.y0 = c.y1 = -1.0f;
            c.weight = 1.0f;
            c.width = c.height = c.x = c.y = -1;
        }
    }
}

bool rect_given(const ScreenCell& c)
{
    return c.width >= 0 && c.height >= 0 && c.x >= 0 && c.y >= 0;
}

bool fractions_given(const ScreenCell& c)
{
    return c.x0 >= 0.0f && c.x1 >= 0.0f && c.y0 >= 0.0f && c.y1 >= 0.0f;
}

// A cell's window, or null for none or an index outside the window table.
ScreenWindow* cell_window(ScreenLayout* l, const ScreenRow& row, int i)
{
    const int w = row.window[i];
    return (w >= 0 && w < SCREEN_WINDOWS) ? &l->windows[w] : nullptr;
}

// The row's rectangle spans its cells; each cell's fractions place it in it.
void compute_row(ScreenLayout* l, ScreenRow& row)
{
    for (int i = 0; i < SCREEN_CELLS; ++i) {
        ScreenCell& c = row.cells[i];
        const ScreenWindow* w = cell_window(l, row, i);
        // A cell missing either its rectangle or its fractions takes its window's whole rectangle;
        // a cell with both keeps its own.
        if (w && (!rect_given(c) || !fractions_given(c))) {
            c.x = w->x;
            c.y = w->y;
            c.width = w->width;
            c.height = w->height;
        }
    }
    // Bounding box of the cells that have a rectangle: cells at x 0 width 100 and x 100 width 50
    // give x0 0 and x1 150.
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
    bool any = false;
    for (const ScreenCell& c : row.cells) {
        if (!rect_given(c))
            continue;
        if (!any || c.x < x0)
            x0 = c.x;
        if (!any || c.y < y0)
            y0 = c.y;
        if (!any || c.x + c.width > x1)
            x1 = c.x + c.width;
        if (!any || c.y + c.height > y1)
            y1 = c.y + c.height;
        any = true;
    }
    // The origin is stored even when no cell counts, so the row then gets -1, -1 and keeps its
    // previous width and height.
    row.x = static_cast<int16_t>(x0);
    row.y = static_cast<int16_t>(y0);
    if (!any || x1 <= x0 || y1 <= y0)
        return;
    row.width = static_cast<int16_t>(x1 - x0);
    row.height = static_cast<int16_t>(y1 - y0);
    const double rw = row.width, rh = row.height;
    for (ScreenCell& c : row.cells) {
        if (!rect_given(c))
            continue;
        // Fractions are relative to the row: a cell at x 100 width 50 in a row at x 0 width 150
        // gives x0 0.667 and x1 1.
        c.x0 = static_cast<float>((c.x - row.x) / rw);
        c.x1 = static_cast<float>((c.x + c.width - row.x) / rw);
        c.y0 = static_cast<float>((c.y - row.y) / rh);
        c.y1 = static_cast<float>((c.y + c.height - row.y) / rh);
    }
}

void assign_windows(ScreenLayout* l, ScreenBlock& screen)
{
    if (l->all_screens)
        screen.all = 1;
    int listed = 0;
    for (ScreenRow& row : screen.rows) {
        if (!row.in_use)
            continue;
        for (int i = 0; i < SCREEN_CELLS; ++i) {
            ScreenWindow* w = cell_window(l, row, i);
            if (!w)
                continue;
            // Windows are listed in cell order up to SCREEN_WINDOWS; entries past the count keep
            // their earlier values, and a window named twice is listed twice.
            if (listed < SCREEN_WINDOWS)
                screen.windows[listed++] = row.window[i];
            const ScreenCell& c = row.cells[i];
            // Fractions are copied only when y1 is positive, so a cell left at -1 keeps the
            // window's own fractions and weight.
            if (c.y1 > 0.0f) {
                w->x0 = c.x0;
                w->x1 = c.x1;
                w->y0 = c.y0;
                w->y1 = c.y1;
                w->weight = c.weight;
            }
            for (int k = 0; k < 2; ++k) {
                if (c.mode[k])
                    w->mode[k] = c.mode[k];
            }
            // The window takes the row's rectangle, not the cell's; a row without a width or
            // height gets 308 by 231.
            w->width = row.width < 0 ? 308 : row.width;
            w->height = row.height < 0 ? 231 : row.height;
            w->x = row.x;
            w->y = row.y;
            w->in_use = 1;
            std::memcpy(w->name, screen.name, sizeof w->name);
        }
    }
}

} // namespace

ScreenLayout* ScreenLayoutNew()
{
    auto* l = static_cast<ScreenLayout*>(Mem_calloc(1, sizeof(ScreenLayout)));
    if (!l) {
        Report_out("can't allocate %d bytes for screen layout !!!\n", static_cast<int>(sizeof(ScreenLayout)));
        return nullptr;
    }
    for (ScreenWindow& w : l->windows)
        window_defaults(&w);
    for (int s = 0; s < SCREEN_COUNT; ++s)
        block_defaults(&l->screens[s], s);
    block_defaults(&l->spare_block, 5);
    l->setting_a = -1;
    l->rate = 100.0f / 3.0f;
    l->setting_b = -1;
    l->setting_c = l->setting_d = -1;
    l->screen_value = -1;
    l->setting_e = -1;
    l->values[0] = 5.0f;
    l->values[1] = 0.21f;
    l->values[2] = 0.1f;
    l->values[3] = 1000.0f;
    l->half_one = 1;
    return ScreenLayoutCompute(l);
}

ScreenLayout* ScreenLayoutCompute(ScreenLayout* layout)
{
    if (!layout)
        return nullptr;
    // With no screen in use, screens 0 and 1 are switched on and screens 2 and 3 off.
    bool any = false;
    for (const ScreenBlock& s : layout->screens)
        any = any || s.in_use;
    if (!any) {
        layout->screens[0].in_use = layout->screens[1].in_use = 1;
        layout->screens[2].in_use = layout->screens[3].in_use = 0;
    }
    // Every window is marked unused first; only windows reached by a cell of a used row on a used
    // screen come back in use.
    for (ScreenWindow& w : layout->windows)
        w.in_use = 0;
    for (ScreenBlock& s : layout->screens) {
        if (!s.in_use)
            continue;
        for (ScreenRow& row : s.rows) {
            if (row.in_use)
                compute_row(layout, row);
        }
    }
    // Rows are computed before windows are assigned, because windows take the row rectangle and
    // the cells' fractions.
    for (ScreenBlock& s : layout->screens) {
        if (s.in_use)
            assign_windows(layout, s);
    }
    return layout;
}

void ScreenLayoutFree(ScreenLayout* layout)
{
    Mem_free(layout);
}
