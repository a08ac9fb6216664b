/*
 * Tests of the OBJ/MTL mesh reader, the mesh cache, material lists, mesh edits, deep copies and
 * the growable vertex and face arrays. Most tests write OBJ text into the directory from
 * scratch_dir, read it with Mesh_read through read_obj, and check the result through corner and
 * pos. stderr is captured wherever the reader is expected to print a message, and the text is
 * checked or thrown away. MeshGuard gives each case its own mesh and frees it.
 */
#include "runtime/display_material.h"
#include "runtime/matrix.h"
#include "runtime/mesh.h"

#include "tests/runtime/mesh_files.h"
#include "tests/support/paths.h"
#include "tests/support/special_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <tuple>

namespace {

using sylvo_test::scratch_dir;
using sylvo_test::write_file;

// Frees the mesh when the guard leaves scope, including when an ASSERT returns early from the
// test, so each loop case starts from a new, empty mesh.
struct MeshGuard {
    Mesh* m = Mesh_new();
    ~MeshGuard() { Mesh_free(m); }
};

// Reads text as an OBJ file (with an optional MTL file beside it).
int read_obj(Mesh* mesh, const std::string& obj, const std::string& mtl = "", int normalize = 0)
{
    // The MTL text goes into a file named m.mtl beside m.obj; the material tests expect it to be
    // found there even when the OBJ has no mtllib line.
    std::string dir = scratch_dir();
    if (!mtl.empty())
        write_file(dir, "m.mtl", mtl);
    // Kind 1 asks for OBJ, and normalize is passed through unchanged; Mesh_read returns 1 on
    // success and 0 on failure.
    return Mesh_read(mesh, write_file(dir, "m.obj", obj).c_str(), 1, normalize);
}

// Face vertex numbers index vertices->items directly: entries start at 1, as OBJ indices do, and a
// new array already holds a slot 0.
const MeshVertex& corner(const Mesh* m, int face, int k)
{
    return m->vertices->items[m->faces->items[face].vertex[k]];
}

// Returning a tuple lets a single EXPECT_EQ compare all three coordinates and print them all on
// failure.
std::tuple<float, float, float> pos(const MeshVertex& v)
{
    return {v.position[0], v.position[1], v.position[2]};
}

// Four positions numbered 1 to 4, so index -1 means position 4 and -4 means position 1.
const char kSquare[] = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

TEST(MeshRead, CornerFormsPolygonsAndIndices)
{
    const struct {
        const char* faces;
        int faces_read;
    } cases[] = {
        {"f 1 2 3\n", 1},
        {"f 1/1 2/2 3/3\n", 1},
        {"f 1//1 2//1 3//1\n", 1},
        {"f 1/1/1 2/2/1 3/3/1\n", 1},
        {"f 1 2 3 4\n", 2},                     // quad: fan of two
        {"f -4 -3 -2 -1\n", 2},                 // negative: from the end
        {"f -4/-4/-1 -3/-3/-1 -2/-2/-1\n", 1},
        {"f 1 2 3\nf 1 2 9\nf 2 3 4\n", 2},     // out of range: that face skipped
        {"f 1 2 -5\nf 1 2 3\n", 1},
        {"f 1/9 2 3\nf 1 2//7 3\nf 1 2 3\n", 1}, // texture and normal numbers checked too
        {"f 1 2\nf 1 2 x\nf 2 3 4\n", 1},       // short or malformed: skipped
    };
    // Traced: in "f 1 2 9" index 9 is past the four positions, so only that face is dropped; -5
    // points before position 1; "1/9" names a missing texture coordinate and "2//7" a missing
    // normal (only one vn).
    for (const auto& c : cases) {
        MeshGuard g;
        std::string obj = std::string(kSquare) + "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n" + c.faces;
        // Skipped faces print messages; they are captured and discarded so the counts alone decide
        // the case.
        testing::internal::CaptureStderr();
        ASSERT_EQ(read_obj(g.m, obj), 1) << c.faces;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(g.m->faces->count, c.faces_read) << c.faces;
    }
}

TEST(MeshRead, FanAndNegativeIndicesKeepTheWrittenCorners)
{
    MeshGuard g;
    ASSERT_EQ(read_obj(g.m, std::string(kSquare) + "f -4 -3 -2 -1\n"), 1);
    ASSERT_EQ(g.m->faces->count, 2);
    // (1 2 3) and (1 3 4)
    EXPECT_EQ(pos(corner(g.m, 0, 1)), std::make_tuple(1.f, 0.f, 0.f));
    EXPECT_EQ(pos(corner(g.m, 0, 2)), std::make_tuple(1.f, 1.f, 0.f));
    // The second fan triangle starts again at the polygon's first corner, (0, 0, 0).
    EXPECT_EQ(pos(corner(g.m, 1, 0)), std::make_tuple(0.f, 0.f, 0.f));
    EXPECT_EQ(pos(corner(g.m, 1, 2)), std::make_tuple(0.f, 1.f, 0.f));
}

TEST(MeshRead, BadStatementsAreReportedWithTheirLine)
{
    MeshGuard g;
    testing::internal::CaptureStderr();
    ASSERT_EQ(read_obj(g.m, std::string(kSquare) + "f 1 2 3\nf 1 2 7\nf 1 2\nv 1 two 3\n"), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Line 6: face index out of range !!!"), std::string::npos) << err;
    EXPECT_NE(err.find("Line 7: face with fewer than three corners !!!"), std::string::npos) << err;
    EXPECT_NE(err.find("Line 8: bad number !!!"), std::string::npos) << err;
}

TEST(MeshRead, UnknownStatementsAreSkippedToTheLineEnd)
{
    MeshGuard g;
    // Only the three v lines add positions; "vp" does not, the fourth value of "v 1 1 0 1.0" is
    // dropped, and every other statement or junk line is skipped up to its line end.
    std::string obj = "# exported\nmtllib x.mtl\no thing\n"
                      "v 0 0 0\nvp 0.5 0.5\nv 1 0 0\ncstype bezier\nv 1 1 0 1.0\n"
                      "g a b\ns off\nusemap none\n"
                      "l 1 2\np 3\n-junk here\n{\nf 1 2 3\nend\n";
    ASSERT_EQ(read_obj(g.m, obj), 1);
    EXPECT_EQ(g.m->faces->count, 1);
    EXPECT_EQ(Mesh_vertex_count(g.m), 3);
}

TEST(MeshRead, MissingCoordinatesAreZero)
{
    MeshGuard g;
    // "v 2" reads as (2, 0, 0), "v 1 3" as (1, 3, 0), "vt 0.5" as (0.5, 0, 0) and "vn 0 0" as the
    // zero normal.
    ASSERT_EQ(read_obj(g.m, "v 2\nv 1 3\nv 1 1 1\nvt 0.5\nvn 0 0\nvn 0 1\nvn 0 0 1\n"
                             "f 1/1/1 2/1/2 3/1/3\n"),
              1);
    EXPECT_EQ(pos(corner(g.m, 0, 0)), std::make_tuple(2.f, 0.f, 0.f));
    EXPECT_EQ(pos(corner(g.m, 0, 1)), std::make_tuple(1.f, 3.f, 0.f));
    const MeshVertex& c0 = corner(g.m, 0, 0);
    EXPECT_EQ(c0.texcoord[0], 0.5f);
    EXPECT_EQ(c0.texcoord[1], 0.0f);
    EXPECT_EQ(c0.texcoord[2], 0.0f);
    // One corner's normal is (0, 0, 0): the face takes its computed normal.
    const MeshFace& f = g.m->faces->items[0];
    EXPECT_EQ(f.corner_normals, 0);
}

TEST(MeshRead, LastLineWithoutLineEndIsRead)
{
    MeshGuard g;
    // The final "f 1 3 4" has no trailing newline and must still count as a second face.
    ASSERT_EQ(read_obj(g.m, std::string(kSquare) + "f 1 2 3\nf 1 3 4"), 1);
    EXPECT_EQ(g.m->faces->count, 2);
}

TEST(MeshRead, WindowsLineEndsAndTabs)
{
    MeshGuard g;
    // Carriage returns before each newline and tabs between fields must both act as plain
    // separators.
    ASSERT_EQ(read_obj(g.m, "v\t0 0 0\r\nv 1\t0 0\r\nv 1 1\t0\r\nf\t1\t2\t3\r\n"), 1);
    EXPECT_EQ(g.m->faces->count, 1);
    EXPECT_EQ(pos(corner(g.m, 0, 2)), std::make_tuple(1.f, 1.f, 0.f));
}

TEST(MeshRead, FilesWithoutFacesOrNotThereFail)
{
    std::string dir = scratch_dir();
    // The empty text, a lone comment, a vertex with only a line statement, and binary bytes all
    // give no face, so each read fails with a "!!!" message.
    const char* texts[] = {"", "# nothing\n", "v 1 2 3\nl 1 1\n", "\x01\x02\xff\xfe garbage\n\x7f"};
    for (const char* t : texts) {
        MeshGuard g;
        testing::internal::CaptureStderr();
        EXPECT_EQ(read_obj(g.m, t), 0) << t;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("!!!"), std::string::npos);
    }
    MeshGuard g;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Mesh_read(g.m, (dir + "/absent.obj").c_str(), 1, 0), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("absent.obj"), std::string::npos);
    // A null path or a null mesh fails with 0.
    EXPECT_EQ(Mesh_read(g.m, nullptr, 1, 0), 0);
    EXPECT_EQ(Mesh_read(nullptr, "x.obj", 1, 0), 0);
    // Only kind 1 (OBJ) is read.
    std::string ok = write_file(dir, "ok.obj", std::string(kSquare) + "f 1 2 3\n");
    // The file is a valid OBJ, so this fails only because kind 2 is refused.
    EXPECT_EQ(Mesh_read(g.m, ok.c_str(), 2, 0), 0);
    // A line too long for the tokenizer fails the read instead of ending the program.
    std::string huge = std::string(kSquare) + "f 1 2 3\n# " + std::string(600000, 'x') + "\nf 1 3 4\n";
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_obj(g.m, huge), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("can't read"), std::string::npos);
    // A 300-character name with no directory is refused before any open, with a "too long"
    // message.
    std::string longname(300, 'a');
    testing::internal::CaptureStderr();
    EXPECT_EQ(Mesh_read(g.m, longname.c_str(), 1, 0), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("too long"), std::string::npos);
}

TEST(MeshRead, OnlyRegularFilesAreRead)
{
    std::string dir = scratch_dir();
    // /dev/zero never reaches an end of file, so it has to be refused before reading; each special
    // path must also be named in a "can't open" message.
    std::vector<std::string> paths = {"/dev/zero"};
    for (const auto& c : sylvo_test::special_cases())
        paths.push_back(sylvo_test::special_file(dir, std::string("s") + c.label + ".obj", c.kind));
    for (const auto& path : paths) {
        ASSERT_FALSE(path.empty());
        MeshGuard g;
        sylvo_test::Watchdog watchdog;
        testing::internal::CaptureStderr();
        EXPECT_EQ(Mesh_read(g.m, path.c_str(), 1, 0), 0) << path;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("can't open '" + path + "'"), std::string::npos)
            << path;
    }
    // A link to a regular file is read as the file.
    std::string real = write_file(dir, "real.obj", std::string(kSquare) + "f 1 2 3\n");
    std::string link = dir + "/link.obj";
    // The regular-file check follows links: the link is read as its target and gives one face.
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    MeshGuard g;
    EXPECT_EQ(Mesh_read(g.m, link.c_str(), 1, 0), 1);
    EXPECT_EQ(g.m->faces->count, 1);
}

TEST(MeshCache, SameNameSameRecordFailuresNotCached)
{
    std::string dir = scratch_dir();
    std::string path = dir + "/cached.obj";
    testing::internal::CaptureStderr();
    // The load fails while the file is absent; the load that succeeds after write_file shows this
    // failure was not cached.
    EXPECT_EQ(Mesh_load(path.c_str(), 1, 0), nullptr); // not there yet
    testing::internal::GetCapturedStderr();
    write_file(dir, "cached.obj", "v 0 5 0\nv 4 5 0\nv 4 5 2\nf 1 2 3\n");
    Mesh* a = Mesh_load(path.c_str(), 1, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->name, path.c_str());
    // A second load, even one asking for normalisation, returns the same record.
    EXPECT_EQ(Mesh_load(path.c_str(), 1, 1), a);
    // Position (4, 5, 0) is unnormalised, so the normalisation asked for by the second load had no
    // effect on the cached record.
    EXPECT_EQ(pos(corner(a, 0, 1)), std::make_tuple(4.f, 5.f, 0.f));
    EXPECT_EQ(Mesh_load(nullptr, 1, 0), nullptr);
    // The key is the name exactly as given.
    Mesh* b = Mesh_load((dir + "/./cached.obj").c_str(), 1, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
}

TEST(MeshMaterials, MissingMaterialFileMeansNoMaterials)
{
    MeshGuard g;
    // No MTL text is given, so the library fails to open and the face keeps material 0, meaning
    // none.
    ASSERT_EQ(read_obj(g.m, std::string("mtllib m.mtl\n") + kSquare + "usemtl bark\nf 1 2 3\n"), 1);
    EXPECT_EQ(g.m->materials, nullptr);
    EXPECT_EQ(g.m->modulated_materials, nullptr);
    EXPECT_EQ(g.m->faces->items[0].material, 0);
}

// A material file that is not a regular file is refused with a message;
// the mesh is read without materials, as with one that does not open.
TEST(MeshMaterials, OnlyRegularMaterialFilesAreRead)
{
    std::string obj = std::string(kSquare) + "usemtl bark\nf 1 2 3\n";
    for (const auto& c : sylvo_test::special_cases()) {
        std::string dir = scratch_dir();
        std::string mtl = sylvo_test::special_file(dir, "m.mtl", c.kind);
        ASSERT_FALSE(mtl.empty()) << c.label;
        MeshGuard g;
        sylvo_test::Watchdog watchdog;
        testing::internal::CaptureStderr();
        // The read still succeeds and keeps its face; only the materials are lost.
        EXPECT_EQ(Mesh_read(g.m, write_file(dir, "m.obj", obj).c_str(), 1, 0), 1) << c.label;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("can't open '" + mtl + "'"), std::string::npos)
            << c.label;
        EXPECT_EQ(g.m->materials, nullptr) << c.label;
        EXPECT_EQ(g.m->faces->count, 1) << c.label;
    }
    std::string dir = scratch_dir();
    std::string real = write_file(dir, "real.mtl", "newmtl bark\nKd 0.8 0.4 0.2\n");
    ASSERT_EQ(symlink(real.c_str(), (dir + "/m.mtl").c_str()), 0);
    MeshGuard g;
    ASSERT_EQ(Mesh_read(g.m, write_file(dir, "m.obj", obj).c_str(), 1, 0), 1);
    ASSERT_NE(g.m->materials, nullptr);
    EXPECT_EQ(g.m->materials->count, 1);
    // Material numbers start at 1 in the order read, so the first material in the file is 1.
    EXPECT_EQ(g.m->faces->items[0].material, 1);
}

TEST(MeshMaterials, EveryMaterialIsReadPastStatementsNotUsed)
{
    // Ns, Kd, Ks and Ni are checked below; Ka, Ke, d, illum and map_Kd are read past without
    // failing the read.
    const char* mtl = "# Blender MTL\n"
                      "newmtl bark\nNs 96.0\nKa 1.0 1.0 1.0\nKd 0.8 0.4 0.2\nKs 0.5 0.5 0.5\n"
                      "Ke 0 0 0\nNi 0.25\nd 1.0\nillum 2\nmap_Kd bark.png\n\n"
                      "newmtl leaf\nmap_Kd leaf.png\nKd 0.1\nNi 0.5\n";
    std::string obj = std::string(kSquare) + "usemtl leaf\nf 1 2 3\nusemtl bark\nf 1 3 4\n"
                      "usemtl Default\nf 2 3 4\nusemtl nothing\nf 1 2 4\n";
    MeshGuard g;
    ASSERT_EQ(read_obj(g.m, obj, mtl), 1);
    ASSERT_NE(g.m->materials, nullptr);
    ASSERT_EQ(g.m->materials->count, 2);
    ASSERT_NE(g.m->modulated_materials, nullptr);
    EXPECT_EQ(g.m->modulated_materials->count, 2);
    const MaterialEntry* bark = g.m->materials->items[0];
    const MaterialEntry* leaf = g.m->materials->items[1];
    EXPECT_STREQ(bark->name, "bark");
    EXPECT_FLOAT_EQ(bark->list[MAT_SHININESS], 96.0f);
    EXPECT_FLOAT_EQ(bark->list[MAT_DIFFUSE + 1], 0.4f);
    EXPECT_FLOAT_EQ(bark->list[MAT_SPECULAR + 2], 0.5f);
    EXPECT_FLOAT_EQ(bark->list[MAT_ALPHA], 0.25f); // "Ni" is the opacity
    EXPECT_STREQ(leaf->name, "leaf");
    EXPECT_FLOAT_EQ(leaf->list[MAT_DIFFUSE + 2], 0.1f); // one value for all three
    EXPECT_FLOAT_EQ(leaf->list[MAT_ALPHA], 0.5f);
    EXPECT_FLOAT_EQ(leaf->list[MAT_AMBIENT], 0.1f); // template
    EXPECT_EQ(leaf->rgba[0], 200);
    // leaf is the second material in the MTL, so it is 2 and bark is 1, whatever order usemtl
    // uses; "Default" and "nothing" are unknown names and give 0.
    int expected[] = {2, 1, 0, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(g.m->faces->items[i].material, expected[i]) << i;
}

TEST(MeshMaterials, MaterialsDefinedInTheObjGetModulatedCopies)
{
    const struct {
        const char* mtl;
        int count;
    } cases[] = {{"", 2}, {"newmtl a\nKd 1 0 0\n", 3}};
    for (const auto& c : cases) {
        MeshGuard g;
        std::string obj = std::string("newmtl inside\nKd 0 1 0\nnewmtl two\n") + kSquare +
                          "usemtl two\nf 1 2 3\n";
        ASSERT_EQ(read_obj(g.m, obj, c.mtl), 1);
        ASSERT_EQ(g.m->materials->count, c.count);
        ASSERT_NE(g.m->modulated_materials, nullptr);
        EXPECT_EQ(g.m->modulated_materials->count, c.count);
        EXPECT_EQ(g.m->faces->items[0].material, c.count);
    }
}

TEST(MeshRead, DefaultTextureCoordinatesComeFromPositions)
{
    MeshGuard g;
    // The first face gives no texture index, so its corners take their positions as coordinates;
    // the second face names vt 1 for every corner and gets 0.25.
    ASSERT_EQ(read_obj(g.m, std::string(kSquare) + "vt 0.25 0.75\nvn 0 0 1\nf 1//1 2//1 3//1\nf 1/1 3/1 4/1\n"), 1);
    for (int k = 0; k < 3; ++k) {
        const MeshVertex& v = corner(g.m, 0, k);
        EXPECT_EQ(v.texcoord[0], v.position[0]);
        EXPECT_EQ(v.texcoord[1], v.position[1]);
        EXPECT_EQ(v.texcoord[2], v.position[2]);
        EXPECT_EQ(corner(g.m, 1, k).texcoord[0], 0.25f);
    }
}

TEST(MeshRead, UnweldMakesOneEntryPerDistinctCorner)
{
    // A cube written with shared positions, one normal per side.
    const char* cube = "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
                       "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                       "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 0 1 0\nvn -1 0 0\nvn 1 0 0\n"
                       "f 1//1 4//1 3//1 2//1\nf 5//2 6//2 7//2 8//2\nf 1//3 2//3 6//3 5//3\n"
                       "f 4//4 8//4 7//4 3//4\nf 1//5 5//5 8//5 4//5\nf 2//6 3//6 7//6 6//6\n";
    // Eight positions times the three sides meeting at each give 24 distinct (position, normal)
    // corners, and the six quads fan into 12 triangles.
    MeshGuard g;
    ASSERT_EQ(read_obj(g.m, cube), 1);
    EXPECT_EQ(g.m->faces->count, 12);
    EXPECT_EQ(Mesh_vertex_count(g.m), 24);
    std::set<int> entries;
    for (int i = 0; i < g.m->faces->count; ++i) {
        const MeshFace& f = g.m->faces->items[i];
        EXPECT_EQ(f.corner_normals, 1);
        for (int k = 0; k < 3; ++k) {
            // One entry holds position, normal and texture coordinate together, so all three index
            // arrays agree and each entry's index is its own slot.
            EXPECT_EQ(f.vertex[k], f.normal[k]);
            EXPECT_EQ(f.vertex[k], f.texcoord[k]);
            const MeshVertex& v = g.m->vertices->items[f.vertex[k]];
            EXPECT_EQ(v.index, f.vertex[k]);
            EXPECT_EQ(v.used, 1);
            entries.insert(f.vertex[k]);
        }
    }
    EXPECT_EQ(entries.size(), 24u);
    // Without normals the eight positions are shared by all faces.
    MeshGuard plain;
    std::string flat = cube;
    // Removes each "//n" up to the next space or newline, leaving bare position indices, so only
    // the eight positions stay distinct.
    for (size_t p; (p = flat.find("//")) != std::string::npos;)
        flat.erase(p, flat.find_first_of(" \n", p) - p);
    ASSERT_EQ(read_obj(plain.m, flat), 1);
    EXPECT_EQ(Mesh_vertex_count(plain.m), 8);
    EXPECT_EQ(plain.m->faces->items[0].corner_normals, 0);
}

TEST(MeshRead, FaceNormalsWhereCornersLackOne)
{
    MeshGuard g;
    ASSERT_EQ(read_obj(g.m, std::string(kSquare) + "vn 0 0 1\nf 1 2 3\nf 1//1 3//1 4\n"), 1);
    for (int i = 0; i < 2; ++i) {
        const MeshFace& f = g.m->faces->items[i];
        EXPECT_EQ(f.corner_normals, 0);
        EXPECT_FLOAT_EQ(f.face_normal[2], 1.0f);
    }
}

TEST(MeshEdits, NormaliseBoundsAndMoves)
{
    MeshGuard g;
    // All y = 5: that axis counts as -0.5..0.5, so it is not centred.
    ASSERT_EQ(read_obj(g.m, "v 0 5 0\nv 4 5 0\nv 4 5 2\nf 1 2 3\n", "", 1), 1);
    float lo[3], hi[3];
    ASSERT_EQ(Mesh_bounds(g.m, lo, hi), 1);
    EXPECT_FLOAT_EQ(lo[0], -0.5f);
    EXPECT_FLOAT_EQ(hi[0], 0.5f);
    EXPECT_FLOAT_EQ(lo[2], -0.25f);
    EXPECT_FLOAT_EQ(hi[2], 0.25f);
    EXPECT_FLOAT_EQ(corner(g.m, 0, 0).position[1], 1.25f); // 5 / 4
    EXPECT_EQ(Mesh_bounds(nullptr, lo, hi), 0);

    // Corner 0 goes from (-0.5, 1.25, -0.25) to (0.5, 3.25, 2.75), then scaling by 2 gives (1,
    // 6.5, 5.5), then the matrix moves y to 5.5.
    Mesh_translate(g.m, 1, 2, 3);
    EXPECT_FLOAT_EQ(corner(g.m, 0, 0).position[0], 0.5f);
    Mesh_positions_scale(g.m, 2);
    EXPECT_FLOAT_EQ(corner(g.m, 0, 0).position[2], 5.5f);
    M4 m;
    M4_translate(m, M4_identity, 0, -1, 0);
    Mesh_transform(g.m, m);
    EXPECT_FLOAT_EQ(corner(g.m, 0, 0).position[1], 5.5f);
    Mesh_texcoords_scale(g.m, 2);
    EXPECT_FLOAT_EQ(corner(g.m, 0, 1).texcoord[0], 1.0f); // default coordinates were (0.5, ...)
    // The triangle lies at a single y, so its face normal is along y; scaling by -1 leaves it at
    // -1.
    Mesh_normals_scale(g.m, -1);
    EXPECT_FLOAT_EQ(g.m->faces->items[0].face_normal[1], -1.0f); // face normals are not entries
}

TEST(MeshEdits, CopyIsDeep)
{
    MeshGuard g;
    ASSERT_EQ(read_obj(g.m, std::string(kSquare) + "usemtl a\nf 1 2 3\n", "newmtl a\nKd 1 0 0\n"), 1);
    // A deep copy: separate vertex storage and separate material records, so moving the copy 10
    // along x leaves the original at 1.
    Mesh* c = Mesh_copy(g.m);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, g.m->name);
    EXPECT_NE(c->vertices->items, g.m->vertices->items);
    EXPECT_NE(c->materials->items[0], g.m->materials->items[0]);
    Mesh_translate(c, 10, 0, 0);
    EXPECT_FLOAT_EQ(corner(g.m, 0, 1).position[0], 1.0f);
    EXPECT_FLOAT_EQ(corner(c, 0, 1).position[0], 11.0f);
    EXPECT_EQ(c->faces->count, 1);
    EXPECT_FLOAT_EQ(c->materials->items[0]->list[MAT_DIFFUSE], 1.0f);
    Mesh_free(c);
    // Null gives null on copy, and freeing null must return quietly.
    EXPECT_EQ(Mesh_copy(nullptr), nullptr);
    Mesh_free(nullptr);
}

TEST(MeshArrays, GrowthAndEntryAccess)
{
    // A new vertex array holds only slot 0; asking for index 5 grows the count to 6 and gives a
    // fresh entry with index 5 that is not yet used.
    MeshVertexArray* a = MeshVertexArray_new();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->count, 1);
    MeshVertex* e = MeshVertexArray_at(a, 5);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(a->count, 6);
    EXPECT_GE(a->capacity, 26);
    EXPECT_EQ(e->index, 5);
    EXPECT_EQ(e->used, 0);
    // A negative or very large index returns null instead of growing the array.
    EXPECT_EQ(MeshVertexArray_at(a, -1), nullptr);
    EXPECT_EQ(MeshVertexArray_at(a, 2000000000), nullptr);
    MeshVertexArray_free(a);

    // The face array starts with room for 1000; the 1001st append grows it to 2000.
    MeshFaceArray* f = MeshFaceArray_new();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->capacity, 1000);
    for (int i = 0; i < 1001; ++i)
        ASSERT_NE(MeshFaceArray_append(f), nullptr);
    EXPECT_EQ(f->count, 1001);
    EXPECT_EQ(f->capacity, 2000);
    MeshFaceArray_free(f);
}

} // namespace
