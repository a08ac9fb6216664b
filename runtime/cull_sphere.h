#pragma once
// Culling spheres: where the view's geometry pass leaves, for a primitive,
// an imported mesh or a component node, the sphere and half axes its
// drawing tests against the view. The record lives in the object (see
// CullSphereGet for where); it is rewritten by every geometry pass and
// means nothing before the first.
#include "runtime/object.h"

struct GFX_ext;

struct CullSphere {
    float radius;
    float centre[3];
    float axes[9]; // three half axes, row by row, in world space
};

// The record layout of component-node objects (kind CRO_KIND_SD): the
// sphere follows the GFX_ext pointer; generation sets radius and centre.
struct ComponentCullObject {
    cro_object base;
    GFX_ext* gfx;
    CullSphere cull;
};

// The sphere of a primitive (kind Primitive with Points), an imported mesh
// (kind Import) or a component node (kind SD); NULL for other objects.
CullSphere* CullSphereGet(cro_object* obj);
