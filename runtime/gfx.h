#pragma once
// Drawing attributes of scene-graph objects of kind GFX, and the global
// drawing settings (drawing flags, default material name, stereo eye).
// GFX_ext only points at strings and records owned elsewhere (nodes,
// primitives, the display material table, static strings); it frees none.
#include <cstdint>

struct cro_object;
struct MaterialEntry;

// Render flags (16 bits).
enum : uint16_t {
    GFX_HIDDEN = 0x0001,
    GFX_TEX_GEN_NONE = 0x0010,
    GFX_TEX_GEN_LINEAR = 0x0020,
    GFX_TEX_GEN_SPHERE = 0x0040,
    GFX_TEX_GEN_UVW = 0x0080,
    GFX_TEX_V_GENERIC = 0x0100,
    GFX_CULL_BACK = 0x0400,
    GFX_CULL_NONE = 0x0800,
    GFX_TEX_ALPHA = 0x1000,
    GFX_TEX_RESET = 0x2000,
    GFX_TEX_MIPMAP = 0x4000,
    GFX_TEX_STEREO = 0x8000,
    // What GFX_render_flags_set keeps: stereo, culling and hidden.
    GFX_RENDER_FLAGS_KEPT = 0x8C01,
};

// Global drawing flags.
enum : int {
    GFX_DRAW_POINTS = 0x1,
    GFX_DRAW_EDGES = 0x2,
    GFX_DRAW_FACES = 0x4,
    GFX_DRAW_FLAGS_INITIAL = 0x104,
};

struct GFX_ext {
    MaterialEntry* material;     // own display material; made current directly
    void* export_data;           // the exporters' per-object data
    const char* draw_material;   // selected by name when material is NULL ("HighLight")
    const char* export_material; // material name for the exporters
    const char* material_name;   // the primitive's material name (not "Default")
    const char* texture;         // texture file name, or NULL
    const char* group;           // export group name
    uint16_t render_flags;
    const void* tex_formula_s; // stored, not read
    const void* tex_formula_t;
    float tex_scale_s; // drawing scales s by 1/value (not when 0)
    float tex_scale_t;
    float tex_shift_s;
    float tex_shift_t; // drawing uses its negation
};

// The GFX_ext of a GFX object (the pointer held right after the base record).
GFX_ext* GFX_get(const cro_object* obj);

void GFX_init(cro_object* obj);
void GFX_destroy(cro_object* obj);
int GFX_size(cro_object* obj);
int GFX_is_gfx(const cro_object* obj);

void GFX_material_set(cro_object* obj, MaterialEntry* m);
void GFX_highlight_material_set(cro_object* obj, const char* name);
void GFX_export_material_set(cro_object* obj, const char* name);
void GFX_material_name_set(cro_object* obj, const char* name);
void GFX_texture_name_set(cro_object* obj, const char* name);
void GFX_group_name_set(cro_object* obj, const char* name);
void GFX_render_flags_set(cro_object* obj, short bits);
void GFX_render_flags_or(cro_object* obj, short bits);
void GFX_mode_bits_set(cro_object* obj, int on);
void GFX_hidden_set(cro_object* obj, int on);
void GFX_tex_formula_s_set(cro_object* obj, const void* p);
void GFX_tex_formula_t_set(cro_object* obj, const void* p);
void GFX_tex_formulas_set(cro_object* obj, const void* p, const void* q);
void GFX_tex_scale_set(cro_object* obj, double s, double t);
void GFX_tex_shift_set(cro_object* obj, double s, double t);
void GFX_tex_scale_s_set(cro_object* obj, double s);
void GFX_tex_scale_t_set(cro_object* obj, double t);
int GFX_texture_frames_get(cro_object* obj, const char* name, int index);

// Global settings; obj is not used.
void GFX_flags_set(cro_object* obj, int flags);
int GFX_flags_get();
void GFX_default_material_set(cro_object* obj, const char* name);
const char* GFX_default_material_get();
void GFX_stereo_eye_set(cro_object* obj, int eye);
int GFX_stereo_eye_get();

// Selects the named display material and makes the table's current material
// current in OpenGL.
void GFX_material_use(cro_object* obj, const char* name);
