#pragma once
// The tropism pass: after a rebuild that asked for it (the state's
// treePass, set by Trees, Leafs and nodes with a Photo value) it bends Tree
// and Leaf segments toward the light and along gravity, and turns whole
// component objects toward the light by their node's Photo value. Light and
// gravity come from the nearest World object above; without one light comes
// from +z and gravity points to -z. Parents are visited before their
// children, so each segment bends in the frame its predecessors' bends made.
//
// What it reads of the graph: the flag word (SD_OBJ_TREE_SEGMENT,
// SD_OBJ_LEAF_SEGMENT, SD_OBJ_BENT, SD_OBJ_WORLD), the node of every node
// object, and the position of a segment along its stem or blade: Leaf
// objects keep it in their LeafObject, tree segments right after their
// ring (TreeSegmentHead). The pass changes object matrices only.
#include "runtime/tube.h"

struct SD_Struct;
struct WorldField;

// Marks in the flag word (cro_object::user) beside those of generate/rebuild.h.
enum {
    SD_OBJ_BENT = 0x2,          // the segment was bent while it was built
    SD_OBJ_TREE_SEGMENT = 0x20,
};

// The head every tree segment starts with.
struct TreeSegmentHead {
    PointsObject points;
    float position; // t along the stem, 0 at the base
};

// The pass over the graph below root; node is the root's node (the node
// object's own when root is one).
void tropism_pass(cro_object* root, SD_Struct* node);
// The pass over obj and its subtree: node is the nearest node above,
// reference the World object in force (or null), parent the world matrix
// above obj.
void tropism_visit(cro_object* obj, SD_Struct* node, cro_object* reference, const float* parent);
// Bends segment obj (world matrix m) by photo and gravi amounts: its z axis
// turns by the amounts times its step length toward the light and gravity.
void tropism_bend_segment(cro_object* obj, cro_object* reference, double photo, double gravi, const float* m);
// Aims obj's z axis (frame m) at the mix (1 - amount) of its own and amount
// of the light's direction (the fallback without a light field); mode 1
// keeps the turn within the plane perpendicular to m's row axis.
void tropism_aim(cro_object* obj, const float* m, const WorldField* light, double strength, double amount,
                 int mode, int axis, const float* fallback);
// A Tree segment's bend by its Tree node's curves at its position.
void tree_segment_tropism(cro_object* obj, cro_object* reference, SD_Struct* node, const float* m);
