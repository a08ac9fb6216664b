// The RayShade writer: a golden file written by hand, the cases of grids,
// surfaces, digits, Prune and registered scenes, a structural reader over
// every text, and the triangles against the OBJ export's.
#include "export/rayshade_writer.h"

#include "export/camera_dump.h"
#include "export/obj_writer.h"
#include "export/scene_text.h"
#include "tests/export/obj_check.h"
#include "tests/export/scene_fixture.h"
#include "tests/export/scene_text_check.h"
#include "tests/support/paths.h"
#include "tests/support/report_capture.h"
#include "tests/geometry/ring_forest.h"
#include "tests/runtime/plain_objects.h"
#include "geometry/tube_geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace export_test;

namespace {

// This fixture works like the POV-Ray one: each test gets a fresh root, TearDown frees it, and
// tests that need the golden tree replace it.
class RayShadeWriter : public testing::Test {
protected:
    void TearDown() override { release(root); }
    // The text, which must pass the structural reader.
    std::string text()
    {
        const std::string t = rayshade_text(root);
        // Every text goes through the structural reader. A failure is recorded without stopping
        // the test, and the text is still returned so the caller's own checks run.
        const SceneCheck c = rayshade_check(t);
        EXPECT_EQ(c.error, "") << t;
        return t;
    }
    cro_object* root = cro_object_new(fixtures::holder_class, 2, nullptr);
};

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST_F(RayShadeWriter, GoldenSceneAsWrittenByHand)
{
    release(root);
    root = golden_tree(RayShadeKamera);
    const std::string t = text();
    // The text is compared byte for byte against the hand-written file, so any change in layout or
    // digits shows here.
    EXPECT_EQ(t, slurp(sylvo_test::source_path("tests/export/golden/scene.ray")));
    // The Prune import's children are left out; so are the sphere's rings.
    EXPECT_FALSE(has(t, "9 0 0"));
    EXPECT_EQ(rayshade_check(t).triangles.size(), 7u);
}

TEST_F(RayShadeWriter, WithoutGeometryOnlyTheCameraAndAnEmptyModel)
{
    camera(root, RayShadeKamera);
    // A camera alone gives its block and a Model that is an empty grid; nothing else is written.
    EXPECT_EQ(text(), "fov 22.6199 22.6199\n\neyep  0 0 0\nlookp 0 50 0\nup    0 0 1\n\n"
                      "\nname Model grid 10 10 10\nend\n\n");
}

TEST_F(RayShadeWriter, NumbersCarryTheirDigits)
{
    // Triangles 4 significant digits, transforms 3, the camera 6.
    cro_object* r = ring(root, {{1.234567f, -0.0001234567f, 98765.4f}, {1, 0, 0}, {0, 1, 0}});
    tri(pt(r, 0), pt(r, 1), pt(r, 2));
    cro_object* ball = gfx_holder(root);
    translate(ball, 1.234567f, 0, 0);
    shape(ball, Sphere, PrimSphereParam(0.5, 4));
    cro_object* k = camera(root, RayShadeKamera);
    KameraSetEyepoint(k, 1.234567, 0, 0);
    const std::string t = text();
    // Triangles keep four significant digits: 1.234567 becomes 1.235, -0.0001234567 becomes
    // -0.0001235 and 98765.4 becomes 9.877e+04.
    EXPECT_TRUE(has(t, "triangle 1.235 -0.0001235 9.877e+04 0 0 1\n")) << t;
    // The same 1.234567 keeps three digits in a transform, written 1.23, and six in the camera,
    // written 1.23457.
    EXPECT_TRUE(has(t, "sphere 0.5 0 0 0\ntransform 1 0 0\n0 1 0\n0 0 1\n1.23 0 0\n")) << t;
    EXPECT_TRUE(has(t, "eyep  1.23457 0 0\n")) << t;
}

TEST_F(RayShadeWriter, PrimitiveDefinitionsTakeTheSurfaceAndTheirPlace)
{
    // Each primitive has one expected line. The holder's material red is named on the first line
    // written for the primitive, and later lines of a list carry none. The cylinder line shows
    // radius 0.5 and ends at z = ±0.5, each end closed by a disc facing outward; the cone has only
    // its base disc at z = -0.5.
    const struct {
        cro_class_fn cls;
        void* (*param)();
        const char* line;
    } shapes[] = {
        {Sphere, [] { return PrimSphereParam(0.5, 4); }, "sphere red 0.5 0 0 0\n"},
        {Circle, [] { return PrimCircleParam(0.5, 4); }, "disc red  0.5  0 0 0  0 0 1\n"},
        {Torus, [] { return PrimTorusParam(0.5, 0.125, 4); }, "torus red 1 0.125 0 0 0 0 0 1\n"},
        {Cylinder, [] { return PrimCylinderParam(1, 0.5, 4); },
         "list\ncylinder red 0.5 0 0 -0.5 0 0 0.5\ndisc 0.5 0 0 0.5 0 0 1\ndisc 0.5 0 0 -0.5 0 0 -1\nend\n"},
        {Cone, [] { return PrimConeParam(1, 0.5, 4); },
         "list\ncone red 0.5 0 0 -0.5 0 0 0 0.5\ndisc 0.5 0 0 -0.5 0 0 -1\nend\n"},
        {Square, [] { return NewParam3(1, 1, 2); },
         "list\ntriangle red -0.5 -0.5 0  -0.5 0.5 0  0.5 0.5 0\ntriangle -0.5 -0.5 0  0.5 0.5 0  0.5 -0.5 0\nend\n"},
    };
    cro_object* holder = gfx_holder(root);
    GFX_get(holder)->export_material = "red";
    for (const auto& s : shapes)
        shape(holder, s.cls, s.param());
    // Written as its rings once enabled.
    cro_object* rings = shape(holder, Sphere, PrimSphereParam(0.5, 4));
    NodeSetEnabled(rings, 1);
    DrawTree(root);
    const std::string t = text();
    for (const auto& s : shapes)
        EXPECT_TRUE(has(t, s.line)) << s.line << "\n" << t;
    EXPECT_TRUE(has(t, "triangle ")) << "the enabled sphere's rings";

    // The texts are gone after the export, the formatted Torus text freed.
    int left = 0;
    cro_walk(
        root,
        [&](cro_object* o) {
            // The first callback counts the nodes still holding a definition text after the
            // export; the other callback does nothing.
            left += SceneText_definition(o) != nullptr;
            return true;
        },
        [](cro_object*) {});
    EXPECT_EQ(left, 0);
}

TEST_F(RayShadeWriter, PruneImportLeavesItsChildrenOutAPruneComponentNot)
{
    // This is a child of the Prune class, so its ring must be left out.
    cro_object* prune = fixtures::add_child(root, prune_class);
    cro_object* cut = ring(prune, {{7, 0, 0}, {7, 1, 0}, {7, 0, 1}});
    tri(pt(cut, 0), pt(cut, 1), pt(cut, 2));
    // The Prune component's own node: "Base|Prune|PruneBase", no kind bits.
    cro_object* base = fixtures::add_child(root, fixtures::holder_class);
    base->path = "Base|Prune|PruneBase";
    // This ring sits under an ordinary holder whose path only names Prune, so its triangle must
    // stay.
    cro_object* kept = ring(base, {{8, 0, 0}, {8, 1, 0}, {8, 0, 1}});
    tri(pt(kept, 0), pt(kept, 1), pt(kept, 2));
    const std::string t = text();
    EXPECT_FALSE(has(t, "triangle 7 0 0")) << t;
    EXPECT_TRUE(has(t, "triangle 8 0 0")) << t;
}

TEST_F(RayShadeWriter, ScenesAreDefinedBeforeTheirUsesAndPlacedOnlyByName)
{
    // "Outer" holds a use of "Inner": Inner is defined first, and inside
    // Outer only the placing line names it.
    RegistryRootSet(nullptr, root);
    cro_object* outer = scene(root);
    ASSERT_TRUE(RegistrationAttach(outer, "Outer"));
    cro_object* inner_use = scene(outer);
    translate(inner_use, 0, 2, 0);
    RegistrationSetReference(inner_use, "Inner");
    // Inner comes after Outer in the tree, yet the text must define it first, because Outer's body
    // names it.
    cro_object* inner = scene(root);
    ASSERT_TRUE(RegistrationAttach(inner, "Inner"));
    cro_object* r = ring(inner, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    tri(pt(r, 0), pt(r, 1), pt(r, 2));
    const std::string t = text();
    ASSERT_TRUE(has(t, "name Inner list")) << t;
    // Inside Outer the use is one object line naming Inner, followed by its transform with the
    // move 0 2 0 in the last row.
    ASSERT_TRUE(has(t, "name Outer list\nobject  Inner\ntransform 1 0 0\n0 1 0\n0 0 1\n0 2 0\nend\n")) << t;
    EXPECT_LT(t.find("name Inner list"), t.find("name Outer list"));
    EXPECT_FALSE(has(t, "Regist")) << "no object line names the use's own class";
}

TEST_F(RayShadeWriter, ScenesThatNeverBecomeReadyAreNamedAndLeftOut)
{
    // A uses B, B uses A; C holds a registry node.
    static const char* const kA = "A";
    static const char* const kB = "B";
    RegistryRootSet(nullptr, root);
    // A uses B and B uses A, so neither scene can be written before the other.
    for (auto [self, other] : {std::pair{kA, kB}, std::pair{kB, kA}}) {
        cro_object* s = scene(root);
        ASSERT_TRUE(RegistrationAttach(s, self));
        cro_object* r = ring(s, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        tri(pt(r, 0), pt(r, 1), pt(r, 2));
        RegistrationSetReference(scene(s), other);
    }
    cro_object* c = scene(root);
    ASSERT_TRUE(RegistrationAttach(c, "C"));
    cro_object* nested = scene(c);
    // C's nested node is marked as a registry node, and C is then left out along with A and B.
    SceneGet(nested)->reg_flags = REG_REGISTRY;
    // The root's own use of A must not leave an object line that names the undefined A.
    RegistrationSetReference(scene(root), kA);
    std::string t, err;
    {
        // The capture holds the error report only while it is in scope, so the report is read
        // before the block ends.
        sylvo_test::ReportCapture report;
        t = text(); // ends, and names nothing undefined
        err = report.err();
    }
    for (const char* name : {"A", "B", "C"})
        EXPECT_TRUE(has(err, std::string("scene ") + name + " left out")) << err;
    EXPECT_FALSE(has(t, "name A list")) << t;
    EXPECT_FALSE(has(t, "object  A")) << t;
}

TEST_F(RayShadeWriter, DumpCamerasAreSkippedAndDumpTheirOwnBlock)
{
    cro_object* k = camera(root, RayShadeKamera);
    KameraClearFlags(k, KAMERA_VIEW_WORLD);
    KameraSetFlags(k, KAMERA_DUMP);
    KameraSetFocalLength(k, 35);
    // A dump camera writes no camera block; only the empty Model is written.
    EXPECT_EQ(text(), "\nname Model grid 10 10 10\nend\n\n");
    // The counter is raised before use: starting at 2, the dump is numbered #3 and the counter is
    // left at 3.
    int counter = 2;
    const std::string dump = sylvo_test::stream_text([&](FILE* f) { KameraWriteDump(f, k, &counter); });
    EXPECT_EQ(dump, "kamera #3\neyepoint  0 0 0\nview_vector  0 1 0\nfoot_vector  0 0 -1\nbrennweite   35\n\n");
    EXPECT_EQ(counter, 3);
}

TEST_F(RayShadeWriter, TrianglesAreTheObjExportsToFourDigits)
{
    cro_object* forest = ring_forest::build(2, 4, 7);
    DrawTree(forest);
    plain_objects::attach(root, forest);
    const SceneCheck ours = rayshade_check(text());
    const std::string obj = sylvo_test::stream_text([&](FILE* f) { ObjWriteFile(root, f, nullptr); });
    std::string why;
    // Our triangles must match the OBJ export's to four digits, and their count must equal the
    // tree's ring triangles.
    EXPECT_TRUE(same_triangles(ours.triangles, obj_triangles(obj), 4, &why)) << why;
    EXPECT_EQ(ours.triangles.size(), static_cast<size_t>(ring_triangles(root)));
}

} // namespace
