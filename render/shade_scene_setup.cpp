/*
 * Fills the scene's lists: Shade_scene_init remakes them with one directional light and a
 * "Default" surface, and Shade_lights_default rebuilds the scene lights from the view's light
 * slots. Shade_surface_list_from_materials builds one surface per material, named "S" plus the
 * material name, and sorts the list. Lookups binary-search the sorted named and material lists,
 * scan the per-object list in order, and return the first same-named surface whose pass mask
 * admits the pass.
 */
#include "render/shade_scene_setup.h"

#include "runtime/display_material.h"
#include "view/gl_lights.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// A sorted list: the first surface of that name admitting the pass.
ShadeSurface* sorted_lookup(const ShadeSurfaceList* list, const char* name, int pass)
{
    if (!list || !name)
        return nullptr;
    ShadeSurface** end = list->items + list->count;
    // Relies on the list being sorted by strcmp. Equal names then follow one another, and the loop
    // takes the first one that admits the pass.
    ShadeSurface** at = std::lower_bound(list->items, end, name, [](const ShadeSurface* s, const char* n) {
        return std::strcmp(s->name, n) < 0;
    });
    // Example: "glass" with masks 0b10 and then 0, for pass 2. The first fails (0b10 & 0b100 = 0),
    // and the second, with mask 0, is returned.
    for (; at != end && std::strcmp((*at)->name, name) == 0; ++at)
        if (Shade_pass_mask_match((*at)->pass_mask, pass))
            return *at;
    return nullptr;
}

ShadeSurface* linear_lookup(const ShadeSurfaceList* list, const char* name, int pass)
{
    // The per-object list is searched in order, so no sorting is needed.
    for (int i = 0; list && name && i < list->count; ++i) {
        ShadeSurface* s = list->items[i];
        if (std::strcmp(s->name, name) == 0 && Shade_pass_mask_match(s->pass_mask, pass))
            return s;
    }
    return nullptr;
}

// Colour, second colour and direction from a view light's tagged list.
void light_from_gl(ShadeLight* light, const float* l)
{
    // Each entry is a tag followed by its values: position entries take 5 floats, all others 4. A
    // zero tag, an entry running past MAT_LIST_SIZE or an unknown tag ends the walk; spot entries
    // are skipped. Only the first three position values are used.
    for (int i = 0; i < MAT_LIST_SIZE && l[i] != 0.0f;) {
        const int tag = static_cast<int>(l[i]);
        const int size = tag == LIGHT_TAG_POSITION ? 5 : 4;
        if (i + size > MAT_LIST_SIZE)
            break;
        const float* v = l + i + 1;
        if (tag == LIGHT_TAG_DIFFUSE)
            Shade_light_color_set(light, v[0], v[1], v[2]);
        else if (tag == LIGHT_TAG_AMBIENT)
            Shade_light_color2_set(light, v[0], v[1], v[2]);
        else if (tag == LIGHT_TAG_POSITION)
            Shade_light_direction_set(light, v[0], v[1], v[2]);
        else if (tag != LIGHT_TAG_SPOT)
            break;
        i += size;
    }
}

ShadeSurface* material_surface_add(ShadeSurfaceList* list, MaterialEntry* m)
{
    const std::string name = std::string("S") + m->name;
    ShadeSurface* s = Shade_surface_list_add(list, name.c_str());
    if (s)
        Shade_surface_from_material(s, m);
    return s;
}

} // namespace

int Shade_scene_init()
{
    // Only the lists are remade; the scene settings keep their values.
    Shade_scene_lists_free();
    if (!Shade_scene_lists_new())
        return 0;
    ShadeLight* light = Shade_light_add();
    if (!light) {
        Shade_error("can't create light\n");
        return 0;
    }
    Shade_light_direction_set(light, -1.0f, -1.0f, -1.0f);
    Shade_light_color2_set(light, 0.1f, 0.0f, 0.0f);
    Shade_light_color_set(light, 0.8f, 0.8f, 1.0f);
    ShadeSurface* surface = Shade_surface_new(Shade_scene.surfaces, "Default");
    if (!surface) {
        Shade_error("can't create surface\n");
        return 0;
    }
    Shade_surface_ambient_set(surface, 0.1f, 0.1f, 0.1f);
    Shade_surface_diffuse_set(surface, 0.7f, 0.7f, 0.7f);
    return 1;
}

int Shade_lights_default()
{
    // Both lists are remade, but only the scene lights are filled; the default lights stay empty.
    Shade_lights_clear();
    Shade_deflights_clear();
    Shade_scene.lights = Shade_lightlist_alloc();
    Shade_scene.deflights = Shade_lightlist_alloc();
    if (!Shade_scene.lights || !Shade_scene.deflights) {
        Shade_error("can't create light\n");
        return 0;
    }
    for (int n = 0; n < GL_LIGHT_SLOTS; ++n) {
        // Each slot starts from a zeroed record holding only its number; slots LightFromGL rejects
        // are skipped.
        MaterialEntry record{};
        record.number = n;
        if (!LightFromGL(&record))
            continue;
        ShadeLight* light = Shade_light_add();
        if (!light) {
            Shade_error("can't create light\n");
            return 0;
        }
        light_from_gl(light, record.list);
    }
    return 1;
}

ShadeSurface* Shade_surface_lookup(const char* name, int pass)
{
    // Named surfaces come before the material surfaces.
    if (ShadeSurface* s = sorted_lookup(Shade_scene.surfaces, name, pass))
        return s;
    return sorted_lookup(Shade_scene.material_surfaces, name, pass);
}

ShadeSurface* Shade_surface_lookup_pass(const ShadeSurfaceList* list, const char* name, unsigned mask)
{
    // Pass 0 matches any mask. Otherwise the set bits are tried from the lowest up: mask 0b1010
    // tries pass 1, then pass 3.
    if (!mask)
        return sorted_lookup(list, name, 0);
    for (int pass = 0; pass < 32; ++pass)
        if (mask & (1u << pass))
            if (ShadeSurface* s = sorted_lookup(list, name, pass))
                return s;
    return nullptr;
}

ShadeSurface* Shade_surface_lookup_default(const char* name, int pass)
{
    ShadeSurface* s = Shade_surface_lookup(name, pass);
    // Falls back to "Default" for the same pass; null if that is missing too.
    return s ? s : Shade_surface_lookup("Default", pass);
}

ShadeSurface* Shade_surface_lookup_gl(const char* name, int pass)
{
    if (ShadeSurface* s = Shade_surface_lookup(name, pass))
        return s;
    // The per-object surfaces are searched last.
    return linear_lookup(Shade_scene.object_surfaces, name, pass);
}

ShadeSurface* Shade_surface_gl_find(const MaterialEntry* material)
{
    const ShadeSurfaceList* list = Shade_scene.object_surfaces;
    // Matches by material pointer, not by name.
    for (int i = 0; list && material && i < list->count; ++i)
        if (list->items[i]->material == material)
            return list->items[i];
    return nullptr;
}

ShadeTexture* Shade_texture_add(ShadeTextureList* list, const char* name)
{
    return Shade_texture_list_add(list, name);
}

int Shade_surface_list_from_materials()
{
    // On any failure, the partly built list is freed and the pointer nulled. Sorting comes last so
    // that sorted_lookup can search the list.
    Shade_surface_list_free(Shade_scene.material_surfaces);
    ShadeSurfaceList* list = Shade_scene.material_surfaces = Shade_surface_list_new();
    bool ok = list != nullptr;
    for (int i = 0; ok && i < Material_builtin_count(); ++i)
        ok = material_surface_add(list, Material_builtin(i)) != nullptr;
    for (MaterialEntry* m = Material_iter_first(); ok && m; m = Material_iter_next())
        ok = material_surface_add(list, m) != nullptr;
    if (!ok) {
        Shade_surface_list_free(list);
        Shade_scene.material_surfaces = nullptr;
        return 0;
    }
    Shade_surface_list_sort(list);
    return 1;
}
