/*
 * Tests the point-list routines: curve values from Hermite segments, arc-length positions along
 * paths, areas under curves and their inverse, sampling by area, refining, distributing,
 * interleaving and merging of positions, Catmull-Rom evaluation of float arrays, and a
 * three-channel curve. List owns each list for the length of a test, so every list built or
 * returned is freed once. points_of copies a list into vectors, and expect_near compares them
 * coordinate by coordinate. Several cases pass null or empty lists to check the fallback each
 * routine returns.
 */
#include "runtime/curve_eval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Pts = std::vector<std::vector<float>>;

// An owned list for the length of a test.
struct List {
    // The owned list; Points_free runs on it when the List goes out of scope.
    PointList* p;
    explicit List(const Pts& pts) : p(Points_new())
    {
        for (const auto& q : pts) {
            // Missing y and z are filled with 0, so one-coordinate positions such as {0.5f} are
            // valid.
            const float v[3] = {q[0], q.size() > 1 ? q[1] : 0.0f, q.size() > 2 ? q[2] : 0.0f};
            Points_append(p, v);
        }
    }
    // Takes over a list returned by a routine under test.
    explicit List(PointList* owned) : p(owned) {}
    ~List() { Points_free(p); }
    // Copying is removed so that each list is freed only once.
    List(const List&) = delete;
    List& operator=(const List&) = delete;
};

Pts points_of(const PointList* list)
{
    Pts out;
    // A null list gives an empty result.
    for (int i = 0; list && i < list->count; ++i)
        out.push_back({list->points[i][0], list->points[i][1], list->points[i][2]});
    return out;
}

void expect_near(const Pts& got, const Pts& want, float tol = 1e-5f)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[i][c], want[i][c], tol) << "point " << i << " coordinate " << c;
}

// Passed as a sample count to show that NaN counts are refused.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(CurveEval, CurveValuesBetweenAndBeyondPoints)
{
    struct Case {
        Pts curve;
        float x;
        float value;
    };
    // For the peak curve at x 0.25, t is 0.5 within the first segment and the Hermite weights give
    // 0.5·1 + 0.125·1 - 0.125·0 = 0.625.
    const Case cases[] = {
        {{{0, 0}, {1, 1}}, 0.5f, 0.5f},
        {{{0, 0}, {0.5f, 1}, {1, 0}}, 0.25f, 0.625f}, // tangents 1 and 0
        {{{0, 0}, {0.5f, 1}, {1, 0}}, 0.5f, 1.0f},
        {{{0, 0}, {0.5f, 1}, {1, 0}}, 2.0f, 0.0f},  // the last y
        {{{0, 0}, {0.5f, 1}, {1, 0}}, -1.0f, 0.0f}, // the first y
        {{{0, 0}, {1, 1.5f}}, 0.9f, 1.0f},          // clamped between points...
        {{{0, 0}, {1, 1.5f}}, 2.0f, 1.5f},          // ...but not beyond the last
        {{{0.3f, 0.7f}}, 0.9f, 0.7f},
        {{}, 0.5f, 0.0f},
        {{{0, 0}, {0.25f, 0.5f}, {0.5f, 0.5f}, {0.75f, 0.5f}, {1, 1}}, 0.6f, 0.476f}, // the next rise bends a flat part
        {{{0, 0}, {0.1f, 0.1f}, {0.2f, 0.2f}, {0.3f, 0.3f}, {0.4f, 0.4f}, {0.5f, 0.5f}, {0.6f, 0.6f}, {1, 1}}, 0.45f, 0.45f},
    };
    for (const Case& c : cases) {
        List l(c.curve);
        EXPECT_NEAR(Points_curve_eval(l.p, c.x), c.value, 1e-5f) << "x " << c.x;
    }
    // A null list evaluates to 0.
    EXPECT_EQ(Points_curve_eval(nullptr, 0.5f), 0.0f);

    // Lists that are not sorted (repeated or falling x) give finite values and end.
    const Pts unsorted[] = {
        {{0, 0}, {0.5f, 1}, {0.5f, 0}, {1, 1}},
        {{0, 0}, {0.8f, 1}, {0.2f, 0}, {0.6f, 1}, {1, 0}},
        {{0, 0}, {1, 1}, {1, 0.5f}, {1, 0}, {2, 1}},
    };
    for (const Pts& pts : unsorted) {
        List l(pts);
        // Samples x from -0.5 to 2.5 in steps of 0.05, covering both sides of every list.
        for (float x = -0.5f; x <= 2.5f; x += 0.05f)
            EXPECT_TRUE(std::isfinite(Points_curve_eval(l.p, x))) << x;
    }
}

TEST(CurveEval, HermiteTangentsOfCurvesAndPaths)
{
    List curve({{0, 0}, {0.5f, 1}, {1, 0.5f}});
    float seg[4];
    // For the first segment the tangent is its own slope of 2 times its width of 0.5, giving 1; at
    // the next point the mean of the slopes 2 and -1 is 0.5, and times 0.5 that gives 0.25.
    Points_hermite_xy(seg, curve.p, 0, 3, 0);
    EXPECT_FLOAT_EQ(seg[1], 1.0f);  // first segment: its own slope
    EXPECT_FLOAT_EQ(seg[3], 0.25f); // the mean with the next, scaled to this width
    Points_hermite_xy(seg, curve.p, 0, 3, 1);
    EXPECT_FLOAT_EQ(seg[3], 0.0f); // flattened at the turning point

    // Repeated points: zero-length chords add nothing to a tangent.
    List path({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    // Each segment is evaluated, including the zero-length ones between repeated points, and every
    // value must stay finite.
    for (int i = 0; i < 4; ++i) {
        float s[12];
        Points_hermite_xyz(s, path.p, i, 1.0f, 0);
        for (float v : s)
            EXPECT_TRUE(std::isfinite(v)) << "segment " << i;
    }
    float s[12];
    Points_hermite_xyz(s, path.p, 1, 1.0f, 0);
    EXPECT_FLOAT_EQ(s[1], 0.25f); // (0 + u1)(0 + 1)/4
    EXPECT_FLOAT_EQ(s[3], 0.25f);
}

TEST(CurveEval, PathsByArcLength)
{
    struct Case {
        Pts path;
        float t;
        // A negative length asks for Points_length of the path.
        float length; // < 0: the path's own length
        std::vector<float> point;
    };
    // On the straight path of length 2, t 0.25 is 0.5 along; a length of 4 makes t 0.5 reach the
    // end; the bent path is 5 + 12 = 17 long, so t 5/17 lands on its corner.
    const Case cases[] = {
        {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0.0f, -1, {0, 0, 0}},
        {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 1.0f, -1, {2, 0, 0}},
        {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, -0.5f, -1, {2, 0, 0}}, // before the start: the last point
        {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0.25f, -1, {0.5f, 0, 0}},
        {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0.5f, 4, {2, 0, 0}}, // a longer length reaches the end sooner
        {{{5, 6, 7}}, 0.3f, -1, {5, 6, 7}},
        {{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0.5f, -1, {1, 0, 0}},
        {{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0.25f, -1, {0.5f, 0, 0}},
        {{{0, 0, 0}, {3, 4, 0}, {3, 4, 12}}, 5.0f / 17.0f, -1, {3, 4, 0}},
    };
    for (const Case& c : cases) {
        List l(c.path);
        float out[3] = {9, 9, 9};
        const float length = c.length < 0 ? Points_length(l.p) : c.length;
        // Success returns 1, and out is seeded with 9s so that any coordinate left unwritten
        // fails.
        ASSERT_EQ(Points_eval(l.p, c.t, 1.0f, length, out), 1);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[k], c.point[k], 1e-5f) << "t " << c.t << " coordinate " << k;
    }
    List bent({{0, 0, 0}, {3, 4, 0}, {3, 4, 12}});
    EXPECT_FLOAT_EQ(Points_length(bent.p), 17.0f);
    EXPECT_EQ(Points_length(nullptr), 0.0f);
    float out[3];
    // A null path returns 0.
    EXPECT_EQ(Points_eval(nullptr, 0.5f, 1, 1, out), 0);
    ASSERT_EQ(Points_eval_full(bent.p, 1.0f, 1.0f, out), 1);
    // At t 1 the full evaluation ends on the last point, z 12.
    EXPECT_FLOAT_EQ(out[2], 12.0f);
}

TEST(CurveEval, AreaAndItsInverse)
{
    struct Case {
        Pts curve;
        float a;
        float x;
    };
    // Under the line y = x the area up to x is x²/2, so 0.125 gives 0.5; under 1 - x it is x -
    // x²/2, giving 0.375 at 0.5; under the late ramp it is (x - 0.5)², giving 0.0625 at 0.75.
    const Case cases[] = {
        {{{0, 1}, {1, 1}}, 0.25f, 0.25f},
        {{{0, 0}, {1, 1}}, 0.125f, 0.5f},
        {{{0, 1}, {1, 0}}, 0.375f, 0.5f},          // falling line
        {{{0, 1}, {0.5f, 1}, {1, 1}}, 0.5f, 0.5f}, // exactly at a point
        {{{0, 0}, {0.5f, 0}, {1, 1}}, 0.0625f, 0.75f},
        {{{0, 0.5f}, {1, 0.5f}}, 0.9f, 1.0f},      // more than the whole area: the last x
        {{{0, 1}, {1, 1}}, 0.0f, 0.0f},
        {{{0, 1}, {1, 1}}, -2.0f, 0.0f},
        {{{0, 1}, {1, 1}}, 1.0f, 1.0f},
        {{{0, 0}, {0.5f, 0}}, 0.5f, 0.5f},          // no area at all
    };
    for (const Case& c : cases) {
        List l(c.curve);
        EXPECT_NEAR(Points_area_inverse(l.p, c.a), c.x, 1e-5f) << "a " << c.a;
    }
    // A null list returns -1.
    EXPECT_EQ(Points_area_inverse(nullptr, 0.5f), -1.0f);
    List flat({{0, 1}, {1, 1}});
    EXPECT_FLOAT_EQ(Points_area(flat.p), 1.0f);
    List tri({{0, 0}, {0.5f, 1}, {1, 0}});
    // The triangle with base 1 and height 1 has area 0.5.
    EXPECT_FLOAT_EQ(Points_area(tri.p), 0.5f);
    EXPECT_EQ(Points_area(nullptr), 0.0f);
}

TEST(CurveEval, SamplesByArea)
{
    List flat({{0, 1}, {1, 1}});
    // Four samples on a flat curve cut the area into quarters, at x 0.25, 0.5, 0.75 and 1.
    List by_area(Points_sample_by_area(flat.p, 4));
    expect_near(points_of(by_area.p), {{0.25f, 0, 0}, {0.5f, 0, 0}, {0.75f, 0, 0}, {1, 0, 0}});
    // The returned list is allocated to exactly the count asked for.
    EXPECT_EQ(by_area.p->allocated, 4);
    List from_zero(Points_sample_from_zero(flat.p, 2));
    // Sampling from zero returns one point more than the count, starting at x 0.
    expect_near(points_of(from_zero.p), {{0, 0, 0}, {0.5f, 0, 1}, {1, 0, 1}});
    // A ramp puts more samples where the curve is high.
    List ramp({{0, 0}, {1, 1}});
    List ramp_samples(Points_sample_by_area(ramp.p, 2));
    // The ramp's area x²/2 totals 0.5, so half of it, 0.25, is reached at x = √0.5.
    expect_near(points_of(ramp_samples.p), {{std::sqrt(0.5f), 0, 0}, {1, 0, 0}});
    // Counts of 0, below 1, negative or NaN give no list.
    for (float a : {0.0f, 0.9f, -3.0f, kNaN}) {
        EXPECT_EQ(Points_sample_by_area(flat.p, a), nullptr) << a;
        EXPECT_EQ(Points_sample_from_zero(flat.p, a), nullptr) << a;
    }
    EXPECT_EQ(Points_sample_by_area(nullptr, 3), nullptr);
    EXPECT_EQ(Points_sample_from_zero(nullptr, 3), nullptr);
}

TEST(CurveEval, RefineInsertsIntoTheWidestGaps)
{
    struct Case {
        bool source;
        Pts positions;
        int m;
        Pts want;
    };
    // One midpoint splits 0..1; the 0.8 gap after 0.2 gets two points at thirds; when both gaps
    // are 0.5 wide, the two points go to the one before 0.5; the wide gap 0.1..1 gets two at 0.325
    // and 0.55.
    const Case cases[] = {
        {true, {{0, 0, 1}, {1, 0, 1}}, 1, {{0, 0, 1}, {0.5f, 0, 0}, {1, 0, 0}}},
        {true, {{0.2f}, {1}}, 2, {{0.2f, 0, 1}, {0.2f + 0.8f / 3, 0, 0}, {0.2f + 1.6f / 3, 0, 0}, {1, 0, 0}}},
        {true, {{0.5f}, {1}}, 2, {{0.5f / 3, 0, 0}, {1.0f / 3, 0, 0}, {0.5f, 0, 1}, {1, 0, 0}}}, // before the first
        {true, {{0}, {0.1f}, {1}}, 2, {{0, 0, 1}, {0.1f, 0, 1}, {0.325f, 0, 0}, {0.55f, 0, 0}, {1, 0, 0}}},
        {true, {{0}, {1}}, 0, {{0, 0, 1}, {1, 0, 0}}},
        {true, {{0.6f}}, 2, {{0, 0, 0}, {0.2f, 0, 0}, {0.6f, 0, 1}}}, // one position
        {false, {}, 3, {{0, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}}},         // no source
        {false, {}, 1, {{0, 0, 0}}},
        {false, {}, 0, {}},
        {true, {{0}, {1}}, -4, {{0, 0, 1}, {1, 0, 0}}}, // a negative count adds nothing
    };
    for (const Case& c : cases) {
        List src(c.positions);
        // Every case, a null source included, must return a list.
        List out(Points_refine(c.source ? src.p : nullptr, c.m));
        ASSERT_NE(out.p, nullptr);
        expect_near(points_of(out.p), c.want);
    }
    // Many more than the gaps hold at first: the step shrinks until all fit, in order.
    List two({{0}, {0.3f}, {1}});
    List many(Points_refine(two.p, 40));
    // Three positions plus 40 inserted give 43, in strictly increasing x.
    ASSERT_EQ(many.p->count, 43);
    for (int i = 0; i + 1 < many.p->count; ++i)
        EXPECT_LT(many.p->points[i][0], many.p->points[i + 1][0]) << i;
    // Unsorted positions end too, with the entries they ask for.
    List unsorted({{1}, {0}, {0.5f}});
    List odd(Points_refine(unsorted.p, 5));
    // Even unsorted, the output holds 3 + 5 = 8 entries.
    EXPECT_EQ(odd.p->count, 8);
}

TEST(CurveEval, DistributeSharesByGapLength)
{
    struct Case {
        Pts positions;
        int m;
        Pts want;
    };
    // Shares go by gap length: gaps 0.9 and 0.1 split 3 new points as 2 (0.3, 0.6) and 1 (0.95);
    // equal gaps of 0.5 get one midpoint each.
    const Case cases[] = {
        {{{0, 5, 1}, {0.5f, 5, 1}, {1, 5, 1}}, 2, {{0, 0, 0}, {0.25f, 0, 0}, {0.5f, 0, 1}, {0.75f, 0, 0}, {1, 0, 1}}},
        {{{0, 0, 1}, {0.9f, 0, 1}, {1, 0, 1}}, 3, {{0, 0, 0}, {0.3f, 0, 0}, {0.6f, 0, 0}, {0.9f, 0, 1}, {0.95f, 0, 0}, {1, 0, 1}}},
        {{{0, 0, 1}, {1, 0, 0}}, 0, {{0, 0, 0}, {1, 0, 1}}},
        {{{0.6f}}, 2, {{0, 0, 0}, {0.2f, 0, 0}, {0.6f, 0, 1}}},
        {{{0.6f}}, 0, {{0, 0, 0}}},
        {{}, 3, {{0, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}}},
    };
    for (const Case& c : cases) {
        List src(c.positions);
        List out(Points_distribute(src.p, c.m));
        ASSERT_NE(out.p, nullptr);
        expect_near(points_of(out.p), c.want);
    }
    // All positions equal: no span to share by; the count is still kept.
    List same({{0.5f}, {0.5f}, {0.5f}});
    List out(Points_distribute(same.p, 4));
    // Three equal positions plus 4 new ones still give 7 entries, all with finite x.
    ASSERT_EQ(out.p->count, 7);
    for (const auto& p : points_of(out.p))
        EXPECT_TRUE(std::isfinite(p[0]));
}

TEST(CurveEval, InterleaveAndMerge)
{
    List src({{0.25f}, {0.75f}});
    List mixed(Points_interleave(src.p, 2));
    // Two points inserted between 0.25 and 0.75 fall at the thirds of the span.
    expect_near(points_of(mixed.p), {{0.25f, 0, 1}, {1.0f / 3, 0, 0}, {2.0f / 3, 0, 0}, {0.75f, 0, 1}});
    List single(Pts{{0.5f}});
    List even(Points_interleave(single.p, 2));
    expect_near(points_of(even.p), {{0, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}});
    List none(Points_interleave(nullptr, 1));
    // With no source, a count of 1 gives the single point 0.
    expect_near(points_of(none.p), {{0, 0, 0}});

    List a({{0, 1}, {0.5f, 2}, {1, 3}});
    List b({{0.5f, 9}, {0.7f, 4}});
    List merged(Points_merge(a.p, b.p));
    // Entries merge by x; at the shared x 0.5, a's y of 2 is kept and b's 9 is dropped.
    expect_near(points_of(merged.p), {{0, 1, 0}, {0.5f, 2, 0}, {0.7f, 4, 0}, {1, 3, 0}});
    List empty(Pts{});
    List only_b(Points_merge(empty.p, b.p));
    expect_near(points_of(only_b.p), points_of(b.p));
    EXPECT_EQ(Points_merge(nullptr, b.p), nullptr);
    // Either list null gives null.
    EXPECT_EQ(Points_merge(a.p, nullptr), nullptr);
}

TEST(CurveEval, CatmullRomOverFloats)
{
    struct Case {
        std::vector<float> v;
        double t;
        double value;
    };
    // t 0 and 1 map onto v[1] and v[n - 2], with t clamped outside that range; at t 0.5 over
    // v[1]..v[4] the samples of x² give x = 2.5, so the value is 6.25.
    const Case cases[] = {
        {{0, 1, 2, 3}, 0.5, 1.5},
        {{0, 1, 2}, 0.5, 0.0},
        {{0, 1, 4, 9, 16, 25}, 0.0, 1.0},  // v[1]
        {{0, 1, 4, 9, 16, 25}, 1.0, 16.0}, // v[n - 2]
        {{0, 1, 4, 9, 16, 25}, 7.0, 16.0}, // clamped
        {{0, 1, 4, 9, 16, 25}, -1.0, 1.0},
        {{0, 1, 4, 9, 16, 25}, 0.5, 6.25}, // x² through its samples, at x = 2.5
        {{0, 1, 2, 3}, std::nan(""), 1.0},
    };
    for (const Case& c : cases) {
        // Exactly sized arrays: a read past the end would be caught.
        std::vector<float> v(c.v);
        EXPECT_NEAR(SF_spline_eval(c.t, static_cast<int>(v.size()), v.data()), c.value, 1e-6) << c.t;
    }
    // A null array evaluates to 0.
    EXPECT_EQ(SF_spline_eval(0.5, 8, nullptr), 0.0);
}

TEST(CurveEval, CurveOfThreeChannels)
{
    Curve3* curve = Curve3_new();
    const float a[3] = {0, 0.5f, 1}, b[3] = {1, 0.5f, 0};
    Curve3_point_add(curve, 0, a);
    Curve3_point_add(curve, 1, b);
    float out[3];
    Curve3_eval(curve, 0.25f, out);
    // Between the two points each channel is linear: at 0.25 the channels are 0 + 0.25·1, 0.5 and
    // 1 - 0.25·1.
    EXPECT_NEAR(out[0], 0.25f, 1e-6f);
    EXPECT_NEAR(out[1], 0.5f, 1e-6f);
    EXPECT_NEAR(out[2], 0.75f, 1e-6f);
    Curve3_free(curve);
}

} // namespace
