// The figure node library: constructors, names, children, joints, the
// matrix walks against products written out here, copies and deep trees.
#include "installation/figure_key.h"
#include "installation/figure_node.h"
#include "runtime/memory.h"

#include "tests/installation/figure_fixture.h"
#include "tests/installation/matrix_by_hand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using figure_test::identity;
using figure_test::Mat;
using figure_test::mul;
using figure_test::named;
using figure_test::rot;
using figure_test::TreeOwner;

// The default joint limits are plus and minus this value.
constexpr float kPi = 3.14159265358979323846f;

// Rest: z, then y, then x rotation in degrees, then the length along z.
Mat rest(double x, double y, double z, double length)
{
    // Turns degrees into radians. The product order gives the z rotation on the left, then y, then
    // x, which is the rest matrix the library is expected to build from rotation_set_xyz.
    const double k = 0.0174532924f;
    Mat r = mul(mul(rot(2, z * k), rot(1, y * k)), rot(0, x * k));
    // The length goes into element 14. This is the same element the tree-walk test reads back from
    // FIG_tsf_rest after scaling lengths.
    r.m[14] = length;
    return r;
}

void expect_matrix(const float* got, const Mat& want, const char* what)
{
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(got[k], want.m[k], 2e-5) << what << " element " << k;
}

// ----------------------------------------------------------- constructors

TEST(FigureNode, NewNodesOfEveryKindStartEmptyWithTheirDefaults)
{
    const struct {
        FIG_Node* (*make)();
        int kind;
        const char* name;
        const char* kind_name;
        bool transform;
    } cases[] = {
        {FIG_core_new, FIG_CORE, "Undefined", "CORE", false},
        {FIG_tsf_new, FIG_TSF, "Undefined", "TSF", true},
        {FIG_joint_new, FIG_JOINT, "Undefined", "JOINT", true},
        {FIG_display_new, FIG_DISPLAY, "Undefined", "DISPLAY", false},
        {FIG_camera_new, FIG_CAMERA, "Camera", "CAMERA", false},
        {FIG_geom_new, FIG_GEOM, "Undefined", "GEOM", true},
        {FIG_tracker_new, FIG_TRACKER, "Undefined", "TRACKER", true},
        {FIG_key_new, FIG_KEY, "Key", "KEY", false},
        {FIG_keyseq_new, FIG_KEYSEQ, "Keyseq", "KEYSEQ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind_name);
        FIG_Node* n = c.make();
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(FIG_node_type(n), c.kind);
        EXPECT_STREQ(FIG_node_name(n), c.name);
        EXPECT_STREQ(FIG_node_kind_name(n), c.kind_name);
        EXPECT_EQ(FIG_node_kind_parse(c.kind_name), c.kind);
        EXPECT_EQ(FIG_node_id(n), 0);
        EXPECT_EQ(FIG_node_parent(n), nullptr);
        EXPECT_EQ(FIG_node_child_count(n), 0);
        // The child table starts with one free slot even though no child is held.
        EXPECT_EQ(n->children->count, 1); // one free slot
        EXPECT_EQ(FIG_node_is_tsf(n), c.transform);
        if (c.transform) {
            // Every transforming kind starts with identity local, world, rest and
            // rest-world-inverse matrices.
            for (float* m : {FIG_tsf_local(n), FIG_node_world_matrix(n), FIG_tsf_rest(n), FIG_tsf_rest_world_inverse(n)})
                for (int k = 0; k < 16; ++k)
                    EXPECT_EQ(m[k], M4_identity[k]);
            EXPECT_EQ(FIG_tsf_flag(n), 1);
            EXPECT_EQ(FIG_tsf_length(n), 0.0f);
        } else {
            // Kinds that do not transform have no local matrix at all, so the getter gives null.
            EXPECT_EQ(FIG_tsf_local(n), nullptr);
        }
        FIG_node_delete(n);
    }
    FIG_Node* j = FIG_joint_new();
    EXPECT_EQ(j->children->count, 1);
    // The limits are stored in radians, so plus and minus pi here stand for plus and minus 180
    // degrees.
    EXPECT_FLOAT_EQ(reinterpret_cast<FIG_Joint*>(j)->joint.min, -kPi);
    EXPECT_FLOAT_EQ(reinterpret_cast<FIG_Joint*>(j)->joint.max, kPi);
    EXPECT_EQ(FIG_joint_enabled(j), 1);
    EXPECT_EQ(FIG_joint_raw_low(j), 0);
    // Both raw ranges run from 0 to 254 by default.
    EXPECT_EQ(FIG_joint_raw_high(j), 254);
    EXPECT_EQ(FIG_joint_raw_low_b(j), 0);
    EXPECT_EQ(FIG_joint_raw_high_b(j), 254);
    EXPECT_EQ(FIG_joint_track(j), nullptr);
    FIG_node_delete(j);
    FIG_Node* d = FIG_display_new();
    EXPECT_EQ(FIG_display_code(d), 105);
    FIG_node_delete(d);
    FIG_Node* cam = FIG_camera_new();
    EXPECT_EQ(reinterpret_cast<FIG_Camera*>(cam)->camera.code, 105);
    EXPECT_EQ(reinterpret_cast<FIG_Camera*>(cam)->camera.mode_bit, 1);
    float view[16];
    FIG_camera_view_matrix(cam, view); // no view yet: the identity
    EXPECT_EQ(view[0], 1.0f);
    EXPECT_EQ(view[12], 0.0f);
    FIG_camera_request_redraw(cam);
    // Asking for a redraw sets the camera's redraw_all field to 1.
    EXPECT_EQ(reinterpret_cast<FIG_Camera*>(cam)->camera.redraw_all, 1);
    FIG_node_delete(cam);
}

TEST(FigureNode, AllocationFailuresGiveNullAndLinkNothing)
{
    // Fails each of the first five allocations of a new sequence in turn; each single failure must
    // give null rather than a half-built node.
    for (int n = 1; n <= 5; ++n) {
        Mem_fail_next(n);
        FIG_Node* node = FIG_keyseq_new();
        // Failing is turned off before the check, so later allocations are not hit.
        Mem_fail_next(0);
        EXPECT_EQ(node, nullptr) << "allocation " << n;
    }
    FIG_Node* parent = FIG_core_new();
    FIG_Node* a = named(FIG_core_new, "a", parent);
    FIG_Node* b = named(FIG_core_new, "b");
    // Parent already holds a in its one slot, so adding b needs a new slot, and the failure lands
    // there.
    Mem_fail_next(1); // the second slot
    EXPECT_EQ(FIG_node_add_child(parent, b), 0);
    Mem_fail_next(0);
    // After the failed add, b has no parent and parent still holds only a. The failure left both
    // sides unlinked.
    EXPECT_EQ(FIG_node_parent(b), nullptr);
    EXPECT_EQ(FIG_node_child_count(parent), 1);
    EXPECT_EQ(FIG_node_first_child(parent), a);
    FIG_node_delete(b);
    FIG_node_delete(parent);
}

// ------------------------------------------------------------ the header

TEST(FigureNode, NamesThatDoNotFitAreRefusedWhole)
{
    // 59 characters fit and 60 do not. A refused name leaves the old one whole rather than cutting
    // the new one short.
    const std::string fits(59, 'n');
    const std::string too_long(60, 'n');
    FIG_Node* n = FIG_geom_new();
    EXPECT_EQ(FIG_node_set_name(n, fits.c_str()), 1);
    EXPECT_EQ(FIG_node_name(n), fits);
    EXPECT_EQ(FIG_node_set_name(n, too_long.c_str()), 0);
    EXPECT_EQ(FIG_node_name(n), fits);
    FIG_node_set_name(n, "");
    FIG_node_set_name(n, nullptr);
    EXPECT_EQ(FIG_node_name(n), fits); // null and empty names are ignored

    // Setting the parent name returns the name's length, 4 for "hip", not 1.
    EXPECT_EQ(FIG_node_parent_name_set(n, "hip"), 4);
    EXPECT_EQ(FIG_node_parent_name_set(n, too_long.c_str()), 0);
    EXPECT_STREQ(FIG_node_parent_name(n), "hip");

    const std::string file_fits(199, 'f');
    const std::string file_too_long(200, 'f');
    // File names follow the same rule with a bound of 199 characters fitting and 200 refused.
    EXPECT_EQ(FIG_geom_file_set(n, file_fits.c_str()), 1);
    EXPECT_EQ(FIG_geom_file_set(n, file_too_long.c_str()), 0);
    EXPECT_EQ(FIG_geom_file(n), file_fits);
    testing::internal::CaptureStderr();
    // Opening with a name too long to store fails and prints a message holding "can't open file".
    EXPECT_EQ(FIG_geom_open(n, file_too_long.c_str()), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("can't open file"), std::string::npos);
    FIG_node_delete(n);

    FIG_Node* key = FIG_key_new();
    EXPECT_EQ(FIG_key_gesture_set(key, file_fits.c_str()), 1);
    EXPECT_EQ(FIG_key_gesture_set(key, file_too_long.c_str()), 0);
    EXPECT_EQ(FIG_key_gesture(key), file_fits);
    // A null gesture is accepted and clears the gesture, unlike a null node name, which is
    // ignored.
    EXPECT_EQ(FIG_key_gesture_set(key, nullptr), 1);
    EXPECT_STREQ(FIG_key_gesture(key), "");
    FIG_node_delete(key);
}

TEST(FigureNode, KindsUserValuesAndTime)
{
    const struct {
        const char* text;
        int kind;
    } parses[] = {{"KEYSEQ", 64}, {"keyseq", 0}, {"Joint", 0}, {"TRACKER", 256}, {"", 0}, {nullptr, 0}};
    for (const auto& p : parses)
        EXPECT_EQ(FIG_node_kind_parse(p.text), p.kind) << (p.text ? p.text : "null");

    FIG_Node* n = FIG_core_new();
    // Type 3 is accepted but has no kind name of its own, so it reads as UNDEFINED.
    EXPECT_EQ(FIG_node_type_set(n, 3), 1);
    EXPECT_STREQ(FIG_node_kind_name(n), "UNDEFINED");
    EXPECT_EQ(FIG_node_type_set(n, FIG_JOINT), 0); // a joint's blocks would not fit
    EXPECT_EQ(FIG_node_type(n), 3);

    // The setter returns the index even when it stores nothing: index 9 returns 9 but reads back
    // 0, while index 8 holds 2.5.
    EXPECT_EQ(FIG_node_user_value_set(n, 8, 2.5f), 8);
    EXPECT_EQ(FIG_node_user_value_set(n, 9, 7.0f), 9);
    EXPECT_EQ(FIG_node_user_value(n, 8), 2.5f);
    EXPECT_EQ(FIG_node_user_value(n, 9), 0.0f);
    EXPECT_EQ(FIG_node_user_value(n, -1), 0.0f);
    // Setting index 8 left every lower index at 0.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(FIG_node_user_value(n, i), 0.0f);
    FIG_node_delete(n);

    FIG_Node* joint = FIG_joint_new();
    FIG_Node* geom = FIG_geom_new();
    // Joints and geoms count as TSF kinds, but a joint is not a geom. A null node is of no kind.
    EXPECT_TRUE(FIG_node_is_kind(joint, FIG_TSF));
    EXPECT_TRUE(FIG_node_is_kind(geom, FIG_TSF));
    EXPECT_FALSE(FIG_node_is_kind(joint, FIG_GEOM));
    EXPECT_FALSE(FIG_node_is_kind(nullptr, FIG_TSF));
    EXPECT_FALSE(FIG_node_is_tsf(nullptr));
    EXPECT_FALSE(FIG_node_is_display(nullptr));
    FIG_node_delete(joint);
    FIG_node_delete(geom);

    const struct {
        int s1, us1, s2, us2, ms;
    } times[] = {
        {2, 500000, 1, 0, 1500},
        {1, 0, 2, 500000, -1500},
        {5, 999, 5, 0, 0},
        {2000000000, 0, -2000000000, 0, INT32_MAX}, // held within the range
        {-2000000000, 0, 2000000000, 0, INT32_MIN},
    };
    for (const auto& t : times)
        EXPECT_EQ(FIG_time_diff_ms(t.s1, t.us1, t.s2, t.us2), t.ms);
    int now[2];
    // Fills seconds and microseconds; microseconds stay below one million.
    FIG_clock_now(now);
    EXPECT_GE(now[0], 0);
    EXPECT_GE(now[1], 0);
    EXPECT_LT(now[1], 1000000);
}

// ----------------------------------------------------------------- joints

TEST(FigureNode, JointValuesAreClampedToTheLimits)
{
    const struct {
        double min, max; // NaN: the defaults
        double set;
        float stored; // radians
    } cases[] = {
        {NAN, NAN, 200, kPi},
        {NAN, NAN, -200, -kPi},
        {NAN, NAN, 30, static_cast<float>(30 * 0.017453293005625408)},
        {0, 125, 130, static_cast<float>(125 * 0.017453293005625408)},
        {0, 125, -5, 0.0f},
    };
    for (const auto& c : cases) {
        FIG_Node* j = FIG_joint_new();
        if (!std::isnan(c.min)) {
            FIG_joint_min_set(j, c.min);
            FIG_joint_max_set(j, c.max);
        }
        FIG_joint_value_set(j, c.set);
        EXPECT_EQ(reinterpret_cast<FIG_Joint*>(j)->joint.value, c.stored) << c.set;
        FIG_node_delete(j);
    }
    FIG_Node* j = FIG_joint_new();
    FIG_joint_min_set(j, -10);
    FIG_joint_max_set(j, 20);
    FIG_joint_init_set(j, 50); // initial values are not clamped
    EXPECT_NEAR(FIG_joint_init(j), 50, 1e-4);
    FIG_joint_reset(j);
    // Reset copies the initial value through the clamp, so 50 comes back as the maximum of 20.
    EXPECT_NEAR(FIG_joint_value(j), 20, 1e-4);
    FIG_joint_to_min(j);
    EXPECT_NEAR(FIG_joint_value(j), -10, 1e-4);
    FIG_joint_to_max(j);
    EXPECT_NEAR(FIG_joint_value(j), 20, 1e-4);
    FIG_joint_raw_low_set(j, 49);
    FIG_joint_raw_high_b_set(j, 200);
    EXPECT_EQ(FIG_joint_raw_low(j), 49);
    // Setting raw_low also sets raw_low_b to 49. Setting raw_high_b changes only raw_high_b, so
    // raw_high stays 254.
    EXPECT_EQ(FIG_joint_raw_low_b(j), 49);
    EXPECT_EQ(FIG_joint_raw_high(j), 254);
    EXPECT_EQ(FIG_joint_raw_high_b(j), 200);
    // Joint operations on another kind change nothing.
    FIG_Node* t = FIG_tsf_new();
    FIG_joint_value_set(t, 10);
    EXPECT_EQ(FIG_joint_value(t), 0.0);
    FIG_node_delete(t);
    FIG_node_delete(j);
}

// --------------------------------------------------------------- children

TEST(FigureNode, ChildrenAreUniqueByNameAndFreedSlotsAreReused)
{
    FIG_Node* parent = FIG_tsf_new();
    TreeOwner own {parent};
    FIG_Node* a = named(FIG_joint_new, "a", parent);
    FIG_Node* twin = named(FIG_joint_new, "a");
    // A second child named "a" is refused, and the twin stays unlinked, so it must be deleted
    // here.
    EXPECT_EQ(FIG_node_add_child(parent, twin), 0);
    EXPECT_EQ(FIG_node_child_count(parent), 1);
    EXPECT_EQ(FIG_node_parent(twin), nullptr);
    FIG_node_delete(twin);

    FIG_Node* b = named(FIG_joint_new, "b", parent);
    FIG_Node* c = named(FIG_joint_new, "c", parent);
    EXPECT_STREQ(FIG_node_parent_name(c), FIG_node_name(parent));
    EXPECT_EQ(FIG_node_parent(c), parent);
    // Three slots for three children: a took the first free slot, and the table grew by one slot
    // for each of b and c.
    EXPECT_EQ(parent->children->count, 3);
    named(FIG_core_new, "under b", b);
    // Deleting b also deletes the node under it and frees b's slot without shrinking the table.
    FIG_node_delete(b);
    EXPECT_EQ(FIG_node_child_count(parent), 2);
    EXPECT_EQ(parent->children->count, 3);
    // Iteration passes the freed slot.
    EXPECT_EQ(FIG_node_first_child(parent), a);
    EXPECT_EQ(FIG_node_next_child(parent), c);
    EXPECT_EQ(FIG_node_next_child(parent), nullptr);
    FIG_Node* d = named(FIG_joint_new, "d", parent);
    EXPECT_EQ(parent->children->count, 3); // no growth
    // d fills slot 1, the one b freed.
    EXPECT_EQ(parent->children->slots[1].child, d);

    // A node has one parent, and never hangs under itself.
    EXPECT_EQ(FIG_node_add_child(c, d), 0);
    // Parent is above c, so adding it under c would make a loop and is refused.
    EXPECT_EQ(FIG_node_add_child(c, parent), 0);
    EXPECT_EQ(FIG_node_add_child(parent, parent), 0);
    EXPECT_EQ(FIG_node_add_child(nullptr, d), 0);
    EXPECT_EQ(FIG_node_add_child(parent, nullptr), 0);
}

TEST(FigureNode, SiblingsWrapAround)
{
    FIG_Node* parent = named(FIG_tsf_new, "p");
    TreeOwner own {parent};
    FIG_Node* a = named(FIG_core_new, "a", parent);
    FIG_Node* b = named(FIG_core_new, "b", parent);
    FIG_Node* gone = named(FIG_core_new, "gone", parent);
    FIG_Node* c = named(FIG_core_new, "c", parent);
    FIG_node_delete(gone);
    FIG_Node* only = named(FIG_core_new, "only", a);
    const struct {
        FIG_Node* node;
        FIG_Node* next;
        FIG_Node* prev;
    } cases[] = {
        {a, b, c}, {b, c, a}, {c, a, b}, // the freed slot is passed
        {only, only, only}, {parent, parent, parent},
    };
    for (const auto& k : cases) {
        // Past the last child, next goes back to the first, and before the first, prev goes to the
        // last. An only child and a root return themselves.
        EXPECT_EQ(FIG_node_next_sibling(k.node), k.next) << FIG_node_name(k.node);
        EXPECT_EQ(FIG_node_prev_sibling(k.node), k.prev) << FIG_node_name(k.node);
    }
    // The walk up passes the core a to reach the transforming parent. A root has no such ancestor
    // and gives null.
    EXPECT_EQ(FIG_node_tsf_ancestor(only), parent);
    EXPECT_EQ(FIG_node_tsf_ancestor(parent), nullptr);
}

// --------------------------------------------------------------- matrices

TEST(FigureMatrices, ThreeJointChainMatchesProductsByHand)
{
    FIG_Node* top = named(FIG_tsf_new, "top");
    TreeOwner own {top};
    // Top sets only a rest rotation and length, so its world matrix is its rest matrix r0.
    FIG_tsf_rotation_set_xyz(top, 10, 20, 30);
    FIG_tsf_length_set(top, 0.5f);
    FIG_Node* j1 = named(FIG_joint_new, "j1", top);
    FIG_tsf_length_set(j1, 2);
    FIG_joint_axis_set(j1, 0);
    FIG_joint_value_set(j1, 30);
    FIG_Node* core = named(FIG_core_new, "core", j1); // does not transform
    FIG_Node* j2 = named(FIG_joint_new, "j2", core);
    FIG_tsf_rotation_set_xyz(j2, -90, 0, 0);
    FIG_tsf_length_set(j2, 1.5f);
    FIG_joint_axis_set(j2, 2);
    FIG_joint_value_set(j2, -45);
    FIG_Node* j3 = named(FIG_joint_new, "j3", j2);
    FIG_tsf_rotation_set_xyz(j3, 0, 15, 0);
    FIG_tsf_length_set(j3, 3);
    FIG_joint_axis_set(j3, 1);
    FIG_joint_value_set(j3, 60);

    const double k = 0.017453293005625408;
    const Mat r0 = rest(10, 20, 30, 0.5), r1 = rest(0, 0, 0, 2), r2 = rest(-90, 0, 0, 1.5), r3 = rest(0, 15, 0, 3);
    // A joint's local matrix is the rotation by its value about its axis (0, 1, 2 for x, y, z),
    // times its rest matrix.
    const Mat l1 = mul(rot(0, 30 * k), r1), l2 = mul(rot(2, -45 * k), r2), l3 = mul(rot(1, 60 * k), r3);
    // Each world matrix is local times parent world. The core between j1 and j2 adds nothing, so
    // j2 builds directly on w1.
    const Mat w1 = mul(l1, r0), w2 = mul(l2, w1), w3 = mul(l3, w2);

    FIG_tree_update_matrices(top);
    expect_matrix(FIG_tsf_rest(j2), r2, "rest of j2");
    expect_matrix(FIG_tsf_local(j3), l3, "local of j3");
    expect_matrix(FIG_node_world_matrix(j1), w1, "world of j1");
    expect_matrix(FIG_node_world_matrix(j2), w2, "world of j2");
    expect_matrix(FIG_node_world_matrix(j3), w3, "world of j3");
    Mat world, inverse;
    for (int i = 0; i < 16; ++i) {
        world.m[i] = FIG_node_world_matrix(j3)[i];
        inverse.m[i] = FIG_tsf_world_inverse(j3)[i];
    }
    // World times the stored world inverse must give the identity within 1e-5.
    const Mat back = mul(world, inverse);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(back.m[i], identity().m[i], 1e-5) << "world times its inverse, element " << i;

    // One node at a time gives the same.
    FIG_joint_value_set(j3, 0);
    FIG_joint_value_set(j3, 60);
    // Updating j3 alone uses the world matrix already stored in j2, giving the same w3 as the full
    // walk.
    FIG_node_update_matrix(j3);
    expect_matrix(FIG_node_world_matrix(j3), w3, "world of j3 alone");

    FIG_tree_update_rest(top);
    // The rest world chains only rest matrices, without any joint rotation.
    expect_matrix(FIG_tsf_rest_world(j3), mul(r3, mul(r2, mul(r1, r0))), "rest world of j3");
    FIG_tree_update_rest_posed(top);
    // The posed variant includes the current joint rotations, so it equals the world matrix w3.
    expect_matrix(FIG_tsf_rest_world(j3), w3, "posed rest world of j3");
    // A walk from inside the tree starts from the ancestor's matrices.
    FIG_joint_value_set(j3, -20);
    FIG_tree_update_matrices(j3);
    // Starting at j3 reuses j2's stored w2 instead of recomputing from the top.
    expect_matrix(FIG_node_world_matrix(j3), mul(mul(rot(1, -20 * k), r3), w2), "world of j3 from j3");
}

TEST(FigureMatrices, ACoreBetweenAJointAndItsParentChangesNothing)
{
    auto chain = [](bool with_core) {
        FIG_Node* top = named(FIG_tsf_new, "top");
        FIG_tsf_rotation_set_xyz(top, 0, 30, 0);
        FIG_tsf_length_set(top, 4);
        FIG_Node* holder = with_core ? named(FIG_core_new, "core", top) : top;
        FIG_Node* j = named(FIG_joint_new, "j", holder);
        FIG_joint_axis_set(j, 2);
        FIG_joint_value_set(j, 40);
        FIG_tsf_length_set(j, 1);
        FIG_tree_update_matrices(top);
        return top;
    };
    FIG_Node* plain = chain(false);
    FIG_Node* cored = chain(true);
    const float* a = FIG_node_world_matrix(FIG_find_by_name(plain, "j"));
    const float* b = FIG_node_world_matrix(FIG_find_by_name(cored, "j"));
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(a[k], b[k]) << k;
    FIG_node_delete(plain);
    FIG_node_delete(cored);
}

// ------------------------------------------------------------------ trees

FIG_Node* small_tree()
{
    FIG_Node* top = named(FIG_tsf_new, "top");
    FIG_node_id_set(top, 29);
    FIG_Node* arm = named(FIG_joint_new, "arm", top);
    FIG_node_id_set(arm, 7);
    FIG_joint_min_set(arm, -30);
    FIG_joint_max_set(arm, 60);
    FIG_joint_init_set(arm, 15);
    FIG_joint_value_set(arm, 45);
    FIG_tsf_length_set(arm, 2);
    FIG_Node* hand = named(FIG_geom_new, "hand", arm);
    FIG_tsf_length_set(hand, 0.5f);
    FIG_Node* sensor = named(FIG_tracker_new, "sensor", arm);
    // The tracker id is separate from the node id and is what FIG_tracker_find searches for.
    FIG_tracker_id_set(sensor, 99);
    FIG_node_user_value_set(sensor, 3, 1.25f);
    named(FIG_display_new, "display", top);
    named(FIG_camera_new, "camera", top);
    return top;
}

TEST(FigureTree, CloneCopiesEveryFieldIntoNewNodes)
{
    FIG_Node* top = small_tree();
    TreeOwner own {top};
    FIG_Node* holder = named(FIG_core_new, "holder");
    TreeOwner own_holder {holder};
    // The clone is attached under holder as it is made, so the root's clone has holder as its
    // parent.
    FIG_Node* copy = FIG_node_clone(top, holder);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(FIG_node_parent(copy), holder);
    // Same names in the same pre-order means the clone has the source's shape.
    EXPECT_EQ(figure_test::preorder_names(copy), figure_test::preorder_names(top));
    FIG_Node* arm = FIG_find_by_name(copy, "arm");
    EXPECT_NE(arm, FIG_find_by_name(top, "arm"));
    EXPECT_NEAR(FIG_joint_value(arm), 45, 1e-4);
    EXPECT_NEAR(FIG_joint_init(arm), 15, 1e-4);
    EXPECT_EQ(FIG_tsf_length(arm), 2.0f);
    EXPECT_EQ(FIG_node_id(arm), 7);
    EXPECT_EQ(FIG_tracker_id(FIG_find_by_name(copy, "sensor")), 99);
    EXPECT_EQ(FIG_node_user_value(FIG_find_by_name(copy, "sensor"), 3), 1.25f);
    // Lookup by id searches only the copy, and returns the copy's arm, not the source's.
    EXPECT_EQ(FIG_find_by_id(copy, 7), arm);
    EXPECT_EQ(FIG_find_by_id(copy, 12345), nullptr);
    EXPECT_EQ(FIG_find_by_name(copy, "nobody"), nullptr);

    // Keys and sequences are not copied node by node.
    FIG_Node* key = FIG_key_new();
    testing::internal::CaptureStderr();
    EXPECT_EQ(FIG_tree_copy(key), nullptr);
    // The message names the kind and the name of the node that could not be copied.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error copying KEY-node 'Key' !!!\n");
    FIG_Node* under = named(FIG_keyseq_new, "seq", FIG_find_by_name(top, "arm"));
    testing::internal::CaptureStderr();
    // A sequence buried under arm is enough to make the whole tree copy fail.
    EXPECT_EQ(FIG_tree_copy(top), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error copying KEYSEQ-node 'seq' !!!\n");
    // under is deleted before top's owner runs, so top goes back to a copyable tree.
    FIG_node_delete(under);
    FIG_node_delete(key);
}

TEST(FigureTree, CopyNeedsTheSameShapeAndKeepsTheDestinationsOwnRecords)
{
    FIG_Node* src = small_tree();
    FIG_Node* dst = FIG_tree_copy(src);
    TreeOwner own_src {src}, own_dst {dst};
    FIG_Node* arm = FIG_find_by_name(dst, "arm");
    FIG_ValueTrack* track = FIG_track_new();
    // The track is attached only to the destination's arm, so the copy below can show it is kept.
    reinterpret_cast<FIG_Joint*>(arm)->joint.track = track;
    FIG_joint_value_set(FIG_find_by_name(src, "arm"), -20);
    FIG_node_set_name(FIG_find_by_name(src, "hand"), "palm");
    FIG_geom_file_set(FIG_find_by_name(src, "palm"), "palm.obj");
    FIG_geom_value_set(FIG_find_by_name(src, "palm"), 3);
    // Copying works on two trees of the same shape and writes values into the existing destination
    // nodes; it returns the destination.
    EXPECT_EQ(FIG_node_copy(dst, src), dst);
    EXPECT_NEAR(FIG_joint_value(arm), -20, 1e-4);
    EXPECT_EQ(FIG_joint_track(arm), track); // the destination's own
    EXPECT_NE(FIG_find_by_name(dst, "palm"), nullptr);
    // The name "palm" and the geom value are copied, but the geom file name is not.
    EXPECT_STREQ(FIG_geom_file(FIG_find_by_name(dst, "palm")), "");
    EXPECT_EQ(FIG_geom_value(FIG_find_by_name(dst, "palm")), 3);

    // One more child in the source: the message names the source node.
    named(FIG_core_new, "extra", FIG_find_by_name(src, "sensor"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(FIG_node_copy(dst, src), nullptr);
    // Sensor now has a child more than its counterpart in the destination, so the pairing fails
    // there, and the message names the source node.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error copying TRACKER-node 'sensor' !!!\n");
    // Nodes of other kinds in the same place do not pair either.
    FIG_Node* joint = FIG_joint_new();
    FIG_Node* tsf = FIG_tsf_new();
    testing::internal::CaptureStderr();
    EXPECT_EQ(FIG_node_copy(tsf, joint), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error copying JOINT-node 'Undefined' !!!\n");
    FIG_node_delete(joint);
    FIG_node_delete(tsf);
}

TEST(FigureTree, WalksReachEveryNodeOfTheirKind)
{
    FIG_Node* top = small_tree();
    TreeOwner own {top};
    FIG_Node* arm = FIG_find_by_name(top, "arm");
    // The joint walks use each joint's own limits (-30 and 60) and its initial value (15).
    FIG_tree_joints_to_min(top);
    EXPECT_NEAR(FIG_joint_value(arm), -30, 1e-4);
    FIG_tree_joints_to_max(top);
    EXPECT_NEAR(FIG_joint_value(arm), 60, 1e-4);
    FIG_tree_reset_joints(top);
    EXPECT_NEAR(FIG_joint_value(arm), 15, 1e-4);

    FIG_tree_scale_lengths(top, 2);
    EXPECT_EQ(FIG_tsf_length(arm), 4.0f);
    EXPECT_EQ(FIG_tsf_length(FIG_find_by_name(top, "hand")), 1.0f);
    // Scaling the length also moves element 14 of the rest matrix, 2 * 2 = 4.
    EXPECT_EQ(FIG_tsf_rest(arm)[14], 4.0f);

    FIG_Node* second = named(FIG_geom_new, "hand", FIG_find_by_name(top, "sensor"));
    FIG_tree_set_geom_value(top, 5, "hand");
    EXPECT_EQ(FIG_geom_value(FIG_find_by_name(top, "hand")), 5);
    // The arm's hand comes first in the walk, before the one under sensor, so only it gets 5.
    EXPECT_EQ(FIG_geom_value(second), 0); // the walk stops at the first
    // This walk sets the value on every geom, with no name filter.
    FIG_tree_geom_value_set(top, 2);
    EXPECT_EQ(FIG_geom_value(second), 2);

    FIG_Node* sensor = FIG_tracker_find(top, 99);
    EXPECT_EQ(sensor, FIG_find_by_name(top, "sensor"));
    EXPECT_EQ(FIG_tracker_find(top, 98), nullptr);
    float m[16], s[16];
    M4_translate(m, M4_identity, 1, 2, 3);
    M4_rotation_z(s, 0.5);
    FIG_tracker_sensor_set(sensor, s);
    // Each tracker's placed matrix becomes the given matrix times its sensor matrix.
    FIG_tree_update_trackers(top, m);
    float want[16];
    M4_mult(want, m, s);
    for (int k = 0; k < 16; ++k)
        EXPECT_FLOAT_EQ(FIG_tracker_placed(sensor)[k], want[k]);
    float back[16];
    // The placed inverse times the placed matrix gives the identity within 1e-6.
    M4_mult(back, FIG_tracker_placed_inverse(sensor), FIG_tracker_placed(sensor));
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(back[k], M4_identity[k], 1e-6);
}

TEST(FigureTree, DeepTreesAreWalkedWithoutDeepRecursion)
{
    // A figure file can nest as deep as it is long.
    const int depth = 60000;
    FIG_Node* top = FIG_tsf_new();
    FIG_Node* at = top;
    for (int i = 0; i < depth; ++i) {
        // Cores and TSFs alternate, so walks must pass through nodes that do not transform. Ids
        // repeat every 1000, so no lookup here relies on them.
        FIG_Node* n = i % 2 ? FIG_tsf_new() : FIG_core_new();
        FIG_node_id_set(n, i % 1000);
        ASSERT_TRUE(FIG_node_add_child(at, n));
        at = n;
    }
    FIG_node_set_name(at, "deepest");
    FIG_tsf_length_set(at, 1);
    EXPECT_EQ(FIG_find_by_name(top, "deepest"), at);
    FIG_tree_update_matrices(top);
    // Every other node has zero length and no rotation, so the deepest world matrix is its own
    // rest matrix, with length 1 in element 14.
    EXPECT_EQ(FIG_node_world_matrix(at)[14], 1.0f);
    FIG_Node* copy = FIG_tree_copy(top);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(FIG_find_by_name(copy, "deepest"), nullptr);
    FIG_node_delete(copy);
    FIG_node_delete(top);
}

} // namespace
