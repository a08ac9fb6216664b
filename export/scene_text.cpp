/*
 * Supports writing a scene as text by classifying objects, attaching definition texts to
 * primitives and walking the geometry, cameras and registered scenes to be written.
 * SceneText_define_primitives stores a table text (or an owned Torus copy) in each candidate
 * primitive's GFX export_data word; SceneText_definition and SceneText_is_analytic read that word,
 * and SceneText_release_primitives frees and clears it. The triangle and mesh walkers drop faces
 * with non-finite positions or out-of-range normals and add each one to the left-out count.
 * SceneText_definitions_write orders registry entries so that each is written only after every
 * scene it uses.
 */
#include "export/scene_text.h"

#include "export/export_run.h"
#include "export/text_line.h"
#include "generate/export_camera.h"
#include "report/report.h"
#include "runtime/gfx.h"
#include "runtime/matrix.h"
#include "runtime/memory.h"
#include "runtime/node_transform.h"
#include "runtime/primitive.h"
#include "runtime/scene_registry.h"

#include <cstring>
#include <vector>

namespace {

const char* named(const char* s)
{
    // Treats an empty string as absent, so callers need only test for NULL.
    return s && s[0] ? s : nullptr;
}

const GFX_ext* gfx(const cro_object* o)
{
    // Only objects with the GFX kind bit carry the extension; any other object yields NULL, so the
    // accessors below accept every object.
    return (o->kind & CRO_KIND_GFX) ? GFX_get(o) : nullptr;
}

bool is_primitive(const cro_object* o)
{
    return cro_is_a(o, "Primitive") != 0;
}

const SceneObject* scene_of(const cro_object* o)
{
    // The cast is valid only under the SCENE kind bit, which is checked first.
    return (o->kind & CRO_KIND_SCENE) ? reinterpret_cast<const SceneObject*>(o) : nullptr;
}

// The table's text for o's class; NULL when it has none. A Torus text is
// formatted into keep.
const char* definition_for(const cro_object* o, const SceneTextPrimitives& t, std::string& keep)
{
    // Matched on the exact class name. A Torus is formatted with twice its major radius and its
    // minor radius; when the table has no torus function a Torus gets NULL.
    const std::string cls = SceneText_class_name(o);
    if (cls == "Square")
        return t.square;
    if (cls == "Circle")
        return t.circle;
    if (cls == "Sphere")
        return t.sphere;
    if (cls == "Cylinder")
        return t.cylinder;
    if (cls == "Cone")
        return t.cone;
    if (cls == "Torus" && t.torus) {
        float major = 0, minor = 0;
        PrimitiveTorusSizes(o, &major, &minor);
        keep = t.torus(2.0 * major, minor);
        return keep.c_str();
    }
    return nullptr;
}

// Frees an allocated (Torus) text of o and clears o's word.
void definition_clear(cro_object* o)
{
    GFX_ext* g = GFX_get(o);
    // Only a Torus text is owned by the object; every other text points into the caller's table
    // and must not be freed.
    if (g->export_data && SceneText_class_name(o) == "Torus")
        Mem_free(g->export_data);
    g->export_data = nullptr;
}

// Calls fn(o) for every primitive with enabled word 0 below root, not
// below such a primitive.
template <typename Fn>
void each_analytic_candidate(cro_object* root, Fn&& fn)
{
    cro_walk(
        root,
        [&](cro_object* o) {
            // Returning true for every non-candidate lets the walk keep descending until it meets
            // one.
            if (!(o->kind & CRO_KIND_GFX) || !is_primitive(o) || NodeIsEnabled(o) != 0)
                return true;
            fn(o);
            return false;
        },
        [](cro_object*) {});
}

// The readiness test of one content child: no registry inside, and every
// use inside names a scene written already (or none at all).
bool ready_below(cro_object* node, const SceneTextWritten& written)
{
    bool ready = true;
    cro_walk(
        node,
        [&](cro_object* o) {
            // Once one object fails, the rest of the walk is cut short.
            if (!ready)
                return false;
            if (SceneText_is_registry(o)) {
                ready = false;
                return false;
            }
            if (cro_object* target = SceneText_use_target(o); target && !written.count(target)) {
                ready = false;
                return false;
            }
            // A pruned object is itself checked, but nothing below it is.
            return !ExportIsPrune(o);
        },
        [](cro_object*) {});
    return ready;
}

bool ready(cro_object* content, const SceneTextWritten& written)
{
    // NULL children are skipped, and content with no children is ready.
    for (int i = 0; i < content->child_count; ++i)
        if (cro_object* c = content->children[i].child; c && !ready_below(c, written))
            return false;
    return true;
}

} // namespace

const char* SceneText_surface(const cro_object* o)
{
    const GFX_ext* g = gfx(o);
    return g ? named(g->export_material) : nullptr;
}

const char* SceneText_material(const cro_object* o)
{
    const GFX_ext* g = gfx(o);
    return g ? named(g->material_name) : nullptr;
}

const char* SceneText_definition(const cro_object* o)
{
    const GFX_ext* g = gfx(o);
    // NULL until SceneText_define_primitives has run and again after SceneText_release_primitives.
    return g ? named(static_cast<const char*>(g->export_data)) : nullptr;
}

std::string SceneText_class_name(const cro_object* o)
{
    // "A|B|Torus" gives "Torus"; a path with no bar, or no path, gives "Base".
    if (!o->path)
        return "Base";
    const char* bar = std::strrchr(o->path, '|');
    return bar ? bar + 1 : "Base";
}

bool SceneText_same(const char* a, const char* b)
{
    // Two NULLs are the same, and a NULL never matches a string.
    return a == b || (a && b && std::strcmp(a, b) == 0);
}

bool SceneText_other_material(const cro_object* o, const char* material)
{
    const char* own = SceneText_material(o);
    // An object with no material of its own is never "other"; when material is NULL, any own
    // material counts as other.
    return own && (!material || std::strcmp(own, material) != 0);
}

bool SceneText_is_analytic(const cro_object* o)
{
    // A Torus whose copy could not be made has no definition and so is not analytic.
    return is_primitive(o) && NodeIsEnabled(o) == 0 && SceneText_definition(o);
}

bool SceneText_is_registry(const cro_object* o)
{
    const SceneObject* s = scene_of(o);
    return s && (s->reg_flags & REG_REGISTRY);
}

bool SceneText_is_use(const cro_object* o)
{
    const SceneObject* s = scene_of(o);
    // The registry flag wins: a registry is never a use, even when it also has the source or
    // reference flag.
    return s && !(s->reg_flags & REG_REGISTRY) && (s->reg_flags & (REG_SOURCE | REG_REFERENCE));
}

cro_object* SceneText_use_target(cro_object* o)
{
    // The target is looked up by the use's own name.
    return SceneText_is_use(o) ? SceneFindByName(o, scene_of(o)->name) : nullptr;
}

bool SceneText_has_geometry(cro_object* node, const char* material)
{
    bool found = false;
    cro_walk(
        node,
        [&](cro_object* o) {
            // Whole subtrees under another material are skipped.
            if (found || SceneText_other_material(o, material))
                return false;
            if (SceneText_definition(o)) {
                found = true;
                return false;
            }
            PointsEachRing(o, [&](TubeRing* r) {
                for (int j = 0; j < r->count && !found; ++j)
                    found = r->points[j].triangle_count > 0;
            });
            found = found || ExportMeshOf(o);
            if (found)
                return false;
            // A scene object is checked itself, but its children are not searched.
            return !(o->kind & CRO_KIND_SCENE) && !ExportIsPrune(o);
        },
        [](cro_object*) {});
    return found;
}

void SceneText_accumulate(float* out, const float* m, const cro_object* o)
{
    // Objects whose matrix was never set count as the identity, as in the
    // world matrices the view places the rings with.
    if (o->flags & CRO_FLAG_MATRIX_SET)
        M4_mult(out, m, o->matrix);
    else
        M4_copy(out, m);
}

void SceneText_use_placement(float* out, const float* accumulated, cro_object* target)
{
    M4 world, inverse;
    NodeWorldMatrix(target, world);
    M4_copy(inverse, M4_identity);
    M4_invert_affine(inverse, world);
    // Combines the accumulated matrix with the inverse of the target's world matrix, so that the
    // target's own world placement is cancelled where the use places it.
    M4_mult(out, accumulated, inverse);
}

bool SceneText_is_identity(const float* m)
{
    for (int i = 0; i < 16; ++i) {
        TextLine t;
        // The test compares the text each entry would be written with at precision 4, not the
        // float itself, so an entry counts when that text is exactly "1" on the diagonal (indices
        // 0, 5, 10, 15) or "0" elsewhere.
        t.g(m[i], 4);
        const char* want = i % 5 == 0 ? "1" : "0";
        if (t.size() != 1 || t.data()[0] != want[0])
            return false;
    }
    return true;
}

void SceneText_define_primitives(cro_object* root, const SceneTextPrimitives& table)
{
    each_analytic_candidate(root, [&](cro_object* o) {
        std::string keep;
        const char* text = definition_for(o, table, keep);
        if (!text)
            return;
        definition_clear(o); // a shared shape is met more than once
        // Only a Torus text lives in keep, which dies when this lambda returns, so it is copied;
        // table texts are stored by pointer, so the table must outlive the words until release.
        if (text == keep.c_str()) {
            GFX_get(o)->export_data = Mem_strdup(text); // none when out of memory: written as triangles
        } else {
            GFX_get(o)->export_data = const_cast<char*>(text);
        }
    });
}

void SceneText_release_primitives(cro_object* root)
{
    // Visits the same candidates as the definition pass, so every owned Torus copy is freed.
    each_analytic_candidate(root, definition_clear);
}

void SceneText_face_normal(float* out, const TubePoint* p, const TubePoint* a, const TubePoint* b)
{
    float u[3], v[3];
    V3_sub(u, a->world, p->world);
    V3_sub(v, b->world, p->world);
    // The normal's direction follows the corner order p, a, b.
    V3_cross(out, u, v);
    V3_normalize(out);
}

void SceneText_corners(SceneTextCorners* out, const TubePoint* p, const TubeTriangle& t)
{
    const TubePoint* corner[3] = {p, t.b, t.c};
    SceneText_face_normal(out->face, p, t.b, t.c);
    bool all_flat = true;
    for (int i = 0; i < 3; ++i) {
        const bool flat = corner[i]->shade_flags & TUBE_POINT_FLAT;
        all_flat = all_flat && flat;
        out->position[i] = corner[i]->world;
        // A flat corner takes the face normal stored in out, so out's pointers stay valid only
        // while out, p and the triangle's points live.
        out->normal[i] = flat ? out->face : corner[i]->normal;
    }
    if (all_flat)
        out->normal[0] = out->normal[1] = out->normal[2] = nullptr;
}

bool SceneText_triangle_writable(const TubePoint* p, const TubeTriangle& t, bool flat_take_face)
{
    // An incomplete triangle is refused without adding to the left-out count.
    if (!t.b || !t.c)
        return false;
    const TubePoint* corners[3] = {p, t.b, t.c};
    float face[3];
    bool face_known = false;
    for (const TubePoint* c : corners) {
        bool normal = true;
        if (flat_take_face && (c->shade_flags & TUBE_POINT_FLAT)) {
            // The face normal is computed at most once per triangle, and only when a flat corner
            // needs it.
            if (!face_known) {
                SceneText_face_normal(face, p, t.b, t.c);
                face_known = true;
            }
            normal = ExportNormalInRange(face);
        } else {
            normal = ExportNormalInRange(c->normal);
        }
        if (!ExportFinite(c->world, 3) || !normal) {
            ExportLeftOutAdd(1);
            return false;
        }
    }
    return true;
}

void SceneText_each_mesh_face(const cro_object* o,
                              const std::function<void(const ExportMeshVertex* const corner[3])>& fn)
{
    const Mesh* mesh = ExportMeshOf(o);
    if (!mesh)
        return;
    M4 m;
    ExportMeshMatrix(o, nullptr, m);
    std::vector<ExportMeshVertex> placed;
    ExportMeshPlace(mesh, m, placed);
    for (int f = 0; f < ExportMeshFaceCount(mesh); ++f) {
        const int* v = ExportMeshFaceVertices(mesh, f);
        // Faces without vertex indices are skipped and not counted as left out.
        if (!v)
            continue;
        const ExportMeshVertex* corner[3];
        bool writable = true;
        for (int c = 0; c < 3; ++c) {
            // Reads three indices per face into the placed vertices; one bad corner rejects the
            // whole face, which counts once.
            corner[c] = &placed[static_cast<size_t>(v[c])];
            writable = writable && ExportFinite(corner[c]->position, 3) && ExportNormalInRange(corner[c]->normal) &&
                       ExportFinite(corner[c]->uv, 2);
        }
        if (writable)
            fn(corner);
        else
            ExportLeftOutAdd(1);
    }
}

void SceneText_each_camera(cro_object* root, const std::function<void(cro_object* camera)>& fn)
{
    cro_walk(
        root,
        [&](cro_object* o) {
            if (const Kamera* k = KameraGet(o); k && !(k->flags & KAMERA_DUMP))
                fn(o);
            // The walk always descends, so cameras below other cameras are found too.
            return true;
        },
        [](cro_object*) {});
}

void SceneText_definitions_write(cro_object* root, SceneTextWritten& written,
                                 const std::function<void(cro_object* definition, cro_object* content)>& write)
{
    // Registries are sought only among the top-level children of root's tree root; written is
    // shared across registries, so a later registry may rely on scenes that earlier ones wrote.
    cro_object* top = cro_root_get(root);
    for (int r = 0; r < top->child_count; ++r) {
        cro_object* registry = top->children[r].child;
        if (!registry || !SceneText_is_registry(registry))
            continue;
        std::vector<cro_object*> left;
        for (int i = 0; i < registry->child_count; ++i) {
            cro_object* d = registry->children[i].child;
            const SceneObject* s = d ? scene_of(d) : nullptr;
            if (s && (s->reg_flags & REG_ENTRY))
                left.push_back(d);
        }
        // Each pass writes what has become ready; one that writes nothing
        // leaves definitions that never will.
        bool progress = true;
        while (!left.empty() && progress) {
            progress = false;
            // With left = [A, B] and A using B: the first pass skips A, writes B; the second
            // writes A. If A and B use each other, a pass writes nothing and both are reported.
            for (auto it = left.begin(); it != left.end();) {
                cro_object* content = scene_of(*it)->target;
                // An entry without content is never ready, so it stays in left and is reported.
                if (!content || !ready(content, written)) {
                    ++it;
                    continue;
                }
                write(*it, content);
                written.insert(*it);
                // Both the entry and its content are recorded, so a use naming either counts as
                // written.
                written.insert(content);
                it = left.erase(it);
                progress = true;
            }
        }
        for (cro_object* d : left) {
            const char* name = scene_of(d)->name;
            Report_err("scene %s left out: it uses itself or a scene that does !!!\n", name ? name : "");
        }
    }
}
