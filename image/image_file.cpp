/*
 * Routes image files to their format-specific code. A file's kind comes from its name suffix
 * (Image_kind) or from the record's kind bits, and dispatch_kind reduces either to one format by a
 * fixed precedence. The open, row, close and whole-file calls then forward to the per-format
 * functions. Whole images load row by row through those readers, with two exceptions: SGI files
 * are checked against header and file size, then read straight into a packed plane; other kinds go
 * to the texture readers, with the toolkit reader as a last attempt. Image_load first locates the
 * texture file and unpacks compressed ones into a temporary copy. SGI writing strips the margins
 * and writes four channels between Image_wopen_rgb and Image_close_rgb.
 */
#include "image/image_file.h"

#include "image/image.h"
#include "image/image_rows.h"
#include "image/regular_file.h"
#include "image/sgi_image.h"
#include "image/texture_path.h"
#include "image/texture_readers.h"
#include "report/report.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct KindSuffixes {
    unsigned kind;
    const char* suffixes[3];
};

// Suffixes are tried in table order and the first match gives the kind. "a.cazn" is CAZN because
// it does not end in ".caz". Compressed names keep the kind of the uncompressed suffix.
const KindSuffixes kKinds[] = {
    {IMAGE_PPM, {".ppm", ".ppm.gz", ".ppm.Z"}},
    {IMAGE_CAZ, {".caz", ".caz.gz", ".caz.Z"}},
    {IMAGE_CAZN, {".cazn", ".cazn.gz", ".cazn.Z"}},
    {IMAGE_ZBF, {".zbf", ".zbf.gz", ".zbf.Z"}},
    {IMAGE_BMP, {".bmp", nullptr, nullptr}},
    {IMAGE_PNG, {".png", nullptr, nullptr}},
    {IMAGE_TIFF, {".tif", ".tiff", nullptr}},
    {IMAGE_SGI, {".rgb", ".rgb.gz", ".rgb.Z"}},
};

// The first of PPM, CAZ, CAZN, ZBF, TIFF, SGI that the flags hold, or 0.
unsigned dispatch_kind(unsigned flags)
{
    // Fixes the precedence when several bits are set: CAZ together with SGI dispatches as CAZ. BMP
    // and PNG give 0, so every dispatcher below refuses them.
    for (unsigned k : {IMAGE_PPM, IMAGE_CAZ, IMAGE_CAZN, IMAGE_ZBF, IMAGE_TIFF, IMAGE_SGI})
        if (flags & k)
            return k;
    return 0;
}

// Releases the planes and closes any stream, keeping name, kind and sizes.
void release_planes(Image* image)
{
    // Name, kind and sizes survive, so a following open can reuse them.
    Image_clear(image);
}

int load_rows(Image* image, const char* path, int (*ropen)(Image*, const char*, const char*, int),
              int (*read_row)(Image*, int), int channels)
{
    if (!image || !path)
        return 0;
    // Planes and streams from an earlier load are released first.
    release_planes(image);
    if (!ropen(image, path, "r", 0))
        return 0;
    bool ok = true;
    // Rows are read from the top (height as it stands after the open, minus one) down to row 0,
    // stopping at the first failure.
    for (int row = image->height - 1; ok && row >= 0; --row)
        ok = read_row(image, row);
    // Closed whether or not the rows succeeded. A partial image is then released, so a return of 0
    // leaves no planes.
    Image_read_close(image);
    if (!ok) {
        release_planes(image);
        return 0;
    }
    // The channel count is fixed per format by the caller, not read from the file.
    image->channels = static_cast<int16_t>(channels);
    return 1;
}

// Channels read: the file's z size, at most four.
int rgb_channels(const SgiImage* sgi)
{
    // A file with zsize 5 is read as four channels; the fifth is never fetched.
    return sgi->zsize < 4 ? sgi->zsize : 4;
}

// Checks an open SGI file before anything is allocated for its pixels: the
// header must describe an image this reader takes, and the file must hold
// every row that rgb_read reads, counted from the same sizes that size its
// pixels. 0 after a message.
int rgb_check(SgiImage* sgi, const char* path)
{
    // The low byte of type is bytes per sample, and the next byte is the storage type.
    unsigned bpc = sgi->type & 0xFF;
    if (bpc != 1) {
        Image_message("error read rgb: file '%s' has %u-byte samples, only 1-byte samples are supported !!!\n", path,
                      bpc);
        return 0;
    }
    unsigned storage = sgi->type & 0xFF00;
    if (storage != SGI_TYPE_VERBATIM && storage != SGI_TYPE_RLE) {
        Image_message("error read rgb: file '%s' has unknown storage type %u !!!\n", path, storage >> 8);
        return 0;
    }
    if (sgi->dim < 1 || sgi->dim > 3) {
        Image_message("error read rgb: file '%s' has unknown dimension %u !!!\n", path, sgi->dim);
        return 0;
    }
    // xsize and ysize must fit int16_t because they become the record's sizes. zsize only needs to
    // be at least 1, since channels past four are ignored.
    if (sgi->xsize < 1 || sgi->ysize < 1 || sgi->zsize < 1 || sgi->xsize > INT16_MAX || sgi->ysize > INT16_MAX) {
        Image_message("error read rgb: file '%s' wrong image size %dx%dx%d !!!\n", path, sgi->xsize, sgi->ysize,
                      sgi->zsize);
        return 0;
    }
    // A negative file size means the size is unknown, and the length checks are skipped.
    if (sgi->file_size < 0)
        return 1;
    int64_t channels = rgb_channels(sgi);
    bool truncated;
    // Verbatim data holds one byte per sample after the header, so a 100 by 50 three-channel file
    // needs 15000 bytes past the header.
    if (storage == SGI_TYPE_VERBATIM) {
        // Every row the picture gets, even where a one-row image repeats its row.
        truncated = SGI_HEADER_SIZE + static_cast<int64_t>(sgi->xsize) * sgi->ysize * channels > sgi->file_size;
    } else {
        truncated = false;
        // For RLE, every (row, channel) run that rgb_read will fetch must end inside the file. A
        // negative end counts as truncated.
        for (unsigned y = 0; !truncated && y < sgi->ysize; ++y)
            for (unsigned z = 0; !truncated && z < channels; ++z) {
                int64_t end = img_row_end(sgi, y, z);
                truncated = end < 0 || end > sgi->file_size;
            }
    }
    if (truncated) {
        Image_message("error read rgb: file '%s' is truncated !!!\n", path);
        return 0;
    }
    return 1;
}

// Reads the pixels of an open, checked SGI file, bottom row first.
uint32_t* rgb_read(SgiImage* sgi, const char* path)
{
    size_t width = sgi->xsize, height = sgi->ysize;
    // One plane of width * height, so the loaded record keeps every row.
    auto* pixels = static_cast<uint32_t*>(Image_calloc(width * height, sizeof(uint32_t)));
    // One allocation split into four channel rows of width samples each.
    auto* rows = static_cast<uint16_t*>(Image_calloc(width * 4, sizeof(uint16_t)));
    if (!pixels || !rows) {
        Image_message("error read rgb: can't alloc %zux%zu pixels for '%s' !!!\n", width, height, path);
        Image_release(pixels);
        Image_release(rows);
        return nullptr;
    }
    uint16_t* c[4] = {rows, rows + width, rows + 2 * width, rows + 3 * width};
    int channels = rgb_channels(sgi);
    bool ok = true;
    for (size_t y = 0; ok && y < height; ++y) {
        for (int k = 0; ok && k < channels; ++k)
            ok = getrow(sgi, c[k], static_cast<unsigned>(y), static_cast<unsigned>(k)) >= 0;
        if (!ok)
            break;
        // File row y becomes plane row y; both count from the bottom.
        uint32_t* out = pixels + y * width;
        for (size_t x = 0; x < width; ++x) {
            uint32_t c0 = c[0][x] & 0xFF;
            switch (channels) {
            case 4:
                out[x] = c0 | (c[1][x] & 0xFFu) << 8 | (c[2][x] & 0xFFu) << 16 | (c[3][x] & 0xFFu) << 24;
                break;
            case 3: out[x] = c0 | (c[1][x] & 0xFFu) << 8 | (c[2][x] & 0xFFu) << 16 | 0xFF000000u; break;
            // Two channels are grey and alpha. Multiplying by 0x010101 copies the grey byte into
            // red, green and blue, so 0x40 becomes 0x404040.
            case 2: out[x] = c0 * 0x010101u | (c[1][x] & 0xFFu) << 24; break;
            // One channel is grey and opaque.
            default: out[x] = c0 * 0x010101u | 0xFF000000u; break;
            }
        }
    }
    Image_release(rows);
    if (!ok) {
        Image_message("error read rgb: file '%s' is damaged !!!\n", path);
        Image_release(pixels);
        return nullptr;
    }
    return pixels;
}

// The pixels of an SGI file and its sizes, or null after a message.
uint32_t* rgb_load(const char* path, int* width, int* height, int* channels)
{
    // A damaged header has its own message; a file that would not open
    // leaves its reason in errno.
    errno = 0;
    SgiImage* sgi = iopen(path, "r");
    if (!sgi) {
        if (errno)
            Image_message("can't open '%s': %s\n", path, File_error_text(errno));
        else
            Image_message("can't open '%s'\n", path);
        return nullptr;
    }
    // Pixels are read only when the check passes, but the sizes are filled either way.
    uint32_t* pixels = rgb_check(sgi, path) ? rgb_read(sgi, path) : nullptr;
    *width = sgi->xsize;
    *height = sgi->ysize;
    *channels = rgb_channels(sgi);
    // Closed on every path once the open succeeded.
    iclose(sgi);
    return pixels;
}

} // namespace

unsigned Image_kind(const char* name)
{
    if (!name)
        return 0;
    // A null or unmatched name gives 0.
    for (const auto& k : kKinds)
        for (const char* suffix : k.suffixes)
            if (suffix && String_has_suffix(name, suffix))
                return k.kind;
    return 0;
}

// ---- dispatch by the image's kind ----

int Image_wopen(Image* image, const char* path)
{
    // The kind comes from the record, so a record must carry its format bits before a write is
    // opened.
    switch (dispatch_kind(image ? image->kind : 0)) {
    case IMAGE_PPM: return Image_wopen_ppm(image, path);
    case IMAGE_CAZ: return Image_wopen_caz(image, path);
    case IMAGE_CAZN: return Image_wopen_cazn(image, path);
    case IMAGE_ZBF: return Image_wopen_zbf(image, path);
    case IMAGE_SGI: return Image_wopen_rgb(image, path);
    default: return 0;
    }
}

int Image_write_row(Image* image, int row)
{
    switch (dispatch_kind(image ? image->kind : 0)) {
    case IMAGE_PPM: return Image_write_row_ppm(image, row);
    case IMAGE_CAZ: return Image_write_row_caz(image, row);
    case IMAGE_CAZN: return Image_write_row_cazn(image, row);
    case IMAGE_ZBF: return Image_write_row_zbf(image, row);
    case IMAGE_SGI: return Image_write_row_rgb(image, row);
    default: return 0;
    }
}

// Row reading has no SGI case; SGI files load whole through Image_load_rgb.
int Image_read_row(Image* image, int row)
{
    switch (dispatch_kind(image ? image->kind : 0)) {
    case IMAGE_PPM: return Image_read_row_ppm(image, row);
    case IMAGE_CAZ: return Image_read_row_caz(image, row);
    case IMAGE_CAZN: return Image_read_row_cazn(image, row);
    case IMAGE_ZBF: return Image_read_row_zbf(image, row);
    default: return 0;
    }
}

int Image_close(Image* image)
{
    switch (dispatch_kind(image ? image->kind : 0)) {
    case IMAGE_PPM: return Image_close_ppm(image);
    case IMAGE_CAZ: return Image_close_caz(image);
    case IMAGE_CAZN: return Image_close_cazn(image);
    case IMAGE_ZBF: return Image_close_zbf(image);
    case IMAGE_SGI: return Image_close_rgb(image);
    default: return 0;
    }
}

int Image_write(Image* image, const char* path)
{
    switch (dispatch_kind(image ? image->kind : 0)) {
    case IMAGE_PPM: return Image_write_ppm(image, path);
    case IMAGE_CAZ: return Image_write_caz(image, path);
    case IMAGE_CAZN: return Image_write_cazn(image, path);
    case IMAGE_ZBF: return Image_write_zbf(image, path);
    // An SGI record is written as four channels through Image_write_rgba.
    case IMAGE_SGI: return Image_write_rgba(image, path);
    default: return 0;
    }
}

// ---- dispatch by a file name's kind ----

int Image_ropen(Image* image, const char* path, const char* mode, int rows_kept)
{
    // Here the kind comes from the path, not from the record.
    switch (dispatch_kind(Image_kind(path))) {
    case IMAGE_PPM: return Image_ropen_ppm(image, path, mode, rows_kept);
    case IMAGE_CAZ: return Image_ropen_caz(image, path, mode, rows_kept);
    case IMAGE_CAZN: return Image_ropen_cazn(image, path, mode, rows_kept);
    case IMAGE_ZBF: return Image_ropen_zbf(image, path, mode, rows_kept);
    default: return 0;
    }
}

Image* Image_read_as(const char* path, const char* mode, int rows_kept, unsigned kind)
{
    Image* image = nullptr;
    switch (dispatch_kind(kind)) {
    case IMAGE_PPM: image = Image_open_ppm(path, mode, rows_kept); break;
    case IMAGE_CAZ: image = Image_open_caz(path, mode, rows_kept); break;
    case IMAGE_CAZN: image = Image_open_cazn(path, mode, rows_kept); break;
    case IMAGE_ZBF: image = Image_open_zbf(path, mode, rows_kept); break;
    default: return nullptr;
    }
    // The requested kind bits are added to whatever the opener set.
    if (image)
        image->kind = static_cast<uint16_t>(image->kind | (kind & IMAGE_KIND_MASK));
    return image;
}

Image* Image_read(const char* path, const char* mode, int rows_kept)
{
    switch (dispatch_kind(Image_kind(path))) {
    case IMAGE_PPM: return Image_open_ppm(path, mode, rows_kept);
    case IMAGE_CAZ: return Image_open_caz(path, mode, rows_kept);
    case IMAGE_CAZN: return Image_open_cazn(path, mode, rows_kept);
    case IMAGE_ZBF: return Image_open_zbf(path, mode, rows_kept);
    default: return nullptr;
    }
}

// ---- whole-image loading ----

int Image_load_ppm(Image* image, const char* path)
{
    return load_rows(image, path, Image_ropen_ppm, Image_read_row_ppm, 3);
}

int Image_load_caz(Image* image, const char* path)
{
    return load_rows(image, path, Image_ropen_caz, Image_read_row_caz, 4);
}

int Image_load_cazn(Image* image, const char* path)
{
    return load_rows(image, path, Image_ropen_cazn, Image_read_row_cazn, 4);
}

int Image_load_zbf(Image* image, const char* path)
{
    // ZBF files are stored with channel count 0, which marks depth only.
    return load_rows(image, path, Image_ropen_zbf, Image_read_row_zbf, 0);
}

int Image_load_rgb(Image* image, const char* path)
{
    if (!image || !path)
        return 0;
    release_planes(image);
    int width = 0, height = 0, channels = 0;
    uint32_t* pixels = rgb_load(path, &width, &height, &channels);
    if (!pixels)
        return 0;
    // The record takes ownership of the plane that rgb_read allocated.
    image->pixels = pixels;
    image->width = static_cast<int16_t>(width);
    image->height = static_cast<int16_t>(height);
    image->rows_kept = static_cast<int16_t>(height);
    image->channels = static_cast<int16_t>(channels);
    return 1;
}

// The caller owns the returned plane and releases it with Image_release; the sizes are discarded.
uint32_t* Image_rgb_read_pixels(const char* path)
{
    int width, height, channels;
    return path ? rgb_load(path, &width, &height, &channels) : nullptr;
}

int Image_load_bmp(Image* image, const char* path)
{
    // BMP and PNG both use the toolkit loader.
    return loadTextureQt(image, path);
}

int Image_load_png(Image* image, const char* path)
{
    return loadTextureQt(image, path);
}

int Image_load_toolkit(Image* image, const char* path)
{
    return loadTextureQt(image, path);
}

int Image_load_library(Image* image, const char* path)
{
    int channels = loadTextureMagick(image, path);
    // A channel count of 0 means failure; the record is still set to 4 channels.
    if (channels == 0) {
        image->channels = 4;
        return 0;
    }
    image->channels = static_cast<int16_t>(channels);
    return 1;
}

int Image_load(Image* image)
{
    if (!image || !image->name[0])
        return 0;
    // A lookup that returns the name pointer itself counts as not found.
    const char* found = TextureFind(image->name);
    if (!found || found == image->name)
        return 0; // not found: no message
    // A name that is no regular file is refused by the readers below (and
    // by the unpacking), each with its own message.
    std::string path = found;
    // The temporary copy lives until this function returns, so the readers below open it while it
    // still exists.
    GzipTempCopy copy;
    const char* dot = std::strrchr(path.c_str(), '.');
    // .gz and .Z files are unpacked only when a gzip path is configured; otherwise the name goes
    // to the readers as it is.
    if (dot && (std::strcmp(dot, ".gz") == 0 || std::strcmp(dot, ".Z") == 0) && GzipPathGet()) {
        if (!copy.make(path.c_str()))
            return 0;
        path = copy.path();
    }
    const char* file = path.c_str();
    int result;
    unsigned kind = image->kind;
    // The first matching kind bit wins, in this order. A record with none of these bits goes to
    // the library loader.
    if (kind & IMAGE_PPM)
        result = Image_load_ppm(image, file);
    else if (kind & IMAGE_CAZ)
        result = Image_load_caz(image, file);
    else if (kind & IMAGE_CAZN)
        result = Image_load_cazn(image, file);
    else if (kind & IMAGE_ZBF)
        result = Image_load_zbf(image, file);
    else if (kind & IMAGE_SGI)
        result = Image_load_rgb(image, file);
    else if (kind & IMAGE_BMP)
        result = Image_load_bmp(image, file);
    else if (kind & IMAGE_PNG)
        result = Image_load_png(image, file);
    else
        result = Image_load_library(image, file);
    // Any failure, for every kind, gets one more attempt through the toolkit loader.
    if (!result)
        result = Image_load_toolkit(image, file);
    return result;
}

int Image_load_file(Image* image, const char* name)
{
    if (!image || !name || !*name)
        return 0;
    // A name that does not fit the 200-byte name field is refused with a message, not cut.
    if (std::strlen(name) >= sizeof image->name) {
        Image_message("texture name '%.60s...' is too long !!!\n", name);
        return 0;
    }
    // Kind bits from the suffix are added to those already set, never removed.
    image->kind = static_cast<uint16_t>(image->kind | Image_kind(name));
    Image_name_set(image, name);
    if (Image_load(image))
        return 1;
    // A plain name that fails is retried with ".gz" appended, so "wood.ppm" becomes "wood.ppm.gz"
    // and keeps the PPM kind. A name already ending in .gz gets no second try.
    if (String_has_suffix(name, ".gz"))
        return 0;
    std::string gz = std::string(name) + ".gz";
    if (gz.size() >= sizeof image->name)
        return 0;
    Image_name_set(image, gz.c_str());
    if (!Image_load(image))
        return 0;
    // After a packed file loads, the record keeps the plain name.
    Image_name_set(image, name);
    return 1;
}

Image* Image_load_new(const char* name)
{
    Image* image = Image_new();
    if (!image)
        return nullptr;
    // On failure the record is freed, so the caller gets either a loaded image or null.
    if (!Image_load_file(image, name)) {
        Image_free(image);
        return nullptr;
    }
    return image;
}

// ---- SGI writing ----

int Image_wopen_rgb(Image* image, const char* path)
{
    if (!image || !path)
        return 0;
    // The file size excludes margins: width 640 with 10-pixel left and right margins writes 620
    // columns.
    int xs = image->width - image->margin_left - image->margin_right;
    int ys = image->height - image->margin_top - image->margin_bottom;
    if (xs < 1 || ys < 1) {
        Report_out("Image_wopen_rgb: nothing to write in '%s'\n", path);
        return 0;
    }
    // A stream left open by an earlier write is closed first.
    if (image->sgi_stream)
        Image_close_rgb(image);
    // RLE storage, one byte per sample, three dimensions, four channels.
    image->sgi_stream = iopen(path, "w", SGI_TYPE_RLE | 1, 3, static_cast<unsigned>(xs), static_cast<unsigned>(ys), 4);
    if (!image->sgi_stream) {
        Report_out("Image_wopen_rgb: can't open '%s'\n", path);
        return 0;
    }
    // One row per channel, each as wide as the file. On failure, Image_close_rgb releases the rows
    // already made and closes the file.
    for (auto& row : image->channel_rows) {
        row = static_cast<uint16_t*>(Image_calloc(static_cast<size_t>(xs), sizeof(uint16_t)));
        if (!row) {
            Report_out("Image_wopen_rgb: can't alloc rgba-buffer\n");
            Image_close_rgb(image);
            return 0;
        }
    }
    return 1;
}

int Image_write_row_rgb(Image* image, int row)
{
    if (!image || !image->sgi_stream || !image->pixels)
        return 0;
    // Only rows inside the top and bottom margins are written; any other row fails.
    if (row < image->margin_bottom || row >= image->height - image->margin_top || row < 0)
        return 0;
    for (auto* c : image->channel_rows)
        if (!c)
            return 0;
    int rows = image->rows_kept < 1 ? 1 : image->rows_kept;
    // Uses the same ring-of-rows slot as pixel_index.
    const uint32_t* p = image->pixels + static_cast<size_t>(row % rows) * static_cast<size_t>(image->width);
    int x0 = image->margin_left, x1 = image->width - image->margin_right;
    for (int x = x0; x < x1; ++x) {
        uint32_t c = p[x];
        // Splits each pixel into red, green, blue and alpha, with column margin_left going to
        // index 0.
        image->channel_rows[0][x - x0] = c & 0xFF;
        image->channel_rows[1][x - x0] = (c >> 8) & 0xFF;
        image->channel_rows[2][x - x0] = (c >> 16) & 0xFF;
        image->channel_rows[3][x - x0] = (c >> 24) & 0xFF;
    }
    // With margin_bottom 10, picture row 10 becomes file row 0.
    unsigned file_row = static_cast<unsigned>(row - image->margin_bottom);
    for (unsigned z = 0; z < 4; ++z)
        if (putrow(image->sgi_stream, image->channel_rows[z], file_row, z) < 0)
            return 0;
    return 1;
}

int Image_close_rgb(Image* image)
{
    if (!image)
        return 0;
    // The channel rows are released even when no file is open, so this also cleans up after a
    // failed Image_wopen_rgb.
    for (auto& row : image->channel_rows) {
        Image_release(row);
        row = nullptr;
    }
    // Returns 0 when no file was open or when closing it fails.
    if (!image->sgi_stream)
        return 0;
    int rc = iclose(image->sgi_stream);
    image->sgi_stream = nullptr;
    return rc == 0 ? 1 : 0;
}

int Image_write_rgba(Image* image, const char* path)
{
    if (!image || !image->pixels || !Image_wopen_rgb(image, path))
        return 0;
    bool ok = true;
    // Writes from the top row inside the margins down to margin_bottom, stopping at the first
    // failure.
    for (int row = image->height - 1 - image->margin_top; ok && row >= image->margin_bottom; --row)
        ok = Image_write_row_rgb(image, row);
    // The file is closed even after a failed row, and a failed close fails the whole write.
    if (!Image_close_rgb(image))
        ok = false;
    return ok ? 1 : 0;
}

int Image_write_rgb(Image* image, const char* path)
{
    // Reads the colour plane as a whole picture.
    if (!image || !image->pixels || !path || image->width < 1 || image->height < 1 ||
        image->rows_kept < image->height)
        return 0;
    // Two channels at full picture size; margins are not applied here.
    SgiImage* sgi = iopen(path, "w", SGI_TYPE_RLE | 1, 3, static_cast<unsigned>(image->width),
                          static_cast<unsigned>(image->height), 2);
    if (!sgi) {
        Report_out("Image_write_rgb: can't open '%s'\n", path);
        return 0;
    }
    size_t width = static_cast<size_t>(image->width);
    auto* rows = static_cast<uint16_t*>(Image_calloc(width * 2, sizeof(uint16_t)));
    if (!rows) {
        Report_out("Image_write_bw: can't alloc buffer\n");
        iclose(sgi);
        return 0;
    }
    bool ok = true;
    for (int y = 0; ok && y < image->height; ++y) {
        // Row y sits at y * width because every row is kept.
        const uint32_t* p = image->pixels + static_cast<size_t>(y) * width;
        for (size_t x = 0; x < width; ++x) {
            // The green byte is written as the first channel and alpha as the second. For a
            // picture made grey by Image_to_grey, green holds the grey value.
            rows[x] = (p[x] >> 8) & 0xFF;
            rows[width + x] = (p[x] >> 24) & 0xFF;
        }
        ok = putrow(sgi, rows, static_cast<unsigned>(y), 0) >= 0 &&
             putrow(sgi, rows + width, static_cast<unsigned>(y), 1) >= 0;
    }
    Image_release(rows);
    // A failed close fails the write even when every row was stored.
    if (iclose(sgi) != 0)
        ok = false;
    return ok ? 1 : 0;
}
