/*
 * Exercises point-list sampling across keys and the compound kinds built on point lists: flat
 * curves, control-point sets and formula fields. SD_keys_sample_points returns n sample lists,
 * interpolating each coordinate and the point count between keys. Keys builds owner records whose
 * lists differ only in height, so sampled heights can be checked. Each kind's interpolate collects
 * samples from the key records at a given offset, and its set_sample copies one sample into the
 * live lists; the copy and free calls manage the lists and formulas each kind owns.
 */
#include "model/compound_param.h"

#include "model/key_sampling.h"
#include "runtime/formula3d.h"
#include "runtime/point_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// Each inner vector supplies the coordinates of one appended point.
PointList* list(const std::vector<std::vector<float>>& pts)
{
    PointList* l = Points_new();
    for (const auto& p : pts)
        Points_append(l, p.data());
    return l;
}

// Evenly spaced points along x at height y.
PointList* row(int n, float y)
{
    PointList* l = Points_new();
    for (int i = 0; i < n; ++i) {
        float p[3] = {static_cast<float>(i), y, 0};
        Points_append(l, p);
    }
    return l;
}

TEST(PointSampling, PointCountsAreSampledAndRounded)
{
    // 4 and 6 points over two keys: the count runs 4, 4.5, 5, 5.5, 6 and a
    // sample gets trunc(count + 0.4) points.
    PointList* keys[2] = {row(4, 0), row(6, 1)};
    const float times[] = {0, 1};
    PointList** s = SD_keys_sample_points(keys, times, 2, 5, 0);
    ASSERT_NE(s, nullptr);
    const int expected[] = {4, 4, 5, 5, 6};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s[i]->count, expected[i]) << "sample " << i;
    // Frees the five sample lists together with the array that holds them.
    SD_pointlists_free(s, 5);
    for (auto* k : keys)
        Points_free(k);
}

TEST(PointSampling, PointsInterpolatePerCoordinate)
{
    struct Case {
        const char* name;
        std::vector<float> heights; // one row of 3 points per key
        std::vector<float> times;
        int n;
        int clamp;
        // A negative entry marks a sample whose y is not checked.
        std::vector<float> expected; // y of every point of each sample
    };
    const std::vector<Case> cases = {
        {"two keys make a line", {0, 10}, {0, 1}, 3, 0, {0, 5, 10}},
        {"one sample is the first key", {2, 10}, {0, 1}, 1, 0, {2}},
        {"one key everywhere", {7}, {0.5f}, 3, 0, {7, 7, 7}},
        {"keys are met", {0, 10, 4}, {0, 0.5f, 1}, 5, 1, {0, -1, 10, -1, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PointList*> keys;
        for (float h : c.heights)
            keys.push_back(row(3, h));
        PointList** s = SD_keys_sample_points(keys.data(), c.times.data(), static_cast<int>(keys.size()), c.n,
                                              c.clamp);
        ASSERT_NE(s, nullptr);
        for (int i = 0; i < c.n; ++i) {
            ASSERT_EQ(s[i]->count, 3) << "sample " << i;
            for (int p = 0; p < 3; ++p) {
                // Every key has x equal to the point index, so x must come through unchanged.
                EXPECT_NEAR(s[i]->points[p][0], p, 1e-5) << "x of sample " << i;
                if (c.expected[i] >= 0) {
                    EXPECT_NEAR(s[i]->points[p][1], c.expected[i], 1e-4) << "y of sample " << i;
                }
            }
        }
        // With the clamp a peak key stays the maximum.
        if (c.clamp) {
            for (int i = 0; i < c.n; ++i)
                EXPECT_LE(s[i]->points[0][1], 10 + 1e-4);
        }
        SD_pointlists_free(s, c.n);
        for (auto* k : keys)
            Points_free(k);
    }
}

// A null key array, zero keys, zero samples, or a null list for any key each give null.
TEST(PointSampling, BadArgumentsGiveNull)
{
    PointList* keys[2] = {row(2, 0), nullptr};
    const float times[] = {0, 1};
    EXPECT_EQ(SD_keys_sample_points(nullptr, times, 2, 3, 0), nullptr);
    EXPECT_EQ(SD_keys_sample_points(keys, times, 0, 3, 0), nullptr);
    EXPECT_EQ(SD_keys_sample_points(keys, times, 1, 0, 0), nullptr);
    EXPECT_EQ(SD_keys_sample_points(keys, times, 2, 3, 0), nullptr) << "a key without a list";
    Points_free(keys[0]);
}

// Two empty keys then a one-point key: the first sample is empty and the last has the final key's
// single point at height 3.
TEST(PointSampling, EmptyKeyListsGiveEmptySamples)
{
    PointList* keys[3] = {Points_new(), Points_new(), row(1, 3)};
    const float times[] = {0, 0.5f, 1};
    PointList** s = SD_keys_sample_points(keys, times, 3, 6, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s[0]->count, 0);
    EXPECT_EQ(s[5]->count, 1);
    EXPECT_NEAR(s[5]->points[0][1], 3, 1e-5);
    SD_pointlists_free(s, 6);
    for (auto* k : keys)
        Points_free(k);
}

// A weight point list supplies each key's weight from the x of its point; the y and z of 9 are
// ignored. The test checks this against the array version given 1.5, -1 and 0.25.
TEST(PointSampling, WeightsComeFromTheFirstCoordinate)
{
    struct Rec {
        float v;
    };
    Rec recs[3] = {{0}, {4}, {10}};
    void* keys[3] = {&recs[0], &recs[1], &recs[2]};
    const float times[] = {0, 0.5f, 1};
    PointList* w = list({{1.5f, 9, 9}, {-1, 9, 9}, {0.25f, 9, 9}});
    const float first[] = {1.5f, -1, 0.25f};
    SD_Samples* a = SD_keys_sample_float(keys, times, 0, 3, 9, w, 0);
    SD_Samples* b = SD_keys_sample_float_weighted(keys, times, 0, 3, 9, first, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(a->data[i], b->data[i]);
    SD_samples_free(a);
    SD_samples_free(b);
    Points_free(w);
}

// An owner record with a flat curve, a control-point set and a formula field.
struct Owner {
    int pad;
    SD_FlatCurve curve;
    SD_ControlPoints cps;
    SD_FormulaField field;
};

struct Keys {
    std::vector<Owner> owners;
    std::vector<void*> ptrs;
    std::vector<float> times;

    // The owners vector is sized before any pointer is taken, so the pointers stay valid. Times
    // spread evenly from 0 to 1, and a single key sits at 0.
    explicit Keys(const std::vector<float>& heights) : owners(heights.size())
    {
        for (size_t k = 0; k < heights.size(); ++k) {
            Owner& o = owners[k];
            o = Owner{};
            EXPECT_EQ(SD_flatcurve_init(&o.curve, &o, 2), 1);
            EXPECT_EQ(o.curve.offset, static_cast<int32_t>(offsetof(Owner, curve)));
            // The default list from init is freed before being replaced by a row at this key's
            // height.
            Points_free(o.curve.points);
            o.curve.points = row(3, heights[k]);
            o.cps.points = row(4, heights[k]);
            o.cps.rest = row(4, 0);
            EXPECT_EQ(SD_field_init(&o.field), 1);
            o.field.first.y.value = heights[k];
            // Patch point 13 (z = 1 face centre) gets the key height in z, so patch sampling can
            // be checked.
            o.field.patch->points[13][2] = heights[k];
            times.push_back(heights.size() == 1 ? 0 : static_cast<float>(k) / (heights.size() - 1));
        }
        for (auto& o : owners)
            ptrs.push_back(&o);
    }
    // Releases every owner's curve, control points and field.
    ~Keys()
    {
        for (auto& o : owners) {
            SD_flatcurve_free(&o.curve);
            SD_cpset_free(&o.cps);
            SD_field_free(&o.field);
        }
    }
    int count() const { return static_cast<int>(owners.size()); }
};

// Init builds three points at x 0, 0.5 and 1 and fails set_sample while there are no samples.
TEST(FlatCurve, InitCopyAndSamples)
{
    SD_FlatCurve c{};
    Owner o{};
    ASSERT_EQ(SD_flatcurve_init(&c, &o, 2), 1);
    ASSERT_EQ(c.points->count, 3);
    EXPECT_EQ(c.points->points[1][0], 0.5f);
    EXPECT_EQ(c.points->points[2][0], 1);
    EXPECT_EQ(c.kind, SD_KIND_FLATCURVE);
    EXPECT_EQ(c.owner_flags, 2);
    EXPECT_EQ(SD_flatcurve_set_sample(&c, 0), 0) << "no samples";
    EXPECT_EQ(SD_flatcurve_init(nullptr, &o, 2), 0);

    Keys k({0, 10});
    // Five samples between heights 0 and 10 put sample 2 at 5. In the cases below, -3 takes the
    // first sample (0) and 99 takes the last (10).
    ASSERT_EQ(SD_flatcurve_interpolate(&c, k.ptrs.data(), k.times.data(), offsetof(Owner, curve), 2, 5, 0), 1);
    EXPECT_EQ(c.sample_count, 5);
    struct Case {
        int index;
        float y;
    };
    // Point-list kinds take the first sample for a negative index.
    const std::vector<Case> cases = {{2, 5}, {-3, 0}, {4, 10}, {99, 10}};
    for (const auto& cs : cases) {
        ASSERT_EQ(SD_flatcurve_set_sample(&c, cs.index), 1);
        EXPECT_NEAR(c.points->points[1][1], cs.y, 1e-4) << cs.index;
    }

    SD_FlatCurve copy{};
    // Here the source comes first and the destination second; the copy gets its own points list
    // but no samples.
    ASSERT_EQ(SD_flatcurve_copy(&c, &copy), 1);
    EXPECT_NE(copy.points, c.points);
    EXPECT_EQ(copy.samples, nullptr);
    EXPECT_EQ(copy.sample_count, 0);
    // replace takes the destination first.
    ASSERT_EQ(SD_flatcurve_replace(&copy, &c), 1);
    EXPECT_EQ(copy.points->count, 3);

    // A second interpolation replaces the samples; a failed one keeps them.
    PointList** before = c.samples;
    EXPECT_EQ(SD_flatcurve_interpolate(&c, k.ptrs.data(), k.times.data(), offsetof(Owner, curve), 2, 0, 0), 0);
    EXPECT_EQ(c.samples, before);
    ASSERT_EQ(SD_flatcurve_interpolate(&c, k.ptrs.data(), k.times.data(), offsetof(Owner, curve), 2, 3, 0), 1);
    EXPECT_EQ(c.sample_count, 3);

    SD_flatcurve_free(&copy);
    SD_flatcurve_free(&c);
    EXPECT_EQ(SD_flatcurve_free(nullptr), 0);
}

// Key heights 0, 4 and 2 put sample 2 of 5, at time 0.5, on the middle key's height 4.
TEST(ControlPoints, CopyInterpolateAndFree)
{
    Keys k({0, 4, 2});
    SD_ControlPoints set{};
    k.owners[0].cps.curve.value = 0.5f;
    k.owners[0].cps.curve.max = 1;
    k.owners[0].cps.curve.formula = SF_func_new();
    ASSERT_EQ(SF_func_parse(k.owners[0].cps.curve.formula, "x*2"), 1);
    // Here the destination comes first; points, rest and formula are all fresh allocations, and
    // plain fields such as the curve value carry over.
    ASSERT_EQ(SD_cpset_copy(&set, &k.owners[0].cps), 1);
    EXPECT_NE(set.points, k.owners[0].cps.points);
    EXPECT_NE(set.rest, k.owners[0].cps.rest);
    EXPECT_NE(set.curve.formula, k.owners[0].cps.curve.formula);
    EXPECT_EQ(set.curve.value, 0.5f);

    ASSERT_EQ(SD_cpset_interpolate(&set, k.ptrs.data(), k.times.data(), offsetof(Owner, cps), 3, 5, 0), 1);
    EXPECT_EQ(set.sample_count, 5);
    ASSERT_EQ(SD_cpset_set_sample(&set, 2), 1);
    EXPECT_NEAR(set.points->points[3][1], 4, 1e-4);
    EXPECT_EQ(set.points->count, 4);
    SD_cpset_free(&set);
    // Free nulls the points pointer, and freeing null returns 0.
    EXPECT_EQ(set.points, nullptr);
    EXPECT_EQ(SD_cpset_free(nullptr), 0);
}

// The patch holds the eight cube corners followed by the six face centres.
TEST(FormulaField, InitGivesCubePatchAndDefaults)
{
    SD_FormulaField f{};
    ASSERT_EQ(SD_field_init(&f), 1);
    ASSERT_EQ(f.patch->count, 14);
    const float expected[14][3] = {
        {-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1},
        {1, 1, 1},    {-1, 0, 0},  {1, 0, 0},   {0, -1, 0}, {0, 1, 0},   {0, 0, -1}, {0, 0, 1},
    };
    for (int i = 0; i < 14; ++i)
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(f.patch->points[i][a], expected[i][a]) << i;
    EXPECT_EQ(f.first.x.value, 1);
    EXPECT_EQ(f.second.z.max, 100);
    EXPECT_EQ(f.first.y.style, 2);
    EXPECT_EQ(f.first.y.weights[0], 0.5f);
    EXPECT_EQ(f.bezier, 0);
    EXPECT_EQ(f.func_x, nullptr);
    SD_field_free(&f);
    EXPECT_EQ(SD_field_init(nullptr), 0);
}

// Starting from an empty slot, good text replaces the function. Bad, empty or non-three-variable
// text returns 0 and keeps the previous function, so the value at (1, 2, 3) carries over.
TEST(FormulaField, SetFormulaKeepsTheOldOneOnBadText)
{
    struct Case {
        const char* text;
        int ok;
        double at_123; // value at (1, 2, 3) afterwards
    };
    const std::vector<Case> cases = {
        {"x+y*z", 1, 7},
        {"x y", 0, 7},        // unparsed rest
        {"rad(x)", 0, 7},     // not callable in three variables
        {"y", 1, 2},
        {"", 0, 2},
        {"sin(x)+z", 1, std::sin(1.0) + 3},
        {"x+", 0, std::sin(1.0) + 3},
    };
    SF3D_func* slot = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SD_field_set_formula(&slot, c.text), c.ok);
        ASSERT_NE(slot, nullptr);
        EXPECT_NEAR(SF3D_func_eval(1, 2, 3, slot), c.at_123, 1e-6);
    }
    // Null text or a null slot returns 0.
    EXPECT_EQ(SD_field_set_formula(&slot, nullptr), 0);
    EXPECT_EQ(SD_field_set_formula(nullptr, "x"), 0);
    SF3D_func_free(slot);
}

// With bezier off, only the first vector's coordinates get samples. Sample 1 of 3 sits at time
// 0.5, giving y 5, and the patch keeps its height of 0.
TEST(FormulaField, InterpolationFollowsTheBezierFlag)
{
    Keys k({0, 10});
    SD_FormulaField& f = k.owners[0].field;
    ASSERT_EQ(SD_field_set_formula(&f.func_x, "x*2"), 1);
    // Flag off: only the first vector is sampled.
    ASSERT_EQ(SD_field_interpolate(&f, k.ptrs.data(), k.times.data(), offsetof(Owner, field), 2, 3, 0), 1);
    EXPECT_EQ(f.samples, nullptr);
    ASSERT_NE(f.first.y.samples, nullptr);
    EXPECT_EQ(f.second.y.samples, nullptr);
    ASSERT_EQ(SD_field_set_sample(&f, 1), 1);
    EXPECT_NEAR(f.first.y.value, 5, 1e-4);
    EXPECT_EQ(f.patch->points[13][2], 0) << "the patch is left alone";

    // Flag on: the patch points are sampled too.
    f.bezier = 1;
    ASSERT_EQ(SD_field_interpolate(&f, k.ptrs.data(), k.times.data(), offsetof(Owner, field), 2, 3, 0), 1);
    ASSERT_NE(f.samples, nullptr);
    EXPECT_EQ(f.sample_count, 3);
    ASSERT_EQ(SD_field_set_sample(&f, 2), 1);
    EXPECT_NEAR(f.patch->points[13][2], 10, 1e-4);
    EXPECT_EQ(f.patch->count, 14);
    ASSERT_NE(f.func_x, nullptr);
    EXPECT_EQ(SF3D_func_eval(2, 0, 0, f.func_x), 4);

    // With bezier on but no interpolation done, set_sample fails.
    SD_FormulaField none{};
    ASSERT_EQ(SD_field_init(&none), 1);
    none.bezier = 1;
    EXPECT_EQ(SD_field_set_sample(&none, 0), 0) << "no samples with the flag on";
    SD_field_free(&none);
}

// Propagate gives every other key its own copy of the field's functions and flags, leaves a null
// function null, and fails for a count of zero.
TEST(FormulaField, CopyAndPropagateOwnTheirFormulas)
{
    Keys k({0, 1, 2});
    SD_FormulaField& f = k.owners[1].field;
    ASSERT_EQ(SD_field_set_formula(&f.func_x, "x+1"), 1);
    ASSERT_EQ(SD_field_set_formula(&f.func_z, "z*z"), 1);
    f.bezier = 1;
    f.flag2 = 5;
    ASSERT_EQ(SD_field_propagate(&f, k.ptrs.data(), offsetof(Owner, field), 3), 1);
    for (int i : {0, 2}) {
        SD_FormulaField& o = k.owners[i].field;
        ASSERT_NE(o.func_x, nullptr);
        EXPECT_NE(o.func_x, f.func_x);
        EXPECT_EQ(o.func_y, nullptr);
        EXPECT_EQ(SF3D_func_eval(0, 0, 3, o.func_z), 9);
        EXPECT_EQ(o.bezier, 1);
        EXPECT_EQ(o.flag2, 5);
    }
    EXPECT_EQ(SD_field_propagate(&f, k.ptrs.data(), offsetof(Owner, field), 0), 0);

    SD_FormulaField copy;
    // Here the source comes first; the copy has its own functions and patch but no samples.
    ASSERT_EQ(SD_field_copy(&f, &copy), 1);
    EXPECT_NE(copy.func_x, f.func_x);
    EXPECT_NE(copy.patch, f.patch);
    EXPECT_EQ(copy.patch->count, 14);
    EXPECT_EQ(copy.samples, nullptr);
    EXPECT_EQ(SF3D_func_eval(4, 0, 0, copy.func_x), 5);
    SD_field_free(&copy);
}

} // namespace
