/*
 * Prepares an Import object's mesh for the writers. It picks the object's private mesh before the
 * shared one, and rejects meshes that lack a real vertex record or a face. It checks face corners
 * against the 1-based record range. It places records in world coordinates by the object's world
 * matrix, optionally followed by a scene-use placement. ExportTreeCounts adds each walked mesh's
 * record count to the ring-point count, giving the totals a header announces.
 */
#include "export/export_mesh.h"

#include "export/export_run.h"
#include "geometry/scene_walk.h"
#include "geometry/tree_stats.h"
#include "runtime/matrix.h"
#include "runtime/mesh.h"
#include "runtime/mesh_import.h"
#include "runtime/node_transform.h"

namespace {

bool zero_length(const float* v)
{
    // The negated comparison makes a NaN component count as zero length too, so such a normal is
    // replaced like an all-zero one.
    return !(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > 0.0f);
}

} // namespace

const Mesh* ExportMeshOf(const cro_object* o)
{
    if (!o || !Import_has_mesh(o) || ExportIsPrune(o))
        return nullptr;
    const auto* io = reinterpret_cast<const ImportObject*>(o);
    const Mesh* m = io->own_mesh ? io->own_mesh : io->mesh;
    // The count must be at least 2 because record 0 is unused: a list of count 1 holds no real
    // vertex.
    return m && m->vertices && m->vertices->count >= 2 && m->faces && m->faces->count > 0 ? m : nullptr;
}

int ExportMeshVertexCount(const Mesh* mesh)
{
    // Record 0 is a placeholder, so a list of count 5 holds records 1 to 4 and this returns 4.
    return mesh->vertices->count - 1;
}

int ExportMeshFaceCount(const Mesh* mesh)
{
    return mesh->faces->count;
}

const int* ExportMeshFaceVertices(const Mesh* mesh, int face)
{
    const int* v = mesh->faces->items[face].vertex;
    // Each corner must lie in 1..count-1. With count 5, a corner of 0 or 5 rejects the whole face.
    for (int c = 0; c < 3; ++c)
        if (v[c] < 1 || v[c] >= mesh->vertices->count)
            return nullptr;
    return v;
}

void ExportMeshPlace(const Mesh* mesh, const float* m, std::vector<ExportMeshVertex>& out)
{
    const int n = mesh->vertices->count;
    // out[0] stays a zero record, so out is indexed directly by 1-based record numbers.
    out.assign(static_cast<size_t>(n), ExportMeshVertex{});
    for (int i = 1; i < n; ++i) {
        const MeshVertex& r = mesh->vertices->items[i];
        ExportMeshVertex& v = out[static_cast<size_t>(i)];
        M4_transform_point(v.position, m, r.position);
        M4_transform_normal(v.normal, m, r.normal);
        v.uv[0] = r.texcoord[0];
        v.uv[1] = r.texcoord[1];
    }
    // Faces are visited in order and a repaired normal is no longer zero-length, so only the first
    // face that names a record supplies its normal.
    for (int f = 0; f < mesh->faces->count; ++f) {
        const MeshFace& face = mesh->faces->items[f];
        for (int c = 0; c < 3; ++c) {
            const int i = face.vertex[c];
            // Corners outside 1..n-1 are skipped here rather than rejecting the face.
            if (i > 0 && i < n && zero_length(out[static_cast<size_t>(i)].normal))
                M4_transform_normal(out[static_cast<size_t>(i)].normal, m, face.face_normal);
        }
    }
}

void ExportMeshMatrix(const cro_object* o, const float* instance, float* out)
{
    NodeWorldMatrix(o, out);
    if (instance) {
        M4 own;
        M4_copy(own, out);
        M4_mult(out, instance, own); // the object's placement, then the use's
    }
}

void ExportTreeCounts(cro_object* root, int* vertices, int* triangles)
{
    int points = 0;
    TreeCountTriangles(root, &points, triangles);
    // The sum is kept in long long during the walk and narrowed to int only for the caller.
    long long n = points;
    if (root)
        SceneTreeWalk(
            cro_root_get(root), SceneTargetInRoot,
            [&](cro_object* o) {
                if (const Mesh* mesh = ExportMeshOf(o))
                    n += ExportMeshVertexCount(mesh);
                return true;
            },
            [](cro_object*) {}, [](cro_object*, cro_object*, auto&& walk) { walk(); });
    if (vertices)
        *vertices = static_cast<int>(n);
}
