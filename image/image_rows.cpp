/*
 * Reads and writes PPM, CAZ, CAZN and ZBF pictures one row at a time through an Image record, and
 * merges grids of tile files into one file. Opening parses the header, checks the size against the
 * bytes left in the file, sizes the record, and stores the stream, data offset and bytes per file
 * pixel so that binary rows can be sought directly. Rows are counted from the bottom, but files
 * hold the top row first, so sequential reading and writing both run from row height-1 downwards.
 * Each row lands in slot row % rows_kept of the pixel, depth and normal planes. The public
 * per-format functions only forward to these shared routines with a RowFormat.
 */
#include "image/image_rows.h"

#include "image/image.h"
#include "image/image_file.h"
#include "image/regular_file.h"
#include "image/texture_path.h"
#include "report/report.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The enumerator order must match the order of the table in info(), which is indexed by the enum's
// numeric value.
enum class RowFormat { PPM, CAZ, CAZN, ZBF };

struct FormatInfo {
    // kind is the Image flag set on opening; pixel_bytes is the size of one pixel in the file: CAZ
    // 4 colour bytes plus a 4-byte float depth, CAZN those plus 3 normal bytes, ZBF the depth
    // alone. For PPM the value is replaced by one computed from the variant.
    const char* name;      // in messages: "ppm", "caz", ...
    const char* signature; // file signature of the own formats
    unsigned kind;
    int pixel_bytes;
};

const FormatInfo& info(RowFormat f)
{
    static const FormatInfo table[] = {
        {"ppm", "P", IMAGE_PPM, 3},
        {"caz", "CAZ", IMAGE_CAZ, 8},
        {"cazn", "CAZN", IMAGE_CAZN, 11},
        {"zbf", "ZBF", IMAGE_ZBF, 4},
    };
    return table[static_cast<int>(f)];
}

bool is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Assembles the bits in little-endian order whatever the host byte order is; memcpy moves the bits
// into the float without an aliasing cast.
float float_from_le(const uint8_t* p)
{
    uint32_t bits = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                    (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void float_to_le(float f, uint8_t* p)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    p[0] = static_cast<uint8_t>(bits);
    p[1] = static_cast<uint8_t>(bits >> 8);
    p[2] = static_cast<uint8_t>(bits >> 16);
    p[3] = static_cast<uint8_t>(bits >> 24);
}

// Returns -1 when the size cannot be known (a pipe or other non-regular file, or a failing ftell);
// callers then skip the truncation check.
int64_t bytes_left(FILE* file)
{
    struct stat st;
    if (::fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    long here = std::ftell(file);
    return here < 0 ? -1 : static_cast<int64_t>(st.st_size) - here;
}

bool ppm_ascii(const Image* image)
{
    return (image->kind & (IMAGE_PPM_P2 | IMAGE_PPM_P3)) != 0;
}

// Samples of one pixel in a PPM file: 1 grey, 3 colour.
int ppm_samples(const Image* image)
{
    return (image->kind & (IMAGE_PPM_P2 | IMAGE_PPM_P5)) ? 1 : 3;
}

// Opens for row reading from an open stream; closes it on failure.
int ropen_stream(Image* image, FILE* file, const char* path, int rows_kept, RowFormat format)
{
    const FormatInfo& f = info(format);
    // Every error return below goes through fail, so the stream is released on each path; on
    // success it is handed over to image->read_stream instead.
    auto fail = [&]() {
        std::fclose(file);
        return 0;
    };
    // Stays 0 for the CAZ, CAZN and ZBF formats, so the variant masks below only ever match PPM
    // files.
    unsigned variant = 0;
    int c;
    if (format == RowFormat::PPM) {
        if (std::fgetc(file) != 'P') {
            Image_message("error open ppm: file '%s' is no PPM image !!!\n", path);
            return fail();
        }
        c = std::fgetc(file);
        switch (c) {
        case '2': variant = IMAGE_PPM_P2; break;
        case '3': variant = IMAGE_PPM_P3; break;
        case '5': variant = IMAGE_PPM_P5; break;
        case '6': variant = IMAGE_PPM_P6; break;
        default:
            // Prints '?' in place of EOF or an unprintable byte, so the message stays readable.
            Image_message("error open ppm file '%s': ppmformat 'P%c' not supported !!!\n", path,
                          c == EOF || !std::isprint(c) ? '?' : c);
            return fail();
        }
    } else {
        // Compares the signature one character at a time. A CAZN file opened as CAZ passes "CAZ",
        // then fails the whitespace test below because the next byte is 'N'.
        for (const char* s = f.signature; *s; ++s) {
            if (std::fgetc(file) != *s) {
                if (format == RowFormat::ZBF)
                    Image_message("error open zbf: file '%s' is no ZBF file !!!\n", path);
                else
                    Image_message("error open %s: file '%s' is no %s image !!!\n", f.name, path, f.signature);
                return fail();
            }
        }
    }
    if (!is_space(std::fgetc(file))) {
        Image_message("error open file '%s' !!!\n", path);
        return fail();
    }
    // max_value stays 255 for the formats other than PPM, so scale_sample leaves their bytes
    // unchanged. The seven floats are split afterwards: the first four go to box and the last
    // three to point.
    int width = 0, height = 0, max_value = 255;
    float values[7] = {};
    File_skip_comments(file);
    bool ok = File_read_int(file, &width);
    File_skip_comments(file);
    ok = ok && File_read_int(file, &height);
    if (ok && format == RowFormat::PPM) {
        File_skip_comments(file);
        ok = File_read_int(file, &max_value);
        // Consumes exactly one separator, so binary samples begin at the very next byte.
        if (ok)
            std::fgetc(file); // the character that ends the maximum value
    } else if (ok) {
        File_skip_comments(file);
        for (float& v : values)
            ok = ok && File_read_float(file, &v);
    }
    if (!ok) {
        Image_message("error open %s: file '%s' has a damaged header !!!\n", f.name, path);
        return fail();
    }
    // The upper limit keeps height representable in the int16_t row_current and in the other
    // 16-bit fields derived from the size.
    if (width < 1 || height < 1 || width > INT16_MAX || height > INT16_MAX) {
        if (format == RowFormat::ZBF)
            Image_message("error open zbf: file '%s' wrong size %dx%d !!!\n", path, width, height);
        else
            Image_message("error open %s: file '%s' wrong image size %dx%d !!!\n", f.name, path, width, height);
        return fail();
    }
    // Can fail only for PPM, since the other formats keep the default of 255.
    if (max_value < 1 || max_value > 65535) {
        Image_message("error open ppm: file '%s' wrong maximum value %d !!!\n", path, max_value);
        return fail();
    }
    int pixel_bytes = f.pixel_bytes;
    if (format == RowFormat::PPM) {
        // For example, P6 with a maximum of 65535 gives 3 samples × 2 bytes = 6 bytes per pixel,
        // and P5 with a maximum of 255 gives 1 byte.
        pixel_bytes = (variant & (IMAGE_PPM_P2 | IMAGE_PPM_P5)) ? 1 : 3;
        if (max_value > 255)
            pixel_bytes *= 2; // binary samples of two bytes, most significant first
    }
    // The offset of the first pixel is stored in the int32_t data_offset and used later to seek to
    // rows.
    long offset = std::ftell(file);
    if (offset < 0 || offset > INT32_MAX) {
        Image_message("error open %s: file '%s' has a damaged header !!!\n", f.name, path);
        return fail();
    }
    // The whole picture must be in the file before memory is spent on it.
    int64_t left = bytes_left(file);
    int64_t pixels = static_cast<int64_t>(width) * height;
    int64_t needed = pixels * pixel_bytes;
    // ASCII data has no fixed width, so only a minimum is checked: each sample needs a digit and a
    // separator except the last. A 10x10 P3 image needs 100*3*2-1 = 599 bytes; a binary 10x10 P6
    // image needs 300.
    if (variant & (IMAGE_PPM_P2 | IMAGE_PPM_P3)) // at least a digit and a blank per sample
        needed = pixels * ((variant & IMAGE_PPM_P2) ? 1 : 3) * 2 - 1;
    if (left >= 0 && left < needed) {
        Image_message("error open %s: file '%s' is truncated !!!\n", f.name, path);
        return fail();
    }

    Image_set_flags(image, f.kind | variant);
    // With rows_kept below 1 the record holds the whole picture; otherwise it holds a ring of
    // rows_kept rows.
    int sized = rows_kept < 1 ? Image_size_set(image, width, height) : Image_size_set_rows(image, width, height, rows_kept);
    if (!sized) {
        Image_message("Image_size_set( %d, %d ) fails !!!\n", width, height);
        return fail();
    }
    // Replaces any stream the record was already reading, so the old one is not leaked.
    if (image->read_stream)
        std::fclose(image->read_stream);
    image->read_stream = file;
    std::snprintf(image->stream_name, sizeof image->stream_name, "%s", path);
    image->file_pixel_bytes = static_cast<int16_t>(pixel_bytes);
    image->max_value = max_value;
    image->data_offset = static_cast<int32_t>(offset);
    // Setting row_current to height makes row height-1 (the top row, which comes first in the
    // file) the next sequential row, so read_row reads it without seeking.
    image->row_current = static_cast<int16_t>(height);
    if (format != RowFormat::PPM) {
        std::memcpy(image->box, values, sizeof image->box);
        std::memcpy(image->point, values + 4, sizeof image->point);
    }
    return 1;
}

int ropen_path(Image* image, const char* path, int rows_kept, RowFormat format)
{
    if (!image || !path)
        return 0;
    // Always a read-only byte stream, whatever mode a caller names.
    FILE* file = File_fopen_regular(path, "rb");
    if (!file) {
        Image_message("can't open file '%s': %s !!!\n", path, File_error_text(errno));
        return 0;
    }
    return ropen_stream(image, file, path, rows_kept, format);
}

Image* open_new(const char* path, int rows_kept, RowFormat format)
{
    if (!path)
        return nullptr;
    Image* image = Image_new();
    if (!image) {
        Image_message("Image_new() fails !!!\n");
        return nullptr;
    }
    // Only CAZ and CAZN have a compressed form; other formats always take the direct path.
    const char* gz_suffix = format == RowFormat::CAZ ? ".caz.gz" : format == RowFormat::CAZN ? ".cazn.gz" : nullptr;
    int ok;
    if (gz_suffix && String_has_suffix(path, gz_suffix) && GzipPathGet()) {
        GzipTempCopy copy;
        // When the temporary copy or its fopen fails, ok becomes 0 and the new record is freed
        // below.
        FILE* file = copy.make(path) ? std::fopen(copy.path(), "rb") : nullptr;
        // The open stream keeps the unpacked bytes; the file itself goes now.
        copy.remove();
        ok = file ? ropen_stream(image, file, path, rows_kept, format) : 0;
    } else {
        ok = ropen_path(image, path, rows_kept, format);
    }
    // On any failure the caller gets only null; the record never escapes half-initialised.
    if (!ok) {
        Image_free(image);
        return nullptr;
    }
    return image;
}

int sample_error(Image* image, const char* format_name)
{
    Image_message("error read %s: file '%s' has a sample above its maximum value %d !!!\n", format_name,
                  image->stream_name, image->max_value);
    return 0;
}

int truncated(Image* image, const char* format_name, int row)
{
    Image_message("error read %s: file '%s' is truncated or damaged at row %d !!!\n", format_name, image->stream_name, row);
    return 0;
}

// Scales a sample to 0..255; false when it is above the maximum value.
inline bool scale_sample(unsigned s, const Image* image, uint32_t* out)
{
    // Example: with a maximum of 1023, sample 512 becomes 512*255/1023 = 127. The largest product,
    // 65535*255, fits in an unsigned value.
    unsigned max = static_cast<unsigned>(image->max_value);
    if (s > max)
        return false;
    *out = max == 255 ? s : s * 255u / max;
    return true;
}

int read_row(Image* image, int row, RowFormat format)
{
    if (!image || !image->read_stream || !image->pixels)
        return 0;
    if (row < 0 || row >= image->height)
        return 0;
    const FormatInfo& f = info(format);
    FILE* file = image->read_stream;
    bool ascii = format == RowFormat::PPM && ppm_ascii(image);
    // Only the row just below the last one read is read in sequence; any other row needs a seek.
    // ASCII samples vary in width, so an ASCII row cannot be located and is refused.
    if (row != image->row_current - 1) {
        if (ascii) {
            Image_message("Sorry, but reversing ASCII-ppm is not supported !!!\n");
            return 0;
        }
        // Rows are stored top first: with height 100, row 99 sits at data_offset and row 0 sits at
        // data_offset + 99*width*file_pixel_bytes.
        off_t at = static_cast<off_t>(image->data_offset) +
                   static_cast<off_t>(image->height - row - 1) * image->width * image->file_pixel_bytes;
        if (::fseeko(file, at, SEEK_SET) != 0)
            return truncated(image, f.name, row);
    }
    // With rows_kept 4, row 10 goes to slot 2, that is, pixels + 2*width. With rows_kept below 1
    // every row uses slot 0 of the planes.
    int rows = image->rows_kept < 1 ? 1 : image->rows_kept;
    size_t width = static_cast<size_t>(image->width);
    size_t slot = static_cast<size_t>(row % rows) * width;
    uint32_t* pixels = image->pixels + slot;

    if (ascii) {
        int samples = ppm_samples(image);
        for (size_t x = 0; x < width; ++x) {
            uint32_t v[3] = {};
            for (int s = 0; s < samples; ++s) {
                int value;
                File_skip_comments(file);
                if (!File_read_int(file, &value))
                    return truncated(image, f.name, row);
                if (!scale_sample(static_cast<unsigned>(value), image, &v[s]))
                    return sample_error(image, f.name);
            }
            if (samples == 1)
                v[1] = v[2] = v[0];
            // Packs red in the low byte, then green and blue, and sets alpha to 0xFF; a grey
            // sample fills all three colour bytes.
            pixels[x] = v[0] | (v[1] << 8) | (v[2] << 16) | 0xFF000000u;
        }
        // Recording the row lets the next call continue without seeking, which is the only way
        // ASCII rows can be read.
        image->row_current = static_cast<int16_t>(row);
        return 1;
    }

    size_t row_bytes = width * static_cast<size_t>(image->file_pixel_bytes);
    std::vector<uint8_t> buffer(row_bytes);
    if (std::fread(buffer.data(), 1, row_bytes, file) != row_bytes)
        return truncated(image, f.name, row);
    const uint8_t* p = buffer.data();
    switch (format) {
    case RowFormat::PPM: {
        int samples = ppm_samples(image);
        bool wide = image->max_value > 255;
        for (size_t x = 0; x < width; ++x) {
            uint32_t v[3] = {};
            for (int s = 0; s < samples; ++s) {
                // Two-byte samples are read most significant byte first: bytes 0x01 0x00 give 256.
                unsigned raw = wide ? (static_cast<unsigned>(p[0]) << 8 | p[1]) : p[0];
                p += wide ? 2 : 1;
                if (!scale_sample(raw, image, &v[s]))
                    return sample_error(image, f.name);
            }
            if (samples == 1)
                v[1] = v[2] = v[0];
            pixels[x] = v[0] | (v[1] << 8) | (v[2] << 16) | 0xFF000000u;
        }
        break;
    }
    case RowFormat::CAZ:
    case RowFormat::CAZN: {
        float* depth = image->depth + slot;
        uint8_t* normals = image->normals ? image->normals + slot * 3 : nullptr;
        for (size_t x = 0; x < width; ++x) {
            // The four colour bytes keep their file order from the low byte to the high byte;
            // scale_sample rejects bytes above max_value but otherwise leaves them unchanged,
            // since max_value is 255 here.
            uint32_t v[4];
            for (int s = 0; s < 4; ++s)
                if (!scale_sample(p[s], image, &v[s]))
                    return sample_error(image, f.name);
            pixels[x] = v[0] | (v[1] << 8) | (v[2] << 16) | (v[3] << 24);
            depth[x] = float_from_le(p + 4);
            // Normals are copied only for CAZN and only when the record has a normal plane;
            // otherwise the three bytes are skipped by the step below.
            if (format == RowFormat::CAZN && normals)
                std::memcpy(normals + 3 * x, p + 8, 3);
            // Steps by the stored pixel size, 8 for CAZ and 11 for CAZN, so the depth and normals
            // of the next pixel stay aligned.
            p += image->file_pixel_bytes;
        }
        break;
    }
    case RowFormat::ZBF: {
        // ZBF fills only the depth plane, yet the guard at the top still requires a pixel plane.
        float* depth = image->depth + slot;
        for (size_t x = 0; x < width; ++x, p += 4)
            depth[x] = float_from_le(p);
        break;
    }
    }
    image->row_current = static_cast<int16_t>(row);
    return 1;
}

// ---- writing ----

int written_width(const Image* image)
{
    // Margins are left out of written files: width 100 with left and right margins of 5 writes 90
    // pixels per row.
    return image->width - image->margin_left - image->margin_right;
}

int written_height(const Image* image)
{
    return image->height - image->margin_top - image->margin_bottom;
}

// PPM is always written as binary P6 with maximum 255. The other formats write the signature, the
// size, four box values and three point values, which read_row's opener parses back; %g keeps six
// significant digits.
int write_header(Image* image, RowFormat format)
{
    if (!image || !image->write_stream)
        return 0;
    int w = written_width(image), h = written_height(image);
    int n;
    if (format == RowFormat::PPM)
        n = std::fprintf(image->write_stream, "P6\n%d %d\n255\n", w, h);
    else
        n = std::fprintf(image->write_stream, "%s\n%d %d\n%g %g %g %g\n%g %g %g\n", info(format).signature, w, h,
                         image->box[0], image->box[1], image->box[2], image->box[3], image->point[0],
                         image->point[1], image->point[2]);
    // Returns 1 only when the header was printed and flushed.
    return n > 0 && std::fflush(image->write_stream) == 0;
}

int wopen(Image* image, const char* path, RowFormat format)
{
    if (!image)
        return 0;
    if (written_width(image) < 1 || written_height(image) < 1) {
        Report_out("Image_wopen_%s: nothing to write in '%s'\n", info(format).name, path ? path : "(stdout)");
        return 0;
    }
    // A null path writes to stdout, which is never closed here.
    FILE* file = path ? std::fopen(path, "wb") : stdout;
    if (!file) {
        Report_out("Image_wopen_%s: can't open '%s'\n", info(format).name, path);
        return 0;
    }
    // A previous output stream of the record is closed before being replaced, unless it is stdout.
    if (image->write_stream && image->write_stream != stdout)
        std::fclose(image->write_stream);
    image->write_stream = file;
    // When the header cannot be written, the new file is closed and write_stream cleared, so later
    // write_row calls fail at their first check.
    if (!write_header(image, format)) {
        Report_out("Image_wopen_%s: can't write '%s'\n", info(format).name, path ? path : "(stdout)");
        if (file != stdout)
            std::fclose(file);
        image->write_stream = nullptr;
        return 0;
    }
    return 1;
}

int write_row(Image* image, int row, RowFormat format)
{
    if (!image || !image->write_stream)
        return 0;
    // Rows count from the bottom: the margin_bottom lowest rows and the margin_top highest rows
    // are never written.
    if (row < image->margin_bottom || row >= image->height - image->margin_top || row < 0)
        return 0;
    // Each format needs its planes: PPM needs pixels, ZBF needs depth, CAZ needs both, and CAZN
    // also needs normals.
    if (!image->pixels && format != RowFormat::ZBF)
        return 0;
    if (!image->depth && format != RowFormat::PPM)
        return 0;
    if (!image->normals && format == RowFormat::CAZN)
        return 0;
    int rows = image->rows_kept < 1 ? 1 : image->rows_kept;
    size_t slot = static_cast<size_t>(row % rows) * static_cast<size_t>(image->width);
    int x0 = image->margin_left, x1 = image->width - image->margin_right;
    // PPM drops alpha and keeps 3 bytes per pixel; the others use the table, so a CAZN row 90
    // pixels wide takes 990 bytes.
    size_t pixel_bytes = format == RowFormat::PPM ? 3 : static_cast<size_t>(info(format).pixel_bytes);
    std::vector<uint8_t> buffer(static_cast<size_t>(x1 - x0) * pixel_bytes);
    uint8_t* p = buffer.data();
    for (int x = x0; x < x1; ++x) {
        size_t i = slot + static_cast<size_t>(x);
        if (format != RowFormat::ZBF) {
            uint32_t c = image->pixels[i];
            *p++ = static_cast<uint8_t>(c);
            *p++ = static_cast<uint8_t>(c >> 8);
            *p++ = static_cast<uint8_t>(c >> 16);
            if (format != RowFormat::PPM)
                *p++ = static_cast<uint8_t>(c >> 24);
        }
        if (format != RowFormat::PPM) {
            float_to_le(image->depth[i], p);
            p += 4;
        }
        if (format == RowFormat::CAZN) {
            std::memcpy(p, image->normals + 3 * i, 3);
            p += 3;
        }
    }
    if (std::fwrite(buffer.data(), 1, buffer.size(), image->write_stream) != buffer.size())
        return 0;
    // Flushing after each row pushes every written row out before the next one is prepared.
    return std::fflush(image->write_stream) == 0;
}

int close_output(Image* image)
{
    if (!image || !image->write_stream)
        return 0;
    FILE* file = image->write_stream;
    // The stream is cleared before closing, so the record never holds a closed stream even if the
    // close fails.
    image->write_stream = nullptr;
    if (file == stdout)
        return std::fflush(stdout) == 0;
    return std::fclose(file) == 0;
}

// Only PPM accepts a null path (stdout); the other formats require a file name and their planes
// before anything is opened.
int write_whole(Image* image, const char* path, RowFormat format)
{
    if (!image)
        return 0;
    switch (format) {
    case RowFormat::PPM:
        if (!image->pixels)
            return 0;
        break;
    case RowFormat::CAZ:
        if (!path || !image->pixels || !image->depth)
            return 0;
        break;
    case RowFormat::CAZN:
        if (!path || !image->pixels || !image->depth || !image->normals)
            return 0;
        break;
    case RowFormat::ZBF:
        if (!path || !image->depth)
            return 0;
        break;
    }
    if (!wopen(image, path, format))
        return 0;
    bool ok = true;
    // Writes from the top kept row down to margin_bottom, matching the top-first file order.
    // Height 10 with top margin 1 and bottom margin 2 writes rows 8 to 2, which is 7 rows.
    for (int row = image->height - 1 - image->margin_top; ok && row >= image->margin_bottom; --row)
        ok = write_row(image, row, format);
    // The output is closed even after a failed row, and a failed close also makes the result 0.
    if (!close_output(image))
        ok = false;
    if (!ok && path)
        Report_out("Image_write_%s: can't write '%s'\n", info(format).name, path);
    return ok ? 1 : 0;
}

} // namespace

// ---- header helpers ----

void File_skip_comments(FILE* file)
{
    // A '#' discards the rest of its line; the first other non-blank character is pushed back for
    // the number reader. Reaching EOF returns quietly.
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        if (c == '#') {
            while ((c = std::fgetc(file)) != EOF && c != '\n' && c != '\r')
                ;
            continue;
        }
        if (!is_space(c)) {
            std::ungetc(c, file);
            return;
        }
    }
}

// Accepts only unsigned decimal digits after blanks; a sign or another character is pushed back
// and 0 is returned.
int File_read_int(FILE* file, int* value)
{
    int c;
    while ((c = std::fgetc(file)) != EOF && is_space(c))
        ;
    if (c == EOF || !std::isdigit(c)) {
        if (c != EOF)
            std::ungetc(c, file);
        return 0;
    }
    long long v = 0;
    while (c != EOF && std::isdigit(c)) {
        // Ten or more digits clamp to 1000000000, which fits an int and fails every size and
        // maximum check. For example, "123456789012" reads as 1000000000.
        if (v < 100000000)
            v = v * 10 + (c - '0');
        else
            v = 1000000000; // far beyond every limit the readers accept
        c = std::fgetc(file);
    }
    if (c != EOF)
        std::ungetc(c, file);
    *value = static_cast<int>(v);
    return 1;
}

int File_read_float(FILE* file, float* value)
{
    // Reads one blank-delimited token of at most 63 characters. It fails when the token is empty
    // or longer, or when strtof does not use all of it: "1.5x" stops at 'x' and returns 0.
    int c;
    while ((c = std::fgetc(file)) != EOF && is_space(c))
        ;
    char text[64];
    size_t n = 0;
    while (c != EOF && !is_space(c) && n + 1 < sizeof text) {
        text[n++] = static_cast<char>(c);
        c = std::fgetc(file);
    }
    text[n] = '\0';
    // c is the one separator that ends the number: consumed.
    if (n == 0 || (c != EOF && !is_space(c)))
        return 0;
    char* end = nullptr;
    float v = std::strtof(text, &end);
    if (end != text + n)
        return 0;
    *value = v;
    return 1;
}

// ---- per format ----

int Image_ropen_ppm(Image* image, const char* path, const char* /*mode*/, int rows_kept)
{
    // The mode argument is ignored; every opener reads through ropen_path in read-only binary
    // mode.
    return ropen_path(image, path, rows_kept, RowFormat::PPM);
}
int Image_ropen_caz(Image* image, const char* path, const char* /*mode*/, int rows_kept)
{
    return ropen_path(image, path, rows_kept, RowFormat::CAZ);
}
int Image_ropen_cazn(Image* image, const char* path, const char* /*mode*/, int rows_kept)
{
    return ropen_path(image, path, rows_kept, RowFormat::CAZN);
}
int Image_ropen_zbf(Image* image, const char* path, const char* /*mode*/, int rows_kept)
{
    return ropen_path(image, path, rows_kept, RowFormat::ZBF);
}

Image* Image_open_ppm(const char* path, const char* /*mode*/, int rows_kept)
{
    // Creates a new record, or returns null after freeing it when opening fails.
    return open_new(path, rows_kept, RowFormat::PPM);
}
Image* Image_open_caz(const char* path, const char* /*mode*/, int rows_kept)
{
    return open_new(path, rows_kept, RowFormat::CAZ);
}
Image* Image_open_cazn(const char* path, const char* /*mode*/, int rows_kept)
{
    return open_new(path, rows_kept, RowFormat::CAZN);
}
Image* Image_open_zbf(const char* path, const char* /*mode*/, int rows_kept)
{
    return open_new(path, rows_kept, RowFormat::ZBF);
}

int Image_read_row_ppm(Image* image, int row)
{
    return read_row(image, row, RowFormat::PPM);
}
int Image_read_row_caz(Image* image, int row)
{
    return read_row(image, row, RowFormat::CAZ);
}
int Image_read_row_cazn(Image* image, int row)
{
    return read_row(image, row, RowFormat::CAZN);
}
int Image_read_row_zbf(Image* image, int row)
{
    return read_row(image, row, RowFormat::ZBF);
}

void Image_read_close(Image* image)
{
    // Only the stream and its name are cleared; the pixel, depth and normal planes stay in the
    // record.
    if (image && image->read_stream) {
        std::fclose(image->read_stream);
        image->read_stream = nullptr;
        image->stream_name[0] = '\0';
    }
}

int Image_wopen_ppm(Image* image, const char* path)
{
    return wopen(image, path, RowFormat::PPM);
}
int Image_wopen_caz(Image* image, const char* path)
{
    return wopen(image, path, RowFormat::CAZ);
}
int Image_wopen_cazn(Image* image, const char* path)
{
    return wopen(image, path, RowFormat::CAZN);
}
int Image_wopen_zbf(Image* image, const char* path)
{
    return wopen(image, path, RowFormat::ZBF);
}

int Image_write_header_ppm(Image* image)
{
    return write_header(image, RowFormat::PPM);
}
int Image_write_header_caz(Image* image)
{
    return write_header(image, RowFormat::CAZ);
}
int Image_write_header_cazn(Image* image)
{
    return write_header(image, RowFormat::CAZN);
}
int Image_write_header_zbf(Image* image)
{
    return write_header(image, RowFormat::ZBF);
}

int Image_write_row_ppm(Image* image, int row)
{
    return write_row(image, row, RowFormat::PPM);
}
int Image_write_row_caz(Image* image, int row)
{
    return write_row(image, row, RowFormat::CAZ);
}
int Image_write_row_cazn(Image* image, int row)
{
    return write_row(image, row, RowFormat::CAZN);
}
int Image_write_row_zbf(Image* image, int row)
{
    return write_row(image, row, RowFormat::ZBF);
}

// Closing is the same for every format: stdout is flushed, any other file is closed.
int Image_close_ppm(Image* image)
{
    return close_output(image);
}
int Image_close_caz(Image* image)
{
    return close_output(image);
}
int Image_close_cazn(Image* image)
{
    return close_output(image);
}
int Image_close_zbf(Image* image)
{
    return close_output(image);
}

int Image_write_ppm(Image* image, const char* path)
{
    return write_whole(image, path, RowFormat::PPM);
}
int Image_write_caz(Image* image, const char* path)
{
    return write_whole(image, path, RowFormat::CAZ);
}
int Image_write_cazn(Image* image, const char* path)
{
    return write_whole(image, path, RowFormat::CAZN);
}
int Image_write_zbf(Image* image, const char* path)
{
    return write_whole(image, path, RowFormat::ZBF);
}

// ---- tile merging ----

namespace {

// Lets ImagePtr release tiles and outputs with Image_free on every return path.
struct ImageDeleter {
    void operator()(Image* image) const { Image_free(image); }
};
using ImagePtr = std::unique_ptr<Image, ImageDeleter>;

bool tiles_valid(const char* const* tiles, int nx, int ny)
{
    if (!tiles || nx < 1 || ny < 1)
        return false;
    // The count nx * ny is computed in long, and every name in it must be non-null.
    for (long i = 0; i < static_cast<long>(nx) * ny; ++i)
        if (!tiles[i])
            return false;
    return true;
}

// Tile size of the grid from its first tile; 0 after a message.
int first_tile_size(const char* const* tiles, unsigned kind, int* tw, int* th)
{
    // Opens the first tile with one kept row only to learn its size; the tile is freed on return.
    ImagePtr first(Image_read_as(tiles[0], "r", 1, kind));
    if (!first) {
        Image_message("can't open tile-file '%s'\n", tiles[0]);
        return 0;
    }
    *tw = first->width;
    *th = first->height;
    return 1;
}

// Steps 3 to 5 of a merge: the output is sized and of the tiles' kind.
int merge_into(Image* output, const char* path, const char* const* tiles, int nx, int ny, bool copy_depth,
               bool announce)
{
    // merge() sized the output to exactly nx tiles by ny tiles, so these divisions give back the
    // tile size.
    int tw = output->width / nx, th = output->height / ny;
    if (!Image_wopen(output, path)) {
        Image_message("can't open file '%s'\n", path ? path : "(stdout)");
        return 0;
    }
    unsigned kind = Image_kind_get(output);
    bool ok = true;
    // Tile rows are listed bottom first, so j = ny-1 is the top tile row and is written first,
    // matching the top-first file order.
    for (int j = ny - 1; ok && j >= 0; --j) {
        std::vector<ImagePtr> row_tiles;
        for (int k = 0; k < nx; ++k) {
            const char* name = tiles[static_cast<long>(j) * nx + k];
            if (announce)
                Report_out("i: %d j: %d %s\n", k, ny - 1 - j, name);
            ImagePtr tile(Image_read_as(name, "r", 1, kind));
            if (!tile) {
                Image_message("can't open tile-file '%s'\n", name);
                ok = false;
                break;
            }
            // Every tile must match the first tile's size, or the column offsets and output row
            // numbers below would be wrong.
            if (tile->width != tw || tile->height != th) {
                Image_message("tile-file '%s' is %dx%d, not %dx%d like the first tile !!!\n", name, tile->width,
                              tile->height, tw, th);
                ok = false;
                break;
            }
            row_tiles.push_back(std::move(tile));
        }
        // Each tile keeps one row, so Image_read_row puts row r at the start of its planes; the
        // rows are copied side by side into the output's single slot at column k*tw.
        for (int r = th - 1; ok && r >= 0; --r) {
            for (int k = 0; ok && k < nx; ++k) {
                Image* tile = row_tiles[k].get();
                if (!Image_read_row(tile, r)) {
                    ok = false;
                    break;
                }
                size_t out = static_cast<size_t>(k) * tw;
                if (tile->pixels)
                    std::memcpy(output->pixels + out, tile->pixels, static_cast<size_t>(tw) * sizeof(uint32_t));
                // Depth and normals are copied only when copy_depth is set and both the tile and
                // the output have that plane.
                if (copy_depth && tile->depth && output->depth)
                    std::memcpy(output->depth + out, tile->depth, static_cast<size_t>(tw) * sizeof(float));
                if (copy_depth && tile->normals && output->normals)
                    std::memcpy(output->normals + out * 3, tile->normals, static_cast<size_t>(tw) * 3);
            }
            // Output row number: with th 50, tile row j 1 and tile row r 49, row 99 is written.
            if (ok && !Image_write_row(output, j * th + r)) {
                Image_message("can't write file '%s'\n", path ? path : "(stdout)");
                ok = false;
            }
        }
    }
    // The output is closed on every path, and a failed close also counts as a failure.
    if (!Image_close(output))
        ok = false;
    if (!ok && path)
        ::unlink(path); // no half-merged picture left behind
    return ok ? 1 : 0;
}

int merge(const char* path, const char* const* tiles, int nx, int ny, unsigned kind, bool copy_depth)
{
    if (!tiles_valid(tiles, nx, ny))
        return 0;
    int tw, th;
    if (!first_tile_size(tiles, kind, &tw, &th))
        return 0;
    ImagePtr output(Image_new());
    // The sizes are multiplied in long and checked before being narrowed: tw 20000 with nx 2 gives
    // 40000, which is rejected.
    long total_w = static_cast<long>(tw) * nx, total_h = static_cast<long>(th) * ny;
    if (output)
        Image_set_flags(output.get(), kind);
    if (!output || total_w > INT16_MAX || total_h > INT16_MAX ||
        !Image_size_set_rows(output.get(), static_cast<int>(total_w), static_cast<int>(total_h), 1)) {
        // The allocation message differs only by the kind being merged.
        Image_message(kind == IMAGE_CAZ ? "can't malloc tiled image !!!\n" : "cant'alloc tiled image !!!\n");
        return 0;
    }
    return merge_into(output.get(), path, tiles, nx, ny, copy_depth, false);
}

} // namespace

int Image_tiles_merge(const char* path, const char* const* tiles, int nx, int ny)
{
    // PPM merges copy colour only; CAZ merges below also copy depth.
    return merge(path, tiles, nx, ny, IMAGE_PPM, false);
}

int Image_tiles_merge_kind(const char* path, const char* const* tiles, int nx, int ny)
{
    return merge(path, tiles, nx, ny, IMAGE_CAZ, true);
}

namespace {

// The output of a typed merge: nx x ny tiles of the first tile's size.
int merge_kind_typed(const char* path, const char* const* tiles, int nx, int ny, unsigned kind)
{
    if (!tiles_valid(tiles, nx, ny))
        return 0;
    int tw, th;
    if (!first_tile_size(tiles, kind, &tw, &th))
        return 0;
    // Image_tiles_merge_typed takes ownership of the output, so it is freed by hand only on the
    // failure path here.
    Image* output = Image_new();
    long total_w = static_cast<long>(tw) * nx, total_h = static_cast<long>(th) * ny;
    if (output)
        Image_set_flags(output, kind);
    if (!output || total_w > INT16_MAX || total_h > INT16_MAX ||
        !Image_size_set_rows(output, static_cast<int>(total_w), static_cast<int>(total_h), 1)) {
        Image_message("cant'alloc tiled image !!!\n");
        Image_free(output);
        return 0;
    }
    return Image_tiles_merge_typed(output, path, tiles, nx, ny);
}

} // namespace

int Image_tiles_merge_zbf(const char* path, const char* const* tiles, int nx, int ny)
{
    return merge_kind_typed(path, tiles, nx, ny, IMAGE_ZBF);
}

int Image_tiles_merge_cazn(const char* path, const char* const* tiles, int nx, int ny)
{
    return merge_kind_typed(path, tiles, nx, ny, IMAGE_CAZN);
}

int Image_tiles_merge_rgb(const char* path, const char* const* tiles, int nx, int ny)
{
    if (!tiles_valid(tiles, nx, ny))
        return 0;
    // SGI files have no row reader: every tile is read whole.
    std::vector<ImagePtr> parts;
    int tw = 0, th = 0;
    // Every tile is loaded whole and all of them stay in memory until the merge ends.
    for (int i = 0; i < nx * ny; ++i) {
        ImagePtr part(Image_new());
        if (!part || !Image_load_rgb(part.get(), tiles[i])) {
            Image_message("can't open file '%s'\n", tiles[i]);
            return 0;
        }
        if (i == 0) {
            tw = part->width;
            th = part->height;
        } else if (part->width != tw || part->height != th) {
            Image_message("tile '%s' differs in size !!!\n", tiles[i]);
            return 0;
        }
        parts.push_back(std::move(part));
    }
    const long total_w = static_cast<long>(tw) * nx, total_h = static_cast<long>(th) * ny;
    ImagePtr output(Image_new());
    if (!output || total_w > INT16_MAX || total_h > INT16_MAX ||
        !Image_size_set_rows(output.get(), static_cast<int>(total_w), static_cast<int>(total_h), 1)) {
        Image_message("cant'alloc tiled image !!!\n");
        return 0;
    }
    if (!Image_wopen_rgb(output.get(), path))
        return 0;
    bool ok = true;
    for (int row = static_cast<int>(total_h) - 1; ok && row >= 0; --row) {
        // ty counts tile rows from the bottom, matching the order of the tile list: with th 50,
        // output row 120 is row 20 of tile row 2.
        const int ty = row / th, y = row % th;
        for (int tx = 0; tx < nx; ++tx) {
            const Image* part = parts[static_cast<size_t>(ty * nx + tx)].get();
            std::copy(part->pixels + static_cast<size_t>(y) * tw, part->pixels + static_cast<size_t>(y + 1) * tw,
                      output->pixels + static_cast<size_t>(tx) * tw);
        }
        ok = Image_write_row_rgb(output.get(), row);
    }
    // Image_close_rgb is evaluated before ok, so the output is closed even after a failed row.
    return Image_close_rgb(output.get()) && ok ? 1 : 0;
}

int Image_tiles_merge_typed(Image* output, const char* path, const char* const* tiles, int nx, int ny)
{
    // Ownership is taken at once, so the output is freed even when the checks below reject the
    // call.
    ImagePtr owned(output);
    // Requiring at least nx by ny pixels keeps the tile size computed in merge_into at 1 or more.
    if (!output || !tiles_valid(tiles, nx, ny) || output->width < nx || output->height < ny)
        return 0;
    return merge_into(output, path, tiles, nx, ny, true, true);
}
