#pragma once
// Snapshots of a view: the frame buffer read back into an Image (bottom
// row first, one RGBA word per pixel; the depth buffer as 32-bit integers)
// and written as a raw PPM, as a PPM scaled to PAL video size, or as a
// GIF89a file. The view's GL context must be ready (gl_ready); each call
// makes it current. Nothing here is kept between calls.
#include <cstdio>

struct GLKamera;
struct Image;

// Buffers of ViewGrabImage and ViewSavePPM (OpenGL's names).
enum : int {
    VIEW_BUFFER_FRONT = 0x0404,
    VIEW_BUFFER_BACK = 0x0405,
    VIEW_BUFFER_AUX0 = 0x0409,
    VIEW_BUFFER_DEPTH = 0x1902,
};

// PAL video size of ViewSavePAL.
enum : int { VIEW_PAL_WIDTH = 768, VIEW_PAL_HEIGHT = 576 };

// The caller frees the image (Image_free); NULL before the GL context is
// ready or when the image can't be had.
Image* ViewGrabImage(GLKamera* view, int buffer);
Image* ViewGrabFront(GLKamera* view);

// 1 when written; 0 for a null path, a failed grab or an unwritable file.
int ViewSavePPM(GLKamera* view, const char* path, int buffer);
int ViewSavePPMFront(GLKamera* view, const char* path);
int ViewSavePPMAux(GLKamera* view, const char* path);
int ViewSavePPMDepth(GLKamera* view, const char* path); // 3 most significant bytes per pixel
// The front buffer scaled to VIEW_PAL_WIDTH x VIEW_PAL_HEIGHT in process.
int ViewSavePAL(GLKamera* view, const char* path);
int ViewSaveNoFormatA(GLKamera* view, const char* path); // writes nothing; 0
int ViewSaveNoFormatB(GLKamera* view, const char* path); // writes nothing; 0
int ViewSaveGIF(GLKamera* view, const char* path);
int GifWrite(GLKamera* view, FILE* file, int buffer);
int GifWriteFront(GLKamera* view, FILE* file);
