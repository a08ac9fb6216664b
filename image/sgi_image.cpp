/*
 * Reads and writes SGI image rows through an SgiImage that holds the header in host order, the
 * descriptor, a cached file position and, for run-length files, tables of row offsets and lengths.
 * When reading, iopen or iopen_fd decodes the header, swaps it if the magic is byte-reversed, and
 * loads the tables. When writing, they put down a placeholder header and keep the tables in
 * memory. getrow and putrow find a row with img_seek and convert between 16-bit samples and the
 * stored form in the scratch buffer. iclose comes last: for a written file it writes the final
 * header and tables, then it closes the descriptor and frees the record.
 */
#include "image/sgi_image.h"

#include "image/regular_file.h"
#include "report/report.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every allocation and release in this file goes through these three pointers, which
// iset_memory_hooks replaces.
Sgi_calloc_fn g_calloc = std::calloc;
Sgi_malloc_fn g_malloc = std::malloc;
Sgi_free_fn g_free = std::free;
Sgi_message_fn g_message_hook = nullptr;

// Formats into a fixed buffer, so longer text is cut at 2047 characters, then passes it to the
// hook when one is set, else to the report as an error.
void sgi_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void sgi_message(const char* format, ...)
{
    char text[2048];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (g_message_hook)
        g_message_hook(text);
    else
        Report_text(REPORT_ERR, text);
}

bool host_is_little_endian()
{
    // The first byte in memory of the value 1 is 1 only on a host that stores the least
    // significant byte first.
    const uint16_t probe = 1;
    uint8_t first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

unsigned storage_of(const SgiImage* image)
{
    // With type 0x0102 this gives SGI_TYPE_RLE, and bpp_of gives 2.
    return image->type & 0xFF00;
}

unsigned bpp_of(const SgiImage* image)
{
    return image->type & 0x00FF;
}

size_t table_entries(const SgiImage* image)
{
    // Rows per channel times channels: the length of each run-length table.
    return static_cast<size_t>(image->ysize) * static_cast<size_t>(image->zsize);
}

// Table slot of row y of channel z (y and z already checked by img_seek).
size_t table_index(const SgiImage* image, unsigned y, unsigned z)
{
    // Rows of a 3-dimensional image lie channel after channel: with ysize 4, row 1 of channel 2 is
    // slot 1 + 2 * 4 = 9.
    switch (image->dim) {
    case 1: return 0;
    case 2: return y;
    default: return y + static_cast<size_t>(z) * image->ysize;
    }
}

void release(SgiImage* image)
{
    if (!image)
        return;
    // Also used for records that failed part way through an open, whose buffers may still be null.
    g_free(image->scratch);
    g_free(image->row_start);
    g_free(image->row_size);
    g_free(image);
}

// Reads exactly n bytes at the cached position; keeps the cache in step.
bool read_bytes(SgiImage* image, void* buffer, size_t n)
{
    auto* p = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    // Short reads are continued and EINTR is retried; reaching end of file before n bytes is a
    // failure. On failure the cache becomes -1, so the next seek_to does a real lseek.
    while (done < n) {
        ssize_t got = ::read(image->file, p + done, n - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            image->offset = -1;
            return false;
        }
        done += static_cast<size_t>(got);
    }
    if (image->offset >= 0)
        image->offset += static_cast<int64_t>(n);
    return true;
}

bool write_bytes(SgiImage* image, const void* buffer, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    // Same loop as read_bytes, with the same handling of the cached position.
    while (done < n) {
        ssize_t put = ::write(image->file, p + done, n - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            image->offset = -1;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    if (image->offset >= 0)
        image->offset += static_cast<int64_t>(n);
    return true;
}

bool seek_to(SgiImage* image, int64_t position)
{
    // Rows of a verbatim file follow each other, so reading them in order needs no lseek calls.
    if (image->offset == position)
        return true;
    if (::lseek(image->file, static_cast<off_t>(position), SEEK_SET) != static_cast<off_t>(position)) {
        image->offset = -1;
        return false;
    }
    image->offset = position;
    return true;
}

// The header as it stands in the file: fields in the record's byte order
// (reversed when swap is set), unused bytes zero.
void header_encode(const SgiImage* image, uint8_t out[SGI_HEADER_SIZE])
{
    // Swapping a copy leaves the record's fields in host order for later use.
    SgiImage copy = *image;
    if (copy.swap)
        img_swap_header(&copy);
    // Offsets follow the 512-byte header layout; bytes 108 to 511 stay zero.
    std::memset(out, 0, SGI_HEADER_SIZE);
    std::memcpy(out + 0, &copy.magic, 2);
    std::memcpy(out + 2, &copy.type, 2);
    std::memcpy(out + 4, &copy.dim, 2);
    std::memcpy(out + 6, &copy.xsize, 2);
    std::memcpy(out + 8, &copy.ysize, 2);
    std::memcpy(out + 10, &copy.zsize, 2);
    std::memcpy(out + 12, &copy.min, 4);
    std::memcpy(out + 16, &copy.max, 4);
    std::memcpy(out + 20, &copy.wastebytes, 4);
    std::memcpy(out + 24, copy.name, 80);
    std::memcpy(out + 104, &copy.colormap, 4);
}

void header_decode(SgiImage* image, const uint8_t in[SGI_HEADER_SIZE])
{
    std::memcpy(&image->magic, in + 0, 2);
    std::memcpy(&image->type, in + 2, 2);
    std::memcpy(&image->dim, in + 4, 2);
    std::memcpy(&image->xsize, in + 6, 2);
    std::memcpy(&image->ysize, in + 8, 2);
    std::memcpy(&image->zsize, in + 10, 2);
    std::memcpy(&image->min, in + 12, 4);
    std::memcpy(&image->max, in + 16, 4);
    std::memcpy(&image->wastebytes, in + 20, 4);
    std::memcpy(image->name, in + 24, 80);
    // The name is forced to end within its 80 bytes even if the file's name does not.
    image->name[79] = '\0';
    std::memcpy(&image->colormap, in + 104, 4);
}

bool scratch_alloc(SgiImage* image)
{
    // Room for the longest encoding of a row: every sample a run of its own
    // (two values per sample) at two bytes per value, plus terminators.
    image->scratch_bytes = (static_cast<size_t>(image->xsize) + image->xsize / 64 + 16) * 4;
    image->scratch = static_cast<uint8_t*>(g_malloc(image->scratch_bytes));
    return image->scratch != nullptr;
}

void row_min_max(SgiImage* image, const uint16_t* samples)
{
    // Folds the row into the running minimum and maximum that iclose writes into the header.
    for (unsigned i = 0; i < image->xsize; ++i) {
        image->min = std::min<uint32_t>(image->min, samples[i]);
        image->max = std::max<uint32_t>(image->max, samples[i]);
    }
}

// path is null for a descriptor the caller opened: the caller closes it
// when the open fails.
SgiImage* open_write(int file, const char* path, unsigned type, unsigned dim, unsigned xsize, unsigned ysize,
                     unsigned zsize)
{
    auto* image = static_cast<SgiImage*>(g_calloc(1, sizeof(SgiImage)));
    if (!image) {
        sgi_message("iopen: error on image struct alloc\n");
        if (path)
            ::close(file);
        return nullptr;
    }
    image->file = file;
    image->swap = host_is_little_endian() ? 1 : 0; // files are most significant byte first
    image->magic = SGI_MAGIC;
    image->type = static_cast<uint16_t>(type);
    image->xsize = static_cast<uint16_t>(xsize);
    // Sizes beyond the dimension are forced to 1, and dim is then taken from the sizes: dim 3 with
    // zsize 1 becomes dim 2, and dim 2 with ysize 1 becomes dim 1.
    image->ysize = static_cast<uint16_t>(dim > 1 ? ysize : 1);
    image->zsize = static_cast<uint16_t>(dim > 2 ? zsize : 1);
    if (image->ysize == 1 && image->zsize == 1)
        image->dim = 1;
    else if (image->zsize == 1)
        image->dim = 2;
    else
        image->dim = 3;
    // min starts high so that the first row written lowers it.
    image->min = 10000000;
    image->max = 0;
    std::snprintf(image->name, sizeof image->name, "no name");
    image->offset = 0;

    // This header is a placeholder that moves the position to 512; iclose writes over it with the
    // final min, max and wastebytes.
    uint8_t header[SGI_HEADER_SIZE];
    header_encode(image, header);
    if (!write_bytes(image, header, sizeof header)) {
        sgi_message("iopen: error on write of image header\n");
        if (path)
            ::close(file);
        release(image);
        return nullptr;
    }
    image->flags = SGI_WRITE;
    if (storage_of(image) == SGI_TYPE_RLE) {
        size_t n = table_entries(image);
        image->row_start = static_cast<uint32_t*>(g_malloc(n * sizeof(uint32_t)));
        image->row_size = static_cast<uint32_t*>(g_malloc(n * sizeof(uint32_t)));
        if (!image->row_start || !image->row_size) {
            sgi_message("iopen: error on table alloc\n");
            if (path)
                ::close(file);
            release(image);
            return nullptr;
        }
        // 0xFFFFFFFF marks a row never written, for getrow, img_row_end and the waste count in
        // putrow.
        for (size_t i = 0; i < n; ++i) {
            image->row_start[i] = 0;
            image->row_size[i] = 0xFFFFFFFFu;
        }
        // Run-length rows are appended after the header and room for both tables, at 4 bytes per
        // slot each: 300 slots put the first row at 512 + 2400 = 2912.
        image->rle_end = static_cast<uint32_t>(SGI_HEADER_SIZE + 8 * n);
    }
    if (!scratch_alloc(image)) {
        sgi_message("iopen: error on tmpbuf alloc %d\n", static_cast<int>(image->xsize));
        if (path)
            ::close(file);
        release(image);
        return nullptr;
    }
    seek_to(image, SGI_HEADER_SIZE);
    return image;
}

SgiImage* open_read(int file, bool owned)
{
    auto* image = static_cast<SgiImage*>(g_calloc(1, sizeof(SgiImage)));
    if (!image) {
        sgi_message("iopen: error on image struct alloc\n");
        if (owned)
            ::close(file);
        return nullptr;
    }
    image->file = file;
    image->offset = 0;
    struct stat st;
    // -1 when fstat fails, which skips the size check on the tables below.
    image->file_size = ::fstat(file, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
    // Closes only a descriptor that this file opened, and frees the record.
    auto fail = [&](const char* text) -> SgiImage* {
        sgi_message("%s", text);
        if (owned)
            ::close(file);
        release(image);
        return nullptr;
    };
    uint8_t header[SGI_HEADER_SIZE];
    if (!read_bytes(image, header, sizeof header))
        return fail("iopen: error on read of image header\n");
    header_decode(image, header);
    // 55809 is 474 with its two bytes exchanged, so the file was written in the other byte order
    // and the whole header is swapped to host order.
    if (image->magic == 55809) {
        image->swap = 1;
        img_swap_header(image);
    }
    if (image->magic != SGI_MAGIC) {
        sgi_message("iopen: bad magic in image file %x\n", image->magic);
        if (owned)
            ::close(file);
        release(image);
        return nullptr;
    }
    image->flags = SGI_READ;
    if (storage_of(image) == SGI_TYPE_RLE) {
        size_t n = table_entries(image);
        size_t bytes = n * sizeof(uint32_t);
        // Both tables must lie in the file before they are worth allocating.
        if (image->file_size >= 0 && static_cast<int64_t>(SGI_HEADER_SIZE + 2 * bytes) > image->file_size)
            return fail("iopen: error on read of rowstart\n");
        // One byte is requested when the tables are empty, so that a null result can only mean an
        // allocation failure.
        image->row_start = static_cast<uint32_t*>(g_malloc(bytes ? bytes : 1));
        image->row_size = static_cast<uint32_t*>(g_malloc(bytes ? bytes : 1));
        if (!image->row_start || !image->row_size)
            return fail("iopen: error on table alloc\n");
        if (!seek_to(image, SGI_HEADER_SIZE) || !read_bytes(image, image->row_start, bytes))
            return fail("iopen: error on read of rowstart\n");
        if (!read_bytes(image, image->row_size, bytes))
            return fail("iopen: error on read of rowsize\n");
        // Both tables are read in file order and turned to host order once, here.
        if (image->swap) {
            img_swap_longs(image->row_start, bytes);
            img_swap_longs(image->row_size, bytes);
        }
    }
    if (!scratch_alloc(image)) {
        sgi_message("iopen: error on tmpbuf alloc %d\n", static_cast<int>(image->xsize));
        if (owned)
            ::close(file);
        release(image);
        return nullptr;
    }
    return image;
}

template <typename In>
int compact(const In* in, uint8_t* out, int obpp, int n)
{
    int o = 0;
    // Writes one value as a byte or as a 16-bit host-order value; o counts output values, not
    // bytes.
    auto put = [&](unsigned value) {
        if (obpp == 1) {
            out[o++] = static_cast<uint8_t>(value);
        } else {
            uint16_t v = static_cast<uint16_t>(value);
            std::memcpy(out + 2 * o, &v, 2);
            ++o;
        }
    };
    // Each pass first emits a literal stretch that ends two samples before the next three equal
    // samples or at the end of the row, then a repeat run starting where the literal stretch
    // ended. Each code carries a count of at most 126; a code with bit 0x80 is a literal run
    // followed by that many values, and any other code is followed by one repeated value. A 0 ends
    // the row.
    int i = 0;
    while (i < n) {
        int start = i;
        i += 2;
        while (i < n && (in[i - 2] != in[i - 1] || in[i - 1] != in[i]))
            ++i;
        i -= 2;
        int count = i - start;
        while (count > 0) {
            int todo = std::min(count, 126);
            count -= todo;
            put(0x80u | static_cast<unsigned>(todo));
            while (todo--)
                put(in[start++]);
        }
        start = i;
        // For 5 5 5 7 the literal stretch is empty, 5 repeats 3 times and 7 once, giving 3 5 1 7 0
        // and a return of 5.
        In value = in[i++];
        while (i < n && in[i] == value)
            ++i;
        count = i - start;
        while (count > 0) {
            int todo = std::min(count, 126);
            count -= todo;
            put(static_cast<unsigned>(todo));
            put(value);
        }
    }
    put(0);
    return o;
}

} // namespace

void iset_memory_hooks(Sgi_calloc_fn zeroing, Sgi_malloc_fn plain, Sgi_free_fn release_fn)
{
    g_calloc = zeroing ? zeroing : std::calloc;
    g_malloc = plain ? plain : std::malloc;
    g_free = release_fn ? release_fn : std::free;
}

void iset_message_hook(Sgi_message_fn hook)
{
    g_message_hook = hook;
}

void img_swap_shorts(void* buffer, size_t bytes)
{
    auto* p = static_cast<uint8_t*>(buffer);
    // A trailing odd byte is left as it is; img_swap_longs likewise leaves up to three trailing
    // bytes.
    for (size_t i = 0; i + 1 < bytes; i += 2)
        std::swap(p[i], p[i + 1]);
}

void img_swap_longs(void* buffer, size_t bytes)
{
    auto* p = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i + 3 < bytes; i += 4) {
        std::swap(p[i], p[i + 3]);
        std::swap(p[i + 1], p[i + 2]);
    }
}

void img_swap_header(SgiImage* image)
{
    // The name is plain bytes and needs no swap; the same call converts file order to host order
    // and back.
    img_swap_shorts(&image->magic, 2);
    img_swap_shorts(&image->type, 2);
    img_swap_shorts(&image->dim, 2);
    img_swap_shorts(&image->xsize, 2);
    img_swap_shorts(&image->ysize, 2);
    img_swap_shorts(&image->zsize, 2);
    img_swap_longs(&image->min, 4);
    img_swap_longs(&image->max, 4);
    img_swap_longs(&image->wastebytes, 4);
    img_swap_longs(&image->colormap, 4);
}

SgiImage* iopen(const char* path, const char* mode, unsigned type, unsigned dim, unsigned xsize, unsigned ysize,
                unsigned zsize)
{
    if (!path || !mode)
        return nullptr;
    if (mode[0] == 'w') {
        // Writing opens read-write, creating the file with mode 0666 before umask and truncating
        // it; w+ is refused.
        if (mode[1] == '+') {
            sgi_message("iopen: read/write mode not supported\n");
            return nullptr;
        }
        int file = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (file < 0) {
            sgi_message("iopen: can't open output file %s\n", path);
            return nullptr;
        }
        return open_write(file, path, type, dim, xsize, ysize, zsize);
    }
    if (mode[1] == '+') {
        sgi_message("iopen: read/write mode not supported\n");
        return nullptr;
    }
    // Any mode other than w reads, and File_open_regular refuses anything but a regular file,
    // leaving the reason in errno.
    int file = File_open_regular(path);
    if (file < 0)
        return nullptr;
    return open_read(file, true);
}

SgiImage* iopen_fd(int file, const char* mode, unsigned type, unsigned dim, unsigned xsize, unsigned ysize,
                   unsigned zsize)
{
    if (file < 0 || !mode)
        return nullptr;
    // mode[0] is tested first so that an empty mode is not read past its end.
    if (mode[0] && mode[1] == '+') {
        sgi_message("iopen: read/write mode not supported\n");
        return nullptr;
    }
    if (mode[0] == 'w') {
        // The caller's descriptor is emptied and rewound, as O_TRUNC does in iopen. If the open
        // fails it stays open; once an open succeeds, iclose closes it.
        if (::ftruncate(file, 0) != 0 || ::lseek(file, 0, SEEK_SET) != 0) {
            sgi_message("iopen: can't open output file %s\n", "(descriptor)");
            return nullptr;
        }
        return open_write(file, nullptr, type, dim, xsize, ysize, zsize);
    }
    if (::lseek(file, 0, SEEK_SET) != 0)
        return nullptr;
    return open_read(file, false);
}

int64_t img_seek(SgiImage* image, unsigned y, unsigned z)
{
    // Indexes beyond the dimension are ignored rather than refused: on a 1-dimensional image y and
    // z are both taken as 0.
    if (image->dim == 1)
        y = 0;
    if (image->dim <= 2)
        z = 0;
    if (y >= image->ysize || z >= image->zsize) {
        sgi_message("img_seek: row number out of range\n");
        return -1;
    }
    image->x = 0;
    image->y = static_cast<int>(y);
    image->z = static_cast<int>(z);
    int64_t position;
    if (image->dim < 1 || image->dim > 3) {
        sgi_message("img_seek: weird dim\n");
        return -1;
    }
    switch (storage_of(image)) {
    case SGI_TYPE_RLE:
        position = image->row_start[table_index(image, y, z)];
        break;
    case SGI_TYPE_VERBATIM:
        // Verbatim rows have a fixed size and follow slot order: with xsize 100 and one byte per
        // sample, slot 9 starts at 512 + 900 = 1412.
        position = SGI_HEADER_SIZE + static_cast<int64_t>(table_index(image, y, z)) * image->xsize *
                                         static_cast<int64_t>(bpp_of(image));
        break;
    default:
        sgi_message("img_seek: weird image type\n");
        return -1;
    }
    if (!seek_to(image, position))
        return -1;
    return position;
}

int64_t img_row_end(const SgiImage* image, unsigned y, unsigned z)
{
    if (!image || image->dim < 1 || image->dim > 3)
        return -1;
    if (image->dim == 1)
        y = 0;
    if (image->dim <= 2)
        z = 0;
    if (y >= image->ysize || z >= image->zsize)
        return -1;
    size_t index = table_index(image, y, z);
    switch (storage_of(image)) {
    case SGI_TYPE_VERBATIM: {
        int64_t row_bytes = static_cast<int64_t>(image->xsize) * bpp_of(image);
        // With the numbers above, the row ends at 1512.
        return SGI_HEADER_SIZE + static_cast<int64_t>(index) * row_bytes + row_bytes;
    }
    case SGI_TYPE_RLE:
        if (!image->row_start || image->row_size[index] == 0xFFFFFFFFu)
            return -1;
        return static_cast<int64_t>(image->row_start[index]) + image->row_size[index];
    default: return -1;
    }
}

int putrow(SgiImage* image, const uint16_t* samples, unsigned y, unsigned z)
{
    if (!image || !(image->flags & SGI_WRITE))
        return -1;
    unsigned bpp = bpp_of(image);
    if (bpp != 1 && bpp != 2) {
        sgi_message("putrow: weird bpp\n");
        return -1;
    }
    size_t n = image->xsize;
    switch (storage_of(image)) {
    case SGI_TYPE_VERBATIM: {
        row_min_max(image, samples);
        if (img_seek(image, y, z) < 0)
            return -1;
        if (bpp == 1) {
            // One byte per sample keeps only the low byte of each value.
            for (size_t i = 0; i < n; ++i)
                image->scratch[i] = static_cast<uint8_t>(samples[i]);
        } else {
            // Two-byte samples are swapped in scratch, so the caller's row stays in host order.
            std::memcpy(image->scratch, samples, 2 * n);
            if (image->swap)
                img_swap_shorts(image->scratch, 2 * n);
        }
        if (!write_bytes(image, image->scratch, n * bpp)) {
            sgi_message("putrow: error on write of row\n");
            return -1;
        }
        return static_cast<int>(n);
    }
    case SGI_TYPE_RLE: {
        row_min_max(image, samples);
        if (img_seek(image, y, z) < 0)
            return -1;
        // Input samples are always 16-bit; output values match the file's bytes per sample, and
        // count is measured in those values.
        int count = rle_compact(samples, 2, image->scratch, static_cast<int>(bpp), static_cast<int>(n));
        size_t bytes = static_cast<size_t>(count) * bpp;
        if (bpp == 2 && image->swap)
            img_swap_shorts(image->scratch, bytes);
        size_t index = table_index(image, y, z);
        // Rewriting a row leaves its old bytes in the file, counted in wastebytes, and puts the
        // new encoding at the end.
        if (image->row_size[index] != 0xFFFFFFFFu)
            image->wastebytes += image->row_size[index];
        image->row_start[index] = image->rle_end;
        image->row_size[index] = static_cast<uint32_t>(bytes);
        image->rle_end += static_cast<uint32_t>(bytes);
        // The row goes where rle_end pointed before this append, not where img_seek moved the
        // file.
        if (!seek_to(image, image->row_start[index]) || !write_bytes(image, image->scratch, bytes)) {
            sgi_message("putrow: error on write of row\n");
            return -1;
        }
        return static_cast<int>(n);
    }
    default:
        sgi_message("putrow: weird image type\n");
        return -1;
    }
}

int getrow(SgiImage* image, uint16_t* samples, unsigned y, unsigned z)
{
    if (!image || !(image->flags & SGI_READ))
        return -1;
    unsigned bpp = bpp_of(image);
    unsigned storage = storage_of(image);
    if (storage != SGI_TYPE_VERBATIM && storage != SGI_TYPE_RLE) {
        sgi_message("getrow: weird image type\n");
        return -1;
    }
    if (bpp != 1 && bpp != 2) {
        sgi_message("getrow: weird bpp\n");
        return -1;
    }
    if (img_seek(image, y, z) < 0)
        return -1;
    size_t n = image->xsize;
    if (storage == SGI_TYPE_VERBATIM) {
        if (!read_bytes(image, image->scratch, n * bpp)) {
            sgi_message("getrow: error on read of row\n");
            return -1;
        }
        if (bpp == 1) {
            for (size_t i = 0; i < n; ++i)
                samples[i] = image->scratch[i];
        } else {
            if (image->swap)
                img_swap_shorts(image->scratch, 2 * n);
            std::memcpy(samples, image->scratch, 2 * n);
        }
        return static_cast<int>(n);
    }
    uint32_t length = image->row_size[table_index(image, y, z)];
    // A slot still marked as never written has no bytes to read.
    if (length == 0xFFFFFFFFu)
        return -1;
    // No encoding of an xsize-sample row is longer than scratch, so a longer table entry is
    // refused before any read.
    if (length > image->scratch_bytes) {
        sgi_message("getrow: row of %u bytes is longer than a row can be\n", length);
        return -1;
    }
    if (!read_bytes(image, image->scratch, length)) {
        sgi_message("getrow: error on read of row\n");
        return -1;
    }
    // 16-bit codes and values are put in host order before rle_expand reads them.
    if (bpp == 2 && image->swap)
        img_swap_shorts(image->scratch, length);
    int got = rle_expand(image->scratch, length, static_cast<int>(bpp), samples, 2, static_cast<int>(n));
    // A row that ends before all xsize samples are filled is refused, so callers never get a
    // partly filled row.
    if (got != static_cast<int>(n)) {
        sgi_message("getrow: run-length row %u of channel %u does not fill the row\n", y, z);
        return -1;
    }
    return static_cast<int>(n);
}

int iclose(SgiImage* image)
{
    if (!image)
        return -1;
    int result = 0;
    if (image->flags & SGI_WRITE) {
        uint8_t header[SGI_HEADER_SIZE];
        // min, max, wastebytes and name now hold their final values, and the header goes back over
        // the placeholder at offset 0.
        header_encode(image, header);
        if (!seek_to(image, 0) || !write_bytes(image, header, sizeof header)) {
            sgi_message("iclose: error on write of image header\n");
            result = -1;
        }
        if (result == 0 && storage_of(image) == SGI_TYPE_RLE) {
            size_t bytes = table_entries(image) * sizeof(uint32_t);
            // The tables are swapped in place, since the record is freed right after.
            if (image->swap) {
                img_swap_longs(image->row_start, bytes);
                img_swap_longs(image->row_size, bytes);
            }
            if (!seek_to(image, SGI_HEADER_SIZE) || !write_bytes(image, image->row_start, bytes)) {
                sgi_message("iclose: error on write of rowstart\n");
                result = -1;
            } else if (!write_bytes(image, image->row_size, bytes)) {
                sgi_message("iclose: error on write of rowsize\n");
                result = -1;
            }
        }
    }
    // A close failure returns errno instead of -1 unless a write has already failed; the file is
    // closed and the record freed either way.
    if (::close(image->file) != 0 && result == 0) {
        result = errno;
        sgi_message("iclose: error on close of file\n");
    }
    release(image);
    return result;
}

void img_set_name(SgiImage* image, const char* name)
{
    // Zero-fills and then copies at most 79 characters, so the 80 bytes end in a null and unused
    // bytes are zero in the file.
    std::memset(image->name, 0, sizeof image->name);
    if (name)
        std::strncpy(image->name, name, sizeof image->name);
    image->name[sizeof image->name - 1] = '\0';
}

void img_set_colormap(SgiImage* image, uint32_t colormap)
{
    image->colormap = colormap;
}

size_t rle_compact_bound(size_t count)
{
    // Worst case in output values: two per input sample, plus room for the terminator.
    return 2 * count + 4;
}

int rle_compact(const void* samples, int in_bytes_per_sample, void* output, int out_bytes_per_sample, int count)
{
    // An empty row encodes as the terminator alone, a single output value.
    if (count <= 0) {
        if (out_bytes_per_sample == 1)
            static_cast<uint8_t*>(output)[0] = 0;
        else
            std::memset(output, 0, 2);
        return 1;
    }
    auto* out = static_cast<uint8_t*>(output);
    if (in_bytes_per_sample == 1)
        return compact(static_cast<const uint8_t*>(samples), out, out_bytes_per_sample, count);
    return compact(static_cast<const uint16_t*>(samples), out, out_bytes_per_sample, count);
}

int rle_expand(const void* encoded, size_t in_bytes, int in_bytes_per_sample, void* output, int out_bytes_per_sample,
               int out_count)
{
    const auto* in = static_cast<const uint8_t*>(encoded);
    size_t unit = in_bytes_per_sample == 2 ? 2 : 1;
    size_t count_in = in_bytes / unit;
    auto value_at = [&](size_t i) -> unsigned {
        if (unit == 1)
            return in[i];
        uint16_t v;
        std::memcpy(&v, in + 2 * i, 2);
        return v;
    };
    auto store = [&](int at, unsigned value) {
        if (out_bytes_per_sample == 1) {
            static_cast<uint8_t*>(output)[at] = static_cast<uint8_t>(value);
        } else {
            uint16_t v = static_cast<uint16_t>(value);
            std::memcpy(static_cast<uint8_t*>(output) + 2 * at, &v, 2);
        }
    };
    size_t i = 0;
    int o = 0;
    while (i < count_in) {
        // The low 7 bits give the run length and 0x80 marks literal values; a length of zero ends
        // the row.
        unsigned code = value_at(i++);
        int run = static_cast<int>(code & 0x7F);
        if (run == 0)
            break;
        // Each run is checked against the room left in output, and against the values left in
        // input, before anything is stored.
        if (run > out_count - o)
            return -1;
        if (code & 0x80) {
            if (static_cast<size_t>(run) > count_in - i)
                return -1;
            for (int k = 0; k < run; ++k)
                store(o++, value_at(i++));
        } else {
            if (i >= count_in)
                return -1;
            unsigned value = value_at(i++);
            for (int k = 0; k < run; ++k)
                store(o++, value);
        }
    }
    // If the input ends without a terminator, this returns the number of samples written so far.
    return o;
}
