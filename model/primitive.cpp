/*
 * Describes a primitive record for the generic SD_record_* helpers: which fields are animatable
 * slots, how each slot is stored, and how each one is handed over when one primitive takes
 * another's settings. Around those slots, the file manages the parts the primitive owns outside
 * them: a transform pair, a material, a colour spline, profile point lists and point buffers. New,
 * copy, clear and free each deal with both the slots and these owned parts. Interpolation and
 * sampling run in a fixed order: transform first, then material (only while gfx colour is
 * animated), then the slot table, then the profile (only while a profile flag is set). take_over
 * pushes one source primitive's settings into each other primitive found at a fixed offset in a
 * list of nodes.
 */
#include "model/primitive.h"

#include "model/key_records.h"
#include "model/key_sampling.h"
#include "model/material.h"
#include "model/name_table.h"
#include "model/start_tables.h"
#include "runtime/memory.h"
#include "runtime/point_list.h"

#include <cstddef>
#include <initializer_list>
#include <cstring>
#include <string>

namespace {

constexpr int16_t kPair = SD_SLOT_PAIR;
constexpr int16_t kAnimated = SD_SLOT_PAIR_ANIMATED;

SD_Primitive make_defaults()
{
    SD_Primitive p{};
    std::strcpy(p.kind_name, "Undefined");
    p.simple_triangulation = 1;
    p.deformable = 1;
    p.new_alpha_def = 1;
    SD_pair_fill(p.texture_speed, SD_fvalue_default(1, 0, 1));
    SD_pair_fill(p.alpha, SD_fvalue_default(1, 0, 1));
    p.radius = 0.1f;
    SD_pair_fill(p.torus_minor, SD_fvalue_default(0.2f, 0, 1));
    SD_pair_fill(p.resolution, SD_fvalue_default(1, 1, 100));
    SD_pair_fill(p.attractor_center, SD_fvalue_default(0.1f, 0, 1));
    SD_pair_fill(p.attractor_strength, SD_fvalue_default(1, -5, 5));
    const FValue spot = SD_fvalue_default(0, -10, 10);
    SD_pair_fill(p.attractor_hot_spot, SD_FVec3{spot, spot, spot});
    p.attractor_mode = -1;
    p.displace = SD_range_default(0, 0, -0.5f, 0.5f);
    SD_pair_fill(p.texture_scale_s, SD_fvalue_default(1, 0.01f, 10));
    SD_pair_fill(p.texture_scale_t, SD_fvalue_default(1, 0.01f, 10));
    SD_pair_fill(p.texture_shift_s, SD_fvalue_default(0, -10, 10));
    SD_pair_fill(p.texture_shift_t, SD_fvalue_default(0, -10, 10));
    SD_pair_fill(p.points, SD_ivalue_default(3, 1, 200));
    SD_pair_fill(p.points2, SD_ivalue_default(3, 1, 200));
    SD_pair_fill(p.color_select, SD_fvalue_default(0.5f, 0, 1));
    return p;
}

const SD_RecordLayout* primitive()
{
    static const SD_Primitive defaults = make_defaults();
    // Each slot gives the value kind, the field offset, whether it is stored as a plain pair or an
    // animated pair, and the take mode used when settings pass from one primitive to another.
    static const SD_ParamSlot slots[] = {
        {SD_SLOT_FVALUE, offsetof(SD_Primitive, texture_speed), kPair, SD_TAKE_REPLACE},
        {SD_SLOT_FVALUE, offsetof(SD_Primitive, alpha), kAnimated, SD_TAKE_ADOPT},
        {SD_SLOT_FVALUE, offsetof(SD_Primitive, torus_minor), kPair, SD_TAKE_REPLACE},
        {SD_SLOT_FVALUE, offsetof(SD_Primitive, resolution), kPair, SD_TAKE_REPLACE},
        {SD_SLOT_FVALUE, offsetof(SD_Primitive, attractor_center), kAnimated, SD_TAKE_ADOPT},
        {SD_SLOT_FVALUE, offsetof(SD_Primitive, attractor_strength), kAnimated, SD_TAKE_ADOPT},
        {SD_SLOT_FVEC3, offsetof(SD_Primitive, attractor_hot_spot), kAnimated, SD_TAKE_ADOPT},
        {SD_SLOT_RANGE, offsetof(SD_Primitive, displace), SD_SLOT_ANIMATED, SD_TAKE_SETTINGS},
        {SD_SLOT_FVALUE, offsetof(SD_Primitive, texture_scale_s), kPair, SD_TAKE_REPLACE},
        {SD_SLOT_FVALUE, offsetof(SD_Primitive, texture_scale_t), kPair, SD_TAKE_REPLACE},
        {SD_SLOT_FVALUE, offsetof(SD_Primitive, texture_shift_s), kPair, SD_TAKE_REPLACE},
        {SD_SLOT_FVALUE, offsetof(SD_Primitive, texture_shift_t), kPair, SD_TAKE_REPLACE},
        {SD_SLOT_IVALUE, offsetof(SD_Primitive, points), kAnimated, SD_TAKE_NONE},
        {SD_SLOT_IVALUE, offsetof(SD_Primitive, points2), kPair, SD_TAKE_COPY_SETTINGS},
        {SD_SLOT_FVALUE, offsetof(SD_Primitive, color_select), kPair, SD_TAKE_ADOPT},
    };
    // This layout carries the defaults record, so SD_record_init fills a new primitive from
    // make_defaults.
    static const SD_RecordLayout layout = {nullptr,        sizeof(SD_Primitive), &defaults, SD_OWNER_PRIMITIVE, 1,
                                           slots,          sizeof slots / sizeof slots[0]};
    return &layout;
}

// The texture settings that travel together: speed, scales and shifts.
const SD_RecordLayout* texture_values()
{
    static const SD_ParamSlot slots[] = {
        {SD_SLOT_FVALUE, offsetof(SD_Primitive, texture_speed), kPair, SD_TAKE_REPLACE},
        {SD_SLOT_FVALUE, offsetof(SD_Primitive, texture_scale_s), kPair, SD_TAKE_REPLACE},
        {SD_SLOT_FVALUE, offsetof(SD_Primitive, texture_scale_t), kPair, SD_TAKE_REPLACE},
        {SD_SLOT_FVALUE, offsetof(SD_Primitive, texture_shift_s), kPair, SD_TAKE_REPLACE},
        {SD_SLOT_FVALUE, offsetof(SD_Primitive, texture_shift_t), kPair, SD_TAKE_REPLACE},
    };
    // This layout has no defaults record; in this file it is used only by
    // SD_primitive_copy_texture, to hand over just the five texture pairs.
    static const SD_RecordLayout layout = {nullptr, sizeof(SD_Primitive), nullptr, SD_OWNER_PRIMITIVE, 1,
                                           slots,   sizeof slots / sizeof slots[0]};
    return &layout;
}

// Owned parts that are not parameter slots.
void forget_owned(SD_Primitive* p)
{
    // Only the pointers are nulled, nothing is freed. After a byte copy this stops the copy from
    // sharing src's parts, and clear uses it before resetting the slots.
    p->material = nullptr;
    p->transform = nullptr;
    p->profile = nullptr;
    p->profile_rest = nullptr;
    p->point_sizes = nullptr;
    p->point_second = nullptr;
    p->point_buffer_count = 0;
    p->profile_samples = nullptr;
    p->profile_sample_count = 0;
    p->color_spline = nullptr;
}

bool fits(const char* text, size_t size)
{
    // The length must be strictly less than size to leave room for the terminator; for example, a
    // size of 32 accepts at most 31 characters.
    return text && std::strlen(text) < size;
}

// Copies text into a name field when it fits (text may be the field itself).
template <size_t N>
int copy_text(char (&field)[N], const char* text)
{
    if (!fits(text, N))
        return 0;
    // memmove rather than memcpy, because text may overlap the field.
    std::memmove(field, text, std::strlen(text) + 1);
    return 1;
}

const char* builder_of(const char* kind_name)
{
    return SD_nametable_find(SD_primitive_table(), kind_name);
}

// The colour table's value for name, else its value for "Default".
const char* color_entry_of(const char* name)
{
    const char* entry = SD_nametable_find(SD_color_table(), name);
    // The lookup falls back to the "Default" entry when name has no entry, which includes the
    // empty name stored by set_color.
    return entry ? entry : SD_nametable_find(SD_color_table(), "Default");
}

bool profile_animated(const SD_Primitive* p)
{
    return (p->profile_flags & (SD_PROFILE_APPLY | SD_PROFILE_APPLY_3D)) != 0;
}

bool material_animated(const SD_Primitive* p)
{
    return p->use_gfx_color && p->anim_gfx_color;
}

// The primitive that node k holds at node_offset, or null.
SD_Primitive* primitive_of(void* const* nodes, int k, int node_offset)
{
    if (!nodes[k])
        return nullptr;
    SD_Primitive* p;
    // The pointer stored at node_offset inside the node is read with memcpy, so no alignment is
    // assumed for that offset.
    std::memcpy(&p, static_cast<const char*>(nodes[k]) + node_offset, sizeof p);
    return p;
}

int take_into(SD_Primitive* t, SD_Primitive* s)
{
    // Plain fields are copied one by one; the parameter slots then follow through the layout's
    // take modes.
    t->builder = s->builder;
    t->color_entry = s->color_entry;
    t->radius = s->radius;
    t->profile_flags = s->profile_flags;
    t->separator = s->separator;
    t->deformable = s->deformable;
    t->simple_triangulation = s->simple_triangulation;
    t->texture_reset = s->texture_reset;
    t->texture_alpha = s->texture_alpha;
    t->texture_animation = s->texture_animation;
    t->texture_frame_offset = s->texture_frame_offset;
    t->texture_frames = s->texture_frames;
    t->attractor_mode = s->attractor_mode;
    t->use_gfx_color = s->use_gfx_color;
    t->use_color_spline = s->use_color_spline;
    t->anim_gfx_color = s->anim_gfx_color;
    t->texture_mode = s->texture_mode;
    t->texture_handler = s->texture_handler;
    std::memcpy(t->texture_name, s->texture_name, sizeof t->texture_name);
    std::memcpy(t->texture_file, s->texture_file, sizeof t->texture_file);
    int ok = SD_record_take_into(primitive(), t, s);
    // The transform values are adopted only when both primitives have a transform.
    if (t->transform && s->transform)
        SD_transform_adopt(t->transform, s->transform);
    // Points are rebuilt only when the kind name actually changes.
    SD_primitive_set_type(t, s->kind_name);
    // The material is copied only while the source uses a gfx colour that is not animated. If the
    // copy fails and the source had a material, the target keeps its old one and the result
    // becomes 0.
    if (s->use_gfx_color && !s->anim_gfx_color) {
        SD_Material* copy = SD_material_copy(s->material);
        if (copy) {
            SD_material_free(t->material);
            t->material = copy;
        } else if (s->material) {
            ok = 0;
        }
    }
    Curve3* spline = Curve3_copy(s->color_spline);
    // If the source has a spline and the copy fails, the target keeps its own spline and the
    // result becomes 0; otherwise the target's spline is freed and replaced by the copy.
    if (s->color_spline && !spline) {
        ok = 0;
    } else {
        Curve3_free(t->color_spline);
        t->color_spline = spline;
    }
    std::memcpy(t->color_name, s->color_name, sizeof t->color_name);
    return ok;
}

} // namespace

int SD_primitive_init(SD_Primitive* p)
{
    return SD_record_init(primitive(), p);
}

SD_Primitive* SD_primitive_new(const char* kind_name)
{
    // The name is checked before any allocation, so a name that is too long or null allocates
    // nothing.
    if (!fits(kind_name, SD_PRIMITIVE_NAME_SIZE))
        return nullptr;
    // The init writes the whole record: no zero fill first.
    auto* p = static_cast<SD_Primitive*>(Mem_malloc(sizeof(SD_Primitive)));
    if (!p)
        return nullptr;
    // The steps are chained: the transform pair only after init succeeds, the material only after
    // the transform pair exists, and the points only after both.
    bool ok = SD_primitive_init(p) != 0;
    if (ok && (p->transform = SD_transform_pair_new()) != nullptr)
        SD_transform_init(p->transform, SD_OWNER_PRIMITIVE);
    ok = ok && p->transform && (p->material = SD_material_new()) != nullptr;
    if (ok) {
        std::strcpy(p->kind_name, kind_name);
        p->builder = builder_of(p->kind_name);
        ok = SD_primitive_prepare_points(p) != 0;
    }
    // Any failed step frees the partly built record through the normal free path.
    if (!ok) {
        SD_primitive_free(p);
        return nullptr;
    }
    return p;
}

int SD_primitive_free(SD_Primitive* p)
{
    if (!p)
        return 0;
    SD_record_free_slots(primitive(), p);
    SD_transform_free(p->transform);
    SD_material_free(p->material);
    Curve3_free(p->color_spline);
    Points_free(p->profile);
    Points_free(p->profile_rest);
    Mem_free(p->point_sizes);
    Mem_free(p->point_second);
    SD_pointlists_free(p->profile_samples, p->profile_sample_count);
    Mem_free(p);
    return 1;
}

SD_Primitive* SD_primitive_copy(const SD_Primitive* p)
{
    // After the generic copy, the lambda rebuilds each owned part from src and returns false at
    // the first clone that fails; SD_primitive_free is passed along for cleanup.
    return SD_record_copy_with(primitive(), p, forget_owned, [](SD_Primitive* copy, const SD_Primitive* src) {
        if (src->transform && !(copy->transform = SD_transform_pair_clone(src->transform)))
            return false;
        if (src->material && !(copy->material = SD_material_copy(src->material)))
            return false;
        if (src->color_spline && !(copy->color_spline = Curve3_copy(src->color_spline)))
            return false;
        return SD_primitive_copy_points(copy, src) != 0;
    }, SD_primitive_free);
}

int SD_primitive_clear(SD_Primitive* p)
{
    if (!p)
        return 0;
    // The owned pointers are dropped without being freed before the slots are cleared.
    forget_owned(p);
    return SD_record_clear(primitive(), p);
}

int SD_primitive_set_type(SD_Primitive* p, const char* name)
{
    if (!p || !name)
        return 0;
    // A matching name returns at once, so the points are not rebuilt.
    if (std::strcmp(p->kind_name, name) == 0)
        return 1;
    if (!fits(name, SD_PRIMITIVE_NAME_SIZE))
        return 0;
    std::strcpy(p->kind_name, name);
    p->builder = builder_of(name);
    // kind_index is updated only on this path, when the name changes.
    p->kind_index = static_cast<int16_t>(SD_primitive_kind_index(name));
    return SD_primitive_prepare_points(p);
}

int SD_primitive_set_kind_index(SD_Primitive* p, int index)
{
    if (!p)
        return 0;
    // A request for the current index returns 1 before the range check.
    if (index == p->kind_index)
        return 1;
    if (index < 0 || index >= SD_PRIMITIVE_KIND_COUNT)
        return 0;
    return SD_primitive_set_type(p, SD_primitive_kinds[index].name);
}

int SD_primitive_set_color(SD_Primitive* p, const char* name)
{
    if (!p || !fits(name, SD_PRIMITIVE_NAME_SIZE))
        return 0;
    // "Default" is stored as the empty string; the lookup below then resolves it through the
    // fallback entry.
    std::strcpy(p->color_name, std::strcmp(name, "Default") == 0 ? "" : name);
    p->color_entry = color_entry_of(p->color_name);
    return 1;
}

int SD_primitive_assoc_color(SD_Primitive* p, const char* name)
{
    if (!p || !name)
        return 0;
    p->color_entry = color_entry_of(name);
    return 1;
}

int SD_primitive_set_texture_file(SD_Primitive* p, const char* text)
{
    if (!p)
        return 0;
    // A null text, an empty text and "Default" all clear the file name and count as success.
    if (!text || !*text || std::strcmp(text, "Default") == 0) {
        p->texture_file[0] = '\0';
        return 1;
    }
    return copy_text(p->texture_file, text);
}

int SD_primitive_set_texture_name(SD_Primitive* p, const char* text)
{
    return p ? copy_text(p->texture_name, text) : 0;
}

int SD_primitive_set_texture_frames(SD_Primitive* p, int n)
{
    if (!p)
        return 0;
    // n is stored narrowed to int16_t.
    p->texture_frames = static_cast<int16_t>(n);
    return 1;
}

int SD_primitive_set_texture_frame_offset(SD_Primitive* p, int n)
{
    if (!p)
        return 0;
    p->texture_frame_offset = static_cast<int16_t>(n);
    return 1;
}

int SD_primitive_set_transform(SD_Primitive* p, SD_Transform* transform)
{
    if (!p || !transform)
        return 0;
    // The old transform is freed unless it is the same object; the primitive then owns the one
    // passed in.
    if (p->transform != transform)
        SD_transform_free(p->transform);
    p->transform = transform;
    return SD_transform_init(transform, SD_OWNER_PRIMITIVE);
}

int SD_primitive_reset_texture(SD_Primitive* p)
{
    if (!p)
        return 0;
    // Here the texture name becomes "Default" while the file name is emptied.
    std::strcpy(p->texture_name, "Default");
    p->texture_file[0] = '\0';
    p->texture_frames = 0;
    p->texture_reset = 0;
    p->texture_alpha = 0;
    p->texture_animation = 0;
    p->texture_frame_offset = 0;
    p->texture_handler = 0;
    // Each array decays to a pointer to its pair, which is then re-initialised with this primitive
    // as owner.
    for (FValue* pair : {p->texture_speed, p->texture_scale_s, p->texture_scale_t, p->texture_shift_s,
                         p->texture_shift_t})
        SD_fvalue2_init(pair, p, SD_OWNER_PRIMITIVE);
    return 1;
}

int SD_primitive_copy_texture(SD_Primitive* p, const SD_Primitive* other)
{
    if (!p || !other)
        return 0;
    // Copying onto itself returns early.
    if (p == other)
        return 1;
    std::memcpy(p->texture_name, other->texture_name, sizeof p->texture_name);
    std::memcpy(p->texture_file, other->texture_file, sizeof p->texture_file);
    p->texture_frames = other->texture_frames;
    p->texture_reset = other->texture_reset;
    p->texture_alpha = other->texture_alpha;
    p->texture_animation = other->texture_animation;
    p->texture_frame_offset = other->texture_frame_offset;
    p->texture_handler = other->texture_handler;
    // Only the five texture pairs go through slot take-over here.
    return SD_record_take_into(texture_values(), p, const_cast<SD_Primitive*>(other));
}

int SD_primitive_interpolate(SD_Primitive* p, void* const* nodes, const float* times, int node_offset,
                             int count, int n, int clamp)
{
    if (!p)
        return 0;
    SD_KeyRecords<SD_Primitive> keys(nodes, node_offset, count);
    if (!keys.ok())
        return 0;
    // The transform reads each keyed primitive's transform pointer at its field offset.
    int ok = SD_transform_interpolate(p->transform, keys.owners(), times,
                                      static_cast<int>(offsetof(SD_Primitive, transform)), count, n, clamp);
    if (material_animated(p))
        ok &= SD_material_interpolate(p->material, keys.owners(), times,
                                      static_cast<int>(offsetof(SD_Primitive, material)), count, n);
    ok &= SD_record_interpolate(primitive(), p, keys.owners(), times, count, n, clamp);
    if (profile_animated(p))
        ok &= SD_pointlist_interpolate(&p->profile_samples, &p->profile_sample_count, keys.owners(), times,
                                       static_cast<int>(offsetof(SD_Primitive, profile)), count, n, clamp);
    return ok;
}

int SD_primitive_set_sample(SD_Primitive* p, int index)
{
    if (!p)
        return 0;
    int ok = SD_transform_set_sample(p->transform, index);
    if (material_animated(p))
        ok &= SD_material_set_sample(p->material, index);
    ok &= SD_record_set_sample(primitive(), p, index);
    if (profile_animated(p)) {
        // The profile is sampled first; point buffers are reallocated only under SD_PROFILE_APPLY,
        // not SD_PROFILE_APPLY_3D alone.
        ok &= SD_pointlist_set_sample(&p->profile, p->profile_samples, p->profile_sample_count, index);
        if (p->profile_flags & SD_PROFILE_APPLY)
            ok &= SD_primitive_alloc_point_buffers(p);
    }
    return ok;
}

int SD_primitive_take_over(SD_Primitive* source, void* const* nodes, int node_offset, int count)
{
    // A null source, a null node list or a count of 0 or less returns 0.
    if (!source || !nodes || count <= 0)
        return 0;
    int ok = 1;
    for (int k = 0; k < count; ++k) {
        SD_Primitive* target = primitive_of(nodes, k, node_offset);
        // Empty nodes and the source itself are skipped; ok is 1 only if every take succeeds.
        if (target && target != source)
            ok &= take_into(target, source);
    }
    return ok;
}
