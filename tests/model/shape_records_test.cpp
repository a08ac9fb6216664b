// Horn, Tree, Leaf and Leaf_Heart records: defaults, the Horn's modes, what
// interpolation touches, and take-over.
#include "model/horn_record.h"
#include "model/leaf_records.h"
#include "model/revo_record.h"
#include "model/tree_record.h"

#include "runtime/point_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

// An expected knot position in double precision.
struct Point {
    double x, y, z;
};

// Both lists of a control-point set hold exactly the expected points.
void expect_knots(const SD_ControlPoints& set, const std::vector<Point>& expected, const std::string& what)
{
    // A fresh record must hold the same points in both the points list and the rest list. An
    // ASSERT here leaves only this helper, not the test.
    for (const PointList* list : {set.points, set.rest}) {
        ASSERT_NE(list, nullptr) << what;
        ASSERT_EQ(list->count, static_cast<int>(expected.size())) << what;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(list->points[i][0], expected[i].x, 1e-6) << what << " point " << i;
            EXPECT_NEAR(list->points[i][1], expected[i].y, 1e-6) << what << " point " << i;
            EXPECT_NEAR(list->points[i][2], expected[i].z, 1e-6) << what << " point " << i;
        }
    }
}

// Evaluates at at n evenly spaced t from 0 to 1 inclusive, t = i/(n-1). n must be at least 2.
std::vector<Point> points(int n, const std::function<Point(double)>& at)
{
    std::vector<Point> out;
    for (int i = 0; i < n; ++i)
        out.push_back(at(static_cast<double>(i) / (n - 1)));
    return out;
}

// The default knots of every kind that has them, against their formulas
// worked out here in double precision.
TEST(ShapeRecords, DefaultKnotsFollowTheirFormulas)
{
    const auto straight_up = [](double t) { return Point{0, 0, 20 * t}; };

    SD_Horn* horn = SD_horn_new();
    ASSERT_NE(horn, nullptr);
    expect_knots(horn->knots, points(3, straight_up), "Horn Knots");
    // Five knots on a quarter circle in x, with y running from -1 to 1 and z at 0.
    expect_knots(horn->shape_knots, points(5, [](double t) { return Point{std::cos(kPi / 2 * t), 2 * t - 1, 0}; }),
                 "Horn ShapeKnots");
    SD_horn_free(horn);

    SD_Tree* tree = SD_tree_new();
    ASSERT_NE(tree, nullptr);
    expect_knots(tree->knots, points(3, straight_up), "Tree Knots");
    SD_tree_free(tree);

    SD_Leaf* leaf = SD_leaf_new();
    ASSERT_NE(leaf, nullptr);
    // Six knots on a half circle. At t = 0.2 this gives x = cos(0.2π - π/2) ≈ 0.588 and y = -0.6,
    // as in the table of the next test.
    expect_knots(leaf->shape_knots,
                 points(6, [](double t) { return Point{std::cos(kPi * t - kPi / 2), 2 * t - 1, 0}; }),
                 "Leaf ShapeKnots");
    SD_leaf_free(leaf);

    SD_Revo* revo = SD_revo_new();
    ASSERT_NE(revo, nullptr);
    // The profile runs in the x-z plane, with z from -0.5 to 0.5 and y at 0.
    expect_knots(revo->shape_knots,
                 points(5, [](double t) { return Point{std::cos(kPi * t - kPi / 2), 0, t - 0.5}; }),
                 "Revo profile");
    SD_revo_free(revo);
}

TEST(ShapeRecords, LeafHasSixShapeKnotsOnAHalfCircle)
{
    SD_Leaf* leaf = SD_leaf_new();
    ASSERT_NE(leaf, nullptr);
    // Shape and Dense start their second members elsewhere.
    EXPECT_FLOAT_EQ(leaf->shape[0].begin, -1.57f);
    EXPECT_FLOAT_EQ(leaf->shape[1].begin, 0);
    EXPECT_FLOAT_EQ(leaf->shape[1].end, 1.57f);
    EXPECT_FLOAT_EQ(leaf->dense[0].begin, 1);
    EXPECT_FLOAT_EQ(leaf->dense[0].end, 0);
    EXPECT_FLOAT_EQ(leaf->dense[1].begin, 0);
    // Table values are given to three decimals, which is why the tolerance is 5e-4 rather than the
    // default float comparison.
    const float expected[6][2] = {{0, -1}, {0.588f, -0.6f}, {0.951f, -0.2f}, {0.951f, 0.2f}, {0.588f, 0.6f}, {0, 1}};
    ASSERT_EQ(leaf->shape_knots.points->count, 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(leaf->shape_knots.points->points[i][0], expected[i][0], 5e-4) << i;
        EXPECT_NEAR(leaf->shape_knots.points->points[i][1], expected[i][1], 5e-4) << i;
        EXPECT_EQ(leaf->shape_knots.points->points[i][2], 0) << i;
    }
    SD_leaf_free(leaf);
}

// A range's begin and end together with one bound pair, which applies to both begin and end.
struct DenseState {
    float begin, end, min, max;
};

void expect_range(const Range& r, DenseState d, const std::string& what)
{
    EXPECT_FLOAT_EQ(r.begin, d.begin) << what;
    EXPECT_FLOAT_EQ(r.end, d.end) << what;
    EXPECT_FLOAT_EQ(r.begin_min, d.min) << what;
    EXPECT_FLOAT_EQ(r.begin_max, d.max) << what;
    EXPECT_FLOAT_EQ(r.end_min, d.min) << what;
    EXPECT_FLOAT_EQ(r.end_max, d.max) << what;
}

TEST(HornRecord, ModesMoveScaleAndDense)
{
    const float pi = 3.14159f;
    // Dense is given a value off the defaults, so that saving and restoring it can be told apart
    // from a reset.
    const DenseState own = {0.3f, -0.2f, -pi, pi};      // the Dense the Horn is given
    const DenseState spline = {0, 0, 0, 10};            // Dense while in spline mode
    const DenseState never_saved = {0, 0, -pi, pi};     // the saved Dense's default
    struct Case {
        const char* name;
        std::vector<int> modes; // applied in order to a new Horn
        int word;
        float move_scale;
        DenseState dense, saved;
    };
    // Mode 0, 1 and 2 give mode words 1, 2 and 6. MoveScale is 20 in smooth and spline mode and 1
    // in plain mode. Entering spline saves Dense and sets it to {0, 0, 0, 10}, and leaving spline
    // restores it. A repeated mode is a no-op, so a second spline does not overwrite the saved
    // copy with spline values.
    const Case cases[] = {
        {"new Horn is smooth", {}, 2, 20, own, never_saved},
        {"spline keeps MoveScale, saves and resets Dense", {2}, 6, 20, spline, own},
        {"smooth after spline restores Dense", {2, 1}, 2, 20, own, own},
        {"plain after smooth divides by Segments", {2, 1, 0}, 1, 1, own, own},
        {"spline twice saves once", {2, 2}, 6, 20, spline, own},
        {"plain straight from spline", {2, 0}, 1, 1, own, own},
        {"spline from plain multiplies", {0, 2}, 6, 20, spline, own},
        {"smooth twice multiplies once", {1, 1}, 2, 20, own, never_saved},
        {"unknown mode changes nothing", {7}, 2, 20, own, never_saved},
    };
    for (const Case& c : cases) {
        SD_Horn* h = SD_horn_new();
        ASSERT_NE(h, nullptr);
        SD_range_set(&h->dense[0], own.begin, own.end);
        for (int m : c.modes)
            SD_horn_set_mode(h, m);
        EXPECT_EQ(h->mode, c.word) << c.name;
        EXPECT_FLOAT_EQ(h->move_scale.value, c.move_scale) << c.name;
        expect_range(h->dense[0], c.dense, std::string(c.name) + ": Dense");
        expect_range(h->saved_dense[0], c.saved, std::string(c.name) + ": saved Dense");
        SD_horn_free(h);
    }
}

TEST(HornRecord, SplineModeReleasesSampledDense)
{
    SD_Horn* a = SD_horn_new();
    SD_Horn* b = SD_horn_new();
    SD_range_set(&b->dense[0], 1, 1);
    void* keys[] = {a, b};
    const float times[] = {0, 1};
    // Interpolating a over two keys with 4 samples attaches begin samples to a's Dense, so that
    // the mode switch has samples to move.
    ASSERT_EQ(SD_horn_interpolate(a, keys, times, 2, 4, 0), 1);
    ASSERT_NE(a->dense[0].begin_samples, nullptr);
    SD_horn_set_mode(a, 2);
    EXPECT_EQ(a->dense[0].begin_samples, nullptr);
    // The saved copy carries the samples; going back restores them.
    ASSERT_NE(a->saved_dense[0].begin_samples, nullptr);
    SD_horn_set_mode(a, 1);
    ASSERT_NE(a->dense[0].begin_samples, nullptr);
    // The restored range must record its own place inside the Horn, not the place of the saved
    // copy it came from.
    EXPECT_EQ(a->dense[0].offset, static_cast<int32_t>(offsetof(SD_Horn, dense)));
    SD_horn_free(a);
    SD_horn_free(b);
}

// Moves every point's y by dy, so that one key's set differs from the other's.
void shift(PointList* list, float dy)
{
    for (int i = 0; i < list->count; ++i)
        list->points[i][1] += dy;
}

// A record of kind T and the set of it under test.
template <class T>
struct SetCase {
    T* (*make)();
    int (*release)(T*);
    int (*interpolate)(T*, void* const*, const float*, int, int, int);
    int (*set_sample)(T*, int);
    SD_ControlPoints T::*set;
    void (*switch_on)(T*);
};

// Two keys whose set differs: the first key is interpolated over both and
// set to the last sample. True when its set took the second key's points.
template <class T>
bool takes_sample(const SetCase<T>& c, bool on)
{
    // Three samples are taken over two keys at times 0 and 1. Sample 2 is the last one and equals
    // key b, whose first point's y is 1 higher than a's.
    T* a = c.make();
    T* b = c.make();
    shift((b->*c.set).points, 1);
    if (on)
        c.switch_on(a);
    void* keys[] = {a, b};
    const float times[] = {0, 1};
    EXPECT_EQ(c.interpolate(a, keys, times, 2, 3, 0), 1);
    EXPECT_EQ(c.set_sample(a, 2), 1);
    const bool took = std::fabs((a->*c.set).points->points[0][1] - (b->*c.set).points->points[0][1]) < 1e-6;
    c.release(a);
    c.release(b);
    return took;
}

template <class T>
void expect_switched(const char* name, const SetCase<T>& c)
{
    EXPECT_FALSE(takes_sample(c, false)) << name << " off";
    EXPECT_TRUE(takes_sample(c, true)) << name << " on";
}

TEST(ShapeRecords, ControlPointsAnimateOnlyWhenSwitchedOn)
{
    // Horn and Leaf ShapeKnots follow apply_shape, Horn Knots follow spline mode (mode 2), and
    // Tree Knots follow the SD_TREE_SPLINE bit of the mode.
    expect_switched<SD_Horn>("Horn ShapeKnots with ApplyShape",
                             {SD_horn_new, SD_horn_free, SD_horn_interpolate, SD_horn_set_sample,
                              &SD_Horn::shape_knots, [](SD_Horn* r) { r->apply_shape = 1; }});
    expect_switched<SD_Horn>("Horn Knots in spline mode",
                             {SD_horn_new, SD_horn_free, SD_horn_interpolate, SD_horn_set_sample, &SD_Horn::knots,
                              [](SD_Horn* r) { SD_horn_set_mode(r, 2); }});
    expect_switched<SD_Tree>("Tree Knots in spline mode",
                             {SD_tree_new, SD_tree_free, SD_tree_interpolate, SD_tree_set_sample, &SD_Tree::knots,
                              [](SD_Tree* r) { r->mode |= SD_TREE_SPLINE; }});
    expect_switched<SD_Leaf>("Leaf ShapeKnots with ApplyShape",
                             {SD_leaf_new, SD_leaf_free, SD_leaf_interpolate, SD_leaf_set_sample,
                              &SD_Leaf::shape_knots, [](SD_Leaf* r) { r->apply_shape = 1; }});
}

TEST(TreeRecord, NewTreeIsNotInSplineMode)
{
    SD_Tree* t = SD_tree_new();
    ASSERT_NE(t, nullptr);
    // Mode word 1, version 6, no pairs, and top set.
    EXPECT_EQ(t->mode, 1);
    EXPECT_EQ(t->top, 1);
    EXPECT_EQ(t->version, 6);
    EXPECT_EQ(t->pairs, 0);
    // Curves hold (x, y, 0) at x = 0, 0.5, 1.
    EXPECT_FLOAT_EQ(t->dense.points->points[1][0], 0.5f);
    EXPECT_FLOAT_EQ(t->dense.points->points[1][1], 0.8f);
    EXPECT_FLOAT_EQ(t->shape.points->points[0][1], 0.9f);
    EXPECT_EQ(t->dense.owner_flags, SD_OWNER_TYPE_RECORD);
    SD_tree_free(t);
}

TEST(TreeRecord, LengthAndLenNameOneParameter)
{
    SD_Tree* t = SD_tree_new();
    ASSERT_NE(t, nullptr);
    // Both names resolve to the same first len member. The lookup is case-sensitive, and unknown
    // names give null.
    EXPECT_EQ(SD_tree_float(t, "Len"), &t->len[0]);
    EXPECT_EQ(SD_tree_float(t, "Length"), &t->len[0]);
    EXPECT_FLOAT_EQ(SD_tree_float(t, "Length")->value, 20);
    EXPECT_EQ(SD_tree_float(t, "Fork_Num"), &t->fork_num[0]);
    EXPECT_EQ(SD_tree_float(t, "len"), nullptr);
    EXPECT_EQ(SD_tree_float(t, "Branches"), nullptr);
    SD_tree_free(t);
}

TEST(ShapeRecords, TakeOverCarriesFlagsAndSettings)
{
    SD_Horn* hs = SD_horn_new();
    SD_Horn* ht = SD_horn_new();
    hs->top = 0;
    hs->apply_shape = 1;
    SD_horn_set_mode(hs, 2);
    hs->knots.curve.value = 7;
    hs->segments[0].max = 600;
    shift(hs->knots.points, 3);
    // The target list may hold null and the source itself, and the call still succeeds. Flags,
    // mode and bounds carry over, but knot points do not.
    void* horn_targets[] = {ht, nullptr, hs};
    EXPECT_EQ(SD_horn_take_over(hs, horn_targets, 3), 1);
    EXPECT_EQ(ht->top, 0);
    EXPECT_EQ(ht->apply_shape, 1);
    EXPECT_EQ(ht->mode, 6);
    EXPECT_FLOAT_EQ(ht->knots.curve.value, 7);
    EXPECT_FLOAT_EQ(ht->segments[0].max, 600);
    EXPECT_FLOAT_EQ(ht->knots.points->points[0][1], 0) << "knots are put, not taken over";
    // A target count of 0 returns 0.
    EXPECT_EQ(SD_horn_take_over(hs, horn_targets, 0), 0);
    // Putting knots copies the points into the target's own list, so the target ends up with y = 3
    // without sharing the source's list.
    EXPECT_EQ(SD_horn_put_knots(ht, hs), 1);
    EXPECT_FLOAT_EQ(ht->knots.points->points[0][1], 3);
    EXPECT_NE(ht->knots.points, hs->knots.points);
    SD_horn_free(hs);
    SD_horn_free(ht);

    SD_Tree* ts = SD_tree_new();
    SD_Tree* tt = SD_tree_new();
    ts->pairs = 2;
    ts->version = 5;
    ts->mode = 5;
    ts->len[0].min = -5;
    void* tree_targets[] = {tt};
    EXPECT_EQ(SD_tree_take_over(ts, tree_targets, 1), 1);
    EXPECT_EQ(tt->pairs, 2);
    EXPECT_EQ(tt->version, 5);
    EXPECT_EQ(tt->mode, 5);
    EXPECT_FLOAT_EQ(tt->len[0].min, -5);
    // Tree take-over copies the settings and bounds, but the target's len value stays at its own
    // default of 20.
    EXPECT_FLOAT_EQ(tt->len[0].value, 20);
    SD_tree_free(ts);
    SD_tree_free(tt);

    SD_Leaf* ls = SD_leaf_new();
    SD_Leaf* lt = SD_leaf_new();
    ls->shape_knot_count[0].value = 9;
    ls->top = 0;
    ls->scale[0].y.max = 30;
    void* leaf_targets[] = {lt};
    EXPECT_EQ(SD_leaf_take_over(ls, leaf_targets, 1), 1);
    EXPECT_EQ(lt->shape_knot_count[0].value, 9);
    EXPECT_EQ(lt->top, 0);
    EXPECT_FLOAT_EQ(lt->scale[0].y.max, 30);
    // The knot count setting carries over as 9, while the six knot points already in the target
    // stay.
    EXPECT_EQ(lt->shape_knots.points->count, 6) << "the knots themselves stay";
    SD_leaf_free(ls);
    SD_leaf_free(lt);

    SD_Leaf_Heart* hs2 = SD_leafheart_new();
    SD_Leaf_Heart* ht2 = SD_leafheart_new();
    ASSERT_NE(hs2, nullptr);
    EXPECT_FLOAT_EQ(hs2->shape_z[0].begin, -2.2f);
    EXPECT_FLOAT_EQ(hs2->shape_z[0].end, 0.9f);
    hs2->shape_y[0].begin_max = 4;
    void* heart_targets[] = {ht2};
    EXPECT_EQ(SD_leafheart_take_over(hs2, heart_targets, 1), 1);
    EXPECT_FLOAT_EQ(ht2->shape_y[0].begin_max, 4);
    SD_leafheart_free(hs2);
    SD_leafheart_free(ht2);
}

TEST(ShapeRecords, CopiesOwnTheirListsAndHeightField)
{
    SD_Horn* h = SD_horn_new();
    ASSERT_NE(h, nullptr);
    SD_namelist_add(h->ribs, "rib");
    h->height_field = PointLists_new();
    PointLists_append(h->height_field, Points_copy(h->knots.points));
    SD_Horn* c = SD_horn_copy(h);
    ASSERT_NE(c, nullptr);
    // The original is freed before the checks, so the surviving rib name and height field show
    // that the copy owns its own lists.
    SD_horn_free(h);
    EXPECT_EQ(SD_namelist_contains(c->ribs, "rib"), 1);
    ASSERT_NE(c->height_field, nullptr);
    EXPECT_EQ(c->height_field->count, 1);
    EXPECT_EQ(c->knots.points->count, 3);
    EXPECT_EQ(c->mode, 2);
    SD_horn_free(c);
}

} // namespace
