/*
 * Builds the BoundVol collision object that sits below a node's object and keeps it in step with
 * the node's bounding-volume record. BoundVol sets up the object and registers SD_bvol_update. On
 * each call the update, after SD_bvol_fit when Auto_Size is on, copies the record's shape and
 * sizes and then resets and re-applies the volume's placement. SD_bvol_fit walks the points built
 * below the parent node object twice through each_point: first in the volume's rotated frame for a
 * box and its centre, then in the inverse of the fitted transform for cylinder or sphere radii.
 * When collision events are on, contacts go to SD_bvol_collide, which dispatches one Collision
 * event to each of the two nodes.
 */
#include "generate/collision_node.h"

#include "devices/rules.h"
#include "generate/rebuild.h"
#include "generate/state.h"
#include "generate/view_object.h"
#include "model/compound_param.h"
#include "model/node.h"
#include "runtime/bounding_volume.h"
#include "runtime/class_build.h"
#include "runtime/matrix.h"
#include "geometry/scene_walk.h"
#include "geometry/tube_geometry.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

SD_CollNodeObject* coll_node(cro_object* obj)
{
    return reinterpret_cast<SD_CollNodeObject*>(obj);
}

// Which components below the node a pass goes into.
enum class Pass { Box, Radius };

// Calls visit(point in the frame) for every point below the node object
// `node_obj` (the collision object passes for one without points), starting
// from `frame`. Registered scenes are entered once: their in-use mark stops
// a scene that leads back to itself.
template <typename Visit>
void each_point(cro_object* node_obj, const SD_BoundingVolume* volume, Pass pass, const float* frame, Visit&& visit)
{
    // A stack of accumulated matrices, one per entered object, so each point is carried through
    // every matrix from `frame` down to its own object; leave pops what enter pushed.
    std::vector<std::array<float, 16>> frames;
    auto enter = [&](cro_object* o) {
        const float* above = frames.empty() ? frame : frames.back().data();
        std::array<float, 16> w;
        M4_mult(w.data(), above, o->matrix);
        frames.push_back(w);
        PointsEachRing(o, [&](TubeRing* ring) {
            for (int i = 0; i < ring->count; ++i) {
                float p[3];
                M4_transform_point(p, w.data(), ring->points[i].position);
                visit(p);
            }
        });
        // The answer goes back to SceneTreeWalk: true for any object without CRO_KIND_CULL. For a
        // cull object it is false when the volume's subtree flag is off. Otherwise the box pass
        // answers true when that node has no volume or shape 0, and the radius pass when it has no
        // volume or no separator.
        if (!(o->kind & CRO_KIND_CULL))
            return true;
        const SD_NodeObject* n = SD_node_object(o);
        const SD_BoundingVolume* other = n && n->node ? n->node->bounds : nullptr;
        if (!volume->subtree)
            return false;
        if (pass == Pass::Box)
            return !other || other->shape == 0;
        return !other || !other->separator;
    };
    auto leave = [&](cro_object*) { frames.pop_back(); };
    // Walks start only at direct children that are not collision objects, so the BoundVol object
    // itself and other collision objects add no points.
    for (int i = 0; i < node_obj->child_count; ++i) {
        cro_object* c = node_obj->children[i].child;
        if (c && !CollIs(c))
            SceneTreeWalk(c, SceneTargetByName, enter, leave, [](cro_object*, cro_object*, auto&& walk) { walk(); });
    }
}

void collision_callback(cro_object* a, cro_object* b)
{
    SD_bvol_collide(a, b);
}

// Prefers the node of the parent node object and falls back on the node kept in the block when the
// parent is missing or has no node object.
SD_Struct* node_of_parent(cro_object* obj)
{
    const SD_NodeObject* n = obj->parent ? SD_node_object(obj->parent) : nullptr;
    return n ? n->node : coll_node(obj)->node;
}

// Euclidean distance between entries 12 to 14 of the two world matrices, e.g. (0,0,0) and (3,4,0)
// give 5.
double distance(const CollObject* a, const CollObject* b)
{
    double s = 0;
    for (int k = 12; k < 15; ++k)
        s += (static_cast<double>(a->world[k]) - b->world[k]) * (static_cast<double>(a->world[k]) - b->world[k]);
    return std::sqrt(s);
}

// Gives the zero vector when the collision object has no volume.
void contact_vector(float* out, const CollObject* c)
{
    for (int k = 0; k < 3; ++k)
        out[k] = c->volume ? c->volume->normal[k] : 0.0f;
}

} // namespace

void* SD_bvol_params_new(SD_Struct* node, int, int)
{
    return ClassParamCopy(node);
}

int BoundVol(cro_object* obj, int value, cro_object* parent, void* param)
{
    // Size query: a null obj with value 0 asks for the block size, and any other value answers
    // CRO_ALLOC_ARENA.
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(SD_CollNodeObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, "Base|Coll|CollBptr|BoundVol", BoundVol, 0, nullptr);
    obj->destroy = CollDestroy;
    obj->size = CollSize;
    CollClear(obj);
    auto* o = coll_node(obj);
    ClassParamTake(&o->node, param);
    CollSetUpdateHook(obj, SD_bvol_update);
    if (SD_global && SD_global->collisionEvents) {
        CollSetCallback(obj, collision_callback);
        // The events hand the rules the contact normal.
        CollSetContact(obj, 1);
    }
    return 0;
}

void SD_bvol_update(cro_object* obj)
{
    SD_Struct* node = coll_node(obj)->node;
    SD_BoundingVolume* v = node ? node->bounds : nullptr;
    if (!v)
        return;
    // The fit runs before the shape is read, so the sizes handed to the runtime are the ones just
    // fitted.
    if (v->auto_size)
        SD_bvol_fit(obj);
    switch (v->shape) {
    case BV_BOX: CollSetBox(obj, v->box[0].x.value, v->box[0].y.value, v->box[0].z.value); break;
    case BV_CYLINDER: CollSetCylinder(obj, v->cyl_radius[0].value, v->cyl_height[0].value); break;
    case BV_SPHERE: CollSetSphere(obj, v->sph_radius[0].value); break;
    default: break;
    }
    // The update runs again on every redraw: the placement is set, never piled up.
    M4_copy(obj->matrix, M4_identity);
    SD_obj_bv_transform(obj, v);
}

void SD_bvol_fit(cro_object* obj)
{
    SD_Struct* node = coll_node(obj)->node;
    SD_BoundingVolume* v = node ? node->bounds : nullptr;
    cro_object* node_obj = obj->parent;
    if (!v || !v->transform || !node_obj)
        return;
    SD_Transform* t = v->transform;
    // Translation and scale are reset while rotation is kept, so the box is measured in the
    // volume's rotated axes; the translation is then set from the measured centre.
    for (FValue* f : {&t->translate.x, &t->translate.y, &t->translate.z})
        f->value = 0;
    for (FValue* f : {&t->scale.x, &t->scale.y, &t->scale.z})
        f->value = 1;
    M4 r, rt;
    M4_rotate_xyz_from(r, M4_identity, t->rotate.x.value, t->rotate.y.value, t->rotate.z.value);
    // The transpose of a pure rotation is its inverse, so points land in the volume's own axes and
    // the box fits those axes, not the world's.
    M4_transpose(rt, r);

    // The bounds start inverted so the first point sets both. With no points, or an axis thinner
    // than 0.00001 (NaN also fails the test), that axis becomes -0.5..0.5. For example, all points
    // at z=2 give a z size of 1 centred on 0.
    float lo[3] = {1e20f, 1e20f, 1e20f};
    float hi[3] = {-1e20f, -1e20f, -1e20f};
    each_point(node_obj, v, Pass::Box, rt, [&](const float* p) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::fmin(lo[k], p[k]);
            hi[k] = std::fmax(hi[k], p[k]);
        }
    });
    for (int k = 0; k < 3; ++k)
        if (!(hi[k] - lo[k] >= 0.00001f)) {
            lo[k] = -0.5f;
            hi[k] = 0.5f;
        }
    // Example: x from 1 to 3 gives a centre of 2 here and a box size of 2 below.
    const float centre[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    float moved[3];
    // The centre was found in rotated axes, so r carries it back into the node's frame before it
    // is stored as the translation.
    M4_transform_point(moved, r, centre);
    t->translate.x.value = moved[0];
    t->translate.y.value = moved[1];
    t->translate.z.value = moved[2];
    SD_transform_update(t);
    if (!t->not_identity)
        M4_copy(t->matrix, M4_identity); // an identity keeps its old matrix otherwise

    if (v->shape == BV_CYLINDER || v->shape == BV_SPHERE) {
        M4 inverse;
        // The second pass sees points relative to the fitted centre, in the volume's axes. The
        // cylinder radius uses x and y only, while its height reuses the first pass's z span.
        // Example: points (±1,0,0) and (0,0,±2) about the centre give cylinder radius 1 and sphere
        // radius 2.
        M4_invert_affine(inverse, t->matrix);
        double xy = 0, xyz = 0;
        each_point(node_obj, v, Pass::Radius, inverse, [&](const float* p) {
            const double a = static_cast<double>(p[0]) * p[0] + static_cast<double>(p[1]) * p[1];
            xy = std::fmax(xy, a);
            xyz = std::fmax(xyz, a + static_cast<double>(p[2]) * p[2]);
        });
        if (v->shape == BV_CYLINDER) {
            v->cyl_radius[0].value = static_cast<float>(std::sqrt(xy));
            v->cyl_height[0].value = hi[2] - lo[2];
        } else {
            v->sph_radius[0].value = static_cast<float>(std::sqrt(xyz));
        }
    }
    if (v->shape == BV_BOX) {
        v->box[0].x.value = hi[0] - lo[0];
        v->box[0].y.value = hi[1] - lo[1];
        v->box[0].z.value = hi[2] - lo[2];
    }
}

int SD_bvol_collide(cro_object* a, cro_object* b)
{
    SD_Struct* na = node_of_parent(a);
    SD_Struct* nb = node_of_parent(b);
    const CollObject* ca = &coll_node(a)->coll;
    const CollObject* cb = &coll_node(b)->coll;
    // Each node gets the other node and the normal of its own volume; the name and distance are
    // the same for both events.
    SD_CollisionEvent ev{};
    std::strcpy(ev.name, "Collision");
    ev.other = nb;
    contact_vector(ev.normal, ca);
    ev.distance = static_cast<float>(distance(ca, cb));
    // The result of a's dispatch is dropped; only b's result is returned, and 0 when b has no
    // node.
    if (na)
        SD_collision_dispatch(na, &ev);
    ev.other = na;
    contact_vector(ev.normal, cb);
    return nb ? SD_collision_dispatch(nb, &ev) : 0;
}
