/*
 * Writes the scene graph as RayShade text. RayShadeWriteModel resets the file-local Writer g,
 * writes the cameras, then each registered scene as grids followed by a named list of object
 * lines, then the root tree's grids and a "Model" grid of object lines. write_grid emits one named
 * grid per node that has geometry of its own material, through write_node, and passes nodes of
 * other materials on to write_grid again. write_objects repeats that walk to emit the object lines
 * that name those grids by class name and node number. All walks share g.surface: applysurf lines
 * change it, and leaving a node restores the parent's surface.
 */
#include "export/rayshade_writer.h"

#include "export/export_run.h"
#include "export/scene_text.h"
#include "export/text_line.h"
#include "generate/export_camera.h"
#include "runtime/gfx.h"
#include "runtime/matrix.h"
#include "runtime/node_transform.h"
#include "runtime/primitive.h"
#include "runtime/scene_registry.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Significant digits of triangle numbers.
constexpr int RayShadeDigits = 4;
// Radians to degrees as the camera lines have always computed it.
constexpr double kDegrees = 57.29577791868204;

// Both radii are printed as given, followed by a centre at the origin and an axis along z.
std::string torus_text(double twice_major, double minor)
{
    TextLine t;
    t.str("torus ").g(twice_major).str(" ").g(minor).str(" 0 0 0 0 0 1");
    return std::string(t.data(), t.size());
}

const SceneTextPrimitives kPrimitives = {
    "list\ntriangle -0.5 -0.5 0  -0.5 0.5 0  0.5 0.5 0\ntriangle -0.5 -0.5 0  0.5 0.5 0  0.5 -0.5 0\nend",
    "disc  0.5  0 0 0  0 0 1",
    "sphere 0.5 0 0 0",
    "list\ncylinder 0.5 0 0 -0.5 0 0 0.5\ndisc 0.5 0 0 0.5 0 0 1\ndisc 0.5 0 0 -0.5 0 0 -1\nend",
    // The base disc needs its normal like the cylinder's: a disc is radius,
    // centre and normal.
    "list\ncone 0.5 0 0 -0.5 0 0 0 0.5\ndisc 0.5 0 0 -0.5 0 0 -1\nend",
    torus_text,
};

// The writer's state during one RayShadeWriteModel.
struct Writer {
    // The stream of the running RayShadeWriteModel; null between calls.
    FILE* out = nullptr;
    const char* surface = nullptr; // the current surface; none at the start
    SceneTextWritten written;      // contents of registered scenes written
    long long faces = 0;           // triangles and primitives written
};
// The only writer; RayShadeWriteModel resets it at its start and end, so nothing carries over
// between calls.
Writer g;

// ------------------------------------------------------------ statements

void put(TextLine& t)
{
    // Each statement is built whole in a TextLine and written in one call.
    t.write(g.out);
}

void put(const char* text)
{
    std::fputs(text, g.out);
}

TextLine& point(TextLine& t, const float* p)
{
    // Three coordinates with RayShadeDigits significant digits, separated by single blanks; the
    // caller adds what follows.
    return t.g(p[0], RayShadeDigits).str(" ").g(p[1], RayShadeDigits).str(" ").g(p[2], RayShadeDigits);
}

void write_camera(cro_object* camera)
{
    // KameraDerive fills the eye, look and up points that every camera writes; only an RSKamera
    // also gets a fov line.
    KameraFrame f;
    KameraDerive(camera, &f);
    TextLine t;
    if (cro_is_a(camera, "RSKamera")) {
        const auto* k = reinterpret_cast<const RayShadeKameraObject*>(camera);
        const double focal = KameraGet(camera)->focal;
        const double aspect = static_cast<double>(k->width) / static_cast<double>(k->height);
        // Horizontal then vertical field of view in degrees. For example, focal 20 gives 0.05·20 =
        // 1; with width 640 and height 480 the horizontal angle is 2·atan(1.333) ≈ 106.3 and the
        // vertical 2·atan(1) = 90.
        t.str("fov ").g(2.0 * std::atan(aspect / (0.05 * focal)) * kDegrees).str(" ");
        t.g(2.0 * std::atan(1.0 / (0.05 * focal)) * kDegrees).str("\n\n");
    }
    t.str("eyep  ").g(f.eye[0]).str(" ").g(f.eye[1]).str(" ").g(f.eye[2]).str("\n");
    t.str("lookp ").g(f.look[0]).str(" ").g(f.look[1]).str(" ").g(f.look[2]).str("\n");
    t.str("up    ").g(f.up[0]).str(" ").g(f.up[1]).str(" ").g(f.up[2]).str("\n");
    put(t);
}

// Writes the line only; callers set g.surface themselves.
void write_applysurf(const char* surface)
{
    TextLine t;
    t.str("applysurf ").str(surface).str("\n");
    put(t);
}

// "transform" and the first three columns of the four rows.
void write_transform(const float* m)
{
    // m is read as four rows of four floats; the fourth value of each row is not written.
    TextLine t;
    t.str("transform ");
    for (int r = 0; r < 4; ++r)
        t.g(m[4 * r], 3).str(" ").g(m[4 * r + 1], 3).str(" ").g(m[4 * r + 2], 3).str("\n");
    put(t);
}

// A primitive's surface goes before the first blank of its text.
void write_definition(const char* text, bool primitive)
{
    TextLine t;
    // Splits at the first blank. For example, "sphere 0.5 0 0 0" with surface s becomes "sphere s
    // 0.5 0 0 0".
    const char* blank = std::strchr(text, ' ');
    // Texts of non-primitives, texts without a blank, and any text written while no surface is
    // current are copied unchanged.
    if (primitive && blank && g.surface) {
        const std::string head(text, static_cast<size_t>(blank - text));
        t.str(head.c_str()).str(" ").str(g.surface).str(blank);
    } else {
        t.str(text);
    }
    t.str("\n");
    put(t);
}

void write_grid_begin(const cro_object* node)
{
    TextLine t;
    // The name is the class name followed by the node number, for example "X7" for node 7 of class
    // X. write_object builds the same name to refer to this grid, so both depend on the numbering
    // done before RayShadeWriteModel.
    t.str("name ").str(SceneText_class_name(node).c_str()).d(cro_number_get(node)).str(" grid 3 3 3\n");
    put(t);
}

void write_object(const char* surface, const cro_object* node)
{
    TextLine t;
    // With no current surface the surface word is empty, which leaves two blanks after "object".
    t.str("object ").str(surface ? surface : "").str(" ");
    t.str(SceneText_class_name(node).c_str()).d(cro_number_get(node)).str("\n");
    put(t);
}

void write_texture(const char* material)
{
    TextLine t;
    t.str("texture ").str(material).str("\n");
    put(t);
}

void write_object_scene(const char* surface, const char* name)
{
    TextLine t;
    // A scene use refers to the list that write_definition_list named after the scene.
    t.str("object ").str(surface ? surface : "").str(" ").str(name).str("\n");
    put(t);
}

void write_list_begin(const char* name)
{
    TextLine t;
    t.str("name ").str(name).str(" list\n");
    put(t);
}

// ------------------------------------------------------------ walks

bool textured(const char* material)
{
    // A null material, "None" and "none" mean untextured: no texture line, and plain triangles
    // without UVs.
    return material && std::strcmp(material, "None") != 0 && std::strcmp(material, "none") != 0;
}

const float* corner_normal(const TubePoint* p, const TubeTriangle& t)
{
    // A point marked flat takes the triangle's normal, any other point its own.
    return (p->shade_flags & TUBE_POINT_FLAT) ? t.normal : p->normal;
}

// The triangles of a Points node, ring by ring from the running v; returns
// the running v after its rings.
float write_triangles(cro_object* o, float v, float u_scale, float v_scale, bool tex)
{
    // Each ring's own points take v = row and the next ring's points take next = row + v_scale.
    PointsEachRing(o, [&](TubeRing* ring) {
        const float row = v, next = v + v_scale;
        for (int j = 0; j < ring->count; ++j) {
            const TubePoint* p = &ring->points[j];
            // The last point's successor wraps to the ring's first point.
            const TubePoint* succ = &ring->points[(j + 1) % ring->count];
            for (int k = 0; k < p->triangle_count; ++k) {
                const TubeTriangle& tri = p->triangles[k];
                const TubePoint* a = tri.b;
                const TubePoint* b = tri.c;
                if (!SceneText_triangle_writable(p, tri))
                    continue;
                ++g.faces;
                // The corners go p, c, b, which reverses the stored order b, c.
                const float* pos[3] = {p->world, b->world, a->world};
                const float* nrm[3] = {corner_normal(p, tri), corner_normal(b, tri), corner_normal(a, tri)};
                if (!tex) {
                    RayShadeWriteTriangle(g.out, pos, nrm);
                    continue;
                }
                float up = p->t * u_scale, ua = a->t * u_scale, ub = b->t * u_scale;
                // Corner b lies on this ring only when it is p's successor; otherwise it lies on
                // the next ring.
                const float vb = b == succ ? row : next;
                // Around a closing point the seam corners take u 0 instead of their scaled t: b
                // when it is off this ring, and p when it is the ring's first point.
                if (a->ring_flags & TUBE_POINT_CLOSING) {
                    if (b != succ)
                        ub = 0;
                    if (j == 0)
                        up = 0;
                }
                if (b == succ && (p->ring_flags & TUBE_POINT_CLOSING))
                    ub = 0;
                const float tp[2] = {up, row}, tb[2] = {ub, vb}, ta[2] = {ua, next};
                const float* uv[3] = {tp, tb, ta};
                RayShadeWriteTriangleUV(g.out, pos, nrm, uv);
            }
        }
        // An empty ring does not advance v. For example, two rings with v_scale 0.5 starting at v
        // 0 use rows 0 and 0.5 and return 1.
        if (ring->count > 0)
            v += v_scale;
    });
    return v;
}

// The faces of an imported mesh, wound as the rings' triangles are.
void write_mesh(const cro_object* o, float v, float u_scale, float v_scale, bool tex)
{
    SceneText_each_mesh_face(o, [&](const ExportMeshVertex* const corner[3]) {
        ++g.faces;
        // Corners 1 and 2 are swapped, giving the reversed winding used for the rings.
        const ExportMeshVertex* c[3] = {corner[0], corner[2], corner[1]};
        const float* pos[3] = {c[0]->position, c[1]->position, c[2]->position};
        const float* nrm[3] = {c[0]->normal, c[1]->normal, c[2]->normal};
        if (!tex) {
            RayShadeWriteTriangle(g.out, pos, nrm);
            return;
        }
        float uv[3][2];
        for (int i = 0; i < 3; ++i) {
            uv[i][0] = c[i]->uv[0] * u_scale;
            // v is scaled and then offset by the node's running v, so the mesh continues the
            // rings' texture rows.
            uv[i][1] = c[i]->uv[1] * v_scale + v;
        }
        const float* uvs[3] = {uv[0], uv[1], uv[2]};
        RayShadeWriteTriangleUV(g.out, pos, nrm, uvs);
    });
}

// One grid's content: node and the nodes below it of the given material.
void write_node(cro_object* node, const char* material, const float* m)
{
    // One frame per entered node, holding its accumulated matrix, its texture state and the
    // surface to restore when a child is left.
    struct Frame {
        M4 acc;
        float v, u_scale, v_scale;
        const char* remembered;
    };
    std::vector<Frame> stack;
    const bool tex = textured(material);
    cro_walk(
        node,
        [&](cro_object* o) {
            Frame f;
            // The top node starts from m, with v 0 and both scales 1; a deeper node first copies
            // its parent's frame.
            if (stack.empty()) {
                M4_copy(f.acc, m);
                f.v = 0.0f;
                f.u_scale = f.v_scale = 1.0f;
            } else {
                f = stack.back();
            }
            // Combines o's own placement with the parent's matrix, or with m at the top.
            SceneText_accumulate(f.acc, stack.empty() ? m : stack.back().acc, o);
            f.remembered = nullptr;
            stack.push_back(f);
            Frame& self = stack.back();
            if (o->kind & CRO_KIND_SCENE)
                return false; // placed by object lines
            if (o->kind & CRO_KIND_GFX) {
                if (SceneText_other_material(o, material))
                    return false; // in a grid of its own
                const GFX_ext* x = GFX_get(o);
                // A zero texture scale keeps the inherited factor; scale 2 gives 0.5.
                if (x->tex_scale_s != 0)
                    self.u_scale = 1.0f / x->tex_scale_s;
                if (x->tex_scale_t != 0)
                    self.v_scale = 1.0f / x->tex_scale_t;
                if (const char* s = SceneText_surface(o)) {
                    write_applysurf(s);
                    g.surface = s;
                }
                // The divisions split v further. For example, v_scale 1 with 4 divisions advances
                // 0.25 per ring.
                if (const float steps = PrimitiveTextureDivisions(o); steps != 0)
                    self.v_scale /= steps;
                if (const char* text = SceneText_definition(o)) {
                    ++g.faces;
                    write_definition(text, cro_is_a(o, "Primitive") != 0);
                    // An identity placement writes no transform line.
                    if (!SceneText_is_identity(self.acc))
                        write_transform(self.acc);
                }
            }
            // Stored so that leaving a child can restore this node's surface.
            self.remembered = g.surface;
            if (SceneText_is_analytic(o))
                return false;
            write_mesh(o, self.v, self.u_scale, self.v_scale, tex);
            // write_mesh starts from the same v that the rings then advance.
            self.v = write_triangles(o, self.v, self.u_scale, self.v_scale, tex);
            // A pruned node is written but not descended into.
            return !ExportIsPrune(o);
        },
        [&](cro_object*) {
            // On leaving a node, its parent's remembered surface is written again if a child
            // changed it; leaving the top node restores nothing.
            stack.pop_back();
            if (stack.empty())
                return;
            const char* back = stack.back().remembered;
            if (back && !SceneText_same(back, g.surface)) {
                write_applysurf(back);
                g.surface = back;
            }
        });
}

void write_grid(cro_object* node, const float* m);

// The nodes below node that start a group of another material; each
// grid starts in the surface its parent shows.
void write_sub_grids(cro_object* node, const char* material, const float* m)
{
    SceneText_walk(
        node, m, g.surface,
        [&](cro_object* o, const float* in, const float*) {
            if (o->kind & CRO_KIND_SCENE)
                return false;
            if (SceneText_other_material(o, material)) {
                // A node of another material begins a separate write_grid with the matrix that
                // reaches it.
                write_grid(o, in);
                return false;
            }
            if (const char* s = SceneText_surface(o))
                g.surface = s;
            return !ExportIsPrune(o);
        },
        [](const char* s) { g.surface = s; });
}

void write_grid(cro_object* node, const float* m)
{
    const char* material = SceneText_material(node);
    // A node without geometry of its own material writes no grid, but the nodes below it are still
    // searched.
    if (SceneText_has_geometry(node, material)) {
        write_grid_begin(node);
        write_node(node, material, m);
        put("end\n\n");
    }
    write_sub_grids(node, material, m);
}

void write_objects(cro_object* node, const float* m);

// The object lines of the uses of registered scenes below node and of the
// groups of other materials, each in the surface its parent shows.
void write_instances(cro_object* node, const char* material, const float* m)
{
    SceneText_walk(
        node, m, g.surface,
        [&](cro_object* o, const float* in, const float* acc) {
            if (o->kind & CRO_KIND_SCENE) {
                // Only a scene defined above can be placed.
                cro_object* target = SceneText_use_target(o);
                // A scene use is written only when its target is in g.written, that is, when its
                // list was written earlier in this run; any other use writes nothing.
                if (target && g.written.count(target)) {
                    M4 relative;
                    SceneText_use_placement(relative, acc, target);
                    write_object_scene(g.surface, SceneGet(o)->name);
                    if (!SceneText_is_identity(relative))
                        write_transform(relative);
                }
                return false;
            }
            if (const char* s = SceneText_surface(o))
                g.surface = s;
            if (SceneText_other_material(o, material)) {
                write_objects(o, in);
                return false;
            }
            return !ExportIsPrune(o);
        },
        [](const char* s) { g.surface = s; });
}

// The object line of node's group (a scene use is placed by its own line
// alone), then those below it.
void write_objects(cro_object* node, const float* m)
{
    const char* material = SceneText_material(node);
    if (const char* s = SceneText_surface(node))
        g.surface = s;
    // Each grid written by write_grid gets one object line here, followed by a texture line when
    // its material is textured.
    if (!(node->kind & CRO_KIND_SCENE) && SceneText_has_geometry(node, material)) {
        write_object(g.surface, node);
        if (textured(material))
            write_texture(material);
    }
    write_instances(node, material, m);
}

void write_cameras(cro_object* root)
{
    SceneText_each_camera(root, [](cro_object* camera) {
        write_camera(camera);
        put("\n");
    });
}

void write_definition_list(cro_object* definition, cro_object* content)
{
    M4 world;
    // The content's children are placed at the content's own world matrix.
    NodeWorldMatrix(content, world);
    for (int i = 0; i < content->child_count; ++i)
        if (cro_object* c = content->children[i].child) {
            // Each child starts with no surface, as Model does, both for its grid and for its
            // object lines.
            g.surface = nullptr;
            write_grid(c, world);
        }
    write_list_begin(SceneGet(definition)->name);
    for (int i = 0; i < content->child_count; ++i)
        if (cro_object* c = content->children[i].child) {
            g.surface = nullptr;
            write_objects(c, world);
        }
    put("end\n\n");
}

} // namespace

void RayShadeDefinePrimitives(cro_object* root)
{
    SceneText_define_primitives(root, kPrimitives);
}

void RayShadeReleasePrimitives(cro_object* root)
{
    SceneText_release_primitives(root);
}

void RayShadeWriteModel(cro_object* root, FILE* stream)
{
    g = Writer{};
    g.out = stream;
    write_cameras(root);
    // Definitions come first so that the uses written under Model find their scenes in g.written.
    SceneText_definitions_write(root, g.written, write_definition_list);
    g.surface = nullptr;
    write_grid(root, M4_identity);
    put("\nname Model grid 10 10 10\n");
    g.surface = nullptr; // Model places its objects from the top, as a definition does
    write_objects(root, M4_identity);
    put("end\n\n");
    // The triangle and primitive count of this run is added to the export totals.
    ExportFaceCountAdd(g.faces);
    ExportLeftOutReport();
    g = Writer{};
}

void RayShadeWriteTriangle(FILE* stream, const float* const p[3], const float* const n[3])
{
    // A missing point writes nothing.
    if (!p[0] || !p[1] || !p[2])
        return;
    TextLine t;
    t.str("triangle ");
    // With all three normals, each point is followed by its normal; otherwise only the three
    // points are written.
    if (n[0] && n[1] && n[2]) {
        for (int i = 0; i < 3; ++i) {
            point(t, p[i]).str(" ");
            point(t, n[i]).str("\n");
        }
    } else {
        point(t, p[0]).str(" ");
        point(t, p[1]).str(" ");
        point(t, p[2]).str("\n");
    }
    t.write(stream);
}

void RayShadeWriteTriangleUV(FILE* stream, const float* const p[3], const float* const n[3],
                             const float* const uv[3])
{
    if (!p[0] || !p[1] || !p[2])
        return;
    // A missing normal or UV falls back to RayShadeWriteTriangle, which also drops the normals
    // when one of them is missing.
    if (!n[0] || !n[1] || !n[2] || !uv[0] || !uv[1] || !uv[2]) {
        RayShadeWriteTriangle(stream, p, n);
        return;
    }
    TextLine t;
    t.str("triangleuv ");
    for (int i = 0; i < 3; ++i) {
        point(t, p[i]).str(" ");
        point(t, n[i]).str(" ");
        t.g(uv[i][0], RayShadeDigits).str(" ").g(uv[i][1], RayShadeDigits).str("\n");
    }
    t.write(stream);
}
