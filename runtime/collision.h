#pragma once
// Collision objects: the scene-graph objects (class path beginning
// "Base|Coll") through which nodes with a bounding volume take part in the
// collision tests. After a rebuild CollUpdate gives every collision object
// its world volume, and CollTest pairs the collision objects of the tree:
// a contact sets both objects' collided flag and calls the collision
// callback of the first with both.
//
// Life: a collision object lives with the scene graph; its volume is made
// by its first update (an object whose volume cannot be made takes no part
// in the tests) and freed by CollDestroy.
#include "runtime/object.h"

#include <cstdint>

struct BoundingVolume;

typedef void (*CollHook)(cro_object* obj);
typedef void (*CollCallback)(cro_object* obj, cro_object* other);

struct CollObject {
    cro_object base;
    float box_size[3];
    float cyl_radius;
    float cyl_height;
    float sphere_radius;
    int16_t volume_kind; // 0 none, 1 box, 2 cylinder, 3 sphere
    BoundingVolume* volume; // owned
    float world[16];        // accumulated matrix, axis rows normalised
    int16_t collided;       // 1 once any contact was found
    float scale;            // mean length of the accumulated axis rows
    uint8_t contact_wanted; // non-zero: contact normals
    CollHook update_hook;
    CollCallback collision_cb;
};

// 1 for an object of class Coll.
int CollIs(const cro_object* obj);
// The class's destroy and size callbacks: the volume.
void CollDestroy(cro_object* obj);
int CollSize(cro_object* obj);

void CollClear(cro_object* obj);
void CollSetBox(cro_object* obj, double x, double y, double z);
void CollSetCylinder(cro_object* obj, double radius, double height);
void CollSetSphere(cro_object* obj, double radius);
void CollSetUpdateHook(cro_object* obj, CollHook fn);
void CollSetCallback(cro_object* obj, CollCallback fn);
void CollSetContact(cro_object* obj, int on);

// The world volumes of every collision object below root (parent: the
// frame above root).
void CollUpdate(cro_object* root, const float* parent);
void CollUpdateDefault(cro_object* root);
// 1 when any contact was found in the tree. A node's collision object is
// tested against the collision objects of its subtree below its direct
// children, and the subtrees of sibling slots against each other; each
// pair once.
int CollTest(cro_object* root);
