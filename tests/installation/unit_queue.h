#pragma once
// A queue of default units (each with one entity whose model holds only
// "Root") made the state record's current queue, for tests of what selects
// and plays units; and the state pointed away from it before it is freed.
#include "generate/state.h"
#include "model/start_tables.h"
#include "model/unit.h"

namespace unit_queue {

// The state record (made on first use) showing a new queue of n units, the
// first current.
inline SD_UnitList* make_current(int n)
{
    SD_tables_create();
    svGlobalState* s = SD_state_create();
    SD_UnitList* queue = SD_unitlist_new();
    for (int i = 1; i < n; ++i)
        SD_unitlist_add_unit(queue, SD_unit_create_default());
    s->queue = queue;
    SD_set_unit(SD_unitlist_at(queue, 0));
    return queue;
}

inline void release(SD_UnitList* queue)
{
    if (svGlobalState* s = SD_global) {
        s->queue = nullptr;
        s->unit = nullptr;
        s->entity = nullptr;
        s->keySequence = nullptr;
        s->numberedUnit = nullptr;
        SD_set_scene(nullptr);
    }
    SD_unitlist_free(queue);
}

} // namespace unit_queue
