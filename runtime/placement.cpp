/*
 * Keeps a per-object motion record (CM_ext) reached through the object's cm pointer and made on
 * first use, either copied from the nearest ancestor that has one or fresh with one step, unit
 * scale and length, and a constant move_z of 1. Each channel holds current, start, end and an
 * increment of (end − start) / steps. CMStep applies the rotation and move channels to the node
 * and then advances every channel by one increment; CMStepRest applies the fractional part of
 * steps. Two point paths are copied and resampled into floor(steps + 1) points whenever they or
 * the steps change, and with CM_FLAG_FOLLOW_PATH set a step turns toward path 1's point at index
 * and moves onto it. Set steps before ranges: a range's increment divides by the steps current
 * when it is set, and CMSetSteps later rescales every channel but move_x and move_y.
 */
#include "runtime/placement.h"

#include "report/report.h"
#include "runtime/gfx.h"
#include "runtime/memory.h"
#include "runtime/node_transform.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

CM_ext** cm_slot(const cro_object* obj)
{
    // obj must be laid out as a CMObject; the returned address is where its record pointer is
    // stored.
    return &reinterpret_cast<CMObject*>(const_cast<cro_object*>(obj))->cm;
}

void alloc_fatal(int number, long long bytes)
{
    // number tags the message with its call site (2 or 3 from resampling, 4 from the channel
    // array, 6 and 7 from the two path setters); bytes is narrowed to int for printing.
    Report_out("%d:try to alloc %d bytes\n", number, static_cast<int>(bytes));
    std::fflush(stdout);
    cro_fatal(2);
}

// The record of obj, inherited from its chain when it has none yet.
CM_ext* cm(cro_object* obj)
{
    // No record yet: CM_inherit either copies the nearest ancestor's record or leaves a fresh one
    // in the slot.
    if (!*cm_slot(obj))
        CM_inherit(obj, "CM");
    return *cm_slot(obj);
}

void channel_init(CM_channel* ch, float value)
{
    // increment is left untouched, zero in a fresh record, so advancing keeps the channel
    // constant.
    ch->current = ch->start = ch->end = value;
}

double channel_value(const CM_channel& ch)
{
    // current advances linearly on every step; a driver only changes the value read from it,
    // receiving arg as well.
    return ch.driver ? ch.driver(ch.current, ch.arg) : ch.current;
}

void channel_range(CM_channel* ch, double a, double b, float steps)
{
    ch->current = ch->start = static_cast<float>(a);
    ch->end = static_cast<float>(b);
    // For example a = 0, b = 90 and steps = 3 give an increment of 30, so current reaches 90 after
    // three advances.
    ch->increment = static_cast<float>((b - a) / steps);
}

void channel_rescale(CM_channel* ch, float steps)
{
    // Keeps start, end and current and only recomputes the increment for the new steps.
    ch->increment = static_cast<float>((static_cast<double>(ch->end) - ch->start) / steps);
}

void channel_advance(CM_channel* ch, double times)
{
    ch->current = static_cast<float>(ch->current + times * ch->increment);
}

CM_channel* extra(cro_object* obj, int i)
{
    CM_ext* r = cm(obj);
    // An index outside 0..extra_count − 1 gives NULL, which the Extra setters report as 0.
    return i >= 0 && i < r->extra_count ? &r->extras[i] : nullptr;
}

void path_free(CM_path* path)
{
    CM_array_free(&path->source);
    CM_array_free(&path->resampled);
}

// Resamples a path into floor(steps + 1) points owned by obj.
void path_resample(cro_object* obj, CM_path* path, bool x_only)
{
    CM_ext* r = *cm_slot(obj);
    CM_array_free(&path->resampled);
    // For example steps 2.5 give floor(3.5) = 3 points and steps 4 give 5; NaN or non-positive m,
    // or an empty source, leaves the resampled list empty.
    const double m = std::floor(static_cast<double>(r->steps) + 1.0);
    if (!(m > 0) || path->source.count <= 0)
        return;
    // Clamps a huge step count so the point count fits an int.
    const int n = m < INT32_MAX ? static_cast<int>(m) : INT32_MAX;
    auto* points = static_cast<V3*>(Mem_arena_calloc(static_cast<size_t>(n), sizeof(V3)));
    if (!points)
        alloc_fatal(x_only ? 3 : 2, static_cast<long long>(n) * static_cast<long long>(sizeof(V3)));
    path->resampled = {n, n, points};
    // The x-only resampler also gets floor(steps) / steps, e.g. 0.8 for steps 2.5; the other gets
    // whether the per-step scaling flag is set.
    if (x_only)
        SplineResampleX(&path->source, &path->resampled, path->tension, 0,
                        static_cast<float>(std::floor(r->steps) / r->steps));
    else
        SplineResample(&path->source, &path->resampled, path->tension, r->flags & CM_FLAG_SCALE_PER_STEP);
    // Stepping restarts at the first resampled point, and owner records whose lists current points
    // into, which inherited copies keep using.
    r->index = 0;
    path->current = &path->resampled;
    path->owner = obj;
}

void path_set(cro_object* obj, CM_path* path, const V3* points, int n, bool relative, int message)
{
    path_free(path);
    if (n <= 0 || !points)
        return;
    auto* copy = static_cast<V3*>(Mem_arena_calloc(static_cast<size_t>(n), sizeof(V3)));
    if (!copy)
        alloc_fatal(message, static_cast<long long>(n) * static_cast<long long>(sizeof(V3)));
    std::memcpy(copy, points, sizeof(V3) * static_cast<size_t>(n));
    // A relative path is shifted so its first point is the origin: (2,0,0), (3,1,0) become
    // (0,0,0), (1,1,0). Path 1 is relative and fully resampled; path 2 keeps its coordinates and
    // is resampled on x only.
    if (relative && (copy[0][0] != 0.0f || copy[0][1] != 0.0f || copy[0][2] != 0.0f)) {
        const V3 first = {copy[0][0], copy[0][1], copy[0][2]};
        for (int i = 0; i < n; ++i)
            V3_sub(copy[i], copy[i], first);
    }
    path->source = {n, n, copy};
    path_resample(obj, path, !relative);
}

// The product of the matrices from obj up to (not including) owner, of the
// objects whose matrices were set: maps obj's frame into the owner's.
void frame_to_owner(const cro_object* obj, const cro_object* owner, float* out)
{
    M4_copy(out, M4_identity);
    // A null owner runs the product up to the root; objects without CRO_FLAG_MATRIX_SET count as
    // identity.
    for (const cro_object* o = obj; o && o != owner; o = o->parent) {
        if (!(o->flags & CRO_FLAG_MATRIX_SET))
            continue;
        M4 t;
        // With row vectors the running product applies obj's matrix first, then each ancestor's in
        // turn.
        M4_mult(t, o->matrix, out); // out first, then o
        M4_copy(out, t);
    }
}

// Turns obj's local z axis toward path 1's point k; returns the distance to
// it, 0 (obj unchanged) when there is no such point or it is obj's origin.
double path_turn(cro_object* obj, int k)
{
    CM_ext* r = cm(obj);
    const PointList* p = r->path1.current;
    if (!p || k < 0 || k >= p->count)
        return 0.0;
    M4 m, inverse;
    frame_to_owner(obj, r->path1.owner, m);
    M4_copy(inverse, M4_identity);
    // The inverse maps owner-frame points into obj's own frame.
    M4_invert_affine(inverse, m);
    V3 v;
    // v is the target point in obj's local frame, so its length is the distance from obj's origin.
    M4_transform_point_project(v, inverse, p->points[k]);
    const double d = V3_length(v);
    // A path that repeats a point has no direction to turn to.
    if (!(d > 0.0))
        return 0.0;
    NodeRotateByMatrix(obj, v);
    return d;
}

} // namespace

CM_ext* CM_get(const cro_object* obj)
{
    // Unlike cm(), never creates a record: a null object or one without a record gives NULL.
    return obj ? *cm_slot(obj) : nullptr;
}

// ------------------------------------------------------------------ records

void CM_init(cro_object* obj)
{
    GFX_init(obj);
}

void CM_alloc(cro_object* obj)
{
    CM_free(obj);
    // Every field not set below stays zero from the allocation, including the channel increments,
    // the index and the paths.
    auto* r = static_cast<CM_ext*>(Mem_arena_calloc(1, sizeof(CM_ext)));
    if (!r)
        cro_fatal(2);
    r->steps = 1.0f;
    r->scale = 1.0f;
    r->length = 1.0f;
    channel_init(&r->move_z, 1.0f);
    r->path1.tension = 1.0f;
    r->path2.tension = 1.0f;
    *cm_slot(obj) = r;
}

void CM_array_free(PointList* list)
{
    // The list is left empty with no points.
    Mem_free_heap(list->points);
    *list = {0, 0, nullptr};
}

void CM_free(cro_object* obj)
{
    CM_ext* r = *cm_slot(obj);
    if (!r)
        return;
    // Inherited records have empty lists of their own, so freeing them never touches the
    // ancestor's points.
    Mem_free_heap(r->extras);
    path_free(&r->path1);
    path_free(&r->path2);
    Mem_free_heap(r);
    *cm_slot(obj) = nullptr;
}

void CM_reset(cro_object* obj)
{
    CM_free(obj);
    CM_alloc(obj);
}

void CM_class_destroy(cro_object* obj)
{
    GFX_destroy(obj);
    CM_free(obj);
}

int CM_size(cro_object* obj)
{
    int size = GFX_size(obj);
    const CM_ext* r = CM_get(obj);
    if (!r)
        return size;
    // Counts allocated list slots and the extra capacity on top of the GFX share; lists read
    // through an ancestor's owner are not counted here.
    const int slots = r->path1.source.allocated + r->path1.resampled.allocated + r->path2.source.allocated +
                      r->path2.resampled.allocated;
    return size + slots * static_cast<int>(sizeof(V3)) + r->extra_capacity * static_cast<int>(sizeof(CM_channel));
}

void CM_inherit(cro_object* obj, const char* name)
{
    // cro_ancestor_find gives obj itself when no ancestor matches name, and the fresh record is
    // then kept.
    cro_object* a = cro_ancestor_find(obj, name);
    CM_alloc(obj);
    if (!a || a == obj)
        return;
    // Passes over CM ancestors that have no record yet, stopping at the first that has one.
    while (a && !CM_get(a))
        a = cro_ancestor_lookup(a, "CM");
    if (!a)
        return;
    CM_ext* r = *cm_slot(obj);
    // A shallow copy; the extras array is then duplicated so each object frees only its own.
    std::memcpy(r, CM_get(a), sizeof *r);
    if (r->extras) {
        const size_t n = static_cast<size_t>(r->extra_capacity);
        auto* own = static_cast<CM_channel*>(Mem_arena_calloc(n, sizeof(CM_channel)));
        if (!own)
            cro_fatal(2);
        std::memcpy(own, r->extras, n * sizeof(CM_channel));
        r->extras = own;
    }
    // The lists stay the ancestor's; owner and current keep pointing there.
    r->path1.source = r->path1.resampled = r->path2.source = r->path2.resampled = {0, 0, nullptr};
    // The copy starts one point further along the path than its ancestor; the int16 index can
    // wrap.
    r->index = static_cast<int16_t>(r->index + 1);
}

// ----------------------------------------------------------------- channels

#define CM_CHANNEL_SETTERS(Name, field)                                                                   \
    void CMSet##Name##Range(cro_object* obj, double a, double b)                                         \
    {                                                                                                     \
        CM_ext* r = cm(obj);                                                                              \
        channel_range(&r->field, a, b, r->steps);                                                         \
    }                                                                                                     \
    void CMSet##Name##Const(cro_object* obj, double a) { CMSet##Name##Range(obj, a, a); }                 \
    void CMSet##Name##Driver(cro_object* obj, CM_driver fn) { cm(obj)->field.driver = fn; }               \
    void CMSet##Name##Arg(cro_object* obj, int arg) { cm(obj)->field.arg = arg; }

// Each channel gets a range setter, a constant setter (range a..a, increment zero), a driver
// setter and an argument setter.
CM_CHANNEL_SETTERS(MoveX, move_x)
CM_CHANNEL_SETTERS(MoveY, move_y)
CM_CHANNEL_SETTERS(MoveZ, move_z)
CM_CHANNEL_SETTERS(RotX, rot_x)
CM_CHANNEL_SETTERS(RotY, rot_y)
CM_CHANNEL_SETTERS(RotZ, rot_z)
CM_CHANNEL_SETTERS(Seventh, seventh)

#undef CM_CHANNEL_SETTERS

void CM_channels_alloc(cro_object* obj, int n)
{
    // Any previous extras and their values are discarded first; n ≤ 0 leaves the object with none.
    CM_ext* r = cm(obj);
    Mem_free_heap(r->extras);
    r->extras = nullptr;
    r->extra_capacity = r->extra_count = 0;
    if (n <= 0)
        return;
    r->extras = static_cast<CM_channel*>(Mem_arena_calloc(static_cast<size_t>(n), sizeof(CM_channel)));
    if (!r->extras)
        alloc_fatal(4, static_cast<long long>(n) * static_cast<long long>(sizeof(CM_channel)));
    r->extra_capacity = r->extra_count = n;
}

void CM_channels_clear(cro_object* obj)
{
    CM_channels_alloc(obj, 0);
}

int CMSetExtraRange(cro_object* obj, int i, double a, double b)
{
    CM_channel* ch = extra(obj, i);
    if (!ch)
        return 0;
    channel_range(ch, a, b, cm(obj)->steps);
    return 1;
}

int CMSetExtraConst(cro_object* obj, int i, double a)
{
    return CMSetExtraRange(obj, i, a, a);
}

int CMSetExtraDriver(cro_object* obj, int i, CM_driver fn)
{
    CM_channel* ch = extra(obj, i);
    if (!ch)
        return 0;
    ch->driver = fn;
    return 1;
}

int CMSetExtraArg(cro_object* obj, int i, int arg)
{
    CM_channel* ch = extra(obj, i);
    if (!ch)
        return 0;
    ch->arg = arg;
    return 1;
}

double CMChannelValue(cro_object* obj, int i)
{
    const CM_channel* ch = extra(obj, i);
    return ch ? channel_value(*ch) : 0.0;
}

// ----------------------------------------------------------------- settings

void CMSetFlags(cro_object* obj, short flags)
{
    cm(obj)->flags = static_cast<uint16_t>(flags);
}

void CM_scale_set(cro_object* obj, double scale)
{
    cm(obj)->scale = static_cast<float>(scale);
}

void CM_length_set(cro_object* obj, double length)
{
    cm(obj)->length = static_cast<float>(length);
}

double CM_scale_get(cro_object* obj)
{
    return cm(obj)->scale;
}

double CM_length_get(cro_object* obj)
{
    return cm(obj)->length;
}

float CM_get_steps(cro_object* obj)
{
    return CM_get(obj)->steps;
}

int CM_get_steps_int(cro_object* obj)
{
    return static_cast<int>(CM_get_steps(obj));
}

void CMSetSteps(cro_object* obj, double steps)
{
    CM_ext* r = cm(obj);
    r->steps = static_cast<float>(steps);
    // move_x and move_y keep the increments of their ranges.
    for (CM_channel* ch : {&r->move_z, &r->rot_x, &r->rot_y, &r->rot_z, &r->seventh})
        channel_rescale(ch, r->steps);
    for (int i = 0; i < r->extra_count; ++i)
        channel_rescale(&r->extras[i], r->steps);
    path_resample(obj, &r->path1, false);
    path_resample(obj, &r->path2, true);
}

void CMSetStepsInt(cro_object* obj, int steps)
{
    CMSetSteps(obj, steps);
}

void CM_path_param_set(cro_object* obj, double tension)
{
    cm(obj)->path1.tension = static_cast<float>(tension);
}

void CM_path2_param_set(cro_object* obj, double tension)
{
    cm(obj)->path2.tension = static_cast<float>(tension);
}

// -------------------------------------------------------------------- paths

void CMSetPath(cro_object* obj, const V3* points, int n)
{
    path_set(obj, &cm(obj)->path1, points, n, true, 6);
}

void CM_path2_set(cro_object* obj, const V3* points, int n)
{
    path_set(obj, &cm(obj)->path2, points, n, false, 7);
}

void CM_path_clear(cro_object* obj)
{
    CMSetPath(obj, nullptr, 0);
}

void CM_path2_clear(cro_object* obj)
{
    CM_path2_set(obj, nullptr, 0);
}

double CMPathValue(cro_object* obj)
{
    CM_ext* r = cm(obj);
    // The value is the x of path 2's point at index; 1.0 when there is no path 2.
    const PointList* p = r->path2.current;
    if (!p || p->count <= 0)
        return 1.0;
    // For example with 3 resampled points, index 3 falls through to the last source point of the
    // record owning the path.
    if (r->index >= 0 && r->index < p->count)
        return p->points[r->index][0];
    // Past the resampled points: the end of the owner's source path.
    const CM_ext* owner = CM_get(r->path2.owner);
    if (!owner || owner->path2.source.count <= 0)
        return 1.0;
    return owner->path2.source.points[owner->path2.source.count - 1][0];
}

// -------------------------------------------------------------------- steps

void CMStep(cro_object* obj)
{
    CM_ext* r = cm(obj);
    if (r->flags & CM_FLAG_FOLLOW_PATH) {
        // Path following skips the channel moves, but the channels below still advance.
        CMPathStep(obj);
    } else {
        // With the per-step flag, scale 2 and steps 4 give w = 0.5 on each step.
        const double w = (r->flags & CM_FLAG_SCALE_PER_STEP) ? r->scale / r->steps : r->scale;
        NodeRotateX(obj, w * channel_value(r->rot_x));
        NodeRotateY(obj, w * channel_value(r->rot_y));
        NodeRotateZ(obj, w * channel_value(r->rot_z));
        NodeMoveAlongX(obj, w * channel_value(r->move_x));
        NodeMoveAlongY(obj, w * channel_value(r->move_y));
        // Rotations come before moves, and the z move is also scaled by length.
        NodeMoveAlongZ(obj, channel_value(r->move_z) * r->length * w);
    }
    // Advancing after use means the first step applies each channel's start value.
    for (CM_channel* ch : {&r->rot_x, &r->rot_y, &r->rot_z, &r->move_x, &r->move_y, &r->move_z, &r->seventh})
        channel_advance(ch, 1.0);
    for (int i = 0; i < r->extra_count; ++i)
        channel_advance(&r->extras[i], 1.0);
}

void CMStepRest(cro_object* obj)
{
    CM_ext* r = cm(obj);
    if (r->flags & CM_FLAG_FOLLOW_PATH) {
        CMPathStep(obj);
        return;
    }
    const double w = (r->flags & CM_FLAG_SCALE_PER_STEP) ? r->scale / r->steps : r->scale;
    // For example steps 3.25 give rest 0.25: a channel with start 0 and increment 10 at 30 after
    // three steps goes back 0.75 increments to 22.5, and 22.5 × 0.25 × w is applied.
    const double rest = r->steps - std::floor(r->steps);
    for (CM_channel* ch : {&r->rot_x, &r->rot_y, &r->rot_z, &r->move_x, &r->move_y, &r->move_z})
        channel_advance(ch, -(1.0 - rest));
    // seventh moves forward by 1 − rest and the extras by rest, unlike the six applied channels.
    channel_advance(&r->seventh, 1.0 - rest);
    for (int i = 0; i < r->extra_count; ++i)
        channel_advance(&r->extras[i], rest);
    NodeRotateX(obj, channel_value(r->rot_x) * rest * w);
    NodeRotateY(obj, channel_value(r->rot_y) * rest * w);
    NodeRotateZ(obj, channel_value(r->rot_z) * rest * w);
    NodeMoveAlongX(obj, channel_value(r->move_x) * rest * w);
    NodeMoveAlongY(obj, channel_value(r->move_y) * rest * w);
    NodeMoveAlongZ(obj, channel_value(r->move_z) * r->length * w * rest);
}

void CMPathStep(cro_object* obj)
{
    // index is not changed here; the object turns toward the point at index and then moves the
    // whole distance along its new z.
    const double d = path_turn(obj, cm(obj)->index);
    if (d > 0.0)
        NodeMoveAlongZ(obj, d);
}

void CMPathAim(cro_object* obj)
{
    CM_ext* r = cm(obj);
    // Only turns toward the next point without moving; at the last point there is none and nothing
    // happens.
    if (r->path1.current && r->index < r->path1.current->count - 1)
        path_turn(obj, r->index + 1);
}
