#pragma once
// What the node-walking scene writers (RayShade, POV-Ray, KORU) read of a
// scene-graph node, and the rules they share: a node's surface (its colour
// name) and material (its texture name), the groups of one material, the
// analytic primitives whose definition text a writer sets before it writes
// and clears after, the triangles stored at ring points, and the order in
// which registered scenes can be defined before their uses.
//
// The walks here and in the writers go down the tree without recursion, so
// that long chains of segments cannot exhaust the stack. Definition texts
// live in the GFX word export_data from SceneText_define_primitives to
// SceneText_release_primitives; a formatted text (the Torus) is the only
// one allocated.
#include "export/export_mesh.h"
#include "runtime/object.h"
#include "runtime/tube.h"
#include "geometry/tube_geometry.h"

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

// A node's names; NULL when it has none (an empty name counts as none).
const char* SceneText_surface(const cro_object* o);    // the colour name
const char* SceneText_material(const cro_object* o);   // the texture name
const char* SceneText_definition(const cro_object* o); // the primitive definition text
// The last class-path component ("Base" without one).
std::string SceneText_class_name(const cro_object* o);

// Two names are the same when both are none or their texts are equal.
bool SceneText_same(const char* a, const char* b);
// A GFX node with a material of its own other than the given one (any
// material when the given one is none): it starts a group of its own.
bool SceneText_other_material(const cro_object* o, const char* material);
// A primitive written as its definition text (enabled word 0) rather than
// as its triangles.
bool SceneText_is_analytic(const cro_object* o);
bool SceneText_is_registry(const cro_object* o);
// A first or further use of a registered scene (not the registry node).
bool SceneText_is_use(const cro_object* o);
// The registered scene a use places; NULL for other nodes and unknown names.
cro_object* SceneText_use_target(cro_object* o);

// The geometry test: whether the group of the given material below o (o
// included) has something to write. Other materials, scenes, analytic
// primitives and Prune imports end the search on their branch.
bool SceneText_has_geometry(cro_object* o, const char* material);

// out = o's own matrix (when it has one) followed by m.
void SceneText_accumulate(float* out, const float* m, const cro_object* o);
// Where a use shows its scene: the use's accumulated matrix after the
// registered scene's own placement is undone.
void SceneText_use_placement(float* out, const float* accumulated, cro_object* target);
// Whether every entry prints with "%.4g" as the identity's "1" and "0".
bool SceneText_is_identity(const float* m);

// Definition texts by class name; the Torus text is formatted from 2 x the
// major and the minor size of the node.
struct SceneTextPrimitives {
    const char* square;
    const char* circle;
    const char* sphere;
    const char* cylinder;
    const char* cone;
    std::string (*torus)(double twice_major, double minor);
};
// Sets the text of every primitive whose enabled word is 0 and whose class
// is in the table (its children are not visited); clears them again.
void SceneText_define_primitives(cro_object* root, const SceneTextPrimitives& table);
void SceneText_release_primitives(cro_object* root);

// The face normal the POV-Ray and KORU writers derive: the normalised
// (a - p) x (b - p) of world positions.
void SceneText_face_normal(float* out, const TubePoint* p, const TubePoint* a, const TubePoint* b);

// A triangle as the POV-Ray and KORU writers take it, corners P, A, B:
// world positions, and normals each the point's own unless it is flat,
// then the face normal; no normals at all (NULLs) when all three are flat.
struct SceneTextCorners {
    const float* position[3];
    const float* normal[3];
    float face[3];
};
void SceneText_corners(SceneTextCorners* out, const TubePoint* p, const TubeTriangle& t);

// Calls fn(camera) for every exporter camera of root's subtree, in
// pre-order, that is not a dump camera.
void SceneText_each_camera(cro_object* root, const std::function<void(cro_object* camera)>& fn);

// Whether the triangle stored at p has its three corners and every number
// of their places and the normals written in range: each corner's own, or
// with flat_take_face the face normal for a flat corner (as the text
// writers write it); one that has a corner but a number out of range is
// counted as left out (ExportLeftOutAdd).
bool SceneText_triangle_writable(const TubePoint* p, const TubeTriangle& t, bool flat_take_face = true);

// Calls fn(ring, j, point, triangle) for every triangle stored at a ring
// point of a Points node, ring by ring (every ring of a PointArray), that
// SceneText_triangle_writable lets through.
template <typename Fn>
void SceneText_each_triangle(cro_object* o, Fn&& fn)
{
    PointsEachRing(o, [&](TubeRing* ring) {
        for (int j = 0; j < ring->count; ++j) {
            TubePoint* p = &ring->points[j];
            for (int k = 0; k < p->triangle_count; ++k)
                if (SceneText_triangle_writable(p, p->triangles[k]))
                    fn(ring, j, p, p->triangles[k]);
        }
    });
}

// Calls fn(corners) for every face of the mesh an Import object shows (none
// for other objects), the mesh placed in the world; a face with a number
// out of range is left out and counted.
void SceneText_each_mesh_face(const cro_object* o,
                              const std::function<void(const ExportMeshVertex* const corner[3])>& fn);

// Walks node's subtree (without recursion) carrying each node's accumulated
// matrix (from m) and the surface in effect. visit(o, in, acc) runs at
// each node with the matrix it is placed in, its own accumulated one and
// surface as its parent left it; it may make o's surface current and
// answers whether to go below o. After each child restore(s) runs with the
// surface o had left current, so that what a child sets stays its own.
template <typename Visit, typename Restore>
void SceneText_walk(cro_object* node, const float* m, const char*& surface, Visit&& visit, Restore&& restore)
{
    struct Frame {
        float acc[16];
        const char* surface;
    };
    std::vector<Frame> stack;
    cro_walk(
        node,
        [&](cro_object* o) {
            float in[16]; // copied: the stack moves as it grows
            std::copy(stack.empty() ? m : stack.back().acc, (stack.empty() ? m : stack.back().acc) + 16, in);
            stack.emplace_back();
            SceneText_accumulate(stack.back().acc, in, o);
            const bool below = visit(o, static_cast<const float*>(in), static_cast<const float*>(stack.back().acc));
            stack.back().surface = surface;
            return below;
        },
        [&](cro_object*) {
            stack.pop_back();
            if (!stack.empty())
                restore(stack.back().surface);
        });
}

// Registered scenes, defined before anything uses them: the definitions of
// every registry node among the children of root's tree root, each handed
// to write(definition, content) once every scene its content uses is
// written. written holds the contents written so far (the writers test
// uses against it). Definitions that never become ready (a cycle of uses,
// or a registry inside a content) are named on the error stream and left
// out.
using SceneTextWritten = std::unordered_set<const cro_object*>;
void SceneText_definitions_write(cro_object* root, SceneTextWritten& written,
                                 const std::function<void(cro_object* definition, cro_object* content)>& write);
