// The point sets of the component records: each keeps its record's count
// value and dependent arrays in step with the edited points.
#include "facade/point_sets.h"

#include "model/compound_param.h"
#include "model/deform_records.h"
#include "model/horn_record.h"
#include "model/leaf_records.h"
#include "model/primitive.h"
#include "model/revo_record.h"
#include "model/tree_record.h"
#include "report/report.h"
#include "runtime/memory.h"
#include "runtime/point_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Outline resets use the editors' single-precision angles.
constexpr double kQuarterTurn = 1.5707964f;
constexpr double kHalfTurn = 3.1415927f;

// Adapts a record's typed resize function to the int(*)(void*) that svRecordKnotPointStruct
// stores. One base class thus serves horns, trees, leaves and revos, and the record is cast back
// to R before the call.
template <class R, int (*Resize)(R*)>
int resize_as(void* record)
{
    return Resize(static_cast<R*>(record));
}

// A zeroed control-point set that owns no lists; the profile and HyperPatch classes point it at
// the record's lists and free only this struct.
SD_ControlPoints* new_view() { return static_cast<SD_ControlPoints*>(Mem_calloc(1, sizeof(SD_ControlPoints))); }

// On a null primitive the view stays empty; a failed allocation gives null to svPointStruct.
SD_ControlPoints* profile_view(SD_Primitive* p)
{
    SD_ControlPoints* v = new_view();
    if (v && p)
        v->points = p->profile;
    return v;
}

} // namespace

// ---------------------------------------------------------------- knot and shape sets

svRecordKnotPointStruct::svRecordKnotPointStruct(SD_ControlPoints* set, int32_t* count_value,
                                                 int (*resize_record)(void*), void* record)
    : svPointStruct(set, true), owner_(record), count_value_(count_value), resize_record_(resize_record)
{
}

// The count value is written before the record's resize runs, because the record sizes its lists
// from it. The flags then follow the count the set has afterwards, taking 0 for a negative count.
bool svRecordKnotPointStruct::resize(int n)
{
    *count_value_ = n;
    const bool ok = resize_record_(owner_) != 0;
    clearFlags(std::max(count(), 0));
    return ok;
}

// After an in-place edit the record's count follows the set, the reverse of resize().
void svRecordKnotPointStruct::changed()
{
    const int n = std::max(count(), 0);
    *count_value_ = n;
    resizeFlags(n);
}

svHornKnotPointStruct::svHornKnotPointStruct(SD_Horn* horn)
    : svRecordKnotPointStruct(&horn->knots, &horn->knot_count[0].value, resize_as<SD_Horn, SD_horn_default_spline>,
                              horn)
{
}

void svRecordKnotPointStruct::resetSpline()
{
    // Without lists the record's resize makes its default spline.
    SD_ControlPoints* s = controlPoints();
    Points_free(s->points);
    Points_free(s->rest);
    s->points = s->rest = nullptr;
    resize(3);
    // Saving after the rebuild makes the default lists the undo state.
    saveUndoState();
}

// The lists are resized to n before SD_cpset_fill writes each point from at(t, p).
void svRecordKnotPointStruct::resetOutline(int n, void (*at)(double t, float* p))
{
    resize(n);
    SD_cpset_fill(controlPoints(), at);
    saveUndoState();
}

void svHornKnotPointStruct::reset() { resetSpline(); }

svHornShapeKnotPointStruct::svHornShapeKnotPointStruct(SD_Horn* horn)
    : svRecordKnotPointStruct(&horn->shape_knots, &horn->shape_knot_count[0].value,
                              resize_as<SD_Horn, SD_horn_resize_profile>, horn)
{
}

void svHornShapeKnotPointStruct::reset()
{
    // For t from 0 to 1, x = cos(t·π/2) falls from 1 to 0 while y = 2t−1 rises from -1 to 1.
    resetOutline(3, [](double t, float* p) {
        p[0] = static_cast<float>(std::cos(t * kQuarterTurn));
        p[1] = static_cast<float>(2 * t - 1);
        p[2] = 0;
    });
}

svTreeKnotPointStruct::svTreeKnotPointStruct(SD_Tree* tree)
    : svRecordKnotPointStruct(&tree->knots, &tree->knot_count[0].value, resize_as<SD_Tree, SD_tree_default_spline>,
                              tree)
{
}

void svTreeKnotPointStruct::reset() { resetSpline(); }

svLeafShapeKnotPointStruct::svLeafShapeKnotPointStruct(SD_Leaf* leaf)
    : svRecordKnotPointStruct(&leaf->shape_knots, &leaf->shape_knot_count[0].value,
                              resize_as<SD_Leaf, SD_leaf_resize_points>, leaf)
{
}

void svLeafShapeKnotPointStruct::reset()
{
    // x = cos(tπ − π/2) is 0 at t = 0 and t = 1 and 1 at t = 0.5, so for t in 0..1 the outline is
    // widest midway and meets the axis at y = -1 and y = 1.
    resetOutline(6, [](double t, float* p) {
        p[0] = static_cast<float>(std::cos(t * kHalfTurn - kQuarterTurn));
        p[1] = static_cast<float>(2 * t - 1);
        p[2] = 0;
    });
}

// The revo's count lives in its points value.
svRevoShapeKnotPointStruct::svRevoShapeKnotPointStruct(SD_Revo* revo)
    : svRecordKnotPointStruct(&revo->shape_knots, &revo->points[0].value, resize_as<SD_Revo, SD_revo_resize_profile>,
                              revo)
{
}

void svRevoShapeKnotPointStruct::reset()
{
    // The record's default profile is then written into the five-point lists.
    resize(5);
    SD_revo_default_profile(record());
    saveUndoState();
}

// ---------------------------------------------------------------- primitive profile

svProfilPointStruct::svProfilPointStruct(SD_Primitive* primitive)
    : svPointStruct(profile_view(primitive), true), primitive_(primitive), view_(controlPoints())
{
}

// Frees only the view; the profile list stays with the primitive.
svProfilPointStruct::~svProfilPointStruct() { Mem_free(view_); }

// The record's own operations may make a missing profile: look again.
void svProfilPointStruct::rebind()
{
    if (view_)
        view_->points = primitive_->profile;
}

bool svProfilPointStruct::resize(int n)
{
    // The count comes first, because SD_primitive_prepare_points builds the lists from it and may
    // replace the profile; rebind() therefore runs before the flags are cleared.
    primitive_->points[0].value = n;
    const bool ok = SD_primitive_prepare_points(primitive_) != 0;
    rebind();
    clearFlags(std::max(count(), 0));
    return ok;
}

void svProfilPointStruct::reset()
{
    // Only a primitive with one of these bits set gets default points; otherwise nothing changes
    // and no undo state is saved.
    if (!(primitive_->profile_flags & (SD_PROFILE_APPLY | SD_PROFILE_APPLY_3D | 4)))
        return;
    SD_primitive_default_points(primitive_);
    rebind();
    clearFlags(std::max(count(), 0));
    saveUndoState();
}

void svProfilPointStruct::changed()
{
    // An assign may have given the view a list the record did not hold yet.
    if (view_)
        primitive_->profile = view_->points;
    const int n = std::max(count(), 0);
    primitive_->points[0].value = n;
    // The point buffers are reallocated only after the new count is stored.
    SD_primitive_alloc_point_buffers(primitive_);
    resizeFlags(n);
}

// ---------------------------------------------------------------- HyperPatch lattice

svHPatchPointStruct::svHPatchPointStruct(SD_HyperPatch* patch)
    : svPointStruct(nullptr, true), patch_(patch), view_(new_view()), grid_at_open_(patch->basis[0].value)
{
    // The view holds the lattice and offsets before bind(), so the saved undo state is the opening
    // lattice, and grid_at_open_ keeps the opening Basis for revert().
    rebind();
    Report_out("svHPatchPointStruct set\n");
    bind(view_);
    saveUndoState();
}

// Frees only the view; the lattice and offsets stay with the patch.
svHPatchPointStruct::~svHPatchPointStruct() { Mem_free(view_); }

void svHPatchPointStruct::rebind()
{
    if (!view_)
        return;
    // The offsets travel as the set's rest list beside the lattice points.
    view_->points = patch_->lattice;
    view_->rest = patch_->offsets;
}

void svHPatchPointStruct::assign(const svPointStruct& other)
{
    if (&other == this)
        return;
    // The other set's points are copied; with no points, or a failed copy, the patch stays
    // unchanged.
    PointList* copy = other.controlPoints() && other.controlPoints()->points
                          ? Points_copy(other.controlPoints()->points)
                          : nullptr;
    if (!copy)
        return;
    // A copy whose count matches the offsets replaces the lattice directly. Otherwise
    // SD_hpatch_put_lattice takes it, and on failure the copy is freed and nothing else changes.
    if (patch_->offsets && patch_->offsets->count == copy->count) {
        Points_free(patch_->lattice);
        patch_->lattice = copy;
    } else if (!SD_hpatch_put_lattice(patch_, copy)) {
        Points_free(copy);
        return;
    }
    // The deformers index the lattice by the Basis: a lattice of another
    // size (undo across a dimension change) brings its Basis back with it.
    for (int n = 1; n <= 4; ++n)
        if (SD_hpatch_lattice_size(n) == copy->count)
            patch_->basis[0].value = n;
    rebind();
    // The flags come from the other set along with its points.
    flags_ = other.flags();
}

void svHPatchPointStruct::reset()
{
    SD_hpatch_reset_lattice(patch_);
    rebind();
    clearFlags(std::max(count(), 0));
    saveUndoState();
}

void svHPatchPointStruct::revert()
{
    // The opening Basis and a lattice of its size come back first, so that the backup, if any, is
    // assigned onto a matching grid.
    patch_->basis[0].value = grid_at_open_;
    SD_hpatch_resize_lattice(patch_);
    rebind();
    if (backup_)
        assign(*backup_);
}

// The Basis value, which the lattice layout follows.
int svHPatchPointStruct::gridSize() const { return patch_->basis[0].value; }

bool svHPatchPointStruct::setDimension(int n)
{
    const int32_t old = patch_->basis[0].value;
    patch_->basis[0].value = n;
    // On failure the old Basis is put back, so Basis and lattice stay in step and the flags are
    // untouched.
    if (!SD_hpatch_resize_lattice(patch_)) {
        patch_->basis[0].value = old;
        return false;
    }
    rebind();
    clearFlags(std::max(count(), 0));
    return true;
}

float* svHPatchPointStruct::point(int i, int j, int k) const
{
    // The lattice has i varying fastest. Example: gridSize 3 gives side 4, and point (1,2,3) is
    // index 1 + 2·4 + 3·16 = 57.
    const int side = gridSize() + 1;
    return point(i + j * side + k * side * side);
}
