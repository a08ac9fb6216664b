// The component-type records of the eighteen kinds behind one table, so that
// the node's operations dispatch by type code.
#include "model/camera_record.h"
#include "model/deform_records.h"
#include "model/horn_record.h"
#include "model/leaf_records.h"
#include "model/mesh_records.h"
#include "model/node.h"
#include "model/revo_record.h"
#include "model/script_record.h"
#include "model/tree_record.h"
#include "model/value_records.h"
#include "runtime/memory.h"

#include <cstring>

namespace {

// The family of one kind seen through untyped records.
template <class T, T* (*New)(), T* (*Copy)(const T*), int (*Free)(T*)>
constexpr SD_KindOps life()
{
    // Builds an entry whose three life-cycle pointers are captureless lambdas that cast the
    // untyped record back to T and call the typed function. The interpolate, set_sample and
    // take_over pointers are left null.
    return {[]() -> void* { return New(); },
            [](const void* r) -> void* { return Copy(static_cast<const T*>(r)); },
            [](void* r) { return Free(static_cast<T*>(r)); }, nullptr, nullptr, nullptr};
}

// Starts from the life-cycle entry and fills the remaining three pointers. Each lambda casts the
// first argument to T and passes the rest through unchanged.
template <class T, T* (*New)(), T* (*Copy)(const T*), int (*Free)(T*),
          int (*Interp)(T*, void* const*, const float*, int, int, int), int (*Sample)(T*, int),
          int (*Take)(T*, void* const*, int)>
constexpr SD_KindOps family()
{
    SD_KindOps ops = life<T, New, Copy, Free>();
    ops.interpolate = [](void* r, void* const* keys, const float* times, int count, int n, int clamp) {
        return Interp(static_cast<T*>(r), keys, times, count, n, clamp);
    };
    ops.set_sample = [](void* r, int index) { return Sample(static_cast<T*>(r), index); };
    ops.take_over = [](void* s, void* const* targets, int count) { return Take(static_cast<T*>(s), targets, count); };
    return ops;
}

// Picks the six functions by prefix. For example, FAMILY(SD_Horn, horn) uses SD_horn_new,
// SD_horn_copy, SD_horn_free, SD_horn_interpolate, SD_horn_set_sample and SD_horn_take_over.
#define FAMILY(T, p) \
    family<T, SD_##p##_new, SD_##p##_copy, SD_##p##_free, SD_##p##_interpolate, SD_##p##_set_sample, \
           SD_##p##_take_over>()

// Only interpolation is dropped. Sample and take-over stay, so Import and Prune still answer those
// calls.
SD_KindOps with_no_interpolation(SD_KindOps ops)
{
    ops.interpolate = nullptr;
    return ops;
}

// By type code - 1. Simple has no interpolation, sample or take-over of its
// own; Import and Prune interpolate nothing.
const SD_KindOps kOps[SD_TYPE_COUNT] = {
    life<SD_Simple, SD_simple_new, SD_simple_copy, SD_simple_free>(),
    FAMILY(SD_Horn, horn),
    FAMILY(SD_Hydra, hydra),
    FAMILY(SD_Wreath, wreath),
    FAMILY(SD_MetaMesh, metamesh),
    FAMILY(SD_FFD, ffd),
    FAMILY(SD_HyperPatch, hpatch),
    FAMILY(SD_World, world),
    FAMILY(SD_Tree, tree),
    FAMILY(SD_Instance, instance),
    FAMILY(SD_PhiBall, phiball),
    FAMILY(SD_Leaf, leaf),
    FAMILY(SD_Leaf_Heart, leafheart),
    FAMILY(SD_Camera, camera),
    FAMILY(SD_Revo, revo),
    with_no_interpolation(FAMILY(SD_Import, import)),
    FAMILY(SD_Script, script),
    with_no_interpolation(FAMILY(SD_Prune, prune)),
};

} // namespace

// Codes outside 1..SD_TYPE_COUNT give null. Code 1 maps to kOps[0], the Simple entry, so table
// order must follow the type codes.
const SD_KindOps* SD_kind_ops(int code)
{
    if (code < 1 || code > SD_TYPE_COUNT)
        return nullptr;
    return &kOps[code - 1];
}

void SD_typerec_free(void* record)
{
    SD_typerec_free_hinted(record, 0);
}

// The code is read from the record's own bytes. A record whose code matches no kind gets a plain
// Mem_free instead of its kind's release, and a null record is ignored.
void SD_typerec_free_hinted(void* record, int hint)
{
    if (!record)
        return;
    const SD_KindOps* ops = SD_kind_ops(SD_type_code_hinted(static_cast<const char*>(record), hint));
    if (ops)
        ops->release(record);
    else
        Mem_free(record);
}

// Only Horn (ribs), Tree (branches), MetaMesh (knots) and Prune (prunes) have a type list. A null
// node, a missing record or any other kind gives null, and the table code treats this list as a
// second list of children.
SD_NameList* SD_node_type_list(const SD_Struct* node)
{
    if (!node || !node->type_record)
        return nullptr;
    switch (node->type_code) {
    case SD_TYPE_HORN: return static_cast<SD_Horn*>(node->type_record)->ribs;
    case SD_TYPE_TREE: return static_cast<SD_Tree*>(node->type_record)->branches;
    case SD_TYPE_METAMESH: return static_cast<SD_MetaMesh*>(node->type_record)->knots;
    case SD_TYPE_PRUNE: return static_cast<SD_Prune*>(node->type_record)->prunes;
    }
    return nullptr;
}
