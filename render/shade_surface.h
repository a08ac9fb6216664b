#pragma once
// The renderer's surface record: the colours and shading terms a triangle
// is lit with, the pass mask under which a definition holds, and the name
// lists that decide shadows. Surfaces live in ShadeSurfaceList headers
// (arrays of owned pointers); a list searched by name is sorted by name in
// byte order and may hold one name several times under different masks.
//
// A surface owns its name and its five lists. Records are allocated
// zero-filled and stamped by Shade_surface_init; a byte copy of a surface
// (Shade_surface_copy) shares the lists with its source.
#include "render/shade_list.h"
#include "render/shade_name_list.h"

#include <cstdint>

struct MaterialEntry;

enum : uint16_t {
    SHADE_SURFACE_SPECULAR = 0x01,     // specular colour not black
    SHADE_SURFACE_TRANSP = 0x02,       // transparency not black
    SHADE_SURFACE_HEMIS = 0x04,        // hemisphere ambient differs from ambient
    SHADE_SURFACE_SHADOWS = 0x08,      // casts shadows
    SHADE_SURFACE_UNCHANGED = 0x10,    // defaults, changed by no command
    SHADE_SURFACE_EMISSION = 0x20,     // emission not black
    SHADE_SURFACE_BRILLIANCE = 0x40,   // brilliance set
    SHADE_SURFACE_METALLIC = 0x80,     // metallic above 0.00001
    SHADE_SURFACE_TRANSLUCENT = 0x100, // translucency not black
    SHADE_SURFACE_FLAGS_DEFAULT = SHADE_SURFACE_SHADOWS | SHADE_SURFACE_UNCHANGED,
};

// Shaping of the diffuse term.
enum : int16_t {
    SHADE_DIFFUSE_PLAIN = 0,
    SHADE_DIFFUSE_GAMMA = 2,
    SHADE_DIFFUSE_BIAS = 3,
    SHADE_DIFFUSE_GAIN = 4,
};

struct ShadeSurface {
    char* name;
    MaterialEntry* material; // the display material a "GL" surface was made from
    float ambient[3];
    float ambient_hemis[3];
    float diffuse[3];
    float specular[3];
    float reserved[3]; // the shading's own
    float emission[3];
    float transparency[3];
    float translucency[3];
    float specular_power;
    float diffuse_value; // 1/x for gamma, x for bias, 1 - x for gain
    float brilliance;
    float diffuse_threshold;
    float diffuse_threshold_complement;
    float shadow_dim; // 1 - x of "shadow dim x"
    uint16_t flags;
    int16_t diffuse_function;
    int16_t translucency_given;
    uint16_t pass_mask; // 0: every pass
    float metallic;     // square of the value given
    ShadeNameList* noshadow_lights;
    ShadeNameList* noshadow_surfaces;
    ShadeNameList* shadow_lights;
    ShadeNameList* shadow_surfaces;
    ShadeLightRef* used_lights;
    float emission_attenuation[3];
};

using ShadeSurfaceList = ShadeList<ShadeSurface*>;

// ---- records ----
// Every default, and a copy of the name (null: empty). Call it on a
// zero-filled record: nothing the record held is released. 0 when the name
// cannot be copied.
int Shade_surface_init(ShadeSurface* surface, const char* name);
// Copies every field; the destination gets its own copy of the name (its
// old one is released) and shares the source's name lists. 0 (destination
// unchanged) when the name cannot be copied.
int Shade_surface_copy(ShadeSurface* dst, const ShadeSurface* src);
// Releases the name and the five lists and the record itself.
void Shade_surface_free(ShadeSurface* surface);
// Ambient, diffuse and specular from the material, no emission,
// transparency 1 - alpha, and the material's emission as translucency
// when it is not black.
void Shade_surface_from_material(ShadeSurface* surface, const MaterialEntry* material);

// ---- lists ----
ShadeSurfaceList* Shade_surface_list_new();
// A new surface at the end (the array grows by one); null, list unchanged,
// when memory runs out.
ShadeSurface* Shade_surface_list_add(ShadeSurfaceList* list, const char* name);
// Added and the list sorted again.
ShadeSurface* Shade_surface_new(ShadeSurfaceList* list, const char* name);
// A surface named "GL" made from a display material; the list is not sorted.
ShadeSurface* Shade_surface_gl_add(ShadeSurfaceList* list, MaterialEntry* material);
void Shade_surface_list_sort(ShadeSurfaceList* list);
void Shade_surface_list_free(ShadeSurfaceList* list);

// ---- setters (colours red, green, blue) ----
void Shade_surface_ambient_set(ShadeSurface* s, float r, float g, float b); // and the hemisphere ambient
void Shade_surface_ambienthemis_set(ShadeSurface* s, float r, float g, float b);
void Shade_surface_diffuse_set(ShadeSurface* s, float r, float g, float b);
void Shade_surface_emission_set(ShadeSurface* s, float r, float g, float b);
void Shade_surface_emission_scale(ShadeSurface* s, float f);
void Shade_surface_emission_attenuation_set(ShadeSurface* s, float r, float g, float b);
void Shade_surface_specular_set(ShadeSurface* s, float r, float g, float b);
void Shade_surface_specular_scale(ShadeSurface* s, float f);
void Shade_surface_transp_set(ShadeSurface* s, float r, float g, float b);
void Shade_surface_translucency_set(ShadeSurface* s, float r, float g, float b);
void Shade_surface_specpow_set(ShadeSurface* s, float p);
void Shade_surface_diffgamma_set(ShadeSurface* s, float g);
void Shade_surface_diffbias_set(ShadeSurface* s, float b);
void Shade_surface_diffgain_set(ShadeSurface* s, float g);
void Shade_surface_brilliance_set(ShadeSurface* s, float v);
void Shade_surface_metallic_set(ShadeSurface* s, float m);
void Shade_surface_diffthres_set(ShadeSurface* s, float t);
void Shade_surface_shadow_dim_set(ShadeSurface* s, float d);
// Name list adders: see Shade_name_list_put.
int Shade_surface_noshadow_light_add(ShadeSurface* s, const char* name);
int Shade_surface_noshadow_surface_add(ShadeSurface* s, const char* name);
int Shade_surface_shadow_light_add(ShadeSurface* s, const char* name);
int Shade_surface_shadow_surface_add(ShadeSurface* s, const char* name);
int Shade_surface_uselight_add(ShadeSurface* s, const char* name);
