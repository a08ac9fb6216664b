/*
 * Implements the plain value records of param.h: default records built from the shared weights,
 * init stamping of offset, kind and owner flags, the clear, free, copy and take rules for their
 * dynamic parts, clamping, key interpolation into sample arrays and follower positioning. Pairs,
 * SD_FVec3 and SD_Range3 run the member operation on each member and join the results with a
 * logical and; only the SD_Range3 loops stop at the first failure. Interpolation reads one
 * parameter from every key's owner record by byte offset, stores the new array in place of the old
 * one and clamps it to the record's bounds, and set_sample later writes one sample back into the
 * value. Setting a value clamps it, then moves the follower's base and home to the value's
 * position.
 */
#include "model/param.h"

#include "model/key_sampling.h"
#include "runtime/formula.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

// Copied into every default record; sample_weighted reads only the first float found at the
// weights offset of each key.
const float SD_default_weights[3] = {0.5f, 1e10f, 1e10f};

namespace {

// The value must lie inside its owner so the distance fits an int32; generic code finds the same
// parameter in a copy at copy + offset.
int32_t byte_offset(const void* value, const void* owner)
{
    return static_cast<int32_t>(static_cast<const char*>(value) - static_cast<const char*>(owner));
}

// The float rule: a NaN fails the first test and lands on min too.
void clamp_float(float& v, float min, float max)
{
    // Example with min 0 and max 1: -2 gives 0, 1.5 gives 1, 0.4 stays.
    if (!(v >= min))
        v = min;
    else if (v > max)
        v = max;
}

// Taking settings widens rather than clamps: the bounds grow just enough to
// hold the receiver's own value.
void widen(float& min, float& max, float v)
{
    // Example: bounds [0, 1] and own value 3 become [0, 3]; a value already inside leaves them
    // unchanged.
    if (v < min)
        min = v;
    if (v > max)
        max = v;
}

void clamp_samples(SD_Samples* s, float min, float max)
{
    // Clamps in place; callers pass the array the record already holds, so the record's own
    // samples are clamped.
    for (int i = 0; i < s->count; ++i) {
        if (s->data[i] < min)
            s->data[i] = min;
        else if (s->data[i] > max)
            s->data[i] = max;
    }
}

void replace_samples(SD_Samples*& slot, SD_Samples* fresh)
{
    // Callers reach this only with a non-null fresh array, so a failed sampling returns before it
    // and the old samples stay.
    SD_samples_free(slot);
    slot = fresh;
}

// Index of the sample to take: 0 for none, past the end takes the last.
bool sample_index(const SD_Samples* s, int index, int& out)
{
    // Null array, negative index, empty array or missing data: nothing to take, and the set_sample
    // callers return 0 with the value unchanged.
    if (!s || index < 0 || s->count <= 0 || !s->data)
        return false;
    // Example: 5 samples and index 7 give 4; index 2 gives 2.
    out = index < s->count ? index : s->count - 1;
    return true;
}

// First weight of the float at owners[k] + offset + weight_pos, per key.
SD_Samples* sample_weighted(void* const* owners, const float* times, int value_pos, int weight_pos,
                            int count, int n, int clamp)
{
    if (!owners || count <= 0)
        return nullptr;
    // Up to 16 keys the weights fit on the stack; more keys take a heap array, and a failed
    // allocation fails the sampling with null.
    float local[16];
    float* w = count <= 16 ? local : new (std::nothrow) float[count];
    if (!w)
        return nullptr;
    // The weight of key k is the first float of that key's weights, gathered into one array for
    // the sampler.
    for (int k = 0; k < count; ++k)
        w[k] = *reinterpret_cast<const float*>(static_cast<const char*>(owners[k]) + weight_pos);
    SD_Samples* s = SD_keys_sample_float_weighted(owners, times, value_pos, count, n, w, clamp);
    if (w != local)
        delete[] w;
    return s;
}

// Clone of a formula into dst; false only when there was one to clone and
// the clone failed (dst is then null, never shared with src).
bool clone_formula(SF_func*& dst, const SF_func* src)
{
    // dst is overwritten without release: callers free their own formula first, or dst holds src's
    // pointer through a byte copy.
    dst = src ? SF_func_copy(src) : nullptr;
    // True when src had no formula or the clone succeeded.
    return !src || dst;
}

void free_formula(SF_func*& f)
{
    SF_func_free(f);
    // Null afterwards, so the record no longer points at the released formula when a clone later
    // overwrites it.
    f = nullptr;
}

// Owner stamping shared by the kinds that carry offset, kind and flags.
template <class V>
int stamp(V* v, void* owner, int16_t kind, int flags)
{
    // A null record gives 0 with nothing stamped, and the init callers then skip normalising
    // through &&.
    if (!v)
        return 0;
    v->offset = byte_offset(v, owner);
    v->kind = kind;
    v->owner_flags = static_cast<int16_t>(flags);
    return 1;
}

template <class V>
int stamp_offset(V* v, void* owner)
{
    // Only the offset changes; kind and owner flags stay as stamped.
    if (!v)
        return 0;
    v->offset = byte_offset(v, owner);
    return 1;
}

// A group operation: the member operation on each member in order, results
// combined with a logical and.
template <class V, class Op>
int each(V* group, int members, Op op)
{
    // ok stays 1 only when every member succeeded; every member is visited even after a failure.
    // Example: results 1, 0 give 0.
    int ok = 1;
    for (int i = 0; i < members; ++i)
        ok &= op(&group[i]) ? 1 : 0;
    return ok;
}

float int_set_position(const IValue* v)
{
    // Setting an integer uses its own spacing of positions.
    double span = (static_cast<double>(v->max) - v->min) - 1;
    // Bounds at most one apart, such as 0 and 1, give a span of 0 or less; position 0 keeps the
    // division from running on it.
    if (!(span > 0))
        return 0;
    return static_cast<float>((v->value - static_cast<double>(v->min)) / span);
}

} // namespace

// ---------------------------------------------------------------- defaults

IValue SD_ivalue_default(int32_t value, int32_t min, int32_t max)
{
    // Value-initialised, so samples, offset, kind, flags, follower and help start zero until init
    // stamps the record.
    IValue v{};
    v.value = value;
    v.min = min;
    v.max = max;
    std::memcpy(v.weights, SD_default_weights, sizeof v.weights);
    return v;
}

FValue SD_fvalue_default(float value, float min, float max, int32_t style)
{
    FValue v{};
    v.value = value;
    v.min = min;
    v.max = max;
    v.style = style;
    v.func_code = 3;
    std::memcpy(v.weights, SD_default_weights, sizeof v.weights);
    return v;
}

Range SD_range_default(float begin, float end, float min, float max)
{
    // Begin and end share one pair of bounds, and all three weight arrays start as the defaults.
    Range r{};
    r.begin = begin;
    r.begin_min = min;
    r.begin_max = max;
    r.end = end;
    r.end_min = min;
    r.end_max = max;
    r.func_code = 3;
    std::memcpy(r.default_weights, SD_default_weights, sizeof r.default_weights);
    std::memcpy(r.begin_weights, SD_default_weights, sizeof r.begin_weights);
    std::memcpy(r.end_weights, SD_default_weights, sizeof r.end_weights);
    return r;
}

// ---------------------------------------------------------------- IValue

int SD_ivalue_init(IValue* v, void* owner, int flags)
{
    // The follower is normalised at the value's position only after a successful stamp.
    return stamp(v, owner, SD_KIND_IVALUE, flags) && SD_ivalue_normalise(v);
}

int SD_ivalue2_init(IValue* pair, void* owner, int flags)
{
    // Two adjacent records with one owner and one set of flags; each gets its own offset.
    return each(pair, 2, [&](IValue* v) { return SD_ivalue_init(v, owner, flags); });
}

int SD_ivalue_set_owner(IValue* v, void* owner)
{
    return stamp_offset(v, owner);
}

int SD_ivalue_clear(IValue* v)
{
    if (!v)
        return 0;
    // Forgets the array without release: after a byte copy of the owner it belongs to the source.
    v->samples = nullptr;
    return 1;
}

int SD_ivalue2_clear(IValue* pair)
{
    return each(pair, 2, SD_ivalue_clear);
}

int SD_ivalue_free(IValue* v)
{
    if (!v)
        return 0;
    SD_samples_free(v->samples);
    v->samples = nullptr;
    return 1;
}

int SD_ivalue_clamp(IValue* v)
{
    if (!v)
        return 0;
    if (v->value < v->min)
        v->value = v->min;
    else if (v->value > v->max)
        v->value = v->max;
    return 1;
}

int SD_ivalue_set(IValue* v, int32_t value)
{
    if (!v)
        return 0;
    // Clamped first, so the position used for base and home comes from the stored value.
    v->value = value;
    SD_ivalue_clamp(v);
    float p = int_set_position(v);
    SD_ivalue_rebase(v, p);
    SD_ivalue_set_home(v, p);
    return 1;
}

int SD_ivalue_interpolate(IValue* v, void* const* owners, const float* times, int offset, int count,
                          int n, int clamp)
{
    // The int is read at offset + offsetof(IValue, value) in each key owner; this path passes no
    // weights.
    SD_Samples* s = SD_keys_sample_int(owners, times, offset + static_cast<int>(offsetof(IValue, value)),
                                       count, n, clamp);
    if (!s)
        return 0;
    replace_samples(v->samples, s);
    // Clamped after storing, so the record's samples end inside [min, max].
    clamp_samples(s, static_cast<float>(v->min), static_cast<float>(v->max));
    return 1;
}

int SD_ivalue_set_sample(IValue* v, int index)
{
    int i;
    if (!v || !sample_index(v->samples, index, i))
        return 0;
    // A NaN sample (x != x) takes min. Example: 3.7 gives 3, -3.7 gives -3.
    double x = v->samples->data[i];
    // Truncation toward zero; a sample outside the int range saturates.
    if (!(x == x))
        x = v->min;
    else if (x > 2147483647.0)
        x = 2147483647.0;
    else if (x < -2147483648.0)
        x = -2147483648.0;
    v->value = static_cast<int32_t>(std::trunc(x));
    return 1;
}

int SD_ivalue_copy_settings(IValue* dst, const IValue* src)
{
    // A null destination counts as success (1), a null source as failure (0).
    if (!dst)
        return 1;
    if (!src)
        return 0;
    dst->value = src->value;
    dst->min = src->min;
    dst->max = src->max;
    dst->samples = nullptr; // came from src through a byte copy: not ours to release
    return 1;
}

int SD_ivalue_replace(IValue* dst, const IValue* src)
{
    if (!dst || !src)
        return 0;
    // dst's own samples are freed before the whole-record copy overwrites the pointer; samples are
    // then nulled so dst never shares src's array. Offset, flags and follower come from src as
    // well.
    SD_samples_free(dst->samples);
    *dst = *src;
    dst->samples = nullptr;
    return 1;
}

int SD_ivalue_rebase(IValue* v, float p)
{
    SD_follower_rebase(&v->follower, p);
    return 1;
}

int SD_ivalue_update_offset(IValue* v)
{
    // How far the value's position stands from the follower's base.
    v->follower.offset = SD_position_int(v->value, v->min, v->max) - v->follower.base;
    return 1;
}

int SD_ivalue_set_home(IValue* v, float p)
{
    v->follower.home = p;
    return 1;
}

int SD_ivalue_normalise(IValue* v)
{
    SD_follower_normalise_at(&v->follower, SD_position_int(v->value, v->min, v->max));
    return 1;
}

// ---------------------------------------------------------------- FValue

int SD_fvalue_attach(FValue* v, void* owner, int flags)
{
    return stamp(v, owner, SD_KIND_FVALUE, flags);
}

int SD_fvalue_init(FValue* v, void* owner, int flags)
{
    // Normalising runs only after a successful attach.
    return SD_fvalue_attach(v, owner, flags) && SD_fvalue_normalise(v);
}

int SD_fvalue2_init(FValue* pair, void* owner, int flags)
{
    return each(pair, 2, [&](FValue* v) { return SD_fvalue_init(v, owner, flags); });
}

int SD_fvalue_set_owner(FValue* v, void* owner)
{
    return stamp_offset(v, owner);
}

int SD_fvalue_clear(FValue* v)
{
    if (!v)
        return 0;
    v->samples = nullptr;
    v->formula = nullptr;
    return 1;
}

int SD_fvalue2_clear(FValue* pair)
{
    return each(pair, 2, SD_fvalue_clear);
}

int SD_fvalue_free(FValue* v)
{
    if (!v)
        return 0;
    // Most values own nothing: no calls for them (a scene frees thousands).
    if (v->formula)
        free_formula(v->formula);
    if (v->samples) {
        SD_samples_free(v->samples);
        v->samples = nullptr;
    }
    return 1;
}

int SD_fvalue_clamp(FValue* v)
{
    if (!v)
        return 0;
    // A NaN value lands on min.
    clamp_float(v->value, v->min, v->max);
    return 1;
}

int SD_fvalue_set(FValue* v, float value)
{
    if (!v)
        return 0;
    v->value = value;
    SD_fvalue_clamp(v);
    float p = SD_position_float(v->value, v->min, v->max);
    SD_fvalue_rebase(v, p);
    SD_fvalue_set_home(v, p);
    return 1;
}

int SD_fvalue_interpolate(FValue* v, void* const* owners, const float* times, int offset, int count,
                          int n, int clamp)
{
    // Value and weight are read from the same key owners, at offset + offsetof(FValue, value) and
    // offset + offsetof(FValue, weights).
    SD_Samples* s = sample_weighted(owners, times, offset + static_cast<int>(offsetof(FValue, value)),
                                    offset + static_cast<int>(offsetof(FValue, weights)), count, n, clamp);
    if (!s)
        return 0;
    replace_samples(v->samples, s);
    clamp_samples(s, v->min, v->max);
    return 1;
}

int SD_fvalue_set_sample(FValue* v, int index)
{
    int i;
    if (!v || !sample_index(v->samples, index, i))
        return 0;
    // No clamp here: the samples were clamped when they were stored.
    v->value = v->samples->data[i];
    return 1;
}

int SD_fvalue_copy_settings(FValue* dst, const FValue* src)
{
    if (!dst)
        return 1;
    if (!src)
        return 0;
    dst->func_code = src->func_code;
    // The shaping function pointer is shared as is; only the formula is cloned, and the result
    // reflects only that clone.
    dst->func = src->func;
    bool ok = clone_formula(dst->formula, src->formula);
    dst->samples = nullptr;
    dst->value = src->value;
    dst->min = src->min;
    dst->max = src->max;
    dst->style = src->style;
    return ok ? 1 : 0;
}

int SD_fvalue_own(FValue* dst, const FValue* src)
{
    // dst's formula pointer is src's through the byte copy, so it is overwritten without release.
    dst->samples = nullptr;
    return clone_formula(dst->formula, src->formula) ? 1 : 0;
}

int SD_fvalue_replace_settings(FValue* dst, const FValue* src)
{
    if (!dst)
        return 1;
    // dst's own formula is released first; copy_settings then overwrites the pointer with a clone.
    free_formula(dst->formula);
    return SD_fvalue_copy_settings(dst, src);
}

int SD_fvalue_copy(FValue* dst, const FValue* src)
{
    if (!dst)
        return 1;
    if (!src)
        return 0;
    // dst's own dynamic parts are released, everything is byte-copied, then copy_settings replaces
    // the shared formula with a clone and the samples are copied. A failed clone or sample copy
    // gives 0 with that pointer null.
    SD_samples_free(dst->samples);
    free_formula(dst->formula);
    *dst = *src;
    int ok = SD_fvalue_copy_settings(dst, src);
    dst->samples = SD_samples_copy(src->samples);
    if (src->samples && !dst->samples)
        ok = 0;
    return ok;
}

int SD_fvalue_take_settings(FValue* dst, FValue* src)
{
    if (!dst || !src)
        return 0;
    free_formula(dst->formula);
    dst->func = src->func;
    dst->func_code = src->func_code;
    dst->min = src->min;
    dst->max = src->max;
    // dst keeps its value and takes src's bounds widened to hold it. Example: dst value 5, src
    // bounds [0, 2] give [0, 5].
    widen(dst->min, dst->max, dst->value);
    // src's follower offset is refreshed from src's current value position.
    SD_fvalue_update_offset(src);
    return clone_formula(dst->formula, src->formula) ? 1 : 0;
}

int SD_fvalue_adopt(FValue* dst, FValue* src)
{
    if (!dst || !src)
        return 1;
    SD_fvalue_take_settings(dst, src);
    // Recomputes the same widened bounds from src's; the clamp then changes the value only when it
    // is NaN, which widen cannot hold. A null record gives 1, and the clone result of
    // take_settings is not passed on.
    float min = src->min, max = src->max;
    widen(min, max, dst->value);
    dst->min = min;
    dst->max = max;
    SD_fvalue_clamp(dst);
    return 1;
}

int SD_fvalue_rebase(FValue* v, float p)
{
    SD_follower_rebase(&v->follower, p);
    return 1;
}

int SD_fvalue_update_offset(FValue* v)
{
    v->follower.offset = SD_position_float(v->value, v->min, v->max) - v->follower.base;
    return 1;
}

int SD_fvalue_set_home(FValue* v, float p)
{
    v->follower.home = p;
    return 1;
}

int SD_fvalue_normalise(FValue* v)
{
    SD_follower_normalise_at(&v->follower, SD_position_float(v->value, v->min, v->max));
    return 1;
}

// ---------------------------------------------------------------- SD_FVec3

namespace {

// Byte stride between x, y and z inside an owner, used to step the key offsets.
constexpr int kFValueSize = static_cast<int>(sizeof(FValue));

FValue* member(SD_FVec3* v, int i)
{
    // 0 is x, 1 is y, any other index is z.
    return i == 0 ? &v->x : i == 1 ? &v->y : &v->z;
}

const FValue* member(const SD_FVec3* v, int i)
{
    return i == 0 ? &v->x : i == 1 ? &v->y : &v->z;
}

// op(member i, i) for x, y and z; and of the results.
template <class Op>
int each_member(SD_FVec3* v, Op op)
{
    // A null vector gives 0 without calling op.
    if (!v)
        return 0;
    int ok = 1;
    for (int i = 0; i < 3; ++i)
        ok &= op(member(v, i), i) ? 1 : 0;
    return ok;
}

} // namespace

int SD_fvec3_free(SD_FVec3* v)
{
    return each_member(v, [](FValue* f, int) { return SD_fvalue_free(f); });
}

int SD_fvec3_clear(SD_FVec3* v)
{
    return each_member(v, [](FValue* f, int) { return SD_fvalue_clear(f); });
}

int SD_fvec3pair_clear(SD_FVec3* pair)
{
    return each(pair, 2, SD_fvec3_clear);
}

int SD_fvec3_interpolate(SD_FVec3* v, void* const* owners, const float* times, int offset, int count,
                         int n, int clamp)
{
    return each_member(v, [&](FValue* f, int i) {
        // Member i of each key owner lies i FValues past offset, following the x, y, z order of
        // SD_FVec3.
        return SD_fvalue_interpolate(f, owners, times, offset + i * kFValueSize, count, n, clamp);
    });
}

int SD_fvec3_set_sample(SD_FVec3* v, int index)
{
    return each_member(v, [&](FValue* f, int) { return SD_fvalue_set_sample(f, index); });
}

int SD_fvec3_adopt(SD_FVec3* dst, SD_FVec3* src)
{
    // A null record gives 1 here, as in SD_fvalue_adopt.
    if (!dst || !src)
        return 1;
    return each_member(dst, [&](FValue* f, int i) { return SD_fvalue_adopt(f, member(src, i)); });
}

int SD_fvec3_copy_settings(SD_FVec3* dst, const SD_FVec3* src)
{
    // src is checked first, so both null gives 0, unlike SD_fvalue_copy_settings where a null dst
    // gives 1.
    if (!src)
        return 0;
    if (!dst)
        return 1;
    return each_member(dst, [&](FValue* f, int i) { return SD_fvalue_copy_settings(f, member(src, i)); });
}

int SD_fvec3_replace_settings(SD_FVec3* dst, const SD_FVec3* src)
{
    if (!src)
        return 0;
    if (!dst)
        return 1;
    return each_member(dst, [&](FValue* f, int i) { return SD_fvalue_replace_settings(f, member(src, i)); });
}

int SD_fvec3_copy(SD_FVec3* dst, const SD_FVec3* src)
{
    if (!dst || !src)
        return 0;
    return each_member(dst, [&](FValue* f, int i) { return SD_fvalue_copy(f, member(src, i)); });
}

// ---------------------------------------------------------------- Range

int SD_range_init(Range* r, void* owner, int flags)
{
    if (!stamp(r, owner, SD_KIND_RANGE, flags))
        return 0;
    // Begin and end both start from the default weights, which interpolation reads as the key
    // weights.
    for (int i = 0; i < 3; ++i) {
        r->begin_weights[i] = r->default_weights[i];
        r->end_weights[i] = r->default_weights[i];
    }
    return SD_range_normalise(r);
}

int SD_range_set_owner(Range* r, void* owner)
{
    return stamp_offset(r, owner);
}

int SD_range_clear(Range* r)
{
    if (!r)
        return 0;
    r->formula = nullptr;
    r->begin_samples = nullptr;
    r->end_samples = nullptr;
    return 1;
}

int SD_range2_clear(Range* pair)
{
    return each(pair, 2, SD_range_clear);
}

int SD_range_free(Range* r)
{
    if (!r)
        return 0;
    // Formula and both sample arrays are released and nulled.
    free_formula(r->formula);
    SD_samples_free(r->begin_samples);
    SD_samples_free(r->end_samples);
    r->begin_samples = nullptr;
    r->end_samples = nullptr;
    return 1;
}

int SD_range_clamp(Range* r)
{
    if (!r)
        return 0;
    // Each end is clamped to its own bounds.
    clamp_float(r->begin, r->begin_min, r->begin_max);
    clamp_float(r->end, r->end_min, r->end_max);
    return 1;
}

int SD_range_set(Range* r, float begin, float end)
{
    if (!r)
        return 0;
    r->begin = begin;
    r->end = end;
    SD_range_clamp(r);
    // The begin position also goes to the settings follower through rebase and set_home.
    float p = SD_position_float(r->begin, r->begin_min, r->begin_max);
    float q = SD_position_float(r->end, r->end_min, r->end_max);
    SD_range_rebase(r, p, q);
    SD_range_set_home(r, p, q);
    return 1;
}

int SD_range_interpolate(Range* r, void* const* owners, const float* times, int offset, int count, int n,
                         int clamp)
{
    SD_Samples* b = sample_weighted(owners, times, offset + static_cast<int>(offsetof(Range, begin)),
                                    offset + static_cast<int>(offsetof(Range, begin_weights)), count, n, clamp);
    if (!b)
        return 0;
    // Begin is stored before end is sampled; when the end sampling fails, begin already holds its
    // new samples, end keeps its old ones and 0 is returned.
    replace_samples(r->begin_samples, b);
    clamp_samples(b, r->begin_min, r->begin_max);
    SD_Samples* e = sample_weighted(owners, times, offset + static_cast<int>(offsetof(Range, end)),
                                    offset + static_cast<int>(offsetof(Range, end_weights)), count, n, clamp);
    if (!e)
        return 0;
    replace_samples(r->end_samples, e);
    clamp_samples(e, r->end_min, r->end_max);
    return 1;
}

int SD_range_set_sample(Range* r, int index)
{
    int i;
    // end_samples is checked non-null before its count is read.
    if (!r || !r->end_samples || !sample_index(r->begin_samples, index, i))
        return 0;
    // Both arrays come from one interpolation; never read past the shorter.
    if (i >= r->end_samples->count || !r->end_samples->data)
        return 0;
    r->begin = r->begin_samples->data[i];
    r->end = r->end_samples->data[i];
    return 1;
}

int SD_range_copy(Range* dst, const Range* src)
{
    if (!dst || !src)
        return 0;
    *dst = *src;
    bool ok = clone_formula(dst->formula, src->formula);
    dst->begin_samples = SD_samples_copy(src->begin_samples);
    dst->end_samples = SD_samples_copy(src->end_samples);
    if ((src->begin_samples && !dst->begin_samples) || (src->end_samples && !dst->end_samples))
        ok = false;
    return ok ? 1 : 0;
}

int SD_range_copy_checked(Range* dst, const Range* src)
{
    return SD_range_copy(dst, src);
}

int SD_range_replace(Range* dst, const Range* src)
{
    if (!dst || !src)
        return 0;
    SD_range_free(dst);
    return SD_range_copy(dst, src);
}

int SD_range_take_settings(Range* dst, Range* src)
{
    if (!dst || !src)
        return 0;
    free_formula(dst->formula);
    dst->func = src->func;
    dst->func_code = src->func_code;
    // Both ends take src's begin bounds, widened to hold dst's begin and end. Example: src begin
    // bounds [0, 1], dst begin 2 and end -1 give [-1, 2] for both; src's end bounds are not read.
    float min = src->begin_min, max = src->begin_max;
    widen(min, max, dst->begin);
    widen(min, max, dst->end);
    dst->begin_min = dst->end_min = min;
    dst->begin_max = dst->end_max = max;
    SD_range_update_offset(src);
    return clone_formula(dst->formula, src->formula) ? 1 : 0;
}

int SD_range_rebase(Range* r, float a, float b)
{
    // The settings follower receives the begin position, as it receives every begin setting.
    SD_follower_rebase(&r->settings_follower, a);
    SD_follower_rebase(&r->begin_follower, a);
    SD_follower_rebase(&r->end_follower, b);
    return 1;
}

int SD_range_update_offset(Range* r)
{
    // The begin offset is shared with the settings follower.
    float begin = SD_position_float(r->begin, r->begin_min, r->begin_max) - r->begin_follower.base;
    r->begin_follower.offset = begin;
    r->settings_follower.offset = begin;
    r->end_follower.offset = SD_position_float(r->end, r->end_min, r->end_max) - r->end_follower.base;
    return 1;
}

int SD_range_set_home(Range* r, float a, float b)
{
    r->settings_follower.home = a;
    r->begin_follower.home = a;
    r->end_follower.home = b;
    return 1;
}

int SD_range_normalise(Range* r)
{
    float p = SD_position_float(r->begin, r->begin_min, r->begin_max);
    float q = SD_position_float(r->end, r->end_min, r->end_max);
    SD_follower_normalise_at(&r->settings_follower, p);
    SD_follower_normalise_at(&r->begin_follower, p);
    SD_follower_normalise_at(&r->end_follower, q);
    return 1;
}

// ---------------------------------------------------------------- SD_Range3

int SD_range3_take_settings(SD_Range3* dst, SD_Range3* src)
{
    if (!dst || !src)
        return 0;
    // Stops at the first failing member; earlier members keep their new settings.
    for (int i = 0; i < 3; ++i)
        if (!SD_range_take_settings(&dst->r[i], &src->r[i]))
            return 0;
    return 1;
}

int SD_range3_copy(SD_Range3* dst, const SD_Range3* src)
{
    if (!dst || !src)
        return 0;
    for (int i = 0; i < 3; ++i) {
        // Member i keeps what SD_range_copy achieved, with null for any part that failed.
        if (!SD_range_copy(&dst->r[i], &src->r[i])) {
            // Members not reached would otherwise share src's dynamic parts.
            for (int k = i + 1; k < 3; ++k) {
                dst->r[k] = src->r[k];
                SD_range_clear(&dst->r[k]);
            }
            return 0;
        }
    }
    return 1;
}

int SD_range3_free(SD_Range3* r)
{
    if (!r)
        return 0;
    return each(r->r, 3, SD_range_free);
}

int SD_range3_interpolate(SD_Range3* r, void* const* owners, const float* times, int offset, int count,
                          int n, int clamp)
{
    // Each member lies sizeof(Range) bytes after the previous one in the key owners; the loop
    // stops at the first failure.
    for (int i = 0; i < 3; ++i)
        if (!SD_range_interpolate(&r->r[i], owners, times, offset + i * static_cast<int>(sizeof(Range)),
                                  count, n, clamp))
            return 0;
    return 1;
}

int SD_range3_set_sample(SD_Range3* r, int index)
{
    // All three members are attempted even after a failure.
    return each(r->r, 3, [&](Range* m) { return SD_range_set_sample(m, index); });
}

void SD_fvec3_get(float* out, const SD_FVec3& v)
{
    out[0] = v.x.value;
    out[1] = v.y.value;
    out[2] = v.z.value;
}

void SD_fvec3_put(SD_FVec3& v, const float* in)
{
    // Writes raw values without clamping or moving the followers; SD_fvalue_set does both.
    v.x.value = in[0];
    v.y.value = in[1];
    v.z.value = in[2];
}
