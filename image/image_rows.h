#pragma once
// Row-wise image formats: PPM (read in variants P2, P3, P5 and P6, written as
// P6), CAZ (colour and depth), CAZN (colour, depth and normal) and ZBF
// (depth). Files hold the top row first; written files leave the image's
// margins out. Also the merging of a grid of tile files into one file.
#include <cstdio>

struct Image;

// Header reading helpers shared by the readers: skip whitespace and '#'
// comment lines; read a decimal integer or a float. 1 on success, 0 when no
// number stands there.
void File_skip_comments(FILE* file);
int File_read_int(FILE* file, int* value);
int File_read_float(FILE* file, float* value);

// Open a file for row reading in an existing record: 1 or 0. rows_kept < 1
// keeps the whole picture.
int Image_ropen_ppm(Image* image, const char* path, const char* mode, int rows_kept);
int Image_ropen_caz(Image* image, const char* path, const char* mode, int rows_kept);
int Image_ropen_cazn(Image* image, const char* path, const char* mode, int rows_kept);
int Image_ropen_zbf(Image* image, const char* path, const char* mode, int rows_kept);

// Create a record with the file open for row reading, or null. The CAZ and
// CAZN openers read ".caz.gz" / ".cazn.gz" files through gzip.
Image* Image_open_ppm(const char* path, const char* mode, int rows_kept);
Image* Image_open_caz(const char* path, const char* mode, int rows_kept);
Image* Image_open_cazn(const char* path, const char* mode, int rows_kept);
Image* Image_open_zbf(const char* path, const char* mode, int rows_kept);

// Read one row into its slot: 1, or 0 (no file, row out of range, a damaged
// or short file, ASCII PPM read out of order).
int Image_read_row_ppm(Image* image, int row);
int Image_read_row_caz(Image* image, int row);
int Image_read_row_cazn(Image* image, int row);
int Image_read_row_zbf(Image* image, int row);
// Closes the file being read (the record keeps its planes).
void Image_read_close(Image* image);

// Open for writing and write the header; a null path writes to stdout.
int Image_wopen_ppm(Image* image, const char* path);
int Image_wopen_caz(Image* image, const char* path);
int Image_wopen_cazn(Image* image, const char* path);
int Image_wopen_zbf(Image* image, const char* path);
int Image_write_header_ppm(Image* image);
int Image_write_header_caz(Image* image);
int Image_write_header_cazn(Image* image);
int Image_write_header_zbf(Image* image);
int Image_write_row_ppm(Image* image, int row);
int Image_write_row_caz(Image* image, int row);
int Image_write_row_cazn(Image* image, int row);
int Image_write_row_zbf(Image* image, int row);
int Image_close_ppm(Image* image);
int Image_close_caz(Image* image);
int Image_close_cazn(Image* image);
int Image_close_zbf(Image* image);
int Image_write_ppm(Image* image, const char* path);
int Image_write_caz(Image* image, const char* path);
int Image_write_cazn(Image* image, const char* path);
int Image_write_zbf(Image* image, const char* path);

// Tile merging. tiles lists nx * ny file names, bottom tile row first, each
// row left to right. 1 on success.
int Image_tiles_merge(const char* path, const char* const* tiles, int nx, int ny);      // PPM
int Image_tiles_merge_kind(const char* path, const char* const* tiles, int nx, int ny); // CAZ
int Image_tiles_merge_zbf(const char* path, const char* const* tiles, int nx, int ny);
int Image_tiles_merge_cazn(const char* path, const char* const* tiles, int nx, int ny);
// SGI rgb tiles, each read whole.
int Image_tiles_merge_rgb(const char* path, const char* const* tiles, int nx, int ny);
// Merges tiles of the output's kind into the output, which is sized
// nx * tile width by ny * tile height with rows kept 1; frees the output.
int Image_tiles_merge_typed(Image* output, const char* path, const char* const* tiles, int nx, int ny);
