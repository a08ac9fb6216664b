#pragma once
// Horn generation: a chain of segment objects along a spine, each placed
// relative to the previous one by one step of the motion record that the
// chain's base fills from the Horn record. Tube and area Horns give every
// segment a ring or line of points; compound Horns a copy of the primitive.
// Every Steps segments the components named in Ribs are rebuilt on a rib
// object; the node's children hang at the tip.
//
// Life: all objects live for one rebuild. Blocks are allocated zero-filled
// by the creator and consumed by the class function. Segments are nested,
// so a chain is as deep as its segment count; counts above
// SD_HORN_SEGMENT_LIMIT are cut to it with one message. Formula variables
// iter and rec are restored after every segment.
#include "runtime/object.h"

struct SD_Struct;

// Longest chain a Horn builds.
constexpr int SD_HORN_SEGMENT_LIMIT = 2000;

// Block of the Horn kind's generator: {node, instance number, frame}.
void* SD_horn_params_new(SD_Struct* node, int value, int frame);

// The Horn's Segments value as generation uses it (cut to the limit).
double horn_segments(const SD_Struct* node);
// Creates the base object below obj; 0.
int horn_dispatch(cro_object* obj, SD_Struct* node, int instance, int frame);
// Fills obj's motion record from the node's Horn record.
void horn_motion_setup(cro_object* obj, SD_Struct* node);
// Adds a rib below a segment unless the Ribs list is empty.
void horn_add_rib(cro_object* segment, SD_Struct* node, int rib, int rec, int frame);
// Scale of the cross-section at a chain object: the ShapeKnots path value
// with ApplyShape, else the Shape channel.
double horn_section_scale(cro_object* obj, const SD_Struct* node);

// Classes.
int HornBase(cro_object* obj, int value, cro_object* parent, void* param);
int HornBaseC(cro_object* obj, int value, cro_object* parent, void* param);
int HornSegC(cro_object* obj, int value, cro_object* parent, void* param);
int CPrimitiv(cro_object* obj, int value, cro_object* parent, void* param);
int RibBase(cro_object* obj, int value, cro_object* parent, void* param);
int HornBaseT(cro_object* obj, int value, cro_object* parent, void* param);
int HornSegT(cro_object* obj, int value, cro_object* parent, void* param);
int HornBaseA(cro_object* obj, int value, cro_object* parent, void* param);
int HornSegA(cro_object* obj, int value, cro_object* parent, void* param);
