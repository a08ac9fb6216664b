#pragma once
// The collision volume of a node: one BoundVol object below the object of a
// node that has a bounding volume. Before the runtime computes its world
// volume (CollUpdate), the object takes the box, cylinder or sphere of the
// node's record, placed by the volume's own transform; with Auto_Size it is
// first fitted around the geometry built below the node, and the fit is
// written back into the node's record. A contact found by CollTest becomes
// one "Collision" event for the rules of each of the two nodes.
//
// Life: the object lives for one rebuild; its block is one word, the node
// (a block that cannot be allocated ends the program with exit code 2).
#include "runtime/collision.h"

struct SD_Struct;

struct SD_CollNodeObject {
    CollObject coll;
    SD_Struct* node;
};

// Block {node}; value and frame are not used.
void* SD_bvol_params_new(SD_Struct* node, int value, int frame);
// "Base|Coll|CollBptr|BoundVol".
int BoundVol(cro_object* obj, int value, cro_object* parent, void* param);

// Volume-update callback: the volume of the node's record (fitted first
// with Auto_Size) and its transform.
void SD_bvol_update(cro_object* obj);
// Fits the node's volume around the geometry below the node object (obj's
// parent) and stores size and placement in the node's record.
void SD_bvol_fit(cro_object* obj);
// Collision callback: a "Collision" event to a's node, then to b's; the
// result of the second dispatch.
int SD_bvol_collide(cro_object* a, cro_object* b);
