/*
 * Builds, copies, frees and edits surface records, and keeps the lists that hold them sorted by
 * name. A record comes zero-filled from calloc and gets its defaults from Shade_surface_init;
 * Shade_surface_list_add appends it, Shade_surface_new sorts the list again, and the "GL" variant
 * leaves the order to its caller. The colour setters store a triple and set or clear the matching
 * flag bit by whether the new triple is black, so a flag set through them matches the latest
 * value.
 */
#include "render/shade_surface.h"

#include "runtime/display_material.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

inline void set3(float* c, float r, float g, float b)
{
    c[0] = r;
    c[1] = g;
    c[2] = b;
}

inline bool is_black(const float* c)
{
    return c[0] == 0.0f && c[1] == 0.0f && c[2] == 0.0f;
}

inline void flag_follow(ShadeSurface* s, uint16_t flag, bool on)
{
    s->flags = static_cast<uint16_t>(on ? (s->flags | flag) : (s->flags & ~flag));
}

} // namespace

int Shade_surface_init(ShadeSurface* s, const char* name)
{
    char* copy = strdup(name ? name : "");
    // The name is copied before the record is cleared, so a failed strdup returns 0 with the
    // record untouched.
    if (!copy)
        return 0;
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    s->name = copy;
    s->specular_power = 5.0f;
    s->diffuse_value = 0.5f;
    s->brilliance = 1.0f;
    // The complement starts at 1 to match the zeroed diffuse_threshold, the same t and 1 - t pair
    // that Shade_surface_diffthres_set keeps.
    s->diffuse_threshold_complement = 1.0f;
    s->flags = SHADE_SURFACE_FLAGS_DEFAULT;
    set3(s->emission_attenuation, 1.0f, 1.0f, 1.0f);
    return 1;
}

int Shade_surface_copy(ShadeSurface* dst, const ShadeSurface* src)
{
    // A record copied onto itself needs no work, and memcpy must not run on overlapping storage.
    if (dst == src)
        return 1;
    char* copy = strdup(src->name ? src->name : "");
    if (!copy)
        return 0;
    std::free(dst->name);
    // The byte copy brings over every pointer of the source, including its name lists and light
    // references. Only one of the two records may go to Shade_surface_free while they share those
    // lists.
    std::memcpy(static_cast<void*>(dst), src, sizeof *dst);
    dst->name = copy;
    return 1;
}

void Shade_surface_free(ShadeSurface* s)
{
    if (!s)
        return;
    Shade_name_list_free(s->noshadow_lights);
    Shade_name_list_free(s->noshadow_surfaces);
    Shade_name_list_free(s->shadow_lights);
    Shade_name_list_free(s->shadow_surfaces);
    Shade_light_ref_free(s->used_lights);
    std::free(s->name);
    std::free(s);
}

void Shade_surface_from_material(ShadeSurface* s, const MaterialEntry* m)
{
    // Goes through the setters so that the specular, emission, transparency and translucency flags
    // follow the material. Alpha 1 gives transparency 0 and clears the transparency bit; alpha
    // 0.25 gives 0.75 on each channel.
    const float* l = m->list;
    Shade_surface_ambient_set(s, l[MAT_AMBIENT], l[MAT_AMBIENT + 1], l[MAT_AMBIENT + 2]);
    Shade_surface_diffuse_set(s, l[MAT_DIFFUSE], l[MAT_DIFFUSE + 1], l[MAT_DIFFUSE + 2]);
    Shade_surface_specular_set(s, l[MAT_SPECULAR], l[MAT_SPECULAR + 1], l[MAT_SPECULAR + 2]);
    Shade_surface_emission_set(s, 0.0f, 0.0f, 0.0f);
    const float t = 1.0f - l[MAT_ALPHA];
    Shade_surface_transp_set(s, t, t, t);
    // A black material emission leaves translucency and translucency_given as they were.
    if (!is_black(l + MAT_EMISSION))
        Shade_surface_translucency_set(s, l[MAT_EMISSION], l[MAT_EMISSION + 1], l[MAT_EMISSION + 2]);
}

ShadeSurfaceList* Shade_surface_list_new()
{
    return Shade_list_alloc<ShadeSurface*>();
}

ShadeSurface* Shade_surface_list_add(ShadeSurfaceList* list, const char* name)
{
    if (!list)
        return nullptr;
    // calloc gives the zero-filled record that Shade_surface_init requires.
    auto* s = static_cast<ShadeSurface*>(std::calloc(1, sizeof(ShadeSurface)));
    if (!s || !Shade_surface_init(s, name)) {
        std::free(s);
        return nullptr;
    }
    // The list grows by one slot per surface. When that fails, the new record and its name are
    // released and null is returned.
    ShadeSurface** slot = Shade_list_append(list, 1);
    if (!slot) {
        Shade_surface_free(s);
        return nullptr;
    }
    *slot = s;
    return s;
}

ShadeSurface* Shade_surface_new(ShadeSurfaceList* list, const char* name)
{
    ShadeSurface* s = Shade_surface_list_add(list, name);
    if (s)
        Shade_surface_list_sort(list);
    return s;
}

ShadeSurface* Shade_surface_gl_add(ShadeSurfaceList* list, MaterialEntry* material)
{
    // The material pointer is kept as given, not copied. A null material gives a "GL" surface with
    // plain defaults.
    ShadeSurface* s = Shade_surface_list_add(list, "GL");
    if (s && material) {
        Shade_surface_from_material(s, material);
        s->material = material;
    }
    return s;
}

void Shade_surface_list_sort(ShadeSurfaceList* list)
{
    if (!list || list->count < 2)
        return;
    // Names are never null, because init copies an empty string in their place. std::sort is not
    // stable, so surfaces that share a name may end up in any order relative to each other.
    std::sort(list->items, list->items + list->count,
              [](const ShadeSurface* a, const ShadeSurface* b) { return std::strcmp(a->name, b->name) < 0; });
}

void Shade_surface_list_free(ShadeSurfaceList* list)
{
    if (!list)
        return;
    for (int i = 0; i < list->count; ++i)
        Shade_surface_free(list->items[i]);
    Shade_list_release(list);
}

void Shade_surface_ambient_set(ShadeSurface* s, float r, float g, float b)
{
    set3(s->ambient, r, g, b);
    // The hemisphere ambient is overwritten too. A different hemisphere colour must therefore be
    // set after this call, not before it.
    set3(s->ambient_hemis, r, g, b);
}

void Shade_surface_ambienthemis_set(ShadeSurface* s, float r, float g, float b)
{
    set3(s->ambient_hemis, r, g, b);
    // The flag is set when any channel differs from the plain ambient. With ambient (0.2, 0.2,
    // 0.2) and hemisphere ambient (0.2, 0.2, 0.3), the flag goes on.
    flag_follow(s, SHADE_SURFACE_HEMIS, r != s->ambient[0] || g != s->ambient[1] || b != s->ambient[2]);
}

void Shade_surface_diffuse_set(ShadeSurface* s, float r, float g, float b)
{
    set3(s->diffuse, r, g, b);
}

void Shade_surface_emission_set(ShadeSurface* s, float r, float g, float b)
{
    set3(s->emission, r, g, b);
    flag_follow(s, SHADE_SURFACE_EMISSION, !is_black(s->emission));
}

void Shade_surface_emission_scale(ShadeSurface* s, float f)
{
    // Scaling by 0 makes the emission black and clears the emission flag.
    Shade_surface_emission_set(s, s->emission[0] * f, s->emission[1] * f, s->emission[2] * f);
}

void Shade_surface_emission_attenuation_set(ShadeSurface* s, float r, float g, float b)
{
    set3(s->emission_attenuation, r, g, b);
}

void Shade_surface_specular_set(ShadeSurface* s, float r, float g, float b)
{
    set3(s->specular, r, g, b);
    flag_follow(s, SHADE_SURFACE_SPECULAR, !is_black(s->specular));
}

void Shade_surface_specular_scale(ShadeSurface* s, float f)
{
    Shade_surface_specular_set(s, s->specular[0] * f, s->specular[1] * f, s->specular[2] * f);
}

void Shade_surface_transp_set(ShadeSurface* s, float r, float g, float b)
{
    set3(s->transparency, r, g, b);
    flag_follow(s, SHADE_SURFACE_TRANSP, !is_black(s->transparency));
}

void Shade_surface_translucency_set(ShadeSurface* s, float r, float g, float b)
{
    set3(s->translucency, r, g, b);
    flag_follow(s, SHADE_SURFACE_TRANSLUCENT, !is_black(s->translucency));
    s->translucency_given = 1;
}

void Shade_surface_specpow_set(ShadeSurface* s, float p)
{
    s->specular_power = p;
}

void Shade_surface_diffgamma_set(ShadeSurface* s, float g)
{
    s->diffuse_function = SHADE_DIFFUSE_GAMMA;
    // The reciprocal is stored: a gamma of 2 gives 0.5.
    s->diffuse_value = 1.0f / g;
}

void Shade_surface_diffbias_set(ShadeSurface* s, float b)
{
    s->diffuse_function = SHADE_DIFFUSE_BIAS;
    s->diffuse_value = b;
}

void Shade_surface_diffgain_set(ShadeSurface* s, float g)
{
    s->diffuse_function = SHADE_DIFFUSE_GAIN;
    // A gain of 0.25 is stored as 0.75.
    s->diffuse_value = 1.0f - g;
}

void Shade_surface_brilliance_set(ShadeSurface* s, float v)
{
    s->brilliance = v;
    // This setter only ever adds the brilliance bit.
    s->flags |= SHADE_SURFACE_BRILLIANCE;
}

void Shade_surface_metallic_set(ShadeSurface* s, float m)
{
    // The value is squared before the test. m = 0.003 gives 0.000009, which clears the flag; m =
    // -0.5 gives 0.25, which sets it.
    s->metallic = m * m;
    flag_follow(s, SHADE_SURFACE_METALLIC, s->metallic > 0.00001f);
}

void Shade_surface_diffthres_set(ShadeSurface* s, float t)
{
    s->diffuse_threshold = t;
    s->diffuse_threshold_complement = 1.0f - t;
}

void Shade_surface_shadow_dim_set(ShadeSurface* s, float d)
{
    s->shadow_dim = 1.0f - d;
}

int Shade_surface_noshadow_light_add(ShadeSurface* s, const char* name)
{
    return Shade_name_list_put(&s->noshadow_lights, name);
}

int Shade_surface_noshadow_surface_add(ShadeSurface* s, const char* name)
{
    return Shade_name_list_put(&s->noshadow_surfaces, name);
}

int Shade_surface_shadow_light_add(ShadeSurface* s, const char* name)
{
    return Shade_name_list_put(&s->shadow_lights, name);
}

int Shade_surface_shadow_surface_add(ShadeSurface* s, const char* name)
{
    return Shade_name_list_put(&s->shadow_surfaces, name);
}

int Shade_surface_uselight_add(ShadeSurface* s, const char* name)
{
    return Shade_light_ref_put(&s->used_lights, name);
}
