#pragma once
// Primitive nodes: the node classes that turn a node's primitive kind into
// the shape objects of the runtime (runtime/primitive.h), and the three leaf
// primitives of the Leaf kind. A shape node keeps its node, applies the
// primitive's transform and, in its expand step, creates one shape object
// sized from the primitive's Resolution and the quality factor. Attractor
// and MeshBall nodes are the field object themselves.
//
// Life: every object here lives for one rebuild. Parameter blocks are one
// word, the node (SD_primitive_node_params_new), consumed by the class.
// Tube and Area have no class here: the Simple kind and the sweep
// generators build them from rings and lines of points.
#include "runtime/object.h"

struct SD_Struct;
struct SD_Primitive;

// The record of every class here that is not a field object: the node.
struct SD_PrimitiveNodeObject {
    cro_object base;
    SD_Struct* node;
};

void* SD_primitive_node_params_new(SD_Struct* node);

// The resolution handed to a shape class: (Resolution - 1) x quality + 1.4
// while the model's quality is used, else Resolution; the class truncates.
double SD_primitive_shape_resolution(const SD_Primitive* primitive);

// Adds the node class of the node's primitive kind below obj (kinds 1..7,
// 10..19); any other kind adds nothing. 1 when a child was added.
int SD_build_primitive(cro_object* obj, SD_Struct* node);

// Shape node classes, "Base|S<shape>".
int SSquare(cro_object* obj, int value, cro_object* parent, void* param);
int SCircle(cro_object* obj, int value, cro_object* parent, void* param);
int SBox(cro_object* obj, int value, cro_object* parent, void* param);
int SSphere(cro_object* obj, int value, cro_object* parent, void* param);
int STorus(cro_object* obj, int value, cro_object* parent, void* param);
int SCylinder(cro_object* obj, int value, cro_object* parent, void* param);
int SCone(cro_object* obj, int value, cro_object* parent, void* param);
int SBrush(cro_object* obj, int value, cro_object* parent, void* param);
int SMapSphere(cro_object* obj, int value, cro_object* parent, void* param);
int SSimpleBox(cro_object* obj, int value, cro_object* parent, void* param);
int SSimpleCircle(cro_object* obj, int value, cro_object* parent, void* param);
int SOpenBox(cro_object* obj, int value, cro_object* parent, void* param);
int SSquareDiscMorph(cro_object* obj, int value, cro_object* parent, void* param);
int STriangle1(cro_object* obj, int value, cro_object* parent, void* param);
int STriangle2(cro_object* obj, int value, cro_object* parent, void* param);
// Field objects: "Base|AG|GFX|Attractor|SAttractor", "Base|AG|GFX|MMBall|SMeshBall".
int SAttractor(cro_object* obj, int value, cro_object* parent, void* param);
int SMeshBall(cro_object* obj, int value, cro_object* parent, void* param);

// Leaf primitives, "Base|LeafSquare", "Base|LeafTriangle1",
// "Base|LeafTriangle2": turned upright and moved half a unit along y, then
// one unit Square, Triangle1 or Triangle2 shape.
int LeafSquare(cro_object* obj, int value, cro_object* parent, void* param);
int LeafTriangle1(cro_object* obj, int value, cro_object* parent, void* param);
int LeafTriangle2(cro_object* obj, int value, cro_object* parent, void* param);
