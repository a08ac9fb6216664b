#pragma once
// The seven primitives of the scene language: square, circle (disc), box,
// sphere, torus, cylinder and cone. A primitive command is read into one
// small object tree (a renderer primitive object placed by its matrix, whose
// only child is the geometric primitive of runtime/primitive.h), converted
// into the renderer's vertices and triangles with the current surface and
// texture, and destroyed again.
//
// One primitive is read and built at a time: the numbers read are held in
// process-wide values until the object's child has been created.
#include "render/shade_model.h"
#include "runtime/object.h"

// Classes (path "Base|Shade<Name>", plain objects): each places itself and
// adds its geometric child once its level value exceeds 1.
int ShadeSquare(cro_object* obj, int value, cro_object* parent, void* param);
int ShadeCircle(cro_object* obj, int value, cro_object* parent, void* param);
int ShadeBox(cro_object* obj, int value, cro_object* parent, void* param);
int ShadeSphere(cro_object* obj, int value, cro_object* parent, void* param);
int ShadeTorus(cro_object* obj, int value, cro_object* parent, void* param);
int ShadeCylinder(cro_object* obj, int value, cro_object* parent, void* param);
int ShadeCone(cro_object* obj, int value, cro_object* parent, void* param);

// 1 when word is a primitive word (nothing is read).
int Shade_primitive_command(const char* word);
// Reads one primitive command (word, optional surface name, numbers,
// transforms) and returns its object tree; null, with no object made, when
// a required number is missing. A surface name after the word becomes the
// current surface.
cro_object* Shade_primitive_read();
// The transform words after a primitive ("scale", "rotate" in degrees,
// "translate", "transform" and sixteen numbers), applied to its matrix in
// the order written; the first other word is left.
void Shade_primitive_transforms_read(cro_object* object);
int Shade_primitive_transform_read(cro_object* object, const char* word); // 1 when applied
// Reads one primitive and appends its vertices and triangles to the lists
// with the current surface and texture (a surface named after the word
// holds for this primitive only). 0 when no primitive is made.
int Shade_primitives_convert(ShadeTriangleList* triangles, ShadeVertexList* vertices);
