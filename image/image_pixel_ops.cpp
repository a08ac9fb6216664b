/*
 * Applies per-pixel colour edits to a plane of packed pixels and composites pictures that carry
 * depth. Single-pixel edits run through each_pixel over the pixels that pixel_count says are held.
 * The neighbourhood filters and Image_grey_alpha_pack act only when the whole picture is held.
 * Compositing rests on Image_pixel_blend: Image_blend applies it pixel by pixel, and
 * Image_blend_row sorts each column's layers with Image_layers_sort and folds them nearest first.
 * The CAZ file blends open their inputs with one row kept; caz_rows_blend then reads, blends and
 * writes row by row into an output made by caz_output.
 */
#include "image/image_pixel_ops.h"

#include "image/image.h"
#include "image/image_file.h"
#include "image/image_rows.h"
#include "report/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <vector>

namespace {

// Pixels pack red in the low byte, then green and blue, with alpha in the high byte.
int red(uint32_t p) { return static_cast<int>(p & 0xFF); }
int green(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
int blue(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
int alpha(uint32_t p) { return static_cast<int>((p >> 24) & 0xFF); }

// Each channel is masked to 8 bits, so 256 packs as 0 and -1 as 255; nothing clamps.
uint32_t pack(int r, int g, int b, int a)
{
    return static_cast<uint32_t>(r & 0xFF) | (static_cast<uint32_t>(g & 0xFF) << 8) |
           (static_cast<uint32_t>(b & 0xFF) << 16) | (static_cast<uint32_t>(a & 0xFF) << 24);
}

// The pixels the plane holds: the whole picture when every row is kept.
size_t pixel_count(const Image* image)
{
    if (!image || !image->pixels || image->width < 1 || image->height < 1)
        return 0;
    // A rows_kept below 1 counts as one row, and one above the height counts as the height: width
    // 4, height 10 and rows_kept 0 give 4 pixels.
    const int rows = image->rows_kept < 1 ? 1 : std::min<int>(image->rows_kept, image->height);
    return static_cast<size_t>(image->width) * static_cast<size_t>(rows);
}

// Rewrites each held pixel in place with fn's result; it does nothing when there is no image, no
// plane or a zero count.
template <typename Fn>
void each_pixel(Image* image, Fn fn)
{
    const size_t n = pixel_count(image);
    for (size_t i = 0; i < n; ++i)
        image->pixels[i] = fn(image->pixels[i]);
}

// Lets unique_ptr release records through Image_free, so every early return in the blends below
// frees what it opened.
struct ImageDeleter {
    void operator()(Image* i) const { Image_free(i); }
};
using ImagePtr = std::unique_ptr<Image, ImageDeleter>;

// The output record of a CAZ blend: w x h, one row kept, colour and depth.
ImagePtr caz_output(int w, int h, const char* path)
{
    // Any failing step reports through the message hook and returns null, and the ImagePtr then
    // frees the partial record; the flags and the one-row depth plane come before the writer opens
    // path.
    ImagePtr out(Image_new());
    if (!out || !Image_size_set_rows(out.get(), w, h, 1)) {
        Image_message("Image_caz_blend_file(): can't malloc image !!!\n");
        return nullptr;
    }
    Image_set_flags(out.get(), IMAGE_CAZ);
    if (!Image_depth_alloc(out.get(), w, h, 1)) {
        Image_message("Image_caz_blend_file(): can't malloc image !!!\n");
        return nullptr;
    }
    if (!Image_wopen_caz(out.get(), path)) {
        Image_message("Image_caz_blend_file(): can't open file '%s'\n", path);
        return nullptr;
    }
    return out;
}

ImagePtr caz_input(const char* path)
{
    // Inputs are opened with one row kept, so caz_rows_blend reads them a row at a time.
    ImagePtr in(Image_open_caz(path, "r", 1));
    if (!in)
        Image_message("Image_caz_blend_file(): can't open file '%s'\n", path);
    return in;
}

// Every row from the top down: read from each input, blend, write. A row
// that cannot be read or written ends the blend: the partial file goes.
int caz_rows_blend(std::vector<ImagePtr>& inputs, ImagePtr& out, const char* path)
{
    // Image_blend_row takes a plain array of Image pointers, so the owned inputs are listed here
    // while the ImagePtrs keep ownership.
    std::vector<Image*> raw;
    for (ImagePtr& in : inputs)
        raw.push_back(in.get());
    bool ok = true;
    // Rows run from height - 1 down to 0; once ok turns false, the && skips every further read and
    // write and the loop ends.
    for (int row = out->height - 1; ok && row >= 0; --row) {
        for (Image* in : raw)
            ok = ok && Image_read_row_caz(in, row);
        // A first column of 0 and a step of 1 blend every column of the row.
        ok = ok && Image_blend_row(out.get(), raw.data(), static_cast<int>(raw.size()), 0, 1) &&
             Image_write_row_caz(out.get(), row);
    }
    // The output is closed even after a failure, and only then is the file removed.
    const bool closed = Image_close_caz(out.get());
    if (!ok || !closed) {
        std::remove(path);
        return 0;
    }
    return 1;
}

} // namespace

uint16_t* Image_grey_alpha_pack(const Image* image)
{
    // Every row must be kept, because the loop indexes the full width x height plane.
    if (!image || !image->pixels || image->width < 1 || image->height < 1 || pixel_count(image) <
        static_cast<size_t>(image->width) * image->height)
        return nullptr;
    // An odd width gets one extra zero entry per row from calloc: width 5 packs rows of 6.
    const int w = image->width, padded = w + (w & 1);
    auto* out = static_cast<uint16_t*>(std::calloc(static_cast<size_t>(padded) * image->height, sizeof(uint16_t)));
    if (!out)
        return nullptr;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = image->pixels[static_cast<size_t>(y) * w + x];
            // A pixel with red 30, green 60, blue 90 and alpha 255 gives 255 << 8 | 60, that is
            // 0xFF3C.
            out[static_cast<size_t>(y) * padded + x] =
                static_cast<uint16_t>(alpha(p) << 8 | (red(p) + green(p) + blue(p)) / 3);
        }
    return out;
}

void Image_invert(Image* image)
{
    // Alpha is kept; only the colour channels become 255 minus themselves.
    each_pixel(image, [](uint32_t p) { return pack(255 - red(p), 255 - green(p), 255 - blue(p), alpha(p)); });
}

void Image_alpha_from_intensity(Image* image)
{
    if (!image)
        return;
    // Alpha becomes the truncated mean of red, green and blue, and channels is then 4.
    each_pixel(image, [](uint32_t p) { return pack(red(p), green(p), blue(p), (red(p) + green(p) + blue(p)) / 3); });
    image->channels = 4;
}

uint32_t Image_fill_color(Image* image, int r, int g, int b)
{
    // The colour returned has alpha 0 and is returned even for a null image; each pixel keeps its
    // own alpha.
    const uint32_t colour = pack(r, g, b, 0);
    if (!image)
        return colour;
    each_pixel(image, [&](uint32_t p) { return pack(r, g, b, alpha(p)); });
    image->channels = 4;
    return colour;
}

void Image_opaque(Image* image)
{
    // Sets alpha to 255 and leaves the colour channels as they were.
    each_pixel(image, [](uint32_t p) { return p | 0xFF000000u; });
}

void Image_composite_background(Image* image, int r, int g, int b)
{
    each_pixel(image, [&](uint32_t p) {
        // Each channel mixes toward the background by the pixel's alpha and is truncated: alpha
        // 128 with red 200 over a background of 0 gives 100. Alpha itself is unchanged.
        const double a = alpha(p) / 255.0;
        auto mix = [a](int c, int back) { return static_cast<int>(a * c + (1 - a) * back); };
        return pack(mix(red(p), r), mix(green(p), g), mix(blue(p), b), alpha(p));
    });
}

namespace {

uint32_t saturated(uint32_t p, double factor)
{
    // Each channel moves away from the grey mean by factor and is clamped to 0..1. Factor 0 gives
    // grey and 1 leaves the pixel as it is; factor 2 keeps (255, 0, 0), because red clamps at 1
    // and green and blue clamp at 0.
    const double c[3] = {red(p) / 255.0, green(p) / 255.0, blue(p) / 255.0};
    const double grey = (c[0] + c[1] + c[2]) / 3;
    int out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<int>(std::clamp(grey + factor * (c[i] - grey), 0.0, 1.0) * 255);
    return pack(out[0], out[1], out[2], alpha(p));
}

} // namespace

void Image_saturate(Image* image, double factor)
{
    each_pixel(image, [factor](uint32_t p) { return saturated(p, factor); });
}

uint32_t Image_pixel_saturate(Image* image, double factor, int x, int y)
{
    // Returns 0 when x or y falls outside the picture; otherwise it returns the saturated pixel as
    // packed.
    if (!image || !image->pixels || x < 0 || y < 0 || x >= image->width || y >= image->height)
        return 0;
    const uint32_t p = saturated(Image_pixel_get(image, x, y), factor);
    // Only red, green and blue are passed on to Image_pixel_set.
    Image_pixel_set(image, x, y, red(p), green(p), blue(p));
    return p;
}

int Image_alpha_erode(Image* image)
{
    // Without every row kept, the image is left alone and 1 is returned, as for a null image.
    if (!image || pixel_count(image) < static_cast<size_t>(image->width) * image->height)
        return 1;
    const int w = image->width, h = image->height;
    // Results go to a separate buffer so that each test reads the original alphas, not ones
    // already cleared in this pass.
    std::vector<uint8_t> kept;
    try {
        kept.resize(static_cast<size_t>(w) * h);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    auto a = [&](int x, int y) { return alpha(image->pixels[static_cast<size_t>(y) * w + x]); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int value = a(x, y);
            // Only interior pixels can erode: one with any of its eight neighbours at alpha 0 gets
            // alpha 0, while border pixels keep theirs.
            if (x > 0 && y > 0 && x < w - 1 && y < h - 1)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if ((dx || dy) && a(x + dx, y + dy) == 0)
                            value = 0;
            kept[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(value);
        }
    // Only the alpha byte is replaced; the colour channels stay.
    for (size_t i = 0; i < kept.size(); ++i)
        image->pixels[i] = (image->pixels[i] & 0x00FFFFFFu) | (static_cast<uint32_t>(kept[i]) << 24);
    return 1;
}

int Image_fill_transparent(Image* image)
{
    // Returns 1 without any change unless every row is kept.
    if (!image || pixel_count(image) < static_cast<size_t>(image->width) * image->height)
        return 1;
    const int w = image->width, h = image->height;
    uint32_t* p = image->pixels;
    // Only interior pixels with alpha 0 are filled. A filled pixel keeps alpha 0, so it never
    // feeds a later neighbour, and the scan order does not change the result.
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            if (alpha(p[y * w + x]) != 0)
                continue;
            int sum[3] = {0, 0, 0}, k = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const uint32_t q = p[(y + dy) * w + x + dx];
                    if ((dx || dy) && alpha(q) != 0) {
                        sum[0] += red(q);
                        sum[1] += green(q);
                        sum[2] += blue(q);
                        ++k;
                    }
                }
            // A pixel with no neighbour of nonzero alpha is left as it is. Otherwise the truncated
            // means are used, so red neighbours 100 and 201 give 150.
            if (k > 0)
                p[y * w + x] = pack(sum[0] / k, sum[1] / k, sum[2] / k, 0);
        }
    return 1;
}

// ---- depth compositing ----

void Image_pixel_blend(float d1, uint32_t c1, float d2, uint32_t c2, float* depth_out, uint32_t* colour_out)
{
    // The smaller depth is in front, and on equal depths the first sample is in front.
    const bool first_front = d1 <= d2;
    const uint32_t front = first_front ? c1 : c2, back = first_front ? c2 : c1;
    float depth = first_front ? d1 : d2;
    // Alpha combines as 1 - (1 - front)(1 - back) and is truncated: an opaque back always gives
    // 255, and two transparent samples give 0.
    const double fa = alpha(front) / 255.0, ba = alpha(back) / 255.0;
    int rgb[3];
    const int f[3] = {red(front), green(front), blue(front)}, b[3] = {red(back), green(back), blue(back)};
    for (int i = 0; i < 3; ++i) {
        // Over a transparent back the front colour stands, and a transparent front shows the back
        // colour; otherwise the front covers the back by its alpha.
        if (ba > 0)
            rgb[i] = fa == 0 ? b[i] : static_cast<int>(b[i] * (1 - fa) + f[i] * fa);
        else
            rgb[i] = f[i];
    }
    // When the back is transparent, the depth reported is depth1, whichever sample is nearer.
    if (!(ba > 0))
        depth = d1;
    *depth_out = depth;
    *colour_out = pack(rgb[0], rgb[1], rgb[2], static_cast<int>((1 - (1 - fa) * (1 - ba)) * 255));
}

Image* Image_blend(const Image* a, const Image* b)
{
    if (!a || !b)
        return nullptr;
    if (a->width != b->width || a->height != b->height) {
        Report_out("images differ in size !!!\n");
        return nullptr;
    }
    // The record is flagged CAZ before sizing, and the out->depth check refuses it unless the
    // sizing gave it a depth plane.
    Image* out = Image_new();
    if (out)
        Image_set_flags(out, IMAGE_CAZ);
    if (!out || !Image_size_set(out, a->width, a->height) || !out->depth) {
        Report_out("Image_size_set(%d,%d) fails !!!\n", a->width, a->height);
        Image_free(out);
        return nullptr;
    }
    // When either input lacks depth, both samples get depth 0, so the tie puts a's pixel in front.
    const bool depths = a->depth && b->depth;
    for (int y = 0; y < a->height; ++y)
        for (int x = 0; x < a->width; ++x) {
            float d;
            uint32_t c;
            Image_pixel_blend(depths ? Image_depth_get(a, x, y) : 0, Image_pixel_get(a, x, y),
                              depths ? Image_depth_get(b, x, y) : 0, Image_pixel_get(b, x, y), &d, &c);
            out->pixels[static_cast<size_t>(y) * out->width + x] = c;
            Image_depth_set(out, x, y, d);
        }
    return out;
}

int Image_caz_blend_file(const char* path1, const char* path2, const char* output)
{
    const char* paths[2] = {path1, path2};
    // The ImagePtrs free every opened input on each return, including the one for a size mismatch.
    std::vector<ImagePtr> inputs;
    for (const char* p : paths) {
        inputs.push_back(caz_input(p));
        if (!inputs.back())
            return 0;
    }
    if (inputs[0]->width != inputs[1]->width || inputs[0]->height != inputs[1]->height) {
        Report_out("Image_caz_blend_file(): images %s and %s differ in size !!!\n", path1, path2);
        return 0;
    }
    ImagePtr out = caz_output(inputs[0]->width, inputs[0]->height, output);
    return out ? caz_rows_blend(inputs, out, output) : 0;
}

int Image_caz_blend_files(const char* const* paths, int count, const char* output)
{
    // No paths means nothing is written, and this counts as success.
    if (count <= 0)
        return 1;
    if (count == 1) {
        // A single input is loaded whole through Image_load_new and written out as CAZ without any
        // blending.
        ImagePtr image(Image_load_new(paths[0]));
        if (!image) {
            Report_out("Image_caz_blend_file(): can't open image '%s' !!!\n", paths[0]);
            return 0;
        }
        if (!Image_write_caz(image.get(), output)) {
            Report_out("Image_caz_blend_file(): can't open image '%s' !!!\n", output);
            return 0;
        }
        return 1;
    }
    // Two inputs take the pair path; with three or more, each is checked here against the first
    // one's size.
    if (count == 2)
        return Image_caz_blend_file(paths[0], paths[1], output);
    std::vector<ImagePtr> inputs;
    for (int i = 0; i < count; ++i) {
        inputs.push_back(caz_input(paths[i]));
        if (!inputs.back())
            return 0;
        // Inputs of unequal size are refused, as a pair would be.
        if (inputs[i]->width != inputs[0]->width || inputs[i]->height != inputs[0]->height) {
            Report_out("Image_caz_blend_file(): images %s and %s differ in size !!!\n", paths[0], paths[i]);
            return 0;
        }
    }
    ImagePtr out = caz_output(inputs[0]->width, inputs[0]->height, output);
    return out ? caz_rows_blend(inputs, out, output) : 0;
}

int Image_blend_row(Image* output, Image* const* inputs, int count, int first, int step)
{
    // Each input is read at pixels[c] and depth[c], which is its first kept row; an input without
    // a depth plane counts as depth 0.
    if (!output || !output->pixels || count < 1 || step < 1)
        return 0;
    std::vector<uint32_t> colours;
    std::vector<float> depths;
    try {
        colours.resize(static_cast<size_t>(count));
        depths.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Columns first, first + step and so on up to the output width are blended; the other columns
    // are left as they were.
    for (int c = first; c < output->width; c += step) {
        for (int i = 0; i < count; ++i) {
            colours[static_cast<size_t>(i)] = inputs[i]->pixels[c];
            depths[static_cast<size_t>(i)] = inputs[i]->depth ? inputs[i]->depth[c] : 0.0f;
        }
        // Layers are sorted nearest first and folded front to back: with three layers, layer 0
        // blends with layer 1, and that result blends with layer 2.
        Image_layers_sort(colours.data(), depths.data(), count);
        float depth = depths[0];
        uint32_t colour = colours[0];
        for (int i = 1; i < count; ++i)
            Image_pixel_blend(depth, colour, depths[static_cast<size_t>(i)], colours[static_cast<size_t>(i)], &depth,
                              &colour);
        output->pixels[c] = colour;
        if (output->depth)
            output->depth[c] = depth;
    }
    return 1;
}

void Image_layers_sort(uint32_t* colours, float* depths, int count)
{
    // Two layers swap only when the second is strictly nearer, so equal depths keep their order;
    // fewer than two layers are left alone.
    if (count == 2) {
        if (depths[1] < depths[0]) {
            std::swap(depths[0], depths[1]);
            std::swap(colours[0], colours[1]);
        }
        return;
    }
    if (count > 2)
        Image_layers_quicksort(colours, depths, 0, count - 1);
}

void Image_layers_quicksort(uint32_t* colours, float* depths, int first, int last)
{
    if (first >= last)
        return;
    // Indices are sorted rather than the arrays themselves, so each colour moves together with its
    // depth.
    std::vector<int> order(static_cast<size_t>(last - first + 1));
    std::iota(order.begin(), order.end(), first);
    // A depth that is not a number sorts last (the comparison must stay a
    // strict order).
    auto key = [depths](int i) { return std::isnan(depths[i]) ? INFINITY : depths[i]; };
    std::sort(order.begin(), order.end(), [&key](int a, int b) { return key(a) < key(b); });
    std::vector<uint32_t> c;
    std::vector<float> d;
    for (int i : order) {
        c.push_back(colours[i]);
        d.push_back(depths[i]);
    }
    // Only first..last is written back; entries outside that range are untouched.
    std::copy(c.begin(), c.end(), colours + first);
    std::copy(d.begin(), d.end(), depths + first);
}
