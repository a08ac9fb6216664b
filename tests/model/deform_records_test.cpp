/*
 * Tests the HyperPatch, FFD and World deformation records against their constructors, lattice
 * sizing, keyed sampling, copying and take-over calls. A HyperPatch keeps a lattice and an equally
 * long offset list, and those can be rebuilt only while its first basis value lies in 1 to 4.
 * Interpolating over key records fills per-record samples, and set_sample then writes one of them
 * back into the points. Take-over pushes a source's flags, formulas or curves onto each target.
 * The helper values flattens a point list so two lists can be compared as plain float vectors.
 */
#include "model/deform_records.h"

#include "runtime/formula3d.h"
#include "runtime/memory.h"
#include "runtime/point_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Appends each point's x, y and z in list order, so n points give 3n floats. A null list gives an
// empty vector, which lets a missing list be compared without a crash.
std::vector<float> values(const PointList* list)
{
    std::vector<float> out;
    if (list)
        for (int i = 0; i < list->count; ++i)
            out.insert(out.end(), list->points[i], list->points[i] + 3);
    return out;
}

// A new record has basis 3, which gives 4 points per side and 4^3 = 64 points at steps of 1/3.
// Point 1 is (1/3, 0, 0) and point 4 is (0, 1/3, 0), which shows that x varies fastest.
TEST(HyperPatchRecord, NewLatticeIsTheUnitCubeInThirds)
{
    SD_HyperPatch* h = SD_hpatch_new();
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->type_name, "HyperPatch");
    EXPECT_EQ(h->basis[0].value, 3);
    ASSERT_EQ(h->lattice->count, 64);
    EXPECT_FLOAT_EQ(h->lattice->points[1][0], 1.0f / 3);
    EXPECT_FLOAT_EQ(h->lattice->points[1][1], 0);
    EXPECT_FLOAT_EQ(h->lattice->points[1][2], 0);
    EXPECT_FLOAT_EQ(h->lattice->points[4][0], 0);
    EXPECT_FLOAT_EQ(h->lattice->points[4][1], 1.0f / 3);
    EXPECT_FLOAT_EQ(h->lattice->points[4][2], 0);
    ASSERT_EQ(h->offsets->count, 64);
    // Every one of the 64 offsets starts at zero, and no samples exist until interpolation runs.
    EXPECT_EQ(values(h->offsets), std::vector<float>(64 * 3, 0));
    EXPECT_FLOAT_EQ(h->extent[0], 1);
    EXPECT_EQ(h->samples, nullptr);
    SD_hpatch_free(h);
}

// Independent of the reset's loops: point (i, j, k) at i + j(n+1) + k(n+1)^2.
TEST(HyperPatchRecord, LatticeOfEveryBasis)
{
    // For each basis n the side is n + 1, so n = 2 gives 27 points spaced 0.5 apart and n = 4
    // gives 125 points spaced 0.25 apart.
    for (int n = 1; n <= 4; ++n) {
        SD_HyperPatch* h = SD_hpatch_new();
        h->basis[0].value = n;
        ASSERT_EQ(SD_hpatch_resize_lattice(h), 1) << n;
        const int side = n + 1;
        ASSERT_EQ(h->lattice->count, side * side * side) << n;
        ASSERT_EQ(h->offsets->count, side * side * side) << n;
        for (int k = 0; k <= n; ++k)
            for (int j = 0; j <= n; ++j)
                for (int i = 0; i <= n; ++i) {
                    const float* p = h->lattice->points[i + j * side + k * side * side];
                    // A tolerance is used because the lattice holds floats, while i / n is
                    // computed in double.
                    EXPECT_NEAR(p[0], static_cast<double>(i) / n, 1e-6) << n << ": " << i << j << k;
                    EXPECT_NEAR(p[1], static_cast<double>(j) / n, 1e-6) << n << ": " << i << j << k;
                    EXPECT_NEAR(p[2], static_cast<double>(k) / n, 1e-6) << n << ": " << i << j << k;
                }
        EXPECT_EQ(values(h->offsets), std::vector<float>(side * side * side * 3, 0)) << n;
        SD_hpatch_free(h);
    }
}

// Basis values outside 1 to 4 make resize, reset and clear all return 0. The marked values at
// point 5 prove that neither list was written.
TEST(HyperPatchRecord, LatticeOnlyForBasesOneToFour)
{
    for (int n : {0, -1, 5, 100}) {
        SD_HyperPatch* h = SD_hpatch_new();
        h->lattice->points[5][0] = 9;
        h->offsets->points[5][0] = 7;
        const std::vector<float> lattice = values(h->lattice), offsets = values(h->offsets);
        h->basis[0].value = n;
        EXPECT_EQ(SD_hpatch_resize_lattice(h), 0) << n;
        EXPECT_EQ(SD_hpatch_reset_lattice(h), 0) << n;
        EXPECT_EQ(SD_hpatch_clear_offsets(h), 0) << n;
        EXPECT_EQ(values(h->lattice), lattice) << n;
        EXPECT_EQ(values(h->offsets), offsets) << n;
        SD_hpatch_free(h);
    }
    // A null record is rejected with 0 rather than dereferenced.
    EXPECT_EQ(SD_hpatch_resize_lattice(nullptr), 0);
}

// Reset and clear act only when the list length matches the basis, so a lattice read from a file
// with another count stays untouched until it is resized.
TEST(HyperPatchRecord, ResetAndClearWriteOnlyListsOfTheBasisSize)
{
    SD_HyperPatch* h = SD_hpatch_new();
    // A file's lattice of another size: the offsets follow it, zeroed.
    PointList* read = Points_new();
    for (int i = 0; i < 10; ++i) {
        const float p[3] = {static_cast<float>(i), 2, 3};
        Points_append(read, p);
    }
    // After put_lattice the offsets are rebuilt to the same count of 10, with all 30 floats zero.
    ASSERT_EQ(SD_hpatch_put_lattice(h, read), 1);
    EXPECT_EQ(h->offsets->count, 10);
    EXPECT_EQ(values(h->offsets), std::vector<float>(30, 0));
    h->offsets->points[2][1] = 4;
    const std::vector<float> lattice = values(h->lattice), offsets = values(h->offsets);
    // With 10 points against a basis of 3 (64 points), both calls return 0, and the offset of 4
    // set at point 2 survives.
    EXPECT_EQ(SD_hpatch_reset_lattice(h), 0);
    EXPECT_EQ(SD_hpatch_clear_offsets(h), 0);
    EXPECT_EQ(values(h->lattice), lattice);
    EXPECT_EQ(values(h->offsets), offsets);
    // Resizing brings both back to the Basis.
    EXPECT_EQ(SD_hpatch_resize_lattice(h), 1);
    EXPECT_EQ(h->lattice->count, 64);
    EXPECT_EQ(h->offsets->count, 64);
    SD_hpatch_free(h);
}

// Key a is the default lattice, and key b is the same lattice raised by 1 in z, at times 0 and 1.
// Four samples are taken, so sample 0 reproduces a and sample 3 reproduces b. Index 40 lies past
// the end and gives the same points as sample 3.
TEST(HyperPatchRecord, SampleIndexBeyondTheLastUsesTheLast)
{
    SD_HyperPatch* a = SD_hpatch_new();
    SD_HyperPatch* b = SD_hpatch_new();
    for (int i = 0; i < b->lattice->count; ++i)
        b->lattice->points[i][2] += 1;
    void* keys[] = {a, b};
    const float times[] = {0, 1};
    SD_HyperPatch* work = SD_hpatch_copy(a);
    ASSERT_EQ(SD_hpatch_interpolate(work, keys, times, 2, 4, 0), 1);
    EXPECT_EQ(work->sample_count, 4);
    ASSERT_EQ(SD_hpatch_set_sample(work, 3), 1);
    const std::vector<float> last = values(work->lattice);
    EXPECT_EQ(last, values(b->lattice));
    ASSERT_EQ(SD_hpatch_set_sample(work, 0), 1);
    EXPECT_EQ(values(work->lattice), values(a->lattice));
    ASSERT_EQ(SD_hpatch_set_sample(work, 40), 1);
    EXPECT_EQ(values(work->lattice), last);
    SD_hpatch_free(work);
    SD_hpatch_free(a);
    SD_hpatch_free(b);
}

// A fresh copy has no samples: setting one reports 0 and leaves the points.
TEST(DeformRecords, SampleWithoutSamplesChangesNothing)
{
    SD_HyperPatch* h = SD_hpatch_new();
    SD_HyperPatch* hc = SD_hpatch_copy(h);
    const std::vector<float> lattice = values(hc->lattice);
    EXPECT_EQ(SD_hpatch_set_sample(hc, 0), 0);
    EXPECT_EQ(SD_hpatch_set_sample(hc, 5), 0);
    EXPECT_EQ(values(hc->lattice), lattice);
    SD_hpatch_free(h);
    SD_hpatch_free(hc);

    // The same rule holds for FFD: with no samples, indices 0 and 3 both return 0 and the patch
    // points are unchanged.
    SD_FFD* f = SD_ffd_new();
    SD_FFD* fc = SD_ffd_copy(f);
    const std::vector<float> patch = values(fc->field.patch);
    EXPECT_EQ(SD_ffd_set_sample(fc, 0), 0);
    EXPECT_EQ(SD_ffd_set_sample(fc, 3), 0);
    EXPECT_EQ(values(fc->field.patch), patch);
    SD_ffd_free(f);
    SD_ffd_free(fc);
}

// Take-over copies deform_points and separator to each target. It rebuilds the target lattice only
// when the basis differs, so point 7 keeps its 42 while both records share basis 3.
TEST(HyperPatchRecord, TakeOverResizesOnlyForAnotherBasis)
{
    SD_HyperPatch* s = SD_hpatch_new();
    SD_HyperPatch* t = SD_hpatch_new();
    t->lattice->points[7][0] = 42;
    s->deform_points = 1;
    s->separator = 1;
    void* targets[] = {t};
    ASSERT_EQ(SD_hpatch_take_over(s, targets, 1), 1);
    EXPECT_EQ(t->deform_points, 1);
    EXPECT_EQ(t->separator, 1);
    EXPECT_FLOAT_EQ(t->lattice->points[7][0], 42) << "equal Basis keeps the target's lattice";

    // Basis 2 makes the target 3^3 = 27 points spaced 0.5 apart, so point 1 has x = 0.5.
    s->basis[0].value = 2;
    ASSERT_EQ(SD_hpatch_take_over(s, targets, 1), 1);
    EXPECT_EQ(t->basis[0].value, 2);
    EXPECT_EQ(t->lattice->count, 27);
    EXPECT_FLOAT_EQ(t->lattice->points[1][0], 0.5f);

    // A Basis no lattice can have: the target keeps its own.
    s->basis[0].value = 6;
    // Basis 6 has no lattice, so the call returns 0 and the target keeps its basis of 2 and its 27
    // points. A target count of 0 also returns 0.
    EXPECT_EQ(SD_hpatch_take_over(s, targets, 1), 0);
    EXPECT_EQ(t->basis[0].value, 2);
    EXPECT_EQ(t->lattice->count, 27);
    EXPECT_EQ(SD_hpatch_take_over(s, targets, 0), 0);
    SD_hpatch_free(s);
    SD_hpatch_free(t);
}

// A null formula evaluates to -999 instead of being dereferenced, so a missing formula fails the
// numeric checks rather than crashing the test.
double eval(SF3D_func* f, double x, double y, double z)
{
    return f ? SF3D_func_eval(x, y, z, f) : -999;
}

// A new FFD has bezier on, flag2 off, no x formula, a patch of 14 points whose last z is 1, and
// first.y equal to 1.
TEST(FFDRecord, Defaults)
{
    SD_FFD* f = SD_ffd_new();
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->type_name, "FFD");
    EXPECT_EQ(f->field.bezier, 1);
    EXPECT_EQ(f->field.flag2, 0);
    EXPECT_EQ(f->field.func_x, nullptr);
    ASSERT_EQ(f->field.patch->count, 14);
    EXPECT_FLOAT_EQ(f->field.patch->points[13][2], 1);
    EXPECT_FLOAT_EQ(f->field.first.y.value, 1);
    SD_ffd_free(f);
}

// The copy parses each formula again from its text instead of sharing the tree.
TEST(FFDRecord, CopiesRebuildTheirFormulasFromText)
{
    SD_FFD* f = SD_ffd_new();
    ASSERT_EQ(SD_field_set_formula(&f->field.func_x, "x+1"), 1);
    // The text now says something else than the parsed tree.
    Mem_free(f->field.func_x->text);
    f->field.func_x->text = Mem_strdup("y*2");
    // The copy reads "y*2", so (1, 3, 0) gives 6, while the source still runs its old tree for x+1
    // and gives 2. The copy's func_x is a separate object and is still usable after the source is
    // freed.
    SD_FFD* c = SD_ffd_copy(f);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->field.func_x, nullptr);
    EXPECT_NE(c->field.func_x, f->field.func_x);
    EXPECT_DOUBLE_EQ(eval(c->field.func_x, 1, 3, 0), 6);
    EXPECT_DOUBLE_EQ(eval(f->field.func_x, 1, 3, 0), 2);
    EXPECT_EQ(c->field.func_y, nullptr);
    SD_ffd_free(f);
    EXPECT_DOUBLE_EQ(eval(c->field.func_x, 2, 1, 0), 2) << "the copy outlives its source";
    SD_ffd_free(c);
}

// With bezier off on both keys, interpolating three samples and selecting the last one moves a's
// patch point 0 to b's 5 and first.x to 3. The z formula of b is not carried over, so a's func_z
// stays null.
TEST(FFDRecord, PatchPointsAnimateWithoutBezierFormulasDoNot)
{
    SD_FFD* a = SD_ffd_new();
    SD_FFD* b = SD_ffd_new();
    a->field.bezier = 0;
    b->field.bezier = 0;
    ASSERT_EQ(SD_field_set_formula(&b->field.func_z, "z*3"), 1);
    b->field.patch->points[0][0] = 5;
    b->field.first.x.value = 3;
    void* keys[] = {a, b};
    const float times[] = {0, 1};
    ASSERT_EQ(SD_ffd_interpolate(a, keys, times, 2, 3, 0), 1);
    ASSERT_EQ(SD_ffd_set_sample(a, 2), 1);
    EXPECT_FLOAT_EQ(a->field.patch->points[0][0], 5);
    EXPECT_FLOAT_EQ(a->field.first.x.value, 3);
    EXPECT_EQ(a->field.func_z, nullptr);
    SD_ffd_free(a);
    SD_ffd_free(b);
}

TEST(FFDRecord, TakeOverGivesFormulasAndFlags)
{
    SD_FFD* s = SD_ffd_new();
    SD_FFD* t = SD_ffd_new();
    ASSERT_EQ(SD_field_set_formula(&s->field.func_y, "x*y"), 1);
    s->field.flag2 = 1;
    s->separator = 1;
    s->deform_points = 1;
    s->field.patch->points[0][0] = 8;
    // The target list holds a null entry and the source itself, and the call still returns 1 while
    // updating t.
    void* targets[] = {nullptr, t, s};
    ASSERT_EQ(SD_ffd_take_over(s, targets, 3), 1);
    EXPECT_EQ(t->field.flag2, 1);
    EXPECT_EQ(t->separator, 1);
    EXPECT_EQ(t->deform_points, 1);
    // The target gets its own formula object built from "x*y", so (2, 3, 0) gives 6. Its patch
    // points keep their default, where point 0 has x = -1.
    ASSERT_NE(t->field.func_y, nullptr);
    EXPECT_NE(t->field.func_y, s->field.func_y);
    EXPECT_DOUBLE_EQ(eval(t->field.func_y, 2, 3, 0), 6);
    EXPECT_FLOAT_EQ(t->field.patch->points[0][0], -1) << "patch points stay";
    SD_ffd_free(s);
    SD_ffd_free(t);
}

// A new World has light (0, 0, 1) and gravitation (0, 0, -1) as constant formulas, the same for
// every x tried. Both scale curves are the three points (0,1,0), (0.5,1,0) and (1,1,0).
TEST(WorldRecord, DefaultFieldsPointUpAndDown)
{
    SD_World* w = SD_world_new();
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->type_name, "World");
    for (double x : {-1.0, 0.0, 2.5}) {
        EXPECT_DOUBLE_EQ(eval(w->light.func_x, x, 1, 2), 0);
        EXPECT_DOUBLE_EQ(eval(w->light.func_y, x, 1, 2), 0);
        EXPECT_DOUBLE_EQ(eval(w->light.func_z, x, 1, 2), 1);
        EXPECT_DOUBLE_EQ(eval(w->gravitation.func_x, x, 1, 2), 0);
        EXPECT_DOUBLE_EQ(eval(w->gravitation.func_y, x, 1, 2), 0);
        EXPECT_DOUBLE_EQ(eval(w->gravitation.func_z, x, 1, 2), -1);
    }
    EXPECT_STREQ(w->gravitation.func_z->text, "-1.0");
    const float curve[3][3] = {{0, 1, 0}, {0.5f, 1, 0}, {1, 1, 0}};
    for (const SD_FlatCurve* c : {&w->light_scale, &w->gravi_scale}) {
        ASSERT_EQ(c->points->count, 3);
        for (int i = 0; i < 3; ++i)
            for (int a = 0; a < 3; ++a)
                EXPECT_FLOAT_EQ(c->points->points[i][a], curve[i][a]);
    }
    SD_world_free(w);
}

// Take-over gives the target its own copy of the source's curve points, carrying the 0.25, and a
// gravitation x formula that returns its input. The light formula, which the source did not
// change, still gives 1 in z.
TEST(WorldRecord, TakeOverReplacesCurvesAndFormulas)
{
    SD_World* s = SD_world_new();
    SD_World* t = SD_world_new();
    s->light_scale.points->points[1][1] = 0.25f;
    ASSERT_EQ(SD_field_set_formula(&s->gravitation.func_x, "x"), 1);
    void* targets[] = {t};
    ASSERT_EQ(SD_world_take_over(s, targets, 1), 1);
    EXPECT_FLOAT_EQ(t->light_scale.points->points[1][1], 0.25f);
    EXPECT_NE(t->light_scale.points, s->light_scale.points);
    EXPECT_DOUBLE_EQ(eval(t->gravitation.func_x, 4, 0, 0), 4);
    EXPECT_DOUBLE_EQ(eval(t->light.func_z, 0, 0, 0), 1);
    SD_world_free(s);
    SD_world_free(t);
}

} // namespace
