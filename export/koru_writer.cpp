/*
 * Writes the scene graph as KORU scene text to the stream held in g_out. KoruWriteNode walks a
 * subtree with a stack of accumulated matrices and writes cameras, colour switches, primitive and
 * scene uses and triangles as each node is entered. KoruWriteScene runs it over the root with the
 * identity, then over the children of each lockable registry entry placed by that entry's world
 * matrix, and last appends one "Szene" definition per graphics node with a definition text.
 * g_faces counts every triangle and primitive use of one scene write and goes to
 * ExportFaceCountAdd at its end.
 */
#include "export/koru_writer.h"

#include "export/export_run.h"
#include "export/scene_text.h"
#include "export/text_line.h"
#include "generate/export_camera.h"
#include "runtime/matrix.h"
#include "runtime/node_transform.h"
#include "runtime/scene_registry.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string torus_text(double twice_major, double minor)
{
    // The profile of the tube turned about the axis: inner edge, bottom,
    // outer edge, top, inner edge again.
    TextLine t;
    t.str("Rk 0 0 0  r 0 0 1  KrA  An ").g(twice_major - minor).str(" 0  Ge ").g(twice_major).str(" ").g(-minor);
    t.str("  Ge ").g(twice_major + minor).str(" 0 Ge ").g(twice_major).str(" ").g(minor);
    t.str(" Ge ").g(twice_major - minor).str(" 0 KrE");
    return std::string(t.data(), t.size());
}

// Fixed definition texts and the torus builder handed to SceneText_define_primitives; the first
// text is two triangles that together cover the unit square centred at the origin in the z = 0
// plane.
const SceneTextPrimitives kPrimitives = {
    "p3 -0.5 -0.5 0  -0.5 0.5 0  0.5 0.5 0\np3 -0.5 -0.5 0  0.5 0.5 0  0.5 -0.5 0",
    "rk  0 0 0  r 0 0 1   An  0 0 Ge  0.5 0",
    "kg  0 0 0  0.5",
    "Rk  0 0 0  r 0 0 1  An 0 -0.5  Ge 0.5 -0.5  Ge 0.5 0.5  Ge 0 0.5",
    "Rk  0 0 0  r 0 0 1  An 0 -0.5  Ge 0.5 -0.5  Ge 0 0.5",
    torus_text,
};

// Set at the start of KoruWriteNode and KoruWriteScene; every statement writer here writes to it,
// and KoruWriteScene clears it when it is done.
FILE* g_out = nullptr;
// Reset only by KoruWriteScene, so a direct KoruWriteNode call keeps adding to the previous
// scene's count.
long long g_faces = 0; // triangles and primitive uses written

// ------------------------------------------------------------ statements

TextLine& number3(TextLine& t, const float* v)
{
    // Five significant digits per number, separated by single spaces.
    return t.g(v[0], 5).str(" ").g(v[1], 5).str(" ").g(v[2], 5);
}

// The third line is look minus ten times foot: with look (0, 0, 0) and foot (0, 0, 1) it reads 0 0
// -10.
void write_camera(cro_object* camera)
{
    KameraFrame f;
    KameraDerive(camera, &f);
    float below[3];
    for (int i = 0; i < 3; ++i)
        below[i] = f.look[i] - 10.0f * f.foot[i];
    TextLine t;
    t.str("Kamera  ").g(f.eye[0]).str(" ").g(f.eye[1]).str(" ").g(f.eye[2]).str("\n");
    t.str("        ").g(f.look[0]).str(" ").g(f.look[1]).str(" ").g(f.look[2]).str("\n");
    t.str("        ").g(below[0]).str(" ").g(below[1]).str(" ").g(below[2]).str("\n\n");
    t.write(g_out);
}

// The colour switch; "Default" is the renderer's own.
void write_colour(const cro_object* node)
{
    // A null surface and the renderer's default both leave the colour as it is, so no "Fb" line is
    // written.
    const char* s = SceneText_surface(node);
    if (!s || std::strcmp(s, "Default") == 0)
        return;
    TextLine t;
    t.str("Fb ").str(s).str("\n");
    t.write(g_out);
}

// Columns 0 to 2 and the translation, as three rows of four.
void matrix(TextLine& t, const float* m)
{
    // m is read with a stride of 4 per column, so row r takes m[r], m[r+4], m[r+8] and m[r+12];
    // the third row ends in a blank line.
    for (int r = 0; r < 3; ++r)
        t.g(m[r], 3).str(" ").g(m[r + 4], 3).str(" ").g(m[r + 8], 3).str(" ").g(m[r + 12], 3).str(r < 2 ? "\n" : "\n\n");
}

void write_primitive_use(const cro_object* node, const float* m)
{
    // A primitive use counts as one face towards the scene's total.
    ++g_faces;
    TextLine t;
    // The name is the class name followed by the node's number, the same name
    // write_primitive_scene gives the definition, which is why the tree must be numbered before
    // the write.
    t.str("usz ").str(SceneText_class_name(node).c_str()).d(cro_number_get(node)).str(" Mx\n");
    matrix(t, m);
    t.write(g_out);
}

void write_scene_use(const char* name, const float* m)
{
    TextLine t;
    // Here the matrix follows "Mx " on the same line; a scene use is not counted in g_faces.
    t.str("usz ").str(name).str(" Mx ");
    matrix(t, m);
    t.write(g_out);
}

void write_scene_begin(const char* name)
{
    TextLine t;
    t.str("Szene ").str(name).str("\n");
    t.write(g_out);
}

void write_primitive_scene(const cro_object* node)
{
    TextLine t;
    t.str("Szene ").str(SceneText_class_name(node).c_str()).d(cro_number_get(node)).str("\n");
    t.str(SceneText_definition(node)).str("\n");
    t.write(g_out);
}

void write_triangles(cro_object* o)
{
    // Ring triangles first, then imported mesh faces; each is counted once and written with its
    // three corners' positions and normals.
    SceneText_each_triangle(o, [&](TubeRing*, int, const TubePoint* p, const TubeTriangle& tri) {
        ++g_faces;
        SceneTextCorners c;
        SceneText_corners(&c, p, tri);
        KoruWriteTriangle(g_out, c.position, c.normal);
    });
    SceneText_each_mesh_face(o, [&](const ExportMeshVertex* const corner[3]) {
        ++g_faces;
        const float* position[3] = {corner[0]->position, corner[1]->position, corner[2]->position};
        const float* normal[3] = {corner[0]->normal, corner[1]->normal, corner[2]->normal};
        KoruWriteTriangle(g_out, position, normal);
    });
}

} // namespace

void KoruDefinePrimitives(cro_object* root)
{
    SceneText_define_primitives(root, kPrimitives);
}

void KoruReleasePrimitives(cro_object* root)
{
    SceneText_release_primitives(root);
}

void KoruWriteNode(cro_object* node, FILE* stream, const float* m)
{
    g_out = stream;
    struct Frame {
        M4 acc;
        const cro_object* node;
    };
    // One frame per node on the current path: the matrix accumulated down to it and the node whose
    // colour its children start in; the leave callback pops it.
    std::vector<Frame> stack;
    cro_walk(
        node,
        [&](cro_object* o) {
            // Each child starts in its parent's colour.
            if (!stack.empty())
                write_colour(stack.back().node);
            Frame f;
            SceneText_accumulate(f.acc, stack.empty() ? m : stack.back().acc, o);
            f.node = o;
            stack.push_back(f);
            // Taken only after push_back, because the push may move the vector's frames; nothing
            // else is pushed within this callback.
            const float* acc = stack.back().acc;
            const Kamera* k = KameraGet(o);
            // Cameras flagged KAMERA_DUMP are not written.
            if (k && !(k->flags & KAMERA_DUMP))
                write_camera(o);
            write_colour(o);
            if (SceneText_definition(o))
                write_primitive_use(o, acc);
            // An analytic node is written only through its use statement, and nothing below it is
            // entered.
            if (SceneText_is_analytic(o))
                return false;
            write_triangles(o);
            if (cro_object* target = SceneText_use_target(o)) {
                // A scene that leads back to itself is entered once.
                if (SceneLock(target)) {
                    M4 relative;
                    SceneText_use_placement(relative, acc, target);
                    write_scene_use(SceneGet(o)->name, relative);
                    SceneUnlock(target);
                }
                // A use node's children are never entered, whether or not its target could be
                // locked.
                return false;
            }
            return true;
        },
        [&](cro_object*) { stack.pop_back(); });
}

void KoruWriteScene(cro_object* root, FILE* stream)
{
    g_out = stream;
    g_faces = 0;
    // The root's tree comes first, placed by the identity; the registered scenes and primitive
    // definitions follow it.
    KoruWriteNode(root, stream, M4_identity);
    cro_object* top = cro_root_get(root);
    // Only children of the top root that are registries are searched for entries.
    for (int r = 0; r < top->child_count; ++r) {
        cro_object* registry = top->children[r].child;
        if (!registry || !SceneText_is_registry(registry))
            continue;
        for (int i = 0; i < registry->child_count; ++i) {
            cro_object* d = registry->children[i].child;
            SceneObject* s = d ? SceneGet(d) : nullptr;
            cro_object* content = s && (s->reg_flags & REG_ENTRY) ? s->target : nullptr;
            // Entries without REG_ENTRY, without a target, or whose content is already locked are
            // skipped.
            if (!content || !SceneLock(content))
                continue;
            M4 world;
            NodeWorldMatrix(content, world);
            write_scene_begin(s->name);
            // The content node itself is not written, only its children, each placed by the
            // content's world matrix.
            for (int c = 0; c < content->child_count; ++c)
                if (cro_object* child = content->children[c].child)
                    KoruWriteNode(child, stream, world);
            SceneUnlock(content);
        }
    }
    cro_walk(
        root,
        [](cro_object* o) {
            // The walk always descends, so every graphics node it reaches with a definition text
            // gets its own scene.
            if ((o->kind & CRO_KIND_GFX) && SceneText_definition(o))
                write_primitive_scene(o);
            return true;
        },
        [](cro_object*) {});
    // Once per scene write: the face count joins the export-wide total, and the left-out tally is
    // reported and restarted.
    ExportFaceCountAdd(g_faces);
    ExportLeftOutReport();
    g_out = nullptr;
}

void KoruWriteTriangle(FILE* stream, const float* const p[3], const float* const n[3])
{
    // A null stream or any missing point writes nothing; a single missing normal only drops all
    // three normals.
    if (!stream || !p[0] || !p[1] || !p[2])
        return;
    const bool normals = n[0] && n[1] && n[2];
    TextLine t;
    t.str(normals ? "pa" : "p3").str("  ");
    number3(t, p[0]).str("\n ");
    number3(t, p[1]).str("\n ");
    number3(t, p[2]).str("\n");
    // Normals follow the points one per line, so a "pa" statement spans six lines.
    if (normals)
        for (int i = 0; i < 3; ++i)
            number3(t, n[i]).str("\n");
    t.write(stream);
}
