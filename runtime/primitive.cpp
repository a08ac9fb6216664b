/*
 * Defines the built-in shape classes as chains of class functions and expand callbacks. An outer
 * Primitive class scales a unit shape and records its texture divisions. Its expand callback
 * creates child classes that lay out the lines, rings and point arrays the shape is made of. Each
 * class function answers a size query without an object. With an object, it sets the header,
 * callbacks and mixin, takes over its parameter block and places itself with node transforms.
 * Expand callbacks allocate fresh blocks through the Prim*Param constructors, and the child's
 * class function copies and frees each block.
 */
#include "runtime/primitive.h"

#include "runtime/class_build.h"
#include "runtime/memory.h"
#include "runtime/node_transform.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

constexpr double kPi = 3.1415927f; // pi as the float the shapes were made with

// Only outer classes carry CRO_KIND_PRIMITIVE. PrimitiveTextureDivisions, NodeSetEnabled and
// NodeIsEnabled test that bit before treating an object as a PrimitiveObject.
constexpr uint32_t kOuterKind = CRO_KIND_GFX | CRO_KIND_CM | CRO_KIND_POINTS | CRO_KIND_TUBE | CRO_KIND_PRIMITIVE;
constexpr uint32_t kTubeKind = CRO_KIND_GFX | CRO_KIND_CM | CRO_KIND_POINTS | CRO_KIND_TUBE;
constexpr uint32_t kAreaKind = CRO_KIND_GFX | CRO_KIND_CM | CRO_KIND_POINTS | CRO_KIND_AREA;
constexpr uint32_t kArrayKind = CRO_KIND_GFX | CRO_KIND_CM | CRO_KIND_POINTS | CRO_KIND_POINTARRAY;

#define PRIM_PATH "Base|AG|GFX|CM|Points|"

// ------------------------------------------------------------ parameter blocks

struct NoParam {};
// take_param copies each block byte for byte into the class record. The type a class function
// names for its block must therefore be the type its constructor allocated, field order included.
struct ResParam {
    double res;
};
struct Param3 {
    float size_x, size_y, res;
};
struct MorphParam {
    float size_x, size_y, morph, res;
};
struct Morph1Param {
    double res, morph;
};
struct CircleParam {
    double radius, res;
};
struct BoxParam {
    double size_x, size_y, size_z, res;
};
struct SphereParam {
    float radius, res;
};
struct Sphere1Param {
    float step, res;
};
struct TorusParam {
    float major, minor, res;
};
struct Torus1Param {
    float step, minor, major, res;
};
struct CylinderParam {
    double height, radius, res;
};
struct TriangleParam {
    double size, res;
};

// Shared by every constructor whose class takes only a resolution.
void* res_param(double res)
{
    auto* p = ClassParamNew<ResParam>();
    p->res = res;
    return p;
}

template <typename P>
void clamp_res(P& p)
{
    // Every block with a res field is clamped once it is copied in, whichever constructor made it.
    p.res = static_cast<decltype(p.res)>(PrimResolutionClamp(p.res));
}
void clamp_res(NoParam&) {}

// ------------------------------------------------------------ records

template <typename P>
struct OuterRec {
    // The parameter block sits right after the mixin's object record. A size query returns sizeof
    // the whole record.
    PrimitiveObject prim;
    P p;
};
template <typename P>
struct RingRec {
    PointsObject points;
    P p;
};
template <typename P>
struct ArrayRec {
    PointArrayObject array;
    P p;
};
struct TopRec {
    // A class with no mixin has only the base object in front of its block.
    cro_object base;
    ResParam p;
};

template <typename Rec>
Rec* rec(cro_object* obj)
{
    // Valid only on an object whose class allocated exactly this record type.
    return reinterpret_cast<Rec*>(obj);
}

// Copies the parameter block into the class data and frees it.
template <typename P>
void take_param(P* dst, void* param)
{
    // Without a block, the record's parameters stay as they are and are not clamped.
    if (!param)
        return;
    // A NoParam class copies nothing, and any block it is given is only freed.
    if constexpr (!std::is_same_v<P, NoParam>)
        std::memcpy(dst, param, sizeof(P));
    Mem_free(param);
    clamp_res(*dst);
}

enum class Mixin { Ring, Array, None };

struct ClassInfo {
    const char* path;
    cro_class_fn class_fn;
    uint32_t kind;
    short (*expand)(cro_object*);
    Mixin mixin;
};

// Stores the header fields and callbacks of a class and initialises its
// mixins; the ring is built by the caller.
void class_setup(cro_object* obj, int value, cro_object* parent, const ClassInfo& c)
{
    // Ring classes get the points callbacks and Array classes the point-array ones; Mixin::None
    // sets only the header.
    ClassHeaderSet(obj, value, parent, c.path, c.class_fn, c.kind, c.expand);
    if (c.mixin == Mixin::Ring) {
        obj->destroy = PointsFree;
        obj->size = PointsSize;
        PointsInit(obj);
    } else if (c.mixin == Mixin::Array) {
        obj->destroy = PointArrayFree;
        obj->size = PointArraySize;
        PointArrayInit(obj);
    }
}

// The common head of every class function: the size and allocation kind
// without an object, else set-up and the parameter copy. Returns the
// record to build, or NULL when only a size was asked for.
template <typename Rec>
Rec* class_begin(cro_object* obj, int value, cro_object* parent, void* param, const ClassInfo& c, int* info)
{
    // A size query passes no object. Value 0 asks for the record size, and any other value gets 0.
    if (!obj) {
        *info = value == 0 ? static_cast<int>(sizeof(Rec)) : 0;
        return nullptr;
    }
    *info = 0;
    class_setup(obj, value, parent, c);
    Rec* r = rec<Rec>(obj);
    // The record returned to the caller already holds the copied and clamped parameters.
    take_param(&r->p, param);
    return r;
}

// Expand callbacks add their children once, while the value is above 1:
// the runtime runs expand again on every update of an object.
bool expand_begin(cro_object* obj)
{
    // Clearing the pending flag first means expand_end reports only a flag set during this call.
    obj->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    // Children are made only when the value is above 1 and the object has none yet, so later
    // updates add nothing. Children get value 2 by default, so their own expand callbacks run once
    // as well.
    return obj->value > 1 && obj->child_count == 0;
}

short expand_end(cro_object* obj)
{
    return static_cast<short>(obj->flags & CRO_FLAG_PENDING);
}

// Creates one child of class cls with the given value and post callback. The caller builds the
// block before the check, so it is freed here when no child is made.
short expand_one(cro_object* obj, cro_class_fn cls, void* param, int value = 2, void (*post)(cro_object*) = nullptr)
{
    if (expand_begin(obj)) {
        const ClassChildSpec spec = {cls, value, post, param};
        ClassChildrenCreate(obj, &spec, 1);
    } else if (param) {
        Mem_free(param);
    }
    return expand_end(obj);
}

template <typename P>
double res_of(cro_object* obj)
{
    // Reads res through the RingRec layout, so it suits only ring classes whose block type is P.
    return rec<RingRec<P>>(obj)->p.res;
}

TubeRing* array_ring(cro_object* obj, int i)
{
    return &PointArrayRings(obj)->rings[i];
}

void set_divisions(cro_object* obj, double d)
{
    // Writes a PrimitiveObject field, so it suits only outer classes. Every caller passes a value
    // already truncated to an integer.
    reinterpret_cast<PrimitiveObject*>(obj)->texture_divisions = static_cast<float>(d);
}

} // namespace

double PrimResolutionClamp(double res)
{
    // Anything below PRIM_RES_MIN becomes the minimum, and anything above PRIM_RES_MAX is cut to
    // the maximum.
    if (!(res >= PRIM_RES_MIN)) // NaN too
        return PRIM_RES_MIN;
    return res > PRIM_RES_MAX ? PRIM_RES_MAX : res;
}

float PrimitiveTextureDivisions(const cro_object* obj)
{
    // Both the primitive and the points kind bits are required; any other object reports 0
    // divisions.
    if (!obj || !(obj->kind & CRO_KIND_PRIMITIVE) || !(obj->kind & CRO_KIND_POINTS))
        return 0;
    return reinterpret_cast<const PrimitiveObject*>(obj)->texture_divisions;
}

int PrimitiveTorusSizes(const cro_object* obj, float* major, float* minor)
{
    // A torus is recognised by its class function alone. For anything else both sizes are 0 and 0
    // is returned.
    const bool torus = obj && obj->class_fn == Torus;
    const TorusParam* p = torus ? &reinterpret_cast<const OuterRec<TorusParam>*>(obj)->p : nullptr;
    *major = p ? p->major : 0.0f;
    *minor = p ? p->minor : 0.0f;
    return torus ? 1 : 0;
}

void NodeSetEnabled(cro_object* obj, int value)
{
    // Objects without the primitive kind ignore the call.
    if (obj && (obj->kind & CRO_KIND_PRIMITIVE))
        reinterpret_cast<PrimitiveObject*>(obj)->enabled = static_cast<int16_t>(value);
}

int NodeIsEnabled(const cro_object* obj)
{
    // An object that is not a primitive always counts as enabled.
    if (!obj || !(obj->kind & CRO_KIND_PRIMITIVE))
        return 1;
    return reinterpret_cast<const PrimitiveObject*>(obj)->enabled;
}

// ------------------------------------------------------------ parameter constructors

void* NewParam3(double size_x, double size_y, double res)
{
    auto* p = ClassParamNew<Param3>();
    *p = {static_cast<float>(size_x), static_cast<float>(size_y), static_cast<float>(res)};
    return p;
}
void* PrimSquare1Param(double res) { return res_param(res); }
void* PrimSquare2Param(double res) { return res_param(res); }
void* PrimSquareDiscMorphParam(double size_x, double size_y, double morph, double res)
{
    auto* p = ClassParamNew<MorphParam>();
    *p = {static_cast<float>(size_x), static_cast<float>(size_y), static_cast<float>(morph), static_cast<float>(res)};
    return p;
}
void* PrimSquareDiscMorph1Param(double res, double morph)
{
    auto* p = ClassParamNew<Morph1Param>();
    *p = {res, morph};
    return p;
}
void* PrimCircleParam(double radius, double res)
{
    auto* p = ClassParamNew<CircleParam>();
    *p = {radius, res};
    return p;
}
// Classes that share a block type also share a constructor: the simple circle uses CircleParam,
// the box variants BoxParam, and the cone CylinderParam.
void* PrimSimpleCircleParam(double radius, double res) { return PrimCircleParam(radius, res); }
void* PrimCircle1Param(double res) { return res_param(res); }
void* PrimSimpleCircle1Param(double res) { return res_param(res); }
void* PrimBoxParam(double size_x, double size_y, double size_z, double res)
{
    auto* p = ClassParamNew<BoxParam>();
    *p = {size_x, size_y, size_z, res};
    return p;
}
void* PrimSimpleBoxParam(double size_x, double size_y, double size_z, double res)
{
    return PrimBoxParam(size_x, size_y, size_z, res);
}
void* PrimOpenBoxParam(double size_x, double size_y, double size_z, double res)
{
    return PrimBoxParam(size_x, size_y, size_z, res);
}
void* PrimSphereParam(double radius, double res)
{
    auto* p = ClassParamNew<SphereParam>();
    *p = {static_cast<float>(radius), static_cast<float>(res)};
    return p;
}
void* PrimMapSphereParam(double radius, double res) { return PrimSphereParam(radius, res); }
void* PrimSphere1Param(double step, double res)
{
    auto* p = ClassParamNew<Sphere1Param>();
    *p = {static_cast<float>(step), static_cast<float>(res)};
    return p;
}
void* PrimMapSphere1Param(double step, double res) { return PrimSphere1Param(step, res); }
void* PrimTorusParam(double major, double minor, double res)
{
    auto* p = ClassParamNew<TorusParam>();
    *p = {static_cast<float>(major), static_cast<float>(minor), static_cast<float>(res)};
    return p;
}
// The argument order is step, minor, major, which is the field order of Torus1Param that
// take_param copies.
void* PrimTorus1Param(double step, double minor, double major, double res)
{
    auto* p = ClassParamNew<Torus1Param>();
    *p = {static_cast<float>(step), static_cast<float>(minor), static_cast<float>(major), static_cast<float>(res)};
    return p;
}
void* PrimCylinderParam(double height, double radius, double res)
{
    auto* p = ClassParamNew<CylinderParam>();
    *p = {height, radius, res};
    return p;
}
void* PrimConeParam(double height, double radius, double res) { return PrimCylinderParam(height, radius, res); }
void* PrimCylinder1Param(double res) { return res_param(res); }
void* PrimCylinderTopParam(double res) { return res_param(res); }
void* PrimCone1Param(double res) { return res_param(res); }
void* PrimBrushParam(double res) { return res_param(res); }
void* PrimTriangle1Param(double size, double res)
{
    auto* p = ClassParamNew<TriangleParam>();
    *p = {size, res};
    return p;
}
void* PrimTriangle2Param(double size, double res) { return PrimTriangle1Param(size, res); }

// ------------------------------------------------------------ squares

int Square(cro_object* obj, int value, cro_object* parent, void* param)
{
    int info;
    auto* r = class_begin<OuterRec<Param3>>(obj, value, parent, param,
        {PRIM_PATH "Tube|Primitive|Square", Square, kOuterKind, SquareExpand, Mixin::Ring}, &info);
    if (!r)
        return info;
    PointsSetFlagA(obj);
    // The unit square is given a quarter turn about x and scaled to size_x by size_y. Its texture
    // divisions are the truncated resolution.
    NodeRotateX(obj, -kPi / 2);
    NodeScaleXYZ(obj, r->p.size_x, 1, r->p.size_y);
    set_divisions(obj, static_cast<int>(r->p.res));
    return 0;
}

short SquareExpand(cro_object* obj)
{
    // Square's float res goes to Square1 in a ResParam of its own.
    return expand_one(obj, Square1, PrimSquare1Param(rec<OuterRec<Param3>>(obj)->p.res));
}

int Square1(cro_object* obj, int value, cro_object* parent, void* param)
{
    int info;
    auto* r = class_begin<RingRec<ResParam>>(obj, value, parent, param,
        {PRIM_PATH "Area|Square1", Square1, kAreaKind, Square1Expand, Mixin::Ring}, &info);
    if (!r)
        return info;
    PointsSetFlagA(obj);
    // One line of res + 1 points, moved half a unit back along z, is the first line of the square.
    PointsInitLine(obj, static_cast<int>(r->p.res) + 1);
    NodeMoveZ(obj, -0.5);
    return 0;
}

short Square1Expand(cro_object* obj)
{
    const double res = res_of<ResParam>(obj);
    // Square2 starts with value res, and each Square2 makes a child one lower. Values res, res-1,
    // ..., 1 give res lines after Square1, res + 1 in all. E.g. res 4 gives five lines, each
    // Square2 moved 0.25 along z.
    return expand_one(obj, Square2, PrimSquare2Param(res), static_cast<int>(res));
}

int Square2(cro_object* obj, int value, cro_object* parent, void* param)
{
    int info;
    auto* r = class_begin<RingRec<ResParam>>(obj, value, parent, param,
        {PRIM_PATH "Area|Square2", Square2, kAreaKind, Square2Expand, Mixin::Ring}, &info);
    if (!r)
        return info;
    const int n = static_cast<int>(r->p.res);
    PointsInitLine(obj, n + 1);
    NodeMoveZ(obj, 1.0 / n);
    return 0;
}

short Square2Expand(cro_object* obj)
{
    // The chain stops at the Square2 whose value is 1, because expand_begin needs a value above 1.
    return expand_one(obj, Square2, PrimSquare2Param(res_of<ResParam>(obj)), obj->value - 1);
}

int SquareDiscMorph(cro_object* obj, int value, cro_object* parent, void* param)
{
    int info;
    auto* r = class_begin<OuterRec<MorphParam>>(obj, value, parent, param,
        {PRIM_PATH "Tube|Primitive|SquareDiscMorph", SquareDiscMorph, kOuterKind, SquareDiscMorphExpand, Mixin::Ring},
        &info);
    if (!r)
        return info;
    PointsSetFlagA(obj);
    // Divisions are half of res + 1, truncated: res 5 gives 3.
    set_divisions(obj, static_cast<int>((r->p.res + 1) * 0.5));
    NodeScaleXYZ(obj, r->p.size_x, r->p.size_y, 1);
    return 0;
}

short SquareDiscMorphExpand(cro_object* obj)
{
    const MorphParam& p = rec<OuterRec<MorphParam>>(obj)->p;
    return expand_one(obj, SquareDiscMorph1, PrimSquareDiscMorph1Param(p.res, p.morph));
}

int SquareDiscMorph1(cro_object* obj, int value, cro_object* parent, void* param)
{
    int info;
    auto* r = class_begin<ArrayRec<Morph1Param>>(obj, value, parent, param,
        {PRIM_PATH "PointArray|AreaArray|SquareDiscMorph1", SquareDiscMorph1, kArrayKind, nullptr, Mixin::Array},
        &info);
    if (!r)
        return info;
    PointsSetFlagB(obj);
    // Each point blends a square-grid point and a disc point by morph: 0 gives the square, 1 the
    // disc. There are b = trunc((res + 1) / 2 + 1) rows and c = trunc(res + 5) columns; e.g. res 3
    // gives b = 3 and c = 8.
    const double res = r->p.res, d = r->p.morph;
    const int b = static_cast<int>((res + 1) * 0.5 + 1);
    const int c = static_cast<int>(res + 5);
    PointArrayInitLines(obj, b, c);
    for (int i = 0; i < b; ++i) {
        TubeRing* line = array_ring(obj, i);
        // e runs from 0 in row 0 to 0.5 in the last row and is that row's disc radius. The angle a
        // makes one full turn over the columns, so the first and last columns meet on the disc.
        const double e = 0.5 * i / (b - 1);
        // j also stays below the line's own count, in case a line holds fewer points than c.
        for (int j = 0; j < c && j < line->count; ++j) {
            const double a = 2 * kPi * j / (c - 1);
            TubePoint& pt = line->points[j];
            // The square part runs from 0.5 to -0.5 across the columns in x and across the rows in
            // y.
            pt.position[0] = static_cast<float>((1 - d) * (0.5 - static_cast<double>(j) / (c - 1)) + d * e * std::sin(a));
            pt.position[1] = static_cast<float>((1 - d) * (0.5 - static_cast<double>(i) / (b - 1)) + d * e * std::cos(a));
            pt.position[2] = 0;
        }
    }
    return 0;
}

// ------------------------------------------------------------ discs

int Circle(cro_object* obj, int value, cro_object* parent, void* param)
{
    int info;
    auto* r = class_begin<OuterRec<CircleParam>>(obj, value, parent, param,
        {PRIM_PATH "Tube|Primitive|Circle", Circle, kOuterKind, CircleExpand, Mixin::Ring}, &info);
    if (!r)
        return info;
    const double s = 2 * r->p.radius;
    // Scaled by the diameter on all three axes. The divisions trunc((res + 1) / 2) equal Circle1's
    // ring count.
    NodeScaleXYZ(obj, s, s, s);
    set_divisions(obj, static_cast<int>((r->p.res + 1) * 0.5));
    return 0;
}

short CircleExpand(cro_object* obj)
{
    return expand_one(obj, Circle1, PrimCircle1Param(rec<OuterRec<CircleParam>>(obj)->p.res));
}

int Circle1(cro_object* obj, int value, cro_object* parent, void* param)
{
    int info;
    auto* r = class_begin<ArrayRec<ResParam>>(obj, value, parent, param,
        {PRIM_PATH "PointArray|TubeArray|Circle1", Circle1, kArrayKind, Circle1Expand, Mixin::Array}, &info);
    if (!r)
        return info;
    PointsSetFlagA(obj);
    PointsSetFlagB(obj);
    // Makes m = trunc((res + 1) / 2) rings of res + 5 points, ring i scaled by (m - i) / m. E.g.
    // res 5 gives m = 3 with scales 1, 2/3 and 1/3; Circle2's one-point ring then follows them.
    const int m = static_cast<int>((r->p.res + 1) * 0.5);
    PointArrayInitRings(obj, m, static_cast<int>(r->p.res + 5));
    for (int i = 1; i < m; ++i) {
        const double s = static_cast<double>(m - i) / m;
        TubeRingScale(array_ring(obj, i), s, s, 1);
    }
    return 0;
}

short Circle1Expand(cro_object* obj)
{
    // Circle2 takes no parameters, so no block is passed.
    return expand_one(obj, Circle2, nullptr);
}

int Circle2(cro_object* obj, int value, cro_object* parent, void* param)
{
    int info;
    auto* r = class_begin<RingRec<NoParam>>(obj, value, parent, param,
        {PRIM_PATH "Tube|Circle2", Circle2, kTubeKind, nullptr, Mixin::Ring}, &info);
    if (!r)
        return info;
    PointsInitRing(obj, 1);
    return 0;
}

int SimpleCircle(cro_object* obj, int value, cro_object* parent, void* param)
{
    int info;
    auto* r = class_begin<OuterRec<CircleParam>>(obj, value, parent, param,
        {PRIM_PATH "Tube|Primitive|SimpleCircle", SimpleCircle, kOuterKind, SimpleCircleExpand, Mixin::Ring}, &info);
    if (!r)
        return info;
    const double s = 2 * r->p.radius;
    // Unlike Circle, no texture divisions are set.
    NodeScaleXYZ(obj, s, s, s);
    return 0;
}

short SimpleCircleExpand(cro_object* obj)
{
    return expand_one(obj, SimpleCircle1, PrimSimpleCircle1Param(rec<OuterRec<CircleParam>>(obj)->p.res));
}

int SimpleCircle1(cro_object* obj, int value, cro_object* parent, void* param)
{
    int info;
    auto* r = class_begin<RingRec<ResParam>>(obj, value, parent, param,
        {PRIM_PATH "Tube|SimpleCircle1", SimpleCircle1, kTubeKind, SimpleCircle1Expand, Mixin::Ring}, &info);
    if (!r)
        return info;
    PointsSetFlagA(obj);
    PointsSetFlagB(obj);
    // One ring of res + 5 points, followed by Circle2's one-point ring.
    PointsInitRing(obj, static_cast<int>(r->p.res + 5));
    return 0;
}

short SimpleCircle1Expand(cro_object* obj)
{
    return expand_one(obj, Circle2, nullptr);
}

// ------------------------------------------------------------ boxes

void BoxFacePlaceZPos(cro_object* face)
{
    // Post callbacks for the Square1 faces of the box classes. Each turns its face about world
    // axes and then moves it half a unit along one axis of the unit box that the class scales.
    NodeRotateWorldX(face, kPi / 2);
    NodeRotateWorldY(face, kPi);
    NodeMoveZ(face, 0.5);
}

void BoxFacePlaceZNeg(cro_object* face)
{
    NodeRotateWorldX(face, -kPi / 2);
    NodeRotateWorldY(face, kPi);
    NodeMoveZ(face, -0.5);
}

void BoxFacePlaceXNeg(cro_object* face)
{
    NodeRotateWorldZ(face, -kPi / 2);
    NodeMoveX(face, -0.5);
}

void BoxFacePlaceXPos(cro_object* face)
{
    NodeRotateWorldZ(face, kPi / 2);
    NodeMoveX(face, 0.5);
}

void BoxFacePlaceYNeg(cro_object* face)
{
    NodeRotateWorldZ(face, -kPi);
    NodeMoveY(face, -0.5);
}

void BoxFacePlaceYPos(cro_object* face)
{
    // This face needs no turn, only the shift.
    NodeMoveY(face, 0.5);
}

namespace {

int box_class(cro_object* obj, int value, cro_object* parent, void* param, const ClassInfo& c)
{
    // Shared head of Box, SimpleBox and OpenBox: the unit box is scaled to size_x, size_y and
    // size_z.
    int info;
    auto* r = class_begin<OuterRec<BoxParam>>(obj, value, parent, param, c, &info);
    if (!r)
        return info;
    PointsSetFlagA(obj);
    NodeScale(obj, r->p.size_x, r->p.size_y, r->p.size_z);
    return 0;
}

} // namespace

int Box(cro_object* obj, int value, cro_object* parent, void* param)
{
    const int info = box_class(obj, value, parent, param,
        {PRIM_PATH "Tube|Primitive|Box", Box, kOuterKind, BoxExpand, Mixin::Ring});
    // A size query has no object, so the divisions are set only on a real one.
    if (obj)
        set_divisions(obj, static_cast<int>(rec<OuterRec<BoxParam>>(obj)->p.res));
    return info;
}

short BoxExpand(cro_object* obj)
{
    if (expand_begin(obj)) {
        const double res = rec<OuterRec<BoxParam>>(obj)->p.res;
        // Six Square1 faces, each with its own block at the box resolution and its own placer.
        void (*const placers[6])(cro_object*) = {BoxFacePlaceZPos, BoxFacePlaceZNeg, BoxFacePlaceXNeg,
                                                 BoxFacePlaceXPos, BoxFacePlaceYNeg, BoxFacePlaceYPos};
        ClassChildSpec specs[6];
        for (int i = 0; i < 6; ++i)
            specs[i] = {Square1, 2, placers[i], PrimSquare1Param(res)};
        ClassChildrenCreate(obj, specs, 6);
    }
    return expand_end(obj);
}

int SimpleBox(cro_object* obj, int value, cro_object* parent, void* param)
{
    const int info = box_class(obj, value, parent, param,
        {PRIM_PATH "Tube|Primitive|SimpleBox", SimpleBox, kOuterKind, SimpleBoxExpand, Mixin::Ring});
    if (obj)
        PointsSetFlagB(obj);
    return info;
}

short SimpleBoxExpand(cro_object* obj)
{
    if (expand_begin(obj)) {
        // SimpleBox has two Square1 caps at resolution 1, clamped like any other, and a MidBox for
        // the sides. OpenBox below keeps only the MidBox.
        const ClassChildSpec specs[3] = {
            {Square1, 2, BoxFacePlaceZPos, PrimSquare1Param(1)},
            {Square1, 2, BoxFacePlaceZNeg, PrimSquare1Param(1)},
            {MidBox, 2, nullptr, nullptr},
        };
        ClassChildrenCreate(obj, specs, 3);
    }
    return expand_end(obj);
}

int OpenBox(cro_object* obj, int value, cro_object* parent, void* param)
{
    const int info = box_class(obj, value, parent, param,
        {PRIM_PATH "Tube|Primitive|OpenBox", OpenBox, kOuterKind, OpenBoxExpand, Mixin::Ring});
    if (obj)
        PointsSetFlagB(obj);
    return info;
}

short OpenBoxExpand(cro_object* obj)
{
    return expand_one(obj, MidBox, nullptr);
}

int MidBox(cro_object* obj, int value, cro_object* parent, void* param)
{
    int info;
    auto* r = class_begin<RingRec<NoParam>>(obj, value, parent, param,
        {PRIM_PATH "Tube|MidBox", MidBox, kTubeKind, MidBoxExpand, Mixin::Ring}, &info);
    if (!r)
        return info;
    // The sides are a four-point ring moved half a unit back along z; MidBoxTop adds a second such
    // ring one unit further. The scale is equal in x and y, so its order with the pi/4 turn does
    // not matter: a ring point at (r, 0) ends at (r, r).
    NodeMoveAlongZ(obj, -0.5);
    NodeScaleXYZ(obj, std::sqrt(2.0), std::sqrt(2.0), 1);
    NodeRotateZ(obj, kPi / 4);
    PointsInitRing(obj, 4);
    PointsSetFlagB(obj);
    PointsOrFlags(obj, TUBE_POINT_FLAT);
    return 0;
}

short MidBoxExpand(cro_object* obj)
{
    return expand_one(obj, MidBoxTop, nullptr);
}

int MidBoxTop(cro_object* obj, int value, cro_object* parent, void* param)
{
    int info;
    auto* r = class_begin<RingRec<NoParam>>(obj, value, parent, param,
        {PRIM_PATH "Tube|MidBoxTop", MidBoxTop, kTubeKind, nullptr, Mixin::Ring}, &info);
    if (!r)
        return info;
    NodeMoveAlongZ(obj, 1);
    PointsInitRing(obj, 4);
    PointsOrFlags(obj, TUBE_POINT_FLAT);
    PointsSetFlagB(obj);
    return 0;
}

// ------------------------------------------------------------ spheres

namespace {

int sphere_rings(double res)
{
    // Latitude bands from pole to pole, trunc(res + 2) of them. Sphere1 holds one ring fewer,
    // because both poles are single points.
    return static_cast<int>(res + 2);
}

// The south pole and the scale shared by Sphere and MapSphere.
void sphere_outer(cro_object* obj, const SphereParam& p)
{
    // The outer object is the south pole, a single point at z = -0.5, and it scales the whole
    // sphere by its diameter.
    PointsSetFlagB(obj);
    PointsSetFlagA(obj);
    PointsInitRing(obj, 1);
    PointsTranslate(obj, 0, 0, -0.5);
    const double s = 2.0 * p.radius;
    NodeScaleXYZ(obj, s, s, s);
}

// Latitude remapped so that bands near the poles get a larger share of the
// texture.
double map_latitude(double phi)
{
    // A quadratic ease on each half, continuous at pi/2, that keeps 0, pi/2 and pi fixed. E.g.
    // pi/4 maps to pi/8 and 3pi/4 to 7pi/8.
    if (phi <= kPi / 2)
        return 2 * phi * phi / kPi;
    const double q = 2 * (kPi - phi) / kPi;
    return kPi / 2 * (2 - q * q);
}

void latitude_ring(TubeRing* ring, double phi)
{
    // A ring at angle phi from the south pole is scaled by sin(phi) and placed at z = -0.5
    // cos(phi): -0.5 at 0, 0 at pi/2 and 0.5 at pi.
    const double s = std::sin(phi);
    TubeRingScale(ring, s, s, 1);
    TubeRingTranslate(ring, 0, 0, -0.5 * std::cos(phi));
}

} // namespace

int Sphere(cro_object* obj, int value, cro_object* parent, void* param)
{
    int info;
    auto* r = class_begin<OuterRec<SphereParam>>(obj, value, parent, param,
        {PRIM_PATH "Tube|Primitive|Sphere", Sphere, kOuterKind, SphereExpand, Mixin::Ring}, &info);
    if (!r)
        return info;
    sphere_outer(obj, r->p);
    // Divisions equal the band count.
    set_divisions(obj, sphere_rings(r->p.res));
    return 0;
}

short SphereExpand(cro_object* obj)
{
    const float res = rec<OuterRec<SphereParam>>(obj)->p.res;
    // A step of pi over the band count spaces the latitude rings evenly between the poles.
    return expand_one(obj, Sphere1, PrimSphere1Param(kPi / sphere_rings(res), res));
}

int Sphere1(cro_object* obj, int value, cro_object* parent, void* param)
{
    int info;
    auto* r = class_begin<ArrayRec<Sphere1Param>>(obj, value, parent, param,
        {PRIM_PATH "PointArray|TubeArray|Sphere1", Sphere1, kArrayKind, Sphere1Expand, Mixin::Array}, &info);
    if (!r)
        return info;
    PointsSetFlagB(obj);
    // E.g. res 2 gives four bands and step pi/4, so three rings of 6 points sit at pi/4, pi/2 and
    // 3pi/4 with scales of about 0.71, 1 and 0.71.
    const int rings = sphere_rings(r->p.res) - 1;
    PointArrayInitRings(obj, rings, static_cast<int>(r->p.res) + 4);
    for (int i = 0; i < rings; ++i)
        latitude_ring(array_ring(obj, i), (i + 1) * static_cast<double>(r->p.step));
    return 0;
}

short Sphere1Expand(cro_object* obj)
{
    return expand_one(obj, SphereTop, nullptr);
}

int SphereTop(cro_object* obj, int value, cro_object* parent, void* param)
{
    int info;
    auto* r = class_begin<RingRec<NoParam>>(obj, value, parent, param,
        {PRIM_PATH "Tube|SphereTop", SphereTop, kTubeKind, nullptr, Mixin::Ring}, &info);
    if (!r)
        return info;
    PointsInitRing(obj, 1);
    // The north pole: one point at z = 0.5.
    PointsTranslate(obj, 0, 0, 0.5);
    return 0;
}

int MapSphere(cro_object* obj, int value, cro_object* parent, void* param)
{
    int info;
    auto* r = class_begin<OuterRec<SphereParam>>(obj, value, parent, param,
        {PRIM_PATH "Tube|Primitive|MapSphere", MapSphere, kOuterKind, MapSphereExpand, Mixin::Ring}, &info);
    if (!r)
        return info;
    sphere_outer(obj, r->p);
    // The pole band's share of the texture range.
    PointsRing(obj)->weight = static_cast<float>(map_latitude(kPi / sphere_rings(r->p.res)) / kPi);
    return 0;
}

short MapSphereExpand(cro_object* obj)
{
    const float res = rec<OuterRec<SphereParam>>(obj)->p.res;
    return expand_one(obj, MapSphere1, PrimMapSphere1Param(kPi / sphere_rings(res), res));
}

int MapSphere1(cro_object* obj, int value, cro_object* parent, void* param)
{
    int info;
    auto* r = class_begin<ArrayRec<Sphere1Param>>(obj, value, parent, param,
        {PRIM_PATH "PointArray|TubeArray|MapSphere1", MapSphere1, kArrayKind, MapSphere1Expand, Mixin::Array},
        &info);
    if (!r)
        return info;
    PointsSetFlagB(obj);
    const int rings = sphere_rings(r->p.res) - 1;
    // Rings hold 5 + trunc((res - 1) / 2) points. Each band's weight is its remapped latitude span
    // over pi, stored on the ring where the band begins. With the outer ring's weight the sum
    // telescopes to 1: res 2 gives 1/8, 3/8, 3/8, 1/8.
    PointArrayInitRings(obj, rings, 5 + static_cast<int>((r->p.res - 1) / 2));
    double prev = 0;
    for (int i = 0; i < rings; ++i) {
        const double psi = map_latitude((i + 1) * static_cast<double>(r->p.step));
        latitude_ring(array_ring(obj, i), psi);
        if (i > 0)
            array_ring(obj, i - 1)->weight = static_cast<float>((psi - prev) / kPi);
        prev = psi;
    }
    if (rings > 0)
        array_ring(obj, rings - 1)->weight = static_cast<float>((kPi - prev) / kPi);
    return 0;
}

short MapSphere1Expand(cro_object* obj)
{
    return expand_one(obj, SphereTop, nullptr);
}

// ------------------------------------------------------------ torus

int Torus(cro_object* obj, int value, cro_object* parent, void* param)
{
    int info;
    auto* r = class_begin<OuterRec<TorusParam>>(obj, value, parent, param,
        {PRIM_PATH "Tube|Primitive|Torus", Torus, kOuterKind, TorusExpand, Mixin::Ring}, &info);
    if (!r)
        return info;
    PointsSetFlagA(obj);
    PointsSetFlagB(obj);
    // The outer ring is scaled by major in x and y and shifted by -minor/2 in z. Its divisions,
    // trunc(res) + 4, equal the Torus1 ring count.
    PointsInitRing(obj, static_cast<int>(r->p.res) + 5);
    NodeScaleXYZ(obj, r->p.major, r->p.major, 1);
    PointsTranslate(obj, 0, 0, -r->p.minor / 2.0);
    set_divisions(obj, static_cast<int>(r->p.res + 5) - 1);
    return 0;
}

short TorusExpand(cro_object* obj)
{
    const TorusParam& p = rec<OuterRec<TorusParam>>(obj)->p;
    // The step splits a full turn into trunc(res + 4) parts, the same count as Torus1's rings, so
    // the last ring lands on 2*pi.
    const double step = 2 * kPi / static_cast<int>(p.res + 4);
    return expand_one(obj, Torus1, PrimTorus1Param(step, p.minor, p.major, p.res));
}

int Torus1(cro_object* obj, int value, cro_object* parent, void* param)
{
    int info;
    auto* r = class_begin<ArrayRec<Torus1Param>>(obj, value, parent, param,
        {PRIM_PATH "PointArray|TubeArray|Torus1", Torus1, kArrayKind, nullptr, Mixin::Array}, &info);
    if (!r)
        return info;
    PointsSetFlagB(obj);
    const Torus1Param& p = r->p;
    const int rings = static_cast<int>(p.res) + 4;
    PointArrayInitRings(obj, rings, static_cast<int>(p.res) + 5);
    for (int i = 0; i < rings; ++i) {
        // Ring i sits at theta = (i + 1) * step, with scale g = 1 + minor/major * sin(theta) and z
        // = -minor/2 * cos(theta). At 2*pi these give 1 and -minor/2, the outer ring's own scale
        // and shift, so the tube closes. E.g. res 4 gives eight rings at eighth turns.
        const double theta = (i + 1) * static_cast<double>(p.step);
        const double g = 1 + static_cast<double>(p.minor) / p.major * std::sin(theta);
        TubeRing* ring = array_ring(obj, i);
        TubeRingScale(ring, g, g, 1);
        TubeRingTranslate(ring, 0, 0, -p.minor / 2.0 * std::cos(theta));
    }
    return 0;
}

// ------------------------------------------------------------ cylinder and cone

int Cylinder(cro_object* obj, int value, cro_object* parent, void* param)
{
    int info;
    auto* r = class_begin<OuterRec<CylinderParam>>(obj, value, parent, param,
        {PRIM_PATH "Tube|Primitive|Cylinder", Cylinder, kOuterKind, CylinderExpand, Mixin::Ring}, &info);
    if (!r)
        return info;
    PointsSetFlagA(obj);
    // Scaled to the diameter in x and y and to the height in z. The divisions trunc((res + 1) / 2)
    // equal Cylinder1's band count.
    NodeScale(obj, 2 * r->p.radius, 2 * r->p.radius, r->p.height);
    set_divisions(obj, static_cast<int>((r->p.res + 1) * 0.5));
    return 0;
}

short CylinderExpand(cro_object* obj)
{
    return expand_one(obj, Cylinder1, PrimCylinder1Param(rec<OuterRec<CylinderParam>>(obj)->p.res));
}

int Cylinder1(cro_object* obj, int value, cro_object* parent, void* param)
{
    int info;
    auto* r = class_begin<ArrayRec<ResParam>>(obj, value, parent, param,
        {PRIM_PATH "PointArray|TubeArray|Cylinder1", Cylinder1, kArrayKind, Cylinder1Expand, Mixin::Array}, &info);
    if (!r)
        return info;
    NodeMoveZ(obj, -0.5);
    PointsSetFlagA(obj);
    PointsSetFlagB(obj);
    // Makes b rings of res + 5 points, ring j raised by j/(b - 1), so the rings span 0 to 1 on top
    // of the -0.5 shift. E.g. res 3 gives b = 3 at 0, 0.5 and 1.
    const int b = static_cast<int>((r->p.res + 1) * 0.5 + 1);
    PointArrayInitRings(obj, b, static_cast<int>(r->p.res + 5));
    for (int j = 1; j < b; ++j)
        TubeRingTranslate(array_ring(obj, j), 0, 0, static_cast<double>(j) / (b - 1));
    return 0;
}

void CylinderBottomPlace(cro_object* disc)
{
    NodeRotateY(disc, kPi);
}

short Cylinder1Expand(cro_object* obj)
{
    if (expand_begin(obj)) {
        const double res = rec<ArrayRec<ResParam>>(obj)->p.res;
        // The top disc comes through CylinderTop, which moves up 1 and makes its own Circle1. The
        // bottom disc is a Circle1 turned half a turn about y.
        const ClassChildSpec specs[2] = {
            {CylinderTop, 2, nullptr, PrimCylinderTopParam(res)},
            {Circle1, 2, CylinderBottomPlace, PrimCircle1Param(res)},
        };
        ClassChildrenCreate(obj, specs, 2);
    }
    return expand_end(obj);
}

int CylinderTop(cro_object* obj, int value, cro_object* parent, void* param)
{
    int info;
    // A bare object of kind 0 with no mixin, which only carries the shift and the resolution for
    // its disc.
    auto* r = class_begin<TopRec>(obj, value, parent, param,
        {"Base|CylinderTop", CylinderTop, 0, CylinderTopExpand, Mixin::None}, &info);
    if (!r)
        return info;
    NodeMoveZ(obj, 1);
    return 0;
}

short CylinderTopExpand(cro_object* obj)
{
    return expand_one(obj, Circle1, PrimCircle1Param(rec<TopRec>(obj)->p.res));
}

int Cone(cro_object* obj, int value, cro_object* parent, void* param)
{
    int info;
    auto* r = class_begin<OuterRec<CylinderParam>>(obj, value, parent, param,
        {PRIM_PATH "Tube|Primitive|Cone", Cone, kOuterKind, ConeExpand, Mixin::Ring}, &info);
    if (!r)
        return info;
    PointsSetFlagA(obj);
    NodeScale(obj, 2 * r->p.radius, 2 * r->p.radius, r->p.height);
    set_divisions(obj, static_cast<int>(r->p.res));
    return 0;
}

short ConeExpand(cro_object* obj)
{
    return expand_one(obj, Cone1, PrimCone1Param(rec<OuterRec<CylinderParam>>(obj)->p.res));
}

int Cone1(cro_object* obj, int value, cro_object* parent, void* param)
{
    int info;
    auto* r = class_begin<ArrayRec<ResParam>>(obj, value, parent, param,
        {PRIM_PATH "PointArray|TubeArray|Cone1", Cone1, kArrayKind, Cone1Expand, Mixin::Array}, &info);
    if (!r)
        return info;
    NodeMoveZ(obj, -0.5);
    PointsSetFlagA(obj);
    PointsSetFlagB(obj);
    // Makes b = trunc(res) rings, ring j scaled by (b - j)/b and raised by j/b, and ConeTop adds
    // one point at 1. E.g. res 4 gives scales 1, 0.75, 0.5 and 0.25 at heights 0, 0.25, 0.5 and
    // 0.75.
    const int b = static_cast<int>(r->p.res);
    PointArrayInitRings(obj, b, static_cast<int>(r->p.res + 5));
    for (int j = 1; j < b; ++j) {
        const double s = static_cast<double>(b - j) / b;
        TubeRing* ring = array_ring(obj, j);
        TubeRingScale(ring, s, s, 1);
        TubeRingTranslate(ring, 0, 0, static_cast<double>(j) / b);
    }
    return 0;
}

void ConeBottomPlace(cro_object* disc)
{
    // The cone's bottom disc also gets flag A, which the cylinder's bottom disc does not.
    PointsSetFlagA(disc);
    NodeRotateY(disc, kPi);
}

short Cone1Expand(cro_object* obj)
{
    if (expand_begin(obj)) {
        const double res = rec<ArrayRec<ResParam>>(obj)->p.res;
        const ClassChildSpec specs[2] = {
            {ConeTop, 2, nullptr, nullptr},
            {Circle1, 2, ConeBottomPlace, PrimCircle1Param(res)},
        };
        ClassChildrenCreate(obj, specs, 2);
    }
    return expand_end(obj);
}

int ConeTop(cro_object* obj, int value, cro_object* parent, void* param)
{
    int info;
    auto* r = class_begin<RingRec<NoParam>>(obj, value, parent, param,
        {PRIM_PATH "Tube|ConeTop", ConeTop, kTubeKind, nullptr, Mixin::Ring}, &info);
    if (!r)
        return info;
    PointsInitRing(obj, 1);
    NodeMoveZ(obj, 1);
    return 0;
}

// ------------------------------------------------------------ brush and triangles

int Brush(cro_object* obj, int value, cro_object* parent, void* param)
{
    int info;
    // A brush is an outer class with the brush kind, a one-point ring and no expand callback, so
    // it has no children.
    auto* r = class_begin<OuterRec<ResParam>>(obj, value, parent, param,
        {PRIM_PATH "Tube|Primitive|Brush", Brush, kOuterKind | CRO_KIND_BRUSH, nullptr, Mixin::Ring}, &info);
    if (!r)
        return info;
    PointsSetFlagA(obj);
    PointsInitRing(obj, 1);
    set_divisions(obj, static_cast<int>(r->p.res));
    return 0;
}

namespace {

int triangle_outer(cro_object* obj, int value, cro_object* parent, void* param, const ClassInfo& c)
{
    int info;
    auto* r = class_begin<OuterRec<TriangleParam>>(obj, value, parent, param, c, &info);
    if (!r)
        return info;
    PointsSetFlagA(obj);
    // The triangle is scaled by size on every axis.
    NodeScale(obj, r->p.size, r->p.size, r->p.size);
    return 0;
}

// A corner line of a triangle: the two-point base or the one-point apex.
int triangle_line(cro_object* obj, int value, cro_object* parent, void* param, const ClassInfo& c, int points,
                  double move_y)
{
    int info;
    auto* r = class_begin<RingRec<NoParam>>(obj, value, parent, param, c, &info);
    if (!r)
        return info;
    // Two points use PointsInitLine2, other counts PointsInitLine.
    if (points == 2)
        PointsInitLine2(obj, 2);
    else
        PointsInitLine(obj, points);
    NodeMoveY(obj, move_y);
    return 0;
}

} // namespace

int Triangle1(cro_object* obj, int value, cro_object* parent, void* param)
{
    return triangle_outer(obj, value, parent, param,
        {PRIM_PATH "Tube|Primitive|Triangle1", Triangle1, kOuterKind, Triangle1Expand, Mixin::Ring});
}

short Triangle1Expand(cro_object* obj)
{
    // Triangle1 is a two-point line at y -0.5, then a single point moved 1 further in y. Triangle2
    // reverses the order: one point first, then the two-point line.
    return expand_one(obj, Triangle12, nullptr);
}

int Triangle12(cro_object* obj, int value, cro_object* parent, void* param)
{
    return triangle_line(obj, value, parent, param,
        {PRIM_PATH "Area|Triangle12", Triangle12, kAreaKind, Triangle12Expand, Mixin::Ring}, 2, -0.5);
}

short Triangle12Expand(cro_object* obj)
{
    return expand_one(obj, Triangle13, nullptr);
}

int Triangle13(cro_object* obj, int value, cro_object* parent, void* param)
{
    return triangle_line(obj, value, parent, param,
        {PRIM_PATH "Area|Triangle13", Triangle13, kAreaKind, nullptr, Mixin::Ring}, 1, 1);
}

int Triangle2(cro_object* obj, int value, cro_object* parent, void* param)
{
    return triangle_outer(obj, value, parent, param,
        {PRIM_PATH "Tube|Primitive|Triangle2", Triangle2, kOuterKind, Triangle2Expand, Mixin::Ring});
}

short Triangle2Expand(cro_object* obj)
{
    return expand_one(obj, Triangle22, nullptr);
}

int Triangle22(cro_object* obj, int value, cro_object* parent, void* param)
{
    return triangle_line(obj, value, parent, param,
        {PRIM_PATH "Area|Triangle22", Triangle22, kAreaKind, Triangle22Expand, Mixin::Ring}, 1, -0.5);
}

short Triangle22Expand(cro_object* obj)
{
    return expand_one(obj, Triangle23, nullptr);
}

int Triangle23(cro_object* obj, int value, cro_object* parent, void* param)
{
    return triangle_line(obj, value, parent, param,
        {PRIM_PATH "Area|Triangle23", Triangle23, kAreaKind, nullptr, Mixin::Ring}, 2, 1);
}
