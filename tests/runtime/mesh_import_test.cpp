#include "runtime/matrix.h"
#include "runtime/mesh.h"
#include "runtime/mesh_import.h"
#include "runtime/object.h"
#include "runtime/point_list.h"

#include "tests/runtime/mesh_files.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using sylvo_test::read_text;
using sylvo_test::scratch_dir;
using sylvo_test::write_file;

// A closed box from -1 to 1, twelve triangles sharing eight positions.
const char kBox[] = "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
                    "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                    "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 4 8 7 3\nf 1 5 8 4\nf 2 3 7 6\n";

// Two square pyramids: the lower apex lies on the y axis and every edge
// crossing y = 0 starts there.
const char kBipyramid[] = "v 0 -1 0\nv 0 1 0\nv 1 0.5 0\nv 0 0.5 1\nv -1 0.5 0\nv 0 0.5 -1\n"
                          "f 1 3 4\nf 1 4 5\nf 1 5 6\nf 1 6 3\n"
                          "f 2 4 3\nf 2 5 4\nf 2 6 5\nf 2 3 6\n";

int Root_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(cro_object)) : CRO_ALLOC_HEAP;
    obj->path = "Base|TestRoot";
    obj->class_fn = Root_class;
    obj->parent = parent;
    obj->value = value;
    return 0;
}

// A root holding the given import objects as children.
struct Tree {
    cro_object* root = cro_object_new(Root_class, 2, nullptr);
    ~Tree() { cro_destroy(root); }
    void add(ImportObject* obj)
    {
        cro_child* slot = cro_children_add(root, 1);
        slot->child = &obj->base;
        obj->base.parent = root;
    }
};

ImportObject* open_mesh(const std::string& text)
{
    std::string dir = scratch_dir();
    return Mesh_import_open(write_file(dir, "m.obj", text).c_str());
}

struct ObjText {
    std::vector<std::vector<float>> v;
    std::vector<std::vector<int>> f;
};

ObjText parse_slices(const std::string& text)
{
    ObjText out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string key;
        ls >> key;
        if (key == "v") {
            std::vector<float> p(3);
            ls >> p[0] >> p[1] >> p[2];
            out.v.push_back(p);
        } else if (key == "f") {
            std::vector<int> face;
            std::string corner;
            while (ls >> corner) {
                EXPECT_EQ(corner.substr(corner.size() - 2), "//");
                face.push_back(std::stoi(corner));
            }
            out.f.push_back(face);
        }
    }
    return out;
}

TEST(MeshImport, OpenSharesTheCachedMeshAndReportsFailures)
{
    std::string dir = scratch_dir();
    std::string path = write_file(dir, "box.obj", kBox);
    ImportObject* a = Mesh_import_open(path.c_str());
    ImportObject* b = Mesh_import_open(path.c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->mesh, b->mesh);
    EXPECT_EQ(a->base.kind, 0x10001u);
    EXPECT_STREQ(a->base.path, "Base|AG|GFX|Import|ImportObj");
    EXPECT_EQ(a->texture_matrix[0], 1.0f);
    EXPECT_EQ(a->texture_matrix[12], 0.0f);
    EXPECT_EQ(a->texture_matrix[15], 1.0f);
    EXPECT_EQ(Import_face_count(a), 12);
    EXPECT_EQ(Import_has_mesh(&a->base), 1);

    // Scaling edits the shared mesh, so both objects see it.
    Import_positions_scale(a, 2);
    EXPECT_EQ(b->mesh->vertices->items[b->mesh->faces->items[0].vertex[0]].position[0], -2.0f);
    Import_positions_scale(a, 0.5);

    // A private copy is what gets counted.
    a->own_mesh = Mesh_copy(a->mesh);
    a->own_mesh->faces->count = 3;
    EXPECT_EQ(Import_face_count(a), 3);

    float m[16];
    M4_translate(m, M4_identity, 1, 2, 3);
    Import_matrix_set(a, m);
    EXPECT_EQ(a->texture_matrix[13], 2.0f);

    Import_destroy(a); // frees the private copy, not the shared mesh
    EXPECT_EQ(Import_face_count(b), 12);
    Import_destroy(b);
    Import_destroy(nullptr);
    EXPECT_EQ(Import_face_count(nullptr), 0);
    EXPECT_EQ(Import_has_mesh(nullptr), 0);

    testing::internal::CaptureStderr();
    EXPECT_EQ(Mesh_import_open((dir + "/none.obj").c_str()), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("can't open file '" + dir + "/none.obj'"), std::string::npos) << err;
}

// A number no float holds in an imported mesh is told with the file it
// stands in and its line; the mesh is read without it.
TEST(MeshImport, ABadNumberIsToldWithItsFileAndLine)
{
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 1 1 0\n";
    struct Case {
        const char* name;
        std::string obj, mtl;
        const char* named; // the file the message names
    };
    const Case cases[] = {
        {"nan position", triangle + "v nan 0 0\nf 1 2 3\n", "", "m.obj"},
        {"infinite position", triangle + "v 0 -inf 0\nf 1 2 3\n", "", "m.obj"},
        {"infinite normal", triangle + "vn 0 0 inf\nf 1 2 3\n", "", "m.obj"},
        {"nan texture coordinate", triangle + "vt nan 0\nf 1 2 3\n", "", "m.obj"},
        {"nan colour", "mtllib m.mtl\n" + triangle + "usemtl red\nf 1 2 3\n", "newmtl red\nKa 0 0 0\nNs 1\nKd nan 0 0\n",
         "m.mtl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = scratch_dir();
        if (!c.mtl.empty())
            write_file(dir, "m.mtl", c.mtl);
        const std::string path = write_file(dir, "m.obj", c.obj);
        testing::internal::CaptureStderr();
        ImportObject* o = Mesh_import_open(path.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, dir + "/" + c.named + ": Line 4: bad number !!!\n");
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(Import_face_count(o), 1);
        Import_destroy(o);
    }
}

TEST(MeshImport, OneNumberEditsMoveEveryAxisAndKeepTheFaces)
{
    ImportObject* a = open_mesh(kBox);
    ASSERT_NE(a, nullptr);
    const MeshVertex& corner = a->mesh->vertices->items[a->mesh->faces->items[0].vertex[0]];
    const float before[3] = {corner.position[0], corner.position[1], corner.position[2]};
    const int vertices = Mesh_vertex_count(a->mesh);
    Import_mesh_translate(a, 0.25);
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(a->mesh->vertices->items[a->mesh->faces->items[0].vertex[0]].position[k], before[k] + 0.25f);
    // A read mesh is unwelded already: a second pass changes no count.
    Import_mesh_unweld(a, 7);
    EXPECT_EQ(Mesh_vertex_count(a->mesh), vertices);
    EXPECT_EQ(Import_face_count(a), 12);
    Import_mesh_translate(nullptr, 1);
    Import_mesh_unweld(nullptr, 1);
    Import_destroy(a);
}

TEST(MeshSlices, ClosedBoxGivesOneClosedChainWrittenAsObj)
{
    const struct {
        float child_y; // translation of the import object
        float root_y;  // and of its parent
        float cut_y;   // the box's own y that the plane meets
    } cases[] = {{0, 0, 0}, {0.5f, 0, -0.5f}, {0.25f, 0.25f, -0.5f}};
    for (const auto& c : cases) {
        Tree tree;
        ImportObject* box = open_mesh(kBox);
        ASSERT_NE(box, nullptr);
        box->base.matrix[13] = c.child_y;
        tree.root->matrix[13] = c.root_y;
        tree.add(box);
        std::string out = scratch_dir() + "/slices.obj";
        Mesh_slices_write(tree.root, out.c_str());
        std::string text = read_text(out);
        ObjText obj = parse_slices(text);
        ASSERT_EQ(obj.f.size(), 1u) << text;
        ASSERT_EQ(obj.v.size(), 8u) << text;
        ASSERT_EQ(obj.f[0].size(), 8u) << text;
        EXPECT_EQ(text.substr(text.size() - 3), "\n\n\n");
        for (size_t i = 0; i < obj.f[0].size(); ++i)
            EXPECT_EQ(obj.f[0][i], static_cast<int>(i) + 1);
        // Eight points on the square |x|, |z| = 1 at y = 0, each on a side
        // with the next, the last with the first, walking the perimeter
        // (length 8) once: one closed loop.
        double length = 0;
        for (size_t i = 0; i < 8; ++i) {
            const auto& p = obj.v[i];
            const auto& q = obj.v[(i + 1) % 8];
            EXPECT_NEAR(p[1], 0.0f, 1e-6);
            EXPECT_NEAR(std::max(std::fabs(p[0]), std::fabs(p[2])), 1.0f, 1e-6);
            bool same_side = (std::fabs(p[0]) == 1 && p[0] == q[0]) || (std::fabs(p[2]) == 1 && p[2] == q[2]);
            EXPECT_TRUE(same_side) << i;
            length += std::hypot(p[0] - q[0], p[2] - q[2]);
        }
        EXPECT_NEAR(length, 8.0, 1e-4);
        // The written chain reads back as one polygon.
        Mesh* back = Mesh_new();
        ASSERT_EQ(Mesh_read(back, out.c_str(), 1, 0), 1);
        EXPECT_EQ(back->faces->count, 6);
        Mesh_free(back);
    }
}

TEST(MeshSlices, CountsAndMeshesAwayFromThePlane)
{
    Tree tree;
    ImportObject* above = open_mesh(kBox);
    ImportObject* cut = open_mesh(kBox);
    ImportObject* pyramid = open_mesh(kBipyramid);
    ASSERT_TRUE(above && cut && pyramid);
    above->base.matrix[13] = 3; // wholly above: no chain
    tree.add(above);
    tree.add(cut);
    tree.add(pyramid);
    testing::internal::CaptureStdout();
    std::string out = scratch_dir() + "/slices.obj";
    Mesh_slices_report(tree.root, out.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "number: 0\nnumber: 1\nnumber: 1\n");
    ObjText obj = parse_slices(read_text(out));
    ASSERT_EQ(obj.f.size(), 2u);
    EXPECT_EQ(obj.v.size(), 12u);
    // The pyramid's chain: its lower edges all start on the y axis.
    EXPECT_EQ(obj.f[1], (std::vector<int>{9, 10, 11, 12}));
    for (size_t i = 8; i < 12; ++i)
        EXPECT_NEAR(std::hypot(obj.v[i][0], obj.v[i][2]), 2.0f / 3.0f, 1e-5);

    testing::internal::CaptureStderr();
    Mesh_slices_write(tree.root, (scratch_dir() + "/no/such/dir/x.obj").c_str());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("can't open file"), std::string::npos);
}

TEST(MeshSlices, CornerOnThePlaneIsStoredOnce)
{
    // Corner 0 lies on the plane: its two edges give the same cut point.
    std::string dir = scratch_dir();
    Mesh* m = Mesh_new();
    ASSERT_EQ(Mesh_read(m, write_file(dir, "t.obj", "v 1 0 0\nv -1 1 0\nv -1 -1 0\nf 1 2 3\n").c_str(), 1, 0), 1);
    SliceCuts cuts{};
    ASSERT_EQ(Mesh_slice_cuts(m, &cuts), 1);
    ASSERT_EQ(cuts.points->count, 2);
    EXPECT_EQ(cuts.points->points[0][0], 1.0f);
    EXPECT_EQ(cuts.points->points[1][0], -1.0f);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(cuts.links.items[i].first, 0);
        EXPECT_EQ(cuts.links.items[i].second, -1);
    }
    // An open piece of one face makes no chain.
    SliceChainList* chains = SliceCuts_chains(&cuts);
    ASSERT_NE(chains, nullptr);
    EXPECT_EQ(chains->count, 0);
    SliceChainList_free(chains);
    SliceCuts_clear(&cuts);
    Mesh_free(m);
}

} // namespace
