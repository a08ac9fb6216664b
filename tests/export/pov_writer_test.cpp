// The POV-Ray writer: matrix texts of both styles, object or union by the
// number of items, flat triangles, identifiers made from names, and
// povray itself rendering what we write: the golden scene in both styles,
// and a placed scene against one built from the OBJ export's triangles.
#include "export/pov_writer.h"

#include "export/obj_writer.h"
#include "runtime/node_transform.h"
#include "tests/export/obj_check.h"
#include "tests/export/povray_render.h"
#include "tests/export/scene_fixture.h"
#include "tests/image/image_test_util.h"
#include "tests/support/paths.h"
#include "geometry/tube_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace export_test;

namespace {

// Each test builds its own root before the body runs and frees it in TearDown; a test that puts
// another tree in root releases the first itself, so TearDown frees whatever root holds at the
// end.
class PovWriter : public testing::Test {
protected:
    void TearDown() override { release(root); }
    cro_object* root = cro_object_new(fixtures::holder_class, 2, nullptr);
};

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Writes text to the scratch directory under name and renders it.
PovRender render(const std::string& text, const std::string& name)
{
    const std::string dir = sylvo_test::scratch_dir();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before povray reads it; povray_render gets no texture map, so the wrapper gives every
    // texture name in the text a generated declaration.
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
    return povray_render(dir, name);
}

TEST_F(PovWriter, TransformsInBothMatrixStyles)
{
    cro_object* holder = gfx_holder(root);
    shape(holder, Sphere, PrimSphereParam(0.5, 4)); // node 3, at the identity
    cro_object* moved = shape(holder, Sphere, PrimSphereParam(0.5, 4));
    const float turned[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}; // a quarter about z, moved
    // The sixteen values go into the node as they stand: the expected texts show the first three
    // groups of four as the three matrix rows, each without its fourth value, and the last group's
    // 1, 2, 3 as the move.
    std::copy(turned, turned + 16, moved->matrix);
    // Style 2 writes a zero last row and the move as a separate translate line; style 3 writes the
    // move as the matrix's last row and no translate, so for the identity the two differ only by
    // that line.
    const struct {
        int style;
        const char* identity;
        const char* turned;
    } styles[] = {
        {2, "#declare tsf_3 = transform {\nmatrix <1, 0, 0,\n0, 1, 0,\n0, 0, 1,\n0, 0, 0>\ntranslate <0,0,0>\n}\n\n",
         "matrix <0, 1, 0,\n-1, 0, 0,\n0, 0, 1,\n0, 0, 0>\ntranslate <1,2,3>\n}\n\n"},
        {3, "#declare tsf_3 = transform {\nmatrix <1, 0, 0,\n0, 1, 0,\n0, 0, 1,\n0, 0, 0>\n}\n\n",
         "matrix <0, 1, 0,\n-1, 0, 0,\n0, 0, 1,\n1, 2, 3>\n}\n\n"},
    };
    for (const auto& s : styles) {
        const std::string t = pov_text(root, s.style);
        EXPECT_TRUE(has(t, s.identity)) << s.style << "\n" << t;
        EXPECT_TRUE(has(t, s.turned)) << s.style << "\n" << t;
        EXPECT_TRUE(has(t, "sphere { <0,0,0>, 0.5  transform tsf_3 }\n")) << t;
    }
}

TEST_F(PovWriter, ModelIsAnObjectOnlyForExactlyOneItem)
{
    const std::string none = pov_text(root, 3);
    EXPECT_TRUE(has(none, "\n#declare Model = union { }\n")) << none;
    cro_object* a = ring(root, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    tri(pt(a, 0), pt(a, 1), pt(a, 2));
    const std::string one = pov_text(root, 3);
    // With one item, Model wraps a single object instead of a union, and the item itself is an
    // object holding its one smooth triangle.
    EXPECT_TRUE(has(one, "\n#declare Model = object { object { Holder1  }\n}\n")) << one;
    EXPECT_TRUE(has(one, "#declare Holder1 = object {\nsmooth_triangle { ")) << one;
    cro_object* other = component(root, "Other");
    GFX_get(other)->material_name = "stone";
    cro_object* b = ring(other, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}});
    tri(pt(b, 0), pt(b, 1), pt(b, 2));
    tri(pt(b, 1), pt(b, 2), pt(b, 0));
    const std::string two = pov_text(root, 3);
    // A second item turns Model into a union of both; the second item's identifier is checked only
    // by its first four letters.
    EXPECT_TRUE(has(two, "\n#declare Model = union { object { Holder1  }\nobject { Test")) << two;
    // Two triangles in one item make that item a union, where the single triangle above made it an
    // object.
    EXPECT_TRUE(has(two, " = union {\nsmooth_triangle { ")) << "two triangles in one group\n" << two;
    for (const std::string& t : {none, one, two})
        EXPECT_TRUE(render(t, "items.pov").ok) << t;
}

TEST_F(PovWriter, FlatTrianglesAreWrittenWithoutNormals)
{
    cro_object* r = ring(root, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    // Only points 0 to 2 are flat: the first triangle has all its corners flat, while the second
    // has point 3, which is not.
    for (int i = 0; i < 3; ++i)
        pt(r, i)->shade_flags |= TUBE_POINT_FLAT;
    GFX_get(r)->export_material = "Red";
    tri(pt(r, 0), pt(r, 1), pt(r, 2));
    tri(pt(r, 3), pt(r, 1), pt(r, 2));
    const std::string t = pov_text(root, 3);
    EXPECT_TRUE(has(t, "triangle { <0, 0, 0>\n <1, 0, 0>\n <0, 1, 0> texture { Red }  }\n")) << t;
    // The second triangle keeps a normal per corner: <0, 0, 1> at point 3, and at points 1 and 2
    // the value 0.57735 in each component, the unit length of a (1, 1, 1) direction.
    EXPECT_TRUE(has(t, "smooth_triangle { <0, 0, 1>, <0, 0, 1>,\n<1, 0, 0>,  <0.57735, 0.57735, 0.57735>,\n"
                       "<0, 1, 0>, <0.57735, 0.57735, 0.57735> texture { Red }  }\n"))
        << t;
}

TEST_F(PovWriter, IdentifiersFromNamesAreValidAlikeInDeclarationAndUse)
{
    static const char* const names[] = {"Horn+", "2nd", "a-b c"};
    RegistryRootSet(nullptr, root);
    for (const char* name : names) {
        cro_object* s = scene(root);
        ASSERT_TRUE(RegistrationAttach(s, name));
        cro_object* r = ring(s, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        GFX_get(r)->export_material = "light blue";
        tri(pt(r, 0), pt(r, 1), pt(r, 2));
        // Each name is declared and also used by another scene node, so its identifier must come
        // out the same in the declaration and in the object that places it.
        RegistrationSetReference(scene(root), name);
    }
    const std::string t = pov_text(root, 3);
    // Expected mapping: "Horn+" gives Horn_, "2nd" gives _2nd because an identifier may not start
    // with a digit, and "a-b c" gives a_b_c.
    for (const char* id : {"Horn_", "_2nd", "a_b_c"}) {
        EXPECT_TRUE(has(t, std::string("#declare ") + id + " = object { ")) << id << "\n" << t;
        EXPECT_TRUE(has(t, std::string("object { ") + id + " transform tsf_")) << id << "\n" << t;
    }
    EXPECT_TRUE(has(t, "texture { light_blue }")) << t;
    EXPECT_EQ(PovIdentifier(""), "_");
    EXPECT_TRUE(render(t, "names.pov").ok);
}

TEST_F(PovWriter, GoldenSceneRendersInBothStyles)
{
    release(root);
    root = golden_tree(PovRayKamera);
    // The camera, the golden tree's first child, looks from (2, -12, 8) along (0, 12, -7), that is
    // towards the point (2, 0, 1).
    KameraSetEyepoint(root->children[0].child, 2, -12, 8);
    KameraSetViewVector(root->children[0].child, 0, 12, -7);
    for (int style : {2, 3}) {
        const std::string t = pov_text(root, style);
        // The primitives stay open for texture and transform.
        EXPECT_TRUE(has(t, "sphere { <0,0,0>, 0.5  texture { gold }\ntransform tsf_17 }\n")) << t;
        EXPECT_FALSE(has(t, "<9, 0, 0>")) << "the Prune import's children are left out";
        const PovRender r = render(t, "golden" + std::to_string(style) + ".pov");
        EXPECT_TRUE(r.ok) << r.output << "\n" << t;
    }
}

TEST_F(PovWriter, EveryPrimitiveRendersInItsPlace)
{
    cro_object* holder = gfx_holder(root);
    GFX_get(holder)->export_material = "Red";
    cro_object* shapes[] = {
        shape(holder, Square, NewParam3(1, 1, 2)),       shape(holder, Circle, PrimCircleParam(0.5, 4)),
        shape(holder, Sphere, PrimSphereParam(0.5, 4)),  shape(holder, Torus, PrimTorusParam(0.5, 0.125, 4)),
        shape(holder, Cylinder, PrimCylinderParam(1, 0.5, 4)), shape(holder, Cone, PrimConeParam(1, 0.5, 4)),
    };
    float x = -3;
    // x is raised before each move, so the six shapes stand at x = -2, -1, 0, 1, 2, 3 in table
    // order.
    for (cro_object* s : shapes)
        translate(s, x += 1, 0, 0);
    cro_object* k = camera(root, PovRayKamera);
    KameraSetEyepoint(k, 0, -20, 0);
    for (int style : {2, 3}) {
        const std::string t = pov_text(root, style);
        EXPECT_TRUE(has(t, "union { triangle {")) << t;
        EXPECT_TRUE(has(t, "torus { 1, 0.125 rotate <90,0,0>  texture { Red }\ntransform tsf_")) << t;
        const PovRender r = render(t, "shapes" + std::to_string(style) + ".pov");
        EXPECT_TRUE(r.ok) << r.output << "\n" << t;
    }
}

// The smooth triangles of OBJ text as a POV-Ray Model.
std::string model_from_obj(const std::string& obj)
{
    // Vertices and normals are kept as POV-Ray vector texts in file order, so the OBJ index i sits
    // at position i - 1.
    std::vector<std::string> v, vn;
    std::ostringstream out;
    out << "#declare Model = union {\n";
    std::istringstream in(obj);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string key, x, y, z;
        w >> key;
        if (key == "v" || key == "vn") {
            w >> x >> y >> z;
            (key == "v" ? v : vn).push_back("<" + x + ", " + y + ", " + z + ">");
        } else if (key == "f") {
            out << "smooth_triangle {";
            std::string corner;
            // Each corner must read as v/t/n, and its texture index is read and dropped. A missing
            // number stays 0, and at(-1) then throws std::out_of_range; so does an index beyond
            // what has been read so far, so vertices and normals must come before the faces that
            // use them.
            for (int c = 0; c < 3 && w >> corner; ++c) {
                int a = 0, t = 0, n = 0;
                std::sscanf(corner.c_str(), "%d/%d/%d", &a, &t, &n);
                // For f 1/1/1 2/2/2 3/3/3 this writes smooth_triangle { <v1>, <n1>, <v2>, <n2>,
                // <v3>, <n3> }.
                out << (c ? ", " : " ") << v.at(a - 1) << ", " << vn.at(n - 1);
            }
            out << " }\n";
        }
    }
    out << "}\n";
    return out.str();
}

TEST_F(PovWriter, APlacedSceneRendersWhereTheObjExportPutsIt)
{
    // A band of triangles registered as "Band" and shown again turned 30
    // degrees about z and moved: both copies, from our file and from the
    // OBJ export's triangles, in the same camera.
    RegistryRootSet(nullptr, root);
    cro_object* source = scene(root);
    ASSERT_TRUE(RegistrationAttach(source, "Band"));
    // Two rings of twelve points each, b held inside a: a has radius 1 at z = 0 and b has radius
    // 0.6 at z = 1.5, so the band between them narrows upward.
    cro_object* a = fixtures::add_child(source, fixtures::free_points_class);
    cro_object* b = fixtures::add_child(a, fixtures::free_points_class);
    for (int i = 0; i < 12; ++i) {
        const double t = 2 * M_PI * i / 12;
        fixtures::free_points_add(a, std::cos(t), std::sin(t), 0);
        fixtures::free_points_add(b, 0.6 * std::cos(t), 0.6 * std::sin(t), 1.5);
    }
    PointsRing(a)->kind_flags |= TUBE_RING_CLOSED;
    PointsRing(b)->kind_flags |= TUBE_RING_CLOSED;
    cro_object* use = scene(root);
    NodeRotateZ(use, M_PI / 6);
    translate(use, 2.5, 1, 0.5);
    RegistrationSetReference(use, "Band");
    cro_object* k = camera(root, PovRayKamera);
    KameraSetEyepoint(k, 1.2, -9, 4);
    KameraSetViewVector(k, 0, 9, -3.5);
    DrawTree(root);
    ASSERT_GT(ring_triangles(root), 0);
    const std::string obj = sylvo_test::stream_text([&](FILE* f) { ObjWriteFile(root, f, nullptr); });
    for (int style : {2, 3}) {
        const std::string ours = pov_text(root, style);
        // Our text up to and including its first line-ending brace is taken as the camera block,
        // so the OBJ scene is seen through the same camera.
        const std::string camera_block = ours.substr(0, ours.find("}\n") + 2);
        const PovRender mine = render(ours, "placed" + std::to_string(style) + ".pov");
        const PovRender theirs = render(camera_block + model_from_obj(obj), "fromobj.pov");
        ASSERT_TRUE(mine.ok && theirs.ok) << mine.output << theirs.output;
        std::string out;
        // AE with 10% fuzz gives the number of pixels that differ by more than 10%; at most 20 of
        // the 64 × 64 = 4096 pixels may differ.
        image_test::run_program({"compare", "-metric", "AE", "-fuzz", "10%", mine.image, theirs.image, "null:"}, &out,
                                true);
        EXPECT_LE(std::atol(out.c_str()), 20) << "pixels differ: " << out << "\n" << ours;
        // And the model is in the picture at all.
        image_test::run_program({"convert", mine.image, "-format", "%[fx:maxima.r]", "info:"}, &out);
        EXPECT_GT(std::atof(out.c_str()), 0.2) << out;
    }
}

} // namespace
