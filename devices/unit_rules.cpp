/*
 * Compiles rule texts down the chain from unit list to unit to entity to key sequence. Each level
 * gives 1 for a non-null record, and the result of SD_keyseq_compile_rules is ignored.
 */
#include "devices/unit_rules.h"

#include "devices/keyseq_rules.h"
#include "model/unit.h"

int SD_entity_compile_rules(SD_Entity* entity)
{
    if (!entity || !entity->seq)
        return 0;
    SD_keyseq_compile_rules(entity->seq);
    return 1;
}

int SD_unit_compile_rules(SD_Unit* unit)
{
    if (!unit)
        return 0;
    // A null entity in the array only makes that call return 0, and the loop goes on.
    for (int32_t i = 0; i < unit->count; ++i)
        SD_entity_compile_rules(unit->entities[i]);
    return 1;
}

int SD_unitlist_compile_rules(SD_UnitList* list)
{
    if (!list)
        return 0;
    for (int32_t i = 0; i < list->count; ++i)
        SD_unit_compile_rules(list->units[i]);
    return 1;
}
