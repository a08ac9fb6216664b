/*
 * Turns a node's primitive record into runtime objects. SD_build_primitive maps the primitive's
 * kind index to a node class: a shape node from kShapes, SAttractor for kind 10 or SMeshBall for
 * kind 11. It then adds one child whose block holds just the node pointer. The shape and Leaf node
 * classes keep the node and apply its texture transform when created. Their mesh comes later from
 * the expand hook, which adds one shape child at the primitive's resolution when the triangle
 * budget allows. Leaf classes also turn about x and shift along y, while SAttractor and SMeshBall
 * set up field objects at creation.
 */
#include "generate/primitive_node.h"

#include "generate/rebuild.h"
#include "generate/state.h"
#include "generate/view_object.h"
#include "model/node.h"
#include "model/primitive.h"
#include "runtime/attractor.h"
#include "runtime/class_build.h"
#include "runtime/gfx.h"
#include "runtime/meta_mesh.h"
#include "runtime/node_transform.h"
#include "runtime/primitive.h"

#include "runtime/memory.h"

namespace {

constexpr double kHalfPi = 1.5707963705062866; // float pi / 2

SD_PrimitiveNodeObject* rec(cro_object* obj)
{
    return reinterpret_cast<SD_PrimitiveNodeObject*>(obj);
}

// Reads the single node pointer from a block made by SD_primitive_node_params_new and frees the
// block once read. A null block gives a null node.
SD_Struct* take_node(void* param)
{
    if (!param)
        return nullptr;
    SD_Struct* node = *static_cast<SD_Struct**>(param);
    Mem_free(param);
    return node;
}

void enable_shape(cro_object* shape)
{
    NodeSetEnabled(shape, 1);
}

// The expand steps add their one child once, while the value is above 1
// (the runtime runs them again on every update of the object).
template <typename Add>
short expand_once(cro_object* obj, Add&& add)
{
    // Clearing the pending bit first makes the returned bit report only what was set during this
    // call.
    obj->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    // The child_count check keeps add to one child. When add declines, the count stays 0 and a
    // later update tries again.
    if (obj->value > 1 && obj->child_count == 0)
        add();
    return static_cast<short>(obj->flags & CRO_FLAG_PENDING);
}

// ------------------------------------------------------------ shape nodes

typedef void* (*ShapeParamFn)(const SD_Primitive* p, double res);

struct ShapeKind {
    int kind; // index in the primitive list
    const char* path;
    cro_class_fn node_class;
    cro_class_fn shape_class;
    ShapeParamFn params;
    // Brush is the only table entry with this flag false.
    bool deformable; // the shape may take Deformable's enable word
};

double minor_radius(const SD_Primitive* p)
{
    return p->torus_minor[0].value;
}

// A kind index with no entry here, other than 10 and 11, makes SD_build_primitive add nothing.
const ShapeKind kShapes[] = {
    {1, "Base|SSquare", SSquare, Square, [](const SD_Primitive*, double r) { return NewParam3(1.0, 1.0, r); }, true},
    {2, "Base|SCircle", SCircle, Circle, [](const SD_Primitive*, double r) { return PrimCircleParam(0.5, r); }, true},
    {3, "Base|SBox", SBox, Box, [](const SD_Primitive*, double r) { return PrimBoxParam(1.0, 1.0, 1.0, r); }, true},
    {4, "Base|SSphere", SSphere, Sphere, [](const SD_Primitive*, double r) { return PrimSphereParam(0.5, r); }, true},
    {5, "Base|STorus", STorus, Torus,
     [](const SD_Primitive* p, double r) { return PrimTorusParam(0.5, minor_radius(p), r); }, true},
    {6, "Base|SCylinder", SCylinder, Cylinder,
     [](const SD_Primitive*, double r) { return PrimCylinderParam(1.0, 0.5, r); }, true},
    {7, "Base|SCone", SCone, Cone, [](const SD_Primitive*, double r) { return PrimConeParam(1.0, 0.5, r); }, true},
    {12, "Base|SBrush", SBrush, Brush, [](const SD_Primitive*, double r) { return PrimBrushParam(r); }, false},
    {13, "Base|SMapSphere", SMapSphere, MapSphere,
     [](const SD_Primitive*, double r) { return PrimMapSphereParam(0.5, r); }, true},
    {14, "Base|SSimpleBox", SSimpleBox, SimpleBox,
     [](const SD_Primitive*, double r) { return PrimSimpleBoxParam(1.0, 1.0, 1.0, r); }, true},
    {15, "Base|SSimpleCircle", SSimpleCircle, SimpleCircle,
     [](const SD_Primitive*, double r) { return PrimSimpleCircleParam(0.5, r); }, true},
    {16, "Base|SOpenBox", SOpenBox, OpenBox,
     [](const SD_Primitive*, double r) { return PrimOpenBoxParam(1.0, 1.0, 1.0, r); }, true},
    {17, "Base|SSquareDiscMorph", SSquareDiscMorph, SquareDiscMorph,
     [](const SD_Primitive* p, double r) { return PrimSquareDiscMorphParam(1.0, 1.0, minor_radius(p), r); }, true},
    {18, "Base|STriangle1", STriangle1, Triangle1,
     [](const SD_Primitive*, double r) { return PrimTriangle1Param(1.0, r); }, true},
    {19, "Base|STriangle2", STriangle2, Triangle2,
     [](const SD_Primitive*, double r) { return PrimTriangle2Param(1.0, r); }, true},
};

// Lookup is by function pointer. shape_node_class uses the result without a null check, so only
// classes listed here may call it.
const ShapeKind* shape_of_class(cro_class_fn cls)
{
    for (const ShapeKind& k : kShapes)
        if (k.node_class == cls)
            return &k;
    return nullptr;
}

// Triangles a shape makes at a resolution, estimated from above: its grids
// and rings grow with the square of the resolution the class builds with.
double shape_triangles(cro_class_fn shape, double res)
{
    struct Row {
        cro_class_fn shape;
        double squared, linear, fixed;
    };
    static const Row rows[] = {
        {Square, 2, 0, 2},          {Circle, 2, 0, 8},        {Box, 12, 0, 12},    {Sphere, 3, 0, 24},
        {MapSphere, 2, 0, 24},      {Torus, 3, 0, 64},        {Cylinder, 4, 0, 32}, {Cone, 4, 0, 32},
        {SquareDiscMorph, 2, 0, 16}, {SimpleCircle, 0, 1, 10}, {SimpleBox, 0, 0, 12}, {OpenBox, 0, 0, 8},
        {Triangle1, 0, 0, 1},       {Triangle2, 0, 0, 1},
    };
    // Example: a Sphere whose resolution clamps to 8 gives r = 10 and 3 * 100 + 24 = 324
    // triangles. A class with no row, such as Brush, counts 0.
    const double r = PrimResolutionClamp(res) + 2;
    for (const Row& row : rows)
        if (row.shape == shape)
            return row.squared * r * r + row.linear * r + row.fixed;
    return 0;
}

// Adds one shape below obj for the node's primitive at the resolution, made
// by params, unless its triangles would pass the scene's budget; a
// Deformable one gets its enable word.
template <typename Params>
void add_shape(cro_object* obj, SD_Struct* node, cro_class_fn shape, double res, Params&& params, bool deformable)
{
    // Declining leaves obj without children, so expand_once tries again on the next update.
    if (!SD_triangles_plan(node, shape_triangles(shape, res)))
        return;
    // Both the table entry and the primitive's own deformable flag must allow the enable word.
    const bool enable = deformable && node->primitive->deformable;
    // The enable_shape post hook is attached to the new shape only when enabling applies.
    SD_child_add(obj, shape, params(res), 2, enable ? enable_shape : nullptr);
}

short shape_node_expand(cro_object* obj)
{
    return expand_once(obj, [obj] {
        const ShapeKind* k = shape_of_class(obj->class_fn);
        SD_Struct* node = rec(obj)->node;
        if (!k || !node || !node->primitive)
            return;
        const SD_Primitive* p = node->primitive;
        // The resolution is taken after the quality factor. The table's params function builds the
        // block at that value and uses the torus minor radius for Torus and SquareDiscMorph.
        add_shape(obj, node, k->shape_class, SD_primitive_shape_resolution(p),
                  [k, p](double res) { return k->params(p, res); }, k->deformable);
    });
}

// With a null obj the class only answers the allocation query: its object size for value 0,
// otherwise the arena.
int shape_node_class(cro_class_fn cls, cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(SD_PrimitiveNodeObject)) : CRO_ALLOC_ARENA;
    const ShapeKind* k = shape_of_class(cls);
    // The shape node is a plain object of kind 0; its expand hook builds the mesh later.
    ClassHeaderSet(obj, value, parent, k->path, cls, 0, shape_node_expand);
    rec(obj)->node = take_node(param);
    // With a node, the result of the texture transform is returned; without one, 0.
    return rec(obj)->node ? SD_obj_apply_texture_transform(obj, rec(obj)->node) : 0;
}

// ------------------------------------------------------------ leaf primitives

struct LeafKind {
    const char* path;
    cro_class_fn cls;
    cro_class_fn shape;
    void* (*params)(double res);
    double turn;  // about x
    double shift; // along y
};

// Each Leaf primitive is a Square or Triangle shape with a fixed turn about x and shift along y,
// applied when the object is created.
const LeafKind kLeafs[] = {
    {"Base|LeafSquare", LeafSquare, Square, [](double r) { return NewParam3(1.0, 1.0, r); }, kHalfPi, -0.5},
    {"Base|LeafTriangle1", LeafTriangle1, Triangle1, [](double r) { return PrimTriangle1Param(1.0, r); }, -kHalfPi,
     0.5},
    {"Base|LeafTriangle2", LeafTriangle2, Triangle2, [](double r) { return PrimTriangle2Param(1.0, r); }, -kHalfPi,
     0.5},
};

const LeafKind* leaf_of_class(cro_class_fn cls)
{
    for (const LeafKind& k : kLeafs)
        if (k.cls == cls)
            return &k;
    return nullptr;
}

short leaf_expand(cro_object* obj)
{
    return expand_once(obj, [obj] {
        const LeafKind* k = leaf_of_class(obj->class_fn);
        SD_Struct* node = rec(obj)->node;
        if (!k || !node || !node->primitive)
            return;
        // Leaf shapes always pass true here, so only the primitive's deformable flag decides the
        // enable word.
        add_shape(obj, node, k->shape, SD_primitive_shape_resolution(node->primitive), k->params, true);
    });
}

int leaf_class(cro_class_fn cls, cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(SD_PrimitiveNodeObject)) : CRO_ALLOC_ARENA;
    const LeafKind* k = leaf_of_class(cls);
    ClassHeaderSet(obj, value, parent, k->path, cls, 0, leaf_expand);
    rec(obj)->node = take_node(param);
    if (rec(obj)->node)
        SD_obj_apply_texture_transform(obj, rec(obj)->node);
    // Turn and shift happen even without a node, after the texture transform, with the turn
    // applied first.
    NodeRotateX(obj, k->turn);
    NodeMoveAlongY(obj, k->shift);
    return 0;
}

// ------------------------------------------------------------ field objects

struct MeshBallNodeObject {
    MMBallObject ball;
    SD_Struct* node;
};

// Modes 0 to 3 select X, Y, Z and offset. Any other value, negative ones included, selects
// ATTRACTOR_AXES.
int16_t attractor_mode(int mode)
{
    switch (mode) {
    case 0: return ATTRACTOR_X;
    case 1: return ATTRACTOR_Y;
    case 2: return ATTRACTOR_Z;
    case 3: return ATTRACTOR_OFFSET;
    default: return ATTRACTOR_AXES;
    }
}

// The hot spot in the attractor's own frame: divided by the primitive's and
// the node's scale, axis by axis (a zero scale divides nothing).
void hot_spot_unscaled(const SD_Struct* node, float* out)
{
    // Example: a hot spot of (2, 0, 0) with primitive scale 2 and node scale 0.5 on x gives 2 / 2
    // / 0.5 = 2.
    const SD_Primitive* p = node->primitive;
    SD_fvec3_get(out, p->attractor_hot_spot[0]);
    const SD_Transform* transforms[2] = {p->transform, node->transform};
    for (const SD_Transform* t : transforms) {
        if (!t)
            continue;
        float scale[3];
        SD_fvec3_get(scale, t->scale);
        for (int i = 0; i < 3; ++i)
            if (scale[i] != 0.0f)
                out[i] /= scale[i];
    }
}

} // namespace

void* SD_primitive_node_params_new(SD_Struct* node)
{
    auto** block = ClassParamNew<SD_Struct*>();
    *block = node;
    return block;
}

// With model quality in use, Resolution 5 at quality 0.5 gives (5 - 1) * 0.5 + 1.4 = 3.4. With no
// global state the quality is 1, so Resolution 5 becomes 5.4. With model quality off, the raw
// value is returned.
double SD_primitive_shape_resolution(const SD_Primitive* primitive)
{
    const double res = primitive->resolution[0].value;
    if (SD_global && !SD_global->useModelQuality)
        return res;
    const double q = SD_global ? SD_global->quality : 1.0;
    return (res - 1.0) * q + 1.4;
}

int SD_build_primitive(cro_object* obj, SD_Struct* node)
{
    if (!node || !node->primitive)
        return 0;
    // Kinds in kShapes are distinct, so at most one entry matches; kinds 10 and 11 take the field
    // classes.
    const int kind = node->primitive->kind_index;
    cro_class_fn cls = nullptr;
    for (const ShapeKind& k : kShapes)
        if (k.kind == kind)
            cls = k.node_class;
    if (kind == 10)
        cls = SAttractor;
    else if (kind == 11)
        cls = SMeshBall;
    if (!cls)
        return 0;
    // Returns 1 only when a child was added; the child's own class consumes the block.
    SD_child_add(obj, cls, SD_primitive_node_params_new(node), 2);
    return 1;
}

// Each wrapper passes its own address, which the tables match by pointer.
int SSquare(cro_object* o, int v, cro_object* p, void* b) { return shape_node_class(SSquare, o, v, p, b); }
int SCircle(cro_object* o, int v, cro_object* p, void* b) { return shape_node_class(SCircle, o, v, p, b); }
int SBox(cro_object* o, int v, cro_object* p, void* b) { return shape_node_class(SBox, o, v, p, b); }
int SSphere(cro_object* o, int v, cro_object* p, void* b) { return shape_node_class(SSphere, o, v, p, b); }
int STorus(cro_object* o, int v, cro_object* p, void* b) { return shape_node_class(STorus, o, v, p, b); }
int SCylinder(cro_object* o, int v, cro_object* p, void* b) { return shape_node_class(SCylinder, o, v, p, b); }
int SCone(cro_object* o, int v, cro_object* p, void* b) { return shape_node_class(SCone, o, v, p, b); }
int SBrush(cro_object* o, int v, cro_object* p, void* b) { return shape_node_class(SBrush, o, v, p, b); }
int SMapSphere(cro_object* o, int v, cro_object* p, void* b) { return shape_node_class(SMapSphere, o, v, p, b); }
int SSimpleBox(cro_object* o, int v, cro_object* p, void* b) { return shape_node_class(SSimpleBox, o, v, p, b); }
int SSimpleCircle(cro_object* o, int v, cro_object* p, void* b)
{
    return shape_node_class(SSimpleCircle, o, v, p, b);
}
int SOpenBox(cro_object* o, int v, cro_object* p, void* b) { return shape_node_class(SOpenBox, o, v, p, b); }
int SSquareDiscMorph(cro_object* o, int v, cro_object* p, void* b)
{
    return shape_node_class(SSquareDiscMorph, o, v, p, b);
}
int STriangle1(cro_object* o, int v, cro_object* p, void* b) { return shape_node_class(STriangle1, o, v, p, b); }
int STriangle2(cro_object* o, int v, cro_object* p, void* b) { return shape_node_class(STriangle2, o, v, p, b); }

int LeafSquare(cro_object* o, int v, cro_object* p, void* b) { return leaf_class(LeafSquare, o, v, p, b); }
int LeafTriangle1(cro_object* o, int v, cro_object* p, void* b) { return leaf_class(LeafTriangle1, o, v, p, b); }
int LeafTriangle2(cro_object* o, int v, cro_object* p, void* b) { return leaf_class(LeafTriangle2, o, v, p, b); }

int SAttractor(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(AttractorObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, "Base|AG|GFX|Attractor|SAttractor", SAttractor, CRO_KIND_GFX, nullptr);
    obj->destroy = GFX_destroy;
    obj->size = GFX_size;
    AttractorInit(obj);
    // The node is stored even when null; the remaining set-up needs both the node and its
    // primitive.
    SD_Struct* node = take_node(param);
    auto* a = reinterpret_cast<AttractorObject*>(obj);
    a->node = node;
    if (!node || !node->primitive)
        return 0;
    SD_obj_apply_texture_transform(obj, node);
    const SD_Primitive* p = node->primitive;
    const double s = p->attractor_strength[0].value;
    AttractorSetScale(obj, s, s, s);
    AttractorSetStrength(obj, p->attractor_center[0].value);
    float offset[3];
    hot_spot_unscaled(node, offset);
    AttractorSetOffset(obj, offset[0], offset[1], offset[2]);
    AttractorSetMode(obj, attractor_mode(p->attractor_mode));
    return 0;
}

int SMeshBall(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(MeshBallNodeObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, "Base|AG|GFX|MMBall|SMeshBall", SMeshBall, CRO_KIND_GFX, nullptr);
    obj->destroy = GFX_destroy;
    obj->size = GFX_size;
    MMBallInit(obj);
    SD_Struct* node = take_node(param);
    // Only the node and the texture transform are set here; none of the primitive's values are
    // read.
    reinterpret_cast<MeshBallNodeObject*>(obj)->node = node;
    if (node)
        SD_obj_apply_texture_transform(obj, node);
    return 0;
}
