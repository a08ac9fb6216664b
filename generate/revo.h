#pragma once
// Revo: a surface of revolution, a stack of rings of the node's primitive,
// one per ShapeKnots point (x the ring's radius factor, z its height), each
// segment nested in the previous one. The node's children hang at the base.
// With one knot only the base ring is built, with none the base carries no
// ring; the children are built either way.
//
// Life: all objects live for one rebuild; blocks are consumed by the class
// functions.
#include "runtime/object.h"

int RevoBase(cro_object* obj, int value, cro_object* parent, void* param);
int RevoSeg(cro_object* obj, int value, cro_object* parent, void* param);
int RevoChildren(cro_object* obj, int value, cro_object* parent, void* param);
