#pragma once
// Ages of embedded children: the numbered children that generators build
// (Horn ribs, Hydra and Wreath copies, PhiBall children, branches) keep
// their birth number and the key time they were built at, so that an
// Instance built below one of them can play from that child's birth.
//
// Every object that carries the record starts with the GFX layout
// (cro_object, GFX_ext pointer) followed by EMB_Age, and has the flag
// SD_OBJ_AGE set; the record is written anew with every rebuild.
//
// The ages themselves live across frames in a node's heap (devices/heap.h):
// entry n belongs to birth number n, with one sub-heap level per level of
// embedding. An entry's time only ever goes down (to the earliest key time
// it was seen at); its first value is set once.
#include "runtime/object.h"

#include <cstdint>

struct GFX_ext;
struct SD_Heap;
struct SD_HeapEntry;

struct EMB_Age {
    int32_t number; // birth number, from 1
    float time;     // ftime when built
};

// The record layout every age-carrying class begins with.
struct EMB_Object {
    cro_object base;
    GFX_ext* gfx;
    EMB_Age age;
};

// The record of an object flagged SD_OBJ_AGE, else null.
EMB_Age* emb_age_record(cro_object* obj);
// Writes number and the current ftime, and sets the flag.
void emb_age_mark(cro_object* obj, int number);
// The nearest age-marked ancestor (from the parent up), or null.
cro_object* emb_age_owner(cro_object* obj);
// The object's entry, made along the path of its age-marked ancestors when
// missing; null for a birth number below 1.
SD_HeapEntry* emb_age_entry(cro_object* obj, SD_Heap* heap);
// The entry of the nearest age-marked ancestor; null outside the queue
// mode, while busy, or without such an ancestor.
SD_HeapEntry* emb_age_lookup(cro_object* obj, SD_Heap* heap);
// ftime minus the entry's time, the time first lowered to ftime; ftime
// without an entry.
double emb_age_since(cro_object* obj, SD_HeapEntry* entry);
// The entry's first value, x when it is unset; x without an entry.
double emb_age_first(cro_object* obj, SD_HeapEntry* entry, double x);
