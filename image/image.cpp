/*
 * Keeps Image records and their pixel, depth and normal planes, with every allocation going
 * through replaceable calloc, malloc and free hooks that are also handed to the SGI code. Sizing
 * frees the old planes and allocates new zeroed ones for rows_kept rows. The pixel accessors index
 * a plane through pixel_index, so a plane with fewer rows than the picture is reused as a ring of
 * rows. Clearing releases planes, open streams and the SGI channel rows; copying duplicates header
 * values and planes but never streams. Diagnostics are formatted into one shared buffer and passed
 * to a replaceable hook.
 */
#include "image/image.h"

#include "image/sgi_image.h"
#include "report/report.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// The allocator hooks that Image_memory_hooks_set replaces; a block taken through g_calloc or
// g_malloc is released through g_free.
Image_calloc_fn g_calloc = std::calloc;
Image_malloc_fn g_malloc = std::malloc;
Image_free_fn g_free = std::free;

// Shared by every Image_message call, so a message holds at most 299 characters and the next call
// overwrites it.
char g_message[300];

size_t plane_count(int width, int rows)
{
    // Both factors are widened to size_t before multiplying, so 32767 by 32767 cannot overflow
    // int.
    return static_cast<size_t>(width) * static_cast<size_t>(rows);
}

int rows_or_one(int rows_kept)
{
    // A record whose rows_kept is 0 or negative still gets a one-row plane; the sizing code stores
    // this value back into the record.
    return rows_kept < 1 ? 1 : rows_kept;
}

// Slot of row y in a plane that keeps rows_kept rows.
size_t pixel_index(const Image* image, int x, int y)
{
    int rows = image->rows_kept < 1 ? 1 : image->rows_kept;
    // With rows_kept 16 and width 100, pixel (2, 37) lands in plane row 37 % 16 = 5, at index 2 +
    // 5 * 100 = 502. When every row is kept, y % rows is y itself.
    return static_cast<size_t>(x) + static_cast<size_t>(y % rows) * static_cast<size_t>(image->width);
}

void free_planes(Image* image)
{
    g_free(image->pixels);
    g_free(image->depth);
    g_free(image->normals);
    // Nulled so that a later free_planes or Image_clear does not release the same blocks a second
    // time.
    image->pixels = nullptr;
    image->depth = nullptr;
    image->normals = nullptr;
}

// Forgets (without releasing) what a record owns: planes, streams, buffers.
void forget_owned(Image* image)
{
    // Image_copy calls this after a byte copy, where releasing these pointers would free blocks
    // that belong to the source record.
    image->pixels = nullptr;
    image->depth = nullptr;
    image->normals = nullptr;
    image->read_stream = nullptr;
    image->write_stream = nullptr;
    image->sgi_stream = nullptr;
    for (auto& row : image->channel_rows)
        row = nullptr;
    image->stream_name[0] = '\0';
}

void close_streams(Image* image)
{
    if (image->read_stream) {
        std::fclose(image->read_stream);
        image->read_stream = nullptr;
    }
    image->stream_name[0] = '\0';
    if (image->write_stream) {
        // Standard output is only flushed and never closed, so writing an image there leaves the
        // process's stdout usable.
        if (image->write_stream == stdout)
            std::fflush(stdout);
        else
            std::fclose(image->write_stream);
        image->write_stream = nullptr;
    }
    if (image->sgi_stream) {
        iclose(image->sgi_stream);
        image->sgi_stream = nullptr;
    }
    // The SGI channel rows belong to the record and are released together with its streams.
    for (auto& row : image->channel_rows) {
        g_free(row);
        row = nullptr;
    }
}

// Wraps a texture coordinate into [0, 1) the way the samplers expect and
// returns the integer column and fraction for a size.
void wrap_coordinate(double u, int size, int* i0, int* i1, double* t)
{
    // NaN or infinite coordinates become 0 and sample the first column.
    if (!std::isfinite(u))
        u = 0.0;
    // Moves a negative u up by whole units. For u = -0.25, trunc(-1.25) = -1 and u becomes 0.75.
    // For u = -1, u becomes 1, and fmod below brings that back to column 0.
    if (u < 0.0)
        u -= std::trunc(u - 1.0);
    double f = size * u;
    double fl = std::floor(f);
    *t = f - fl;
    // fmod wraps values of 1 and above. With size 10 and u = 1.35: f = 13.5, t = 0.5, i0 = 3 and
    // i1 = 4. On the last column, i1 wraps to 0.
    long long i = static_cast<long long>(std::fmod(fl, static_cast<double>(size)));
    if (i < 0)
        i += size;
    *i0 = static_cast<int>(i);
    *i1 = static_cast<int>((i + 1) % size);
}

} // namespace

void* Image_calloc(size_t count, size_t size)
{
    return g_calloc(count, size);
}

void* Image_malloc(size_t size)
{
    return g_malloc(size);
}

void Image_release(void* block)
{
    // Null is skipped here, so a replacement release hook does not have to accept it.
    if (block)
        g_free(block);
}

void Image_message_default(const char* text)
{
    Report_text(REPORT_ERR, text);
}

Image_message_fn Image_message_hook = Image_message_default;

void Image_message(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(g_message, sizeof g_message, format, ap);
    va_end(ap);
    // With a null hook the text is still formatted, then dropped.
    if (Image_message_hook)
        Image_message_hook(g_message);
}

void Image_memory_hooks_set(Image_calloc_fn zeroing, Image_malloc_fn plain, Image_free_fn release)
{
    // A null argument restores the standard function for that role.
    g_calloc = zeroing ? zeroing : std::calloc;
    g_malloc = plain ? plain : std::malloc;
    g_free = release ? release : std::free;
    // The SGI reader and writer get the same three functions, so their blocks come from the same
    // allocator as this module's.
    iset_memory_hooks(g_calloc, g_malloc, g_free);
}

// ---- records ----

Image* Image_new()
{
    // Zeroed, so every pointer starts null, and Image_clear or Image_free on a new record releases
    // nothing.
    return static_cast<Image*>(g_calloc(1, sizeof(Image)));
}

Image* Image_init(Image* image)
{
    if (!image)
        return nullptr;
    // Drops owned pointers without releasing them, so a record that still owns planes or streams
    // goes through Image_clear first. Width, height, rows_kept and channels keep their values.
    forget_owned(image);
    image->kind = 0;
    image->row_current = -2;
    image->max_value = 255;
    image->margin_top = image->margin_bottom = image->margin_left = image->margin_right = 0;
    std::memset(image->box, 0, sizeof image->box);
    std::memset(image->point, 0, sizeof image->point);
    image->name[0] = '\0';
    return image;
}

void Image_clear(Image* image)
{
    if (!image)
        return;
    // Name, kind, sizes and header values stay, so the record can be sized or loaded again.
    free_planes(image);
    close_streams(image);
}

void Image_free(Image* image)
{
    if (!image)
        return;
    Image_clear(image);
    g_free(image);
}

Image* Image_copy(const Image* image)
{
    if (!image)
        return nullptr;
    Image* copy = Image_new();
    if (!copy)
        return nullptr;
    // The byte copy brings over header values, name and kind. forget_owned then removes the
    // source's pointers from the copy, so the two records never free the same block and the copy
    // has no open stream.
    std::memcpy(copy, image, sizeof(Image));
    forget_owned(copy);
    if (!image->pixels)
        return copy;
    // Allocates planes for the copy's kind, which equals the source's. If that allocation fails,
    // the half-built copy is freed and null is returned.
    if (!Image_size_set_rows(copy, image->width, image->height, image->rows_kept)) {
        Image_free(copy);
        return nullptr;
    }
    size_t n = plane_count(image->width, rows_or_one(image->rows_kept));
    std::memcpy(copy->pixels, image->pixels, n * sizeof(uint32_t));
    // Each extra plane is copied only when both records hold it.
    if (copy->depth && image->depth)
        std::memcpy(copy->depth, image->depth, n * sizeof(float));
    if (copy->normals && image->normals)
        std::memcpy(copy->normals, image->normals, n * 3);
    return copy;
}

// ---- size and planes ----

int Image_size_set_rows(Image* image, int width, int height, int rows_kept)
{
    if (!image)
        return 0;
    // The old planes are freed first, so their contents are lost even when the new size equals the
    // old one.
    free_planes(image);
    rows_kept = rows_or_one(rows_kept);
    // Sizes are stored as int16_t, hence the INT16_MAX limits; a negative size fails.
    bool ok = width >= 0 && height >= 0 && width <= INT16_MAX && height <= INT16_MAX && rows_kept <= INT16_MAX;
    size_t n = ok ? plane_count(width, rows_kept) : 0;
    if (ok) {
        // calloc(0, ...) may legally return null: keep at least one element.
        size_t alloc = n ? n : 1;
        image->pixels = static_cast<uint32_t*>(g_calloc(alloc, sizeof(uint32_t)));
        ok = image->pixels != nullptr;
        // Depth and normal planes are made only for the kind bits set at this call; bits set later
        // get their planes through Image_set_flags.
        if (ok && (image->kind & IMAGE_HAS_DEPTH)) {
            image->depth = static_cast<float*>(g_calloc(alloc, sizeof(float)));
            ok = image->depth != nullptr;
        }
        if (ok && (image->kind & IMAGE_HAS_NORMALS)) {
            image->normals = static_cast<uint8_t*>(g_calloc(alloc, 3));
            ok = image->normals != nullptr;
        }
    }
    // On any failure no plane is kept and width, height and rows_kept all become 0.
    if (!ok) {
        free_planes(image);
        image->width = image->height = image->rows_kept = 0;
        return 0;
    }
    image->width = static_cast<int16_t>(width);
    image->height = static_cast<int16_t>(height);
    image->rows_kept = static_cast<int16_t>(rows_kept);
    return 1;
}

int Image_size_set(Image* image, int width, int height)
{
    // Keeps every row: rows_kept equals height.
    return Image_size_set_rows(image, width, height, height);
}

namespace {

template <typename T>
int plane_alloc(Image* image, T** plane, size_t bytes_per_pixel, int width, int height, int rows_kept)
{
    // Only the one plane is replaced; the record's other planes are untouched.
    g_free(*plane);
    *plane = nullptr;
    rows_kept = rows_or_one(rows_kept);
    if (width < 0 || height < 0 || width > INT16_MAX || height > INT16_MAX || rows_kept > INT16_MAX)
        return 0;
    size_t n = plane_count(width, rows_kept);
    *plane = static_cast<T*>(g_calloc(n ? n : 1, bytes_per_pixel));
    if (!*plane)
        return 0;
    // The sizes are written back into the record. Image_set_flags passes the record's own sizes,
    // so for that caller they do not change.
    image->width = static_cast<int16_t>(width);
    image->height = static_cast<int16_t>(height);
    image->rows_kept = static_cast<int16_t>(rows_kept);
    return 1;
}

} // namespace

int Image_depth_alloc(Image* image, int width, int height, int rows_kept)
{
    return image ? plane_alloc(image, &image->depth, sizeof(float), width, height, rows_kept) : 0;
}

int Image_normals_alloc(Image* image, int width, int height, int rows_kept)
{
    return image ? plane_alloc(image, &image->normals, 3, width, height, rows_kept) : 0;
}

void Image_set_flags(Image* image, unsigned flags)
{
    if (!image)
        return;
    // Bits 0-9 come only from flags. The upper six bits are ORed with the ones already set, so
    // they accumulate and are never cleared here; this includes BMP and PNG.
    image->kind = static_cast<uint16_t>((flags & 0xFFFF) | (image->kind & IMAGE_UPPER_MASK));
    // A plane that the new kind needs but the record lacks is allocated at the current sizes. A
    // plane that is no longer asked for is kept.
    if ((image->kind & IMAGE_HAS_DEPTH) && !image->depth)
        Image_depth_alloc(image, image->width, image->height, image->rows_kept);
    if ((image->kind & IMAGE_HAS_NORMALS) && !image->normals)
        Image_normals_alloc(image, image->width, image->height, image->rows_kept);
}

unsigned Image_kind_get(const Image* image)
{
    // Upper bits, including BMP and PNG, are masked off.
    return image ? (image->kind & IMAGE_KIND_MASK) : 0;
}

int Image_margins_set(Image* image, int width)
{
    if (!image)
        return 0;
    image->margin_top = image->margin_bottom = image->margin_left = image->margin_right = static_cast<int16_t>(width);
    return 1;
}

uint32_t* Image_pixels_get(Image* image)
{
    return image ? image->pixels : nullptr;
}

// ---- header values and name ----

void Image_name_set(Image* image, const char* name)
{
    if (!image)
        return;
    if (!name || !*name) {
        image->name[0] = '\0';
        return;
    }
    // A name longer than the 200-byte field is cut to 199 characters.
    std::snprintf(image->name, sizeof image->name, "%s", name);
}

void Image_origin_set(Image* image, const float point[3])
{
    // Unlike the record functions, the header accessors below expect a non-null image.
    std::memcpy(image->point, point, sizeof image->point);
}

float* Image_origin_get(Image* image)
{
    return image->point;
}

Image* Image_bounding_box_set(Image* image, const float minimum[2], const float maximum[2])
{
    image->box[0] = minimum[0];
    image->box[1] = minimum[1];
    // box holds min x, min y, max x, max y in that order.
    image->box[2] = maximum[0];
    image->box[3] = maximum[1];
    return image;
}

void Image_bounding_box_fetch(const Image* image, float minimum[2], float maximum[2])
{
    minimum[0] = image->box[0];
    minimum[1] = image->box[1];
    maximum[0] = image->box[2];
    maximum[1] = image->box[3];
}

float* Image_bounding_box_min(Image* image)
{
    return image->box;
}

float* Image_bounding_box_max(Image* image)
{
    return image->box + 2;
}

// ---- pixel access ----

uint32_t Image_pixel_get(const Image* image, int x, int y)
{
    return image->pixels[pixel_index(image, x, y)];
}

void Image_pixel_set(Image* image, int x, int y, int red, int green, int blue)
{
    uint32_t& p = image->pixels[pixel_index(image, x, y)];
    // Replaces the three colour bytes and keeps alpha. Only the low byte of each argument is
    // stored, so 256 stores 0.
    p = (p & 0xFF000000u) | (static_cast<uint32_t>(red) & 0xFF) | ((static_cast<uint32_t>(green) & 0xFF) << 8) |
        ((static_cast<uint32_t>(blue) & 0xFF) << 16);
}

float Image_alpha_get(const Image* image, int x, int y)
{
    // Alpha byte over 255: a stored 128 reads as about 0.502.
    return static_cast<float>(image->pixels[pixel_index(image, x, y)] >> 24) / 255.0f;
}

void Image_alpha_set(Image* image, int x, int y, double alpha)
{
    uint32_t& p = image->pixels[pixel_index(image, x, y)];
    // Truncates toward zero, so 0.5 stores 127 and 1.0 stores 255. Only the low byte of the
    // integer is kept.
    auto a = static_cast<uint32_t>(static_cast<int>(alpha * 255.0)) & 0xFF;
    p = (p & 0x00FFFFFFu) | (a << 24);
}

float Image_depth_get(const Image* image, int x, int y)
{
    return image->depth[pixel_index(image, x, y)];
}

void Image_depth_set(Image* image, int x, int y, double depth)
{
    image->depth[pixel_index(image, x, y)] = static_cast<float>(depth);
}

void Image_normal_get(const Image* image, int x, int y, float normal[3])
{
    const uint8_t* n = image->normals + pixel_index(image, x, y) * 3;
    for (int i = 0; i < 3; ++i)
        normal[i] = static_cast<float>(n[i] * 2.0 / 255.0 - 1.0);
}

void Image_normal_set(Image* image, int x, int y, const float normal[3])
{
    uint8_t* n = image->normals + pixel_index(image, x, y) * 3;
    for (int i = 0; i < 3; ++i)
        n[i] = static_cast<uint8_t>(static_cast<int>((normal[i] + 1.0) * 127.5));
}

uint32_t Image_sample_color(const Image* image, double u, double v)
{
    // A record without size or colour plane samples as 0.
    if (image->width < 1 || image->height < 1 || !image->pixels)
        return 0;
    int x0, x1, y0, y1;
    double tx, ty;
    wrap_coordinate(u, image->width, &x0, &x1, &tx);
    wrap_coordinate(v, image->height, &y0, &y1, &ty);
    const uint32_t* p = image->pixels;
    size_t w = static_cast<size_t>(image->width);
    // The four neighbours are read as rows 0 to height - 1 directly, without pixel_index's
    // rows_kept wrap, so this sampler expects a plane that keeps every row.
    uint32_t a = p[x0 + y0 * w], b = p[x1 + y0 * w], c = p[x0 + y1 * w], d = p[x1 + y1 * w];
    uint32_t result = 0;
    // Red, green and blue are blended bilinearly; the alpha byte of the result is always 0. Red 0
    // and 255 side by side, with tx 0.5 and ty 0, give 127.5, stored as 127.
    for (int shift = 0; shift < 24; shift += 8) {
        double fa = ((a >> shift) & 0xFF) / 255.0, fb = ((b >> shift) & 0xFF) / 255.0;
        double fc = ((c >> shift) & 0xFF) / 255.0, fd = ((d >> shift) & 0xFF) / 255.0;
        double lo = fa + (fb - fa) * tx;
        double hi = fc + (fd - fc) * tx;
        double value = (lo + (hi - lo) * ty) * 255.0;
        result |= (static_cast<uint32_t>(value) & 0xFF) << shift;
    }
    return result;
}

void Image_sample_normal(const Image* image, double u, double v, float result[3])
{
    result[0] = result[1] = result[2] = 0.0f;
    if (image->width < 1 || image->height < 1 || !image->normals)
        return;
    int x0, x1, y0, y1;
    double tx, ty;
    wrap_coordinate(u, image->width, &x0, &x1, &tx);
    wrap_coordinate(v, image->height, &y0, &y1, &ty);
    size_t w = static_cast<size_t>(image->width);
    const uint8_t* n = image->normals;
    for (int i = 0; i < 3; ++i) {
        double fa = n[(x0 + y0 * w) * 3 + i], fb = n[(x1 + y0 * w) * 3 + i];
        double fc = n[(x0 + y1 * w) * 3 + i], fd = n[(x1 + y1 * w) * 3 + i];
        double lo = fa + (fb - fa) * tx;
        double hi = fc + (fd - fc) * tx;
        // Components come out in [0, 1] (the stored bytes over 255), not in the [-1, 1] that
        // Image_normal_get returns.
        result[i] = static_cast<float>((lo + (hi - lo) * ty) / 255.0);
    }
}

// ---- whole-image operations ----

int Image_to_grey(Image* image)
{
    if (!image)
        return 0;
    if (!image->pixels)
        return 1;
    // The plane is processed whole, all rows_kept rows of it.
    size_t n = plane_count(image->width, rows_or_one(image->rows_kept));
    for (size_t i = 0; i < n; ++i) {
        uint32_t p = image->pixels[i];
        // Plain truncated average: red 255, green 0 and blue 1 give 85. Alpha is kept.
        uint32_t grey = ((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)) / 3;
        image->pixels[i] = (p & 0xFF000000u) | grey | (grey << 8) | (grey << 16);
    }
    return 1;
}

uint32_t Image_color_key_alpha(Image* image, int red, int green, int blue)
{
    if (!image)
        return 0;
    uint32_t key = (static_cast<uint32_t>(red) & 0xFF) | ((static_cast<uint32_t>(green) & 0xFF) << 8) |
                   ((static_cast<uint32_t>(blue) & 0xFF) << 16);
    if (image->pixels) {
        size_t n = plane_count(image->width, rows_or_one(image->rows_kept));
        for (size_t i = 0; i < n; ++i) {
            uint32_t rgb = image->pixels[i] & 0x00FFFFFFu;
            // The match is exact on the three colour bytes. Matching pixels get alpha 0 and all
            // others get 255, replacing whatever alpha they had.
            image->pixels[i] = rgb | (rgb == key ? 0u : 0xFF000000u);
        }
    }
    // Set even when the record has no pixels.
    image->channels = 4;
    return key;
}
