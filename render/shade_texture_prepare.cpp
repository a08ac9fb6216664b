// Finding textures by name and pass, and preparing them for a render.
#include "render/shade_scene.h"
#include "render/shade_texture.h"

#include <cstring>
#include <initializer_list>

namespace {

// The search runs in list order, and the first entry whose name matches and whose pass mask admits
// the pass wins. A null list or name gives null.
ShadeTexture* list_lookup(const ShadeTextureList* list, const char* name, int pass)
{
    if (!list || !name)
        return nullptr;
    for (int i = 0; i < list->count; ++i) {
        ShadeTexture* t = list->items[i];
        if (std::strcmp(t->name, name) == 0 && Shade_pass_mask_match(t->pass_mask, pass))
            return t;
    }
    return nullptr;
}

// The named texture for the current pass into *slot; false when missing.
bool resolve(const char* name, ShadeTexture** slot)
{
    *slot = Shade_texture_lookup(name, Shade_scene.pass);
    return *slot != nullptr;
}

bool colorlist_ready(ShadeColorList* list)
{
    if (!list)
        return true;
    if (list->name)
        return Shade_colorlist_read(list) != 0;
    // An inline list needs all three curves present and non-empty; a named list is ready only if
    // reading it succeeds.
    for (const PointList* curve : {list->x, list->y, list->z})
        if (!curve || curve->count <= 0)
            return false;
    return true;
}

} // namespace

ShadeTexture* Shade_texture_lookup(const char* name, int pass)
{
    return list_lookup(Shade_scene.textures, name, pass);
}

ShadeTexture* Shade_texture_lookup_pass(const ShadeTextureList* list, const char* name, unsigned mask)
{
    // A mask of 0 means no pass clause, and the lookup uses pass 0. Otherwise each set bit is
    // tried from pass 0 to 31, and the first hit is returned.
    if (mask == 0)
        return list_lookup(list, name, 0);
    for (int pass = 0; pass < 32; ++pass)
        if (mask & Shade_pass_bit(pass))
            if (ShadeTexture* t = list_lookup(list, name, pass))
                return t;
    return nullptr;
}

int Shade_texture_is_used(const ShadeTexture* t)
{
    // Parsed as (t && flags) ? 1 : 0: non-zero when any generator bit is set, 0 for null.
    return t && (t->flags & SHADE_TEX_GENERATORS) ? 1 : 0;
}

int Shade_texture_prepare(ShadeTexture* t)
{
    if (!t)
        return 0;
    // Blend names in both the main and the eval layer are looked up for the current pass; any
    // missing one fails preparation.
    for (ShadeTextureLayer* layer : {&t->layer, &t->eval_layer})
        if (layer->blend_name && !resolve(layer->blend_name, &layer->blend_texture))
            return 0;
    if (!colorlist_ready(t->colorlist))
        return 0;
    if (!(t->flags & SHADE_TEX_IMAGE)) {
        ShadeModulator& m = t->modulator;
        // A modulator without axes gets Z for uv or uvw mapping, XYZ otherwise.
        if (m.kind != SHADE_MOD_NONE && m.axes == 0)
            m.axes = (t->map & (SHADE_MAP_UV | SHADE_MAP_UVW)) ? SHADE_AXIS_Z : SHADE_AXIS_XYZ;
        if (t->flags & SHADE_TEX_EVAL) {
            if (!t->eval_names[0] || !resolve(t->eval_names[0], &t->eval[0]))
                return 0;
            if (t->eval_names[1] && !resolve(t->eval_names[1], &t->eval[1]))
                return 0;
        } else if (!(t->flags & (SHADE_TEX_NOISE | SHADE_TEX_CONSTANT | SHADE_TEX_WOOD | SHADE_TEX_FRACTAL |
                                 SHADE_TEX_BUMP))) {
            // A non-image texture with no generator or bump flag becomes a constant.
            t->flags |= SHADE_TEX_CONSTANT;
        }
        return 1;
    }
    // An image texture fails when the image it needs has no pixels: the colour image for colour
    // channels, the bump image for a bump.
    if ((t->flags & SHADE_TEX_COLOUR_CHANNELS) && !t->image.pixels)
        return 0;
    if ((t->flags & SHADE_TEX_BUMP) && !t->bump_image.pixels)
        return 0;
    return 1;
}

int Shade_texture_chain_prepare(ShadeTexture* head)
{
    int result = 1;
    // Once one texture fails, it and every later one are marked unprepared. For a chain A ok, B
    // failing, C ok, the marks are 1, 0, 0 and the result is 0.
    for (ShadeTexture* t = head; t; t = t->next) {
        const int own = Shade_texture_prepare(t);
        t->prepared = static_cast<int16_t>(result && own);
        result = t->prepared;
    }
    return result;
}

int Shade_texture_chain_prepare_mark(ShadeTexture* head)
{
    if (!head)
        return 0;
    const int result = Shade_texture_chain_prepare(head);
    // The head is overwritten with the whole chain's result, so in the example above A becomes 0
    // too.
    head->prepared = static_cast<int16_t>(result);
    return result;
}

int Shade_texture_list_prepare(ShadeTextureList* list)
{
    if (!list)
        return 0;
    for (int i = 0; i < list->count; ++i)
        Shade_texture_chain_prepare_mark(list->items[i]);
    // Returns the list size whether or not each chain was prepared.
    return list->count;
}

void Shade_textures_prepare()
{
    Shade_texture_list_prepare(Shade_scene.textures);
    Shade_texture_chain_prepare_mark(Shade_scene.screen.background_texture);
    Shade_texture_chain_prepare_mark(Shade_scene.screen.foreground_texture);
}
