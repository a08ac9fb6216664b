#pragma once
// Image files: the kind a file name means, dispatch of row-wise and
// whole-image reading and writing by kind, whole-image loading of textures
// (search path, gzip, own readers, the toolkit's and the image library's
// readers) and the SGI image reader and writers.
#include <cstdint>

struct Image;

// The kind flag a file name's suffix means (case-sensitive), or 0.
unsigned Image_kind(const char* name);

// Dispatch by the image's kind flags.
int Image_wopen(Image* image, const char* path);
int Image_write_row(Image* image, int row);
int Image_read_row(Image* image, int row);
int Image_close(Image* image);
int Image_write(Image* image, const char* path);

// Dispatch by a file name's kind (PPM, CAZ, CAZN and ZBF).
int Image_ropen(Image* image, const char* path, const char* mode, int rows_kept);
Image* Image_read(const char* path, const char* mode, int rows_kept);
Image* Image_read_as(const char* path, const char* mode, int rows_kept, unsigned kind);

// Whole-image loading. Image_load_file is the texture entry point: it
// loads name, or name + ".gz"; 1 on success.
int Image_load_file(Image* image, const char* name);
int Image_load(Image* image);
Image* Image_load_new(const char* name);

int Image_load_ppm(Image* image, const char* path);
int Image_load_caz(Image* image, const char* path);
int Image_load_cazn(Image* image, const char* path);
int Image_load_zbf(Image* image, const char* path);
int Image_load_rgb(Image* image, const char* path);
int Image_load_bmp(Image* image, const char* path);
int Image_load_png(Image* image, const char* path);
int Image_load_toolkit(Image* image, const char* path);
int Image_load_library(Image* image, const char* path);

// SGI files.
uint32_t* Image_rgb_read_pixels(const char* path);
int Image_wopen_rgb(Image* image, const char* path);
int Image_write_row_rgb(Image* image, int row);
int Image_close_rgb(Image* image);
int Image_write_rgba(Image* image, const char* path);
int Image_write_rgb(Image* image, const char* path);
