/*
 * Shades the index image into the shaded picture one row at a time, from the highest row number
 * down to 0, and streams each finished row to the output file and the view. Shade_shade_image
 * drives the pass. Rows outside the work window are cleared and emitted without shading. Rows
 * inside are shaded per pixel from the triangle number in the index, then refined by
 * contrast-driven supersampling and blurred by focus into the output when those are on. Row
 * buffers keep only rows_kept rows, so each row is emitted some rows after it is shaded, once
 * every neighbour it depends on is final.
 */
#include "render/shade_scanline.h"

#include "image/image.h"
#include "image/image_file.h"
#include "render/noise.h"
#include "render/shade_emission.h"
#include "render/shade_pixel.h"
#include "render/shade_render.h"
#include "render/shade_report.h"
#include "render/shade_scene.h"
#include "render/shade_scene_setup.h"
#include "render/shade_state.h"
#include "render/shade_texture_eval.h"
#include "render/shade_transparency.h"
#include "runtime/formula.h"
#include "view/view_bridge.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr float kNoDepth = 1e20f;

ShadeRenderState& R()
{
    return Shade_render_state;
}

// Rows are stored cyclically in rows_kept slots (at least one). With rows_kept 5, row 12 lands in
// slot 2, so only the most recent rows_kept rows can be read back.
uint32_t& word_at(Image* image, int x, int y)
{
    const int rows = image->rows_kept < 1 ? 1 : image->rows_kept;
    return image->pixels[static_cast<size_t>(y % rows) * image->width + x];
}

// Uses the same cyclic addressing as word_at, with the shaded image's width and rows_kept indexing
// the focus plane.
float& focus_at(int x, int y)
{
    const Image* s = R().shaded;
    const int rows = s->rows_kept < 1 ? 1 : s->rows_kept;
    return R().focus_plane[static_cast<size_t>(y % rows) * s->width + x];
}

// For these kinds, supersampling sums background samples apart from hit colours.
bool keeps_alpha(unsigned kind)
{
    return (kind & (IMAGE_SGI | IMAGE_CAZ | IMAGE_CAZN)) != 0;
}

// Maps a pixel centre to -1..1. With size 4, indices 0..3 give -0.75, -0.25, 0.25 and 0.75.
float screen_of(int i, int size)
{
    return (static_cast<float>(i) + 0.5f) * 2.0f / static_cast<float>(size) - 1.0f;
}

void depth_store(int x, int y, float depth)
{
    Image* out = R().output;
    if (out->depth && (out->kind & IMAGE_HAS_DEPTH))
        Image_depth_set(out, x, y, depth);
}

// Zero words and, when a depth buffer exists, the no-depth value.
void row_clear(Image* image, int row)
{
    for (int x = 0; x < image->width; ++x)
        word_at(image, x, row) = 0;
    if (image->depth)
        for (int x = 0; x < image->width; ++x)
            Image_depth_set(image, x, row, kNoDepth);
}

// With fields on, field_odd chooses the rows that are shaded: odd rows when it is set, even rows
// otherwise. All other rows belong to the other field.
bool other_field(int row)
{
    const ShadeScreen& s = Shade_scene.screen;
    return s.field && (row & 1) != (s.field_odd ? 1 : 0);
}

// Channels of two words differ beyond the pre-shifted thresholds.
bool differ(uint32_t a, uint32_t b, const int* threshold)
{
    // Channels are compared in place without shifting, so a green step of 3 counts as 768; the top
    // byte is never compared.
    static const uint32_t masks[3] = {0xFFu, 0xFF00u, 0xFF0000u};
    for (int i = 0; i < 3; ++i) {
        const long d = static_cast<long>(a & masks[i]) - static_cast<long>(b & masks[i]);
        if (std::labs(d) > threshold[i])
            return true;
    }
    return false;
}

// Rows are fetched only when the index has a read stream; otherwise nothing is read here.
void index_row_read(int row)
{
    Image* index = R().index;
    if (index->read_stream)
        Image_read_row(index, row);
}

} // namespace

// Returns 1 when every row was emitted, and 0 when there is no state or Default surface, or when
// the output stopped taking rows.
int Shade_shade_image(GLKamera* view, const char* output_name)
{
    ShadeRenderState& r = R();
    Image* index = r.index;
    const int width = index->width, height = index->height;
    r.index_errors = 0;
    // Clamps the window (x0, x1, y0, y1) to the image. A start outside it becomes 0, and an end
    // before its start or past the edge becomes the last index. With width 640 and x from -5 to
    // 900, x runs 0..639.
    int* w = Shade_scene.screen.work_window;
    if (w[0] < 0 || w[0] >= width)
        w[0] = 0;
    if (w[2] < 0 || w[2] >= height)
        w[2] = 0;
    if (w[1] < w[0] || w[1] > width - 1)
        w[1] = width - 1;
    if (w[3] < w[2] || w[3] > height - 1)
        w[3] = height - 1;
    const int x0 = w[0], x1 = w[1], y0 = w[2], y1 = w[3];
    // Pixels shade with the pass's Default surface until a triangle is set; without it nothing can
    // be shaded.
    ShadeState* state = Shade_state_first();
    ShadeSurface* fallback = Shade_surface_lookup("Default", Shade_scene.pass);
    if (!state || !fallback) {
        Shade_error("Shade: can't get default-surface !!!\n");
        return 0;
    }
    state->surface = fallback;
    state->triangle = nullptr;
    state->triangle_number = 0;
    const bool sampled = Shade_scene.screen.samples > 1;
    const int field = Shade_scene.screen.field ? 1 : 0;
    // extra is how many rows emission lags shading. Supersampling revisits row + 1 + field, and
    // focus blur reaches filter_half rows away, so the larger lag wins. For example, samples 4,
    // field 0 and half 3 give 3.
    int extra = sampled ? 1 + field : 0;
    if (Shade_scene.focus.on)
        extra = std::max(extra, Shade_scene.focus.filter_half);
    Noise_init();
    // One contrast mark per column, reused for every supersampled row.
    std::vector<uint8_t> marks(sampled ? static_cast<size_t>(width) : 0);
    int stop = 0;
    for (int row = height - 1; row > y1 && !stop; --row) {
        index_row_read(row);
        row_clear(r.output, row);
        stop = Shade_row_emit(view, output_name, row);
    }
    for (int row = y1; row >= y0 && !stop; --row) {
        index_row_read(row);
        if (other_field(row)) {
            // A row of the other field repeats the row above it (row + 1), or is zero at the top
            // edge.
            for (int x = 0; x < width; ++x)
                word_at(r.shaded, x, row) = row + 1 < height ? word_at(r.shaded, x, row + 1) : 0;
        } else {
            Shade_row_shade(state, row, 0, 1);
            // Supersampling trails shading by 1 + field rows, so the contrast test sees its shaded
            // neighbour below. The bound keeps that row inside both the image and the window. Row
            // 0 has no row below it and is supersampled at once.
            if (sampled) {
                const int above = row + 1 + field;
                if (row < height - field - 1 && above <= y1) {
                    Shade_row_contrast_mark(state, marks.data(), above, 1, 1);
                    Shade_row_supersample(state, marks.data(), above, 1, 1);
                }
                if (row == 0) {
                    Shade_row_contrast_mark(state, marks.data(), 0, 1, 1);
                    Shade_row_supersample(state, marks.data(), 0, 1, 1);
                }
            }
        }
        const int half = Shade_scene.focus.filter_half;
        // Blurs row + half once its whole filter window is shaded. The filter must fit below
        // height, and the columns stay half in from the window edges.
        if (Shade_scene.focus.on && row <= height - Shade_scene.focus.filter_width)
            for (int x = x0 + half; x <= x1 - half; ++x)
                Shade_focus_pixel(state, x, row + half);
        // Row + extra is final now: it has been shaded, supersampled and blurred.
        if (row + extra <= y1)
            stop = Shade_row_emit(view, output_name, row + extra);
        // Counts finished rows from the top: with height 480, messages go out at rows 479, 469 and
        // so on.
        if (Shade_scene.options.verbose >= 2 && (height - row - 1) % 10 == 0)
            Shade_message("finished line %d\n", height - row - 1);
    }
    // Emits the window rows the loop left pending. With y0 0 and extra 2, these are rows 1 and 0.
    for (int row = std::min(y0 + extra - 1, y1); row >= y0 && !stop; --row)
        stop = Shade_row_emit(view, output_name, row);
    for (int row = y0 - 1; row >= 0 && !stop; --row) {
        index_row_read(row);
        row_clear(r.output, row);
        stop = Shade_row_emit(view, output_name, row);
    }
    return stop ? 0 : 1;
}

// Shades every step-th pixel from w[0] + offset to w[1], storing word, depth and focus. The low 24
// bits of an index pixel name a triangle, valid from 1 to count - 1. A value of 0 is background;
// any other out-of-range value is counted as an index error and also drawn as background.
void Shade_row_shade(ShadeState* s, int row, int offset, int step)
{
    ShadeRenderState& r = R();
    const int* w = Shade_scene.screen.work_window;
    const int width = r.index->width, height = r.index->height;
    const int count = Shade_engine.triangles ? Shade_engine.triangles->count : 0;
    for (int x = w[0] + offset; x <= w[1]; x += step) {
        const uint32_t t = Image_pixel_get(r.index, x, row) & 0xFFFFFFu;
        const float sx = screen_of(x, width), sy = screen_of(row, height);
        uint32_t word;
        float depth = kNoDepth, focus = 1.0f;
        if (t >= 1 && t < static_cast<uint32_t>(count)) {
            // The triangle is set up again only when the number changes, so a run of pixels on one
            // triangle shares that setup.
            if (static_cast<int>(t) != s->triangle_number)
                Shade_state_triangle_set(s, static_cast<int>(t));
            s->pixel[0] = static_cast<float>(x) + 0.5f;
            s->pixel[1] = static_cast<float>(row) + 0.5f;
            s->depth = kNoDepth;
            Shade_pixel_shade(s);
            word = s->pixel_word;
            // When the shader leaves depth unset, the hit point's depth is used instead.
            depth = s->depth < kNoDepth ? s->depth : Shade_depth_of_point(s->point);
            focus = Shade_focus_value(s->point);
        } else {
            if (t != 0)
                ++r.index_errors;
            word = Shade_background_pixel(sx, sy, s);
            // Only a true background pixel (0) gets the foreground; invalid numbers do not.
            if (t == 0 && Shade_scene.screen.foreground_on)
                word = Shade_foreground_pixel(s, word, sx, sy);
        }
        word_at(r.shaded, x, row) = word;
        if (Shade_scene.focus.on && r.focus_plane)
            focus_at(x, row) = focus;
        depth_store(x, row, depth);
    }
}

int Shade_row_emit(GLKamera* view, const char* output_name, int row)
{
    Image* out = R().output;
    // Rows of the other field are cleared in the output before the write.
    if (other_field(row))
        row_clear(out, row);
    // The margin rows of a focused picture feed the blur but are no part of
    // the file, whose writer takes no row there.
    const bool margin = row < out->margin_bottom || row >= out->height - out->margin_top;
    if (output_name && !margin && !Image_write_row(out, row))
        return 1; // the file no longer takes rows: stop
    if (!view)
        return 0;
    // This system's row hook shows nothing, so the picture is not
    // composited over the background for display.
    return ViewMakeCurrentIfOpen(view);
}

// Sets one mark per column. Pixels at least two away from every edge use the full neighbourhood
// test; those nearer the edge use the bounds-checked 3x3 test.
void Shade_row_contrast_mark(ShadeState*, uint8_t* marks, int row, int offset, int step)
{
    const int* w = Shade_scene.screen.work_window;
    const int width = R().shaded->width, height = R().shaded->height;
    for (int x = w[0] + offset; x < w[1]; x += step) {
        const bool interior = x > 1 && x < width - 2 && row > 1 && row < height - 2;
        marks[x] = static_cast<uint8_t>(interior ? Shade_pixel_contrast(x, row) : Shade_pixel_contrast_border(x, row));
    }
}

// Compares the pixel with its left and right neighbours, then with the three pixels on rows y - 1
// and y + 1 (skipped with fields, since those rows belong to the other field), then with five
// pixels on row y + 2. None of these reads is bounds-checked, so callers keep the pixel two away
// from every edge.
int Shade_pixel_contrast(int x, int y)
{
    Image* s = R().shaded;
    const int* t = Shade_scene.screen.contrast;
    const uint32_t c = word_at(s, x, y);
    auto differs = [&](int dx, int dy) { return differ(c, word_at(s, x + dx, y + dy), t); };
    if (differs(-1, 0) || differs(1, 0))
        return 1;
    if (!Shade_scene.screen.field)
        for (int dy : {-1, 1})
            for (int dx = -1; dx <= 1; ++dx)
                if (differs(dx, dy))
                    return 1;
    for (int dx = -2; dx <= 2; ++dx)
        if (differs(dx, 2))
            return 1;
    return 0;
}

// Checks only the neighbours that lie inside the image, against the low_contrast thresholds.
int Shade_pixel_contrast_border(int x, int y)
{
    Image* s = R().shaded;
    const int* t = Shade_scene.screen.low_contrast;
    const uint32_t c = word_at(s, x, y);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if ((dx || dy) && nx >= 0 && nx < s->width && ny >= 0 && ny < s->height && differ(c, word_at(s, nx, ny), t))
                return 1;
        }
    return 0;
}

// Replaces each marked pixel with a supersampled word; nothing happens without a sample table.
void Shade_row_supersample(ShadeState* s, const uint8_t* marks, int row, int offset, int step)
{
    const int* w = Shade_scene.screen.work_window;
    ShadeRenderState& r = R();
    if (!r.samples)
        return;
    for (int x = w[0] + offset; x < w[1]; x += step) {
        if (!marks[x])
            continue;
        s->pixel[0] = static_cast<float>(x);
        s->pixel[1] = static_cast<float>(row);
        Shade_pixel_supersample(s, r.samples);
        word_at(r.shaded, x, row) = s->pixel_word;
        if (Shade_scene.focus.on && r.focus_plane)
            focus_at(x, row) = s->focus;
        depth_store(x, row, s->depth);
    }
}

// Shoots n*n rays, each offset from the pixel centre by its entry plus random jitter within
// ±jitter, and shades the nearest hit of each. Depth keeps the nearest value over all samples;
// focus keeps the last hit's value. Transparency sums every sample by weight.
void Shade_pixel_supersample(ShadeState* s, const ShadeSampleTable* table)
{
    const Image* index = R().index;
    const bool alpha = keeps_alpha(Shade_engine.output_kind);
    const int x = static_cast<int>(s->pixel[0]), y = static_cast<int>(s->pixel[1]);
    s->focus = 1.0f;
    s->depth = kNoDepth;
    double colour[3] = {0, 0, 0}, background[3] = {0, 0, 0}, transparency = 0, weights = 0;
    const bool grid = Shade_scene.screen.grid_on && Shade_scene.screen.grid;
    for (int k = 0; k < table->n * table->n; ++k) {
        const ShadeSampleEntry& e = table->entries[k];
        const float sx = screen_of(x, index->width) + e.offset[0] +
                         static_cast<float>((SF_random() - 0.5) * 2.0 * table->jitter[0]);
        const float sy = screen_of(y, index->height) + e.offset[1] +
                         static_cast<float>((SF_random() - 0.5) * 2.0 * table->jitter[1]);
        Shade_eye_ray_set(s, sx, sy);
        // Tries the grid walk first when it is enabled, and runs the full transparency walk when
        // that finds nothing.
        int hits = grid ? Shade_transparency_walk_grid(s) : 0;
        if (hits == 0)
            hits = Shade_transparency_walk(s);
        if (hits > 0) {
            // The hit with the smallest key is taken as the nearest.
            int nearest = 0;
            for (int h = 1; h < hits; ++h)
                if (s->hits->items[h].key < s->hits->items[nearest].key)
                    nearest = h;
            Shade_state_triangle_set(s, s->hits->items[nearest].index);
            Shade_sample_shade(s);
            s->depth = std::min(s->depth, Shade_depth_of_point(s->point));
            s->focus = Shade_focus_value(s->point);
            if (Shade_scene.screen.foreground_on)
                Shade_foreground_apply(s, s->colour, sx, sy);
            for (int i = 0; i < 3; ++i)
                colour[i] += e.weight * s->colour[i];
            transparency += e.weight * s->colour[3];
            weights += e.weight;
        } else {
            float c[4];
            Shade_background_color(c, sx, sy, s);
            // With alpha output, background is summed apart. A pixel with any hit then averages
            // only its hits: two hits of weight 0.25 divide by 0.5. Otherwise hits and background
            // share one sum that is not divided.
            for (int i = 0; i < 3; ++i)
                (alpha ? background : colour)[i] += e.weight * c[i];
            transparency += e.weight * c[3];
        }
    }
    float out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<float>(alpha ? (weights > 0 ? colour[i] / weights : background[i]) : colour[i]);
    Shade_output_filter_apply(out);
    s->pixel_word = Shade_pixel_pack(out, static_cast<float>(transparency));
}

// Blurs one output pixel from a filter_width-square neighbourhood of the shaded image. Each blur
// value b becomes exp(-b / f0^2), where f0 is the centre's focus. It is cut to 0 when that
// exponent passes 5 and fixed at 1 at the centre, so f0 = 1 and b = 2 give about 0.135. A centre
// focus of 0 keeps only the centre.
void Shade_focus_pixel(ShadeState*, int column, int row)
{
    ShadeRenderState& r = R();
    const int width = Shade_scene.focus.filter_width, half = Shade_scene.focus.filter_half;
    if (!r.blur || !r.blur_work || !r.focus_plane || width < 1)
        return;
    const float f0 = focus_at(column, row);
    for (int k = 0; k < width; ++k)
        for (int j = 0; j < width; ++j) {
            const float b = r.blur[k * width + j];
            const double h = f0 != 0 ? b / (f0 * f0) : INFINITY;
            r.blur_work[k * width + j] = (k == half && j == half) ? 1.0f : (h > 5 ? 0.0f : static_cast<float>(std::exp(-h)));
        }
    double sum[3] = {0, 0, 0}, total = 0;
    for (int k = 0; k < width; ++k)
        for (int j = 0; j < width; ++j) {
            const int x = column + j - half, y = row + k - half;
            if (x < 0 || x >= r.shaded->width || y < 0 || y >= r.shaded->height)
                continue;
            const float b = r.blur[k * width + j];
            const float f = focus_at(x, y);
            // A neighbour at least as focused as the centre counts fully; any other is scaled by
            // f*f*(1 - b).
            const double e = f >= f0 ? 1.0 : std::fabs(f * ((1.0 - b) * f));
            const double weight = r.blur_work[k * width + j] * e;
            float c[3];
            Shade_pixel_unpack(word_at(r.shaded, x, y), c);
            for (int i = 0; i < 3; ++i)
                sum[i] += weight * c[i];
            total += weight;
        }
    // Neighbours outside the image are skipped. When no weight remains, the output word is zero.
    float out[3] = {0, 0, 0};
    for (int i = 0; total > 0 && i < 3; ++i)
        out[i] = static_cast<float>(sum[i] / total);
    word_at(r.output, column, row) = Shade_pixel_pack(out, 0.0f);
}
