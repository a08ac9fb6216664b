// The 3D Studio writer from its calls: the chunk tree, names made to fit
// and unique, materials, texture names and their warnings, big groups in
// parts, and calls out of order; every file walks whole.
#include "export/threeds_writer.h"

#include "export/chunk_output.h"
#include "tests/export/chunk_walk.h"
#include "tests/export/obj_check.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using export_test::slurp;

// Grey at half strength is the ambient, diffuse and specular colour of every helper material; the
// out-of-order test also passes it as a position (three floats) and a texture coordinate (two
// floats).
const float kGrey[3] = {0.5f, 0.5f, 0.5f};

// The file the calls of fill make between open and close.
std::string file_of(const std::function<void(ThreeDSWriter*)>& fill)
{
    // Every call writes the same scratch path, so each file replaces the one before it and only
    // what this fill produced is read back.
    const std::string path = sylvo_test::scratch_dir() + "/w.3ds";
    ThreeDSWriter* w = ThreeDS_open(path.c_str());
    // EXPECT rather than ASSERT: with a null writer the fill still runs, and every writer call has
    // to ignore the null, as the out-of-order test checks.
    EXPECT_NE(w, nullptr);
    fill(w);
    // Close must report 1; the bytes are read only after it, so they hold everything the writer
    // put out.
    EXPECT_EQ(ThreeDS_close(w), 1);
    return slurp(path);
}

chunk_walk::File read(const std::string& bytes, bool strict = true)
{
    // Strict is on by default; only the tests whose file keeps a count larger than what it holds
    // read with strict off. Either way the walk itself must succeed.
    chunk_walk::File f = chunk_walk::read_3ds(bytes, strict);
    EXPECT_TRUE(f.walk.ok) << f.walk.error;
    return f;
}

// An object of n vertices on a line and the given faces.
void object(ThreeDSWriter* w, const char* name, uint32_t vertices, const std::vector<uint32_t>& faces,
            const char* material = "")
{
    // The face count announced is faces.size() / 3, rounded down, so a trailing partial triple is
    // neither counted nor sent.
    ThreeDS_object_begin(w, name, vertices, static_cast<uint32_t>(faces.size() / 3), material);
    for (uint32_t i = 0; i < vertices; ++i) {
        // Vertex i sits at (i, 0, 0) with texture coordinate (i, 1), so later checks can tell a
        // vertex's original index from its x.
        const float p[3] = {static_cast<float>(i), 0, 0}, t[2] = {static_cast<float>(i), 1};
        ThreeDS_vertex_add(w, p, t);
    }
    // Writing i + 2 < size instead of i < size - 2 keeps an empty face list from wrapping the
    // unsigned subtraction; with no faces the loop never runs.
    for (size_t i = 0; i + 2 < faces.size(); i += 3)
        ThreeDS_face_add(w, faces[i], faces[i + 1], faces[i + 2]);
    ThreeDS_object_end(w);
}

// Shininess 0.25 and alpha 1 are fixed. A texture is written only when given, and always between
// the material's opening and its end.
void material(ThreeDSWriter* w, const char* name, int singleSided = 1, const char* texture = nullptr)
{
    ThreeDS_material_write(w, name, kGrey, kGrey, kGrey, 0.25f, 1.0f, singleSided);
    if (texture)
        ThreeDS_texture_write(w, texture, 0);
    ThreeDS_material_end(w);
}

// 42 bytes is seven 6-byte chunk headers' worth of layout: root header 6, the 0x0002 chunk 6 + 4,
// the editor header 6, and the two editor children at 6 + 4 each, so 6 + 10 + 6 + 10 + 10 = 42.
TEST(ThreeDSWriter, TheEmptySceneIs42Bytes)
{
    const std::string bytes = file_of([](ThreeDSWriter* w) {
        ThreeDS_editor_begin(w, 3);
        ThreeDS_editor_end(w);
    });
    ASSERT_EQ(bytes.size(), 42u);
    const chunk_walk::File f = read(bytes);
    ASSERT_EQ(f.walk.root.children.size(), 2u);
    EXPECT_EQ(f.walk.root.children[0].id, 0x0002);
    EXPECT_EQ(f.walk.root.children[0].data, std::string("\3\0\0\0", 4));
    const chunk_walk::Chunk& editor = f.walk.root.children[1];
    ASSERT_EQ(editor.children.size(), 2u);
    EXPECT_EQ(editor.children[0].id, 0x3D3E);
    EXPECT_EQ(editor.children[0].data, std::string("\3\0\0\0", 4));
    EXPECT_EQ(editor.children[1].id, 0x0100);
    EXPECT_EQ(editor.children[1].data, std::string("\0\0\x80\x3f", 4));
}

// Material names keep 15 characters and object names 10. A duplicate gets a two-digit suffix that
// replaces the tail when the name is already at its limit. "AVeryLongMaterialNameToo" cut to 15
// collides with the first, so 13 letters plus "01" remain. "BranchLeaf" is 10 long, so its copy is
// "BranchLe01", while "Trunk" has room and only gains "01" and "02". An empty name stays empty
// once; its duplicate is just "01".
TEST(ThreeDSWriter, NamesFitTheirLimitsAndStayUnique)
{
    const chunk_walk::File f = read(file_of([](ThreeDSWriter* w) {
        ThreeDS_editor_begin(w, 3);
        material(w, "AVeryLongMaterialName"); // 21: cut to 15
        material(w, "AVeryLongMaterialNameToo");
        for (const char* name : {"Trunk", "Trunk", "Trunk", "BranchLeaf", "BranchLeaf", "TwelveLetter", "", ""})
            object(w, name, 3, {0, 1, 2});
        ThreeDS_editor_end(w);
    }));
    ASSERT_EQ(f.materials.size(), 2u);
    EXPECT_EQ(f.materials[0].name, "AVeryLongMateri");
    EXPECT_EQ(f.materials[1].name, "AVeryLongMate01");
    std::vector<std::string> names;
    for (const auto& o : f.objects)
        names.push_back(o.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Trunk", "Trunk01", "Trunk02", "BranchLeaf", "BranchLe01",
                                               "TwelveLett", "", "01"}));
}

// Colour channels come out as bytes. 1.0 gives 255 and 0.5 gives 127, not 128. 1.2 is held at 255
// rather than wrapping past it. The last argument 0 makes "two" two-sided; the helper's default 1
// leaves "one" single-sided.
TEST(ThreeDSWriter, MaterialsCarryTheirColoursAndSides)
{
    const chunk_walk::File f = read(file_of([](ThreeDSWriter* w) {
        ThreeDS_editor_begin(w, 3);
        const float amb[3] = {1.0f, 0.5f, 0.0f}, dif[3] = {1.2f, 0, 0}, spe[3] = {0, 0, 1};
        ThreeDS_material_write(w, "two", amb, dif, spe, 0.7f, 0.5f, 0);
        ThreeDS_material_end(w);
        material(w, "one", 1);
        ThreeDS_editor_end(w);
    }));
    ASSERT_EQ(f.materials.size(), 2u);
    const chunk_walk::Material& two = f.materials[0];
    EXPECT_EQ(std::vector<int>(two.ambient, two.ambient + 3), (std::vector<int>{255, 127, 0}));
    EXPECT_EQ(two.diffuse[0], 255) << "1.2 clamps instead of wrapping";
    EXPECT_EQ(std::vector<int>(two.specular, two.specular + 3), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(two.shininess, 69);
    EXPECT_EQ(two.strength, 10);
    EXPECT_EQ(two.transparency, 50) << "alpha 0.5: half transparent";
    EXPECT_TRUE(two.two_sided);
    EXPECT_FALSE(f.materials[1].two_sided);
    // The order of the material's chunks, and the 6-byte two-sided flag.
    const chunk_walk::Chunk* m = nullptr;
    // The editor is the root's second child (see the empty-scene test). The first 0xAFFF chunk
    // under it is the material "two", the two-sided one, which is why 0xA081 closes its list.
    for (const auto& c : f.walk.root.children[1].children)
        if (c.id == 0xAFFF && !m)
            m = &c;
    ASSERT_NE(m, nullptr);
    std::vector<int> ids;
    for (const auto& c : m->children)
        ids.push_back(c.id);
    EXPECT_EQ(ids, (std::vector<int>{0xA000, 0xA010, 0xA020, 0xA030, 0xA040, 0xA041, 0xA050, 0xA100, 0xA081}));
    // A length of 6 is the chunk header alone: the two-sided flag carries no data.
    EXPECT_EQ(m->children.back().length, 6u);
    // Both colour chunks of a colour hold the same bytes.
    EXPECT_EQ(m->children[1].children[0].data, m->children[1].children[1].data);
}

// Directories go whichever separator is used, mixed ones included. A name left longer than 12
// characters keeps its last 12: "bark_texture_01.png" has 19, so its first 7 go. Only that cut
// raises a warning. The warning is cleared before the test so no earlier message can match, and
// again afterwards so later tests start with none.
TEST(ThreeDSWriter, TextureNamesLoseTheirDirectoriesAndAreCutAtTheFront)
{
    ThreeDS_warning_clear();
    const chunk_walk::File f = read(file_of([](ThreeDSWriter* w) {
        ThreeDS_editor_begin(w, 3);
        material(w, "a", 1, "C:\\maps\\bark_texture_01.png"); // 19 characters
        material(w, "b", 1, "/home/u/maps/leaf_001.png");    // exactly 12
        material(w, "c", 1, "maps\\sub/mixed.png");
        ThreeDS_editor_end(w);
    }));
    ASSERT_EQ(f.materials.size(), 3u);
    EXPECT_EQ(f.materials[0].texture, "xture_01.png");
    EXPECT_EQ(f.materials[1].texture, "leaf_001.png");
    EXPECT_EQ(f.materials[2].texture, "mixed.png");
    ASSERT_NE(ThreeDS_warning_get(), nullptr);
    EXPECT_STREQ(ThreeDS_warning_get(),
                 "WARNING: Texture File Name too long (bark_texture_01.png) - truncated to xture_01.png\n");
    ThreeDS_warning_clear();
}

// "stem" has 4 vertices and faces (0,1,2) and (2,1,3). Its material lists face indices 0 and 1,
// and its smoothing count equals its 2 faces; each one-face object has a count of 1.
TEST(ThreeDSWriter, ObjectsListVerticesMapAndFacesWithTheirMaterial)
{
    const chunk_walk::File f = read(file_of([](ThreeDSWriter* w) {
        ThreeDS_editor_begin(w, 3);
        material(w, "bark");
        object(w, "stem", 4, {0, 1, 2, 2, 1, 3}, "bark");
        object(w, "bare", 3, {0, 1, 2}, "");      // no material: no 0x4130
        object(w, "lost", 3, {0, 1, 2}, "never"); // a material never written
        object(w, "loose", 2, {});                // no face at all
        ThreeDS_editor_end(w);
    }));
    ASSERT_EQ(f.objects.size(), 4u);
    const chunk_walk::Object& stem = f.objects[0];
    EXPECT_EQ(stem.xyz, (std::vector<float>{0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}));
    EXPECT_EQ(stem.uv, (std::vector<float>{0, 1, 1, 1, 2, 1, 3, 1}));
    EXPECT_EQ(stem.faces, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_TRUE(stem.has_material);
    EXPECT_EQ(stem.material, "bark");
    EXPECT_EQ(stem.material_faces, (std::vector<uint16_t>{0, 1}));
    EXPECT_EQ(stem.smoothing, 2u);
    for (int i : {1, 2}) {
        // Objects 1 and 2 both lack a material chunk: an empty name and a name no material was
        // written under are treated alike.
        EXPECT_FALSE(f.objects[i].has_material) << i;
        EXPECT_EQ(f.objects[i].smoothing, 1u) << i;
    }
    // Without faces the vertex list is still closed and its map follows.
    const chunk_walk::Object& loose = f.objects[3];
    EXPECT_EQ(loose.xyz.size(), 6u);
    EXPECT_EQ(loose.uv.size(), 4u);
    EXPECT_TRUE(loose.faces.empty());
}

// Index 70000 does not fit the 16-bit face entries, so that face is dropped. The list still
// announces 2 faces while holding 1, so the file is read with strict off.
TEST(ThreeDSWriter, NormalModeDropsWhatA3DSObjectCannotHold)
{
    // The face list keeps the count announced (2): only the nesting holds.
    const chunk_walk::File f = read(file_of([](ThreeDSWriter* w) {
        ThreeDS_editor_begin(w, 3);
        object(w, "o", 3, {0, 1, 2, 0, 1, 70000});
        ThreeDS_editor_end(w);
    }), false);
    ASSERT_EQ(f.objects.size(), 1u);
    EXPECT_EQ(f.objects[0].faces, (std::vector<uint16_t>{0, 1, 2}));
}

// A group of strips: face k uses vertices k, k + 1, k + 2.
std::vector<uint32_t> strip(uint32_t faces)
{
    // Face k uses vertices k, k + 1 and k + 2, so F faces span F + 2 vertices. Each face after the
    // first brings one new vertex.
    std::vector<uint32_t> v;
    for (uint32_t k = 0; k < faces; ++k)
        v.insert(v.end(), {k, k + 1, k + 2});
    return v;
}

// A part of n strip faces uses n + 2 vertices. At 65531 faces that is 65533, more than 65532, so
// the part closes. The 70,000-face case leaves 70000 − 65531 = 4469 faces for the second part. The
// 65531-face case closes exactly on its last face, so object end writes a second, empty part. Part
// names are built as "Trunk0" plus p, which holds only while there are fewer than ten parts.
TEST(ThreeDSWriter, BigGroupsAreWrittenInParts)
{
    const struct {
        const char* what;
        uint32_t faces;
        uint32_t vertices;
        std::vector<size_t> part_faces;
    } cases[] = {
        // vertices k..k+2: a part closes once it uses more than 65532 of them
        {"70,000 faces", 70000, 70002, {65531, 4469}},
        // the last face closes a part: an empty part follows at object end
        {"a part closing on the last face", 65531, 70000, {65531, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint32_t> faces = strip(c.faces);
        const chunk_walk::File f = read(file_of([&](ThreeDSWriter* w) {
            ThreeDS_editor_begin(w, 3);
            material(w, "bark");
            object(w, "Trunk", c.vertices, faces, "bark");
            ThreeDS_editor_end(w);
        }));
        ASSERT_EQ(f.objects.size(), c.part_faces.size());
        size_t first = 0;
        for (size_t p = 0; p < f.objects.size(); ++p) {
            const chunk_walk::Object& o = f.objects[p];
            EXPECT_EQ(o.name, p == 0 ? std::string("Trunk") : "Trunk0" + std::to_string(p));
            ASSERT_EQ(o.faces.size() / 3, c.part_faces[p]);
            EXPECT_EQ(o.material_faces.size(), c.part_faces[p]);
            EXPECT_EQ(o.smoothing, c.part_faces[p]);
            EXPECT_LE(o.xyz.size() / 3, 65535u);
            EXPECT_EQ(o.uv.size() / 2, o.xyz.size() / 3);
            // An empty part has no faces to check positions against, but its name, counts and
            // vertex limit were still checked above.
            if (c.part_faces[p] == 0)
                continue;
            // Renumbered from 0, the positions those of the group's vertices.
            EXPECT_EQ(o.xyz.size() / 3, c.part_faces[p] + 2);
            EXPECT_EQ(o.faces[0], 0);
            EXPECT_EQ(o.xyz[0], static_cast<float>(first));
            const size_t last = o.faces.size() - 1;
            EXPECT_EQ(o.xyz[3 * o.faces[last]], static_cast<float>(first + c.part_faces[p] + 1));
            first += c.part_faces[p];
        }
    }
}

TEST(ThreeDSWriter, APartClosesAtTheFaceLimit)
{
    // Faces reusing few vertices: 65535 faces end a part before the vertex limit.
    std::vector<uint32_t> faces;
    // k % 100 keeps every index within 0..101, so the 102 vertices never near the vertex limit.
    // The 65545 faces therefore split on the face count alone: 65535 in the first part and 10 in
    // the second.
    for (uint32_t k = 0; k < 65535 + 10; ++k)
        faces.insert(faces.end(), {0, 1 + k % 100, 2 + k % 100});
    const chunk_walk::File f = read(file_of([&](ThreeDSWriter* w) {
        ThreeDS_editor_begin(w, 3);
        object(w, "many", 102, faces);
        ThreeDS_editor_end(w);
    }));
    ASSERT_EQ(f.objects.size(), 2u);
    EXPECT_EQ(f.objects[0].faces.size() / 3, 65535u);
    EXPECT_EQ(f.objects[1].faces.size() / 3, 10u);
    EXPECT_EQ(f.objects[0].xyz.size() / 3, 102u);
}

TEST(ThreeDSWriter, ASplitFaceNamingAVertexNeverSentIsDroppedWithAWarning)
{
    ThreeDS_warning_clear();
    const chunk_walk::File f = read(file_of([](ThreeDSWriter* w) {
        ThreeDS_editor_begin(w, 3);
        // 70000 vertices are announced, more than one part can hold, but only 3 are sent. Face (0,
        // 1, 3) then names a vertex that never arrived, while (0, 1, 2) survives.
        ThreeDS_object_begin(w, "big", 70000, 2, "");
        for (int i = 0; i < 3; ++i) {
            const float p[3] = {static_cast<float>(i), 0, 0}, t[2] = {0, 0};
            ThreeDS_vertex_add(w, p, t);
        }
        ThreeDS_face_add(w, 0, 1, 3);
        ThreeDS_face_add(w, 0, 1, 2);
        ThreeDS_object_end(w);
        ThreeDS_editor_end(w);
    }));
    ASSERT_EQ(f.objects.size(), 1u);
    EXPECT_EQ(f.objects[0].faces, (std::vector<uint16_t>{0, 1, 2}));
    ASSERT_NE(ThreeDS_warning_get(), nullptr);
    EXPECT_STREQ(ThreeDS_warning_get(), "WARNING: Face refers to vertex 3 of 3 received - dropped\n");
    ThreeDS_warning_clear();
}

TEST(ThreeDSWriter, CallsOutOfOrderWriteNothingAndBreakNothing)
{
    // Close with a null writer reports 0, not 1.
    EXPECT_EQ(ThreeDS_close(nullptr), 0);
    // Every call with a NULL writer.
    ThreeDS_editor_begin(nullptr, 3);
    material(nullptr, "m");
    object(nullptr, "o", 3, {0, 1, 2});
    ThreeDS_editor_end(nullptr);
    // Inside one writer: the object sent before the editor opens is lost, the second editor begin,
    // the texture with no material, the material inside an object and the second object begin are
    // all refused, and the calls after editor end reach nothing. Only "open" reaches the file.
    const chunk_walk::File f = read(file_of([](ThreeDSWriter* w) {
        object(w, "before the editor", 3, {0, 1, 2});
        ThreeDS_editor_begin(w, 3);
        ThreeDS_editor_begin(w, 3); // refused: the first stays
        ThreeDS_texture_write(w, "t.png", 0); // no material open
        ThreeDS_object_begin(w, "open", 3, 1, "");
        material(w, "inside an object"); // refused
        ThreeDS_object_begin(w, "again", 3, 1, ""); // refused: "open" stays open
        // kGrey serves as both the position and the texture coordinate here; only the call order
        // matters.
        ThreeDS_vertex_add(w, kGrey, kGrey);
        ThreeDS_editor_end(w); // closes what is open below it
        ThreeDS_vertex_add(w, kGrey, kGrey);
        ThreeDS_face_add(w, 0, 0, 0);
        ThreeDS_object_end(w);
        ThreeDS_material_end(w);
    }), false); // "open" announced 3 vertices and got none
    EXPECT_TRUE(f.materials.empty());
    ASSERT_EQ(f.objects.size(), 1u);
    EXPECT_EQ(f.objects[0].name, "open");
}

} // namespace
