/*
 * Exercises the single-value parameter kinds (integer, float, range, and their pairs and triples)
 * as they sit inside an owner record. Init records each value's byte offset within the owner, its
 * kind tag and the owner flags. Set and clamp keep values inside their bounds and move follower
 * positions. Interpolation reads the same offset out of several key records to build sample
 * arrays, and set_sample copies one sample back into the value. The copy, take, adopt and free
 * calls decide which formulas and samples each value owns. The Lifecycle table runs every kind
 * through one fixed call order so the sanitizers can catch leaks and double releases.
 */
#include "model/param.h"

#include "model/key_sampling.h"
#include "runtime/formula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// An owner record of the kind component records are: values embedded among
// other fields.
struct Owner {
    // A 32-byte name comes first, so every value member sits at a nonzero offset and a wrong base
    // pointer would show up as a wrong offset.
    char name[32];
    IValue count;
    FValue size;
    Range span;
    IValue ipair[2];
    FValue fpair[2];
    SD_FVec3 vec;
    SD_Range3 r3;
};

// The parse must return 1 or the test records a failure, but the function is returned either way
// and the caller owns it.
SF_func* formula(const char* text)
{
    SF_func* f = SF_func_new();
    EXPECT_EQ(SF_func_parse(f, text), 1) << text;
    return f;
}

FValue fvalue(float v, float min, float max)
{
    FValue f{};
    f.value = v;
    f.min = min;
    f.max = max;
    f.style = 3;
    // Each value gets its own copy of the shared default weights, so a test can change one key's
    // weights without touching the others.
    std::memcpy(f.weights, SD_default_weights, sizeof f.weights);
    return f;
}

IValue ivalue(int v, int min, int max)
{
    IValue i{};
    i.value = v;
    i.min = min;
    i.max = max;
    std::memcpy(i.weights, SD_default_weights, sizeof i.weights);
    return i;
}

// Only the default weights are filled here; the begin and end weight arrays are left zero for init
// to fill from them.
Range range(float b, float bmin, float bmax, float e, float emin, float emax)
{
    Range r{};
    r.begin = b;
    r.begin_min = bmin;
    r.begin_max = bmax;
    r.end = e;
    r.end_min = emin;
    r.end_max = emax;
    std::memcpy(r.default_weights, SD_default_weights, sizeof r.default_weights);
    return r;
}

// Owner template: what a component record's static defaults would hold.
Owner owner_template()
{
    // Value-initialising zeroes every field, so all formula and sample pointers start null before
    // init and interpolation attach anything.
    Owner o{};
    std::strcpy(o.name, "Horn");
    o.count = ivalue(3, 0, 10);
    o.size = fvalue(2.5f, 0, 10);
    o.span = range(0.2f, 0, 1, 0.8f, 0, 2);
    o.ipair[0] = ivalue(1, 0, 5);
    o.ipair[1] = ivalue(2, 0, 5);
    o.fpair[0] = fvalue(1, -1, 1);
    o.fpair[1] = fvalue(0, -1, 1);
    o.vec.x = fvalue(1, 0, 4);
    o.vec.y = fvalue(2, 0, 4);
    o.vec.z = fvalue(3, 0, 4);
    // All three ranges of the triple get the same bounds and values, so only their offsets tell
    // them apart.
    for (auto& r : o.r3.r)
        r = range(1, 0, 5, 4, 0, 5);
    return o;
}

// Every init call receives the owner's base address, from which it works out the member's offset.
// The pair inits take the array start and stamp both elements, while the vector's three
// coordinates are set up one by one.
void init_owner(Owner& o, int flags)
{
    SD_ivalue_init(&o.count, &o, flags);
    SD_fvalue_init(&o.size, &o, flags);
    SD_range_init(&o.span, &o, flags);
    SD_ivalue2_init(o.ipair, &o, flags);
    SD_fvalue2_init(o.fpair, &o, flags);
    SD_fvalue_init(&o.vec.x, &o, flags);
    SD_fvalue_init(&o.vec.y, &o, flags);
    SD_fvalue_init(&o.vec.z, &o, flags);
    for (auto& r : o.r3.r)
        SD_range_init(&r, &o, flags);
}

// The second element of each pair and the last element of the triple are checked, which shows the
// grouped inits stamp every element and not just the first.
TEST(Param, InitStampsOffsetKindAndFlags)
{
    Owner o = owner_template();
    init_owner(o, SD_OWNER_TYPE_RECORD);
    struct Case {
        const char* name;
        int32_t offset;
        int16_t kind;
        int16_t flags;
        size_t expected;
        int16_t expected_kind;
    };
    // Expected offsets come from offsetof, e.g. the second integer of the pair sits at
    // offsetof(Owner, ipair) + sizeof(IValue).
    const std::vector<Case> cases = {
        {"IValue", o.count.offset, o.count.kind, o.count.owner_flags, offsetof(Owner, count), SD_KIND_IVALUE},
        {"FValue", o.size.offset, o.size.kind, o.size.owner_flags, offsetof(Owner, size), SD_KIND_FVALUE},
        {"Range", o.span.offset, o.span.kind, o.span.owner_flags, offsetof(Owner, span), SD_KIND_RANGE},
        {"IValue pair second", o.ipair[1].offset, o.ipair[1].kind, o.ipair[1].owner_flags,
         offsetof(Owner, ipair) + sizeof(IValue), SD_KIND_IVALUE},
        {"FValue pair second", o.fpair[1].offset, o.fpair[1].kind, o.fpair[1].owner_flags,
         offsetof(Owner, fpair) + sizeof(FValue), SD_KIND_FVALUE},
        {"FVec3 z", o.vec.z.offset, o.vec.z.kind, o.vec.z.owner_flags, offsetof(Owner, vec) + offsetof(SD_FVec3, z),
         SD_KIND_FVALUE},
        {"Range3 third", o.r3.r[2].offset, o.r3.r[2].kind, o.r3.r[2].owner_flags,
         offsetof(Owner, r3) + 2 * sizeof(Range), SD_KIND_RANGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.offset, static_cast<int32_t>(c.expected));
        EXPECT_EQ(c.kind, c.expected_kind);
        EXPECT_EQ(c.flags, SD_OWNER_TYPE_RECORD);
    }
    // The range's begin and end weights come from its default weights.
    EXPECT_EQ(o.span.begin_weights[0], 0.5f);
    EXPECT_EQ(o.span.end_weights[2], 1e10f);

    // Moving the owner base 8 bytes forward shrinks the stored offset by 8, so offsets stay
    // relative to whatever base was last set.
    SD_fvalue_set_owner(&o.size, reinterpret_cast<char*>(&o) + 8);
    EXPECT_EQ(o.size.offset, static_cast<int32_t>(offsetof(Owner, size) - 8));
}

// With flags 1, init turns each value into a 0..1 position within its bounds. For size, 2.5 in [0,
// 10] gives 0.25 for base, ref_base and home. For the range, begin 0.2 in [0, 1] gives 0.2 and end
// 0.8 in [0, 2] gives 0.4.
TEST(Param, NormaliseStoresRestPositions)
{
    Owner o = owner_template();
    // Offset and speed are preset to nonzero values so the test can show that init resets them to
    // 0.
    o.size.follower.offset = 0.3f;
    o.size.follower.speed = 2;
    o.count.value = 0;
    init_owner(o, 1);
    EXPECT_FLOAT_EQ(o.size.follower.base, 0.25f);
    EXPECT_FLOAT_EQ(o.size.follower.ref_base, 0.25f);
    EXPECT_FLOAT_EQ(o.size.follower.home, 0.25f);
    EXPECT_EQ(o.size.follower.offset, 0);
    EXPECT_EQ(o.size.follower.speed, 0);
    // An integer's position sits a quarter step in: (0 + 0.25 - 0) / 10.
    EXPECT_FLOAT_EQ(o.count.follower.base, 0.025f);
    EXPECT_FLOAT_EQ(o.span.begin_follower.base, 0.2f);
    EXPECT_FLOAT_EQ(o.span.settings_follower.base, 0.2f);
    EXPECT_FLOAT_EQ(o.span.end_follower.base, 0.4f);
}

// Each float case starts at its minimum with a preset follower offset. After setting, value and
// position must match and the offset must stay finite, even when min equals max and the span is
// zero.
TEST(Param, SetClampsAndMovesFollower)
{
    struct FCase {
        const char* name;
        float min, max, set;
        float value, position;
    };
    const std::vector<FCase> fcases = {
        {"inside", 0, 10, 2.5f, 2.5f, 0.25f},
        {"above max", 0, 10, 12, 10, 1},
        {"below min", -2, 2, -3, -2, 0},
        {"NaN goes to min", 1, 3, std::numeric_limits<float>::quiet_NaN(), 1, 0},
        {"empty range rests at 0", 4, 4, 9, 4, 0},
    };
    for (const auto& c : fcases) {
        SCOPED_TRACE(c.name);
        Owner o = owner_template();
        o.size = fvalue(c.min, c.min, c.max);
        SD_fvalue_init(&o.size, &o, 1);
        o.size.follower.offset = 0.1f;
        // Set returns 1 when given a value and 0 when given a null pointer.
        ASSERT_EQ(SD_fvalue_set(&o.size, c.set), 1);
        EXPECT_FLOAT_EQ(o.size.value, c.value);
        EXPECT_FLOAT_EQ(o.size.follower.base, c.position);
        EXPECT_FLOAT_EQ(o.size.follower.home, c.position);
        EXPECT_TRUE(std::isfinite(o.size.follower.offset));
    }
    EXPECT_EQ(SD_fvalue_set(nullptr, 1), 0);

    struct ICase {
        const char* name;
        int min, max, set;
        int value;
        float position;
    };
    // Setting an integer places it at (value - min) / ((max - min) - 1).
    const std::vector<ICase> icases = {
        {"inside", 0, 10, 5, 5, 5.0f / 9},
        {"above max", 0, 10, 11, 10, 10.0f / 9},
        {"below min", 2, 6, 0, 2, 0},
        {"span of one has no spacing", 3, 4, 4, 4, 0},
        {"empty span", 3, 3, 3, 3, 0},
    };
    for (const auto& c : icases) {
        SCOPED_TRACE(c.name);
        IValue v = ivalue(c.min, c.min, c.max);
        // The value is its own owner, so its recorded offset is 0.
        SD_ivalue_init(&v, &v, 1);
        ASSERT_EQ(SD_ivalue_set(&v, c.set), 1);
        EXPECT_EQ(v.value, c.value);
        EXPECT_FLOAT_EQ(v.follower.base, c.position);
        EXPECT_FLOAT_EQ(v.follower.home, c.position);
        EXPECT_TRUE(std::isfinite(v.follower.offset));
    }

    // End 5 clamps to end_max 4, giving an end position of 4/4 = 1. Begin 0.5 in [0, 1] gives 0.5,
    // and the settings follower rests at the begin position.
    Range r = range(0, 0, 1, 0, 0, 4);
    SD_range_init(&r, &r, 1);
    ASSERT_EQ(SD_range_set(&r, 0.5f, 5), 1);
    EXPECT_FLOAT_EQ(r.begin, 0.5f);
    EXPECT_FLOAT_EQ(r.end, 4);
    EXPECT_FLOAT_EQ(r.begin_follower.base, 0.5f);
    EXPECT_FLOAT_EQ(r.settings_follower.home, 0.5f);
    EXPECT_FLOAT_EQ(r.end_follower.base, 1);
}

// Clamping raises values below min to min, lowers values above max to max, sends NaN to min, and
// collapses to the bound when min equals max. A range applies the same rule to both begin and end.
TEST(Param, ClampRules)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float value, min, max, expected;
    };
    const std::vector<Case> cases = {{5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10}, {nan, 2, 10, 2}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        FValue f = fvalue(c.value, c.min, c.max);
        SD_fvalue_clamp(&f);
        EXPECT_EQ(f.value, c.expected) << c.value;
        Range r = range(c.value, c.min, c.max, c.value, c.min, c.max);
        SD_range_clamp(&r);
        EXPECT_EQ(r.begin, c.expected);
        EXPECT_EQ(r.end, c.expected);
    }
    IValue i = ivalue(-4, -3, 3);
    SD_ivalue_clamp(&i);
    EXPECT_EQ(i.value, -3);
    i.value = 7;
    SD_ivalue_clamp(&i);
    EXPECT_EQ(i.value, 3);
}

// Builds a sample array whose count and capacity both equal the vector size, with malloc'd data.
// The test hands it to a value and releases it through that value's free call.
SD_Samples* samples_of(std::vector<float> v)
{
    SD_Samples* s = SD_samples_new();
    s->capacity = s->count = static_cast<int>(v.size());
    s->data = static_cast<float*>(std::malloc(sizeof(float) * v.size()));
    std::memcpy(s->data, v.data(), sizeof(float) * v.size());
    return s;
}

// Each case sets both an integer and a float from the same three samples: 2.9, -2.9 and 7.5.
TEST(Param, SetSampleTakesIndexedSample)
{
    struct Case {
        const char* name;
        int index;
        int ok;
        int ivalue;
        float fvalue;
    };
    // Integer samples truncate toward zero.
    const std::vector<Case> cases = {
        {"first", 0, 1, 2, 2.9f},
        {"negative sample truncates up", 1, 1, -2, -2.9f},
        {"past the end takes the last", 9, 1, 7, 7.5f},
        {"negative index fails", -1, 0, 100, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IValue i = ivalue(100, -1000, 1000);
        i.samples = samples_of({2.9f, -2.9f, 7.5f});
        FValue f = fvalue(100, -1000, 1000);
        f.samples = samples_of({2.9f, -2.9f, 7.5f});
        EXPECT_EQ(SD_ivalue_set_sample(&i, c.index), c.ok);
        EXPECT_EQ(SD_fvalue_set_sample(&f, c.index), c.ok);
        EXPECT_EQ(i.value, c.ivalue);
        EXPECT_FLOAT_EQ(f.value, c.fvalue);
        SD_ivalue_free(&i);
        SD_fvalue_free(&f);
    }
    // A value with no samples fails and keeps its current value.
    IValue none = ivalue(4, 0, 10);
    EXPECT_EQ(SD_ivalue_set_sample(&none, 0), 0);
    EXPECT_EQ(none.value, 4);

    // A range needs both a begin and an end sample array. Unlike single values, an index past the
    // end fails when the end array is shorter than the begin array, while index 1 takes 2 and 5.
    Range r = range(0, 0, 10, 0, 0, 10);
    r.begin_samples = samples_of({1, 2, 3});
    EXPECT_EQ(SD_range_set_sample(&r, 1), 0) << "no end samples";
    r.end_samples = samples_of({4, 5});
    EXPECT_EQ(SD_range_set_sample(&r, 7), 0) << "end array shorter than begin";
    EXPECT_EQ(SD_range_set_sample(&r, 1), 1);
    EXPECT_EQ(r.begin, 2);
    EXPECT_EQ(r.end, 5);
    EXPECT_EQ(SD_range_set_sample(&r, -1), 0);
    SD_range_free(&r);
}

// Three keys holding the same owner record with different values.
struct Animation {
    std::vector<Owner> keys;
    std::vector<void*> owners;
    std::vector<float> times;

    Animation()
    {
        times = {0, 0.5f, 1};
        for (int k = 0; k < 3; ++k) {
            Owner o = owner_template();
            init_owner(o, 2);
            keys.push_back(o);
        }
        // Pointers are taken only after every push_back, since a later reallocation of keys would
        // leave them dangling.
        for (auto& k : keys)
            owners.push_back(&k);
    }
    int count() const { return static_cast<int>(keys.size()); }
};

// With 9 samples over times 0 to 1, sample 4 lands on the middle key at time 0.5 and sample 8 on
// the last key.
TEST(Param, InterpolateSamplesKeysAndClampsIntoOwnBounds)
{
    Animation a;
    a.keys[0].size.value = 0;
    a.keys[1].size.value = 10;
    a.keys[2].size.value = 0;
    a.keys[0].count.value = 0;
    a.keys[1].count.value = 10;
    a.keys[2].count.value = 2;
    a.keys[0].span.end = 0;
    a.keys[1].span.end = 2;
    a.keys[2].span.end = 1;
    // The working model's value decides the bounds the samples are kept in.
    Owner work = a.keys[0];
    work.size.max = 8;
    work.count.max = 7;
    ASSERT_EQ(SD_fvalue_interpolate(&work.size, a.owners.data(), a.times.data(), work.size.offset, a.count(), 9, 0),
              1);
    ASSERT_EQ(SD_ivalue_interpolate(&work.count, a.owners.data(), a.times.data(), work.count.offset, a.count(), 9, 0),
              1);
    ASSERT_EQ(SD_range_interpolate(&work.span, a.owners.data(), a.times.data(), work.span.offset, a.count(), 9, 0),
              1);
    ASSERT_EQ(work.size.samples->count, 9);
    EXPECT_EQ(work.size.samples->data[0], 0);
    EXPECT_EQ(work.size.samples->data[4], 8);
    EXPECT_EQ(work.count.samples->data[4], 7);
    EXPECT_NEAR(work.count.samples->data[8], 2, 1e-5);
    // The middle key's end of 2 equals the template's end_max of 2, so it survives unclamped.
    // Begin stays 0.2 because every key has the same begin.
    EXPECT_NEAR(work.span.end_samples->data[4], 2, 1e-5);
    EXPECT_NEAR(work.span.begin_samples->data[3], 0.2f, 1e-5);
    for (int i = 0; i < 9; ++i) {
        EXPECT_LE(work.size.samples->data[i], 8);
        EXPECT_GE(work.size.samples->data[i], 0);
    }

    // A failed sampling keeps what was there.
    SD_Samples* before = work.size.samples;
    // Asking for zero samples fails and keeps the earlier sample array.
    EXPECT_EQ(SD_fvalue_interpolate(&work.size, a.owners.data(), a.times.data(), work.size.offset, a.count(), 0, 0),
              0);
    EXPECT_EQ(work.size.samples, before);

    // Sample 4 holds the clamped 8, which set_sample copies back into the value.
    EXPECT_EQ(SD_fvalue_set_sample(&work.size, 4), 1);
    EXPECT_EQ(work.size.value, 8);
    SD_fvalue_free(&work.size);
    SD_ivalue_free(&work.count);
    SD_range_free(&work.span);
}

// The three keys give y the values 0, 4 and 10 with first weights 1.5, -1 and 0.25. The second
// weight is set to 99 in every key to show it is ignored.
TEST(Param, InterpolateUsesEachKeysFirstWeight)
{
    Animation a;
    const float values[] = {0, 4, 10};
    const float weights[] = {1.5f, -1, 0.25f};
    for (int k = 0; k < 3; ++k) {
        a.keys[k].vec.y.value = values[k];
        a.keys[k].vec.y.weights[0] = weights[k];
        a.keys[k].vec.y.weights[1] = 99; // only the first weight counts
    }
    // Key 0's y bounds are widened so that the working copy made from it does not clamp samples to
    // the template's max of 4.
    a.keys[0].vec.y.min = -100;
    a.keys[0].vec.y.max = 100;
    Owner work = a.keys[0];
    ASSERT_EQ(SD_fvec3_interpolate(&work.vec, a.owners.data(), a.times.data(), work.vec.x.offset, a.count(), 7, 0),
              1);
    // Sampling y directly at its own offset, with an array of the first weights, must give exactly
    // the samples the vector call produced.
    SD_Samples* direct = SD_keys_sample_float_weighted(a.owners.data(), a.times.data(),
                                                       static_cast<int>(offsetof(Owner, vec) + offsetof(SD_FVec3, y)),
                                                       a.count(), 7, weights, 0);
    ASSERT_NE(direct, nullptr);
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(work.vec.y.samples->data[i], direct->data[i]) << i;
    SD_samples_free(direct);
    // Sample 6 of 7 falls at time 1: y takes the last key's 10, and z stays 3 because no key
    // changes it.
    EXPECT_EQ(SD_fvec3_set_sample(&work.vec, 6), 1);
    EXPECT_FLOAT_EQ(work.vec.y.value, 10);
    EXPECT_FLOAT_EQ(work.vec.z.value, 3);
    SD_fvec3_free(&work.vec);
}

// Adopt keeps the destination's own value but widens the source's bounds to include it, e.g. own 5
// with source [0, 1] gives [0, 5]. It also takes the function pointer and code, and replaces the
// destination's formula with its own parsed copy of the source's.
TEST(Param, TakeSettingsWidensAroundOwnValue)
{
    struct Case {
        const char* name;
        float own, src_min, src_max;
        float min, max;
    };
    const std::vector<Case> cases = {
        {"own value above", 5, 0, 1, 0, 5},
        {"own value below", -2, 0, 1, -2, 1},
        {"own value inside", 0.5f, 0, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FValue dst = fvalue(c.own, -100, 100);
        FValue src = fvalue(0.5f, c.src_min, c.src_max);
        src.formula = formula("x*2");
        src.func = SF_func_eval;
        src.func_code = 7;
        dst.formula = formula("x+1");
        ASSERT_EQ(SD_fvalue_adopt(&dst, &src), 1);
        EXPECT_EQ(dst.value, c.own);
        EXPECT_EQ(dst.min, c.min);
        EXPECT_EQ(dst.max, c.max);
        EXPECT_EQ(dst.func, src.func);
        EXPECT_EQ(dst.func_code, 7);
        ASSERT_NE(dst.formula, nullptr);
        EXPECT_NE(dst.formula, src.formula);
        // The adopted copy of "x*2" evaluates 3 to 6, showing the destination's old "x+1" was
        // replaced.
        EXPECT_EQ(dst.func(3, dst.formula), 6);
        SD_fvalue_free(&dst);
        SD_fvalue_free(&src);
    }

    // From a destination at begin -1 and end 3, both bound pairs come out as [-1, 3] with begin
    // and end unchanged.
    Range dst = range(-1, -5, 5, 3, -5, 5);
    Range src = range(0, 0, 2, 1, 0, 9);
    ASSERT_EQ(SD_range_take_settings(&dst, &src), 1);
    EXPECT_EQ(dst.begin_min, -1);
    EXPECT_EQ(dst.begin_max, 3);
    EXPECT_EQ(dst.end_min, -1);
    EXPECT_EQ(dst.end_max, 3);
    EXPECT_EQ(dst.begin, -1);
    EXPECT_EQ(dst.end, 3);
    // A null destination, or null arguments for floats, returns 0.
    EXPECT_EQ(SD_range_take_settings(nullptr, &src), 0);
    EXPECT_EQ(SD_fvalue_take_settings(nullptr, nullptr), 0);
}

// The lifecycle of every kind inside an owner: init, interpolate (samples),
// byte copy of the owner + copy settings, clear, take settings, deep copy,
// free. The sanitizers report any leak or double release.
struct Lifecycle {
    const char* name;
    void (*copy_settings)(Owner& dst, const Owner& src);
    void (*clear)(Owner& o);
    void (*take_settings)(Owner& dst, Owner& src);
    void (*deep_copy)(Owner& dst, const Owner& src);
    void (*release)(Owner& o);
};

// Only some members get formulas, so each kind's lifecycle runs over both formula-bearing and
// formula-less values.
void give_formulas(Owner& o)
{
    o.size.formula = formula("x*2");
    o.span.formula = formula("sin(x)");
    o.fpair[1].formula = formula("x+1");
    o.vec.x.formula = formula("x");
    o.vec.z.formula = formula("x^2");
    o.r3.r[1].formula = formula("abs(x)");
}

// Gives every member five samples. The pair members pass 1 as the last argument and the others
// pass 0. A failing ASSERT here returns only from this helper.
void interpolate_all(Owner& work, Animation& a)
{
    const float* t = a.times.data();
    void* const* k = a.owners.data();
    int c = a.count();
    ASSERT_TRUE(SD_ivalue_interpolate(&work.count, k, t, work.count.offset, c, 5, 0));
    ASSERT_TRUE(SD_fvalue_interpolate(&work.size, k, t, work.size.offset, c, 5, 0));
    ASSERT_TRUE(SD_range_interpolate(&work.span, k, t, work.span.offset, c, 5, 0));
    for (auto& i : work.ipair)
        ASSERT_TRUE(SD_ivalue_interpolate(&i, k, t, i.offset, c, 5, 1));
    for (auto& f : work.fpair)
        ASSERT_TRUE(SD_fvalue_interpolate(&f, k, t, f.offset, c, 5, 1));
    ASSERT_TRUE(SD_fvec3_interpolate(&work.vec, k, t, work.vec.x.offset, c, 5, 0));
    ASSERT_TRUE(SD_range3_interpolate(&work.r3, k, t, work.r3.r[0].offset, c, 5, 0));
}

// Frees every member kind of the owner.
void release_all(Owner& o)
{
    SD_ivalue_free(&o.count);
    SD_fvalue_free(&o.size);
    SD_range_free(&o.span);
    for (auto& i : o.ipair)
        SD_ivalue_free(&i);
    for (auto& f : o.fpair)
        SD_fvalue_free(&f);
    SD_fvec3_free(&o.vec);
    SD_range3_free(&o.r3);
}

TEST(Param, LifecycleOfEveryKindRunsClean)
{
    const std::vector<Lifecycle> kinds = {
        {"IValue",
         [](Owner& d, const Owner& s) { EXPECT_EQ(SD_ivalue_copy_settings(&d.count, &s.count), 1); },
         [](Owner& o) { SD_ivalue_clear(&o.count); },
         [](Owner& d, Owner& s) { EXPECT_EQ(SD_ivalue_replace(&d.count, &s.count), 1); },
         [](Owner& d, const Owner& s) { EXPECT_EQ(SD_ivalue_replace(&d.count, &s.count), 1); },
         [](Owner& o) { SD_ivalue_free(&o.count); }},
        {"IValue pair",
         [](Owner& d, const Owner& s) {
             SD_ivalue_copy_settings(&d.ipair[0], &s.ipair[0]);
             SD_ivalue_copy_settings(&d.ipair[1], &s.ipair[1]);
         },
         [](Owner& o) { SD_ivalue2_clear(o.ipair); },
         [](Owner& d, Owner& s) { SD_ivalue_replace(&d.ipair[1], &s.ipair[1]); },
         [](Owner& d, const Owner& s) { SD_ivalue_replace(&d.ipair[0], &s.ipair[0]); },
         [](Owner& o) {
             SD_ivalue_free(&o.ipair[0]);
             SD_ivalue_free(&o.ipair[1]);
         }},
        {"FValue",
         [](Owner& d, const Owner& s) { EXPECT_EQ(SD_fvalue_copy_settings(&d.size, &s.size), 1); },
         [](Owner& o) { SD_fvalue_clear(&o.size); },
         [](Owner& d, Owner& s) { EXPECT_EQ(SD_fvalue_take_settings(&d.size, &s.size), 1); },
         [](Owner& d, const Owner& s) { EXPECT_EQ(SD_fvalue_copy(&d.size, &s.size), 1); },
         [](Owner& o) { SD_fvalue_free(&o.size); }},
        {"FValue pair",
         [](Owner& d, const Owner& s) {
             SD_fvalue_copy_settings(&d.fpair[0], &s.fpair[0]);
             SD_fvalue_copy_settings(&d.fpair[1], &s.fpair[1]);
         },
         [](Owner& o) { SD_fvalue2_clear(o.fpair); },
         [](Owner& d, Owner& s) { EXPECT_EQ(SD_fvalue_adopt(&d.fpair[1], &s.fpair[1]), 1); },
         [](Owner& d, const Owner& s) { EXPECT_EQ(SD_fvalue_replace_settings(&d.fpair[1], &s.fpair[1]), 1); },
         [](Owner& o) {
             SD_fvalue_free(&o.fpair[0]);
             SD_fvalue_free(&o.fpair[1]);
         }},
        {"FVec3",
         [](Owner& d, const Owner& s) {
             EXPECT_EQ(SD_fvec3_copy_settings(&d.vec, &s.vec), 1);
             EXPECT_EQ(SD_fvec3_replace_settings(&d.vec, &s.vec), 1);
         },
         [](Owner& o) { SD_fvec3_clear(&o.vec); },
         [](Owner& d, Owner& s) { EXPECT_EQ(SD_fvec3_adopt(&d.vec, &s.vec), 1); },
         [](Owner& d, const Owner& s) { EXPECT_EQ(SD_fvec3_copy(&d.vec, &s.vec), 1); },
         [](Owner& o) { SD_fvec3_free(&o.vec); }},
        {"Range",
         [](Owner& d, const Owner& s) {
             SD_range_clear(&d.span);
             EXPECT_EQ(SD_range_copy(&d.span, &s.span), 1);
         },
         [](Owner& o) { SD_range_clear(&o.span); },
         [](Owner& d, Owner& s) { EXPECT_EQ(SD_range_take_settings(&d.span, &s.span), 1); },
         [](Owner& d, const Owner& s) { EXPECT_EQ(SD_range_replace(&d.span, &s.span), 1); },
         [](Owner& o) { SD_range_free(&o.span); }},
        {"Range3",
         [](Owner& d, const Owner& s) { EXPECT_EQ(SD_range3_copy(&d.r3, &s.r3), 1); },
         [](Owner& o) {
             SD_range_clear(&o.r3.r[0]);
             SD_range_clear(&o.r3.r[1]);
             SD_range_clear(&o.r3.r[2]);
         },
         [](Owner& d, Owner& s) { EXPECT_EQ(SD_range3_take_settings(&d.r3, &s.r3), 1); },
         [](Owner& d, const Owner& s) {
             SD_range3_free(&d.r3);
             EXPECT_EQ(SD_range3_copy(&d.r3, &s.r3), 1);
         },
         [](Owner& o) { SD_range3_free(&o.r3); }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        Animation a;
        Owner work = owner_template();
        init_owner(work, 2);
        give_formulas(work);
        interpolate_all(work, a);

        // Byte copy of the owner, then copy settings: the copy owns fresh
        // formulas and no samples; everything else of the copy is cleared.
        Owner copy;
        // The byte copy shares every formula and sample pointer with work, so copy_settings must
        // give the copy its own formulas and drop the shared samples before anything is freed.
        std::memcpy(&copy, &work, sizeof copy);
        kind.copy_settings(copy, work);
        // rest is a shallow copy that shares the copy's pointers after copy_settings.
        Owner rest = copy;
        kind.clear(rest); // nothing else to do: rest only shares
        // Take settings from the original into the copy, then a deep copy back.
        kind.take_settings(copy, work);
        kind.deep_copy(copy, work);
        // Free the copy's own parts; the original is untouched and freed whole.
        kind.release(copy);
        // The original still owns its formulas and samples, which release_all frees.
        release_all(work);
        (void)rest;
    }
}

// Copying settings over a byte copy gives a new formula that still evaluates 2 to 6, leaves
// samples null, and keeps plain fields such as style 9.
TEST(Param, CopySettingsNeverSharesDynamicParts)
{
    FValue src = fvalue(3, 0, 10);
    src.formula = formula("x*3");
    src.samples = samples_of({1, 2});
    src.style = 9;
    FValue dst;
    std::memcpy(&dst, &src, sizeof dst);
    ASSERT_EQ(SD_fvalue_copy_settings(&dst, &src), 1);
    EXPECT_NE(dst.formula, src.formula);
    EXPECT_EQ(dst.samples, nullptr);
    EXPECT_EQ(dst.style, 9);
    EXPECT_EQ(SF_func_eval(2, dst.formula), 6);
    EXPECT_EQ(SD_fvalue_copy_settings(nullptr, &src), 1);

    // A deep copy replaces the destination's own formula and samples with fresh copies of the
    // source's, with the same data at a different address.
    FValue deep = fvalue(0, 0, 1);
    deep.formula = formula("x");
    deep.samples = samples_of({9});
    ASSERT_EQ(SD_fvalue_copy(&deep, &src), 1);
    ASSERT_NE(deep.samples, nullptr);
    EXPECT_NE(deep.samples, src.samples);
    EXPECT_EQ(deep.samples->data[1], 2);
    EXPECT_EQ(deep.value, 3);

    // The integer version drops the byte-copied samples but keeps the value.
    IValue isrc = ivalue(4, 0, 9);
    isrc.samples = samples_of({1});
    IValue idst;
    std::memcpy(&idst, &isrc, sizeof idst);
    ASSERT_EQ(SD_ivalue_copy_settings(&idst, &isrc), 1);
    EXPECT_EQ(idst.samples, nullptr);
    EXPECT_EQ(idst.value, 4);

    SD_fvalue_free(&deep);
    SD_fvalue_free(&dst);
    SD_fvalue_free(&src);
    SD_ivalue_free(&isrc);
    // Freeing null returns 0.
    EXPECT_EQ(SD_fvalue_free(nullptr), 0);
    EXPECT_EQ(SD_range_free(nullptr), 0);
}

} // namespace
