/*
 * Finds the object a scene reference names, either in its root's registry or by name search, and
 * does one object's step of a geometry walk.
 */
#include "view/scene_walk.h"

#include "runtime/matrix.h"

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
    // Needs both flags and a non-zero index: index 4 sets start 5, then index 0 stops later calls
    // from repeating it.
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
