/*
 * Reads and writes the birth record of age-carrying objects and maps it onto entries of a node's
 * heap. emb_age_mark stamps a number and the scene time. emb_age_lookup finds the nearest marked
 * ancestor, and emb_age_entry inserts its entry, recursing up through further marked ancestors so
 * each level lands in its parent entry's sub-heap. emb_age_since and emb_age_first then read from
 * that entry.
 */
#include "generate/embedded_age.h"

#include "devices/heap.h"
#include "generate/rebuild.h"
#include "generate/state.h"
#include "runtime/formula.h"

EMB_Age* emb_age_record(cro_object* obj)
{
    return obj && (obj->user & SD_OBJ_AGE) ? &reinterpret_cast<EMB_Object*>(obj)->age : nullptr;
}

void emb_age_mark(cro_object* obj, int number)
{
    // No flag check here: the write is what marks a fresh object, and the cast relies on the
    // EMB_Object layout.
    EMB_Age* a = &reinterpret_cast<EMB_Object*>(obj)->age;
    a->number = number;
    a->time = static_cast<float>(SF_scene_time);
    SD_obj_set_flags(obj, SD_OBJ_AGE);
}

cro_object* emb_age_owner(cro_object* obj)
{
    for (cro_object* o = obj ? obj->parent : nullptr; o; o = o->parent)
        if (o->user & SD_OBJ_AGE)
            return o;
    return nullptr;
}

SD_HeapEntry* emb_age_entry(cro_object* obj, SD_Heap* heap)
{
    const EMB_Age* a = emb_age_record(obj);
    if (!a || !heap || a->number < 1)
        return nullptr;
    if (cro_object* up = emb_age_owner(obj)) {
        SD_HeapEntry* e = emb_age_entry(up, heap);
        if (!e)
            return nullptr;
        if (!e->subtree && !(e->subtree = SD_heap_new()))
            return nullptr;
        heap = e->subtree;
    }
    return SD_heap_insert(heap, a->time, a->number);
}

SD_HeapEntry* emb_age_lookup(cro_object* obj, SD_Heap* heap)
{
    const svGlobalState* s = SD_global;
    if (!s || !s->queueMode || s->busy)
        return nullptr;
    cro_object* owner = emb_age_owner(obj);
    return owner ? emb_age_entry(owner, heap) : nullptr;
}

double emb_age_since(cro_object*, SD_HeapEntry* entry)
{
    if (!entry)
        return SF_scene_time;
    // The key is lowered to the current time first, so the age is never negative; key 5 at time 3
    // becomes 3 and gives 0.
    if (entry->key > SF_scene_time)
        entry->key = static_cast<float>(SF_scene_time);
    return SF_scene_time - entry->key;
}

double emb_age_first(cro_object*, SD_HeapEntry* entry, double x)
{
    if (!entry)
        return x;
    // -1 marks an unset value, so the first x seen sticks.
    if (entry->value == -1.0f)
        entry->value = static_cast<float>(x);
    return entry->value;
}
