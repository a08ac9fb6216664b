/*
 * Helpers the scene walks use at registered scene objects: two ways to find a reference's target,
 * the geometry pass's step at each object, and the matrix that places a target's children at a
 * reference.
 */
#include "geometry/scene_walk.h"

#include "runtime/matrix.h"
#include "runtime/node_transform.h"

cro_object* SceneTargetInRoot(cro_object* ref)
{
    return RegistryFind(cro_root_get(ref), SceneGet(ref)->name);
}

cro_object* SceneTargetByName(cro_object* ref)
{
    return SceneFindByName(ref, SceneGet(ref)->name);
}

void SceneGeometryStep(cro_object* obj, const float* m, bool register_placements)
{
    SceneObject* s = SceneGet(obj);
    if (!s)
        return;
    const uint16_t track = REG_ANIMATED | REG_SOURCE;
    // Both the animated and source bits are needed. Clearing index after the track starts at index
    // + 1 makes each pending step start only once.
    if ((s->reg_flags & track) == track && s->index != 0) {
        RegistrationSetStart(obj, s->index + 1);
        s->index = 0;
    }
    if (register_placements) {
        M4 placement;
        M4_copy(placement, m);
        RegistrationMatrix(obj, placement);
    }
}

// Where a reference shows its target's children: the reference's placement
// after the target's own placement is undone, inside the carried one.
void SceneReferencePlacement(cro_object* ref, cro_object* target, const float* carried, float* out)
{
    M4 r, s_inv, rc;
    SceneObject* rs = SceneGet(ref);
    if (rs->reg_flags & REG_MATRIX)
        M4_copy(r, rs->reg_matrix);
    else
        NodeWorldMatrix(ref, r);
    SceneObject* ts = SceneGet(target);
    if (ts && (ts->reg_flags & REG_MATRIX)) {
        M4_copy(s_inv, ts->reg_matrix);
    } else {
        M4 s;
        NodeWorldMatrix(target, s);
        M4_copy(s_inv, M4_identity);
        M4_invert_affine(s_inv, s);
    }
    // out = carried * r * s_inv, with the identity standing in for a null carried matrix.
    M4_mult_affine(rc, carried ? carried : M4_identity, r);
    M4_mult_affine(out, rc, s_inv);
}
