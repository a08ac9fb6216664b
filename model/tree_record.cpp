/*
 * Describes the Tree record to the generic layout code. The keyword table serves the file reader,
 * and the layout of slots and defaults is built once, on first use. A second layout, covering the
 * Knots set and its count, is interpolated and sampled only while the mode has SD_TREE_SPLINE.
 * After the generic init, new and initialised records get their curve shapes and a default spline.
 * Freeing, copying and taking over go through the layout; the take-over also carries the record's
 * plain fields across.
 */
#include "model/tree_record.h"

#include "runtime/point_list.h"

#include <cstddef>
#include <cstring>

// The two repeated slot kinds: float pairs that a take-over adopts from the source, and curves
// that a take-over leaves alone.
#define TREE_FLOAT(member) SD_SLOT_FVALUE, offsetof(SD_Tree, member), SD_SLOT_PAIR_ANIMATED, SD_TAKE_ADOPT
#define TREE_CURVE(member) SD_SLOT_FLATCURVE, offsetof(SD_Tree, member), SD_SLOT_ANIMATED, SD_TAKE_NONE

// Each offset points at the first member of an FValue pair, so SD_tree_float returns member [0]
// and a caller reaches the second member as [1].
const SD_TreeFloat SD_tree_floats[11] = {
    {"Segments", offsetof(SD_Tree, segments)},
    {"Branch_Num", offsetof(SD_Tree, branch_num)},
    {"Mult_Branch_Num", offsetof(SD_Tree, mult_branch_num)},
    {"Fork_Num", offsetof(SD_Tree, fork_num)},
    {"Len", offsetof(SD_Tree, len)},
    {"TransZ", offsetof(SD_Tree, trans_z)},
    {"KruschtlKnots", offsetof(SD_Tree, kruschtl_knots)},
    {"IniScale", offsetof(SD_Tree, ini_scale)},
    {"RandScale", offsetof(SD_Tree, rand_scale)},
    {"RandMBranch", offsetof(SD_Tree, rand_mbranch)},
    {"RandFan", offsetof(SD_Tree, rand_fan)},
};

namespace {

// Both members of each value pair get the same default through SD_pair_fill; the Knots set's curve
// and second values are assigned directly instead.
SD_Tree tree_defaults()
{
    SD_Tree r = SD_record_named<SD_Tree>("Tree");
    r.knots.curve = r.knots.second = SD_fvalue_default(5, 0, 10);
    SD_pair_fill(r.knot_count, SD_ivalue_default(3, 2, 50));
    SD_pair_fill(r.trans_z, SD_fvalue_default(0, -10, 10));
    SD_pair_fill(r.kruschtl_knots, SD_fvalue_default(2, 0, 10));
    SD_pair_fill(r.len, SD_fvalue_default(20, 0, 200));
    SD_pair_fill(r.ini_scale, SD_fvalue_default(1, 0, 1));
    SD_pair_fill(r.rand_scale, SD_fvalue_default(0, 0, 1));
    SD_pair_fill(r.rand_mbranch, SD_fvalue_default(0, 0, 1));
    SD_pair_fill(r.rand_fan, SD_fvalue_default(0, 0, 1));
    SD_pair_fill(r.segments, SD_fvalue_default(19, 1, 500));
    SD_pair_fill(r.branch_num, SD_fvalue_default(10, 1, 100));
    SD_pair_fill(r.mult_branch_num, SD_fvalue_default(1, 1, 10));
    SD_pair_fill(r.fork_num, SD_fvalue_default(0, 0, 50));
    r.top = 1;
    r.version = 6;
    r.mode = 1;
    r.pairs = 0;
    return r;
}

const SD_RecordLayout* tree()
{
    // Function-local statics, built on the first call only; the layout's address therefore never
    // changes, which the per-layout cache in type_record.cpp relies on as its key.
    static const SD_Tree defaults = tree_defaults();
    static const SD_ParamSlot slots[] = {
        {SD_SLOT_NAMELIST, offsetof(SD_Tree, branches), 0, SD_TAKE_NONE},
        {TREE_CURVE(branchiness)},
        {TREE_CURVE(forkiness)},
        {TREE_CURVE(fork_angle)},
        {TREE_CURVE(shape)},
        {TREE_CURVE(scale)},
        {TREE_CURVE(geom_scale)},
        {TREE_CURVE(angle)},
        {TREE_CURVE(screw)},
        {TREE_CURVE(deviate)},
        {TREE_CURVE(phototropism)},
        {TREE_CURVE(gravitropism)},
        {TREE_CURVE(kruschtl)},
        {TREE_CURVE(dense)},
        {SD_SLOT_CPSET, offsetof(SD_Tree, knots), 0, SD_TAKE_NONE},
        {SD_SLOT_IVALUE, offsetof(SD_Tree, knot_count), SD_SLOT_PAIR, SD_TAKE_NONE},
        {TREE_FLOAT(trans_z)},
        {TREE_FLOAT(kruschtl_knots)},
        {TREE_FLOAT(len)},
        {TREE_FLOAT(ini_scale)},
        {TREE_FLOAT(rand_scale)},
        {TREE_FLOAT(rand_mbranch)},
        {TREE_FLOAT(rand_fan)},
        {TREE_FLOAT(segments)},
        {TREE_FLOAT(branch_num)},
        {TREE_FLOAT(mult_branch_num)},
        {TREE_FLOAT(fork_num)},
    };
    static const SD_RecordLayout layout = SD_record_layout("Tree", &defaults, slots);
    return &layout;
}

// The spline and its count: animated only in spline mode.
const SD_RecordLayout* tree_spline()
{
    return SD_record_switched_points<SD_Tree, offsetof(SD_Tree, knots), offsetof(SD_Tree, knot_count)>();
}

// The curves' y values at x = 0, 0.5 and 1.
struct CurveDefault {
    // A member pointer, so that one loop reaches each of the thirteen curves.
    SD_FlatCurve SD_Tree::*curve;
    float y[3];
};

const CurveDefault kCurves[] = {
    {&SD_Tree::branchiness, {0, 0.5f, 0.2f}}, {&SD_Tree::forkiness, {0, 0.5f, 0.2f}},
    {&SD_Tree::fork_angle, {0.4f, 0.4f, 0.4f}}, {&SD_Tree::shape, {0.9f, 0.6f, 0}},
    {&SD_Tree::scale, {0.5f, 0.5f, 0}},        {&SD_Tree::geom_scale, {1, 1, 1}},
    {&SD_Tree::angle, {0.4f, 0.4f, 0.4f}},     {&SD_Tree::screw, {0.7f, 0.7f, 0.7f}},
    {&SD_Tree::deviate, {0, 0, 0}},            {&SD_Tree::phototropism, {0, 0, 0}},
    {&SD_Tree::gravitropism, {0, 0, 0}},       {&SD_Tree::kruschtl, {0, 0, 0}},
    {&SD_Tree::dense, {1, 0.8f, 0.2f}},
};

// Writes the first three points of each curve at x = 0.5 * i, that is 0, 0.5 and 1, with z = 0.
// For example, shape becomes (0, 0.9), (0.5, 0.6), (1, 0). A list with fewer than three points
// keeps only as many as it has, and points past the third keep their values.
int finish_init(SD_Tree* r)
{
    for (const CurveDefault& c : kCurves) {
        PointList* list = (r->*c.curve).points;
        for (int i = 0; i < 3 && i < list->count; ++i) {
            list->points[i][0] = 0.5f * static_cast<float>(i);
            list->points[i][1] = c.y[i];
            list->points[i][2] = 0;
        }
    }
    // The init result is the spline step's result; a failed spline fails the init.
    return SD_tree_default_spline(r);
}

} // namespace

// Null for a null record, a null keyword or an unknown one.
FValue* SD_tree_float(SD_Tree* r, const char* keyword)
{
    if (!r || !keyword)
        return nullptr;
    // "Length" is checked first as a second name for the pair that the table lists as "Len".
    if (std::strcmp(keyword, "Length") == 0)
        return r->len;
    for (const SD_TreeFloat& f : SD_tree_floats)
        if (std::strcmp(f.keyword, keyword) == 0)
            return reinterpret_cast<FValue*>(reinterpret_cast<char*>(r) + f.offset);
    return nullptr;
}

int SD_tree_init(SD_Tree* r)
{
    // The generic init runs first so that the curves are stamped before finish_init writes into
    // their points; && skips finish_init when that init fails.
    return SD_record_init(tree(), r) && finish_init(r) ? 1 : 0;
}

SD_Tree* SD_tree_new() { return SD_record_new_with<SD_Tree>(tree(), finish_init, SD_tree_free); }

int SD_tree_free(SD_Tree* r) { return SD_record_release(tree(), r); }
// A byte copy whose slots are then made the copy's own, so the two records share no parts.
SD_Tree* SD_tree_copy(const SD_Tree* r) { return static_cast<SD_Tree*>(SD_record_copy(tree(), r)); }

// Mode is a plain field that no slot interpolates, so the test reads the record's own mode. Both
// layouts run even when the first fails, and the result is 1 only when both succeed.
int SD_tree_interpolate(SD_Tree* r, void* const* keys, const float* times, int count, int n, int clamp)
{
    if (!r)
        return 0;
    int ok = SD_record_interpolate(tree(), r, keys, times, count, n, clamp);
    if (r->mode & SD_TREE_SPLINE)
        ok &= SD_record_interpolate(tree_spline(), r, keys, times, count, n, clamp);
    return ok;
}

// Mirrors SD_tree_interpolate, so that the sample index reaches the spline exactly when the spline
// was interpolated.
int SD_tree_set_sample(SD_Tree* r, int index)
{
    if (!r)
        return 0;
    int ok = SD_record_set_sample(tree(), r, index);
    if (r->mode & SD_TREE_SPLINE)
        ok &= SD_record_set_sample(tree_spline(), r, index);
    return ok;
}

int SD_tree_take_over(SD_Tree* source, void* const* targets, int count)
{
    // The slots do not cover top, pairs, mode or version. This step gives each target the source's
    // values, and of the Knots set only the curve value's plain value.
    return SD_record_take_over_with(tree(), source, targets, count, [](SD_Tree* t, const SD_Tree* s) {
        t->top = s->top;
        t->pairs = s->pairs;
        t->mode = s->mode;
        t->version = s->version;
        t->knots.curve.value = s->knots.curve.value;
        return 1;
    });
}

int SD_tree_default_spline(SD_Tree* r)
{
    // The spline is sized by the value of the count pair's first member; a null record gives 0.
    return r ? SD_cpset_default_spline(&r->knots, r->knot_count[0].value) : 0;
}

int SD_tree_put_knots(SD_Tree* r, const SD_Tree* other)
{
    // 0 when either record is null, and nothing changes.
    return r && other ? SD_cpset_replace(&r->knots, &other->knots) : 0;
}
