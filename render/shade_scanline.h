#pragma once
// The scanline loop of a pass: the rows of the index image from the top
// down, every pixel inside the screen window shaded (render/shade_pixel.h),
// pixels whose colour differs from a neighbour's beyond the contrast
// thresholds supersampled, a depth blur when focus is on, and each finished
// row written to the output file and handed to the view.
//
// It works on the images and tables of the pass (Shade_render_state,
// render/shade_render.h); rows outside the window are written as zero words.
#include <cstdint>

struct GLKamera;
struct ShadeState;
struct ShadeSampleTable;

// 1 when every row was handed over; 0 when the view's row hook asked to
// stop or there is no "Default" surface for the pass.
int Shade_shade_image(GLKamera* view, const char* output_name);
void Shade_row_shade(ShadeState* state, int row, int offset, int step);
// Writes the output image's row (a margin row of a focused picture is no
// part of the file) and hands it to the view; non-zero stops the loop.
int Shade_row_emit(GLKamera* view, const char* output_name, int row);
void Shade_row_contrast_mark(ShadeState* state, uint8_t* marks, int row, int offset, int step);
void Shade_row_supersample(ShadeState* state, const uint8_t* marks, int row, int offset, int step);
// One pixel (the state's column and row) shaded with the table's rays.
void Shade_pixel_supersample(ShadeState* state, const ShadeSampleTable* table);
// 1 when the pixel at (column, row) of the shaded image differs from a
// neighbour beyond the thresholds (interior and border forms).
int Shade_pixel_contrast(int column, int row);
int Shade_pixel_contrast_border(int column, int row);
void Shade_focus_pixel(ShadeState* state, int column, int row);
