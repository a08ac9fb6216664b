/*
 * Sets up and operates the FFD, HyperPatch and World records. Each kind builds its layout once on
 * first use: a defaults record plus the parameter slots that the generic record routines
 * initialise, copy, release and take over. After the generic step, a kind-specific finish step
 * sets what the layout leaves alone. FFD and HyperPatch animate point lists by sampling the list
 * that each key record holds at a byte offset, and copy a chosen sample back with set_sample.
 * HyperPatch keeps its lattice and offsets sized to the Basis through SD_hpatch_resize_lattice,
 * which both its init and its take-over call.
 */
#include "model/deform_records.h"

#include "runtime/point_list.h"

#include <cstddef>
#include <cstring>

namespace {

// ---------------------------------------------------------------- FFD

constexpr int kFieldAt = offsetof(SD_FFD, field);

// The layout names one parameter slot, the formula field at kFieldAt, with no slot flags, and is
// shared by init, new, free, copy and take-over.
const SD_RecordLayout* ffd()
{
    static const SD_FFD defaults = SD_record_named<SD_FFD>("FFD");
    static const SD_ParamSlot slots[] = {
        {SD_SLOT_FIELD, kFieldAt, 0, SD_TAKE_NONE},
    };
    static const SD_RecordLayout layout = SD_record_layout("FFD", &defaults, slots);
    return &layout;
}

// Runs only after SD_record_init has applied the layout defaults; it turns Bezier on and the
// Attractor flag, Separator and Deform_Points off, and always succeeds.
int ffd_finish_init(SD_FFD* r)
{
    r->field.bezier = 1;
    r->field.flag2 = 0;
    r->separator = 0;
    r->deform_points = 0;
    return 1;
}

// The targets' field at the same place gets the source's formulas and flags.
int propagate(SD_FormulaField* source_field, void* target, int at)
{
    // The one target is passed as a one-element owner array built from the address of this
    // parameter, so the array is valid only for this call.
    return SD_field_propagate(source_field, &target, at, 1);
}

// ---------------------------------------------------------------- HyperPatch

const SD_RecordLayout* hpatch()
{
    // The defaults are built once by an immediately invoked lambda: all three components of both
    // field vectors get the same FValue default, both Basis entries get the same IValue default,
    // and the extent is 1 on every axis.
    static const SD_HyperPatch defaults = [] {
        SD_HyperPatch r = SD_record_named<SD_HyperPatch>("HyperPatch");
        const FValue v = SD_fvalue_default(1, 0, 100);
        SD_pair_fill(r.field, SD_FVec3{v, v, v});
        SD_pair_fill(r.basis, SD_ivalue_default(3, 3, 3));
        r.extent[0] = r.extent[1] = r.extent[2] = 1;
        return r;
    }();
    static const SD_ParamSlot slots[] = {
        {SD_SLOT_FVEC3, offsetof(SD_HyperPatch, field), SD_SLOT_PAIR, SD_TAKE_NONE},
        {SD_SLOT_IVALUE, offsetof(SD_HyperPatch, basis), SD_SLOT_PAIR, SD_TAKE_NONE},
    };
    static const SD_RecordLayout layout = SD_record_layout("HyperPatch", &defaults, slots);
    return &layout;
}

// The lists start empty and are then sized to the Basis; if either Points_new failed,
// resize_lattice sees a null list and returns 0, so init and new fail.
int hpatch_finish_init(SD_HyperPatch* r)
{
    r->lattice = Points_new();
    r->offsets = Points_new();
    return SD_hpatch_resize_lattice(r);
}

// The Basis when a list of `list`'s size fits it, else 0.
int basis_for(const SD_HyperPatch* r, const PointList* list)
{
    const int n = r->basis[0].value;
    const int size = SD_hpatch_lattice_size(n);
    // Returns n only for a present list whose count matches; e.g. Basis 2 means 27 points, so a
    // 27-point list gives 2 and an 8-point list gives 0. A nonzero result therefore serves as both
    // the check and the Basis.
    return size && list && list->count == size ? n : 0;
}

// ---------------------------------------------------------------- World

void world_curve(SD_FlatCurve& c)
{
    // Expects c.points to be present and writes at most its first three points: (0, 1, 0), (0.5,
    // 1, 0), (1, 1, 0).
    for (int i = 0; i < 3 && i < c.points->count; ++i) {
        c.points->points[i][0] = 0.5f * static_cast<float>(i);
        c.points->points[i][1] = 1;
        c.points->points[i][2] = 0;
    }
}

int world_formulas(SD_FormulaField& f, const char* z)
{
    // Bitwise & makes all three parses run even when one fails; the result is 1 only if all
    // succeed, and a failed slot keeps its old formula.
    return SD_field_set_formula(&f.func_x, "0.0") & SD_field_set_formula(&f.func_y, "0.0") &
           SD_field_set_formula(&f.func_z, z);
}

const SD_RecordLayout* world()
{
    static const SD_World defaults = SD_record_named<SD_World>("World");
    static const SD_ParamSlot slots[] = {
        {SD_SLOT_FIELD, offsetof(SD_World, light), SD_SLOT_ANIMATED, SD_TAKE_NONE},
        {SD_SLOT_FIELD, offsetof(SD_World, gravitation), SD_SLOT_ANIMATED, SD_TAKE_NONE},
        {SD_SLOT_FLATCURVE, offsetof(SD_World, light_scale), 0, SD_TAKE_NONE},
        {SD_SLOT_FLATCURVE, offsetof(SD_World, gravi_scale), 0, SD_TAKE_NONE},
    };
    static const SD_RecordLayout layout = SD_record_layout("World", &defaults, slots);
    return &layout;
}

int world_finish_init(SD_World* r)
{
    world_curve(r->light_scale);
    world_curve(r->gravi_scale);
    // Light gets (0, 0, 1) and gravitation (0, 0, -1); & sets both fields even when the first one
    // fails.
    return world_formulas(r->light, "1.0") & world_formulas(r->gravitation, "-1.0");
}

} // namespace

// ---------------------------------------------------------------- FFD

int SD_ffd_init(SD_FFD* r)
{
    // && runs the finish step only once the layout defaults are in place.
    return SD_record_init(ffd(), r) && ffd_finish_init(r) ? 1 : 0;
}

SD_FFD* SD_ffd_new() { return SD_record_new_with<SD_FFD>(ffd(), ffd_finish_init, SD_ffd_free); }

// FFD has no owned data outside its layout slots, so the generic release is all its free needs.
int SD_ffd_free(SD_FFD* r) { return SD_record_release(ffd(), r); }
SD_FFD* SD_ffd_copy(const SD_FFD* r) { return static_cast<SD_FFD*>(SD_record_copy(ffd(), r)); }

int SD_ffd_interpolate(SD_FFD* r, void* const* keys, const float* times, int count, int n, int clamp)
{
    if (!r || !keys || count <= 0)
        return 0;
    // Both offsets are byte positions inside each key record: the field vector and the patch
    // pointer inside the formula field. The formulas themselves are not interpolated.
    const int first = kFieldAt + offsetof(SD_FormulaField, first);
    const int patch = kFieldAt + offsetof(SD_FormulaField, patch);
    return SD_fvec3_interpolate(&r->field.first, keys, times, first, count, n, clamp) &
           SD_pointlist_interpolate(&r->field.samples, &r->field.sample_count, keys, times, patch, count, n,
                                    clamp);
}

int SD_ffd_set_sample(SD_FFD* r, int index)
{
    if (!r)
        return 0;
    // & sets the field vector even when there are no patch samples, and still returns 0 in that
    // case.
    return SD_fvec3_set_sample(&r->field.first, index) &
           SD_pointlist_set_sample(&r->field.patch, r->field.samples, r->field.sample_count, index);
}

int SD_ffd_take_over(SD_FFD* source, void* const* targets, int count)
{
    // Each target takes the two flags, Separator and Deform_Points, then gets clones of the
    // source's formulas through propagate.
    return SD_record_take_over_with(ffd(), source, targets, count, [source](SD_FFD* t, const SD_FFD* s) {
        t->field.bezier = s->field.bezier;
        t->field.flag2 = s->field.flag2;
        t->separator = s->separator;
        t->deform_points = s->deform_points;
        return propagate(&source->field, t, kFieldAt);
    });
}

// ---------------------------------------------------------------- HyperPatch

int SD_hpatch_lattice_size(int n)
{
    // e.g. n = 3 gives 64 points and n = 4 gives 125; a 0 result marks a Basis that callers
    // reject.
    return n >= 1 && n <= 4 ? (n + 1) * (n + 1) * (n + 1) : 0;
}

int SD_hpatch_init(SD_HyperPatch* r)
{
    return SD_record_init(hpatch(), r) && hpatch_finish_init(r) ? 1 : 0;
}

SD_HyperPatch* SD_hpatch_new()
{
    return SD_record_new_with<SD_HyperPatch>(hpatch(), hpatch_finish_init, SD_hpatch_free);
}

// The lattice, offsets and samples are not layout slots, so they are freed here before the generic
// release, and their pointers are nulled.
int SD_hpatch_free(SD_HyperPatch* r)
{
    if (!r)
        return 0;
    Points_free(r->lattice);
    Points_free(r->offsets);
    r->lattice = r->offsets = nullptr;
    SD_pointlist_samples_free(&r->samples, &r->sample_count);
    return SD_record_release(hpatch(), r);
}

SD_HyperPatch* SD_hpatch_copy(const SD_HyperPatch* r)
{
    return SD_record_copy_with(
        hpatch(), r,
        [](SD_HyperPatch* copy) {
            // Nulls the copy's list pointers before they are filled, so the copy shares no list
            // with the source; lattice samples are not carried over.
            copy->lattice = copy->offsets = nullptr;
            copy->samples = nullptr;
            copy->sample_count = 0;
        },
        [](SD_HyperPatch* copy, const SD_HyperPatch* src) {
            // A missing source list stays null in the copy; a present one must copy successfully
            // or the whole copy fails.
            return (!src->lattice || (copy->lattice = Points_copy(src->lattice)) != nullptr) &&
                   (!src->offsets || (copy->offsets = Points_copy(src->offsets)) != nullptr);
        },
        SD_hpatch_free);
}

int SD_hpatch_interpolate(SD_HyperPatch* r, void* const* keys, const float* times, int count, int n, int clamp)
{
    if (!r)
        return 0;
    // Only the lattice is sampled, read from each key at the lattice pointer's offset; the offsets
    // are not animated.
    return SD_pointlist_interpolate(&r->samples, &r->sample_count, keys, times, offsetof(SD_HyperPatch, lattice),
                                    count, n, clamp);
}

int SD_hpatch_set_sample(SD_HyperPatch* r, int index)
{
    if (!r)
        return 0;
    return SD_pointlist_set_sample(&r->lattice, r->samples, r->sample_count, index);
}

int SD_hpatch_take_over(SD_HyperPatch* source, void* const* targets, int count)
{
    return SD_record_take_over_with(hpatch(), source, targets, count, [](SD_HyperPatch* t, const SD_HyperPatch* s) {
        t->deform_points = s->deform_points;
        t->separator = s->separator;
        // The new Basis is tried first and the old value is restored if the lattice cannot take
        // it, so Basis and lattice size stay consistent; Deform_Points and Separator stay copied
        // either way.
        const int32_t old = t->basis[0].value;
        t->basis[0].value = s->basis[0].value;
        if (SD_hpatch_resize_lattice(t))
            return 1;
        t->basis[0].value = old;
        return 0;
    });
}

int SD_hpatch_reset_lattice(SD_HyperPatch* r)
{
    const int n = r ? basis_for(r, r->lattice) : 0;
    if (!n)
        return 0;
    // e.g. n = 2 gives side 3 and 27 points.
    const int side = n + 1;
    for (int k = 0; k < side; ++k)
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) {
                // i varies fastest; for n = 2, point (1, 2, 1) is index 1 + 6 + 9 = 16 and rests
                // at (0.5, 1, 0.5).
                float* p = r->lattice->points[i + j * side + k * side * side];
                p[0] = static_cast<float>(i) / static_cast<float>(n);
                p[1] = static_cast<float>(j) / static_cast<float>(n);
                p[2] = static_cast<float>(k) / static_cast<float>(n);
            }
    return 1;
}

int SD_hpatch_clear_offsets(SD_HyperPatch* r)
{
    if (!r || !basis_for(r, r->offsets))
        return 0;
    // Safe to clear count points here because basis_for has just matched that count to the Basis.
    std::memset(r->offsets->points, 0, sizeof(V3) * static_cast<size_t>(r->offsets->count));
    return 1;
}

int SD_hpatch_resize_lattice(SD_HyperPatch* r)
{
    // With a list missing, nothing is touched and the result is 0.
    if (!r || !r->lattice || !r->offsets)
        return 0;
    const int size = SD_hpatch_lattice_size(r->basis[0].value);
    if (!size)
        return 0;
    // Lists that already have the right size keep their points, so edited lattice positions
    // survive a take-over with the same Basis.
    if (r->lattice->count == size && r->offsets->count == size)
        return 1;
    if (!Points_resample(r->lattice, size, 0) || !Points_resample(r->offsets, size, 0))
        return 0;
    // After resampling, the lattice goes back to the rest grid and the offsets to zero; & runs
    // both steps.
    return SD_hpatch_reset_lattice(r) & SD_hpatch_clear_offsets(r);
}

// The record takes ownership of list and frees its old lattice; the Basis is not changed, so the
// index-based operations skip a lattice whose size does not match it.
int SD_hpatch_put_lattice(SD_HyperPatch* r, PointList* list)
{
    if (!r || !list)
        return 0;
    // Missing offsets are created first, so a lattice can be put on a record whose offsets were
    // never made.
    if (!r->offsets && !(r->offsets = Points_new()))
        return 0;
    if (!Points_resample(r->offsets, list->count, 0))
        return 0;
    // memset is skipped for an empty list.
    if (list->count > 0)
        std::memset(r->offsets->points, 0, sizeof(V3) * static_cast<size_t>(list->count));
    Points_free(r->lattice);
    r->lattice = list;
    return 1;
}

// ---------------------------------------------------------------- World

int SD_world_init(SD_World* r)
{
    return SD_record_init(world(), r) && world_finish_init(r) ? 1 : 0;
}

SD_World* SD_world_new() { return SD_record_new_with<SD_World>(world(), world_finish_init, SD_world_free); }

int SD_world_free(SD_World* r) { return SD_record_release(world(), r); }
SD_World* SD_world_copy(const SD_World* r) { return static_cast<SD_World*>(SD_record_copy(world(), r)); }

SD_RECORD_ANIMATION(world, SD_World, world)

int SD_world_take_over(SD_World* source, void* const* targets, int count)
{
    return SD_record_take_over_with(world(), source, targets, count, [source](SD_World* t, const SD_World* s) {
        // Both curves are replaced with the source's, then both formula fields get the source's
        // formulas; & makes all four steps run, and one failure gives 0.
        int ok = SD_flatcurve_replace(&t->light_scale, &s->light_scale) &
                 SD_flatcurve_replace(&t->gravi_scale, &s->gravi_scale);
        return ok & propagate(&source->light, t, offsetof(SD_World, light)) &
               propagate(&source->gravitation, t, offsetof(SD_World, gravitation));
    });
}
