#pragma once
// Walks of the view over trees that contain registered scenes: a
// reference shows its target's children at its own place, and a target is
// locked while a walk is inside it, so that a scene that leads back to
// itself is entered once and every walk ends.
#include "runtime/object.h"
#include "runtime/scene_registry.h"

#include <vector>

// Pre-order walk of root's subtree (no recursion along chains). enter(o)
// does the work at o and returns whether to go below it; leave(o) follows
// every enter. At a reference whose target find(ref) gives and SceneLock
// takes, through(ref, target, walk) runs, where walk() walks the target's
// children the same way; the target is unlocked afterwards. A source scene
// is locked while its children are walked and they are skipped when it is
// in use already.
template <typename Find, typename Enter, typename Leave, typename Through>
void SceneTreeWalk(cro_object* root, Find&& find, Enter&& enter, Leave&& leave, Through&& through)
{
    std::vector<bool> locked;
    cro_walk(
        root,
        [&](cro_object* o) {
            bool below = enter(o);
            bool lock = false;
            SceneObject* s = SceneGet(o);
            if (below && s) {
                if (s->reg_flags & REG_REFERENCE) {
                    cro_object* target = find(o);
                    if (target && SceneLock(target)) {
                        through(o, target, [&] {
                            for (int i = 0; i < target->child_count; ++i)
                                if (cro_object* c = target->children[i].child)
                                    SceneTreeWalk(c, find, enter, leave, through);
                        });
                        SceneUnlock(target);
                    }
                } else if (s->reg_flags & REG_SOURCE) {
                    lock = SceneLock(o) != 0;
                    below = lock;
                }
            }
            locked.push_back(lock);
            return below;
        },
        [&](cro_object* o) {
            if (locked.back())
                SceneUnlock(o);
            locked.pop_back();
            leave(o);
        });
}

// The reference's target in the registry of the tree's root.
cro_object* SceneTargetInRoot(cro_object* ref);
// Where a reference shows its target's children: the reference's placement
// after the target's own placement is undone, inside the carried one (NULL
// for none). out: 16 floats.
void SceneReferencePlacement(cro_object* ref, cro_object* target, const float* carried, float* out);
// The reference's target by name (the registry root when one is set).
cro_object* SceneTargetByName(cro_object* ref);

// What the geometry pass does at a scene object with the accumulated
// matrix m: an animated source's pending step starts its track, and with
// register set every scene's registration takes the placement (m itself
// is not changed).
void SceneGeometryStep(cro_object* obj, const float* m, bool register_placements);
