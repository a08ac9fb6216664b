/*
 * Statistics and tidy-ups over an object tree: point and triangle counts and an axis-aligned
 * bounding box, taken with SceneTreeWalk so that references show their targets, plus normal
 * snapping and a short text dump. At a reference the walks here do nothing beyond walking the
 * target's children.
 */
#include "geometry/tree_stats.h"

#include "report/report.h"
#include "runtime/matrix.h"
#include "runtime/mesh_import.h"
#include "geometry/scene_walk.h"
#include "geometry/tube_geometry.h"

#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr float kSnap = 0.0001f;
constexpr float kFar = 1e10f;
constexpr float kThin = 1e-8f;

// Components within 1e-4 of 0, 1 or -1 snap to that value: 0.99995 becomes 1, while 0.5 stays as
// it is.
float snap(float c)
{
    if (std::fabs(c) < kSnap)
        return 0;
    if (std::fabs(c - 1.0f) < kSnap)
        return 1;
    if (std::fabs(c + 1.0f) < kSnap)
        return -1;
    return c;
}

auto no_through = [](cro_object*, cro_object*, auto&& walk) { walk(); };

} // namespace

int TreeTriangleCount()
{
    // The count kept by the draw layer, not a walk of any tree.
    return DrawTreeTriangleCount();
}

void TreeCountTriangles(cro_object* obj, int* points, int* triangles)
{
    // Sums are kept in 64 bits and narrowed to int at the end. The walk starts at the root of
    // obj's tree, not at obj, and a target is counted again at each reference that reaches it.
    long long n_points = 0, n_triangles = 0;
    if (obj) {
        SceneTreeWalk(
            cro_root_get(obj), SceneTargetInRoot,
            [&](cro_object* o) {
                PointsEachRing(o, [&](TubeRing* ring) {
                    n_points += ring->count;
                    for (int i = 0; i < ring->count; ++i)
                        n_triangles += ring->points[i].triangle_count;
                });
                if (o->kind & CRO_KIND_IMPORT)
                    n_triangles += Import_face_count(reinterpret_cast<ImportObject*>(o));
                return true;
            },
            [](cro_object*) {}, no_through);
    }
    if (points)
        *points = static_cast<int>(n_points);
    if (triangles)
        *triangles = static_cast<int>(n_triangles);
}

int TreeTriangleTotal(cro_object* obj)
{
    int total = 0;
    TreeCountTriangles(obj, nullptr, &total);
    return total;
}

void TreeBounds(cro_object* obj, float* min, float* max)
{
    for (int a = 0; a < 3; ++a) {
        min[a] = kFar;
        max[a] = -kFar;
    }
    if (obj) {
        // The walk starts from the identity so that obj's own matrix
        // counts once, like every other object's.
        std::vector<std::array<float, 16>> frames; // one per entered object
        // Enter pushes and leave pops, so the back is always the matrix of the object above. A
        // target's children reached through a reference build on the reference's matrix.
        frames.emplace_back();
        M4_copy(frames.back().data(), M4_identity);
        SceneTreeWalk(
            obj, SceneTargetByName,
            [&](cro_object* o) {
                std::array<float, 16> m = frames.back();
                if (o->flags & CRO_FLAG_MATRIX_SET)
                    M4_mult_affine(m.data(), frames.back().data(), o->matrix);
                PointsEachRing(o, [&](TubeRing* ring) {
                    for (int i = 0; i < ring->count; ++i) {
                        V3 p;
                        M4_transform_point_project(p, m.data(), ring->points[i].position);
                        for (int a = 0; a < 3; ++a) {
                            if (p[a] < min[a])
                                min[a] = p[a];
                            if (p[a] > max[a])
                                max[a] = p[a];
                        }
                    }
                });
                frames.push_back(m);
                return true;
            },
            [&](cro_object*) { frames.pop_back(); }, no_through);
    }
    // An empty tree leaves min above max. Such an axis, or any axis thinner than 1e-8, becomes
    // -0.5 to 0.5 wherever it lies: points all at z = 2 give z from -0.5 to 0.5.
    for (int a = 0; a < 3; ++a)
        if (max[a] - min[a] < kThin) {
            min[a] = -0.5f;
            max[a] = 0.5f;
        }
}

void CorrectNormals(cro_object* obj)
{
    cro_object* root = obj ? cro_root_get(obj) : nullptr;
    if (!root) {
        Report_out("CorrectNormals(): can't find root-object !!!\n");
        return;
    }
    // A plain walk: here references do not enter their targets, unlike in the counts and bounds.
    cro_walk(
        root,
        [](cro_object* o) {
            PointsEachRing(o, [](TubeRing* ring) {
                for (int i = 0; i < ring->count; ++i)
                    for (float& c : ring->points[i].normal)
                        c = snap(c);
            });
            return true;
        },
        [](cro_object*) {});
}

void DumpInformation(cro_object* obj, FILE* stream)
{
    cro_object* root = obj ? cro_root_get(obj) : nullptr;
    if (!root) {
        std::fprintf(stream, "DumpInformation(): can't find root-object !!!\n");
        return;
    }
    std::fprintf(stream, "Tree uses %d bytes of memory\n", cro_tree_size(root));
    std::fprintf(stream, "Tree consists of %d Objects\n", cro_number(root, 1));
    // This figure is the draw layer's count, not a count taken from this tree.
    std::fprintf(stream, "Number of Triangles: %d\n", TreeTriangleCount());
}
