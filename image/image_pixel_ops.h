#pragma once
// Whole-image operations on the colour plane of an Image, and compositing
// by depth of pictures that carry a depth plane (CAZ): two depth samples,
// two images, and CAZ files row by row.
//
// The operations treat the picture as whole (rows kept = height) except
// Image_blend_row, which works on one kept row. Channels are 0..255; a
// depth sample is a distance (smaller is nearer) and a packed colour whose
// alpha is the share of the pixel it fills. Library functions: nothing in
// the modeller calls them. Messages go to the standard output (report/) or
// the image message hook, as each says.
#include <cstdint>

struct Image;

// alpha << 8 | (r + g + b) / 3 per pixel, rows padded to an even count; the
// caller frees the array with std::free. Null for no image or no memory.
uint16_t* Image_grey_alpha_pack(const Image* image);
void Image_invert(Image* image);
void Image_alpha_from_intensity(Image* image);
uint32_t Image_fill_color(Image* image, int red, int green, int blue);
void Image_opaque(Image* image);
void Image_composite_background(Image* image, int red, int green, int blue);
void Image_saturate(Image* image, double factor);
uint32_t Image_pixel_saturate(Image* image, double factor, int x, int y);
// 1, or 0 when the scratch copy cannot be made.
int Image_alpha_erode(Image* image);
int Image_fill_transparent(Image* image);

// ---- depth compositing ----
void Image_pixel_blend(float depth1, uint32_t colour1, float depth2, uint32_t colour2, float* depth_out,
                       uint32_t* colour_out);
// A new CAZ image of the two blended pixel by pixel; null when the sizes
// differ or it cannot be made.
Image* Image_blend(const Image* image1, const Image* image2);
int Image_caz_blend_file(const char* path1, const char* path2, const char* output);
int Image_caz_blend_files(const char* const* paths, int count, const char* output);
int Image_blend_row(Image* output, Image* const* inputs, int count, int first, int step);
// Nearest first; the order of equal depths is not defined.
void Image_layers_sort(uint32_t* colours, float* depths, int count);
void Image_layers_quicksort(uint32_t* colours, float* depths, int first, int last);
