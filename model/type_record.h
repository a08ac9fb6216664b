#pragma once
// Component-type records: one fixed-size record per component kind, owned by
// its node, holding the parameters only that kind has. Every record begins
// with its type name (char[30]) and follows one family of operations:
//   init          type name and defaults copied from a static default record,
//                 then every parameter stamped with the record as owner
//   new / free    zero-filled allocation and init / release of all owned parts
//   copy          byte copy, then every owned part made the copy's own
//   interpolate   each animated parameter over the same record of every key
//   set_sample    each animated parameter to one precomputed sample
//   take_over     every other target takes over the source's settings
//
// A kind describes its parameters once, in a slot table (SD_RecordLayout),
// and the generic SD_record_* operations below run the family over it; a
// kind's own functions add only what no slot covers (meshes, scripts ...).
// The primitive of a node (model/primitive.h) uses the same machinery.
//
// Parameters stored as pairs (the parameter followed by a second one of the
// same kind) are one slot with SD_SLOT_PAIR: only the first member is the
// parameter; the second is copied, cleared and released with the record.
//
// Adding a kind (see model/value_records.cpp):
//   1. the record struct, type name first;
//   2. a function returning its layout: a static default record (start from
//      SD_record_named, fill pairs with SD_pair_fill and the SD_*_default
//      makers of model/param.h) and a static slot table with offsetof;
//   3. SD_RECORD_FAMILY(prefix, T, layout_fn) for the entry points, or the
//      parts of it, with the kind's own init (SD_record_new_with), copy
//      (SD_record_copy_with), free or take-over (SD_record_take_over_with)
//      where it owns or takes more than its slots, and
//      SD_record_switched_points for sets that animate only on request.
#include "model/compound_param.h"
#include "model/name_list.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Type names are under 30 characters.
constexpr int SD_TYPE_NAME_SIZE = 30;

// Component type codes.
enum {
    SD_TYPE_SIMPLE = 1,
    SD_TYPE_HORN = 2,
    SD_TYPE_HYDRA = 3,
    SD_TYPE_WREATH = 4,
    SD_TYPE_METAMESH = 5,
    SD_TYPE_FFD = 6,
    SD_TYPE_HYPERPATCH = 7,
    SD_TYPE_WORLD = 8,
    SD_TYPE_TREE = 9,
    SD_TYPE_INSTANCE = 10,
    SD_TYPE_PHIBALL = 11,
    SD_TYPE_LEAF = 12,
    SD_TYPE_LEAF_HEART = 13,
    SD_TYPE_CAMERA = 14,
    SD_TYPE_REVO = 15,
    SD_TYPE_IMPORT = 16,
    SD_TYPE_SCRIPT = 17,
    SD_TYPE_PRUNE = 18,
    SD_TYPE_COUNT = 18,
};

// One of the eighteen kinds: its type name, code and the name of its block
// in the model file (null: the kind has no block).
struct SD_TypeKind {
    const char* name;
    int16_t code;
    const char* block;
};

// The kind of a code (1..18), or null.
const SD_TypeKind* SD_type_kind(int code);
// The code of a type name, 0 for a name that matches no kind.
int SD_type_code(const char* name);
// SD_type_code, tried first on the kind of code hint (the node's own code).
int SD_type_code_hinted(const char* name, int hint);

// ---------------------------------------------------------------- slot tables

// What a slot holds.
enum SD_SlotKind : int16_t {
    SD_SLOT_IVALUE = 1,
    SD_SLOT_FVALUE,
    SD_SLOT_RANGE,
    SD_SLOT_FVEC3,
    SD_SLOT_RANGE3,
    SD_SLOT_FLATCURVE,
    SD_SLOT_CPSET,    // SD_ControlPoints; its lists are made by the kind's init
    SD_SLOT_FIELD,    // SD_FormulaField
    SD_SLOT_NAMELIST, // an owned SD_NameList pointer
};

enum : int16_t {
    SD_SLOT_PAIR = 1,     // the parameter is followed by a second one of its kind
    SD_SLOT_ANIMATED = 2, // interpolated and set to samples
    SD_SLOT_CLAMPED = 4,  // always interpolated with clamp flag 1
    // The usual animated pair, and one that is always clamped.
    SD_SLOT_PAIR_ANIMATED = SD_SLOT_PAIR | SD_SLOT_ANIMATED,
    SD_SLOT_PAIR_CLAMPED = SD_SLOT_PAIR | SD_SLOT_ANIMATED | SD_SLOT_CLAMPED,
};

// What take-over does with a slot.
enum SD_SlotTake : int16_t {
    SD_TAKE_NONE = 0,
    SD_TAKE_ADOPT,         // FValue, SD_FVec3: the source's range and shaping, own value kept
    SD_TAKE_SETTINGS,      // Range, SD_Range3: the source's settings, own values kept
    SD_TAKE_REPLACE,       // FValue, SD_FVec3: the source's value, range and shaping
    SD_TAKE_COPY_SETTINGS, // IValue: the source's value and range
};

struct SD_ParamSlot {
    SD_SlotKind kind;
    int32_t offset; // offsetof the (first member of the) parameter in the record
    int16_t flags;  // SD_SLOT_*
    SD_SlotTake take;
};

struct SD_RecordLayout {
    const char* type_name;  // written at init; null: the record has none
    size_t size;            // sizeof the record
    const void* defaults;   // static default record, copied by init
    int16_t owner_flags;    // stamped into every parameter
    int16_t stamp_pairs;    // 1: second members of every pair are stamped too
                            // (else only those of IValue and FValue pairs)
    const SD_ParamSlot* slots;
    int slot_count;
};

// The first member of a slot in a record.
inline void* SD_slot_at(void* record, const SD_ParamSlot& slot)
{
    return static_cast<char*>(record) + slot.offset;
}

// Defaults copied over the record and the parameters stamped; flat curves,
// formula fields and name lists are made. 0 when making one failed (what was
// made stays with the record for SD_record_release).
int SD_record_init(const SD_RecordLayout* layout, void* record);
// Refills the parameters from the defaults without stamping (a byte copy of
// the default record; owned parts are not released).
void SD_record_defaults(const SD_RecordLayout* layout, void* record);
// Zero-filled allocation and init; null (nothing left) on failure.
void* SD_record_new(const SD_RecordLayout* layout);
// Forgets every owned part of the slots without releasing it; 0 for null.
int SD_record_clear(const SD_RecordLayout* layout, void* record);
// Releases every owned part of the slots (the record stays).
void SD_record_free_slots(const SD_RecordLayout* layout, void* record);
// SD_record_free_slots and the record itself; 0 for null.
int SD_record_release(const SD_RecordLayout* layout, void* record);
// Byte copy whose slots own nothing yet, then the slots copied from src:
// values by their settings, ranges deep with samples, lists and curves
// copied. On failure the copy's slots own only what it made (release it
// with SD_record_release); 0.
int SD_record_copy_slots(const SD_RecordLayout* layout, void* dst, const void* src);
// SD_record_copy_slots for a dst that is a byte copy of src (nothing
// released, nothing of src left shared): the same result in one pass.
int SD_record_own_slots(const SD_RecordLayout* layout, void* dst, const void* src);
// A byte copy of the record, its parts still shared; null when out of memory.
void* SD_record_duplicate(const SD_RecordLayout* layout, const void* src);
// SD_record_duplicate and SD_record_copy_slots; null (nothing left) on
// failure.
void* SD_record_copy(const SD_RecordLayout* layout, const void* src);
// keys[k] is the same record in key k; and of the results.
int SD_record_interpolate(const SD_RecordLayout* layout, void* record, void* const* keys, const float* times,
                          int count, int n, int clamp);
int SD_record_set_sample(const SD_RecordLayout* layout, void* record, int index);
// Every target that is not null and not source takes over the source's
// settings slot by slot; and of the results, 0 for a missing source or
// target array or a zero count.
int SD_record_take_over(const SD_RecordLayout* layout, void* source, void* const* targets, int count);
// One target's part of SD_record_take_over.
int SD_record_take_into(const SD_RecordLayout* layout, void* target, void* source);

// A zero record of type T carrying its type name: the start of a default record.
template <class T>
T SD_record_named(const char* type_name)
{
    T r{};
    std::strncpy(r.type_name, type_name, SD_TYPE_NAME_SIZE - 1);
    return r;
}

// The layout of a component-type record (owner flags 2; of the group pairs
// only the first member stamped).
template <class T, int N>
SD_RecordLayout SD_record_layout(const char* type_name, const T* defaults, const SD_ParamSlot (&slots)[N])
{
    return {type_name, sizeof(T), defaults, SD_OWNER_TYPE_RECORD, 0, slots, N};
}

// Both members of a pair from one default.
template <class T>
void SD_pair_fill(T (&pair)[2], const T& value)
{
    pair[0] = value;
    pair[1] = value;
}

// SD_record_take_over for kinds that take over more than their slots:
// extra(target, source) runs for every target that is not null and not the
// source, after its slots; and of the results.
template <class T, class Extra>
int SD_record_take_over_with(const SD_RecordLayout* layout, T* source, void* const* targets, int count,
                             Extra extra)
{
    if (!layout || !source || !targets || count <= 0)
        return 0;
    int ok = 1;
    for (int k = 0; k < count; ++k) {
        T* target = static_cast<T*>(targets[k]);
        if (!target || target == source)
            continue;
        ok &= SD_record_take_into(layout, target, source);
        ok &= extra(target, source) ? 1 : 0;
    }
    return ok;
}

// SD_record_copy for kinds that own more than their slots: forget(copy)
// drops the byte copy's other owned pointers, the slots are copied, then
// extra(copy, src) makes the rest its own. On failure release(copy) (which
// must accept what forget left) and null.
template <class T, class Forget, class Extra, class Release>
T* SD_record_copy_with(const SD_RecordLayout* layout, const T* src, Forget forget, Extra extra, Release release)
{
    T* copy = static_cast<T*>(SD_record_duplicate(layout, src));
    if (!copy)
        return nullptr;
    forget(copy);
    if (!SD_record_own_slots(layout, copy, src) || !extra(copy, src)) {
        release(copy);
        return nullptr;
    }
    return copy;
}

// The family entry points of a kind whose slots say everything:
// SD_<prefix>_init, _new, _free and _copy, and _interpolate, _set_sample and
// _take_over, all on the layout that layout_fn() returns.
#define SD_RECORD_LIFE(prefix, T, layout_fn)                                                              \
    int SD_##prefix##_init(T* r) { return SD_record_init(layout_fn(), r); }                               \
    T* SD_##prefix##_new() { return static_cast<T*>(SD_record_new(layout_fn())); }                        \
    int SD_##prefix##_free(T* r) { return SD_record_release(layout_fn(), r); }                            \
    T* SD_##prefix##_copy(const T* r) { return static_cast<T*>(SD_record_copy(layout_fn(), r)); }
#define SD_RECORD_ANIMATION(prefix, T, layout_fn)                                                         \
    int SD_##prefix##_interpolate(T* r, void* const* keys, const float* times, int count, int n, int clamp) \
    {                                                                                                     \
        return SD_record_interpolate(layout_fn(), r, keys, times, count, n, clamp);                       \
    }                                                                                                     \
    int SD_##prefix##_set_sample(T* r, int index) { return SD_record_set_sample(layout_fn(), r, index); }
#define SD_RECORD_TAKE_OVER(prefix, T, layout_fn)                                                         \
    int SD_##prefix##_take_over(T* source, void* const* targets, int count)                               \
    {                                                                                                     \
        return SD_record_take_over(layout_fn(), source, targets, count);                                  \
    }
#define SD_RECORD_FAMILY(prefix, T, layout_fn)                                                            \
    SD_RECORD_LIFE(prefix, T, layout_fn)                                                                  \
    SD_RECORD_ANIMATION(prefix, T, layout_fn)                                                             \
    SD_RECORD_TAKE_OVER(prefix, T, layout_fn)

// A control-point set and its count pair that a kind animates only when a
// mode or flag of the record asks for it: the kind runs SD_record_interpolate
// and SD_record_set_sample with this layout too when it does.
template <class T, size_t Set, size_t Count>
const SD_RecordLayout* SD_record_switched_points()
{
    static const SD_ParamSlot slots[] = {
        {SD_SLOT_CPSET, Set, SD_SLOT_ANIMATED, SD_TAKE_NONE},
        {SD_SLOT_IVALUE, Count, SD_SLOT_PAIR_ANIMATED, SD_TAKE_NONE},
    };
    static const SD_RecordLayout layout = SD_record_layout<T>(nullptr, nullptr, slots);
    return &layout;
}

// SD_record_new for kinds whose init does more than their slots: finish(r)
// completes the record after the slots' init; on failure release(r) and null.
template <class T, class Finish, class Release>
T* SD_record_new_with(const SD_RecordLayout* layout, Finish finish, Release release)
{
    T* r = static_cast<T*>(SD_record_new(layout));
    if (r && !finish(r)) {
        release(r);
        return nullptr;
    }
    return r;
}
