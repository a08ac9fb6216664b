#pragma once
// The renderer's textures and named patterns.
//
// A ShadeTexture acts on some channels of a surface (ambient, diffuse,
// bump...) with one generator (image, constant, fractal, wood, noise or
// the combination of two other textures), shaped by a range, mask,
// threshold, saturation, colour list and modulators, and placed by its own
// matrix. Textures form chains through `next`: each texture of a chain
// combines its colour with the colour accumulated before it through its
// layer. A chain is owned by its head; the scene owns the heads through its
// texture list (and its background and foreground pointers).
//
// A texture owns its name, eval names, blend-texture names, colour list,
// modulator formulas and the textures chained behind it. Its images are
// borrowed: pixels, width and height come from the scene's image list;
// the file name and kind bits in the embedded Image records are its own.
// Patterns are kept by name only.
#include "image/image.h"
#include "render/shade_color_list.h"
#include "render/shade_list.h"

#include <cstdint>

struct SF_func;
struct SF_context;
struct ShadeTexture;

// Texture flags. The channel bits say where the texture acts.
enum : uint32_t {
    SHADE_TEX_AMBIENT = 0x01,
    SHADE_TEX_TRANSP = 0x02,
    SHADE_TEX_HEMIS = 0x04,
    SHADE_TEX_DIFFUSE = 0x08,
    SHADE_TEX_SPECULAR = 0x10,
    SHADE_TEX_TRANSLUCENT = 0x20,
    SHADE_TEX_MULTIPLY_IN = 0x40, // multiply the incoming colour
    SHADE_TEX_BUMP = 0x100,
    SHADE_TEX_SMOOTH = 0x200,
    SHADE_TEX_IMAGE = 0x400,
    SHADE_TEX_FRACTAL = 0x1000,
    SHADE_TEX_WOOD = 0x2000,
    SHADE_TEX_RANGE = 0x4000,
    SHADE_TEX_CONSTANT = 0x8000,
    SHADE_TEX_MASK = 0x10000,
    SHADE_TEX_THRESHOLD = 0x20000,
    SHADE_TEX_SATURATION = 0x40000,
    SHADE_TEX_TURBULENCE = 0x100000,
    SHADE_TEX_DISPLACE = 0x200000,
    SHADE_TEX_EVAL = 0x800000,
    SHADE_TEX_NOISE = 0x1000000,

    SHADE_TEX_FLAGS_DEFAULT = SHADE_TEX_AMBIENT | SHADE_TEX_DIFFUSE,
    SHADE_TEX_CHANNELS_REPLACED = 0x1fb, // cleared by a channel selection; hemisphere ambient stays
    SHADE_TEX_COLOUR_CHANNELS = 0xbb,    // channels that need the colour image
    SHADE_TEX_GENERATORS = SHADE_TEX_NOISE | SHADE_TEX_EVAL | SHADE_TEX_CONSTANT | SHADE_TEX_WOOD |
                           SHADE_TEX_FRACTAL | SHADE_TEX_IMAGE,
};

// Map bits: how a surface point becomes texture coordinates.
enum : uint16_t {
    SHADE_MAP_UV = 0x01,
    SHADE_MAP_UVW = 0x02,
    SHADE_MAP_REFLECT = 0x04,
    SHADE_MAP_REFRACT = 0x08,
    SHADE_MAP_CUBE = 0x10,
    SHADE_MAP_SPHERE = 0x20,
    SHADE_MAP_FRONT = 0x40,
    SHADE_MAP_BACK = 0x80,
    SHADE_MAP_TOP = 0x100,
    SHADE_MAP_BOTTOM = 0x200,
    SHADE_MAP_LEFT = 0x400,
    SHADE_MAP_RIGHT = 0x800,
};

// Mask comparisons; any other value acts as equal.
enum : int16_t {
    SHADE_MASK_EQ = 1,
    SHADE_MASK_LEQ = 2,
    SHADE_MASK_GEQ = 4,
    SHADE_MASK_LESS = 8,
    SHADE_MASK_GREATER = 16,
};

enum : int16_t {
    SHADE_THRESHOLD_AND = 16,
    SHADE_THRESHOLD_OR = 32,
};

// Layer operations.
enum : int16_t {
    SHADE_LAYER_MULT = 1,
    SHADE_LAYER_ADD = 2,
    SHADE_LAYER_SUB = 4,
    SHADE_LAYER_DIV = 8,
    SHADE_LAYER_AND = 16,
    SHADE_LAYER_OR = 32,
    SHADE_LAYER_XOR = 64,
    SHADE_LAYER_BLEND = 128,
};

// Modulator kinds: the shaping functions of runtime/formula.h, sines and a formula.
enum : int32_t {
    SHADE_MOD_NONE = 0,
    SHADE_MOD_STEP = 1,
    SHADE_MOD_PULSE = 2,
    SHADE_MOD_CLAMP = 3,
    SHADE_MOD_RAMP = 4,
    SHADE_MOD_GAMMA = 5,
    SHADE_MOD_BIAS = 6,
    SHADE_MOD_GAIN = 7,
    SHADE_MOD_SMOOTHSTEP = 8,
    SHADE_MOD_SINE = 9,
    SHADE_MOD_COSINE = 10,
    SHADE_MOD_SINE_PULSE = 11,
    SHADE_MOD_COSINE_PULSE = 12,
    SHADE_MOD_TRAPEZOID = 13,
    SHADE_MOD_SMOOTH_TRAPEZOID = 14,
    SHADE_MOD_FORMULA = 15,
};

// Modulator axes.
enum : int32_t {
    SHADE_AXIS_X = 1,
    SHADE_AXIS_Y = 2,
    SHADE_AXIS_Z = 4,
    SHADE_AXIS_XYZ = 7,
    SHADE_AXIS_RADIAL = 8,
    SHADE_AXIS_SPHERICAL = 16,
    SHADE_AXIS_INTENSITY = 32,
};

enum { SHADE_OCTAVES_MAX = 12 };

// How a texture's colour joins the colour before it. A blend takes its
// factor from the blend texture, from the layer's image, or from `blend`.
struct ShadeTextureLayer {
    int16_t operation;
    float blend;
    Image image;                 // pixels borrowed; name and kind bits own
    char* blend_name;            // owned; resolved at preparation
    ShadeTexture* blend_texture; // borrowed
};

// A value function over the axes of a point.
struct ShadeModulator {
    int32_t kind;
    int32_t axes;
    float phase;
    float period;
    float a, b, c, d;
    SF_func* formula; // owned; kind 15
};

struct ShadePattern {
    char* name;
};

struct ShadeTexture {
    char* name;
    uint16_t pass_mask; // 0: every pass
    int16_t prepared;   // 1 after a successful preparation for this render
    uint16_t map;
    float constant[3];
    float mask_color[3];
    int16_t mask_compare;
    float threshold_low[3];
    float threshold_high[3];
    int16_t threshold_mode;
    int16_t tile[2];  // repetitions kept around the centre; 0: unlimited
    float space[2];   // image period relative to the image
    float range_low;
    float range_high;
    uint32_t flags;
    float saturation;
    ShadeTextureLayer layer;
    ShadeTextureLayer eval_layer;
    ShadeModulator modulator;     // scales the resulting colour
    ShadeModulator map_modulator; // applied to the texture-space point
    ShadeColorList* colorlist;    // owned
    Image image;                  // pixels borrowed; name and kind bits own
    float matrix[16];
    float inverse[16];
    int16_t matrix_set;
    int16_t face_u, face_v, face_normal; // axes 0 x, 1 y, 2 z of a cube face
    int16_t face_side;                   // -1 or +1
    float refraction;
    float octave_weights[SHADE_OCTAVES_MAX + 1];
    char* eval_names[2];         // owned
    ShadeTexture* eval[2];       // borrowed; resolved at preparation
    float bump_factor;
    float bump_step;
    Image bump_image;            // pixels borrowed
    float fractal_h;
    float lacunarity;
    float fractal_floor;
    float octaves;
    float turbulence_amount;
    float turbulence_frequency;
    float turbulence_scale[3];
    float displace_amount;
    float displace_limit;
    ShadePattern* pattern;       // borrowed from the pattern list
    ShadeTexture* next;          // owned
};

using ShadeTextureList = ShadeList<ShadeTexture*>;
using ShadePatternList = ShadeList<ShadePattern*>;

// ---- records and lists ----
ShadeTexture* Shade_texture_new(); // defaults, empty name; null when memory runs out
// Every default and a copy of the name (null: empty); call it on a
// zero-filled record. 0 when the name cannot be copied.
int Shade_texture_init(ShadeTexture* texture, const char* name);
// The first texture makes a one-slot array, a full array grows by ten.
ShadeTexture* Shade_texture_list_add(ShadeTextureList* list, const char* name);
// Frees the chain behind the texture, everything the texture owns and the
// record; 0 for a null texture.
int Shade_texture_free(ShadeTexture* texture);
// Frees every chain of the list, the array and the header.
void Shade_texture_list_free(ShadeTextureList* list);
void Shade_layer_init(ShadeTextureLayer* layer);
void Shade_modulator_clear(ShadeModulator* modulator); // frees its formula

ShadePattern* Shade_pattern_new();
int Shade_pattern_init(ShadePattern* pattern, const char* name);
void Shade_pattern_free(ShadePattern* pattern);
ShadePattern* Shade_pattern_list_add(ShadePatternList* list, const char* name); // grows by one
void Shade_pattern_list_free(ShadePatternList* list);

// ---- setters ----
void Shade_texture_image_set(ShadeTexture* t, const char* file);
void Shade_texture_image_kind_set(ShadeTexture* t, unsigned kind);
void Shade_texture_range_set(ShadeTexture* t, float low, float high);
void Shade_texture_saturation_set(ShadeTexture* t, float factor);
void Shade_texture_constant_set(ShadeTexture* t, float r, float g, float b);
void Shade_texture_mask_set(ShadeTexture* t, float r, float g, float b);
void Shade_texture_threshold_low_set(ShadeTexture* t, float r, float g, float b);
void Shade_texture_threshold_high_set(ShadeTexture* t, float r, float g, float b);
void Shade_texture_tile_set(ShadeTexture* t, int x, int y);
void Shade_texture_space_set(ShadeTexture* t, int x, int y);
void Shade_texture_channels_set(ShadeTexture* t, uint32_t bits);
void Shade_texture_bump_set(ShadeTexture* t, float factor);
void Shade_texture_bump_delta_set(ShadeTexture* t, float step);
void Shade_texture_fbm_set(ShadeTexture* t, float h, float lacunarity, float octaves, float floor);
void Shade_texture_fbm_weights(ShadeTexture* t);
void Shade_texture_turbulence_amount_set(ShadeTexture* t, float amount);
void Shade_texture_turbulence_frequency_set(ShadeTexture* t, float frequency);
void Shade_texture_turbulence_scale_set(ShadeTexture* t, float x, float y, float z);
void Shade_texture_displace_amount_set(ShadeTexture* t, float amount);
void Shade_texture_displace_limit_set(ShadeTexture* t, float limit);
void Shade_texture_refract_set(ShadeTexture* t, float index);
// Placement: each changes the matrix, recomputes the inverse and marks the
// matrix as set.
void Shade_texture_scale(ShadeTexture* t, float x, float y, float z);
void Shade_texture_rotate(ShadeTexture* t, float x, float y, float z); // degrees
void Shade_texture_translate(ShadeTexture* t, float x, float y, float z);
void Shade_texture_transform(ShadeTexture* t, const float* m);
// Cube faces.
void Shade_texture_face_front(ShadeTexture* t);
void Shade_texture_face_back(ShadeTexture* t);
void Shade_texture_face_top(ShadeTexture* t);
void Shade_texture_face_bottom(ShadeTexture* t);
void Shade_texture_face_left(ShadeTexture* t);
void Shade_texture_face_right(ShadeTexture* t);

// ---- point mapping (every evaluation) ----
// out = the point in texture space (may be point itself).
void Shade_texture_point_map(const ShadeTexture* t, float* out, const float* point, const SF_context* context);
void Shade_modulator_apply_point(const ShadeModulator* m, float* point, const SF_context* context);
float Shade_modulator_eval(const ShadeModulator* m, float x, const SF_context* context);
void Shade_texture_turbulence_warp(const ShadeTexture* t, float* point);

// ---- lookup and preparation for a render ----
// The first texture of the scene's list of that name whose pass mask
// admits the pass; null when none.
ShadeTexture* Shade_texture_lookup(const char* name, int pass);
// In the given list: mask 0 looks for pass 0, else for each set pass bit
// from the lowest up; the first found wins.
ShadeTexture* Shade_texture_lookup_pass(const ShadeTextureList* list, const char* name, unsigned mask);
// 1 when the texture has a generator.
int Shade_texture_is_used(const ShadeTexture* t);
// Resolves names, reads a colour-list file and checks images for the
// current pass; a texture without a generator becomes a constant one.
// 0 when the texture cannot be used.
int Shade_texture_prepare(ShadeTexture* t);
// Prepares every texture of the chain; each texture's `prepared` is its own
// result and-ed with all before it. Returns the chain's result.
int Shade_texture_chain_prepare(ShadeTexture* head);
// The same, storing the chain's result in the head; 0 for no head.
int Shade_texture_chain_prepare_mark(ShadeTexture* head);
// Every chain of the list; returns the list's count (0 for no list).
int Shade_texture_list_prepare(ShadeTextureList* list);
// The scene's textures, then its background and foreground chains.
void Shade_textures_prepare();
