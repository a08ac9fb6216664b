#pragma once
// Compiling the rule texts of a whole animation: every entity's key
// sequence (devices/keyseq_rules.h), for one entity, one unit or the list.
struct SD_Entity;
struct SD_Unit;
struct SD_UnitList;

// 0 for a null record or an entity without a sequence, else 1.
int SD_entity_compile_rules(SD_Entity* entity);
int SD_unit_compile_rules(SD_Unit* unit);
int SD_unitlist_compile_rules(SD_UnitList* list);
