// The exporter cameras: their block, the classes filled from the Root
// camera, the derivation the camera writers use, and the Plug object left
// empty after every export.
#include "generate/export_camera.h"

#include "generate/camera_glue.h"
#include "tests/generate/generate_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

using sylvo_test::GenerateTest;

// A camera made directly, outside the Plug object, with no Camera record.
cro_object* bare_camera(cro_class_fn cls = ShadeKamera, cro_object* parent = nullptr)
{
    // The export parameters are made with no Camera record, so the block holds only what the class
    // itself sets; SD_export_camera_begin below is the path that fills a block from the Root
    // camera.
    cro_object* k = cro_object_new(cls, 2, SD_kamera_export_params_new(nullptr, 0, 0));
    if (parent) {
        // The ancestor test needs the inner camera to find the outer one above it, so the link is
        // made both ways: a slot in the parent's child list with the class, and the camera's own
        // parent pointer.
        cro_child* slot = cro_children_add(parent, 1);
        slot->child = k;
        slot->class_fn = cls;
        k->parent = parent;
    }
    return k;
}

std::string v3(const float* v)
{
    char b[96];
    // %g prints whole values without decimals, so vectors compare as short strings such as "0 1
    // 0"; 96 bytes hold three %g floats with room to spare.
    std::snprintf(b, sizeof b, "%g %g %g", v[0], v[1], v[2]);
    return b;
}

TEST(ExportCamera, InitialisedCameraHoldsTheDefaults)
{
    cro_object* k = bare_camera();
    Kamera* b = KameraGet(k);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(v3(b->eye), "0 0 0");
    EXPECT_EQ(v3(b->look_at), "0 0 0");
    EXPECT_EQ(v3(b->view), "0 1 0");
    EXPECT_EQ(v3(b->foot), "0 0 -1");
    EXPECT_FLOAT_EQ(b->focal, 100);
    EXPECT_FLOAT_EQ(b->shift_right, 0);
    EXPECT_FLOAT_EQ(b->aspect, 0);
    EXPECT_EQ(b->flags, KAMERA_EYE_WORLD | KAMERA_VIEW_WORLD | KAMERA_FOOT_WORLD);
    EXPECT_STREQ(k->path, "Base|AG|GFX|CM|Kamera|YShadeKamera|ShadeKamera");
    EXPECT_EQ(k->kind, static_cast<uint32_t>(CRO_KIND_GFX | CRO_KIND_CM));
    // Clearing with the mask 13 leaves the word at 0, so the three default world flags all lie
    // within that mask; the export cameras below expect 13 as their starting word.
    KameraClearFlags(k, 13);
    EXPECT_EQ(b->flags, 0);
    // The flags were cleared first, so this shows that setting a look-at point turns on
    // KAMERA_LOOK_AT alone.
    KameraSetLookAt(k, 1, 2, 3);
    EXPECT_EQ(b->flags, KAMERA_LOOK_AT);
    EXPECT_EQ(v3(b->look_at), "1 2 3");
    // An object of a non-camera class has no camera block, so KameraGet returns null for it.
    cro_object* other = cro_object_new(sylvo_test::TestParent, 2, nullptr);
    EXPECT_EQ(KameraGet(other), nullptr);
    cro_destroy(other);
    cro_destroy(k);
}

TEST(ExportCamera, InitFromAncestorCopiesTheNearestCameraBlock)
{
    cro_object* outer = bare_camera(RayShadeKamera);
    KameraSetEyepoint(outer, 1, 2, 3);
    KameraSetFocalLength(outer, 35);
    KameraSetShift(outer, 0.25, 0.5);
    KameraSetAspect(outer, 1.5);
    // inner becomes outer's child; its own eye of 9 9 9 is set only to show that the copy
    // overwrites it.
    cro_object* inner = bare_camera(ShadeKamera, outer);
    KameraSetEyepoint(inner, 9, 9, 9);
    KameraInitFromAncestor(inner, "Kamera");
    const Kamera* b = KameraGet(inner);
    EXPECT_EQ(v3(b->eye), "1 2 3");
    EXPECT_FLOAT_EQ(b->focal, 35);
    EXPECT_FLOAT_EQ(b->shift_up, 0.5f);
    EXPECT_FLOAT_EQ(b->aspect, 1.5f);
    // The whole block matches byte for byte, flags included, not just the fields checked above.
    EXPECT_EQ(0, std::memcmp(b, KameraGet(outer), sizeof(Kamera)));

    // Without such an ancestor: the defaults of eye, view, foot and focal length.
    KameraSetViewVector(outer, 1, 0, 0);
    KameraInitFromAncestor(outer, "Kamera");
    const Kamera* o = KameraGet(outer);
    EXPECT_EQ(v3(o->eye), "0 0 0");
    EXPECT_EQ(v3(o->view), "0 1 0");
    EXPECT_EQ(v3(o->foot), "0 0 -1");
    EXPECT_FLOAT_EQ(o->focal, 100);
    EXPECT_FLOAT_EQ(o->aspect, 1.5f); // not among the defaults
    // Only outer is destroyed here; inner is linked below it as a child.
    cro_destroy(outer);
}

TEST(ExportCamera, DerivationFollowsTheWorldCoordinateFlags)
{
    cro_object* k = bare_camera();
    k->matrix[12] = 10; // the camera node moved along x, turned a quarter about z
    // The translation sits in entries 12 to 14, so entries 0-1 and 4-5 are the first two columns:
    // local x goes to world y and local y to world -x. The local eye 1 0 0 then lands at 0 1 0
    // plus 10 0 0, which gives 10 1 0 in every case without KAMERA_EYE_WORLD.
    k->matrix[0] = 0;
    k->matrix[1] = 1;
    k->matrix[4] = -1;
    k->matrix[5] = 0;
    k->flags |= CRO_FLAG_MATRIX_SET;
    KameraSetEyepoint(k, 1, 0, 0);
    // The view's length of 2 sets how far the look point lies from the eye: with no flag the
    // turned view is -2 0 0, so the look point is 10 1 0 plus that, 8 1 0; with KAMERA_VIEW_WORLD
    // it stays 0 2 0, which gives 10 3 0.
    KameraSetViewVector(k, 0, 2, 0);
    // The foot of length 3 points straight down, and a turn about z leaves it alone, so every case
    // derives foot 0 0 -1 and up 0 0 1 whether or not KAMERA_FOOT_WORLD is set.
    KameraSetFootVector(k, 0, 0, -3);
    KameraSetFocalLength(k, 4);
    const struct {
        int flags;
        const char* eye;
        const char* view;
        const char* up;
        const char* look;
    } cases[] = {
        {0, "10 1 0", "-1 0 0", "0 0 1", "8 1 0"},
        {KAMERA_EYE_WORLD, "1 0 0", "-1 0 0", "0 0 1", "-1 0 0"},
        {KAMERA_VIEW_WORLD, "10 1 0", "0 1 0", "0 0 1", "10 3 0"},
        {KAMERA_FOOT_WORLD, "10 1 0", "-1 0 0", "0 0 1", "8 1 0"},
        {KAMERA_EYE_WORLD | KAMERA_VIEW_WORLD | KAMERA_FOOT_WORLD, "1 0 0", "0 1 0", "0 0 1", "1 2 0"},
        // look-at: the look-at point as it stands, the view vector ignored
        {KAMERA_LOOK_AT, "10 1 0", "0 -1 0", "0 0 1", "10 -1 0"},
    };
    for (const auto& c : cases) {
        // Each case clears every flag before setting its own, so neither the default world flags
        // nor the previous case's look-at flag carries over.
        KameraClearFlags(k, 0xff);
        KameraSetFlags(k, c.flags);
        // The look-at point is set only for its own case, because setting it would turn
        // KAMERA_LOOK_AT on for the other cases too.
        if (c.flags & KAMERA_LOOK_AT)
            KameraSetLookAt(k, 10, -5, 0);
        KameraFrame f;
        // In the look-at case the eye 10 1 0 and the point 10 -5 0 give the unit view 0 -1 0, and
        // the look point comes out at 10 -1 0, two units from the eye.
        KameraDerive(k, &f);
        EXPECT_EQ(v3(f.eye), c.eye) << c.flags;
        EXPECT_EQ(v3(f.view), c.view) << c.flags;
        EXPECT_EQ(v3(f.up), c.up) << c.flags;
        // Every case expects up 0 0 1, so the foot is always expected as its negation, 0 0 -1; the
        // other branch never applies.
        EXPECT_EQ(v3(f.foot), std::string(c.up) == "0 0 1" ? "0 0 -1" : "?") << c.flags;
        EXPECT_EQ(v3(f.look), c.look) << c.flags;
    }
    cro_destroy(k);
}

class ExportCameraClasses : public GenerateTest {
protected:
    // The Root node's type record, read as the Camera record that every export class fills its
    // block from.
    SD_Camera* camera() { return static_cast<SD_Camera*>(root->type_record); }
};

TEST_F(ExportCameraClasses, EachClassTakesTheRootCamera)
{
    SD_Camera* c = camera();
    ASSERT_NE(c, nullptr);
    c->translation[0].x.value = 1;
    c->translation[0].y.value = 2;
    c->translation[0].z.value = -30;
    c->zoom[0].value = 42;
    c->shift_right[0].value = 0.25f;
    c->shift_up[0].value = -0.5f;
    c->ratio[0].value = 1.25f;
    // The export reads the record returned by view_root_params, so the values just set must be in
    // that same record.
    ASSERT_EQ(view_root_params(), c);
    float eye[3], up[3], direction[3];
    // The expected eye, up and direction are computed from the same record, so the checks compare
    // against this helper rather than against numbers worked out by hand.
    camera_eye_frame(eye, up, direction, c);

    const struct {
        cro_class_fn cls;
        const char* path;
    } classes[] = {
        {RayShadeKamera, "Base|AG|GFX|CM|Kamera|RSKamera|RayShadeKamera"},
        {PovRayKamera, "Base|AG|GFX|CM|Kamera|POVKamera|PovRayKamera"},
        {ShadeKamera, "Base|AG|GFX|CM|Kamera|YShadeKamera|ShadeKamera"},
        {KORUKamera, "Base|AG|GFX|CM|Kamera|KORUKamera"},
    };
    for (const auto& k : classes) {
        // Each round begins a camera of one class with a width and height of 100; it is made below
        // the Plug and must be ended before the next round.
        cro_object* obj = SD_export_camera_begin(k.cls, 100, 100);
        ASSERT_NE(obj, nullptr) << k.path;
        EXPECT_STREQ(obj->path, k.path);
        EXPECT_EQ(obj->parent, SD_global->plug);
        const Kamera* b = KameraGet(obj);
        EXPECT_EQ(b->flags, 13);
        EXPECT_EQ(v3(b->eye), v3(eye));
        // The view looks along the eye frame's y (its "up" on the GL axes),
        // the foot points along the frame's -z (its "direction").
        EXPECT_EQ(v3(b->view), v3(up));
        EXPECT_EQ(v3(b->foot), v3(direction));
        EXPECT_FLOAT_EQ(b->focal, 42);
        // Shift and ratio reach only the ShadeKamera block; every other class leaves aspect at 0.
        if (k.cls == ShadeKamera) {
            EXPECT_FLOAT_EQ(b->shift_right, 0.25f);
            EXPECT_FLOAT_EQ(b->shift_up, -0.5f);
            EXPECT_FLOAT_EQ(b->aspect, 1.25f);
        } else {
            EXPECT_FLOAT_EQ(b->aspect, 0);
        }
        if (k.cls == RayShadeKamera) {
            // The casts rely on each class object starting with its cro_object, so that the
            // class's own fields follow it.
            EXPECT_EQ(reinterpret_cast<RayShadeKameraObject*>(obj)->width, 100);
            EXPECT_EQ(reinterpret_cast<RayShadeKameraObject*>(obj)->height, 100);
        }
        if (k.cls == PovRayKamera) {
            EXPECT_EQ(reinterpret_cast<PovRayKameraObject*>(obj)->height, 100);
        }
        if (k.cls == KORUKamera) {
            // The KORU camera keeps a pointer to the Camera record itself.
            EXPECT_EQ(reinterpret_cast<KORUKameraObject*>(obj)->camera, c);
        }
        SD_export_camera_end();
        // SD_export_camera_end takes the camera away again, so each round starts with an empty
        // Plug.
        EXPECT_EQ(SD_global->plug->child_count, 0) << k.path;
    }
}

TEST_F(ExportCameraClasses, ViewFamilyTakesTheCameraTheViewShows)
{
    ASSERT_NE(SD_global->view, nullptr);
    SD_Camera* stored = camera();
    stored->translation[0].z.value = -30;
    stored->zoom[0].value = 42;
    // The view shows another camera than the one stored in the model.
    SD_Camera* shown = SD_camera_new();
    shown->translation[0].x.value = 3;
    shown->translation[0].y.value = 25;
    shown->view_point[0].z.value = 1;
    shown->zoom[0].value = 70;
    // The view now shows shown while the model's Root still holds stored, so the focal lengths
    // below tell which camera each class took.
    view_camera_apply(shown);
    float eye[3], up[3], direction[3];
    camera_eye_frame(eye, up, direction, shown);

    const struct {
        cro_class_fn cls;
        float focal;
    } classes[] = {
        {RayShadeKamera, static_cast<float>(view_distance())},
        {PovRayKamera, static_cast<float>(view_distance())},
        {ShadeKamera, static_cast<float>(view_distance())},
        {KORUKamera, 42}, // the KORU camera keeps the stored zoom
    };
    for (const auto& k : classes) {
        Kamera seen{};
        cro_object* made = nullptr;
        // The camera exists only while the writer runs, so the lambda copies its block out; at
        // that moment the camera being exported is the Plug's only child.
        const int result = SD_export_view_camera_run(k.cls, 100, 100, [&](cro_object* start) {
            EXPECT_EQ(start, SD_global->start);
            made = SD_global->plug->child_count == 1 ? SD_global->plug->children[0].child : nullptr;
            if (made)
                seen = *KameraGet(made);
            return 1;
        });
        // The writer's return value of 1 comes back as the result of the run.
        EXPECT_EQ(result, 1);
        ASSERT_NE(made, nullptr) << k.focal;
        for (int i = 0; i < 3; ++i) {
            // The eye is compared more loosely than the two direction vectors.
            EXPECT_NEAR(seen.eye[i], eye[i], 1e-3) << i;
            EXPECT_NEAR(seen.view[i], up[i], 1e-5) << i;
            EXPECT_NEAR(seen.foot[i], direction[i], 1e-5) << i;
        }
        EXPECT_FLOAT_EQ(seen.focal, k.focal);
        EXPECT_NEAR(seen.focal, k.cls == KORUKamera ? 42 : 70, 70 * 1e-2); // the view keeps a rounded field of view
        EXPECT_EQ(SD_global->plug->child_count, 0);
    }

    // The writer's answer comes back; the Plug stays empty either way.
    EXPECT_EQ(SD_export_view_camera_run(RayShadeKamera, 100, 100, [](cro_object*) { return 0; }), 0);
    EXPECT_EQ(SD_global->plug->child_count, 0);
    // No camera class: the writer runs with no camera (RIB).
    EXPECT_EQ(SD_export_view_camera_run(nullptr, 100, 100, [](cro_object*) { return SD_global->plug->child_count == 0; }),
              1);
    // Building only the view succeeds even for a path in a directory that does not exist, and it
    // leaves the Plug empty.
    EXPECT_EQ(SD_export_build_only_view("/nonexistent-dir/x.obj", 100, 100), 1);
    EXPECT_EQ(SD_global->plug->child_count, 0);

    // Without a built graph nothing runs.
    cro_object* start = SD_global->start;
    // With no start object neither call runs the writer, and both return 0; start is put back
    // afterwards so the fixture's TearDown can still run a frame.
    SD_global->start = nullptr;
    bool ran = false;
    EXPECT_EQ(SD_export_view_camera_run(ShadeKamera, 100, 100, [&](cro_object*) { return ran = true; }), 0);
    EXPECT_EQ(SD_export_build_only_view(nullptr, 100, 100), 0);
    SD_global->start = start;
    EXPECT_FALSE(ran);
    // The view is given no camera before shown is freed, so no freed record stays applied.
    view_set_applied_camera(nullptr);
    SD_camera_free(shown);
}

TEST_F(ExportCameraClasses, BuildOnlyLeavesThePlugEmptyAndTheFileUntouched)
{
    const std::string path = "/nonexistent-dir/never-written.obj";
    // The two rounds show that a build-only export can be repeated: the Plug is empty after each
    // one, and no file appears at the path.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(SD_export_build_only(path.c_str(), 100, 100), 1);
        EXPECT_EQ(SD_global->plug->child_count, 0);
    }
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

} // namespace
