#pragma once
// Placement and motion of scene-graph objects of kind CM: the state of a
// stepwise placement that a chain of segment objects walks along. Each
// segment turns and moves its own matrix by one step of six animated
// channels (or onto the next point of a resampled motion path), then
// advances the channels; the next segment inherits the advanced record
// from its nearest CM ancestor with its index one higher.
//
// A CM object holds its CM_ext pointer after the GFX_ext pointer. The
// record is made by CM_alloc (chain bases) or CM_inherit (segments, and
// every setter on an object that has none) and freed with the object.
// Inheriting copies the record: the owner and current pointers of the
// paths then point into the ancestor's record, which outlives the child
// while the chain is built.
#include "runtime/matrix.h"
#include "runtime/object.h"
#include "runtime/point_list.h"

#include <cstdint>

struct GFX_ext;

typedef double (*CM_driver)(double value, int arg);

struct CM_channel {
    float current;
    float start;
    float end;
    float increment; // (end - start) / steps
    CM_driver driver; // value = driver(current, arg) when set
    int32_t arg;
};

struct CM_path {
    PointList source;    // owned; path 1 relative to its first point
    PointList resampled; // owned; one point per segment index
    cro_object* owner;   // the object whose resampled list is followed
    PointList* current;  // that list (the owner's)
    float tension;       // divisor of the tangent length
};

enum : uint16_t {
    CM_FLAG_SCALE_PER_STEP = 0x2, // step factor scale / steps; flat path tangents
    CM_FLAG_FOLLOW_PATH = 0x4,    // steps follow path 1 instead of the channels
};

struct CM_ext {
    float steps;
    uint16_t flags;
    int16_t index; // segment index along the chain
    float scale;
    float length; // further factor of the z move
    CM_channel move_x, move_y, move_z;
    CM_channel rot_x, rot_y, rot_z;
    CM_channel seventh;
    int32_t extra_capacity;
    int32_t extra_count;
    CM_channel* extras; // owned
    CM_path path1;      // placement path
    CM_path path2;      // scalar path (x only)
};

// The record layout of a CM object's mixins.
struct CMObject {
    cro_object base;
    GFX_ext* gfx;
    CM_ext* cm;
};

CM_ext* CM_get(const cro_object* obj); // NULL when the object has none yet

// Records
void CM_init(cro_object* obj);
void CM_alloc(cro_object* obj);
void CM_free(cro_object* obj);
void CM_array_free(PointList* list);
void CM_reset(cro_object* obj);
void CM_class_destroy(cro_object* obj);
int CM_size(cro_object* obj);
void CM_inherit(cro_object* obj, const char* name);

// Channels
void CMSetMoveXRange(cro_object* obj, double a, double b);
void CMSetMoveXConst(cro_object* obj, double a);
void CMSetMoveXDriver(cro_object* obj, CM_driver fn);
void CMSetMoveXArg(cro_object* obj, int arg);
void CMSetMoveYRange(cro_object* obj, double a, double b);
void CMSetMoveYConst(cro_object* obj, double a);
void CMSetMoveYDriver(cro_object* obj, CM_driver fn);
void CMSetMoveYArg(cro_object* obj, int arg);
void CMSetMoveZRange(cro_object* obj, double a, double b);
void CMSetMoveZConst(cro_object* obj, double a);
void CMSetMoveZDriver(cro_object* obj, CM_driver fn);
void CMSetMoveZArg(cro_object* obj, int arg);
void CMSetRotXRange(cro_object* obj, double a, double b);
void CMSetRotXConst(cro_object* obj, double a);
void CMSetRotXDriver(cro_object* obj, CM_driver fn);
void CMSetRotXArg(cro_object* obj, int arg);
void CMSetRotYRange(cro_object* obj, double a, double b);
void CMSetRotYConst(cro_object* obj, double a);
void CMSetRotYDriver(cro_object* obj, CM_driver fn);
void CMSetRotYArg(cro_object* obj, int arg);
void CMSetRotZRange(cro_object* obj, double a, double b);
void CMSetRotZConst(cro_object* obj, double a);
void CMSetRotZDriver(cro_object* obj, CM_driver fn);
void CMSetRotZArg(cro_object* obj, int arg);
void CMSetSeventhRange(cro_object* obj, double a, double b);
void CMSetSeventhConst(cro_object* obj, double a);
void CMSetSeventhDriver(cro_object* obj, CM_driver fn);
void CMSetSeventhArg(cro_object* obj, int arg);

// Extra channels; the setters return 0 for an index at or past the count.
void CM_channels_alloc(cro_object* obj, int n);
void CM_channels_clear(cro_object* obj);
int CMSetExtraRange(cro_object* obj, int i, double a, double b);
int CMSetExtraConst(cro_object* obj, int i, double a);
int CMSetExtraDriver(cro_object* obj, int i, CM_driver fn);
int CMSetExtraArg(cro_object* obj, int i, int arg);
double CMChannelValue(cro_object* obj, int i);

// Settings
void CMSetFlags(cro_object* obj, short flags);
void CM_scale_set(cro_object* obj, double scale);
void CM_length_set(cro_object* obj, double length);
double CM_scale_get(cro_object* obj);
double CM_length_get(cro_object* obj);
float CM_get_steps(cro_object* obj); // the object must have a record
int CM_get_steps_int(cro_object* obj);
void CMSetSteps(cro_object* obj, double steps);
void CMSetStepsInt(cro_object* obj, int steps);
void CM_path_param_set(cro_object* obj, double tension);
void CM_path2_param_set(cro_object* obj, double tension);

// Paths
void CMSetPath(cro_object* obj, const V3* points, int n);
void CM_path2_set(cro_object* obj, const V3* points, int n);
void CM_path_clear(cro_object* obj);
void CM_path2_clear(cro_object* obj);
double CMPathValue(cro_object* obj);

// Steps
void CMStep(cro_object* obj);
void CMStepRest(cro_object* obj);
void CMPathStep(cro_object* obj);
void CMPathAim(cro_object* obj);
