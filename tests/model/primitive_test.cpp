// The component primitive: kinds, profile points and their buffers, the
// name setters, take-over, and the primitive and start-up tables.
#include "model/primitive.h"

#include "model/key_sampling.h"
#include "model/material.h"
#include "model/name_table.h"
#include "model/start_tables.h"
#include "model/value_line.h"
#include "runtime/point_list.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

namespace {

using PrimPtr = std::unique_ptr<SD_Primitive, int (*)(SD_Primitive*)>;

// Wraps SD_primitive_new in a unique_ptr freed by SD_primitive_free. A refused kind gives an empty
// pointer, and unique_ptr calls no deleter on null.
PrimPtr make(const char* kind = "Undefined")
{
    return PrimPtr(SD_primitive_new(kind), SD_primitive_free);
}

// A primitive of a kind with n points, its profile made afresh.
PrimPtr of_kind(const char* kind, int n)
{
    // Starts from an Undefined primitive and sets the point count before the kind. The profile and
    // its buffers are built when set_type changes the kind, and setting the kind a primitive
    // already has rebuilds nothing, as ProfileEdgeCases shows.
    PrimPtr p = make();
    p->points[0].value = n;
    EXPECT_EQ(SD_primitive_set_type(p.get(), kind), 1);
    return p;
}

// Points the colour definitions at small files from the test data and unsets SV_PRIMITIV_DEF, so
// the primitive table holds only the built-in kinds. Table messages go to stdout, which is
// captured and dropped. A failed ASSERT returns only from this helper, so the calling test goes
// on. Later calls keep the tables already made (see StartTables), so changes to these variables
// after the first call need not take effect.
void tables_for_tests()
{
    setenv("SYLVO_COLOR_DEF", sylvo_test::source_path("tests/model/data/primitive_colors.txt").c_str(), 1);
    setenv("XCOLOR_DEF", sylvo_test::source_path("tests/model/data/rgb_small.txt").c_str(), 1);
    unsetenv("SV_PRIMITIV_DEF");
    testing::internal::CaptureStdout();
    ASSERT_EQ(SD_tables_create(), 1);
    testing::internal::GetCapturedStdout();
}

// Stands in for a node that holds a primitive pointer. The leading double puts the pointer at a
// nonzero offset, so take_over and interpolate must find it through the offset they are given.
struct FakeNode {
    double before;
    SD_Primitive* primitive;
};

TEST(Primitive, NewHasTheDefaultsAndAProfile)
{
    PrimPtr p = make();
    ASSERT_TRUE(p);
    EXPECT_STREQ(p->kind_name, "Undefined");
    EXPECT_EQ(p->kind_index, 0);
    EXPECT_STREQ(p->color_name, "");
    EXPECT_STREQ(p->texture_file, "");
    EXPECT_EQ(p->simple_triangulation, 1);
    EXPECT_EQ(p->deformable, 1);
    EXPECT_EQ(p->new_alpha_def, 1);
    EXPECT_EQ(p->separator, 0);
    EXPECT_EQ(p->attractor_mode, -1);
    EXPECT_FLOAT_EQ(p->radius, 0.1f);
    ASSERT_NE(p->material, nullptr);
    ASSERT_NE(p->transform, nullptr);
    EXPECT_EQ(p->transform->not_identity, 0);
    EXPECT_EQ(p->color_spline, nullptr);
    // Three points along x for a kind other than Tube.
    ASSERT_EQ(p->profile->count, 3);
    // The default profile of three points runs along x at -0.45, 0 and 0.45.
    EXPECT_FLOAT_EQ(p->profile->points[0][0], -0.45f);
    EXPECT_FLOAT_EQ(p->profile->points[1][0], 0.0f);
    EXPECT_FLOAT_EQ(p->profile->points[2][0], 0.45f);
    // Point buffers hold one entry more than the profile, so 3 points give 4.
    EXPECT_EQ(p->point_buffer_count, 4);
    // Refused: a kind name that does not fit.
    EXPECT_EQ(SD_primitive_new("a_kind_name_of_thirty_letters_"), nullptr);
}

TEST(Primitive, KindIndices)
{
    struct Case {
        const char* name;
        int index;
    };
    // Lookup is exact and case-sensitive: "tube" misses Tube. Every miss, the empty name and null
    // all give index 0, the same as Undefined.
    const Case cases[] = {{"Undefined", 0}, {"Square", 1}, {"Tube", 8},      {"Area", 9},
                          {"Triangle2", 19}, {"tube", 0},  {"NoSuchKind", 0}, {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(SD_primitive_kind_index(c.name), c.index) << c.name;
    EXPECT_EQ(SD_primitive_kind_index(nullptr), 0);
    // Of kinds 10 to 12, only index 12 is flagged as taking a texture.
    EXPECT_EQ(SD_primitive_kinds[10].texture, 0);
    EXPECT_EQ(SD_primitive_kinds[11].texture, 0);
    EXPECT_EQ(SD_primitive_kinds[12].texture, 1);

    PrimPtr p = make();
    // Valid indices run from 0 to 19, with Triangle2 the last. 20 and -1 are refused with 0 and
    // leave the name and index as they were.
    ASSERT_EQ(SD_primitive_set_kind_index(p.get(), 4), 1);
    EXPECT_STREQ(p->kind_name, "Sphere");
    EXPECT_EQ(p->kind_index, 4);
    EXPECT_EQ(SD_primitive_set_kind_index(p.get(), 20), 0);
    EXPECT_EQ(SD_primitive_set_kind_index(p.get(), -1), 0);
    EXPECT_STREQ(p->kind_name, "Sphere");
    // A name outside the list keeps index 0 and has no builder.
    ASSERT_EQ(SD_primitive_set_type(p.get(), "Spiral"), 1);
    EXPECT_EQ(p->kind_index, 0);
    EXPECT_EQ(p->builder, nullptr);
}

TEST(Primitive, ProfileEdgeCases)
{
    // A Tube with one point: the small point in both lists.
    PrimPtr tube = of_kind("Tube", 1);
    for (const PointList* l : {tube->profile, tube->profile_rest}) {
        ASSERT_EQ(l->count, 1);
        for (int a = 0; a < 3; ++a)
            EXPECT_FLOAT_EQ(l->points[0][a], 0.001f);
    }
    // Another kind with one point: the origin.
    PrimPtr one = of_kind("Square", 1);
    ASSERT_EQ(one->profile->count, 1);
    EXPECT_EQ(one->profile->points[0][0], 0);

    // Setting the current kind again changes nothing, not even a profile
    // that the default would replace.
    PrimPtr p = of_kind("Tube", 8);
    p->profile->points[2][0] = 7;
    PointList* before = p->profile;
    ASSERT_EQ(SD_primitive_set_type(p.get(), "Tube"), 1);
    EXPECT_EQ(p->profile, before);
    EXPECT_EQ(p->profile->points[2][0], 7);

    // With 5 points or more an existing profile is resampled, below that
    // the defaults come back.
    p->points[0].value = 12;
    ASSERT_EQ(SD_primitive_prepare_points(p.get()), 1);
    EXPECT_EQ(p->profile->count, 12);
    EXPECT_EQ(p->profile_rest->count, 12);
    // 12 profile points give 13 buffer entries.
    EXPECT_EQ(p->point_buffer_count, 13);
    p->profile->points[0][1] = 9;
    p->points[0].value = 3;
    ASSERT_EQ(SD_primitive_prepare_points(p.get()), 1);
    ASSERT_EQ(p->profile->count, 3);
    // Three points bring back the default Tube profile, whose first point sits at (0, 0.5) on the
    // half-unit circle, so the 9 written into the old profile is gone.
    EXPECT_NEAR(p->profile->points[0][1], 0.5, 1e-6);
}

TEST(Primitive, SizeBuffersByKind)
{
    // of_kind has already filled the Area buffers from the default profile. The y values are then
    // rewritten and alloc_point_buffers is called again, so the sizes checked below come from the
    // new profile: each size is its point's y and each second value is 0.
    PrimPtr area = of_kind("Area", 6);
    for (int i = 0; i < 6; ++i)
        area->profile->points[i][1] = 0.1f * (i + 1);
    ASSERT_EQ(SD_primitive_alloc_point_buffers(area.get()), 1);
    ASSERT_EQ(area->point_buffer_count, 7);
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(area->point_sizes[i], 0.1f * (i + 1));
        EXPECT_EQ(area->point_second[i], 0);
    }
    EXPECT_EQ(area->point_sizes[6], 1e10f);

    // A Sphere's sizes are laid out differently: 1e10 comes first and zeros follow, still one
    // entry more than its 6 points.
    PrimPtr sphere = of_kind("Sphere", 6);
    ASSERT_EQ(sphere->point_buffer_count, 7);
    EXPECT_EQ(sphere->point_sizes[0], 1e10f);
    for (int i = 1; i < 7; ++i)
        EXPECT_EQ(sphere->point_sizes[i], 0);
}

// The default Tube profile lies on the circle of radius 0.5, in order, and
// its size buffer holds each point's diameter.
TEST(PrimitiveProperties, DefaultTubeProfileIsAHalfUnitCircle)
{
    // A fixed seed keeps the 50 rounds the same on every run. n starts at 2 because the one-point
    // Tube is the special case covered in ProfileEdgeCases.
    std::mt19937 rng(3);
    for (int round = 0; round < 50; ++round) {
        const int n = std::uniform_int_distribution<int>(2, 200)(rng);
        SCOPED_TRACE(n);
        PrimPtr p = of_kind("Tube", n);
        for (const PointList* l : {p->profile, p->profile_rest}) {
            ASSERT_EQ(l->count, n);
            for (int i = 0; i < n; ++i) {
                double x = l->points[i][0], y = l->points[i][1];
                // Each point lies at distance 0.5 from the origin and in the z = 0 plane.
                ASSERT_NEAR(std::hypot(x, y), 0.5, 1e-6);
                ASSERT_EQ(l->points[i][2], 0);
                // Clockwise from (0, 0.5): the angle from +y grows by 2 pi / n.
                double a = std::atan2(x, y);
                // atan2(x, y) measures from +y towards +x in (-pi, pi], so negative angles are
                // moved up by 2 pi before comparing with 2 pi i / n. For n = 4, point 1 is (0.5,
                // 0) at pi / 2; point 3 is (-0.5, 0), where atan2 gives -pi / 2, moved to 3 pi /
                // 2.
                if (a < -1e-6)
                    a += 2 * M_PI;
                ASSERT_NEAR(a, 2 * M_PI * i / n, 1e-5);
            }
        }
        ASSERT_EQ(p->point_buffer_count, n + 1);
        for (int i = 0; i < n; ++i) {
            double x = p->profile->points[i][0], y = p->profile->points[i][1];
            // A size is twice the point's distance from the origin, so 1.0 for every point of the
            // default profile.
            ASSERT_NEAR(p->point_sizes[i], 2 * std::sqrt(x * x + y * y), 1e-6);
        }
        ASSERT_EQ(p->point_sizes[n], 1e10f);
    }
}

TEST(Primitive, TextureFilesAndNames)
{
    PrimPtr p = make();
    // A 199-character file name is stored, while a 200-character one is refused with 0 and the
    // previous file is kept.
    const std::string long_name(200, 'a');
    const std::string fits(199, 'b');
    struct Case {
        const char* text;
        int result;
        const char* stored;
    };
    // A file is set first so that the "Default" case has one to clear. "Default", "" and null each
    // store the empty string and still return 1.
    ASSERT_EQ(SD_primitive_set_texture_file(p.get(), "bark.ppm"), 1);
    const Case cases[] = {
        {"Default", 1, ""},        {"bark.ppm", 1, "bark.ppm"}, {"", 1, ""},
        {"leaf.ppm", 1, "leaf.ppm"}, {nullptr, 1, ""},         {fits.c_str(), 1, fits.c_str()},
        {long_name.c_str(), 0, fits.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(SD_primitive_set_texture_file(p.get(), c.text), c.result);
        EXPECT_STREQ(p->texture_file, c.stored);
    }
    EXPECT_EQ(SD_primitive_set_texture_name(p.get(), "bark"), 1);
    // A 200-character texture name is refused too, leaving "bark".
    EXPECT_EQ(SD_primitive_set_texture_name(p.get(), long_name.c_str()), 0);
    EXPECT_STREQ(p->texture_name, "bark");
    // A texture file of its own name is no copy onto itself.
    EXPECT_EQ(SD_primitive_set_texture_file(p.get(), p->texture_file), 1);
    EXPECT_STREQ(p->texture_file, fits.c_str());

    SD_primitive_set_texture_frames(p.get(), 12);
    SD_primitive_set_texture_frame_offset(p.get(), 3);
    p->texture_animation = 4;
    p->texture_handler = 2;
    p->texture_scale_s[0].value = 5;
    PrimPtr q = make();
    // copy_texture carries the name, frame count and offset, animation, handler and the s scale
    // value from p into q.
    ASSERT_EQ(SD_primitive_copy_texture(q.get(), p.get()), 1);
    EXPECT_STREQ(q->texture_name, "bark");
    EXPECT_EQ(q->texture_frames, 12);
    EXPECT_EQ(q->texture_frame_offset, 3);
    EXPECT_EQ(q->texture_animation, 4);
    EXPECT_EQ(q->texture_handler, 2);
    EXPECT_FLOAT_EQ(q->texture_scale_s[0].value, 5);

    // After the reset the name reads "Default", the file goes back to the empty string, and every
    // count returns to 0.
    ASSERT_EQ(SD_primitive_reset_texture(p.get()), 1);
    EXPECT_STREQ(p->texture_name, "Default");
    EXPECT_STREQ(p->texture_file, "");
    EXPECT_EQ(p->texture_frames, 0);
    EXPECT_EQ(p->texture_frame_offset, 0);
    EXPECT_EQ(p->texture_animation, 0);
    // Each FValue of the texture scales records its own byte offset inside SD_Primitive. The reset
    // must leave those offsets as they are, here checked for the second member of texture_scale_t.
    EXPECT_EQ(p->texture_scale_t[1].offset, static_cast<int>(offsetof(SD_Primitive, texture_scale_t) + sizeof(FValue)));
}

TEST(Primitive, NamesThatDoNotFitAreRefused)
{
    // The tables must exist first, since set_color looks the name up in the colour table to fill
    // color_entry.
    tables_for_tests();
    PrimPtr p = make();
    const std::string thirty(30, 'c');
    ASSERT_EQ(SD_primitive_set_color(p.get(), "bark"), 1);
    EXPECT_STREQ(p->color_name, "bark");
    EXPECT_STREQ(p->color_entry, "Brown");
    // A 30-letter name is refused for colour and kind alike, with 0 and the old name kept. A null
    // colour is refused too.
    EXPECT_EQ(SD_primitive_set_color(p.get(), thirty.c_str()), 0);
    EXPECT_STREQ(p->color_name, "bark");
    EXPECT_EQ(SD_primitive_set_type(p.get(), thirty.c_str()), 0);
    EXPECT_STREQ(p->kind_name, "Undefined");
    EXPECT_EQ(SD_primitive_set_color(p.get(), nullptr), 0);
}

TEST(Primitive, ColourNamesAndEntries)
{
    tables_for_tests();
    PrimPtr p = make();
    struct Case {
        const char* name;
        const char* stored;
        const char* entry;
    };
    // "Default" stores an empty name with the entry White. A name missing from the table is stored
    // as given but also gets White, and "Xsnow" is its own entry.
    const Case cases[] = {
        {"Default", "", "White"},
        {"bark", "bark", "Brown"},
        {"Xsnow", "Xsnow", "Xsnow"},
        {"nosuchcolour", "nosuchcolour", "White"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SD_primitive_set_color(p.get(), c.name), 1);
        EXPECT_STREQ(p->color_name, c.stored);
        EXPECT_STREQ(p->color_entry, c.entry);
    }
    // assoc_color changes only the entry: the name set last stays, while the entry becomes bark's
    // Brown.
    ASSERT_EQ(SD_primitive_assoc_color(p.get(), "bark"), 1);
    EXPECT_STREQ(p->color_name, "nosuchcolour");
    EXPECT_STREQ(p->color_entry, "Brown");
    // The builder comes from the primitive table.
    ASSERT_EQ(SD_primitive_set_type(p.get(), "Cone"), 1);
    EXPECT_STREQ(p->builder, "Cone");
}

TEST(Primitive, TakeOverCopiesTheSettingsIntoEveryOtherPrimitive)
{
    // Every setting changed on s below is checked on t afterwards, except alpha, which is set on t
    // itself and must survive.
    PrimPtr s = of_kind("Cone", 3);
    PrimPtr t = make();
    s->separator = 1;
    s->deformable = 0;
    s->texture_mode = SD_TEX_UVW | SD_TEX_STEREO;
    s->profile_flags = SD_PROFILE_FLAT;
    s->use_gfx_color = 1;
    s->radius = 0.7f;
    std::strcpy(s->color_name, "bark");
    std::strcpy(s->texture_file, "bark.ppm");
    SD_material_set_alpha(s->material, 0.25f);
    s->color_spline = Curve3_new();
    s->points2[0].value = 50;
    s->resolution[0].value = 40;
    s->transform->translate.x.min = -80;
    t->alpha[0].value = 0.5f;
    // The list holds the target, the source itself and a node whose primitive is null, and the
    // call must still return 1.
    FakeNode nodes[3] = {{0, t.get()}, {0, s.get()}, {0, nullptr}};
    void* ptrs[3] = {&nodes[0], &nodes[1], &nodes[2]};
    // The third argument is the byte offset of the primitive pointer inside each node; the fourth
    // is the number of nodes.
    ASSERT_EQ(SD_primitive_take_over(s.get(), ptrs, offsetof(FakeNode, primitive), 3), 1);
    EXPECT_STREQ(t->kind_name, "Cone");
    EXPECT_EQ(t->kind_index, 7);
    EXPECT_EQ(t->separator, 1);
    EXPECT_EQ(t->deformable, 0);
    EXPECT_EQ(t->texture_mode, SD_TEX_UVW | SD_TEX_STEREO);
    EXPECT_EQ(t->profile_flags, SD_PROFILE_FLAT);
    EXPECT_FLOAT_EQ(t->radius, 0.7f);
    EXPECT_STREQ(t->color_name, "bark");
    EXPECT_STREQ(t->texture_file, "bark.ppm");
    // The material and colour curve are copied into new objects, so freeing both primitives at the
    // end frees each object once.
    EXPECT_NE(t->material, s->material);
    EXPECT_FLOAT_EQ(SD_material_alpha(t->material), 0.25f);
    ASSERT_NE(t->color_spline, nullptr);
    EXPECT_NE(t->color_spline, s->color_spline);
    EXPECT_EQ(t->points2[0].value, 50);
    EXPECT_FLOAT_EQ(t->resolution[0].value, 40);
    EXPECT_FLOAT_EQ(t->alpha[0].value, 0.5f); // adopted: own value kept
    EXPECT_FLOAT_EQ(t->transform->translate.x.min, -80);
    // A count of 0 or a null source is refused with 0.
    EXPECT_EQ(SD_primitive_take_over(s.get(), ptrs, offsetof(FakeNode, primitive), 0), 0);
    EXPECT_EQ(SD_primitive_take_over(nullptr, ptrs, offsetof(FakeNode, primitive), 3), 0);
}

// Three keys of one primitive animated over their profiles and materials.
struct Keys {
    // Three fresh primitives are the keys. The first one also receives the interpolated samples.
    PrimPtr k[3] = {make(), make(), make()};
    FakeNode nodes[3];
    void* ptrs[3];
    float times[3] = {0, 0.5f, 1};
    Keys(const char* kind, int points0, int points2)
    {
        // These are the point counts for the keys at times 0, 0.5 and 1: the two ends as given and
        // their mean in between. For Keys("Area", 4, 8) that is 4, 6 and 8.
        const int n[3] = {points0, (points0 + points2) / 2, points2};
        for (int i = 0; i < 3; ++i) {
            // The kind is set with at least 5 points, so counts 4, 6 and 8 give 5, 6 and 8 at
            // first. The count and profile are then cut to the wanted length below.
            k[i]->points[0].value = n[i] < 5 ? 5 : n[i];
            SD_primitive_set_type(k[i].get(), kind);
            // A profile of its own length, so that prepare keeps it.
            k[i]->points[0].value = n[i];
            Points_resample(k[i]->profile, n[i], 0);
            Points_resample(k[i]->profile_rest, n[i], 0);
            SD_primitive_alloc_point_buffers(k[i].get());
            nodes[i] = {0, k[i].get()};
            ptrs[i] = &nodes[i];
        }
    }
    // Interpolates the three keys into n samples held by the first key, with the last argument 0.
    int interpolate(int n) { return SD_primitive_interpolate(k[0].get(), ptrs, times, offsetof(FakeNode, primitive), 3, n, 0); }
};

TEST(Primitive, ProfileAnimatesOnlyWithItsFlags)
{
    Keys keys("Area", 4, 8);
    ASSERT_EQ(keys.interpolate(5), 1);
    // With no profile flags, interpolation succeeds but keeps no profile samples.
    EXPECT_EQ(keys.k[0]->profile_samples, nullptr);
    for (int i = 0; i < 3; ++i)
        keys.k[i]->profile_flags = SD_PROFILE_APPLY;
    ASSERT_EQ(keys.interpolate(5), 1);
    ASSERT_EQ(keys.k[0]->profile_sample_count, 5);
    // Sample 4 of 5 lies at time 1, so the profile takes the 8 points of the last key.
    ASSERT_EQ(SD_primitive_set_sample(keys.k[0].get(), 4), 1);
    EXPECT_EQ(keys.k[0]->profile->count, 8);
    // ApplyProfil rebuilds the buffers for the sampled profile.
    EXPECT_EQ(keys.k[0]->point_buffer_count, 9);
}

// With ApplyProfil3D alone a sample of another length leaves the buffers as
// they were; copies then take no more of them than they hold.
TEST(Primitive, CopyOfAProfileLongerThanItsBuffers)
{
    Keys keys("Area", 4, 8);
    for (int i = 0; i < 3; ++i)
        keys.k[i]->profile_flags = SD_PROFILE_APPLY_3D;
    // With SD_PROFILE_APPLY_3D alone, the sampled profile of 8 points comes in while the buffers
    // keep the 5 entries made for the first key's 4 points.
    ASSERT_EQ(keys.interpolate(5), 1);
    ASSERT_EQ(SD_primitive_set_sample(keys.k[0].get(), 4), 1);
    ASSERT_EQ(keys.k[0]->profile->count, 8);
    ASSERT_EQ(keys.k[0]->point_buffer_count, 5);
    // SD_primitive_copy sizes the copy's buffers from its profile: 8 points give 9 entries, each
    // size being the point's y as for any Area.
    PrimPtr copy(SD_primitive_copy(keys.k[0].get()), SD_primitive_free);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->profile->count, 8);
    ASSERT_EQ(copy->point_buffer_count, 9);
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(copy->point_sizes[i], copy->profile->points[i][1]);
    EXPECT_EQ(copy->point_sizes[8], 1e10f);
    PrimPtr other = make();
    // take_points likewise gives 9 entries, sized from the profile rather than the source's 5
    // buffers.
    ASSERT_EQ(SD_primitive_take_points(other.get(), keys.k[0].get()), 1);
    EXPECT_EQ(other->point_buffer_count, 9);
}

TEST(Primitive, MaterialAnimatesWhenUsedAndAnimated)
{
    Keys keys("Sphere", 3, 3);
    const float alphas[3] = {0.2f, 0.4f, 0.6f};
    // Every key has use_gfx_color and anim_gfx_color set, and only the material alpha differs,
    // from 0.2 to 0.6.
    for (int i = 0; i < 3; ++i) {
        keys.k[i]->use_gfx_color = 1;
        keys.k[i]->anim_gfx_color = 1;
        SD_material_set_alpha(keys.k[i]->material, alphas[i]);
    }
    ASSERT_EQ(keys.interpolate(3), 1);
    // With 3 samples at times 0, 0.5 and 1, sample 2 gives the last key's 0.6 and sample 1 the
    // middle key's 0.4.
    ASSERT_EQ(SD_primitive_set_sample(keys.k[0].get(), 2), 1);
    EXPECT_NEAR(SD_material_alpha(keys.k[0]->material), 0.6f, 1e-5);
    ASSERT_EQ(SD_primitive_set_sample(keys.k[0].get(), 1), 1);
    EXPECT_NEAR(SD_material_alpha(keys.k[0]->material), 0.4f, 1e-5);
}

TEST(Primitive, TransformInstalledCarriesThePrimitivesBit)
{
    PrimPtr p = make();
    SD_Transform* t = SD_transform_pair_new();
    // Installing the pair sets owner_flags to 12, checked here on translate.y. A null transform is
    // refused and the installed one stays.
    ASSERT_EQ(SD_primitive_set_transform(p.get(), t), 1);
    EXPECT_EQ(p->transform, t);
    EXPECT_EQ(t->translate.y.owner_flags, 12);
    EXPECT_EQ(SD_primitive_set_transform(p.get(), nullptr), 0);
    EXPECT_EQ(p->transform, t);
}

// ---------------------------------------------------------------- tables

struct TableRead {
    // Pairs the table with what its creation printed.
    SD_NameTable* table;
    std::string out;
};

TableRead read_table(const char* file)
{
    // A null file unsets SV_PRIMITIV_DEF so only the built-in kinds go in. stdout is captured
    // because read errors are printed there.
    if (file)
        setenv("SV_PRIMITIV_DEF", file, 1);
    else
        unsetenv("SV_PRIMITIV_DEF");
    testing::internal::CaptureStdout();
    SD_NameTable* t = SD_primitive_table_create();
    return {t, testing::internal::GetCapturedStdout()};
}

TEST(PrimitiveTable, EveryKindMapsToItself)
{
    TableRead r = read_table(nullptr);
    ASSERT_NE(r.table, nullptr);
    // The 20 built-in kinds give 20 entries. Undefined is present with a null value, and every
    // other kind maps to its own name.
    EXPECT_EQ(SD_nametable_count(r.table), 20);
    EXPECT_TRUE(SD_nametable_contains(r.table, "Undefined"));
    EXPECT_EQ(SD_nametable_find(r.table, "Undefined"), nullptr);
    for (int i = 1; i < SD_PRIMITIVE_KIND_COUNT; ++i)
        EXPECT_STREQ(SD_nametable_find(r.table, SD_primitive_kinds[i].name), SD_primitive_kinds[i].name);
    SD_nametable_free(r.table);
    // A file that does not open adds nothing and is no failure.
    r = read_table("/nonexistent/primitives.txt");
    ASSERT_NE(r.table, nullptr);
    EXPECT_EQ(SD_nametable_count(r.table), 20);
    EXPECT_EQ(r.out, "");
    SD_nametable_free(r.table);
}

TEST(PrimitiveTable, FilePairsAreAdded)
{
    TableRead r = read_table(sylvo_test::source_path("tests/model/data/primitive_table.txt").c_str());
    ASSERT_NE(r.table, nullptr);
    EXPECT_EQ(r.out, "");
    // The data file raises the count from 20 to 23, mapping Spiral and Knot to their class names.
    EXPECT_EQ(SD_nametable_count(r.table), 23);
    EXPECT_STREQ(SD_nametable_find(r.table, "Spiral"), "SpiralClass");
    EXPECT_STREQ(SD_nametable_find(r.table, "Knot"), "KnotClass");
    // The built-in pair comes first and is the one found.
    EXPECT_STREQ(SD_nametable_find(r.table, "Sphere"), "Sphere");
    SD_nametable_free(r.table);
}

TEST(PrimitiveTable, FailingFilesGiveNoTable)
{
    const std::string dir = sylvo_test::scratch_dir();
    const std::string bad = sylvo_test::source_path("tests/model/data/primitive_table_bad.txt");
    const std::string cut = dir + "/cut.txt";
    {
        // One line longer than the tokenizer's line buffer.
        FILE* f = std::fopen(cut.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("Spiral SpiralClass\n", f);
        // These 600000 characters have no line break until the last pair.
        std::fputs(std::string(600000, 'x').c_str(), f);
        std::fputs("\nKnot KnotClass\n", f);
        std::fclose(f);
    }
    // The broken data file and the overlong line both give a null table and the same printed
    // error, with the file name in angle brackets.
    for (const std::string& file : {bad, cut}) {
        SCOPED_TRACE(file);
        TableRead r = read_table(file.c_str());
        EXPECT_EQ(r.table, nullptr);
        EXPECT_NE(r.out.find("Error while reading primitiv-table from file  <" + file + ">\n"), std::string::npos)
            << r.out;
    }
    // An odd word at the end gets the empty value, as in every pairs file.
    const std::string odd = dir + "/odd.txt";
    FILE* f = std::fopen(odd.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("Spiral SpiralClass Knot\n", f);
    std::fclose(f);
    TableRead r = read_table(odd.c_str());
    ASSERT_NE(r.table, nullptr);
    // Knot is the third word, with no partner, so it is stored with an empty value and the table
    // is still made.
    EXPECT_STREQ(SD_nametable_find(r.table, "Knot"), "");
    SD_nametable_free(r.table);
}

TEST(StartTables, MadeOnceAndKept)
{
    tables_for_tests();
    // The pointer is kept to check that a second create returns 1 and hands out the same table.
    SD_NameTable* primitives = SD_primitive_table();
    ASSERT_NE(SD_function_table(), nullptr);
    ASSERT_NE(SD_color_table(), nullptr);
    ASSERT_NE(primitives, nullptr);
    ASSERT_NE(SD_type_table(), nullptr);
    // Instance maps to itself in the type table, and bark maps to Brown in the colour table read
    // from the test colour file.
    EXPECT_STREQ(SD_nametable_find(SD_type_table(), "Instance"), "Instance");
    EXPECT_STREQ(SD_nametable_find(SD_color_table(), "bark"), "Brown");
    ASSERT_EQ(SD_tables_create(), 1);
    EXPECT_EQ(SD_primitive_table(), primitives);
    // The model file reads its shaping functions from the same table.
    EXPECT_EQ(model_function_table(), SD_function_table());
}

TEST(StartTables, AFailingTableEndsTheProgram)
{
    // "threadsafe" runs the statement in a fresh run of the test binary rather than a fork. A
    // forked child would inherit tables already made by earlier tests, and since they are made
    // once and kept, the bad file would not be read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string bad = sylvo_test::source_path("tests/model/data/primitive_table_bad.txt");
    // In the child, the primitive file is the broken one and the colour files point nowhere.
    // SD_tables_create must end the process with code 1 and the message on stderr.
    EXPECT_EXIT(
        {
            setenv("SV_PRIMITIV_DEF", bad.c_str(), 1);
            setenv("XCOLOR_DEF", "/nonexistent/rgb.txt", 1);
            unsetenv("SYLVO_COLOR_DEF");
            SD_tables_create();
        },
        testing::ExitedWithCode(1), "can't create primitiv-table !!!");
}

} // namespace
