#pragma once
// Import: the node's mesh in the scene graph. The object shows the mesh
// that the model's reader loaded into the record's cache entry, or, with
// Deformable, an own copy that later passes may change; the node's
// children hang below it. Life: one rebuild; an own copy is freed with the
// object.
#include "runtime/object.h"

int ImportBase(cro_object* obj, int value, cro_object* parent, void* param);
