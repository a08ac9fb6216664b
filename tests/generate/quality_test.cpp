// The quality factor: the points a primitive keeps, and the reduced profile
// and samples a model's factor gives every profiled primitive.
#include "generate_fixture.h"

#include "generate/quality.h"
#include "runtime/point_list.h"

using namespace sylvo_test;

using QualityTest = GenerateTest;

// The cases fix the reduced counts: 12 points at 0.5 give 7, 5 at 0.5 give 4, and 1.0 keeps all
// 12. A Tube with 3 points stays at 3 even at 0.1, while an Area with 3 points drops to 2 at 0.0.
TEST_F(QualityTest, ResolutionOfAPrimitiveAtAFactor)
{
    struct Case {
        const char* kind;
        int points;
        double q;
        int expected;
    };
    const Case cases[] = {
        {"Tube", 12, 0.5, 7}, {"Tube", 5, 0.5, 4}, {"Tube", 12, 1.0, 12}, {"Tube", 3, 0.1, 3},
        {"Tube", 2, 0.5, 2},  {"Area", 12, 0.5, 7}, {"Area", 2, 0.0, 2},  {"Area", 3, 0.0, 2},
        {"Square", 10, 0.25, 4},
    };
    // One node serves every case, so set_primitive runs first and the case's point count is
    // written over the new primitive's count before the call.
    SD_Struct* n = add("A");
    for (const Case& c : cases) {
        set_primitive(n, c.kind);
        n->primitive->points[0].value = c.points;
        EXPECT_EQ(SD_quality_resolution(n->primitive, c.q), c.expected) << c.kind << " " << c.points << " " << c.q;
    }
}

TEST_F(QualityTest, ModelFactorReducesProfiledPrimitivesOnly)
{
    SD_Struct* tube = add("T");
    SD_Struct* area = add("A");
    SD_Struct* plain = add("P");
    for (SD_Struct* n : {tube, area, plain}) {
        set_primitive(n, n == area ? "Area" : "Tube");
        n->primitive->points[0].value = 12;
        // The points are prepared and the buffers allocated before the factor is applied, because
        // the checks below read profile_rest and point_second.
        SD_primitive_prepare_points(n->primitive);
        SD_primitive_alloc_point_buffers(n->primitive);
    }
    tube->primitive->profile_flags = SD_PROFILE_APPLY;
    area->primitive->profile_flags = SD_PROFILE_APPLY;
    plain->primitive->profile_flags = 0;
    // Only the two nodes marked SD_PROFILE_APPLY are expected to drop from 12 to 7 points at the
    // model's factor of 0.5.
    scene->model->quality = 0.5f;
    SD_units_set_quality(scene->model);

    for (SD_Struct* n : {tube, area}) {
        const SD_Primitive* p = n->primitive;
        ASSERT_NE(p->profile_rest, nullptr);
        EXPECT_EQ(p->profile_rest->count, 7) << n->name;
        // The entry just past the kept points holds 1e10f.
        EXPECT_EQ(p->point_second[7], 1e10f) << n->name;
        for (int i = 0; i < 7; ++i) {
            const float* v = p->profile_rest->points[i];
            // The expected size of an Area point is its second coordinate; for a Tube it is twice
            // the distance of (v[0], v[1]) from the origin.
            const float size = n == area ? v[1] : static_cast<float>(2 * std::sqrt(v[0] * v[0] + v[1] * v[1]));
            EXPECT_FLOAT_EQ(p->point_second[i], size) << n->name << " " << i;
        }
        EXPECT_EQ(p->profile->count, 12) << "the full profile stays";
    }
    // The unflagged node keeps all 12 points, and index 7 is left without the 1e10f end value.
    EXPECT_EQ(plain->primitive->profile_rest->count, 12);
    EXPECT_NE(plain->primitive->point_second[7], 1e10f);
}
