#pragma once
// A node's drawable primitive: the shape its generator places along its
// segments (one of twenty kinds), with colour, texture, material, placement
// transform, attractor and profile settings. Written as the node's
// "Primitive" block.
//
// The record follows the family of model/type_record.h with owner flags 4
// (its transform's values carry 12). It owns its material, transform pair,
// colour spline, profile lists, per-point buffers and profile samples; the
// builder and colour entry point into the start-up tables
// (model/start_tables.h), which live for the whole run.
//
// The profile: Points points, kept with a rest copy; for a Tube the profile
// is closed. Its per-point size buffer holds one entry per point (Tube:
// twice the point's distance from the axis; Area: its y) and then 1e10.
#include "model/compound_param.h"
#include "model/type_record.h"

#include <cstdint>

struct Curve3;
struct PointList;
struct SD_Material;
struct SD_NameTable;

// Kind and colour names are under 30 characters; texture names and files
// under 200.
constexpr int SD_PRIMITIVE_NAME_SIZE = 30;
constexpr int SD_PRIMITIVE_FILE_SIZE = 200;

constexpr int SD_PRIMITIVE_KIND_COUNT = 20;

// Kind indices that the profile code tests.
enum {
    SD_PRIMITIVE_UNDEFINED = 0,
    SD_PRIMITIVE_TUBE = 8,
    SD_PRIMITIVE_AREA = 9,
};

// The static list of kinds: name and whether the kind takes textures.
struct SD_PrimitiveKind {
    const char* name;
    int16_t texture;
};
extern const SD_PrimitiveKind SD_primitive_kinds[SD_PRIMITIVE_KIND_COUNT];

// Texture mode bits.
enum : uint16_t {
    SD_TEX_LINEAR = 32,
    SD_TEX_SPHEREMAP = 64,
    SD_TEX_UVW = 128,
    SD_TEX_VGENERIC = 256,
    SD_TEX_ALPHA = 4096,
    SD_TEX_MIPMAP = 16384,
    SD_TEX_STEREO = 32768,
};

// Profile flags.
enum {
    SD_PROFILE_APPLY = 1,
    SD_PROFILE_APPLY_3D = 2,
    SD_PROFILE_FLAT = 0x40,
};

struct SD_Primitive {
    char kind_name[SD_PRIMITIVE_NAME_SIZE];      // "Type"
    char color_name[SD_PRIMITIVE_NAME_SIZE];     // "Color"; "Default" is stored empty
    char texture_name[SD_PRIMITIVE_FILE_SIZE];   // "Texture"
    char texture_file[SD_PRIMITIVE_FILE_SIZE];   // "Texture_File"; empty: none
    const char* builder;     // primitive table's class name for the kind, or null
    const char* color_entry; // colour-name table's value for the colour, or null
    int16_t kind_index;      // index in SD_primitive_kinds
    SD_Material* material;   // owned ("GFXColor")
    int16_t use_gfx_color;
    int16_t anim_gfx_color;
    uint16_t texture_mode;   // SD_TEX_* bits
    uint8_t separator;
    uint8_t simple_triangulation;
    uint8_t deformable;
    uint8_t texture_reset;
    uint8_t texture_alpha;
    uint8_t texture_animation; // 0 none .. 6 movie
    uint8_t new_alpha_def;
    int16_t texture_frames;
    int16_t texture_frame_offset;
    FValue texture_speed[2];
    FValue alpha[2];
    float radius;            // read, not written
    FValue torus_minor[2];
    FValue resolution[2];
    FValue attractor_center[2];
    FValue attractor_strength[2];
    SD_FVec3 attractor_hot_spot[2];
    int16_t attractor_mode;
    Range displace;
    FValue texture_scale_s[2];
    FValue texture_scale_t[2];
    FValue texture_shift_s[2];
    FValue texture_shift_t[2];
    IValue points[2];        // number of profile points
    IValue points2[2];       // a second count, only kept and copied
    SD_Transform* transform; // owned transform pair; the first is the placement
    int16_t profile_flags;   // SD_PROFILE_*
    PointList* profile;      // owned ("Profil")
    PointList* profile_rest; // owned rest copy
    float* point_sizes;      // owned, point_buffer_count entries
    float* point_second;     // owned, point_buffer_count entries, zeroed
    int32_t point_buffer_count;
    PointList** profile_samples; // owned per-sample profiles, or null
    int16_t profile_sample_count;
    Curve3* color_spline;    // owned or null
    FValue color_select[2];
    int16_t use_color_spline;
    int16_t texture_handler;
    float texture_frame;     // frame position the mutation pass advances; not stored
};

SD_Primitive* SD_primitive_new(const char* kind_name);
int SD_primitive_init(SD_Primitive* p);
int SD_primitive_free(SD_Primitive* p);
SD_Primitive* SD_primitive_copy(const SD_Primitive* p);
// Forgets every owned part without releasing it (after a byte copy).
int SD_primitive_clear(SD_Primitive* p);

// Index of a kind name, 0 for a name not in the list.
int SD_primitive_kind_index(const char* name);
// A different kind: name, builder, index, and the profile prepared again.
// 0 for null arguments or a name that does not fit (record unchanged).
int SD_primitive_set_type(SD_Primitive* p, const char* name);
int SD_primitive_set_kind_index(SD_Primitive* p, int index);
// Colour name ("Default" stored empty) and its entry in the colour table,
// else the entry of "Default". 0 (unchanged) for a name that does not fit.
int SD_primitive_set_color(SD_Primitive* p, const char* name);
// Only the colour entry, looked up the same way; the name stays.
int SD_primitive_assoc_color(SD_Primitive* p, const char* name);
// Empty, null or "Default" clears the texture file. A name that does not fit
// is refused: 0, unchanged.
int SD_primitive_set_texture_file(SD_Primitive* p, const char* text);
int SD_primitive_set_texture_name(SD_Primitive* p, const char* text);
int SD_primitive_set_texture_frames(SD_Primitive* p, int n);
int SD_primitive_set_texture_frame_offset(SD_Primitive* p, int n);
// Installs a transform pair (the primitive takes ownership) stamped with
// owner flags 4; the old one is released.
int SD_primitive_set_transform(SD_Primitive* p, SD_Transform* transform);
int SD_primitive_reset_texture(SD_Primitive* p);
int SD_primitive_copy_texture(SD_Primitive* p, const SD_Primitive* other);

// Profile points and per-point buffers.
int SD_primitive_default_points(SD_Primitive* p);
int SD_primitive_prepare_points(SD_Primitive* p);
int SD_primitive_point_sizes(SD_Primitive* p);
int SD_primitive_alloc_point_buffers(SD_Primitive* p);
// Copies of other's profile lists and per-point buffers (nothing when other
// has no profile).
int SD_primitive_copy_points(SD_Primitive* p, const SD_Primitive* other);
// Releases the profile, buffers and profile samples, then copies other's.
int SD_primitive_take_points(SD_Primitive* p, const SD_Primitive* other);

// The primitive's part of the node operations: the primitive of key node k
// is the pointer at nodes[k] + node_offset.
int SD_primitive_interpolate(SD_Primitive* p, void* const* nodes, const float* times, int node_offset,
                             int count, int n, int clamp);
int SD_primitive_set_sample(SD_Primitive* p, int index);
int SD_primitive_take_over(SD_Primitive* source, void* const* nodes, int node_offset, int count);

// The primitive table: every kind mapped to itself ("Undefined" without a
// value), then the pairs of the file named by SV_PRIMITIV_DEF. Null, after
// "Error while reading primitiv-table from file  <%s>", when that file
// cannot be read whole.
SD_NameTable* SD_primitive_table_create();
