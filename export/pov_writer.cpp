/*
 * Writes the scene as POV-Ray scene text. PovWriteModel goes in a fixed order, since each
 * identifier must be declared before use: camera statements, a "tsf_<number>" transform for every
 * placement, a declaration per registered scene content, a declaration per material group of the
 * tree, then a "Model" declaration that references them all. Before each declaration a dry run
 * with no stream (count_items) counts the items it will hold, so that one item is wrapped in
 * "object" and several in "union". The file-scope Writer g carries the stream, the current
 * texture, which the walks set from node surfaces and restore on the way back, the counts and the
 * scenes already written.
 */
#include "export/pov_writer.h"

#include "export/export_run.h"
#include "export/scene_text.h"
#include "export/text_line.h"
#include "generate/export_camera.h"
#include "runtime/gfx.h"
#include "runtime/matrix.h"
#include "runtime/node_transform.h"
#include "runtime/scene_registry.h"

#include <cstring>
#include <vector>

namespace {

// 2 writes a zero translation row followed by a "translate"; 3 and every other value put the
// translation in the matrix row.
int g_style = 3; // the matrix style, kept for the program run

std::string torus_text(double twice_major, double minor)
{
    // Left open like the others: texture and transform follow inside.
    TextLine t;
    // The ring, which POV-Ray lays in the x-z plane, is turned by 90 degrees about x into the x-y
    // plane.
    t.str("torus { ").g(twice_major).str(", ").g(minor).str(" rotate <90,0,0> ");
    return std::string(t.data(), t.size());
}

// Each text leaves its object open for the texture and the transform.
const SceneTextPrimitives kPrimitives = {
    "union { triangle { <-0.5,-0.5,0>, <-0.5,0.5,0>, <0.5,0.5,0> }\n"
    "triangle { <-0.5,-0.5,0>, <0.5,0.5,0>, <0.5,-0.5,0> } ",
    "disc { <0,0,0>, <0,0,1>, 0.5 ",
    "sphere { <0,0,0>, 0.5 ",
    "cylinder { <0,0,-0.5>, <0,0,0.5>, 0.5 ",
    "cone { <0,0,-0.5>, 0.5, <0,0,0.5>, 0.5 ",
    torus_text,
};

// The writer's state during one PovWriteModel. Without a stream nothing is
// written and the items that would be are counted: that is how a
// declaration learns whether it wraps one item or several.
struct Writer {
    FILE* out = nullptr;
    // Counted whether or not a stream is set; only a written item adds to faces.
    long items = 0;
    const char* texture = nullptr; // the current texture; none at the start
    SceneTextWritten written;      // contents of registered scenes written
    long long faces = 0;           // triangles and primitives written
};
Writer g;

// Items fn would write at the current state, which is kept.
template <typename Fn>
long count_items(Fn&& fn)
{
    // The stream and texture are saved because the dry run clears one and its walks move the
    // other; the real pass then starts from the same texture.
    FILE* out = g.out;
    const char* texture = g.texture;
    // With no stream every writer below only counts.
    g.out = nullptr;
    g.items = 0;
    ExportCountingRun([&] { // the writing walk tells what it leaves out
        fn();
        return 1;
    });
    // A group of one sphere answers 1 and gets "object {"; one of two triangles answers 2 and gets
    // "union {".
    const long n = g.items;
    g.out = out;
    g.texture = texture;
    return n;
}

// ------------------------------------------------------------ statements

void put(TextLine& t)
{
    if (g.out)
        t.write(g.out);
}

void put(const char* text)
{
    if (g.out)
        std::fputs(text, g.out);
}

TextLine& vec(TextLine& t, const float* v)
{
    return t.str("<").g(v[0], 5).str(", ").g(v[1], 5).str(", ").g(v[2], 5).str(">");
}

void texture_clause(TextLine& t, const char* texture, const char* after)
{
    // Nothing is written without a texture; its name passes through PovIdentifier to become a
    // valid identifier.
    if (texture)
        t.str("texture { ").str(PovIdentifier(texture).c_str()).str(" }").str(after);
}

// Rows 0 to 2 of the rotation, then the translation row: in the matrix
// itself (style 3) or as a "translate" after a zero row (style 2 and the
// camera).
void write_matrix(const float* m, bool translate)
{
    TextLine t;
    t.str("matrix <");
    // m holds a 4x4 matrix with the translation at 12 to 14: rows 0 to 2 take elements 0-2, 4-6
    // and 8-10, skipping each fourth.
    for (int r = 0; r < 3; ++r)
        t.g(m[4 * r], 3).str(", ").g(m[4 * r + 1], 3).str(", ").g(m[4 * r + 2], 3).str(",\n");
    if (translate) {
        // Style 2 and the camera: a zero last row, then "translate <m12,m13,m14>".
        t.str("0, 0, 0>\ntranslate <").g(m[12], 3).str(",").g(m[13], 3).str(",").g(m[14], 3).str(">\n");
    } else {
        t.g(m[12], 3).str(", ").g(m[13], 3).str(", ").g(m[14], 3).str(">\n");
    }
    put(t);
}

void write_transform_declaration(const cro_object* node, const float* m)
{
    TextLine t;
    // The node's number names the transform, which is how write_definition_placement and
    // write_scene_placement find it.
    t.str("#declare tsf_").d(cro_number_get(node)).str(" = transform {\n");
    put(t);
    write_matrix(m, g_style == 2);
    put("}\n\n");
}

void write_camera(cro_object* camera)
{
    const auto* k = reinterpret_cast<const PovRayKameraObject*>(camera);
    const Kamera* b = KameraGet(camera);
    TextLine t;
    // With KAMERA_POV_MATRIX the camera sits at the origin and the inverse of its matrix, starting
    // as the identity, moves it.
    if (b->flags & KAMERA_POV_MATRIX) {
        M4 inverse;
        M4_copy(inverse, M4_identity);
        M4_invert_affine(inverse, k->matrix);
        put("#declare cameratransform = transform {\n");
        write_matrix(inverse, true);
        put("}\n");
        t.str("camera {\n        location < 0, 0, 0 >\n        sky < 0, 0, ").g(b->focal * 0.5).str(" >\n");
        t.str("        direction < 0, 1, 0 >\n        up < 0, ").g(1).str(", 0 >\n");
        // right is -width/height: a 640 by 480 view writes -1.33333.
        t.str("        right < ").g(-static_cast<double>(k->width) / k->height).str(", 0, 0 >\n");
        t.str("transform cameratransform\n}\n");
        put(t);
        return;
    }
    KameraFrame f;
    // Otherwise eye, up and look-at come from KameraDerive.
    KameraDerive(camera, &f);
    t.str("camera {\n        location < ").g(f.eye[0]).str(", ").g(f.eye[1]).str(", ").g(f.eye[2]).str(" >\n");
    t.str("        direction < 0, ").g(b->focal * 0.5).str(", 0 >\n");
    t.str("        sky < ").g(f.up[0]).str(", ").g(f.up[1]).str(", ").g(f.up[2]).str(" >\n");
    // Here up is 20 and right -(width * 20) / height, the same ratio scaled: 640 by 480 writes
    // -26.6667.
    t.str("        right < ").g(-(static_cast<double>(k->width) * 20) / k->height).str(", 0, 0 >\n");
    t.str("        up < 0, ").g(20).str(", 0 >\n");
    t.str("        look_at < ").g(f.look[0]).str(", ").g(f.look[1]).str(", ").g(f.look[2]).str(" >\n}\n");
    put(t);
}

void write_definition_placement(const cro_object* node)
{
    // The item counts in dry runs too; faces only when the text really goes out.
    ++g.items;
    if (!g.out)
        return;
    ++g.faces;
    TextLine t;
    t.str(SceneText_definition(node)).str(" ");
    texture_clause(t, g.texture, "\n");
    // The closing brace also closes the primitive text, which kPrimitives leaves open.
    t.str("transform tsf_").d(cro_number_get(node)).str(" }\n");
    put(t);
}

void write_declaration_begin(const char* name, long items)
{
    TextLine t;
    // One item takes "object"; any other count, none included, takes "union".
    t.str("#declare ").str(name).str(items == 1 ? " = object {" : " = union {");
    put(t);
}

void write_object_reference(const cro_object* node)
{
    ++g.items;
    if (!g.out)
        return;
    TextLine t;
    // The name, class name followed by node number with no separator, is the one
    // write_declarations gives the group's declaration.
    t.str("object { ").str(SceneText_class_name(node).c_str()).d(cro_number_get(node)).str("  ");
    texture_clause(t, g.texture, "\n");
    t.str("}\n");
    put(t);
}

void write_scene_placement(const cro_object* use)
{
    ++g.items;
    if (!g.out)
        return;
    TextLine t;
    // The scene's name through PovIdentifier, as write_definition declares it.
    t.str("object { ").str(PovIdentifier(SceneGet(const_cast<cro_object*>(use))->name).c_str()).str(" ");
    texture_clause(t, g.texture, "\n");
    t.str("transform tsf_").d(cro_number_get(use)).str(" }\n");
    put(t);
}

// ------------------------------------------------------------ walks

void write_triangles(cro_object* o)
{
    // Every tube triangle and every mesh face is one item; a written one also adds to faces and
    // goes out with the current texture.
    SceneText_each_triangle(o, [&](TubeRing*, int, const TubePoint* p, const TubeTriangle& tri) {
        ++g.items;
        if (!g.out)
            return;
        ++g.faces;
        SceneTextCorners c;
        SceneText_corners(&c, p, tri);
        PovWriteTriangle(g.out, c.position, c.normal, g.texture);
    });
    SceneText_each_mesh_face(o, [&](const ExportMeshVertex* const corner[3]) {
        ++g.items;
        if (!g.out)
            return;
        ++g.faces;
        const float* position[3] = {corner[0]->position, corner[1]->position, corner[2]->position};
        const float* normal[3] = {corner[0]->normal, corner[1]->normal, corner[2]->normal};
        PovWriteTriangle(g.out, position, normal, g.texture);
    });
}

// Every transform a placement names: each analytic primitive and each use
// of a registered scene, wherever it lies (registered contents included).
void write_transforms(cro_object* root)
{
    struct Frame {
        M4 acc;
    };
    // One accumulated matrix per node on the path, pushed on entry and popped on leave, so while a
    // node is entered stack.back() holds its matrix.
    std::vector<Frame> stack;
    cro_walk(
        root,
        [&](cro_object* o) {
            Frame f;
            SceneText_accumulate(f.acc, stack.empty() ? M4_identity : stack.back().acc, o);
            stack.push_back(f);
            const float* acc = stack.back().acc;
            // The registry node's children are not walked here.
            if (SceneText_is_registry(o))
                return false;
            // A scene use's transform is its placement relative to its target, made from the
            // accumulated matrix; the walk goes on below it.
            if (cro_object* target = SceneText_use_target(o)) {
                M4 relative;
                SceneText_use_placement(relative, acc, target);
                write_transform_declaration(o, relative);
                return true;
            }
            if (SceneText_definition(o))
                write_transform_declaration(o, acc);
            // Analytic primitives and pruned nodes are not descended.
            return !SceneText_is_analytic(o) && !ExportIsPrune(o);
        },
        [&](cro_object*) { stack.pop_back(); });
}

// The items of node's group: its primitives and triangles, each in the
// texture its node shows.
void write_placements(cro_object* node, const char* material)
{
    SceneText_walk(
        node, M4_identity, g.texture,
        [&](cro_object* o, const float*, const float*) {
            // Scene uses and nodes of another material stay out: they have declarations of their
            // own.
            if ((o->kind & CRO_KIND_SCENE) || SceneText_other_material(o, material))
                return false;
            if (const char* s = SceneText_surface(o))
                g.texture = s;
            if (SceneText_definition(o))
                write_definition_placement(o);
            // An analytic primitive's placement is the whole item; only other nodes give
            // triangles.
            if (SceneText_is_analytic(o))
                return false;
            write_triangles(o);
            return !ExportIsPrune(o);
        },
        [](const char* s) { g.texture = s; });
}

void write_declarations(cro_object* node);

// The groups of other materials below node.
void write_sub_declarations(cro_object* node, const char* material)
{
    SceneText_walk(
        node, M4_identity, g.texture,
        [&](cro_object* o, const float*, const float*) {
            if (o->kind & CRO_KIND_SCENE)
                return false;
            // A node of another material starts its own declarations, which recurse through its
            // subtree.
            if (SceneText_other_material(o, material)) {
                write_declarations(o);
                return false;
            }
            if (const char* s = SceneText_surface(o))
                g.texture = s;
            return !ExportIsPrune(o);
        },
        [](const char* s) { g.texture = s; });
}

void write_declarations(cro_object* node)
{
    const char* material = SceneText_material(node);
    if (SceneText_has_geometry(node, material)) {
        // Named by class name and node number, the same name write_object_reference writes.
        const std::string name = SceneText_class_name(node) + std::to_string(cro_number_get(node));
        // Counted with a dry run first, then written for real from the same texture, since
        // count_items restores it.
        write_declaration_begin(name.c_str(), count_items([&] { write_placements(node, material); }));
        put("\n");
        write_placements(node, material);
        put("}\n\n");
    }
    // The groups of other materials below follow as separate declarations, after this one.
    write_sub_declarations(node, material);
}

void write_references(cro_object* node);

// The placements of scene uses below node and the references of the groups
// of other materials, each in the texture its parent shows.
void write_instances(cro_object* node, const char* material)
{
    SceneText_walk(
        node, M4_identity, g.texture,
        [&](cro_object* o, const float*, const float*) {
            if (o->kind & CRO_KIND_SCENE) {
                // Only a scene declared above can be placed.
                cro_object* target = SceneText_use_target(o);
                // A use of a scene whose content was not written is left out, so no undeclared
                // identifier is named.
                if (target && g.written.count(target))
                    write_scene_placement(o);
                return false;
            }
            if (const char* s = SceneText_surface(o))
                g.texture = s;
            // A node of another material is referenced by its own declaration's name, and the walk
            // goes on from there.
            if (SceneText_other_material(o, material)) {
                write_references(o);
                return false;
            }
            return !ExportIsPrune(o);
        },
        [](const char* s) { g.texture = s; });
}

// The reference of node's group (a scene use is placed by its own
// placement alone), then those below it.
void write_references(cro_object* node)
{
    const char* material = SceneText_material(node);
    if (const char* s = SceneText_surface(node))
        g.texture = s;
    // A scene node's own placement stands for it, so it gets no group reference.
    if (!(node->kind & CRO_KIND_SCENE) && SceneText_has_geometry(node, material))
        write_object_reference(node);
    write_instances(node, material);
}

// The references of each child of a content, each from no texture.
void write_content_references(cro_object* content)
{
    for (int i = 0; i < content->child_count; ++i)
        if (cro_object* c = content->children[i].child) {
            // Each child starts from no texture, so one child's surface does not carry over to the
            // next.
            g.texture = nullptr;
            write_references(c);
        }
}

void write_definition(cro_object* definition, cro_object* content)
{
    // The children's group declarations come first, since the scene's declaration refers to them.
    for (int i = 0; i < content->child_count; ++i)
        if (cro_object* c = content->children[i].child) {
            g.texture = nullptr;
            write_declarations(c);
        }
    const std::string name = PovIdentifier(SceneGet(definition)->name);
    // Counted with the same function that then writes the references.
    write_declaration_begin(name.c_str(), count_items([&] { write_content_references(content); }));
    put(" ");
    write_content_references(content);
    put("}\n\n");
}

void write_cameras(cro_object* root)
{
    SceneText_each_camera(root, [](cro_object* camera) {
        // Every camera gets a blank line; only POVKamera objects get a camera statement.
        if (cro_is_a(camera, "POVKamera"))
            write_camera(camera);
        put("\n");
    });
}

} // namespace

void PovSetMatrixStyle(int style)
{
    g_style = style;
}

void PovDefinePrimitives(cro_object* root)
{
    SceneText_define_primitives(root, kPrimitives);
}

void PovReleasePrimitives(cro_object* root)
{
    SceneText_release_primitives(root);
}

void PovWriteModel(cro_object* root, FILE* stream)
{
    // A fresh state, so counts and written scenes of an earlier model do not carry over.
    g = Writer{};
    g.out = stream;
    write_cameras(root);
    // Transforms come before any declaration, since placements name them.
    write_transforms(root);
    SceneText_definitions_write(root, g.written, write_definition);
    // Each top-level pass starts without a texture.
    g.texture = nullptr;
    write_declarations(root);
    g.texture = nullptr;
    const long items = count_items([&] { write_references(root); });
    put("\n");
    write_declaration_begin("Model", items);
    put(" ");
    write_references(root);
    put("}\n\n");
    // faces holds written triangles and primitive placements only; dry runs leave it alone.
    ExportFaceCountAdd(g.faces);
    ExportLeftOutReport();
    g = Writer{};
}

void PovWriteTriangle(FILE* stream, const float* const p[3], const float* const n[3], const char* texture)
{
    // Nothing is written without a stream or with any corner missing.
    if (!stream || !p[0] || !p[1] || !p[2])
        return;
    TextLine t;
    // All three normals give a smooth triangle; if any is missing, a flat one is written and every
    // normal is dropped.
    if (n[0] && n[1] && n[2]) {
        t.str("smooth_triangle { ");
        vec(t, p[0]).str(", ");
        vec(t, n[0]).str(",\n");
        vec(t, p[1]).str(",  ");
        vec(t, n[1]).str(",\n");
        vec(t, p[2]).str(", ");
        vec(t, n[2]).str(" ");
    } else {
        t.str("triangle { ");
        vec(t, p[0]).str("\n ");
        vec(t, p[1]).str("\n ");
        vec(t, p[2]).str(" ");
    }
    texture_clause(t, texture, " ");
    t.str(" }\n");
    t.write(stream);
}

std::string PovIdentifier(const char* name)
{
    std::string id;
    // NULL or empty gives "_".
    if (!name || !name[0])
        return "_";
    // A leading digit gets an underscore before it: "3d box" gives "_3d_box".
    if (name[0] >= '0' && name[0] <= '9')
        id += '_';
    for (const char* c = name; *c; ++c) {
        const bool keep = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_';
        // Every other byte, including each byte of a multi-byte character, becomes '_'.
        id += keep ? *c : '_';
    }
    return id;
}
