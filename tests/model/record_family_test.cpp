// The record family of the larger kinds run end to end under the
// sanitizers: new, copy, interpolate, set to a sample, take-over and free.
#include "model/camera_record.h"
#include "model/deform_records.h"
#include "model/horn_record.h"
#include "model/leaf_records.h"
#include "model/tree_record.h"

#include "runtime/formula3d.h"
#include "runtime/point_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Bundles one record kind's operations so the tests can drive every kind through one loop. Each
// member wraps a typed SD_ function behind void pointers.
struct Kind {
    const char* name;
    // Size of the record type. The take-over test uses it to snapshot and memcmp the record's own
    // bytes.
    size_t size;
    void* (*make)();
    void* (*copy)(const void*);
    // The arguments are the record, the key records, their times and the key count. The last two
    // ints are passed through unchanged.
    int (*interpolate)(void*, void* const*, const float*, int, int, int);
    int (*set_sample)(void*, int);
    // The arguments are the source record, an array of target records and its length. The tests
    // expect 1 on success and 0 for a null source or a zero count.
    int (*take_over)(void*, void* const*, int);
    int (*release)(void*);
    // Gives a record settings that differ from the defaults.
    void (*vary)(void*);
    // The contents of the record's owned lists, formulas and light set.
    std::string (*owned)(const void*);
};

// Appends every coordinate of every point inside brackets. A null list and an empty list both give
// "[]".
void add(std::string& out, const PointList* list)
{
    out += "[";
    if (list)
        for (int i = 0; i < list->count; ++i)
            for (float v : list->points[i])
                out += std::to_string(v) + " ";
    out += "]";
}

// A null formula and a formula without text both dump as "-". Each formula ends in ";" so
// neighbouring formulas stay apart.
void add(std::string& out, const SF3D_func* f)
{
    out += f && f->text ? f->text : "-";
    out += ";";
}

// Dumps the three formulas and then the patch list, in a fixed order, so two fields compare equal
// only when each part matches.
void add(std::string& out, const SD_FormulaField& f)
{
    add(out, f.func_x);
    add(out, f.func_y);
    add(out, f.func_z);
    add(out, f.patch);
}

// Builds a Kind from a type and a function prefix by token pasting; for example, KIND(SD_Horn,
// horn, ...) calls SD_horn_new, SD_horn_copy and so on. vary_body and owned_body are statement
// blocks that run with r bound to the typed record, and owned_body appends to out. The lambdas
// capture nothing, so they convert to the plain function pointers in Kind.
#define KIND(T, prefix, vary_body, owned_body)                                                                 \
    Kind                                                                                                       \
    {                                                                                                          \
        #T, sizeof(T), [] { return static_cast<void*>(SD_##prefix##_new()); },                                 \
            [](const void* r) { return static_cast<void*>(SD_##prefix##_copy(static_cast<const T*>(r))); },    \
            [](void* r, void* const* keys, const float* times, int count, int n, int clamp) {                  \
                return SD_##prefix##_interpolate(static_cast<T*>(r), keys, times, count, n, clamp);            \
            },                                                                                                 \
            [](void* r, int i) { return SD_##prefix##_set_sample(static_cast<T*>(r), i); },                    \
            [](void* s, void* const* t, int n) { return SD_##prefix##_take_over(static_cast<T*>(s), t, n); }, \
            [](void* r) { return SD_##prefix##_free(static_cast<T*>(r)); },                                    \
            [](void* p) {                                                                                      \
                T* r = static_cast<T*>(p);                                                                     \
                vary_body;                                                                                     \
            },                                                                                                 \
            [](const void* p) {                                                                                \
                const T* r = static_cast<const T*>(p);                                                         \
                std::string out;                                                                               \
                owned_body;                                                                                    \
                return out;                                                                                    \
            }                                                                                                  \
    }

// The table is built once, on the first call, as a function-local static. The tests only read it
// afterwards.
const std::vector<Kind>& kinds()
{
    // Some vary bodies write owned lists at fixed indices (knots point 1, dense point 1, patch
    // point 3, gravi_scale point 2), so a new record must already hold that many points. The
    // camera's owned body reads the first light, which vary's SD_lightset_add puts in every record
    // it runs on. The leaf-heart owned body adds nothing, so its checks rest on the other
    // comparisons alone.
    static const std::vector<Kind> all = {
        KIND(SD_Horn, horn,
             {
                 SD_horn_set_mode(r, 2);
                 r->apply_shape = 1;
                 SD_range_set(&r->shape[0], 0.5f, 1);
                 SD_fvalue_set(&r->length[0], 3);
                 r->knots.points->points[1][0] = 2;
             },
             {
                 add(out, r->knots.points);
                 add(out, r->shape_knots.points);
             }),
        KIND(SD_Tree, tree,
             {
                 r->mode |= SD_TREE_SPLINE;
                 SD_fvalue_set(&r->len[0], 30);
                 r->dense.points->points[1][1] = 0.1f;
             },
             {
                 add(out, r->knots.points);
                 add(out, r->dense.points);
                 add(out, r->branchiness.points);
             }),
        KIND(SD_Leaf, leaf,
             {
                 r->apply_shape = 1;
                 SD_range_set(&r->rot[0].r[1], 2, 3);
                 SD_fvalue_set(&r->scale[0].z, 4);
             },
             {
                 add(out, r->shape_knots.points);
                 add(out, r->phototropism.points);
             }),
        KIND(SD_Leaf_Heart, leafheart, { SD_range_set(&r->shape_y[0], 1, -1); }, { (void)r; }),
        KIND(SD_Camera, camera,
             {
                 SD_lightset_add(r->lights);
                 SD_fvalue_set(&r->ratio[0], 1.5f);
                 SD_range_set(&r->slice_size[0], -5, 5);
             },
             {
                 out += std::to_string(SD_lightset_count(r->lights));
                 if (r->lights)
                     out += r->lights->lights[0].entry.name;
             }),
        KIND(SD_FFD, ffd,
             {
                 SD_field_set_formula(&r->field.func_x, "x*2");
                 r->field.flag2 = 1;
                 r->field.patch->points[3][1] = 6;
             },
             { add(out, r->field); }),
        KIND(SD_HyperPatch, hpatch,
             {
                 r->basis[0].value = 2;
                 SD_hpatch_resize_lattice(r);
                 r->deform_points = 1;
             },
             {
                 add(out, r->lattice);
                 add(out, r->offsets);
             }),
        KIND(SD_World, world,
             {
                 SD_field_set_formula(&r->light.func_y, "y+1");
                 r->gravi_scale.points->points[2][1] = 3;
             },
             {
                 add(out, r->light);
                 add(out, r->gravitation);
                 add(out, r->light_scale.points);
                 add(out, r->gravi_scale.points);
             }),
    };
    return all;
}

// The keys are default, varied, default at times 0, 0.5 and 1, so interpolation passes from the
// defaults to the changed settings and back.
TEST(RecordFamily, EveryKindRunsItsWholeLife)
{
    for (const Kind& k : kinds()) {
        // Failures inside the loop report the kind's name.
        SCOPED_TRACE(k.name);
        void* first = k.make();
        // ASSERT_NE returns from the whole test, so a failed make stops all kinds that follow.
        ASSERT_NE(first, nullptr);
        void* second = k.make();
        ASSERT_NE(second, nullptr);
        k.vary(second);
        void* keys[] = {first, second, first};
        const float times[] = {0, 0.5f, 1};
        // work starts as a copy of first and is then varied, so it differs from every key before
        // it is interpolated.
        void* work = k.copy(first);
        ASSERT_NE(work, nullptr);
        k.vary(work);
        EXPECT_EQ(k.interpolate(work, keys, times, 3, 7, 0), 1);
        // The second call runs on a record that already holds samples from the first call, with
        // another count and with clamping on.
        EXPECT_EQ(k.interpolate(work, keys, times, 3, 5, 1), 1) << "again, replacing the samples";
        EXPECT_EQ(k.set_sample(work, 2), 1);
        // Index 99 is beyond both counts passed above (7 and 5), and the call is still expected to
        // return 1.
        EXPECT_EQ(k.set_sample(work, 99), 1);
        // The target array holds a null entry and the record being worked on, so take-over must
        // skip nulls and accept sampled targets.
        void* targets[] = {first, nullptr, work};
        EXPECT_EQ(k.take_over(second, targets, 3), 1);
        EXPECT_EQ(k.take_over(second, targets, 0), 0);
        // A zero count and a null source must both return 0 without touching the targets.
        EXPECT_EQ(k.take_over(nullptr, targets, 3), 0);

        // A copy of a sampled record lives on after its source is gone.
        void* survivor = k.copy(work);
        ASSERT_NE(survivor, nullptr);
        // owned compares contents, not addresses. If the copy shared an owned part with work,
        // reading it after work is freed would trip the address sanitizer or change the string.
        const std::string before = k.owned(survivor);
        EXPECT_EQ(k.release(work), 1);
        EXPECT_EQ(k.owned(survivor), before);
        // again is copied before survivor is resampled and is freed after it, so each copy must
        // own its parts independently.
        void* again = k.copy(survivor);
        // Interpolating replaces the samples survivor inherited from work with four new ones.
        EXPECT_EQ(k.interpolate(survivor, keys, times, 3, 4, 0), 1);
        EXPECT_EQ(k.set_sample(survivor, 1), 1);
        EXPECT_EQ(k.release(survivor), 1);
        EXPECT_EQ(k.release(again), 1);
        EXPECT_EQ(k.release(first), 1);
        EXPECT_EQ(k.release(second), 1);
        // Null handling: release and set_sample return 0, and copy returns nullptr.
        EXPECT_EQ(k.release(nullptr), 0);
        EXPECT_EQ(k.copy(nullptr), nullptr);
        EXPECT_EQ(k.set_sample(nullptr, 0), 0);
    }
}

// Checks that take-over writes only into the targets. The source's raw bytes, including its
// pointer values, must stay identical, so even reallocating an owned list with equal contents
// fails.
TEST(RecordFamily, TakeOverNeverChangesTheSource)
{
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        void* source = k.make();
        void* target = k.make();
        ASSERT_NE(source, nullptr);
        ASSERT_NE(target, nullptr);
        k.vary(source);
        // Taking settings refreshes the source's follower offsets from its
        // values (they are derived state); a first take-over does that, and
        // from then on nothing of the source may change.
        void* scratch = k.make();
        void* first[] = {scratch};
        EXPECT_EQ(k.take_over(source, first, 1), 1);
        k.release(scratch);
        // The snapshot is taken after the first take-over, so only changes made by the second call
        // are caught.
        std::vector<unsigned char> bytes(k.size);
        std::memcpy(bytes.data(), source, k.size);
        const std::string owned = k.owned(source);
        void* targets[] = {target};
        EXPECT_EQ(k.take_over(source, targets, 1), 1);
        EXPECT_EQ(std::memcmp(bytes.data(), source, k.size), 0) << "the record's own fields";
        EXPECT_EQ(k.owned(source), owned) << "its lists, formulas and lights";
        // Release results are not checked here; the first test covers them.
        k.release(source);
        k.release(target);
    }
}

} // namespace
