/*
 * Creates import objects, which put a mesh from the mesh cache into the scene graph, and slices
 * meshes by the plane y = 0. Import_class fills an object's class fields. Mesh_import_open builds
 * an object and loads its shared mesh, and the scale, translate and unweld helpers forward to that
 * shared mesh. Slicing runs in two stages over one SliceCuts: Mesh_slice_cuts intersects every
 * face edge with the plane and records the faces meeting at each cut point, then SliceCuts_chains
 * walks those face links into point chains, consuming them. Mesh_slices_write and
 * Mesh_slices_count walk an object tree and slice a world-space copy of each shared mesh.
 */
#include "runtime/mesh_import.h"

#include "report/report.h"
#include "runtime/gfx.h"
#include "runtime/matrix.h"
#include "runtime/memory.h"
#include "runtime/mesh.h"
#include "runtime/point_list.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Class path and kind given to every object Import_class sets up; Import_has_mesh tests the
// CRO_KIND_IMPORT bit of this kind.
const char kImportPath[] = "Base|AG|GFX|Import|ImportObj";
constexpr uint32_t kImportKind = CRO_KIND_GFX | CRO_KIND_IMPORT;
// Distance under which two points count as one, both when cut points merge and when chains are
// cleaned.
constexpr double kSamePoint = 1e-5;


// The cutting plane: through the origin, normal +y.
const float kPlaneOrigin[3] = {0, 0, 0};
// edge_cut reads both the plane's origin and its normal, so changing them moves the cutting plane.
const float kPlaneNormal[3] = {0, 1, 0};

// The mesh that drawing and face counts use: the private copy when there is one.
const Mesh* shown_mesh(const ImportObject* obj)
{
    return obj->own_mesh ? obj->own_mesh : obj->mesh;
}

// Where the edge p0 + g (p1 - p0), 0 <= g <= 1, meets the plane; false for an
// edge parallel to the plane or one that does not reach it.
bool edge_cut(const float* p0, const float* p1, float out[3])
{
    // r is p0 relative to the plane origin. A p0 lying exactly at the origin is itself the cut.
    float r[3];
    V3_sub(r, p0, kPlaneOrigin);
    if (r[0] == 0.0f && r[1] == 0.0f && r[2] == 0.0f) {
        V3_copy(out, p0);
        return true;
    }
    float d[3];
    V3_sub(d, p1, p0);
    double nd = V3_dot(kPlaneNormal, d);
    if (nd == 0.0)
        return false;
    // g solves n·(p0 + g d - o) = 0; e.g. p0.y = -1, p1.y = 3 gives nd 4 and g 0.25, the point at
    // y = 0. The negated range test also rejects NaN.
    double g = -V3_dot(kPlaneNormal, r) / nd;
    if (!(g >= 0.0 && g <= 1.0))
        return false;
    for (int a = 0; a < 3; ++a)
        out[a] = static_cast<float>(p0[a] + g * d[a]);
    return true;
}

SliceLink* link_append(SliceLinkList* l, int32_t first, int32_t second)
{
    // Grows by 10 entries, and new slots read -1, -1. On a failed realloc the old buffer stays and
    // NULL is returned.
    if (l->count == l->capacity) {
        int32_t cap = l->capacity + 10;
        void* grown = Mem_realloc(l->items, static_cast<size_t>(cap) * sizeof(SliceLink));
        if (!grown)
            return nullptr;
        l->items = static_cast<SliceLink*>(grown);
        for (int32_t i = l->capacity; i < cap; ++i)
            l->items[i] = SliceLink{-1, -1};
        l->capacity = cap;
    }
    SliceLink* s = &l->items[l->count++];
    s->first = first;
    s->second = second;
    return s;
}

// Adds a cut point of face i; a point met before joins the two faces.
bool cut_add(SliceCuts* cuts, const float p[3], int32_t face)
{
    // Point n and link n are appended together, so the index of a nearby point also selects its
    // link.
    int near = Points_find_near(cuts->points, p, kSamePoint);
    if (near < 0)
        return Points_append(cuts->points, p) && link_append(&cuts->links, face, -1);
    SliceLink* s = &cuts->links.items[near];
    // A corner on the plane is met by two edges of the same face.
    if (s->first == face || s->second == face)
        return true;
    // A second face completes the link: the point now joins two faces.
    if (s->second == -1) {
        s->second = face;
        return true;
    }
    // For a third face, the point keeps its first face plus the new one. A duplicate point then
    // carries the new face and the displaced second face, so no link holds more than two faces.
    Report_out("more than two edges in one point !!!\n");
    int32_t old_second = s->second;
    s->second = face;
    return Points_append(cuts->points, p) && link_append(&cuts->links, face, old_second);
}

// Grows one slot at a time.
bool chain_list_append(SliceChainList* chains, PointList* chain)
{
    if (chains->count == chains->capacity) {
        int32_t cap = chains->capacity + 1;
        void* grown = Mem_realloc(chains->items, static_cast<size_t>(cap) * sizeof(PointList*));
        if (!grown)
            return false;
        chains->items = static_cast<PointList**>(grown);
        chains->capacity = cap;
    }
    chains->items[chains->count++] = chain;
    return true;
}

// Follows the links from cut point start to the cut points sharing a face.
PointList* chain_walk(SliceCuts* cuts, int32_t start)
{
    PointList* chain = Points_new();
    if (!chain)
        return nullptr;
    SliceLink* links = cuts->links.items;
    const int32_t n = cuts->links.count;
    int32_t b = links[start].second;
    // The start's first face is where a closed chain comes back to: clearing
    // it ends the walk there instead of repeating the first point.
    links[start].first = links[start].second = -1;
    if (!Points_append(chain, cuts->points->points[start])) {
        Points_free(chain);
        return nullptr;
    }
    int32_t current = start;
    while (b != -1) {
        int32_t found = -1;
        // Searches the other links in order after current, wrapping around, for one that still
        // names face b. Visited links are cleared to -1, so each is taken once.
        for (int32_t step = 1; step < n; ++step) {
            int32_t j = (current + step) % n;
            if (links[j].first == b || links[j].second == b) {
                found = j;
                break;
            }
        }
        if (found < 0)
            break;
        // The walk leaves through the found point's other face. E.g. A(3,5), B(5,8), C(8,3):
        // starting at A with b 5, it finds B, then b 8 finds C, then b 3 finds nothing because A
        // was cleared, giving A, B, C.
        b = links[found].first == b ? links[found].second : links[found].first;
        links[found].first = links[found].second = -1;
        if (!Points_append(chain, cuts->points->points[found])) {
            Points_free(chain);
            return nullptr;
        }
        current = found;
    }
    return chain;
}

// Drops every point closer than kSamePoint to the one before it.
void chain_clean(PointList* chain)
{
    // Compacts in place, comparing each point with the last one kept, so a run of near points
    // keeps only its first. The first and last points are not compared with each other.
    int32_t kept = 0;
    for (int32_t i = 0; i < chain->count; ++i) {
        if (kept > 0 && V3_distance(chain->points[kept - 1], chain->points[i]) < kSamePoint)
            continue;
        V3_copy(chain->points[kept++], chain->points[i]);
    }
    chain->count = kept;
}

// Every import object of the tree below obj, with its world matrix.
template <typename Fn>
void import_walk(cro_object* obj, const float* parent_acc, Fn&& fn)
{
    // acc is parent_acc times obj->matrix in M4_mult's order. Children receive acc, so each import
    // object gets the product of every matrix down to it.
    if (!obj)
        return;
    float acc[16];
    M4_mult(acc, parent_acc, obj->matrix);
    if (obj->kind & CRO_KIND_IMPORT)
        fn(reinterpret_cast<ImportObject*>(obj), acc);
    for (int i = 0; i < obj->child_count; ++i)
        if (obj->children[i].child)
            import_walk(obj->children[i].child, acc, fn);
}

// The chains of one import object's shared mesh in world space; NULL when it
// has no mesh or memory runs out.
SliceChainList* object_slice(const ImportObject* obj, const float* acc)
{
    if (!obj->mesh)
        return nullptr;
    // Slices a transformed copy of the shared mesh, so the cached mesh is not moved; own_mesh is
    // not sliced.
    Mesh* world = Mesh_copy(obj->mesh);
    if (!world)
        return nullptr;
    Mesh_transform(world, acc);
    SliceChainList* chains = Mesh_slice(world);
    Mesh_free(world);
    return chains;
}

// The running vertex number of the face pass.
int g_slice_vertex = 1;

} // namespace

// With a NULL obj this answers a query: the object size for value 0, else CRO_ALLOC_ARENA.
// Otherwise it fills the class fields and frees param.
int Import_class(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(ImportObject)) : CRO_ALLOC_ARENA;
    obj->path = kImportPath;
    obj->class_fn = Import_class;
    obj->kind = kImportKind;
    obj->parent = parent;
    obj->value = value;
    obj->destroy = Import_destroy_cb;
    obj->size = GFX_size;
    Import_init(obj);
    Mem_free(param);
    return 0;
}

void Import_init(cro_object* obj)
{
    if (!obj)
        return;
    GFX_init(obj);
    // The texture matrix starts as the identity, after GFX_init.
    std::memcpy(reinterpret_cast<ImportObject*>(obj)->texture_matrix, M4_identity, sizeof(M4));
}

void Import_destroy_cb(cro_object* obj)
{
    if (!obj)
        return;
    GFX_destroy(obj);
    auto* io = reinterpret_cast<ImportObject*>(obj);
    // Only the private copy is freed; the shared mesh stays in the cache.
    Mesh_free(io->own_mesh);
    io->own_mesh = nullptr;
}

ImportObject* Mesh_import_open(const char* name)
{
    auto* obj = reinterpret_cast<ImportObject*>(cro_object_new(Import_class, 2, nullptr));
    if (!obj)
        return nullptr;
    // Kind 1 selects the OBJ reader and normalise 0 keeps the file's positions. A cached mesh of
    // the same name is returned with the settings it was read with.
    obj->mesh = Mesh_load(name, 1, 0);
    if (!obj->mesh) {
        Report_err("can't open file '%s'\n", name ? name : "(null)");
        // The half-built object is destroyed before NULL is returned.
        cro_destroy(&obj->base);
        return nullptr;
    }
    return obj;
}

void Import_destroy(ImportObject* obj)
{
    if (obj)
        cro_destroy(&obj->base);
}

// These edit obj->mesh, not own_mesh, so an object drawing a private copy shows no change.
void Import_positions_scale(ImportObject* obj, double factor)
{
    if (obj)
        Mesh_positions_scale(obj->mesh, factor);
}

void Import_texcoords_scale(ImportObject* obj, double factor)
{
    if (obj)
        Mesh_texcoords_scale(obj->mesh, factor);
}

void Import_normals_scale(ImportObject* obj, double factor)
{
    if (obj)
        Mesh_normals_scale(obj->mesh, factor);
}

// Moves every position by (factor, factor, factor).
void Import_mesh_translate(ImportObject* obj, double factor)
{
    if (obj)
        Mesh_translate(obj->mesh, factor, factor, factor);
}

void Import_mesh_unweld(ImportObject* obj, double)
{
    if (obj)
        Mesh_unweld(obj->mesh);
}

void Import_draw(ImportObject* obj)
{
    if (obj)
        Mesh_draw(obj, 1, 1, 0, 0);
}

int Import_face_count(const ImportObject* obj)
{
    if (!obj)
        return 0;
    const Mesh* m = shown_mesh(obj);
    return m && m->faces ? m->faces->count : 0;
}

void Import_matrix_set(ImportObject* obj, const float m[16])
{
    if (obj && m)
        std::memcpy(obj->texture_matrix, m, sizeof obj->texture_matrix);
}

// The kind bit is checked before the cast, so only import objects are read as ImportObject.
int Import_has_mesh(const cro_object* obj)
{
    if (!obj || !(obj->kind & CRO_KIND_IMPORT))
        return 0;
    return Import_face_count(reinterpret_cast<const ImportObject*>(obj)) != 0 ? 1 : 0;
}

// points is created on demand. Each face tests its three edges separately, so an edge shared by
// two faces is cut once per face, and cut_add merges the two into one point joining both faces.
// Corners whose index falls outside the array are skipped.
int Mesh_slice_cuts(const Mesh* mesh, SliceCuts* cuts)
{
    if (!mesh || !mesh->vertices || !mesh->faces || !cuts)
        return 0;
    if (!cuts->points && !(cuts->points = Points_new()))
        return 0;
    const MeshVertex* v = mesh->vertices->items;
    const int32_t vcount = mesh->vertices->count;
    static const int kEdges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int32_t i = 0; i < mesh->faces->count; ++i) {
        const MeshFace& f = mesh->faces->items[i];
        for (const auto& e : kEdges) {
            int32_t a = f.vertex[e[0]], b = f.vertex[e[1]];
            if (a < 0 || a >= vcount || b < 0 || b >= vcount)
                continue;
            float p[3];
            if (edge_cut(v[a].position, v[b].position, p) && !cut_add(cuts, p, i))
                return 0;
        }
    }
    return 1;
}

// Only points joining two faces start a walk. Links consumed by earlier walks read -1 and are
// skipped, so no point lands in two chains. Any failure frees every chain built so far.
SliceChainList* SliceCuts_chains(SliceCuts* cuts)
{
    if (!cuts || !cuts->points)
        return nullptr;
    auto* chains = static_cast<SliceChainList*>(Mem_calloc(1, sizeof(SliceChainList)));
    if (!chains)
        return nullptr;
    for (int32_t i = 0; i < cuts->links.count; ++i) {
        if (cuts->links.items[i].second == -1)
            continue;
        PointList* chain = chain_walk(cuts, i);
        if (!chain) {
            SliceChainList_free(chains);
            return nullptr;
        }
        chain_clean(chain);
        if (chain->count == 0) {
            Points_free(chain);
        } else if (!chain_list_append(chains, chain)) {
            Points_free(chain);
            SliceChainList_free(chains);
            return nullptr;
        }
    }
    return chains;
}

// Frees points and links, then zeroes cuts so it can be filled or cleared again.
void SliceCuts_clear(SliceCuts* cuts)
{
    if (!cuts)
        return;
    Points_free(cuts->points);
    Mem_free(cuts->links.items);
    *cuts = SliceCuts{};
}

SliceChainList* Mesh_slice(const Mesh* mesh)
{
    SliceCuts cuts{};
    // The cuts are cleared whether or not chains were built.
    SliceChainList* chains = Mesh_slice_cuts(mesh, &cuts) ? SliceCuts_chains(&cuts) : nullptr;
    SliceCuts_clear(&cuts);
    return chains;
}

void SliceChainList_free(SliceChainList* chains)
{
    if (!chains)
        return;
    for (int32_t i = 0; i < chains->count; ++i)
        Points_free(chains->items[i]);
    Mem_free(chains->items);
    Mem_free(chains);
}

// Every object is sliced before writing, so all vertex lines come first. Face lines then number
// the points 1, 2, ... in the same order; e.g. chains of 3 and 2 points give "f 1// 2// 3//" and
// "f 4// 5//".
void Mesh_slices_write(cro_object* root, const char* name)
{
    FILE* out = name ? std::fopen(name, "w") : nullptr;
    if (!out) {
        Report_err("can't open file '%s'\n", name ? name : "(null)");
        return;
    }
    std::vector<SliceChainList*> sliced;
    import_walk(root, M4_identity, [&](ImportObject* obj, const float* acc) {
        if (SliceChainList* chains = object_slice(obj, acc))
            sliced.push_back(chains);
    });
    for (const SliceChainList* chains : sliced)
        for (int32_t c = 0; c < chains->count; ++c)
            for (int32_t i = 0; i < chains->items[c]->count; ++i) {
                const float* p = chains->items[c]->points[i];
                std::fprintf(out, "v %g %g %g\n", p[0], p[1], p[2]);
            }
    g_slice_vertex = 1;
    for (const SliceChainList* chains : sliced)
        for (int32_t c = 0; c < chains->count; ++c) {
            std::fputs("f", out);
            for (int32_t i = 0; i < chains->items[c]->count; ++i)
                std::fprintf(out, " %d//", g_slice_vertex++);
            std::fputs("\n", out);
        }
    std::fputs("\n\n", out);
    std::fclose(out);
    for (SliceChainList* chains : sliced)
        SliceChainList_free(chains);
}

void Mesh_slices_count(cro_object* root)
{
    // Prints one line per import object: 0 when it has no shared mesh or slicing fails.
    import_walk(root, M4_identity, [](ImportObject* obj, const float* acc) {
        SliceChainList* chains = object_slice(obj, acc);
        Report_out("number: %d\n", chains ? chains->count : 0);
        SliceChainList_free(chains);
    });
}

void Mesh_slices_report(cro_object* root, const char* name)
{
    // Counts are printed even when no file name is given.
    Mesh_slices_count(root);
    if (name)
        Mesh_slices_write(root, name);
}
