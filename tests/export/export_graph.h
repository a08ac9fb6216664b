#pragma once
// Hand-built scene graphs for the export tests: rings whose world
// positions, ring coordinates and triangles a test sets point by point,
// component objects with a node name, a Prune import, registered scenes
// and display materials; a recorder of the export callback stream.
#include "export/export_run.h"
#include "runtime/display_material.h"
#include "runtime/gfx.h"
#include "runtime/memory.h"
#include "runtime/mesh_import.h"
#include "runtime/object.h"
#include "runtime/scene_registry.h"
#include "runtime/tube.h"
#include "tests/runtime/class_fixtures.h"
#include "tests/geometry/geometry_fixture.h"
#include "geometry/scene_walk.h"
#include "geometry/tube_geometry.h"

#include <charconv>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace export_test {

struct P {
    float x, y, z;
};

// A ring object under parent: points at the given world places, normal
// (0, 0, 1), ring coordinate i + 1; a closed ring carries the seam flag on its
// last point.
inline cro_object* ring(cro_object* parent, const std::vector<P>& points, bool closed = false)
{
    cro_object* obj = fixtures::add_child(parent, fixtures::free_points_class);
    for (const P& p : points)
        fixtures::free_points_add(obj, p.x, p.y, p.z);
    TubeRing* r = PointsRing(obj);
    r->weight = 1;
    for (int i = 0; i < r->count; ++i) {
        TubePoint& q = r->points[i];
        std::memcpy(q.world, q.position, sizeof q.world);
        q.normal[0] = q.normal[1] = 0;
        q.normal[2] = 1;
        q.t = static_cast<float>(i + 1);
    }
    if (closed && r->count > 0)
        r->points[r->count - 1].ring_flags |= TUBE_POINT_CLOSING;
    return obj;
}

inline TubePoint* pt(cro_object* obj, int i)
{
    return &PointsRing(obj)->points[i];
}

// Triangle (a, b, c) stored at a.
inline void tri(TubePoint* a, TubePoint* b, TubePoint* c)
{
    VertexAddTriangle(a, b, c);
}

// A GFX object without geometry (a group or material holder).
inline int holder_gfx_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(PointsObject)) : CRO_ALLOC_HEAP;
    ClassHeaderSet(obj, value, parent, "Base|AG|GFX|CM|Holder", holder_gfx_class, CRO_KIND_GFX | CRO_KIND_CM, nullptr);
    obj->destroy = CM_class_destroy;
    CM_init(obj);
    return 0;
}

// A stack of rings.
inline int ring_array_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(PointArrayObject)) : CRO_ALLOC_HEAP;
    ClassHeaderSet(obj, value, parent, "Base|AG|GFX|CM|Points|PointArray|Test", ring_array_class,
                   CRO_KIND_GFX | CRO_KIND_CM | CRO_KIND_POINTS | CRO_KIND_POINTARRAY, nullptr);
    obj->destroy = PointArrayFree;
    obj->size = PointArraySize;
    PointArrayInit(obj);
    return 0;
}

// A component object (kind Cull); its node name comes from names().
inline std::map<const cro_object*, std::string>& names()
{
    static std::map<const cro_object*, std::string> n;
    return n;
}

inline const char* node_name(const cro_object* obj)
{
    auto it = names().find(obj);
    return it == names().end() ? nullptr : it->second.c_str();
}

inline int component_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(PointsObject)) : CRO_ALLOC_HEAP;
    ClassHeaderSet(obj, value, parent, "Base|AG|GFX|Cull|SD|Test", component_class,
                   CRO_KIND_GFX | CRO_KIND_CM | CRO_KIND_CULL, nullptr);
    obj->destroy = CM_class_destroy;
    CM_init(obj);
    return 0;
}

inline cro_object* component(cro_object* parent, const char* node)
{
    cro_object* obj = fixtures::add_child(parent, component_class);
    names()[obj] = node;
    ExportNodeNameSet(node_name);
    return obj;
}

inline cro_object* gfx_holder(cro_object* parent)
{
    return fixtures::add_child(parent, holder_gfx_class);
}

// An import object whose class path names a Prune.
inline int prune_class(cro_object* obj, int value, cro_object* parent, void*)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(ImportObject)) : CRO_ALLOC_HEAP;
    ClassHeaderSet(obj, value, parent, "Base|AG|GFX|Import|SPrune", prune_class, CRO_KIND_GFX | CRO_KIND_IMPORT,
                   nullptr);
    obj->destroy = GFX_destroy;
    GFX_init(obj);
    return 0;
}

inline cro_object* scene(cro_object* parent)
{
    return fixtures::add_child(parent, fixtures::scene_class);
}

inline void translate(cro_object* obj, float x, float y, float z)
{
    obj->matrix[12] = x;
    obj->matrix[13] = y;
    obj->matrix[14] = z;
    obj->flags |= CRO_FLAG_MATRIX_SET;
}

// A display material with the given diffuse colour and alpha.
inline MaterialEntry material(float r, float g, float b, float alpha = 1)
{
    MaterialEntry m{};
    Material_list_tags_set(m.list);
    for (int i = 0; i < 3; ++i) {
        m.list[MAT_AMBIENT + i] = 0.2f;
        m.list[MAT_SPECULAR + i] = 0.5f;
    }
    m.list[MAT_DIFFUSE] = r;
    m.list[MAT_DIFFUSE + 1] = g;
    m.list[MAT_DIFFUSE + 2] = b;
    m.list[MAT_ALPHA] = alpha;
    return m;
}

// A scene registered under name below root: a ring of one triangle at
// `points` and a reference to the scene itself; then a use of it below
// root, moved by (x, y, z). Returns the registered scene object.
inline cro_object* self_scene(cro_object* root, const char* name, const std::vector<P>& points, float x, float y,
                              float z, cro_object** use_out = nullptr)
{
    RegistryRootSet(nullptr, root);
    cro_object* source = scene(root);
    if (!RegistrationAttach(source, name))
        return nullptr;
    cro_object* r = ring(source, points);
    tri(pt(r, 0), pt(r, 1), pt(r, 2));
    RegistrationSetReference(scene(source), name); // leads back into itself
    cro_object* use = scene(root);
    translate(use, x, y, z);
    RegistrationSetReference(use, name);
    if (use_out)
        *use_out = use;
    return source;
}

// Triangles of the rings an export sends: Prune subtrees left out,
// registered scenes expanded where they are used (imported meshes are
// shown_triangles').
inline int ring_triangles(cro_object* root)
{
    int n = 0;
    SceneTreeWalk(
        root, SceneTargetInRoot,
        [&](cro_object* o) {
            if ((o->kind & CRO_KIND_IMPORT) && o->path && std::strstr(o->path, "Prune"))
                return false;
            PointsEachRing(o, [&](TubeRing* r) {
                for (int i = 0; i < r->count; ++i)
                    n += r->points[i].triangle_count;
            });
            return true;
        },
        [](cro_object*) {}, [](cro_object*, cro_object*, auto&& walk) { walk(); });
    return n;
}

// Every triangle the view shows and an export sends: the rings' and the
// faces of each imported mesh (Prune subtrees left out, scenes expanded).
inline int shown_triangles(cro_object* root)
{
    int meshes = 0;
    SceneTreeWalk(
        root, SceneTargetInRoot,
        [&](cro_object* o) {
            if (ExportIsPrune(o))
                return false;
            if ((o->kind & CRO_KIND_IMPORT) && Import_has_mesh(o))
                meshes += Import_face_count(reinterpret_cast<ImportObject*>(o));
            return true;
        },
        [](cro_object*) {}, [](cro_object*, cro_object*, auto&& walk) { walk(); });
    return ring_triangles(root) + meshes;
}

// Destroys a test's tree with the registry node it made.
inline void release(cro_object* root)
{
    geometry_test::release(root);
    names().clear();
    ExportNodeNameSet(nullptr);
}

// Two closed rings below parent, the second a child of the first, with
// triangles that cross the texture seam in each way it can be crossed.
inline cro_object* seam_rings(cro_object* parent, const std::vector<P>& first, const std::vector<P>& second)
{
    cro_object* a = ring(parent, first, true);
    cro_object* b = ring(a, second, true);
    tri(pt(a, 0), pt(b, 0), pt(b, 1));
    tri(pt(a, 0), pt(b, 2), pt(b, 0));
    tri(pt(a, 1), pt(b, 2), pt(b, 0));
    tri(pt(a, 2), pt(b, 2), pt(a, 0));
    return a;
}

// ------------------------------------------------------------ recorder

inline std::vector<std::string>& stream()
{
    static std::vector<std::string> s;
    return s;
}

inline std::string num(double v)
{
    char b[32];
    return std::string(b, std::to_chars(b, b + sizeof b, v, std::chars_format::general, 6).ptr);
}

inline std::string xyz(const float* p)
{
    return num(p[0]) + " " + num(p[1]) + " " + num(p[2]);
}

inline std::string st(const float* t)
{
    return t ? num(t[0]) + " " + num(t[1]) : "-";
}

inline void rec_vertex_index(int i, const float* p, const float*, const float* t)
{
    stream().push_back("v" + std::to_string(i) + " " + xyz(p) + " | " + st(t));
}
inline void rec_vertex_index_seam(int i, const float* p, const float*, const float* t, const float* seam)
{
    stream().push_back("v" + std::to_string(i) + " " + xyz(p) + " | " + st(t) + " | " + st(seam));
}
inline void rec_vertex(const float* p, const float*, const float* t)
{
    stream().push_back("v " + xyz(p) + " | " + st(t));
}
inline void rec_tex_index(int i, const float* t)
{
    stream().push_back("t" + std::to_string(i) + " " + st(t));
}
inline void rec_tex(const float* t)
{
    stream().push_back("t " + st(t));
}
inline std::string corners(const int* v)
{
    return std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]);
}
inline void rec_face_full(const int* v, const int* n, const int* t)
{
    stream().push_back("f " + corners(v) + " / " + corners(n) + " / " + corners(t));
}
inline void rec_face_normals(const int* v, const int* n)
{
    stream().push_back("f " + corners(v) + " / " + corners(n));
}
inline void rec_face_seam(const int* v, int first, int zero, int last)
{
    stream().push_back("f " + corners(v) + " seam " + std::to_string(first) + std::to_string(zero) +
                       std::to_string(last));
}
inline void rec_face(const int* v)
{
    stream().push_back("f " + corners(v));
}
inline void rec_group_begin(ExportGroup* g)
{
    stream().push_back(std::string("gb ") + g->name + " " + std::to_string(g->index) + " " +
                       (g->material ? g->material->name : "-"));
}
inline void rec_group_end(ExportGroup* g)
{
    stream().push_back(std::string("ge ") + g->name);
}
inline void rec_per_group(ExportGroup* g)
{
    stream().push_back(std::string("g ") + g->name + " " + std::to_string(g->index));
}
inline void rec_material(ExportMaterial* m)
{
    stream().push_back(std::string("m ") + m->name + (m->texture[0] ? std::string(" ") + m->texture : ""));
}

} // namespace export_test
