/*
 * Sets up the FFD and HyperPatch base objects during a rebuild. Both class functions answer a size
 * when given no object; with one, deformer_setup fills the header, deformer hooks and build params
 * and returns the node's kind record, and the class configures the deformer from it before
 * rebuilding the node's children below itself. In formula mode the three axis functions get the
 * object itself as their argument, and ffd_axis_value reads the record's formulas each time the
 * deformer calls them.
 */
#include "generate/ffd.h"

#include "generate/view_object.h"
#include "model/compound_param.h"
#include "model/deform_records.h"
#include "model/node.h"
#include "runtime/class_build.h"
#include "runtime/formula3d.h"
#include "runtime/memory.h"
#include "runtime/point_list.h"

namespace {

// The Bezier box reads the eight corners and the six face points.
constexpr int kBoxPoints = 14;

// Header, deformer, block and kind record of a base object; the record, or
// null without a block or a node of the kind.
template <typename Obj, typename Rec>
const Rec* deformer_setup(cro_object* obj, int value, cro_object* parent, const char* path, cro_class_fn cls,
                          void* param, int type_code)
{
    // The header and hooks are set before any check, so an object without a usable record is still
    // an inert deformer.
    ClassHeaderSet(obj, value, parent, path, cls, CRO_KIND_GFX | CRO_KIND_FFD, nullptr);
    obj->destroy = FFDDestroy;
    obj->size = FFDSize;
    FFDInit(obj);
    if (!param)
        return nullptr;
    auto* o = reinterpret_cast<Obj*>(obj);
    ClassParamTake(&o->p, param);
    // A node of another kind code, or one without a kind record, leaves record unset; the caller
    // then returns 0 without rebuilding children.
    if (!o->p.node || o->p.node->type_code != type_code || !o->p.node->type_record)
        return nullptr;
    o->record = static_cast<const Rec*>(o->p.node->type_record);
    return o->record;
}

// Binds the axis number at compile time so each axis gets its own plain function pointer.
template <int Axis>
double axis_fn(double x, double y, double z, void* base)
{
    return ffd_axis_value(Axis, x, y, z, base);
}

} // namespace

int ffd_mode(const SD_FFD* r)
{
    int mode;
    // Bezier takes precedence over flag2: with both set the mode is ON|BEZIER, not ATTRACTOR.
    if (r->field.bezier)
        mode = SD_DEFORM_ON | SD_DEFORM_BEZIER;
    else if (r->field.flag2)
        mode = SD_DEFORM_ATTRACTOR;
    else
        mode = SD_DEFORM_ON;
    if (r->deform_points)
        mode |= SD_DEFORM_POINTS;
    if (r->separator)
        mode |= SD_DEFORM_SEPARATOR;
    return mode;
}

int hpatch_mode(const SD_HyperPatch* r)
{
    // A HyperPatch is always on and in lattice mode; only the points and separator bits vary.
    int mode = SD_DEFORM_ON | SD_DEFORM_PATCH;
    if (r->deform_points)
        mode |= SD_DEFORM_POINTS;
    if (r->separator)
        mode |= SD_DEFORM_SEPARATOR;
    return mode;
}

double ffd_axis_value(int axis, double x, double y, double z, void* base)
{
    const double own = axis == 0 ? x : axis == 1 ? y : z;
    auto* o = static_cast<FFDBaseObject*>(base);
    if (!o || !o->record)
        return own;
    // The formula's time and iteration are the FFD's.
    SD_obj_frame_globals(&o->ffd.base);
    const SD_FormulaField& f = o->record->field;
    SF3D_func* func = axis == 0 ? f.func_x : axis == 1 ? f.func_y : f.func_z;
    if (!func)
        return own;
    // The formula works on the cube centred at the origin: x 0.75 reaches it as 0.25, and an
    // answer of 0 comes back as 0.5.
    return SF3D_func_eval(x - 0.5, y - 0.5, z - 0.5, func) + 0.5;
}

int FFDBase(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(FFDBaseObject)) : CRO_ALLOC_ARENA;
    const SD_FFD* r = deformer_setup<FFDBaseObject, SD_FFD>(obj, value, parent, "Base|AG|GFX|FFD|SFFD|FFDBase",
                                                            FFDBase, param, 6);
    if (!r)
        return 0;
    auto* o = reinterpret_cast<FFDBaseObject*>(obj);
    const int mode = ffd_mode(r);
    // The flags go in first; the box or axis functions below depend on the mode chosen.
    FFDSetFlags(obj, mode); // the Bezier box installs its own functions
    if (mode & SD_DEFORM_BEZIER) {
        // Too few patch points leave the box at rest.
        if (r->field.patch && r->field.patch->count >= kBoxPoints)
            FFDSetBox(obj, r->field.patch->points);
    } else if (!(mode & SD_DEFORM_ATTRACTOR)) {
        FFDSetFuncX(obj, axis_fn<0>);
        FFDSetFuncY(obj, axis_fn<1>);
        FFDSetFuncZ(obj, axis_fn<2>);
        // Each axis function gets the object as its argument, which ffd_axis_value reads back as
        // its base.
        FFDSetArgX(obj, o);
        FFDSetArgY(obj, o);
        FFDSetArgZ(obj, o);
    }
    // The children are rebuilt only after the deformer is configured, so they are built below a
    // set-up deformer.
    SD_rebuild_children(obj, o->p.node, o->p.value, o->p.frame);
    return 0;
}

int HPatchBase(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(HPatchBaseObject)) : CRO_ALLOC_ARENA;
    const SD_HyperPatch* r = deformer_setup<HPatchBaseObject, SD_HyperPatch>(
        obj, value, parent, "Base|AG|GFX|FFD|SHPatch|HPatchBase", HPatchBase, param, 7);
    if (!r)
        return 0;
    auto* o = reinterpret_cast<HPatchBaseObject*>(obj);
    // Degree and lattice come from the record before the mode flags are set.
    HPatchSetDegree(obj, r->basis[0].value);
    HPatchSetPoints(obj, r->lattice);
    FFDSetFlags(obj, hpatch_mode(r));
    SD_rebuild_children(obj, o->p.node, o->p.value, o->p.frame);
    return 0;
}
