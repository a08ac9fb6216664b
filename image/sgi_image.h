#pragma once
// Reading and writing SGI image files ("rgb") row by row, one channel at a
// time, as 16-bit samples. A 512-byte header is followed by the rows, stored
// verbatim or run-length encoded. Files are written most significant byte
// first, as the format is published; files in the other byte order are read
// too (a byte-swapped magic number marks them).
#include <cstddef>
#include <cstdint>

enum : unsigned {
    SGI_MAGIC = 474,
    SGI_TYPE_VERBATIM = 0x0000,
    SGI_TYPE_RLE = 0x0100,
    SGI_HEADER_SIZE = 512,
};

struct SgiImage {
    // Header fields, in host byte order.
    uint16_t magic;
    uint16_t type; // storage in the high byte, bytes per sample in the low byte
    uint16_t dim;
    uint16_t xsize;
    uint16_t ysize;
    uint16_t zsize;
    uint32_t min;
    uint32_t max;
    uint32_t wastebytes;
    char name[80];
    uint32_t colormap;

    int file;   // open descriptor
    int flags;  // 1 read, 2 write, 0x20 a flush failed
    int swap;   // 1 when the file's byte order differs from the host's
    int x, y, z;
    uint8_t* scratch;     // encoding and decoding buffer
    size_t scratch_bytes;
    int64_t offset;       // cached file position, -1 when unknown
    uint32_t rle_end;     // where the next run-length row is appended
    uint32_t* row_start;  // run-length: file offset of each row
    uint32_t* row_size;   // run-length: byte length of each row, 0xFFFFFFFF never written
    int64_t file_size;    // size of a file opened for reading
};

enum : int { SGI_READ = 1, SGI_WRITE = 2, SGI_FLUSH_FAILED = 0x20 };

// mode "r": open an existing file; mode "w": create or truncate, with type,
// dimension and sizes. Null on failure, after a message.
SgiImage* iopen(const char* path, const char* mode, unsigned type = 0, unsigned dim = 0, unsigned xsize = 0,
                unsigned ysize = 0, unsigned zsize = 0);
SgiImage* iopen_fd(int file, const char* mode, unsigned type = 0, unsigned dim = 0, unsigned xsize = 0,
                   unsigned ysize = 0, unsigned zsize = 0);
// Finishes (header and run-length tables of a written file) and closes.
// 0 on success, -1 when a write failed, or the close's error code.
int iclose(SgiImage* image);

// Row y of channel z from / into xsize 16-bit samples; xsize or -1.
int putrow(SgiImage* image, const uint16_t* samples, unsigned y, unsigned z);
int getrow(SgiImage* image, uint16_t* samples, unsigned y, unsigned z);
int64_t img_seek(SgiImage* image, unsigned y, unsigned z);
// The file offset just past the stored bytes of row y of channel z, as
// getrow would find them; -1 for a row outside the image, an unknown
// dimension or storage, or a run-length row never written.
int64_t img_row_end(const SgiImage* image, unsigned y, unsigned z);

void img_set_name(SgiImage* image, const char* name);
void img_set_colormap(SgiImage* image, uint32_t colormap);

using Sgi_calloc_fn = void* (*)(size_t, size_t);
using Sgi_malloc_fn = void* (*)(size_t);
using Sgi_free_fn = void (*)(void*);
void iset_memory_hooks(Sgi_calloc_fn zeroing, Sgi_malloc_fn plain, Sgi_free_fn release);
using Sgi_message_fn = void (*)(const char* text);
void iset_message_hook(Sgi_message_fn hook);

// Run-length coding of one row. rle_compact returns the encoded length in
// output samples (terminator included); output must hold
// rle_compact_bound(count) samples. rle_expand decodes at most in_bytes of
// input into at most out_count samples and returns the samples written, or
// -1 when a run would overrun the row.
size_t rle_compact_bound(size_t count);
int rle_compact(const void* samples, int in_bytes_per_sample, void* output, int out_bytes_per_sample, int count);
int rle_expand(const void* encoded, size_t in_bytes, int in_bytes_per_sample, void* output, int out_bytes_per_sample,
               int out_count);

void img_swap_shorts(void* buffer, size_t bytes);
void img_swap_longs(void* buffer, size_t bytes);
void img_swap_header(SgiImage* image);
