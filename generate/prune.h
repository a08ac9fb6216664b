#pragma once
// Prune: a pruning volume, the unit shape of the node's primitive under the
// node's and the primitive's transforms. Trees built below it test their
// points with prune_hit against the current pruning object, which points at
// the Prune while its children are rebuilt (a nested Prune shadows it for
// its own subtree). Volumes of the components named in Prunes are nested in
// it and add their cuts.
//
// Life: one rebuild. The pruning object owns its list of nested pruning
// objects (Mem_*), freed by its destroy callback.
#include "runtime/object.h"

#include <cstdint>

struct SD_Struct;

// The nested pruning objects: grows by 10 entries.
struct PruneList {
    int32_t capacity;
    int32_t count;
    cro_object** items;
};
// 1, or 0 when the list cannot grow (list unchanged).
int prune_list_append(PruneList* list, cro_object* obj);
void prune_list_free(PruneList* list);

struct PruneObject {
    cro_object base;
    SD_Struct* node;
    int instance;
    int frame;
    int shape;     // the primitive's kind
    int8_t method;
    int8_t mode;   // 0 cut outside, 1 cut inside, 2 no cutting
    float world[16];   // W: the object's placement up to the enclosing volume
    float volume[16];  // V: W under the node's and the primitive's transforms
    float inverse[16]; // the test matrix
    PruneList nested;
};

cro_object* prune_current();
cro_object* prune_set_current(cro_object* obj);
// 1 when the point (in the frame of the graph's top) is cut by the object
// or one of its nested pruning objects.
int prune_hit(cro_object* obj, const float* point);
int prune_volume_test(cro_object* obj, const float* point);

int PruneBase(cro_object* obj, int value, cro_object* parent, void* param);
int DisplayPrimitiv(cro_object* obj, int value, cro_object* parent, void* param);
