#pragma once
// The Tree component's record: a branching structure whose properties along
// the trunk are thirteen curves over the relative position 0..1 (x the
// position, y the value), plus counts and random amounts; the trunk may
// follow a spline of control points (Knots, animated only in spline mode);
// the components named in Branches are placed on it. Family of
// model/type_record.h (prefix SD_tree_); every operation accepts null.
#include "model/type_record.h"

#include <cstdint>

enum { SD_TREE_SPLINE = 4 }; // mode bit

struct SD_Tree {
    char type_name[SD_TYPE_NAME_SIZE]; // "Tree"
    SD_NameList* branches;             // owned
    SD_FlatCurve branchiness;
    SD_FlatCurve forkiness;
    SD_FlatCurve fork_angle;
    SD_FlatCurve shape;
    SD_FlatCurve scale;
    SD_FlatCurve geom_scale;
    SD_FlatCurve angle;
    SD_FlatCurve screw;
    SD_FlatCurve deviate;
    SD_FlatCurve phototropism;
    SD_FlatCurve gravitropism;
    SD_FlatCurve kruschtl;
    SD_FlatCurve dense;
    SD_ControlPoints knots; // curve parameter: "Characteristic"
    IValue knot_count[2];
    FValue trans_z[2];
    FValue kruschtl_knots[2];
    FValue len[2];
    FValue ini_scale[2]; // the trunk scale
    FValue rand_scale[2];
    FValue rand_mbranch[2];
    FValue rand_fan[2];
    FValue segments[2];
    FValue branch_num[2];
    FValue mult_branch_num[2];
    FValue fork_num[2];
    uint8_t top;
    int8_t version; // generator version
    uint8_t mode;   // SD_TREE_SPLINE
    int8_t pairs;
};

// A float parameter of the record and its keyword in the model file.
struct SD_TreeFloat {
    const char* keyword;
    int32_t offset;
};

// The eleven float parameters in the order the file writes them.
extern const SD_TreeFloat SD_tree_floats[11];
// The float parameter a keyword names ("Length" also names "Len"), or null.
FValue* SD_tree_float(SD_Tree* r, const char* keyword);

int SD_tree_init(SD_Tree* r);
SD_Tree* SD_tree_new();
int SD_tree_free(SD_Tree* r);
SD_Tree* SD_tree_copy(const SD_Tree* r);
int SD_tree_interpolate(SD_Tree* r, void* const* keys, const float* times, int count, int n, int clamp);
int SD_tree_set_sample(SD_Tree* r, int index);
int SD_tree_take_over(SD_Tree* source, void* const* targets, int count);

// As the Horn's: Knots sized to the knot count, new lists straight up z.
int SD_tree_default_spline(SD_Tree* r);
// The Knots set becomes a copy of other's.
int SD_tree_put_knots(SD_Tree* r, const SD_Tree* other);
