#pragma once
// The scene's texture images: one list of Image records stored inline, each
// loaded once and lent (pixels, width, height) to every texture that names
// it. A file used as a bump map is kept a second time, converted to
// horizontal and vertical differences and marked with SHADE_IMAGE_BUMP.
//
// The list owns the images' pixels; textures only borrow them, so the
// list must outlive the textures bound to it. Growing moves the records:
// an Image pointer from the list is valid until the next add.
#include "image/image.h"
#include "render/shade_list.h"

struct ShadeTexture;
struct ShadeTextureLayer;

// Marks a bump map among the kind flags. An upper bit that no image reader
// sets: the low bits name file variants (a grey ASCII PPM sets 0x04).
enum : uint16_t { SHADE_IMAGE_BUMP = 0x1000 };

using ShadeImageList = ShadeList<Image>;

ShadeImageList* Shade_image_list_new();
// A fresh record at the end; the array grows by exactly one. Null, list
// unchanged, when it cannot grow.
Image* Shade_image_list_add(ShadeImageList* list);
// Frees every image's planes, the array and the header; null is ignored.
void Shade_image_list_free(ShadeImageList* list);
// The image of that name that is (bump != 0) or is not a bump map; null
// when none.
Image* Shade_image_find(ShadeImageList* list, const char* name, int bump);
// Turns the image into a bump map in place: grey, then per pixel the
// difference to the right neighbour in the low byte and to the one below
// in the second, both shifted into 0..255 (neighbours wrap). 0, image
// unchanged, when it has no pixels or memory runs out.
int Shade_image_bump_make(Image* image);
// Lends an image texture its images from the list, loading each file once:
// the colour image when the texture acts on a colour channel, the bump map
// when it bumps. 0 when the texture is no image texture, names no file, or
// an image cannot be loaded (the list is then as before).
int Shade_surface_textures_bind(ShadeTexture* texture, ShadeImageList* images);
// The layer's pixels from the list: the colour image of the layer's file,
// loaded once. 1 when bound or no file is named, 0 when the image cannot be
// had (the layer then has no pixels).
int Shade_texture_image_bind(ShadeTextureLayer* layer, ShadeImageList* images);
