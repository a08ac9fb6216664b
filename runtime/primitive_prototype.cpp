/*
 * Keeps one shared prototype object per basic shape in a table indexed by Proto.
 * PrimitiveClassesInit creates each missing prototype through its class function. That class
 * function marks the object kept, records it in the table and installs an expand callback, which
 * later gives the prototype a single unit-size shape child of the matching class. The Prototype
 * getters return these objects. The PrototypeAttach functions append a child slot to another
 * object that points at the shared prototype itself. An optional draw-tree hook, set before init,
 * is called on each prototype that init creates.
 */
#include "runtime/primitive.h"

#include "runtime/class_build.h"
#include "runtime/memory.h"

namespace {

// Indices into g_prototypes; this order must match the class list in PrimitiveClassesInit, and
// kProtoCount sizes both.
enum Proto { kBox, kSimpleBox, kSquare, kCircle, kSphere, kCylinder, kCone, kProtoCount };

cro_object* g_prototypes[kProtoCount];
// Only prototypes created after PrimitiveDrawTreeHookSet has run are passed to this hook.
PrimitiveDrawTreeFn g_draw_tree = nullptr;

// Shared body of the seven class functions below.
int proto_class(cro_object* obj, int value, cro_object* parent, Proto which, const char* path, cro_class_fn cls,
                short (*expand)(cro_object*))
{
    // With a null obj this answers the allocation query: the object size when value is 0,
    // otherwise CRO_ALLOC_HEAP.
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(cro_object)) : CRO_ALLOC_HEAP;
    // Kept, since attach hands out pointers to this object.
    obj->flags |= CRO_FLAG_KEEP;
    ClassHeaderSet(obj, value, parent, path, cls, 0, expand);
    // Lets the getters and attach find the object; building the same class again replaces the
    // entry.
    g_prototypes[which] = obj;
    return 0;
}

// The one unit-size shape below a prototype, made once.
short proto_expand(cro_object* obj, cro_class_fn shape, void* param)
{
    obj->flags &= static_cast<uint16_t>(~CRO_FLAG_PENDING);
    // A later expand finds the child already there, so the prototype never gets a second shape.
    // The caller built param before the call, so it is freed here when it goes unused.
    if (obj->child_count == 0) {
        const ClassChildSpec spec = {shape, 2, nullptr, param};
        ClassChildrenCreate(obj, &spec, 1);
    } else {
        Mem_free(param);
    }
    return 0;
}

// Each wrapper builds its parameter block before proto_expand runs, so proto_expand always uses or
// frees it.
short PBoxExpand(cro_object* obj) { return proto_expand(obj, Box, PrimBoxParam(1, 1, 1, 1)); }
short PSimpleBoxExpand(cro_object* obj) { return proto_expand(obj, SimpleBox, PrimSimpleBoxParam(1, 1, 1, 1)); }
short PSquareExpand(cro_object* obj) { return proto_expand(obj, Square, NewParam3(1, 1, 1)); }
short PCircleExpand(cro_object* obj) { return proto_expand(obj, Circle, PrimCircleParam(0.5, 1)); }
short PSphereExpand(cro_object* obj) { return proto_expand(obj, Sphere, PrimSphereParam(0.5, 1)); }
short PCylinderExpand(cro_object* obj) { return proto_expand(obj, Cylinder, PrimCylinderParam(1, 0.5, 1)); }
short PConeExpand(cro_object* obj) { return proto_expand(obj, Cone, PrimConeParam(1, 0.5, 1)); }

// Returns 0 without change when obj is null or the prototype is not made yet. Otherwise it appends
// one slot that copies the prototype's class function and value, so the slot describes the shared
// object.
int attach(cro_object* obj, Proto which)
{
    cro_object* proto = g_prototypes[which];
    if (!proto || !obj)
        return 0;
    cro_child* slot = cro_children_add(obj, 1);
    slot->child = proto;
    slot->class_fn = proto->class_fn;
    slot->value = proto->value;
    return 1;
}

} // namespace

int PBox(cro_object* obj, int value, cro_object* parent, void*)
{
    return proto_class(obj, value, parent, kBox, "Base|PBox", PBox, PBoxExpand);
}
int PSimpleBox(cro_object* obj, int value, cro_object* parent, void*)
{
    return proto_class(obj, value, parent, kSimpleBox, "Base|PSimpleBox", PSimpleBox, PSimpleBoxExpand);
}
int PSquare(cro_object* obj, int value, cro_object* parent, void*)
{
    return proto_class(obj, value, parent, kSquare, "Base|PSquare", PSquare, PSquareExpand);
}
int PCircle(cro_object* obj, int value, cro_object* parent, void*)
{
    return proto_class(obj, value, parent, kCircle, "Base|PCircle", PCircle, PCircleExpand);
}
int PSphere(cro_object* obj, int value, cro_object* parent, void*)
{
    return proto_class(obj, value, parent, kSphere, "Base|PSphere", PSphere, PSphereExpand);
}
int PCylinder(cro_object* obj, int value, cro_object* parent, void*)
{
    return proto_class(obj, value, parent, kCylinder, "Base|PCylinder", PCylinder, PCylinderExpand);
}
int PCone(cro_object* obj, int value, cro_object* parent, void*)
{
    return proto_class(obj, value, parent, kCone, "Base|PCone", PCone, PConeExpand);
}

void PrimitiveDrawTreeHookSet(PrimitiveDrawTreeFn fn)
{
    g_draw_tree = fn;
}

void PrimitiveClassesInit()
{
    // Must list the classes in Proto order.
    static const cro_class_fn classes[kProtoCount] = {PBox, PSimpleBox, PSquare, PCircle, PSphere, PCylinder, PCone};
    for (int i = 0; i < kProtoCount; ++i) {
        if (g_prototypes[i])
            continue; // made once, kept for the run
        cro_object* proto = cro_object_create(classes[i]);
        g_prototypes[i] = proto;
        if (g_draw_tree)
            g_draw_tree(proto);
    }
}

// These getters return null until PrimitiveClassesInit has made the prototype.
cro_object* PrototypeBox() { return g_prototypes[kBox]; }
cro_object* PrototypeSimpleBox() { return g_prototypes[kSimpleBox]; }
cro_object* PrototypeSquare() { return g_prototypes[kSquare]; }
cro_object* PrototypeCircle() { return g_prototypes[kCircle]; }
cro_object* PrototypeSphere() { return g_prototypes[kSphere]; }
cro_object* PrototypeCylinder() { return g_prototypes[kCylinder]; }
cro_object* PrototypeCone() { return g_prototypes[kCone]; }

// Each returns 1 when a slot was added, 0 otherwise.
int PrototypeAttachBox(cro_object* obj) { return attach(obj, kBox); }
int PrototypeAttachSimpleBox(cro_object* obj) { return attach(obj, kSimpleBox); }
int PrototypeAttachSquare(cro_object* obj) { return attach(obj, kSquare); }
int PrototypeAttachCircle(cro_object* obj) { return attach(obj, kCircle); }
int PrototypeAttachSphere(cro_object* obj) { return attach(obj, kSphere); }
int PrototypeAttachCylinder(cro_object* obj) { return attach(obj, kCylinder); }
int PrototypeAttachCone(cro_object* obj) { return attach(obj, kCone); }
