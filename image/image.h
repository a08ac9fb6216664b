#pragma once
// The one in-memory image: packed colour pixels with optional depth and
// normal planes, the header values of the renderer's buffer files and the
// state of a file being read or written row by row.
//
// Pixels are 32-bit words: red bits 0-7, green 8-15, blue 16-23, alpha 24-31
// (255 opaque). Row 0 is the bottom row. A plane holds `rows_kept` rows and
// pixel (x, y) lives at x + (y % rows_kept) * width.
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct SgiImage;

// Kind flags: the low ten bits are the kind; the upper six are kept by
// Image_set_flags.
enum : uint16_t {
    IMAGE_SGI = 0x0001,
    IMAGE_PPM = 0x0002,
    IMAGE_PPM_P2 = 0x0004, // ASCII grey
    IMAGE_PPM_P5 = 0x0008, // binary grey
    IMAGE_PPM_P3 = 0x0010, // ASCII colour
    IMAGE_PPM_P6 = 0x0020, // binary colour
    IMAGE_CAZ = 0x0040,
    IMAGE_ZBF = 0x0080,
    IMAGE_TIFF = 0x0100,
    IMAGE_CAZN = 0x0200,
    IMAGE_BMP = 0x0400,
    IMAGE_PNG = 0x0800,

    IMAGE_KIND_MASK = 0x03FF,
    IMAGE_UPPER_MASK = 0xFC00,
    IMAGE_HAS_DEPTH = 0x02C0, // CAZ, ZBF or CAZN
    IMAGE_HAS_NORMALS = 0x0200,
};

struct Image {
    uint32_t* pixels;  // colour plane, rows_kept * width
    float* depth;      // present when kind & IMAGE_HAS_DEPTH
    uint8_t* normals;  // 3 bytes per pixel, present when kind & IMAGE_HAS_NORMALS
    int16_t width;
    int16_t height;
    int16_t channels;         // 1 grey, 3 RGB, 4 RGBA, 0 depth only
    int16_t file_pixel_bytes; // size of one pixel in the file being read
    int16_t rows_kept;
    int16_t margin_top;
    int16_t margin_bottom;
    int16_t margin_left;
    int16_t margin_right;
    float box[4];   // min x, min y, max x, max y
    float point[3]; // x, y, z
    int32_t data_offset; // file offset of the first pixel of the file being read
    int16_t row_current; // row last read; -2 after Image_init
    uint16_t kind;
    int32_t max_value; // largest sample value of the file being read
    char name[200];
    FILE* read_stream;
    FILE* write_stream;
    SgiImage* sgi_stream;       // SGI file being written
    uint16_t* channel_rows[4]; // per-channel rows while an SGI file is written
    char stream_name[200];     // path of the file being read, for messages
};

// ---- records ----
Image* Image_new();
Image* Image_init(Image* image);
void Image_clear(Image* image);
void Image_free(Image* image);
Image* Image_copy(const Image* image);

// ---- size and planes ----
int Image_size_set_rows(Image* image, int width, int height, int rows_kept);
int Image_size_set(Image* image, int width, int height);
int Image_depth_alloc(Image* image, int width, int height, int rows_kept);
int Image_normals_alloc(Image* image, int width, int height, int rows_kept);
void Image_set_flags(Image* image, unsigned flags);
unsigned Image_kind_get(const Image* image);
int Image_margins_set(Image* image, int width);
uint32_t* Image_pixels_get(Image* image);

// ---- header values and name ----
void Image_name_set(Image* image, const char* name);
void Image_origin_set(Image* image, const float point[3]);
float* Image_origin_get(Image* image);
Image* Image_bounding_box_set(Image* image, const float minimum[2], const float maximum[2]);
void Image_bounding_box_fetch(const Image* image, float minimum[2], float maximum[2]);
float* Image_bounding_box_min(Image* image);
float* Image_bounding_box_max(Image* image);

// ---- pixel access (no bounds checks: 0 <= x < width, 0 <= y < height) ----
uint32_t Image_pixel_get(const Image* image, int x, int y);
void Image_pixel_set(Image* image, int x, int y, int red, int green, int blue);
float Image_alpha_get(const Image* image, int x, int y);
void Image_alpha_set(Image* image, int x, int y, double alpha);
float Image_depth_get(const Image* image, int x, int y);
void Image_depth_set(Image* image, int x, int y, double depth);
void Image_normal_get(const Image* image, int x, int y, float normal[3]);
void Image_normal_set(Image* image, int x, int y, const float normal[3]);
uint32_t Image_sample_color(const Image* image, double u, double v);
void Image_sample_normal(const Image* image, double u, double v, float result[3]);

// ---- whole-image operations ----
int Image_to_grey(Image* image);
uint32_t Image_color_key_alpha(Image* image, int red, int green, int blue);

// ---- hooks ----
using Image_calloc_fn = void* (*)(size_t, size_t);
using Image_malloc_fn = void* (*)(size_t);
using Image_free_fn = void (*)(void*);
void Image_memory_hooks_set(Image_calloc_fn zeroing, Image_malloc_fn plain, Image_free_fn release);

// Allocation through the module's hooks (used by the image file code too).
void* Image_calloc(size_t count, size_t size);
void* Image_malloc(size_t size);
void Image_release(void* block);

// Every diagnostic of the image module goes through this hook as one text.
using Image_message_fn = void (*)(const char* text);
extern Image_message_fn Image_message_hook;
void Image_message_default(const char* text);
// Formats into the module's 300-character buffer and hands it to the hook.
void Image_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
