#pragma once
// Primitive shapes: squares, discs, boxes, spheres, a torus, cylinders,
// cones, triangles and a brush point, built at unit size around the origin
// as small subtrees of ring objects (runtime/tube.h). The outer object of a
// primitive (path ...|Tube|Primitive|<name>) takes the parameters, sets its
// matrix (which gives the real size) and creates, in its expand callback,
// the children whose rings form the surface; the view joins the rings.
//
// Life: parameter blocks come from the Prim*Param constructors and are
// consumed (copied and freed) by the class that receives them. A subtree is
// complete once its outer object is created and is freed with it. The seven
// prototypes made by PrimitiveClassesInit carry CRO_FLAG_KEEP and live for
// the whole run; attaching one shares it, it is never copied.
//
// Every class clamps the resolution it receives to [PRIM_RES_MIN,
// PRIM_RES_MAX]: below 1 the grid steps divide by zero, above 994 the rings
// outgrow the circle table.
#include "runtime/cull_sphere.h"
#include "runtime/object.h"
#include "runtime/tube.h"

constexpr double PRIM_RES_MIN = 1.0;
constexpr double PRIM_RES_MAX = 994.0;
double PrimResolutionClamp(double res);

// Class data of the outer classes: the texture divisions, the number of
// ring steps along the primitive (0: none) that exporters divide the
// texture step by, and the enabled word, followed by the copy of the
// parameter block. Every object of kind CRO_KIND_PRIMITIVE has this layout.
struct PrimitiveObject {
    PointsObject points;
    float texture_divisions;
    int16_t enabled; // 0 (as created): deformers and attractors pass it by
    CullSphere cull; // written by the view's geometry pass
};
// The texture divisions of an outer primitive object; 0 for other objects.
float PrimitiveTextureDivisions(const cro_object* obj);

// The two size parameters of a Torus object (major, then minor radius),
// as its parameter block gave them; 0 (and both 0) for any other object.
int PrimitiveTorusSizes(const cro_object* obj, float* major, float* minor);

// The enabled word of a primitive object (kind CRO_KIND_PRIMITIVE); other
// objects have none: setting does nothing and the word reads as 1.
void NodeSetEnabled(cro_object* obj, int value);
int NodeIsEnabled(const cro_object* obj);

// Parameter blocks
void* NewParam3(double size_x, double size_y, double res);
void* PrimSquare1Param(double res);
void* PrimSquare2Param(double res);
void* PrimSquareDiscMorphParam(double size_x, double size_y, double morph, double res);
void* PrimSquareDiscMorph1Param(double res, double morph);
void* PrimCircleParam(double radius, double res);
void* PrimSimpleCircleParam(double radius, double res);
void* PrimCircle1Param(double res);
void* PrimSimpleCircle1Param(double res);
void* PrimBoxParam(double size_x, double size_y, double size_z, double res);
void* PrimSimpleBoxParam(double size_x, double size_y, double size_z, double res);
void* PrimOpenBoxParam(double size_x, double size_y, double size_z, double res);
void* PrimSphereParam(double radius, double res);
void* PrimMapSphereParam(double radius, double res);
void* PrimSphere1Param(double step, double res);
void* PrimMapSphere1Param(double step, double res);
void* PrimTorusParam(double major, double minor, double res);
void* PrimTorus1Param(double step, double minor, double major, double res);
void* PrimCylinderParam(double height, double radius, double res);
void* PrimConeParam(double height, double radius, double res);
void* PrimCylinder1Param(double res);
void* PrimCylinderTopParam(double res);
void* PrimCone1Param(double res);
void* PrimBrushParam(double res);
void* PrimTriangle1Param(double size, double res);
void* PrimTriangle2Param(double size, double res);

// Class functions
int Square(cro_object* obj, int value, cro_object* parent, void* param);
int Square1(cro_object* obj, int value, cro_object* parent, void* param);
int Square2(cro_object* obj, int value, cro_object* parent, void* param);
int SquareDiscMorph(cro_object* obj, int value, cro_object* parent, void* param);
int SquareDiscMorph1(cro_object* obj, int value, cro_object* parent, void* param);
int Circle(cro_object* obj, int value, cro_object* parent, void* param);
int Circle1(cro_object* obj, int value, cro_object* parent, void* param);
int Circle2(cro_object* obj, int value, cro_object* parent, void* param);
int SimpleCircle(cro_object* obj, int value, cro_object* parent, void* param);
int SimpleCircle1(cro_object* obj, int value, cro_object* parent, void* param);
int Box(cro_object* obj, int value, cro_object* parent, void* param);
int SimpleBox(cro_object* obj, int value, cro_object* parent, void* param);
int OpenBox(cro_object* obj, int value, cro_object* parent, void* param);
int MidBox(cro_object* obj, int value, cro_object* parent, void* param);
int MidBoxTop(cro_object* obj, int value, cro_object* parent, void* param);
int Sphere(cro_object* obj, int value, cro_object* parent, void* param);
int Sphere1(cro_object* obj, int value, cro_object* parent, void* param);
int SphereTop(cro_object* obj, int value, cro_object* parent, void* param);
int MapSphere(cro_object* obj, int value, cro_object* parent, void* param);
int MapSphere1(cro_object* obj, int value, cro_object* parent, void* param);
int Torus(cro_object* obj, int value, cro_object* parent, void* param);
int Torus1(cro_object* obj, int value, cro_object* parent, void* param);
int Cylinder(cro_object* obj, int value, cro_object* parent, void* param);
int Cylinder1(cro_object* obj, int value, cro_object* parent, void* param);
int CylinderTop(cro_object* obj, int value, cro_object* parent, void* param);
int Cone(cro_object* obj, int value, cro_object* parent, void* param);
int Cone1(cro_object* obj, int value, cro_object* parent, void* param);
int ConeTop(cro_object* obj, int value, cro_object* parent, void* param);
int Brush(cro_object* obj, int value, cro_object* parent, void* param);
int Triangle1(cro_object* obj, int value, cro_object* parent, void* param);
int Triangle12(cro_object* obj, int value, cro_object* parent, void* param);
int Triangle13(cro_object* obj, int value, cro_object* parent, void* param);
int Triangle2(cro_object* obj, int value, cro_object* parent, void* param);
int Triangle22(cro_object* obj, int value, cro_object* parent, void* param);
int Triangle23(cro_object* obj, int value, cro_object* parent, void* param);

// Expand callbacks: create the children once, while the value is above 1.
short SquareExpand(cro_object* obj);
short Square1Expand(cro_object* obj);
short Square2Expand(cro_object* obj);
short SquareDiscMorphExpand(cro_object* obj);
short CircleExpand(cro_object* obj);
short Circle1Expand(cro_object* obj);
short SimpleCircleExpand(cro_object* obj);
short SimpleCircle1Expand(cro_object* obj);
short BoxExpand(cro_object* obj);
short SimpleBoxExpand(cro_object* obj);
short OpenBoxExpand(cro_object* obj);
short MidBoxExpand(cro_object* obj);
short SphereExpand(cro_object* obj);
short Sphere1Expand(cro_object* obj);
short MapSphereExpand(cro_object* obj);
short MapSphere1Expand(cro_object* obj);
short TorusExpand(cro_object* obj);
short CylinderExpand(cro_object* obj);
short Cylinder1Expand(cro_object* obj);
short CylinderTopExpand(cro_object* obj);
short ConeExpand(cro_object* obj);
short Cone1Expand(cro_object* obj);
short Triangle1Expand(cro_object* obj);
short Triangle12Expand(cro_object* obj);
short Triangle2Expand(cro_object* obj);
short Triangle22Expand(cro_object* obj);

// Post-create placers of box faces and of the bottom discs.
void BoxFacePlaceZPos(cro_object* face);
void BoxFacePlaceZNeg(cro_object* face);
void BoxFacePlaceXNeg(cro_object* face);
void BoxFacePlaceXPos(cro_object* face);
void BoxFacePlaceYNeg(cro_object* face);
void BoxFacePlaceYPos(cro_object* face);
void CylinderBottomPlace(cro_object* disc);
void ConeBottomPlace(cro_object* disc);

// Prototypes: unit-size shapes built once at start-up.
int PBox(cro_object* obj, int value, cro_object* parent, void* param);
int PSimpleBox(cro_object* obj, int value, cro_object* parent, void* param);
int PSquare(cro_object* obj, int value, cro_object* parent, void* param);
int PCircle(cro_object* obj, int value, cro_object* parent, void* param);
int PSphere(cro_object* obj, int value, cro_object* parent, void* param);
int PCylinder(cro_object* obj, int value, cro_object* parent, void* param);
int PCone(cro_object* obj, int value, cro_object* parent, void* param);

// Creates the seven prototypes (once; later calls keep them) and runs the
// draw-tree hook on each.
void PrimitiveClassesInit();
cro_object* PrototypeBox();
cro_object* PrototypeSimpleBox();
cro_object* PrototypeSquare();
cro_object* PrototypeCircle();
cro_object* PrototypeSphere();
cro_object* PrototypeCylinder();
cro_object* PrototypeCone();

// Append one slot to obj holding the shared prototype; 0 (nothing added)
// before PrimitiveClassesInit has made it.
int PrototypeAttachBox(cro_object* obj);
int PrototypeAttachSimpleBox(cro_object* obj);
int PrototypeAttachSquare(cro_object* obj);
int PrototypeAttachCircle(cro_object* obj);
int PrototypeAttachSphere(cro_object* obj);
int PrototypeAttachCylinder(cro_object* obj);
int PrototypeAttachCone(cro_object* obj);

// The view's pass that computes world positions, triangles and normals of
// a subtree. It lives above the runtime and is installed by the view;
// until then (or with NULL) the prototypes are built without it.
typedef void (*PrimitiveDrawTreeFn)(cro_object* root);
void PrimitiveDrawTreeHookSet(PrimitiveDrawTreeFn fn);
