/*
 * Describes the Horn record to a generic record engine and adds what its slot table cannot
 * express. horn() builds, once, a static layout of default values and slots. The SD_horn_
 * functions pass that layout to the engine for init, copy, free, interpolation, sampling and
 * take-over. Two further layouts cover Knots and ShapeKnots, and these join interpolation and
 * sampling only when the spline bit or apply_shape is set. mode, apply_shape, top and height_field
 * have no slot, so take-over, free and copy handle them by hand. SD_horn_set_mode keeps move_scale
 * and dense consistent with the mode word.
 */
#include "model/horn_record.h"

#include "runtime/point_list.h"

#include <cmath>
#include <cstddef>

namespace {

constexpr float kPi = 3.14159f;
constexpr double kPiExact = 3.14159265358979323846;

// Each pair slot gets the same value in both members, and move_scale, a single value, is assigned
// directly. mode starts plain here; finish_init switches it to smooth later, and that switch is
// what scales move_scale by segments.
SD_Horn horn_defaults()
{
    SD_Horn r = SD_record_named<SD_Horn>("Horn");
    const Range rot = SD_range_default(0, 0, -1, 1);
    const Range tr = SD_range_default(0, 0, -20, 20);
    SD_pair_fill(r.rot, SD_Range3{{rot, rot, rot}});
    SD_pair_fill(r.tr, SD_Range3{{tr, tr, tr}});
    SD_pair_fill(r.shape, SD_range_default(0, 1.57f, -kPi, kPi));
    SD_pair_fill(r.dense, SD_range_default(0, 0, -kPi, kPi));
    SD_pair_fill(r.scale, SD_range_default(1, 1, 0, 5));
    SD_pair_fill(r.flap, SD_range_default(0, 0, -7, 7));
    SD_pair_fill(r.screw, SD_range_default(0, 0, -50, 50));
    SD_pair_fill(r.steps, SD_range_default(1, 1, 1, 200));
    SD_pair_fill(r.saved_dense, SD_range_default(0, 0, -kPi, kPi));
    SD_pair_fill(r.knot_count, SD_ivalue_default(3, 2, 50));
    SD_pair_fill(r.shape_knot_count, SD_ivalue_default(5, 3, 500));
    SD_pair_fill(r.segments, SD_fvalue_default(20, 1, 500));
    SD_pair_fill(r.unnamed, SD_fvalue_default(1, 0, 1));
    SD_pair_fill(r.length, SD_fvalue_default(1, 0.001f, 20));
    r.move_scale = SD_fvalue_default(1, -1e10f, 1e10f);
    r.mode = SD_HORN_PLAIN;
    r.apply_shape = 0;
    r.top = 1;
    // Each control-point set starts with curve and second equal.
    r.knots.curve = r.knots.second = SD_fvalue_default(5, 0, 10);
    r.shape_knots.curve = r.shape_knots.second = SD_fvalue_default(0, 0, 1);
    return r;
}

const SD_RecordLayout* horn()
{
    static const SD_Horn defaults = horn_defaults();
    // There is one entry per parameter field, located by byte offset into SD_Horn. Each type tag
    // must match the field's declared type. knots and shape_knots appear here without animation
    // flags; they are animated only through horn_spline and horn_shape. saved_dense is a plain
    // pair, not an animated one.
    static const SD_ParamSlot slots[] = {
        {SD_SLOT_RANGE3, offsetof(SD_Horn, rot), SD_SLOT_PAIR_ANIMATED, SD_TAKE_SETTINGS},
        {SD_SLOT_RANGE3, offsetof(SD_Horn, tr), SD_SLOT_PAIR_ANIMATED, SD_TAKE_SETTINGS},
        {SD_SLOT_RANGE, offsetof(SD_Horn, shape), SD_SLOT_PAIR_ANIMATED, SD_TAKE_SETTINGS},
        {SD_SLOT_RANGE, offsetof(SD_Horn, dense), SD_SLOT_PAIR_ANIMATED, SD_TAKE_SETTINGS},
        {SD_SLOT_RANGE, offsetof(SD_Horn, scale), SD_SLOT_PAIR_ANIMATED, SD_TAKE_SETTINGS},
        {SD_SLOT_RANGE, offsetof(SD_Horn, flap), SD_SLOT_PAIR_ANIMATED, SD_TAKE_SETTINGS},
        {SD_SLOT_RANGE, offsetof(SD_Horn, screw), SD_SLOT_PAIR_ANIMATED, SD_TAKE_SETTINGS},
        {SD_SLOT_RANGE, offsetof(SD_Horn, steps), SD_SLOT_PAIR_ANIMATED, SD_TAKE_SETTINGS},
        {SD_SLOT_RANGE, offsetof(SD_Horn, saved_dense), SD_SLOT_PAIR, SD_TAKE_SETTINGS},
        {SD_SLOT_IVALUE, offsetof(SD_Horn, knot_count), SD_SLOT_PAIR, SD_TAKE_NONE},
        {SD_SLOT_IVALUE, offsetof(SD_Horn, shape_knot_count), SD_SLOT_PAIR, SD_TAKE_NONE},
        {SD_SLOT_FVALUE, offsetof(SD_Horn, segments), SD_SLOT_PAIR_CLAMPED, SD_TAKE_ADOPT},
        {SD_SLOT_FVALUE, offsetof(SD_Horn, unnamed), SD_SLOT_PAIR_ANIMATED, SD_TAKE_NONE},
        {SD_SLOT_FVALUE, offsetof(SD_Horn, length), SD_SLOT_PAIR_ANIMATED, SD_TAKE_ADOPT},
        {SD_SLOT_FVALUE, offsetof(SD_Horn, move_scale), SD_SLOT_ANIMATED, SD_TAKE_NONE},
        {SD_SLOT_NAMELIST, offsetof(SD_Horn, ribs), 0, SD_TAKE_NONE},
        {SD_SLOT_CPSET, offsetof(SD_Horn, knots), 0, SD_TAKE_NONE},
        {SD_SLOT_CPSET, offsetof(SD_Horn, shape_knots), 0, SD_TAKE_NONE},
    };
    static const SD_RecordLayout layout = SD_record_layout("Horn", &defaults, slots);
    return &layout;
}

// The spline and its count: animated only in spline mode.
const SD_RecordLayout* horn_spline()
{
    return SD_record_switched_points<SD_Horn, offsetof(SD_Horn, knots), offsetof(SD_Horn, knot_count)>();
}

// The shape knots and their count: animated only with ApplyShape.
const SD_RecordLayout* horn_shape()
{
    return SD_record_switched_points<SD_Horn, offsetof(SD_Horn, shape_knots), offsetof(SD_Horn, shape_knot_count)>();
}

// ShapeKnots: a quarter circle, x from 1 to 0 while y runs from -1 to 1.
int default_shape_knots(SD_Horn* r)
{
    // The set is resized first so the fill covers shape_knot_count points, and the && skips the
    // fill when resizing fails. With t from 0 to 1, t = 0 gives (1, -1, 0), t = 0.5 gives (about
    // 0.707, 0, 0) and t = 1 gives (about 0, 1, 0).
    return SD_horn_resize_profile(r) && SD_cpset_fill(&r->shape_knots, [](double t, float* p) {
               p[0] = static_cast<float>(std::cos(kPiExact / 2 * t));
               p[1] = static_cast<float>(2 * t - 1);
               p[2] = 0;
           });
}

// What init does beyond the slots: the two control-point sets and the
// switch to smooth mode.
int finish_init(SD_Horn* r)
{
    // This runs after the slot init because the spline size comes from knot_count and the profile
    // size from shape_knot_count, both taken from the defaults. Any failure returns 0 before the
    // mode changes.
    if (!SD_horn_default_spline(r) || !default_shape_knots(r))
        return 0;
    // mode is still SD_HORN_PLAIN here, so this takes the plain-to-smooth branch and multiplies
    // move_scale by segments[0].
    SD_horn_set_mode(r, 1);
    return 1;
}

// A deep copy of src's pair into dst's, dst keeping its place in the record.
void copy_range_pair(Range (&dst)[2], const Range (&src)[2])
{
    // offset and owner_flags belong to dst's own place in the record. They are saved and put back
    // after the replace so dst does not end up with src's values, which describe a different
    // field.
    for (int m = 0; m < 2; ++m) {
        const int32_t offset = dst[m].offset;
        const int16_t flags = dst[m].owner_flags;
        SD_range_replace(&dst[m], &src[m]);
        dst[m].offset = offset;
        dst[m].owner_flags = flags;
    }
}

void multiply_move_scale(SD_Horn* r)
{
    // Only member 0 of the segments pair is used. The matching division is in set_mode's case 0.
    r->move_scale.value *= r->segments[0].value;
}

} // namespace

int SD_horn_init(SD_Horn* r)
{
    // The && skips finish_init when slot init fails, and the result is normalised to 0 or 1.
    return SD_record_init(horn(), r) && finish_init(r) ? 1 : 0;
}

// The engine receives finish_init to run after slot init, and SD_horn_free, which releases
// height_field as well as the slots.
SD_Horn* SD_horn_new() { return SD_record_new_with<SD_Horn>(horn(), finish_init, SD_horn_free); }

int SD_horn_free(SD_Horn* r)
{
    if (!r)
        return 0;
    // height_field is owned but has no slot, so it is released here before the engine releases the
    // slot fields.
    PointLists_free(r->height_field);
    return SD_record_release(horn(), r);
}

SD_Horn* SD_horn_copy(const SD_Horn* r)
{
    // The first callback nulls the copy's height_field. The second gives the copy its own deep
    // copy of src's list, or leaves it null when src has none; it fails only when src has a list
    // and PointLists_copy returns null.
    return SD_record_copy_with(
        horn(), r, [](SD_Horn* copy) { copy->height_field = nullptr; },
        [](SD_Horn* copy, const SD_Horn* src) {
            return !src->height_field || (copy->height_field = PointLists_copy(src->height_field)) != nullptr;
        },
        SD_horn_free);
}

int SD_horn_interpolate(SD_Horn* r, void* const* keys, const float* times, int count, int n, int clamp)
{
    if (!r)
        return 0;
    // The main layout always runs; the shape and spline layouts join only while their switch is
    // on. Because of ok &=, later layouts still run after an earlier failure, but the result is
    // then 0.
    int ok = SD_record_interpolate(horn(), r, keys, times, count, n, clamp);
    if (r->apply_shape)
        ok &= SD_record_interpolate(horn_shape(), r, keys, times, count, n, clamp);
    if (r->mode & SD_HORN_SPLINE)
        ok &= SD_record_interpolate(horn_spline(), r, keys, times, count, n, clamp);
    return ok;
}

int SD_horn_set_sample(SD_Horn* r, int index)
{
    if (!r)
        return 0;
    // Uses the same switches as SD_horn_interpolate.
    int ok = SD_record_set_sample(horn(), r, index);
    if (r->apply_shape)
        ok &= SD_record_set_sample(horn_shape(), r, index);
    if (r->mode & SD_HORN_SPLINE)
        ok &= SD_record_set_sample(horn_spline(), r, index);
    return ok;
}

int SD_horn_take_over(SD_Horn* source, void* const* targets, int count)
{
    // The callback copies the fields that have no slot, plus only the curve value of knots, not
    // its points. mode is assigned directly, without the move_scale and dense adjustments of
    // SD_horn_set_mode.
    return SD_record_take_over_with(horn(), source, targets, count, [](SD_Horn* t, const SD_Horn* s) {
        t->top = s->top;
        t->mode = s->mode;
        t->apply_shape = s->apply_shape;
        t->knots.curve.value = s->knots.curve.value;
        return 1;
    });
}

int SD_horn_clear(SD_Horn* r)
{
    if (!r)
        return 0;
    // height_field is nulled, not freed, before the engine clears the slots.
    r->height_field = nullptr;
    return SD_record_clear(horn(), r);
}

void SD_horn_set_mode(SD_Horn* r, int mode)
{
    if (!r)
        return;
    // m is the old mode word. Calling with the mode already in force changes nothing but the word
    // itself: each adjustment is guarded by a test on m.
    const int m = r->mode;
    switch (mode) {
    // Leaving any smooth mode divides move_scale back, for example 60 / 20 = 3 with segments[0] at
    // 20. Leaving spline also restores dense from saved_dense.
    case 0:
        if (m & SD_HORN_SMOOTH)
            r->move_scale.value /= r->segments[0].value;
        if (m & SD_HORN_SPLINE)
            copy_range_pair(r->dense, r->saved_dense);
        r->mode = SD_HORN_PLAIN;
        break;
    // Only plain-to-smooth multiplies (3 × 20 = 60). Spline-to-smooth keeps move_scale, which is
    // already scaled, and restores dense.
    case 1:
        if (m == SD_HORN_PLAIN)
            multiply_move_scale(r);
        if (m & SD_HORN_SPLINE)
            copy_range_pair(r->dense, r->saved_dense);
        r->mode = SD_HORN_SMOOTH;
        break;
    // Dense is parked only when not already in spline mode. A repeated call therefore does not
    // overwrite saved_dense with the spline-mode values.
    case 2:
        if (m == SD_HORN_PLAIN)
            multiply_move_scale(r);
        if (!(m & SD_HORN_SPLINE)) {
            copy_range_pair(r->saved_dense, r->dense);
            // Both members are reset to 0..0 within [0, 10].
            for (Range& d : r->dense) {
                SD_range_free(&d);
                d.begin = d.end = 0;
                d.begin_min = d.end_min = 0;
                d.begin_max = d.end_max = 10;
                SD_range_normalise(&d);
            }
        }
        r->mode = SD_HORN_SMOOTH | SD_HORN_SPLINE;
        break;
    default: break;
    }
}

int SD_horn_default_spline(SD_Horn* r)
{
    // Member 0 of the knot_count pair supplies the point count.
    return r ? SD_cpset_default_spline(&r->knots, r->knot_count[0].value) : 0;
}

int SD_horn_resize_profile(SD_Horn* r)
{
    return r ? SD_cpset_resize(&r->shape_knots, r->shape_knot_count[0].value) : 0;
}

int SD_horn_put_knots(SD_Horn* r, const SD_Horn* other)
{
    // Only the point set is replaced; knot_count is left unchanged.
    return r && other ? SD_cpset_replace(&r->knots, &other->knots) : 0;
}

int SD_horn_put_shape_knots(SD_Horn* r, const SD_Horn* other)
{
    return r && other ? SD_cpset_replace(&r->shape_knots, &other->shape_knots) : 0;
}
