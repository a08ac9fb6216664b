// Material, texture and texture-frame binding of node objects, the
// primitive and bounding-volume transforms, and the queries that give the
// formula variables their values from the nearest node object.
#include "generate/view_object.h"

#include "generate/embedded_age.h"
#include "generate/rebuild.h"
#include "generate/state.h"
#include "image/texture_path.h"
#include "model/material.h"
#include "model/node.h"
#include "model/primitive.h"
#include "report/report.h"
#include "runtime/formula.h"
#include "runtime/gfx.h"
#include "runtime/node_transform.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

namespace {

// Texture frame modes of a primitive.
enum {
    // Values of a primitive's texture_animation. Animate, and any value not named here, falls to
    // the default case of frame_number, which steps by the texture_frame position.
    FRAMES_NONE = 0,
    FRAMES_ANIMATE = 1,
    FRAMES_WAVE = 2,
    FRAMES_STEREO = 3,
    FRAMES_SUBWORLD = 4,
    FRAMES_SELECT = 5,
    FRAMES_MOVIE = 6,
};

// Upper limit of what subworld_frame gives: any frame index that is not a power of two at or below
// it maps to this value.
constexpr int kSubworldMax = 0x80000;

// Whether this walk already reported a frame name that does not fit.
bool g_reported_long_name = false;

// False for null, empty and "Default", so none of these ever sets a material, colour or texture
// name.
bool named(const char* name)
{
    return name && name[0] && std::strcmp(name, "Default") != 0;
}

// Only entries with alpha below 1 set the flag, and only SD_obj_bind_reset clears it again.
void mark_transparency(const MaterialEntry* m)
{
    if (m && m->list[MAT_ALPHA] < 1.0f && SD_global)
        SD_global->transparencyPresent = 1;
}

void mark_textures()
{
    if (SD_global)
        SD_global->texturesPresent = 1;
}

// Frame index 0 gives 0. A power of two up to kSubworldMax is kept, and anything else, negatives
// included, gives kSubworldMax: 64 stays 64, while 48 becomes 0x80000.
long subworld_frame()
{
    const int n = SD_global ? SD_global->frameIndex : 0;
    if (n == 0)
        return 0;
    if (n > 0 && n <= kSubworldMax && (n & (n - 1)) == 0)
        return n;
    return kSubworldMax;
}

// The frame a pattern is formatted with, by the primitive's frame mode.
long frame_number(const SD_Primitive* p, cro_object* obj)
{
    // Frames are numbered from 1. The modulo cases run only with texture_frames above 0, since
    // bind_texture otherwise calls frame_texture only for Stereo, Subworld, Select and Movie.
    const long frames = p->texture_frames;
    const long position = static_cast<long>(p->texture_frame);
    switch (p->texture_animation) {
    case FRAMES_NONE:
        // Example: ancestor value 7 with 3 frames gives (6 % 3) + 1 = 1.
        return (SD_obj_ancestor_value(obj) - 1) % frames + 1;
    case FRAMES_WAVE:
        // Example: ancestor value 3, offset 0.5, frame 1 and 4 frames give (2 * 0.5 + 1) % 4 + 1 =
        // 3.
        return static_cast<long>((SD_obj_ancestor_value(obj) - 1) * static_cast<double>(p->texture_frame_offset) +
                                 p->texture_frame) %
                   frames +
               1;
    case FRAMES_SUBWORLD:
        return subworld_frame();
    case FRAMES_SELECT:
        // The 0.001 keeps a value of 1 on the last frame. With 4 frames, 1 gives 3.996 and so
        // frame 4, and 0.5 gives frame 2.
        return static_cast<long>((p->texture_speed[0].value - 0.001) * frames) + 1;
    default:
        return position % frames + 1;
    }
}

// The texture file of a primitive with frames or a frame mode: null for
// none (Movie keeps the name the object has).
const char* frame_texture(SD_Primitive* p, cro_object* obj)
{
    // Stereo uses the file name unformatted. Movie only refreshes the frame count from the
    // graphics layer, when that reports one, and sets no name.
    switch (p->texture_animation) {
    case FRAMES_STEREO:
        return p->texture_file;
    case FRAMES_MOVIE: {
        const int index = p->texture_frames ? static_cast<int>(p->texture_frame) % p->texture_frames : 0;
        const int count = GFX_texture_frames_get(obj, p->texture_file, index);
        if (count > 0)
            p->texture_frames = static_cast<int16_t>(count);
        return nullptr;
    }
    default:
        return SD_texture_frame_name(p->texture_file, frame_number(p, obj));
    }
}

void texture_placement(cro_object* obj, const SD_Primitive* p)
{
    GFX_tex_scale_set(obj, p->texture_scale_s[0].value, p->texture_scale_t[0].value);
    GFX_tex_shift_set(obj, p->texture_shift_s[0].value, p->texture_shift_t[0].value);
}

void bind_texture(cro_object* obj, SD_Primitive* p)
{
    // With no file and a handler other than 1, only a named material is bound, with its placement
    // and flags. No texture name is set and no reset flag is added.
    if (!p->texture_file[0] && p->texture_handler != 1) {
        if (!named(p->texture_name))
            return;
        GFX_material_name_set(obj, p->texture_name);
        texture_placement(obj, p);
        GFX_render_flags_set(obj, static_cast<short>(p->texture_mode));
        mark_textures();
        return;
    }
    if (named(p->texture_name))
        GFX_material_name_set(obj, p->texture_name);
    const int mode = p->texture_animation;
    if (p->texture_frames > 0 || mode == FRAMES_STEREO || mode == FRAMES_SUBWORLD || mode == FRAMES_SELECT ||
        mode == FRAMES_MOVIE) {
        if (const char* name = frame_texture(p, obj)) {
            GFX_texture_name_set(obj, name);
            mark_textures();
        }
    } else if (p->texture_file[0]) {
        GFX_texture_name_set(obj, p->texture_file);
        mark_textures();
    } else {
        GFX_texture_name_set(obj, "None");
    }
    texture_placement(obj, p);
    GFX_tex_formulas_set(obj, p->texture_scale_s[0].formula, p->texture_scale_t[0].formula);
    GFX_render_flags_set(obj, static_cast<short>(p->texture_mode | (p->texture_reset ? GFX_TEX_RESET : 0)));
}

// A null or identity transform leaves the object as it is and passes. The matrix is multiplied in
// before the scales are checked, so it stays applied even when the result is 0.
int apply_pre_transform(cro_object* obj, const SD_Transform* t)
{
    if (!t || !t->not_identity)
        return 1;
    NodePreMultMatrix(obj, t->matrix);
    float scale[3];
    SD_fvec3_get(scale, t->scale);
    for (float s : scale)
        if (std::fabs(s) < 1e-9)
            return 0;
    return 1;
}

// The nearest node object from obj (itself included) up, or null.
SD_NodeObject* node_object_from(cro_object* obj)
{
    // Only objects of the cull kind are asked for a node object; all other objects are passed
    // through.
    for (cro_object* o = obj; o; o = o->parent)
        if (o->kind & CRO_KIND_CULL)
            if (SD_NodeObject* n = SD_node_object(o))
                return n;
    return nullptr;
}

} // namespace

const char* SD_texture_frame_name(const char* pattern, long n)
{
    // Objects only point at their texture names: the names live for the run.
    static std::unordered_set<std::string> pool;
    char name[SD_PRIMITIVE_FILE_SIZE];
    if (!Texture_frame_expand(pattern, n, name, sizeof name)) {
        // One message per walk: only SD_obj_bind_reset clears the flag.
        if (!g_reported_long_name)
            Report_err("texture name of '%s' for frame %ld too long !!!\n", pattern, n);
        g_reported_long_name = true;
        return nullptr;
    }
    // Elements of an unordered_set keep their address across rehashing, so returned pointers stay
    // valid. Equal names share one entry.
    return pool.insert(name).first->c_str();
}

int SD_obj_highlight(cro_object* obj, SD_Struct* node, const char*, const char* second, MaterialEntry* material)
{
    SD_Primitive* p = node ? node->primitive : nullptr;
    // Without a global state, textures are always bound. Texture handler 2 skips the texture but
    // still binds the colour below.
    const bool textures = !SD_global || SD_global->showTextures;
    if (p && textures && p->texture_handler != 2)
        bind_texture(obj, p);
    if (p && p->use_gfx_color) {
        SD_obj_set_display_material(obj, material);
        GFX_highlight_material_set(obj, nullptr);
        if (named(p->color_name))
            GFX_export_material_set(obj, p->color_name);
        return 0;
    }
    // The object keeps no material of its own and exports the inherited second word. Passing null
    // leaves the transparency flag untouched.
    SD_obj_set_material(obj, nullptr);
    GFX_export_material_set(obj, second);
    return 1;
}

void SD_obj_bind_reset()
{
    g_reported_long_name = false;
    if (SD_global) {
        SD_global->transparencyPresent = 0;
        SD_global->texturesPresent = 0;
    }
}

void SD_obj_set_material(cro_object* obj, SD_Material* material)
{
    MaterialEntry* m = nullptr;
    // A display-table entry wins over the material's own entry.
    if (material)
        m = material->render ? material->render : &material->entry;
    SD_obj_set_display_material(obj, m);
}

void SD_obj_set_display_material(cro_object* obj, MaterialEntry* material)
{
    mark_transparency(material);
    GFX_material_set(obj, material);
}

int SD_obj_apply_texture_transform(cro_object* obj, SD_Struct* node)
{
    return apply_pre_transform(obj, node && node->primitive ? node->primitive->transform : nullptr);
}

void SD_obj_bv_transform(cro_object* obj, SD_BoundingVolume* volume)
{
    if (volume)
        apply_pre_transform(obj, volume->transform);
}

void SD_obj_frame_globals(cro_object* obj)
{
    // The search starts at the parent, so obj itself never counts. With no node object above, iter
    // and rec keep their earlier values.
    if (SD_NodeObject* n = obj ? node_object_from(obj->parent) : nullptr) {
        SF_iter = n->value;
        SF_rec = n->depth;
    }
}

int SD_obj_ancestor_value(cro_object* obj)
{
    // At each object the node object is checked before an age record, so an object carrying both
    // gives its node value.
    for (cro_object* o = obj; o; o = o->parent) {
        if (o->kind & CRO_KIND_CULL)
            if (SD_NodeObject* n = SD_node_object(o))
                return n->value;
        if (const EMB_Age* a = emb_age_record(o))
            return a->number;
    }
    return 1;
}
