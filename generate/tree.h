#pragma once
// Tree generation: a stem as a chain of tube segments with branches at the
// positions of a density curve. Every branch is an embedded object below
// which the components named in Branches are rebuilt; the node's children
// hang at the tip. A Tree built on a branch of another takes its scale,
// thickness and density from the carrying segment, so nested trees shrink.
// Version 2 cuts its stem at the tree scale; version 1 (every other value
// below 3) bends segment by segment; versions 3 to 6 (tree_path.cpp) follow
// a precomputed stem path and add forks, whorls and pruning.
//
// Life: all objects live for one rebuild. Blocks are allocated zero-filled
// by the creator and consumed by the class function. The position list is
// owned by the base and freed by tree_dispatch once the tree is built (the
// stem path of versions 5 and 6 with the base). Stems nest one object per
// segment, so chains longer than SD_HORN_SEGMENT_LIMIT are cut to it with
// one message. iter and rec are restored after every tree.
#include "runtime/class_build.h"
#include "runtime/memory.h"
#include "runtime/object.h"
#include "generate/embedded_age.h"
#include "generate/tropism.h"
#include "runtime/tube.h"

#include <cstdint>

struct SD_Struct;
struct SD_Tree;
struct PointList;

// Mark bits of tree objects (cro_object::user), beside SD_OBJ_* of
// rebuild.h and the segment and bent marks of tropism.h.
enum {
    TREE_MARK_NEGATIVE_FORK = 0x4,
    TREE_MARK_BASE = 0x10,
    TREE_MARK_WHORL = 0x100,
    TREE_MARK_TIP = 0x400,
};

// State of every tree segment, the bases included (after the Points mixin,
// so that it begins with the TreeSegmentHead the tropism pass reads).
struct TreeSegState {
    float position;     // t along the stem
    float scale;        // handed to trees built on it, in [0, 1]
    float radius;
    float density;
    float branch_angle; // accumulates down the chain
    float screw_angle;
    float step;         // distance from the previous segment
    float spline_param;
};

struct TreeSegBlock {
    SD_Struct* node;
    cro_object* base;
    int index;  // in the position list
    int branch; // branch number
    int iter;
    int rec;
    int frame;
    double fork_angle; // versions 3 and above
};

struct TreeSegObject {
    PointsObject points;
    TreeSegState seg;
    TreeSegBlock p;
    int expanded;
};

// Block of a branch object: {node, base, index, branch number, rec, frame}.
struct TreeBranchBlock {
    SD_Struct* node;
    cro_object* base;
    int index;
    int branch;
    int rec;
    int frame;
};

struct TreeBranchObject {
    EMB_Object emb;
    TreeBranchBlock p;
};

// Block of the bases: {node, frame}.
struct TreeBaseBlock {
    SD_Struct* node;
    int frame;
};

struct TreeBaseObject {
    PointsObject points;
    TreeSegState seg;
    cro_object* world;
    int16_t version;
    int16_t segment_count;
    int16_t grown; // versions 2 and above: segments below the tree scale
    float tree_scale;
    float radius_factor;
    float density_factor;
    float spline_length; // path length in versions 3 and above
    float segment_target;
    float branch_target;
    PointList* samples;
    PointList* positions; // (t, 0, mark): 1 branch, -1 fork, 0 plain
    const PointList* knots;
    SD_Struct* node;
    int frame;
    int expanded;
    // versions 3 and above
    SD_Tree* tree;
    PointList* stem_path;
    float path_frame[16]; // stem path coordinates to the newest segment's
    cro_object* prune;    // the Prune the tree lies directly below
    int built;            // segments made so far
    int budget_said;
};

// The Tree record of a Tree node, else null.
SD_Tree* tree_of(const SD_Struct* node);
// Block of the Tree kind's generator: {node, frame}.
void* SD_tree_params_new(SD_Struct* node, int value, int frame);
// Creates the base object of the node's version below obj.
int tree_dispatch(cro_object* obj, SD_Struct* node, int frame);
// The nearest ancestor with the segment mark, or null.
cro_object* tree_enclosing_segment(cro_object* obj);
TreeSegState* tree_seg_state(cro_object* obj);
// CM init and the segment marks; the base adds its own and clears its lists.
void tree_seg_init(cro_object* obj);
void tree_base_init(cro_object* obj);
void tree_base_destroy(cro_object* obj);
int tree_base_size(cro_object* obj);
// Curve value at t.
float tree_curve(const SD_Tree* r, int which, double t);
// Position t of point i of the base's list (0 before the first point).
double tree_position(const TreeBaseObject* b, int i);
double tree_mark(const TreeBaseObject* b, int i);
// Scale (clamped to [0, 1]), radius and density of a segment at its position.
void tree_seg_measures(TreeSegState* s, const TreeBaseObject* b, bool scaled_density = true);
// Cuts a wanted chain length to the segment limit, with one message.
double tree_chain_limit(const SD_Struct* node, double wanted);
// Finishes a ring or line: the primitive's options, the radius, Displace.
void tree_finish_points(cro_object* obj, SD_Struct* node, double radius, bool ring);
// The primitive kind of the node (0 without a primitive).
int tree_primitive_kind(const SD_Struct* node);
// The common start of the base classes: the Points record with the base's
// callbacks, the block, the base marks. The base, or null without a Tree.
TreeBaseObject* tree_base_begin(cro_object* obj, int value, cro_object* parent, void* param, const char* path,
                                cro_class_fn cls, short (*expand)(cro_object*));
// The common start of both branch classes: the GFX record, the block,
// iter, rec, the random seed and the age record from the branch number.
// The branch, or null (nothing else to do) without a Tree.
TreeBranchObject* tree_branch_begin(cro_object* obj, int value, cro_object* parent, void* param, cro_class_fn cls);
// Restores iter and rec.
void tree_restore_globals(int iter, int rec);

enum {
    TREE_BRANCHINESS, TREE_FORKINESS, TREE_FORK_ANGLE, TREE_SHAPE, TREE_SCALE, TREE_GEOM_SCALE, TREE_ANGLE,
    TREE_SCREW, TREE_DEVIATE, TREE_PHOTOTROPISM, TREE_GRAVITROPISM, TREE_KRUSCHTL, TREE_DENSE,
};

constexpr double TREE_PHI = 1.618034;

// Classes of versions 1 and 2.
int TreeBase(cro_object* obj, int value, cro_object* parent, void* param);
int TreeBaseT(cro_object* obj, int value, cro_object* parent, void* param);
int TreeSegT(cro_object* obj, int value, cro_object* parent, void* param);
int TreeBaseV2(cro_object* obj, int value, cro_object* parent, void* param);
int TreeSegV2(cro_object* obj, int value, cro_object* parent, void* param);
int BranchBase(cro_object* obj, int value, cro_object* parent, void* param);

// Versions 3 to 6 (tree_path.cpp).
void tree3_base_setup(cro_object* base, SD_Struct* node);
cro_object* tree3_enclosing(cro_object* obj, double* scale);
void tree3_crooked_path(TreeBaseObject* base, const SD_Tree* r, PointList* path);
int TreeBaseV3(cro_object* obj, int value, cro_object* parent, void* param);
int TreeSeg3(cro_object* obj, int value, cro_object* parent, void* param);
int BranchBase3(cro_object* obj, int value, cro_object* parent, void* param);
int MBranchBase(cro_object* obj, int value, cro_object* parent, void* param);
