#pragma once
// The renderer's lights: the record with its defaults and setters, the
// light lists (records stored inline), and each light's lists of saved
// shadow and luminance buffer files that a render may load instead of
// computing them.
//
// A light owns its name, texture, name lists, buffer-file lists (with the
// images loaded into them) and the engine's records built for it (sample
// disc, projection list, light grid). Shade_light_copy shares all of them:
// a light built in a separate record and copied into a list slot hands its
// parts over. Shade_light_destroy releases them; the record stays.
#include "render/shade_list.h"
#include "render/shade_name_list.h"

#include <cstdint>

struct Image;
struct ShadeTexture;
struct ShadeSampleDisc;
struct ShadeProjList;
struct ShadeLightGrid;

enum : uint16_t {
    SHADE_LIGHT_POINT = 0x01,       // position given
    SHADE_LIGHT_DIRECTIONAL = 0x02,
    SHADE_LIGHT_SPOT = 0x04,        // cone given
    SHADE_LIGHT_SHADOW_ATTEN = 0x10, // shadow attenuation given
    SHADE_LIGHT_BUFFERS = 0x20,     // use buffer files
    SHADE_LIGHT_SHADOWS = 0x40,     // casts shadows
};

// A saved shadow buffer. The fields after the name are the engine's,
// filled when it loads the file.
struct ShadeShadowFile {
    Image* image; // owned once loaded
    char* name;
    float origin[3];
    float box[4]; // x min, y min, x max, y max
    float extents[2];
    int size[2];
    ShadeShadowFile* next;
};

// A saved luminance buffer; an empty name only carries a factor.
struct ShadeBufferFile {
    Image* image; // owned once loaded
    char* name;
    float origin[3];
    float box[4];
    float extents[2];
    float area_factor;
    float factor; // 0.1 by default
    int size[2];
    int32_t engine_words[2];
    ShadeBufferFile* next;
};

struct ShadeLight {
    char* name; // null: no name
    float color2[3]; // second colour: the view light's ambient
    float color[3];
    ShadeTexture* texture;
    float attenuation[3];
    ShadeSampleDisc* disc;
    float disc_radius;
    float jitter;
    float spin; // between successive disc samples; -1: random
    int samples;
    // engine data: light space
    float matrix[16];
    float rotation[16];
    float light_position[3];
    int hits;
    float toward[3]; // unit vector from the lit scene toward the light
    float shine[3];  // its negation
    float position[3];
    float range[2];
    float intensity;
    float effective_intensity; // intensity times the scene's light factor, per render
    float diffuse_attenuation; // recorded, not used by the shading
    uint16_t flags;
    ShadeProjList* projection;
    float cone_angle; // half angle, radians once set
    float cone_cos;   // -1 admits every direction
    int16_t grid_on;
    int grid_size[2];
    ShadeLightGrid* grid;
    ShadeNameList* noshadow_surfaces;
    int shadow_size[2];
    ShadeShadowFile* shadow_files;
    int lum_size[2];
    ShadeBufferFile* lum_files;
    // engine data: projected box of the scene
    float bounds[4];
    int16_t bounds_known;
    float shadow_attenuation[3];
    ShadeNameList* shadow_surfaces;
    float shadow_dim; // 1 - x
    int16_t lum_loaded;
    int cached_occluder; // 1 + the projection entry that last blocked fully; 0 none
};

using ShadeLightList = ShadeList<ShadeLight>;

// ---- lists ----
ShadeLightList* Shade_lightlist_alloc();
// A new light at the end (the array grows by one record); null, list
// unchanged, when memory runs out.
ShadeLight* Shade_light_list_add(ShadeLightList* list);
// The first light of that name; null for none, a null list or name.
ShadeLight* Shade_light_find(const ShadeLightList* list, const char* name);
void Shade_light_list_free(ShadeLightList* list);

// ---- records ----
void Shade_light_init(ShadeLight* light); // every default; nothing released
void Shade_light_copy(ShadeLight* dst, const ShadeLight* src);
void Shade_light_destroy(ShadeLight* light);

// ---- setters ----
void Shade_light_name_set(ShadeLight* light, const char* name); // null changes nothing
void Shade_light_color_set(ShadeLight* light, float r, float g, float b);
void Shade_light_color2_set(ShadeLight* light, float r, float g, float b);
// (x, y, z) points toward the light: a directional light.
void Shade_light_direction_set(ShadeLight* light, float x, float y, float z);
// The same, marking a spot light instead.
void Shade_light_spot_direction_set(ShadeLight* light, float x, float y, float z);
void Shade_light_position_set(ShadeLight* light, float x, float y, float z);
// Aims the light from its position at the point.
void Shade_light_spot_set(ShadeLight* light, float x, float y, float z);
void Shade_light_angle_set(ShadeLight* light, float degrees);
void Shade_light_attenuation_set(ShadeLight* light, float a, float b, float c);
void Shade_light_shadow_attenuation_set(ShadeLight* light, float a, float b, float c);
void Shade_light_dim_set(ShadeLight* light, float d);
void Shade_light_jitter_set(ShadeLight* light, float j);
void Shade_light_diffatten_set(ShadeLight* light, float v);
void Shade_light_grid_set(ShadeLight* light, int nx, int ny);
// Keeps the texture (releasing one set before) and returns the result of
// preparing it.
int Shade_light_texture_set(ShadeLight* light, ShadeTexture* texture);
int Shade_light_noshadow_surface_add(ShadeLight* light, const char* name);
int Shade_light_shadow_surface_add(ShadeLight* light, const char* name);
// Adds a buffer file unless one of that name is listed; 1 when listed
// afterwards, 0 for no light or name or no memory.
int Shade_light_shadowbuffer_add(ShadeLight* light, const char* file);
int Shade_light_lumbuffer_add(ShadeLight* light, const char* file);
