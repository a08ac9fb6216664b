#pragma once
// Leaf blades. A Leaf sweeps a line of points (the blade's cross-section)
// along a chain of segment objects that one motion record steps forward and
// turns; the blade's width follows the Shape range or the drawn ShapeKnots
// outline, and once the chain exists the blade is rolled about its long
// axis by RadDeform and scaled. A Leaf_Heart is one closed outline,
// mirrored about its middle line, whose height and depth follow ShapeY and
// ShapeZ. The node's children hang at the Leaf's tip and at the
// Leaf_Heart's origin.
//
// Life: all objects live for one rebuild. Blocks are allocated zero-filled
// by the creator and consumed by the class function. Segments are nested,
// so a chain is as deep as its step count; counts above
// SD_HORN_SEGMENT_LIMIT are cut to it with one message, as for Horns.
// Every Leaf object carries SD_OBJ_LEAF_SEGMENT, which the tropism pass
// bends by the Leaf's Phototropism and Gravitropism curves.
#include "runtime/tube.h"

struct SD_Struct;
struct SD_Leaf;

// Mark of Leaf objects in the flag word (cro_object::user).
constexpr int SD_OBJ_LEAF_SEGMENT = 0x200;

// What every Leaf object keeps after its line.
struct LeafObject {
    PointsObject points;
    float width;          // blade width
    float position;       // along the blade: 0 at the base
    const SD_Leaf* leaf;
};

// The step count of a Leaf at the state's quality factor (before the
// floor): Segments, or (Segments - 2) q + 2.4 above 2.
double leaf_steps(const SD_Struct* node);

// The Leaf base's set-up of its motion record from the node's Leaf record.
void leaf_motion_setup(cro_object* base, SD_Struct* node);
// The first segment below the base: steps of the base's record, the block
// {node, instance, frame, width, shape end, step divisor}.
void leaf_add_segment(cro_object* base, SD_Struct* node, int instance, int frame, double width,
                      double shape_end);
// The roll (RadDeform >= 0): obj's points turned about a centre offset
// behind the blade's base, then scaled; the same for its Points children.
void leaf_roll(cro_object* obj, double offset, const SD_Leaf* leaf);
// The roll from the tip (RadDeform < 0); adds the z translations of obj's
// chain to *offset.
void leaf_roll_back(cro_object* obj, double* offset, const SD_Leaf* leaf);
void leaf_roll_start(cro_object* base, const SD_Leaf* leaf);
void leaf_roll_back_start(cro_object* base, const SD_Leaf* leaf);

// Classes. LeafNormBase and LeafHeartBase take the rebuild's
// {node, instance number, frame} block.
int LeafNormBase(cro_object* obj, int value, cro_object* parent, void* param);
int LeafNormSeg(cro_object* obj, int value, cro_object* parent, void* param);
int LeafHeartBase(cro_object* obj, int value, cro_object* parent, void* param);
int LeafHeart(cro_object* obj, int value, cro_object* parent, void* param);
