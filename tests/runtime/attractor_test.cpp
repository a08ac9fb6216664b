/*
 * Checks how attractors under a deformer of ffd_class displace points. Scene builds a holder root
 * with one deformer that has its attractor flag set. Each attractor added is scaled by 2 and moved
 * to (5, 0, 0), so push can give a point in the attractor's local frame, deform its world image
 * and return the move in local units. Other tests cover summed pushes, a switched-off inner
 * deformer, applying the whole tree to point rings, and the slot list that holds collected
 * attractors.
 */
#include "runtime/attractor.h"

#include "runtime/deformer.h"
#include "runtime/memory.h"
#include "runtime/node_transform.h"
#include "tests/runtime/class_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

using fixtures::add_child;
using fixtures::attractor_class;
using fixtures::ffd_class;
using P3 = std::array<double, 3>;

struct Scene {
    cro_object* root = cro_object_new(fixtures::holder_class, 2, nullptr);
    cro_object* ffd = add_child(root, ffd_class);
    Scene() { FFDSetFlags(ffd, FFD_ATTRACTORS); }
    ~Scene() { cro_destroy(root); }
    // An attractor at (5, 0, 0) scaled by 2: local distances are halved.
    cro_object* attractor(int mode, double strength)
    {
        cro_object* a = add_child(ffd, attractor_class);
        NodeScale(a, 2, 2, 2);
        NodeTranslate(a, 5, 0, 0);
        AttractorSetMode(a, mode);
        AttractorSetStrength(a, strength);
        return a;
    }
    // The displacement of a point given in the attractor's local frame,
    // returned in local units.
    P3 push(const P3& local)
    {
        // Collecting here picks up every attractor added since the Scene was built. Each
        // collection starts a fresh list, as the switched-off test checks.
        FFDCollectAttractors(ffd);
        // World x is 5 + 2x and world y, z are 2y, 2z, so local 0.25 along x becomes world 5.5.
        const float in[3] = {static_cast<float>(5 + 2 * local[0]), static_cast<float>(2 * local[1]),
                             static_cast<float>(2 * local[2])};
        float out[3];
        FFDDeformPoint(ffd, out, in);
        // Dividing by the scale of 2 turns a world move of 1 into a local move of 0.5.
        return {(out[0] - in[0]) / 2, (out[1] - in[1]) / 2, (out[2] - in[2]) / 2};
    }
};

TEST(Attractor, DisplacementTable)
{
    struct Case {
        const char* what;
        int mode;
        double strength;
        P3 offset;
        double scale_x;
        P3 local;
        P3 moved;
    };
    // Expected pushes follow a cosine falloff away from the centre over a reach of 0.5: local 0.25
    // gives (cos(pi * 0.25 / 0.5) + 1) / 2 = 0.5. With strength 0.4 the full push of 1 holds out
    // to 0.2, then eases over 0.2 to 0.5, so 0.35 gives (cos(pi * 0.15 / 0.3) + 1) / 2 = 0.5.
    const Case cases[] = {
        {"mode 7 at 0.25 along x pushes by 0.5", 7, 0, {0, 0, 0}, 1, {0.25, 0, 0}, {0.5, 0, 0}},
        {"mode 7 at 0.5 is out of reach", 7, 0, {0, 0, 0}, 1, {0.5, 0, 0}, {0, 0, 0}},
        {"mode 7 beyond 0.5 is out of reach", 7, 0, {0, 0, 0}, 1, {0, 0.6, 0}, {0, 0, 0}},
        {"mode 7 pulls inward on the far side", 7, 0, {0, 0, 0}, 1, {-0.25, 0, 0}, {-0.5, 0, 0}},
        {"mode 7 at the centre pushes nothing", 7, 0, {0, 0, 0}, 1, {0, 0, 0}, {0, 0, 0}},
        {"mode 0x1 pushes along +x from -x", 1, 0, {0, 0, 0}, 1, {-0.2, 0.1, 0}, {1 * ((std::cos(3.1415927 * std::sqrt(0.05) / 0.5) + 1) / 2), 0, 0}},
        {"strength 0.4 gives the full push within 0.2", 7, 0.4, {0, 0, 0}, 1, {0, 0.15, 0}, {0, 1, 0}},
        {"strength 0.4 eases from 0.2 to 0.5", 7, 0.4, {0, 0, 0}, 1, {0, 0, 0.35}, {0, 0, 0.5}},
        {"offset mode moves the centre by 1", 8, 0, {0, 1, 0}, 2, {0, 0, 0}, {0, 1, 0}},
        {"offset mode fades to nothing at 0.5", 8, 0, {0, 1, 0}, 2, {0.4999, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Scene s;
        cro_object* a = s.attractor(c.mode, c.strength);
        AttractorSetOffset(a, c.offset[0], c.offset[1], c.offset[2]);
        AttractorSetScale(a, c.scale_x, 1, 1);
        const P3 got = s.push(c.local);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], c.moved[k], 2e-5) << c.what << " axis " << k;
    }
}

TEST(Attractor, TwoAttractorsAtOnePlaceAddTheirPushes)
{
    Scene s;
    s.attractor(7, 0);
    // Both attractors sit at one place, so their pushes of 0.5 at local 0.25 add up to 1.
    s.attractor(7, 0);
    const P3 got = s.push({0.25, 0, 0});
    EXPECT_NEAR(got[0], 1.0, 2e-5);
}

TEST(Attractor, SwitchedOffDeformerHidesItsAttractors)
{
    Scene s;
    // The inner deformer is switched off before its own attractor is added. Collecting from the
    // outer deformer must skip that attractor and keep only its direct child.
    cro_object* inner = add_child(s.ffd, ffd_class);
    FFDSwitchOff(inner);
    add_child(inner, attractor_class);
    cro_object* seen = add_child(s.ffd, attractor_class);
    FFDCollectAttractors(s.ffd);
    const AttractorList* list = FFDGet(s.ffd)->attractors;
    ASSERT_EQ(list->count, 1);
    EXPECT_EQ(&list->slots[0]->base, seen);
    // Collecting again starts a new list: nothing is counted twice.
    FFDCollectAttractors(s.ffd);
    EXPECT_EQ(FFDGet(s.ffd)->attractors->count, 1);
}

TEST(Attractor, ApplyingTheTreeMovesRingPoints)
{
    Scene s;
    s.attractor(7, 0);
    cro_object* pts = add_child(s.ffd, fixtures::free_points_class);
    // Local 0.25 is pushed 0.5 local units, which is 1 world unit, so x goes from 5.5 to 6.5. The
    // origin lies 2.5 local units away, beyond reach, and stays exactly 0.
    fixtures::free_points_add(pts, 5.5, 0, 0); // local 0.25 along x
    fixtures::free_points_add(pts, 0, 0, 0);   // far away
    FFDApplyTree(s.root);
    EXPECT_NEAR(PointsRing(pts)->points[0].position[0], 6.5, 2e-5);
    EXPECT_EQ(PointsRing(pts)->points[1].position[0], 0.0f);
}

TEST(AttractorList, FillsEmptySlotsFirstAndGrowsByFour)
{
    Scene s;
    cro_object* a[6];
    for (cro_object*& x : a)
        x = add_child(s.ffd, attractor_class);
    AttractorList* list = AttractorListNew();
    ASSERT_NE(list, nullptr);
    // A null list or null attractor is refused with 0 and capacity stays 0. Five adds then grow
    // capacity from 0 to 4 to 8. A slot set to null is refilled before the end of the list, so
    // count stays 5.
    EXPECT_EQ(AttractorListAdd(nullptr, a[0]), 0);
    EXPECT_EQ(AttractorListAdd(list, nullptr), 0);
    EXPECT_EQ(list->capacity, 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(AttractorListAdd(list, a[i]), 1);
    EXPECT_EQ(list->capacity, 8);
    EXPECT_EQ(list->count, 5);
    list->slots[1] = nullptr;
    EXPECT_EQ(AttractorListAdd(list, a[5]), 1);
    EXPECT_EQ(&list->slots[1]->base, a[5]);
    EXPECT_EQ(list->count, 5);
    AttractorListFree(list);
    AttractorListFree(nullptr);
}

TEST(AttractorList, FailedGrowthKeepsTheAttractors)
{
    Scene s;
    AttractorList* list = AttractorListNew();
    cro_object* a[5];
    for (int i = 0; i < 4; ++i)
        AttractorListAdd(list, a[i] = add_child(s.ffd, attractor_class));
    a[4] = add_child(s.ffd, attractor_class);
    // The next allocation fails, so growing past 4 slots fails. The add returns 0, and capacity,
    // count and every stored attractor stay as they were.
    Mem_fail_next(1);
    EXPECT_EQ(AttractorListAdd(list, a[4]), 0);
    ASSERT_EQ(list->capacity, 4);
    ASSERT_EQ(list->count, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(&list->slots[i]->base, a[i]);
    EXPECT_EQ(AttractorListAdd(list, a[4]), 1); // and it grows again later
    EXPECT_EQ(list->count, 5);
    AttractorListFree(list);
}

} // namespace
