/*
 * Converts the modeller's object tree into renderer geometry through one walker with two targets:
 * ListTarget appends vertices and triangles to the renderer's lists, and TextTarget writes them as
 * .shade text. Vertices are walked before triangles, because faces index vertices from the base
 * recorded during vertex conversion (g_base, or ListTarget::base for appended trees). Surface and
 * texture names are resolved in the current scene pass, and textures for image files and surfaces
 * for GL materials are created as needed. The export entry points wrap the text form in the
 * exporter's camera runs.
 */
#include "render/shade_convert.h"

#include "export/export_entry.h"
#include "export/export_mesh.h"
#include "export/scene_text.h"
#include "export/shade_walk.h"
#include "export/text_line.h"
#include "generate/export_camera.h"
#include "geometry/tree_stats.h"
#include "geometry/tube_geometry.h"
#include "image/image_file.h"
#include "image/texture_path.h"
#include "render/shade_scene.h"
#include "render/shade_scene_setup.h"
#include "runtime/formula.h"
#include "runtime/gfx.h"
#include "runtime/matrix.h"
#include "view/view_projection.h"

#include <cmath>
#include <cstdint>
#include <cstring>

int Shade_write_mode = 1;

namespace {

// The vertex number the last vertex conversion into a list started at: the
// triangles that follow index from it.
int g_base = 0;

constexpr double kDegrees = 57.29577791868204; // 1 / 0.017453293 in single precision

// ---- the renderer's lists as target ----

struct ListTarget {
    ShadeVertexList* vertices = nullptr;
    ShadeTriangleList* triangles = nullptr;
    // Added to each face's vertex and texture indices, so faces of a tree appended after existing
    // vertices point at the new vertices.
    int base = 0;
    bool primitive = false; // faces take the scene's current records
    // Set when a list cannot grow; the walk goes on, and the caller turns the flag into 0.
    bool failed = false;
};

void list_vertex(void* data, const ShadeWalkVertex* v)
{
    auto* t = static_cast<ListTarget*>(data);
    ShadeVertex* out = Shade_vertexlist_grow(t->vertices, 1);
    // A failed grow drops this vertex and marks the target failed; later vertices are still tried.
    if (!out) {
        t->failed = true;
        return;
    }
    std::memcpy(out->position, v->position, sizeof out->position);
    std::memcpy(out->normal, v->normal, sizeof out->normal);
    std::memcpy(out->uvw, v->tex, sizeof out->uvw);
    std::memcpy(out->second, v->second, sizeof out->second);
}

void list_face(void* data, const ShadeFace* f, const ShadeWalkState* s)
{
    auto* t = static_cast<ListTarget*>(data);
    ShadeTriangle* out = Shade_trianglelist_grow(t->triangles, 1);
    if (!out) {
        t->failed = true;
        return;
    }
    for (int i = 0; i < 3; ++i) {
        // E.g. base 100 with face indices 0 1 2 gives triangle vertices 100 101 102, and texture
        // indices are offset the same way.
        out->vertex[i] = t->base + f->v[i];
        out->texture_index[i] = t->base + f->t[i];
    }
    out->flags = f->flags;
    // Primitive targets take their records from the scene's current ones instead of from the walk
    // state.
    if (t->primitive) {
        Shade_triangle_current_take(out);
        return;
    }
    out->user_value = static_cast<uint16_t>(s->user);
    out->local_time = s->local_time;
    // A walk without a surface means the "Default" surface of the current pass.
    out->surface = s->surface_handle ? static_cast<ShadeSurface*>(s->surface_handle)
                                     : Shade_surface_lookup_default("Default", Shade_scene.pass);
    out->texture = static_cast<ShadeTexture*>(s->texture_handle);
}

// A texture made for an image file the scene does not define yet.
ShadeTexture* texture_for_file(const char* file, const cro_object* node)
{
    // An existing texture of that name in the current pass wins; otherwise TextureFind must find
    // the file before a texture is added.
    if (ShadeTexture* t = Shade_texture_lookup(file, Shade_scene.pass))
        return t;
    if (!TextureFind(file))
        return nullptr;
    ShadeTexture* t = Shade_texture_add(Shade_scene.textures, file);
    if (!t)
        return nullptr;
    Shade_texture_image_set(t, file);
    // The kind derived from the file name is added to whatever kind the image already had.
    Shade_texture_image_kind_set(t, t->image.kind | Image_kind(file));
    Shade_surface_textures_bind(t, Shade_scene.images);
    t->flags |= SHADE_TEX_SMOOTH;
    t->map |= SHADE_MAP_UV;
    // Sphere-mapped nodes get reflective sphere mapping on top of the UV mapping.
    if (GFX_get(node)->render_flags & GFX_TEX_GEN_SPHERE)
        t->map |= SHADE_MAP_REFLECT | SHADE_MAP_SPHERE;
    return t;
}

// For GL materials, a surface is made the first time a material is seen and is found again after
// that.
void* resolve(void*, ShadeNameKind kind, const char** name, cro_object* node)
{
    switch (kind) {
    case SHADE_SURFACE:
        return Shade_surface_lookup_default(*name, Shade_scene.pass);
    case SHADE_TEXTURE:
        return Shade_texture_lookup(*name, Shade_scene.pass);
    case SHADE_TEXTURE_FILE:
        return texture_for_file(*name, node);
    case SHADE_MATERIAL: {
        MaterialEntry* m = GFX_get(node)->material;
        ShadeSurface* s = Shade_surface_gl_find(m);
        return s ? s : Shade_surface_gl_add(Shade_scene.object_surfaces, m);
    }
    }
    return nullptr;
}

// Children of a View node placed by the view's camera seen from the
// renderer's camera; none while the renderer has no camera.
int view_matrix(void*, cro_object* view, float* out)
{
    const float* camera = Shade_scene.view_matrix;
    bool any = false;
    for (int i = 0; i < 16; ++i)
        any = any || camera[i] != 0.0f;
    if (!any)
        return 0;
    float inverse[16], own[16];
    M4_invert(inverse, camera);
    ViewMatrix(reinterpret_cast<const GLKamera*>(view), own);
    M4_mult(out, inverse, own); // the view's placement, then back from the renderer's camera
    return 1;
}

ShadeTarget list_target(ListTarget* t)
{
    ShadeTarget target{};
    target.data = t;
    // List targets resolve textures by name and by image file; the text target resolves them only
    // by name.
    target.options = SHADE_TEXTURE_BY_NAME | SHADE_TEXTURE_BY_FILE;
    target.start_time = static_cast<float>(SF_time);
    target.vertex = list_vertex;
    target.view_matrix = view_matrix;
    target.resolve = resolve;
    target.face = list_face;
    return target;
}

// ---- the .shade text as target ----

struct TextTarget {
    FILE* file;
    TextLine line;
    // Lets text_face write the shadowobj and endshadowobj lines only where shadow casting changes.
    bool shadow = false; // inside a shadow-object bracket
};

// A name as the reader takes it back: plain, or quoted when it holds a
// blank or is empty.
void name_put(TextLine& line, const char* name)
{
    // E.g. Wood is written bare, while "dark oak" or an empty name is written in double quotes.
    const char* n = name ? name : "";
    if (*n && !std::strpbrk(n, " \t\""))
        line.str(n);
    else
        line.str("\"").str(n).str("\"");
}

void text_vertex(void* data, const ShadeWalkVertex* v)
{
    auto* t = static_cast<TextTarget*>(data);
    TextLine& l = t->line;
    // Produces "v x y z nx ny nz  u v w  a b c", with an extra blank setting off the tex and
    // second groups.
    l.str("v");
    for (const float* group : {v->position, v->normal, v->tex, v->second}) {
        if (group == v->tex || group == v->second)
            l.str(" ");
        for (int i = 0; i < 3; ++i)
            l.str(" ").g(group[i]);
    }
    l.str("\n").write(t->file);
}

void text_changed(void* data, unsigned what, const ShadeWalkState* s)
{
    auto* t = static_cast<TextTarget*>(data);
    TextLine& l = t->line;
    // A restoration to no name says so: the reader would keep the last one.
    if (what & SHADE_CHANGED_SURFACE) {
        l.str("sf ");
        name_put(l, s->surface ? s->surface : "Default");
        l.str("\n").write(t->file);
    }
    if (what & SHADE_CHANGED_TEXTURE) {
        l.str("tx ");
        name_put(l, s->texture);
        l.str("\n").write(t->file);
    }
    if (what & SHADE_CHANGED_USER)
        l.str("usr ").d(s->user & 0xFF).str("\n").write(t->file);
    if (what & SHADE_CHANGED_TIME)
        l.str("localtime ").g(s->local_time).str("\n").write(t->file);
}

void text_face(void* data, const ShadeFace* f, const ShadeWalkState*)
{
    auto* t = static_cast<TextTarget*>(data);
    TextLine& l = t->line;
    const bool shadow = f->flags & SHADE_FACE_SHADOW;
    // A face that starts or stops casting shadows opens or closes a bracket;
    // Shade_triangles_convert closes one left open at the end.
    if (shadow != t->shadow) {
        l.str(shadow ? "shadowobj\n" : "endshadowobj\n").write(t->file);
        t->shadow = shadow;
    }
    l.str("t ").d(f->v[0]).str(" ").d(f->v[1]).str(" ").d(f->v[2]);
    // Each set flag adds its word after the three indices, and several may follow.
    if (f->flags & SHADE_FACE_SEAM_P)
        l.str(" v0");
    if (f->flags & SHADE_FACE_SINGLE)
        l.str(" v02");
    if (f->flags & SHADE_FACE_POLE_A)
        l.str(" v10");
    if (f->flags & SHADE_FACE_SEAM_B)
        l.str(" v2");
    l.str("\n").write(t->file);
}

ShadeTarget text_target(TextTarget* t)
{
    ShadeTarget target{};
    target.data = t;
    target.options = SHADE_TEXTURE_BY_NAME | SHADE_NORMALS_CHECKED; // a file
    target.start_time = static_cast<float>(SF_time);
    target.vertex = text_vertex;
    target.view_matrix = view_matrix;
    target.changed = text_changed;
    target.face = text_face;
    return target;
}

// The raw fields of every camera of the tree, as a camera block.
void cameras_write(cro_object* root, FILE* file)
{
    SceneText_each_camera(cro_root_get(root), [file](cro_object* camera) {
        const Kamera* k = KameraGet(camera);
        TextLine l;
        l.str("camera\n").write(file);
        l.str("eyep ").g(k->eye[0]).str(" ").g(k->eye[1]).str(" ").g(k->eye[2]).str("\n").write(file);
        l.str("dir ").g(k->view[0]).str(" ").g(k->view[1]).str(" ").g(k->view[2]).str("\n").write(file);
        // 0 - foot rather than -foot: a zero stays "0", never "-0".
        l.str("up    ").g(0.0f - k->foot[0]).str(" ").g(0.0f - k->foot[1]).str(" ").g(0.0f - k->foot[2]).str("\n").write(file);
        // The field of view is 2·atan(20/focal) in degrees, e.g. focal 20 gives 90.
        l.str("fov ").g(2.0 * std::atan(20.0 / k->focal) * kDegrees, 10).str("\n\n").write(file);
        // shiftright, shiftup and aspect appear only when they differ from 0, 0 and 1.
        if (k->shift_right != 0.0f)
            l.str("shiftright ").g(k->shift_right, 10).str("\n\n").write(file);
        if (k->shift_up != 0.0f)
            l.str("shiftup ").g(k->shift_up, 10).str("\n\n").write(file);
        if (k->aspect != 1.0f)
            l.str("aspect ").g(k->aspect, 10).str("\n\n").write(file);
    });
}

} // namespace

int Shade_vertices_convert(cro_object* root, ShadeVertexList* list, FILE* file, int count)
{
    // With a file the vertices go to text, and the list and g_base are untouched. With a list,
    // room for count vertices is reserved first, and g_base records where they start.
    if (file) {
        TextTarget t{file, {}};
        const ShadeTarget target = text_target(&t);
        return Shade_vertices_traverse(root, &target, count);
    }
    if (!list || !Shade_vertexlist_reserve(list, count)) {
        Shade_error("can't alloc vertex-list for %d vertices !!!\n", count);
        return 0;
    }
    g_base = list->count;
    ListTarget t;
    t.vertices = list;
    ShadeTarget target = list_target(&t);
    const int ok = Shade_vertices_traverse(root, &target, count);
    return ok && !t.failed;
}

int Shade_triangles_convert(cro_object* root, ShadeTriangleList* list, FILE* file, int count)
{
    if (file) {
        TextTarget t{file, {}};
        const ShadeTarget target = text_target(&t);
        Shade_triangles_traverse(root, &target);
        // A bracket still open after the last face is closed here.
        if (t.shadow)
            t.line.str("endshadowobj\n").write(file);
        // The text form answers 1 whatever the file's state; Shade_scene_convert checks the stream
        // afterwards.
        return 1;
    }
    // One more triangle than counted is reserved, which is why count must stay below INT32_MAX.
    if (!list || count < 0 || count == INT32_MAX || !Shade_trianglelist_reserve(list, count + 1)) {
        Shade_error("can't alloc triangle-list !!!\n");
        return 0;
    }
    ListTarget t;
    t.triangles = list;
    t.base = g_base;
    const ShadeTarget target = list_target(&t);
    Shade_triangles_traverse(root, &target);
    return t.failed ? 0 : 1;
}

// Writes the camera blocks, then a vertex count header and the vertices, then a triangle count
// header and the triangles. Without a file, the vertex step fails on the null list and the call
// answers 0.
int Shade_scene_convert(cro_object* root, FILE* file)
{
    Shade_write_mode = 1;
    if (!root || !Shade_scene_init())
        return 0;
    int points = 0, triangles = 0;
    ExportTreeCounts(cro_root_get(root), &points, &triangles); // imported meshes' vertices included
    if (file) {
        cameras_write(root, file);
        std::fprintf(file, "\nvertices %d\n\n", points);
    }
    const int vertices_ok = Shade_vertices_convert(root, nullptr, file, points);
    if (file)
        std::fprintf(file, "\ntriangles %d\n\n", triangles);
    // Triangles are written only when the vertices were.
    const int triangles_ok = vertices_ok && Shade_triangles_convert(root, nullptr, file, triangles);
    if (!file)
        return 0;
    std::fputs("\n\n\n", file);
    // Success needs both steps and a flushed stream without errors; the file stays open for the
    // caller.
    return triangles_ok && std::fflush(file) == 0 && !std::ferror(file) ? 1 : 0;
}

// Stores the camera's view matrix, which view_matrix then uses for View children, and fills the
// renderer's own lists from the root. Counts come from TreeCountTriangles, whereas the text path
// uses ExportTreeCounts.
int Shade_scene_prepare(cro_object* object, GLKamera* camera)
{
    Shade_write_mode = 1;
    if (!object || !Shade_scene.vertices || !Shade_scene.triangles)
        return 0;
    if (camera)
        ViewMatrix(camera, Shade_scene.view_matrix);
    cro_object* root = cro_root_get(object);
    Shade_scene.root = root;
    int points = 0, triangles = 0;
    TreeCountTriangles(root, &points, &triangles);
    return Shade_vertices_convert(root, Shade_scene.vertices, nullptr, points) &&
           Shade_triangles_convert(root, Shade_scene.triangles, nullptr, triangles);
}

// Before walking, the tree is drawn and its instance marks reset. Faces take the scene's current
// records, and vertex indices are offset from the vertex count at entry.
int Shade_tree_lists_append(cro_object* root, ShadeTriangleList* triangles, ShadeVertexList* vertices)
{
    if (!root || !triangles || !vertices)
        return 0;
    DrawTree(root);
    Shade_instance_marks_reset(root);
    ListTarget t;
    t.vertices = vertices;
    t.triangles = triangles;
    t.base = vertices->count;
    t.primitive = true;
    const ShadeTarget target = list_target(&t);
    if (!Shade_vertices_traverse(root, &target, 0))
        return 0;
    Shade_triangles_traverse(root, &target);
    return t.failed ? 0 : 1;
}

namespace {

// Normals are repaired before the tree is converted.
int shade_body(cro_object* start, FILE* stream)
{
    ExportNormalsRepair(start);
    return Shade_scene_convert(start, stream);
}

} // namespace

// A null stream answers 0; otherwise SD_export_root_camera_run runs with ShadeKamera and the given
// size, calling shade_body on its start node.
int SD_export_shade(FILE* stream, int width, int height)
{
    return stream ? SD_export_root_camera_run(ShadeKamera, width, height,
                                              [&](cro_object* start) { return shade_body(start, stream); })
                  : 0;
}

// The same as SD_export_shade, but run through SD_export_view_camera_run.
int SD_export_shade_view(FILE* stream, int width, int height)
{
    return stream ? SD_export_view_camera_run(ShadeKamera, width, height,
                                              [&](cro_object* start) { return shade_body(start, stream); })
                  : 0;
}
