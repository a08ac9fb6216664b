/*
 * Gives every collision object a world volume during a frame walk, then tests those volumes pair
 * by pair over the scene tree. CollUpdate accumulates frames, runs an object's hook and passes the
 * result to volume_update, which makes the volume on first use and sizes it from the stored shape.
 * CollTest enters each node to test the node's own object against its children's subtrees, and on
 * leaving it crosses each pair of child subtrees.
 */
#include "runtime/collision.h"

#include "runtime/bounding_volume.h"
#include "runtime/matrix.h"
#include "runtime/node_transform.h"

#include <cmath>
#include <vector>

namespace {

// Meant for objects of class Coll only: the cast relies on CollObject starting with its
// cro_object.
CollObject* coll(cro_object* obj)
{
    return reinterpret_cast<CollObject*>(obj);
}

// The node's collision object: the first child of class Coll.
CollObject* coll_of(cro_object* node)
{
    for (int i = 0; i < node->child_count; ++i)
        if (cro_object* c = node->children[i].child; c && CollIs(c))
            return coll(c);
    return nullptr;
}

double row_length(const float* m, int r)
{
    return std::sqrt(static_cast<double>(m[4 * r]) * m[4 * r] + static_cast<double>(m[4 * r + 1]) * m[4 * r + 1] +
                     static_cast<double>(m[4 * r + 2]) * m[4 * r + 2]);
}

// The shape sizes take the scale and the rows of world are then made unit length, so the volume's
// matrix does not scale the shape a second time. Rows of lengths 1, 2 and 3 give scale 2, and a
// sphere radius of 0.5 becomes 1.
void volume_update(CollObject* c, const float* a)
{
    M4_copy(c->world, a);
    c->scale = static_cast<float>((row_length(a, 0) + row_length(a, 1) + row_length(a, 2)) / 3.0);
    // If allocation fails the volume stays null, test_pair and pair skip the object, and the next
    // update tries again.
    if (!c->volume)
        c->volume = BoundingVolume_new();
    if (c->volume) {
        const double s = c->scale;
        if (c->volume_kind == BV_BOX)
            BoundingVolume_set_box(c->volume, s * c->box_size[0], s * c->box_size[1], s * c->box_size[2]);
        else if (c->volume_kind == BV_CYLINDER)
            BoundingVolume_set_cylinder(c->volume, s * c->cyl_height, s * c->cyl_radius);
        else if (c->volume_kind == BV_SPHERE)
            BoundingVolume_set_sphere(c->volume, s * c->sphere_radius);
    }
    for (int r = 0; r < 3; ++r)
        V3_normalize(c->world + 4 * r);
    if (c->volume)
        BoundingVolume_set_matrix(c->volume, c->world);
}

// One test of p against q; the contact sets both flags and calls p's callback.
int test_pair(CollObject* p, CollObject* q)
{
    if (!p->volume || !q->volume)
        return 0;
    const int want = p->contact_wanted || q->contact_wanted;
    if (collideVolumes(p->volume, q->volume, 0, want) != BV_CONTACT)
        return 0;
    // collided is raised only here and lowered only by CollClear; q's callback is not called for
    // this contact.
    p->collided = q->collided = 1;
    if (p->collision_cb)
        p->collision_cb(&p->base, &q->base);
    return 1;
}

// p against the collision objects of node's subtree; armed 0 skips the
// first one met on each path (those of p's node's direct children).
int against(cro_object* node, CollObject* p, int armed)
{
    int r = 0;
    if (armed) {
        cro_walk(
            node,
            [&](cro_object* o) {
                if (CollObject* q = coll_of(o))
                    r |= test_pair(p, q);
                return true;
            },
            [](cro_object*) {});
        return r;
    }
    // One entry per depth on the current path, recording whether a collision object was met above.
    // A node's object is tested only when its parent's entry is set, and the node's own entry is
    // set by that entry or by its having an object, which arms everything below it.
    std::vector<char> armed_at; // per level on the way down
    auto enter = [&](cro_object* o) {
        const bool a = !armed_at.empty() && armed_at.back();
        CollObject* q = coll_of(o);
        if (q && a)
            r |= test_pair(p, q);
        armed_at.push_back(a || q);
        return true;
    };
    // Popping on leave keeps back() equal to the parent's entry when the next node is entered.
    cro_walk(node, enter, [&armed_at](cro_object*) { armed_at.pop_back(); });
    return r;
}

// The collision objects of x's subtree against y's subtree, each pair once.
int pair(cro_object* x, cro_object* y)
{
    int r = 0;
    cro_walk(
        x,
        [&](cro_object* o) {
            // CollTest calls this only for child slots i < j, so each object under x meets each
            // object under y in a single test.
            if (CollObject* p = coll_of(o); p && p->volume)
                r |= against(y, p, 1);
            return true;
        },
        [](cro_object*) {});
    return r;
}

} // namespace

int CollIs(const cro_object* obj)
{
    return cro_is_class(obj, "Coll");
}

void CollDestroy(cro_object* obj)
{
    BoundingVolume_free(coll(obj)->volume);
    coll(obj)->volume = nullptr;
}

int CollSize(cro_object* obj)
{
    return coll(obj)->volume ? static_cast<int>(sizeof(BoundingVolume)) : 0;
}

void CollClear(cro_object* obj)
{
    CollObject* c = coll(obj);
    c->volume_kind = BV_NONE;
    BoundingVolume_free(c->volume); // NULL on a new object
    c->volume = nullptr;
    c->collided = 0;
}

void CollSetBox(cro_object* obj, double x, double y, double z)
{
    // This and the other setters store only shape data; the volume changes at the next CollUpdate.
    CollObject* c = coll(obj);
    c->box_size[0] = static_cast<float>(x);
    c->box_size[1] = static_cast<float>(y);
    c->box_size[2] = static_cast<float>(z);
    c->volume_kind = BV_BOX;
}

void CollSetCylinder(cro_object* obj, double radius, double height)
{
    CollObject* c = coll(obj);
    c->cyl_radius = static_cast<float>(radius);
    c->cyl_height = static_cast<float>(height);
    c->volume_kind = BV_CYLINDER;
}

void CollSetSphere(cro_object* obj, double radius)
{
    coll(obj)->sphere_radius = static_cast<float>(radius);
    coll(obj)->volume_kind = BV_SPHERE;
}

void CollSetUpdateHook(cro_object* obj, CollHook fn) { coll(obj)->update_hook = fn; }
void CollSetCallback(cro_object* obj, CollCallback fn) { coll(obj)->collision_cb = fn; }
void CollSetContact(cro_object* obj, int on) { coll(obj)->contact_wanted = static_cast<uint8_t>(on); }

void CollUpdate(cro_object* root, const float* parent)
{
    NodeWalkFrames(root, parent, [](cro_object* o, const float* above, float* a) {
        if (CollIs(o)) {
            CollObject* c = coll(o);
            if (c->update_hook) {
                c->update_hook(o);
                // Recomputed after the hook so that a matrix it changes takes effect in this
                // update rather than the next.
                M4_mult(a, above, o->matrix); // the hook may move the object
            }
            volume_update(c, a);
        }
        return true;
    });
}

void CollUpdateDefault(cro_object* root)
{
    CollUpdate(root, M4_identity);
}

int CollTest(cro_object* root)
{
    int r = 0;
    // The node's own object against its subtree first, then its children's
    // subtrees, then the pairs of its children.
    auto enter = [&r](cro_object* node) {
        // With armed 0 the first collision object on each path below a child is not tested against
        // p; the objects beneath it are.
        if (CollObject* p = coll_of(node); p && p->volume)
            for (int i = 0; i < node->child_count; ++i)
                if (cro_object* c = node->children[i].child)
                    r |= against(c, p, 0);
        return true;
    };
    auto leave = [&r](cro_object* node) {
        // Runs once the node's subtree is done; crossing each pair of child slots i < j with pair
        // covers every cross pair once.
        for (int i = 0; i < node->child_count; ++i) {
            cro_object* x = node->children[i].child;
            if (!x)
                continue;
            for (int j = i + 1; j < node->child_count; ++j)
                if (cro_object* y = node->children[j].child)
                    r |= pair(x, y);
        }
    };
    cro_walk(root, enter, leave);
    return r;
}
