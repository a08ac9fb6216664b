/*
 * Defines the Leaf and Leaf_Heart records on the generic table-driven record code. Each layout
 * function builds, once, a static defaults record and a slot table of field offsets, value kinds
 * and take-over modes. The public functions hand that layout to the generic init, copy, release,
 * interpolate and sample routines. Leaf has a second layout holding only its shape knots and their
 * count. That layout is applied on top of the main one only while apply_shape is set. After the
 * generic init, Leaf also sizes and fills its knots.
 */
#include "model/leaf_records.h"


#include <cmath>
#include <cstddef>

namespace {

// The float constant bounds the shape and dense ranges; the double one is used where the default
// outline is evaluated in double.
constexpr float kPi = 3.14159f;
constexpr double kPiExact = 3.14159265358979323846;

SD_FVec3 fvec3(const FValue& v)
{
    return {v, v, v};
}

SD_Leaf leaf_defaults()
{
    SD_Leaf r = SD_record_named<SD_Leaf>("Leaf");
    r.move_scale = SD_fvalue_default(1, -1e10f, 1e10f);
    // SD_pair_fill writes the same default into both halves of a two-element pair.
    SD_pair_fill(r.length, SD_fvalue_default(1, 0.001f, 10));
    const Range rot = SD_range_default(0, 0, -20, 20);
    SD_pair_fill(r.rot, SD_Range3{{rot, rot, rot}});
    SD_pair_fill(r.scale, fvec3(SD_fvalue_default(1, -1, 20)));
    // The shape and dense halves have different defaults, so they are set element by element
    // rather than through SD_pair_fill.
    r.shape[0] = SD_range_default(-1.57f, 1.57f, -kPi, kPi);
    r.shape[1] = SD_range_default(0, 1.57f, -kPi, kPi);
    r.dense[0] = SD_range_default(1, 0, -kPi, kPi);
    r.dense[1] = SD_range_default(0, 0, -kPi, kPi);
    SD_pair_fill(r.shape_knot_count, SD_ivalue_default(6, 3, 500));
    SD_pair_fill(r.segments, SD_fvalue_default(5, 1, 500));
    SD_pair_fill(r.rad_deform, SD_fvalue_default(0, -1, 1));
    r.apply_shape = 0;
    r.top = 1;
    r.shape_knots.curve = r.shape_knots.second = SD_fvalue_default(0, 0, 1);
    return r;
}

const SD_RecordLayout* leaf()
{
    // The defaults and the slot table are built on the first call and live for the rest of the
    // program, so the layout may refer to them.
    static const SD_Leaf defaults = leaf_defaults();
    // Each slot names a field by offset, its kind, whether it is animated, paired or clamped, and
    // how take-over treats it. apply_shape and top have no slot and are copied by hand in
    // SD_leaf_take_over.
    static const SD_ParamSlot slots[] = {
        {SD_SLOT_FLATCURVE, offsetof(SD_Leaf, phototropism), SD_SLOT_ANIMATED, SD_TAKE_NONE},
        {SD_SLOT_FLATCURVE, offsetof(SD_Leaf, gravitropism), SD_SLOT_ANIMATED, SD_TAKE_NONE},
        {SD_SLOT_FVALUE, offsetof(SD_Leaf, move_scale), SD_SLOT_ANIMATED, SD_TAKE_NONE},
        {SD_SLOT_FVALUE, offsetof(SD_Leaf, length), SD_SLOT_PAIR_CLAMPED, SD_TAKE_ADOPT},
        {SD_SLOT_RANGE3, offsetof(SD_Leaf, rot), SD_SLOT_PAIR_ANIMATED, SD_TAKE_SETTINGS},
        {SD_SLOT_FVEC3, offsetof(SD_Leaf, scale), SD_SLOT_PAIR_ANIMATED, SD_TAKE_ADOPT},
        {SD_SLOT_RANGE, offsetof(SD_Leaf, shape), SD_SLOT_PAIR_ANIMATED, SD_TAKE_SETTINGS},
        {SD_SLOT_RANGE, offsetof(SD_Leaf, dense), SD_SLOT_PAIR_ANIMATED, SD_TAKE_SETTINGS},
        {SD_SLOT_IVALUE, offsetof(SD_Leaf, shape_knot_count), SD_SLOT_PAIR, SD_TAKE_COPY_SETTINGS},
        {SD_SLOT_FVALUE, offsetof(SD_Leaf, segments), SD_SLOT_PAIR_CLAMPED, SD_TAKE_ADOPT},
        {SD_SLOT_FVALUE, offsetof(SD_Leaf, rad_deform), SD_SLOT_PAIR_CLAMPED, SD_TAKE_ADOPT},
        {SD_SLOT_CPSET, offsetof(SD_Leaf, shape_knots), 0, SD_TAKE_NONE},
    };
    static const SD_RecordLayout layout = SD_record_layout("Leaf", &defaults, slots);
    return &layout;
}

// The shape knots and their count: animated only with ApplyShape.
const SD_RecordLayout* leaf_shape()
{
    // Covers only shape_knots and shape_knot_count. Every caller applies it only while apply_shape
    // is set.
    return SD_record_switched_points<SD_Leaf, offsetof(SD_Leaf, shape_knots), offsetof(SD_Leaf, shape_knot_count)>();
}

// ShapeKnots: a half circle from (0, -1) through (1, 0) to (0, 1).
int finish_init(SD_Leaf* r)
{
    // The resize runs first, giving the set shape_knot_count[0] points (6 by default). If it
    // fails, && skips the fill and gives 0. Example: t=0 gives (cos(-π/2), -1, 0) = (0, -1, 0);
    // t=0.5 gives (1, 0, 0); t=1 gives (0, 1, 0).
    return SD_leaf_resize_points(r) && SD_cpset_fill(&r->shape_knots, [](double t, float* p) {
               p[0] = static_cast<float>(std::cos(kPiExact * t - kPiExact / 2));
               p[1] = static_cast<float>(2 * t - 1);
               p[2] = 0;
           });
}

const SD_RecordLayout* leafheart()
{
    // Leaf_Heart needs no step after the generic init, so its defaults are built inline.
    static const SD_Leaf_Heart defaults = [] {
        SD_Leaf_Heart r = SD_record_named<SD_Leaf_Heart>("Leaf_Heart");
        SD_pair_fill(r.shape_y, SD_range_default(0, 0, -kPi, kPi));
        SD_pair_fill(r.shape_z, SD_range_default(-2.2f, 0.9f, -kPi, kPi));
        SD_pair_fill(r.scale, fvec3(SD_fvalue_default(1, -1, 20)));
        return r;
    }();
    static const SD_ParamSlot slots[] = {
        {SD_SLOT_RANGE, offsetof(SD_Leaf_Heart, shape_y), SD_SLOT_PAIR_ANIMATED, SD_TAKE_SETTINGS},
        {SD_SLOT_RANGE, offsetof(SD_Leaf_Heart, shape_z), SD_SLOT_PAIR_ANIMATED, SD_TAKE_SETTINGS},
        {SD_SLOT_FVEC3, offsetof(SD_Leaf_Heart, scale), SD_SLOT_PAIR_ANIMATED, SD_TAKE_ADOPT},
    };
    static const SD_RecordLayout layout = SD_record_layout("Leaf_Heart", &defaults, slots);
    return &layout;
}

} // namespace

// ---------------------------------------------------------------- Leaf

int SD_leaf_init(SD_Leaf* r)
{
    // finish_init runs only when the generic init succeeded; the result is folded to 1 or 0.
    return SD_record_init(leaf(), r) && finish_init(r) ? 1 : 0;
}

SD_Leaf* SD_leaf_new() { return SD_record_new_with<SD_Leaf>(leaf(), finish_init, SD_leaf_free); }

int SD_leaf_free(SD_Leaf* r) { return SD_record_release(leaf(), r); }
SD_Leaf* SD_leaf_copy(const SD_Leaf* r) { return static_cast<SD_Leaf*>(SD_record_copy(leaf(), r)); }

int SD_leaf_interpolate(SD_Leaf* r, void* const* keys, const float* times, int count, int n, int clamp)
{
    if (!r)
        return 0;
    int ok = SD_record_interpolate(leaf(), r, keys, times, count, n, clamp);
    // apply_shape is read from the target r. While it is clear, this call leaves the knots and
    // their count untouched. Both results are combined with AND.
    if (r->apply_shape)
        ok &= SD_record_interpolate(leaf_shape(), r, keys, times, count, n, clamp);
    return ok;
}

int SD_leaf_set_sample(SD_Leaf* r, int index)
{
    if (!r)
        return 0;
    int ok = SD_record_set_sample(leaf(), r, index);
    if (r->apply_shape)
        ok &= SD_record_set_sample(leaf_shape(), r, index);
    return ok;
}

int SD_leaf_take_over(SD_Leaf* source, void* const* targets, int count)
{
    // The generic take-over handles every slotted field; this callback copies the two flags that
    // have no slot.
    return SD_record_take_over_with(leaf(), source, targets, count, [](SD_Leaf* t, const SD_Leaf* s) {
        t->apply_shape = s->apply_shape;
        t->top = s->top;
        return 1;
    });
}

int SD_leaf_clear(SD_Leaf* r) { return SD_record_clear(leaf(), r); }

int SD_leaf_resize_points(SD_Leaf* r)
{
    // Only the first element of the count pair sets the new size.
    return r ? SD_cpset_resize(&r->shape_knots, r->shape_knot_count[0].value) : 0;
}

int SD_leaf_put_shape_knots(SD_Leaf* r, const SD_Leaf* other)
{
    return r && other ? SD_cpset_replace(&r->shape_knots, &other->shape_knots) : 0;
}

// ---------------------------------------------------------------- Leaf_Heart

SD_RECORD_FAMILY(leafheart, SD_Leaf_Heart, leafheart)
