/*
 * Keeps each texture file loaded once in the scene's image list and lends its pixels to textures
 * and layers. image_bound finds a file by name and bump flag, or appends, loads and (for bumps)
 * converts a record, popping it again on any failure. The bind functions clear their slots first,
 * then copy the pixel pointer and sizes from the list record, so the list keeps ownership and a
 * failed bind leaves the slot empty.
 */
#include "render/shade_images.h"

#include "image/image_file.h"
#include "render/shade_texture.h"

#include <cstring>

namespace {

// Takes the last record off the list again.
void image_list_pop(ShadeImageList* list)
{
    Image_clear(&list->items[list->count - 1]);
    --list->count;
}

// The image of that name from the list, or loaded into a new record.
Image* image_bound(ShadeImageList* list, const char* name, unsigned kind, bool bump)
{
    // A matching record without pixels gives null; the file is not loaded again.
    if (Image* found = Shade_image_find(list, name, bump))
        return found->pixels ? found : nullptr;
    Image* image = Shade_image_list_add(list);
    if (!image)
        return nullptr;
    Image_name_set(image, name);
    Image_set_flags(image, kind & IMAGE_KIND_MASK);
    // Any failure removes the new record, so the list is as before and a later bind tries the file
    // anew.
    if (!Image_load(image) || !image->pixels || (bump && !Shade_image_bump_make(image))) {
        image_list_pop(list);
        return nullptr;
    }
    return image;
}

void lend(Image* slot, const Image* image)
{
    // Only the pixel pointer and sizes are copied; the slot keeps its own name and kind, and the
    // pixels stay owned by the list.
    slot->pixels = image->pixels;
    slot->width = image->width;
    slot->height = image->height;
    slot->rows_kept = image->rows_kept;
    slot->channels = image->channels;
}

void slot_clear(Image* slot)
{
    slot->pixels = nullptr;
    slot->width = slot->height = 0;
    slot->rows_kept = 0;
    slot->channels = 0;
}

} // namespace

ShadeImageList* Shade_image_list_new()
{
    return Shade_list_alloc<Image>();
}

Image* Shade_image_list_add(ShadeImageList* list)
{
    Image* image = Shade_list_append(list, 1);
    return image ? Image_init(image) : nullptr;
}

void Shade_image_list_free(ShadeImageList* list)
{
    if (!list)
        return;
    for (int i = 0; i < list->count; ++i)
        Image_clear(&list->items[i]);
    Shade_list_release(list);
}

Image* Shade_image_find(ShadeImageList* list, const char* name, int bump)
{
    if (!list || !name)
        return nullptr;
    const bool want_bump = bump != 0;
    for (int i = 0; i < list->count; ++i) {
        Image* image = &list->items[i];
        if (((image->kind & SHADE_IMAGE_BUMP) != 0) == want_bump && std::strcmp(image->name, name) == 0)
            return image;
    }
    return nullptr;
}

int Shade_image_bump_make(Image* image)
{
    if (!image || !image->pixels || image->width <= 0 || image->height <= 0)
        return 0;
    const int w = image->width, h = image->height;
    // The buffer holds w times rows pixels, and row r is written to buffer row r % rows.
    const int rows = image->rows_kept > 0 ? image->rows_kept : 1;
    auto* bump = static_cast<uint32_t*>(Image_calloc(static_cast<size_t>(w) * rows, sizeof(uint32_t)));
    if (!bump)
        return 0;
    Image_to_grey(image);
    auto grey = [image](int x, int y) { return static_cast<int>(Image_pixel_get(image, x, y) & 0xFF); };
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const int a = grey(c, r);
            // Example: a = 200 beside a right neighbour of 100 gives (100 + 255) * 0.5 = 177 after
            // truncation; equal neighbours give 127, and the range is 0 to 255.
            const auto across = static_cast<uint32_t>((a - grey((c + 1) % w, r) + 255) * 0.5);
            const auto down = static_cast<uint32_t>((a - grey(c, (r + 1) % h) + 255) * 0.5);
            bump[c + (r % rows) * w] = across + (down << 8);
        }
    // The old pixels are released only after the new buffer is filled; a failed allocation above
    // returns before the image is touched.
    Image_release(image->pixels);
    image->pixels = bump;
    image->kind = static_cast<uint16_t>(image->kind | SHADE_IMAGE_BUMP);
    return 1;
}

int Shade_surface_textures_bind(ShadeTexture* t, ShadeImageList* images)
{
    slot_clear(&t->image);
    slot_clear(&t->bump_image);
    if (!(t->flags & SHADE_TEX_IMAGE) || !t->image.name[0])
        return 0;
    const unsigned kind = t->image.kind;
    if (t->flags & SHADE_TEX_COLOUR_CHANNELS) {
        const Image* image = image_bound(images, t->image.name, kind, false);
        if (!image)
            return 0;
        // The fields are copied now because the bump lookup below may append to the list and move
        // the record this pointer refers to.
        lend(&t->image, image);
        if (image->channels > 3)
            t->flags |= SHADE_TEX_TRANSP;
    }
    if (t->flags & SHADE_TEX_BUMP) {
        const Image* image = image_bound(images, t->image.name, kind, true);
        if (!image)
            return 0;
        lend(&t->bump_image, image);
    }
    return 1;
}

int Shade_texture_image_bind(ShadeTextureLayer* layer, ShadeImageList* images)
{
    slot_clear(&layer->image);
    if (!layer->image.name[0])
        return 1;
    const Image* image = image_bound(images, layer->image.name, layer->image.kind, false);
    if (!image)
        return 0;
    lend(&layer->image, image);
    return 1;
}
