// The KORU writer: a golden file written by hand, colour switches,
// primitive and registered scenes, flat triangles, a structural reader
// over every text, and the triangles against the OBJ export's.
#include "export/koru_writer.h"

#include "export/obj_writer.h"
#include "tests/export/obj_check.h"
#include "tests/export/scene_fixture.h"
#include "tests/export/scene_text_check.h"
#include "tests/support/paths.h"
#include "tests/geometry/ring_forest.h"
#include "tests/runtime/plain_objects.h"
#include "geometry/tube_geometry.h"

#include <gtest/gtest.h>

#include <string>

using namespace export_test;

namespace {

// Each test starts from a fresh root of fixtures::holder_class, and TearDown releases whatever
// root holds at the end, so a test that swaps in another tree must release the first root itself.
class KoruWriter : public testing::Test {
protected:
    void TearDown() override { release(root); }
    // Renders root as KORU text and runs the structural checker on it, so every test that calls
    // this also asserts that its output parses; the whole text is printed if the check fails.
    std::string text()
    {
        const std::string t = koru_text(root);
        EXPECT_EQ(koru_check(t).error, "") << t;
        return t;
    }
    // The default member initializer runs for each test's own fixture instance, so no state
    // carries from one test to the next.
    cro_object* root = cro_object_new(fixtures::holder_class, 2, nullptr);
};

// A plain substring search; the tests use it to check fragments of output without pinning the
// whole text.
bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST_F(KoruWriter, GoldenSceneAsWrittenByHand)
{
    // Released before being replaced; otherwise the fixture's first root would never be freed,
    // because TearDown only sees the golden tree.
    release(root);
    root = golden_tree(KORUKamera);
    const std::string t = text();
    // Byte-for-byte comparison with the hand-written golden file, so any change in spacing or
    // number formatting fails here.
    EXPECT_EQ(t, slurp(sylvo_test::source_path("tests/export/golden/scene.koru")));
    // The Prune import is walked like any other node.
    EXPECT_TRUE(has(t, "pa  9 0 0\n"));
}

TEST_F(KoruWriter, ColourSwitchesLeaveTheDefaultToTheRenderer)
{
    // A holder whose material is "Default", with a child holder "red" that holds a one-point ring
    // and no triangles.
    cro_object* plain = gfx_holder(root);
    GFX_get(plain)->export_material = "Default";
    cro_object* red = gfx_holder(plain);
    GFX_get(red)->export_material = "red";
    // The ring gives the red holder a child, which is what makes the switch appear a second time;
    // having no triangles, it adds no geometry lines.
    ring(red, {{0, 0, 0}});
    const std::string t = text();
    EXPECT_FALSE(has(t, "Fb Default")) << t;
    EXPECT_EQ(t, "Fb red\nFb red\n"); // its own, then again before its child
}

TEST_F(KoruWriter, PrimitiveScenesArePlacedWhereMetAndDefinedOnceAtTheEnd)
{
    // Each entry gives a primitive class, its parameter block, and the body expected on the lines
    // right after that class's "Szene" header.
    const struct {
        cro_class_fn cls;
        void* param;
        const char* text;
    } shapes[] = {
        {Sphere, PrimSphereParam(0.5, 4), "kg  0 0 0  0.5\n"},
        {Circle, PrimCircleParam(0.5, 4), "rk  0 0 0  r 0 0 1   An  0 0 Ge  0.5 0\n"},
        {Cylinder, PrimCylinderParam(1, 0.5, 4), "Rk  0 0 0  r 0 0 1  An 0 -0.5  Ge 0.5 -0.5  Ge 0.5 0.5  Ge 0 0.5\n"},
        {Cone, PrimConeParam(1, 0.5, 4), "Rk  0 0 0  r 0 0 1  An 0 -0.5  Ge 0.5 -0.5  Ge 0 0.5\n"},
        {Square, NewParam3(1, 1, 2), "p3 -0.5 -0.5 0  -0.5 0.5 0  0.5 0.5 0\np3 -0.5 -0.5 0  0.5 0.5 0  0.5 -0.5 0\n"},
        // The profile of a torus of sizes 0.5 and b: 1 - b, 1, -b, 1 + b, 1, b, 1 - b.
        {Torus, PrimTorusParam(0.5, 0.25, 4),
         "Rk 0 0 0  r 0 0 1  KrA  An 0.75 0  Ge 1 -0.25  Ge 1.25 0 Ge 1 0.25 Ge 0.75 0 KrE\n"},
    };
    // With root as the registry root, RegistrationAttach can register the scene as "Pod"; the
    // position of its "Szene Pod" definition is the fixed point that the order checks below
    // measure against.
    RegistryRootSet(nullptr, root);
    cro_object* source = scene(root);
    ASSERT_TRUE(RegistrationAttach(source, "Pod"));
    cro_object* r = ring(source, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    tri(pt(r, 0), pt(r, 1), pt(r, 2));
    cro_object* holder = gfx_holder(root);
    // All six shapes sit under one holder moved by 2 in z, so each placement carries the matrix
    // checked at the end.
    translate(holder, 0, 0, 2);
    for (const auto& s : shapes)
        shape(holder, s.cls, s.param);
    const std::string t = text();
    const size_t registered = t.find("Szene Pod\n");
    ASSERT_NE(registered, std::string::npos) << t;
    for (const auto& s : shapes) {
        // Maps the class function back to the name used in "usz" and "Szene"; anything not matched
        // falls through to "Torus", so a new shape in the table needs its own branch here.
        const std::string cls = s.cls == Sphere ? "Sphere" : s.cls == Circle ? "Circle" : s.cls == Cylinder ? "Cylinder"
                              : s.cls == Cone ? "Cone" : s.cls == Square ? "Square" : "Torus";
        const size_t placed = t.find("usz " + cls);
        const size_t defined = t.find("Szene " + cls);
        ASSERT_NE(placed, std::string::npos) << cls << "\n" << t;
        // Placed before the registered scene and defined after it: placements are written where
        // the tree meets them, definitions are gathered at the end.
        EXPECT_LT(placed, registered) << cls;
        EXPECT_GT(defined, registered) << cls;
        // Searching again from one past the first definition; a hit here would be a second
        // definition of the same class.
        EXPECT_EQ(t.find("Szene " + cls, defined + 1), std::string::npos) << cls << " defined once";
        // Compares only as many characters as the expected body holds, starting on the line after
        // the "Szene" header, so whatever follows the body is ignored.
        EXPECT_EQ(t.compare(t.find('\n', defined) + 1, std::string(s.text).size(), s.text), 0) << cls << "\n" << t;
    }
    // Identity rows with the holder's z offset of 2 in the last column, ended by an empty line.
    EXPECT_TRUE(has(t, " Mx\n1 0 0 0\n0 1 0 0\n0 0 1 2\n\n")) << "placed at the holder's place";
}

TEST_F(KoruWriter, FlatTrianglesCarryNoNormals)
{
    // Triangle 0, 1, 2 lies in the plane z = 0; point 3 lifts the second triangle out of it.
    cro_object* r = ring(root, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}});
    tri(pt(r, 0), pt(r, 1), pt(r, 2));
    // The flags are read when the text is written, so setting them after the first tri call still
    // marks all three of its corners.
    for (int i = 0; i < 3; ++i)
        pt(r, i)->shade_flags |= TUBE_POINT_FLAT;
    tri(pt(r, 3), pt(r, 1), pt(r, 2)); // point 3 smooth: the flat ones take the face normal
    const std::string t = text();
    // A triangle whose corners are all flat is written as "p3" with its three positions and no
    // normals.
    EXPECT_TRUE(has(t, "p3  0 0 0\n 2 0 0\n 0 2 0\n")) << t;
    // "pa" lists the positions and then one normal per corner in the same order; corners 1 and 2
    // get the second face's normal (1, 1, 1)/√3, about 0.57735 in each component.
    EXPECT_TRUE(has(t, "pa  0 0 2\n 2 0 0\n 0 2 0\n0 0 1\n0.57735 0.57735 0.57735\n0.57735 0.57735 0.57735\n")) << t;
}

TEST_F(KoruWriter, TrianglesAreTheObjExportsToFiveDigits)
{
    cro_object* forest = ring_forest::build(2, 4, 7);
    DrawTree(forest);
    // Both writers then read the same root, so both triangle lists come from one scene.
    plain_objects::attach(root, forest);
    const SceneCheck ours = koru_check(text());
    const std::string obj = sylvo_test::stream_text([&](FILE* f) { ObjWriteFile(root, f, nullptr); });
    std::string why;
    // Triangles are matched to five digits; why holds the first mismatch for the failure message.
    EXPECT_TRUE(same_triangles(ours.triangles, obj_triangles(obj), 5, &why)) << why;
    // The count must also equal the root's ring triangles, so neither list may drop or repeat a
    // triangle.
    EXPECT_EQ(ours.triangles.size(), static_cast<size_t>(ring_triangles(root)));
}

} // namespace
