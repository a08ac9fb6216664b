/*
 * Drives every component record through a layout: a list of parameter slots, each with a kind, an
 * offset, flags and a take-over rule. Each record operation walks the slots in layout order and
 * dispatches by kind to the parameter functions; a pair slot covers two adjacent members of its
 * type. Init copies a cached pre-stamped image of the layout's record, then stamps only the slots
 * that allocate. A copy is a byte copy whose slots are then made its own, so nothing of the source
 * stays shared. A table of kinds maps type names to codes and back.
 */
#include "model/type_record.h"

#include "model/key_sampling.h"
#include "runtime/memory.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

// Entry code - 1 holds the kind whose code is code; SD_type_kind indexes by that, and the hint
// check in SD_type_code_hinted tests it as well.
const SD_TypeKind kKinds[SD_TYPE_COUNT] = {
    {"Simple", SD_TYPE_SIMPLE, nullptr},
    {"Horn", SD_TYPE_HORN, "Horn"},
    {"Hydra", SD_TYPE_HYDRA, "Hydra"},
    {"Wreath", SD_TYPE_WREATH, "Wreath"},
    {"MetaMesh", SD_TYPE_METAMESH, "MetaMesh"},
    {"FFD", SD_TYPE_FFD, "FFD"},
    {"HyperPatch", SD_TYPE_HYPERPATCH, "HyperPatch"},
    {"World", SD_TYPE_WORLD, "World"},
    {"Tree", SD_TYPE_TREE, "Tree"},
    {"Instance", SD_TYPE_INSTANCE, "Instance"},
    {"PhiBall", SD_TYPE_PHIBALL, "PhiBall"},
    {"Leaf", SD_TYPE_LEAF, "Leaf"},
    {"Leaf_Heart", SD_TYPE_LEAF_HEART, "Leaf_Heart"},
    {"Camera", SD_TYPE_CAMERA, "Camera"},
    {"Revo", SD_TYPE_REVO, "Revo"},
    {"Import", SD_TYPE_IMPORT, "Import"},
    {"Script", SD_TYPE_SCRIPT, "ScriptObject"},
    {"Prune", SD_TYPE_PRUNE, "Prune"},
};

// A pair slot is two adjacent members of the slot's type, as in FValue len[2]; every other slot
// has one.
int members(const SD_ParamSlot& s)
{
    return (s.flags & SD_SLOT_PAIR) ? 2 : 1;
}

// op(member) for every member of a slot's group; and of the results.
template <class T, class Op>
int each_member(void* record, const SD_ParamSlot& s, int count, Op op)
{
    // The members of a group lie one after another from the slot's address. Every member gets op
    // even after one fails, and one failure makes the result 0.
    T* first = static_cast<T*>(SD_slot_at(record, s));
    int ok = 1;
    for (int m = 0; m < count; ++m)
        ok &= op(&first[m], m) ? 1 : 0;
    return ok;
}

template <class T>
T* second_source(const void* src, const SD_ParamSlot& s, int m)
{
    // Member m of the same slot in the other record; const is cast away only so that SD_slot_at
    // can serve both records.
    return static_cast<T*>(SD_slot_at(const_cast<void*>(src), s)) + m;
}

int stamp_slot(const SD_RecordLayout* l, void* rec, const SD_ParamSlot& s)
{
    const int flags = l->owner_flags;
    // Second members of value pairs are always stamped; of the groups only
    // where the layout says so.
    const int all = members(s);
    // For example, a pair of FValues stamps two members, while a pair of Ranges in a layout
    // without stamp_pairs stamps only its first member.
    const int groups = l->stamp_pairs ? all : 1;
    switch (s.kind) {
    case SD_SLOT_IVALUE:
        return each_member<IValue>(rec, s, all, [&](IValue* v, int) { return SD_ivalue_init(v, rec, flags); });
    case SD_SLOT_FVALUE:
        return each_member<FValue>(rec, s, all, [&](FValue* v, int) { return SD_fvalue_init(v, rec, flags); });
    case SD_SLOT_RANGE:
        return each_member<Range>(rec, s, groups, [&](Range* r, int) { return SD_range_init(r, rec, flags); });
    case SD_SLOT_FVEC3:
        return each_member<SD_FVec3>(rec, s, groups, [&](SD_FVec3* v, int) {
            // & rather than && so that y and z are stamped even when x fails.
            return SD_fvalue_init(&v->x, rec, flags) & SD_fvalue_init(&v->y, rec, flags) &
                   SD_fvalue_init(&v->z, rec, flags);
        });
    case SD_SLOT_RANGE3:
        return each_member<SD_Range3>(rec, s, groups, [&](SD_Range3* r, int) {
            int ok = 1;
            for (Range& m : r->r)
                ok &= SD_range_init(&m, rec, flags);
            return ok;
        });
    case SD_SLOT_FLATCURVE:
        return SD_flatcurve_init(static_cast<SD_FlatCurve*>(SD_slot_at(rec, s)), rec, flags);
    // Of a control-point set only the curve value is stamped; its second value keeps the bytes
    // that the defaults gave it.
    case SD_SLOT_CPSET:
        return SD_fvalue_init(&static_cast<SD_ControlPoints*>(SD_slot_at(rec, s))->curve, rec, flags);
    case SD_SLOT_FIELD:
        return SD_field_init(static_cast<SD_FormulaField*>(SD_slot_at(rec, s)));
    case SD_SLOT_NAMELIST: {
        // A fresh, empty list for each record; a failed allocation fails the slot.
        auto* list = static_cast<SD_NameList**>(SD_slot_at(rec, s));
        *list = SD_namelist_new();
        return *list ? 1 : 0;
    }
    }
    return 0;
}

// Drops the slot's owned pointers so that the record no longer refers to parts it shares through a
// byte copy. For curves, sets, fields and lists the pointers are nulled directly, and nothing is
// released.
void clear_slot(void* rec, const SD_ParamSlot& s)
{
    const int all = members(s);
    switch (s.kind) {
    case SD_SLOT_IVALUE: each_member<IValue>(rec, s, all, [](IValue* v, int) { return SD_ivalue_clear(v); }); break;
    case SD_SLOT_FVALUE: each_member<FValue>(rec, s, all, [](FValue* v, int) { return SD_fvalue_clear(v); }); break;
    case SD_SLOT_RANGE: each_member<Range>(rec, s, all, [](Range* r, int) { return SD_range_clear(r); }); break;
    case SD_SLOT_FVEC3: each_member<SD_FVec3>(rec, s, all, [](SD_FVec3* v, int) { return SD_fvec3_clear(v); }); break;
    case SD_SLOT_RANGE3:
        each_member<SD_Range3>(rec, s, all, [](SD_Range3* r, int) {
            for (Range& m : r->r)
                SD_range_clear(&m);
            return 1;
        });
        break;
    case SD_SLOT_FLATCURVE: {
        auto* c = static_cast<SD_FlatCurve*>(SD_slot_at(rec, s));
        c->points = nullptr;
        c->samples = nullptr;
        c->sample_count = 0;
        break;
    }
    case SD_SLOT_CPSET: {
        auto* c = static_cast<SD_ControlPoints*>(SD_slot_at(rec, s));
        c->points = nullptr;
        c->rest = nullptr;
        c->samples = nullptr;
        c->sample_count = 0;
        SD_fvalue_clear(&c->curve);
        SD_fvalue_clear(&c->second);
        break;
    }
    case SD_SLOT_FIELD: {
        auto* f = static_cast<SD_FormulaField*>(SD_slot_at(rec, s));
        f->func_x = f->func_y = f->func_z = nullptr;
        SD_fvec3_clear(&f->first);
        SD_fvec3_clear(&f->second);
        f->patch = nullptr;
        f->samples = nullptr;
        f->sample_count = 0;
        break;
    }
    case SD_SLOT_NAMELIST: *static_cast<SD_NameList**>(SD_slot_at(rec, s)) = nullptr; break;
    }
}

// Releases what the slot owns. The list pointer is nulled afterwards, so a second free of the same
// record finds nothing to free.
void free_slot(void* rec, const SD_ParamSlot& s)
{
    const int all = members(s);
    switch (s.kind) {
    case SD_SLOT_IVALUE: each_member<IValue>(rec, s, all, [](IValue* v, int) { return SD_ivalue_free(v); }); break;
    case SD_SLOT_FVALUE: each_member<FValue>(rec, s, all, [](FValue* v, int) { return SD_fvalue_free(v); }); break;
    case SD_SLOT_RANGE: each_member<Range>(rec, s, all, [](Range* r, int) { return SD_range_free(r); }); break;
    case SD_SLOT_FVEC3: each_member<SD_FVec3>(rec, s, all, [](SD_FVec3* v, int) { return SD_fvec3_free(v); }); break;
    case SD_SLOT_RANGE3:
        each_member<SD_Range3>(rec, s, all, [](SD_Range3* r, int) { return SD_range3_free(r); });
        break;
    case SD_SLOT_FLATCURVE: SD_flatcurve_free(static_cast<SD_FlatCurve*>(SD_slot_at(rec, s))); break;
    case SD_SLOT_CPSET: {
        auto* c = static_cast<SD_ControlPoints*>(SD_slot_at(rec, s));
        SD_cpset_free(c);
        SD_fvalue_free(&c->second);
        break;
    }
    case SD_SLOT_FIELD: {
        auto* f = static_cast<SD_FormulaField*>(SD_slot_at(rec, s));
        SD_field_free(f);
        SD_fvec3_free(&f->second);
        break;
    }
    case SD_SLOT_NAMELIST: {
        auto* list = static_cast<SD_NameList**>(SD_slot_at(rec, s));
        SD_namelist_free(*list);
        *list = nullptr;
        break;
    }
    }
}

// dst's slot owns nothing yet; it gets its own copy of src's.
int copy_slot(void* dst, const void* src, const SD_ParamSlot& s)
{
    // Member m of dst copies member m of src. Note the argument order: the curve and field copies
    // take the source first, the others take the destination first.
    const int all = members(s);
    switch (s.kind) {
    case SD_SLOT_IVALUE:
        return each_member<IValue>(dst, s, all, [&](IValue* v, int m) {
            return SD_ivalue_copy_settings(v, second_source<IValue>(src, s, m));
        });
    case SD_SLOT_FVALUE:
        return each_member<FValue>(dst, s, all, [&](FValue* v, int m) {
            return SD_fvalue_copy_settings(v, second_source<FValue>(src, s, m));
        });
    case SD_SLOT_RANGE:
        return each_member<Range>(dst, s, all, [&](Range* r, int m) {
            return SD_range_copy(r, second_source<Range>(src, s, m));
        });
    case SD_SLOT_FVEC3:
        return each_member<SD_FVec3>(dst, s, all, [&](SD_FVec3* v, int m) {
            return SD_fvec3_copy_settings(v, second_source<SD_FVec3>(src, s, m));
        });
    case SD_SLOT_RANGE3:
        return each_member<SD_Range3>(dst, s, all, [&](SD_Range3* r, int m) {
            return SD_range3_copy(r, second_source<SD_Range3>(src, s, m));
        });
    case SD_SLOT_FLATCURVE:
        // Only one curve per slot; the pair flag plays no part for curves, sets, fields or lists.
        return SD_flatcurve_copy(second_source<SD_FlatCurve>(src, s, 0),
                                 static_cast<SD_FlatCurve*>(SD_slot_at(dst, s)));
    case SD_SLOT_CPSET: {
        auto* d = static_cast<SD_ControlPoints*>(SD_slot_at(dst, s));
        const SD_ControlPoints* from = second_source<SD_ControlPoints>(src, s, 0);
        int ok = SD_cpset_copy(d, from);
        // The set's copy is a byte copy: its second value is made ours here.
        SD_fvalue_clear(&d->second);
        return ok & SD_fvalue_copy_settings(&d->second, &from->second);
    }
    case SD_SLOT_FIELD: {
        auto* d = static_cast<SD_FormulaField*>(SD_slot_at(dst, s));
        const SD_FormulaField* from = second_source<SD_FormulaField>(src, s, 0);
        int ok = SD_field_copy(from, d);
        // As for the set above: the field copy is a byte copy, so its second vector is cleared and
        // then copied as dst's own.
        SD_fvec3_clear(&d->second);
        return ok & SD_fvec3_copy_settings(&d->second, &from->second);
    }
    case SD_SLOT_NAMELIST: {
        SD_NameList* from = *second_source<SD_NameList*>(src, s, 0);
        auto* list = static_cast<SD_NameList**>(SD_slot_at(dst, s));
        *list = from ? SD_namelist_copy(from) : nullptr;
        // A null source list leaves dst null and counts as success; only a failed copy of an
        // existing list gives 0.
        return !from || *list ? 1 : 0;
    }
    }
    return 0;
}

// dst is a byte copy of src: the slot is made dst's own in one pass, with the
// result of clear_slot followed by copy_slot. Plain values only need their
// owned pointers redone; the other kinds take the two steps.
int own_slot(void* dst, const void* src, const SD_ParamSlot& s)
{
    const int all = members(s);
    switch (s.kind) {
    case SD_SLOT_IVALUE:
        // An integer value keeps its settings from the byte copy and forgets only the source's
        // samples.
        return each_member<IValue>(dst, s, all, [](IValue* v, int) {
            v->samples = nullptr;
            return 1;
        });
    case SD_SLOT_FVALUE:
        return each_member<FValue>(dst, s, all, [&](FValue* v, int m) {
            return SD_fvalue_own(v, second_source<FValue>(src, s, m));
        });
    case SD_SLOT_FVEC3:
        return each_member<SD_FVec3>(dst, s, all, [&](SD_FVec3* v, int m) {
            const SD_FVec3* from = second_source<SD_FVec3>(src, s, m);
            return SD_fvalue_own(&v->x, &from->x) & SD_fvalue_own(&v->y, &from->y) & SD_fvalue_own(&v->z, &from->z);
        });
    // Ranges, curves, sets, fields and lists take the two steps: clear, then copy.
    default: clear_slot(dst, s); return copy_slot(dst, src, s);
    }
}

int interpolate_slot(void* rec, const SD_ParamSlot& s, void* const* keys, const float* times, int count, int n,
                     int clamp)
{
    void* p = SD_slot_at(rec, s);
    // The offset goes to the interpolators along with the keys, so each finds the matching
    // parameter inside every key record.
    const int at = s.offset;
    // A clamped slot clamps whatever the caller asked for.
    if (s.flags & SD_SLOT_CLAMPED)
        clamp = 1;
    switch (s.kind) {
    case SD_SLOT_IVALUE: return SD_ivalue_interpolate(static_cast<IValue*>(p), keys, times, at, count, n, clamp);
    case SD_SLOT_FVALUE: return SD_fvalue_interpolate(static_cast<FValue*>(p), keys, times, at, count, n, clamp);
    case SD_SLOT_RANGE: return SD_range_interpolate(static_cast<Range*>(p), keys, times, at, count, n, clamp);
    case SD_SLOT_FVEC3: return SD_fvec3_interpolate(static_cast<SD_FVec3*>(p), keys, times, at, count, n, clamp);
    case SD_SLOT_RANGE3:
        return SD_range3_interpolate(static_cast<SD_Range3*>(p), keys, times, at, count, n, clamp);
    case SD_SLOT_FLATCURVE:
        return SD_flatcurve_interpolate(static_cast<SD_FlatCurve*>(p), keys, times, at, count, n, clamp);
    case SD_SLOT_CPSET:
        return SD_cpset_interpolate(static_cast<SD_ControlPoints*>(p), keys, times, at, count, n, clamp);
    case SD_SLOT_FIELD:
        return SD_field_interpolate(static_cast<SD_FormulaField*>(p), keys, times, at, count, n, clamp);
    // Name lists are not animated: success, with no change.
    case SD_SLOT_NAMELIST: return 1;
    }
    return 0;
}

int set_sample_slot(void* rec, const SD_ParamSlot& s, int index)
{
    void* p = SD_slot_at(rec, s);
    switch (s.kind) {
    case SD_SLOT_IVALUE: return SD_ivalue_set_sample(static_cast<IValue*>(p), index);
    case SD_SLOT_FVALUE: return SD_fvalue_set_sample(static_cast<FValue*>(p), index);
    case SD_SLOT_RANGE: return SD_range_set_sample(static_cast<Range*>(p), index);
    case SD_SLOT_FVEC3: return SD_fvec3_set_sample(static_cast<SD_FVec3*>(p), index);
    case SD_SLOT_RANGE3: return SD_range3_set_sample(static_cast<SD_Range3*>(p), index);
    case SD_SLOT_FLATCURVE: return SD_flatcurve_set_sample(static_cast<SD_FlatCurve*>(p), index);
    case SD_SLOT_CPSET: return SD_cpset_set_sample(static_cast<SD_ControlPoints*>(p), index);
    case SD_SLOT_FIELD: return SD_field_set_sample(static_cast<SD_FormulaField*>(p), index);
    case SD_SLOT_NAMELIST: return 1;
    }
    return 0;
}

// Replacing settings drops the receiver's samples with them; they are
// released here rather than forgotten.
int replace_fvalue(FValue* dst, const FValue* src)
{
    SD_samples_free(dst->samples);
    dst->samples = nullptr;
    return SD_fvalue_replace_settings(dst, src);
}

int take_slot(void* target, void* source, const SD_ParamSlot& s)
{
    // Both records hold the parameter at the same offset, since they share the layout.
    void* t = SD_slot_at(target, s);
    void* from = SD_slot_at(source, s);
    switch (s.take) {
    case SD_TAKE_NONE: return 1;
    case SD_TAKE_ADOPT:
        if (s.kind == SD_SLOT_FVALUE)
            return SD_fvalue_adopt(static_cast<FValue*>(t), static_cast<FValue*>(from));
        if (s.kind == SD_SLOT_FVEC3)
            return SD_fvec3_adopt(static_cast<SD_FVec3*>(t), static_cast<SD_FVec3*>(from));
        // A combination of rule and kind not handled here gives 0, for example a Range with
        // SD_TAKE_ADOPT.
        return 0;
    case SD_TAKE_SETTINGS:
        if (s.kind == SD_SLOT_RANGE)
            return SD_range_take_settings(static_cast<Range*>(t), static_cast<Range*>(from));
        if (s.kind == SD_SLOT_RANGE3)
            return SD_range3_take_settings(static_cast<SD_Range3*>(t), static_cast<SD_Range3*>(from));
        return 0;
    case SD_TAKE_REPLACE:
        if (s.kind == SD_SLOT_FVALUE)
            return replace_fvalue(static_cast<FValue*>(t), static_cast<FValue*>(from));
        if (s.kind == SD_SLOT_FVEC3) {
            auto* d = static_cast<SD_FVec3*>(t);
            auto* f = static_cast<SD_FVec3*>(from);
            return replace_fvalue(&d->x, &f->x) & replace_fvalue(&d->y, &f->y) & replace_fvalue(&d->z, &f->z);
        }
        return 0;
    case SD_TAKE_COPY_SETTINGS:
        if (s.kind == SD_SLOT_IVALUE) {
            // Copying settings forgets the samples: release them first.
            SD_ivalue_free(static_cast<IValue*>(t));
            return SD_ivalue_copy_settings(static_cast<IValue*>(t), static_cast<IValue*>(from));
        }
        return 0;
    }
    return 0;
}

// Init as the slots describe it: the defaults, the type name, then the
// slots stamp() picks stamped in order.
template <class Pick>
int init_slots(const SD_RecordLayout* l, void* record, Pick stamp)
{
    // A layout without defaults keeps the record's bytes as they are.
    if (l->defaults)
        std::memcpy(record, l->defaults, l->size);
    // The type name is the record's first field, so it is written at offset 0. At most
    // SD_TYPE_NAME_SIZE - 1 characters are written, so the last byte keeps what the defaults or a
    // zeroed block held.
    if (l->type_name)
        std::strncpy(static_cast<char*>(record), l->type_name, SD_TYPE_NAME_SIZE - 1);
    int ok = 1;
    // Slots are stamped in layout order and every picked slot is stamped even after one fails; the
    // result is 0 if any failed.
    for (int i = 0; i < l->slot_count; ++i)
        if (stamp(l->slots[i]))
            ok &= stamp_slot(l, record, l->slots[i]);
    return ok;
}

// Slots whose stamping allocates (curves, fields, lists); every other
// stamp writes the same bytes into every record, whatever its address.
bool makes_parts(const SD_ParamSlot& s)
{
    return s.kind == SD_SLOT_FLATCURVE || s.kind == SD_SLOT_FIELD || s.kind == SD_SLOT_NAMELIST;
}

// A layout's record as init leaves it before any part is made: one memcpy
// of it replaces the defaults copy and the stamping of every value, which
// for the big records (primitive, node, bounding volume) was most of the
// work of creating them.
struct Prepared {
    std::unique_ptr<unsigned char[]> bytes;
};

// One image per layout, kept for the whole run under a mutex. The buffer starts zeroed, takes the
// defaults, and has every value stamped except the slots that allocate, which keep the defaults'
// bytes. Pointers into an unordered_map stay valid as it grows, so a returned image never moves.
const Prepared* prepared_of(const SD_RecordLayout* l)
{
    // Layouts are static records, so their address names them for good.
    static std::mutex guard;
    static std::unordered_map<const SD_RecordLayout*, Prepared> ready;
    std::lock_guard<std::mutex> lock(guard);
    auto found = ready.find(l);
    if (found != ready.end())
        return &found->second;
    Prepared p{std::make_unique<unsigned char[]>(l->size)};
    // A failed build caches nothing and returns null; SD_record_init then falls back to a full
    // init, and the next call tries the build again.
    if (!init_slots(l, p.bytes.get(), [](const SD_ParamSlot& s) { return !makes_parts(s); }))
        return nullptr;
    return &ready.emplace(l, std::move(p)).first->second;
}

} // namespace

// Codes run from 1 to SD_TYPE_COUNT; 0, negative and larger codes give null.
const SD_TypeKind* SD_type_kind(int code)
{
    if (code < 1 || code > SD_TYPE_COUNT)
        return nullptr;
    return &kKinds[code - 1];
}

int SD_type_code_hinted(const char* name, int hint)
{
    // Names are unique, so a hit on the hint is the scan's answer.
    if (name && hint >= 1 && hint <= SD_TYPE_COUNT && kKinds[hint - 1].code == hint &&
        std::strcmp(kKinds[hint - 1].name, name) == 0)
        return hint;
    // A missed hint, an out-of-range hint or a null name falls back to the full scan, which gives
    // 0 for a null name.
    return SD_type_code(name);
}

int SD_type_code(const char* name)
{
    if (!name)
        return 0;
    // A linear scan of the names in the first column; an unknown name gives 0.
    for (const SD_TypeKind& k : kKinds)
        if (std::strcmp(k.name, name) == 0)
            return k.code;
    return 0;
}

int SD_record_init(const SD_RecordLayout* l, void* record)
{
    if (!l || !record)
        return 0;
    // Without defaults init stamps what the record already holds.
    if (const Prepared* ready = l->defaults ? prepared_of(l) : nullptr) {
        // The image stands in for the defaults copy and for every stamp that allocates nothing.
        // The slots that do allocate are then stamped in order, each record getting its own
        // curves, fields and lists. Every such slot is tried, and one failure makes the result 0.
        std::memcpy(record, ready->bytes.get(), l->size);
        int ok = 1;
        for (int i = 0; i < l->slot_count; ++i)
            if (makes_parts(l->slots[i]))
                ok &= stamp_slot(l, record, l->slots[i]);
        return ok;
    }
    return init_slots(l, record, [](const SD_ParamSlot&) { return true; });
}

// Copies the defaults' bytes only; no slot is stamped.
void SD_record_defaults(const SD_RecordLayout* l, void* record)
{
    if (l && record && l->defaults)
        std::memcpy(record, l->defaults, l->size);
}

void* SD_record_new(const SD_RecordLayout* l)
{
    if (!l)
        return nullptr;
    // A zeroed block, so that a layout without defaults stamps zeros. A failed init is released
    // through the slots, freeing any parts already made along with the block.
    void* record = Mem_calloc(1, l->size);
    if (record && !SD_record_init(l, record)) {
        SD_record_release(l, record);
        return nullptr;
    }
    return record;
}

// Forgets the owned pointers of every slot without releasing them; 1 for any non-null pair of
// arguments.
int SD_record_clear(const SD_RecordLayout* l, void* record)
{
    if (!l || !record)
        return 0;
    for (int i = 0; i < l->slot_count; ++i)
        clear_slot(record, l->slots[i]);
    return 1;
}

void SD_record_free_slots(const SD_RecordLayout* l, void* record)
{
    if (!l || !record)
        return;
    for (int i = 0; i < l->slot_count; ++i)
        free_slot(record, l->slots[i]);
}

// The slots' parts are freed first, then the block; 0 for a null layout or record.
int SD_record_release(const SD_RecordLayout* l, void* record)
{
    if (!l || !record)
        return 0;
    SD_record_free_slots(l, record);
    Mem_free(record);
    return 1;
}

int SD_record_copy_slots(const SD_RecordLayout* l, void* dst, const void* src)
{
    if (!l || !dst || !src)
        return 0;
    // Nothing of src stays shared, whichever step fails below.
    SD_record_clear(l, dst);
    int ok = 1;
    // Copying stops at the first failed slot, and the slots after it stay cleared rather than
    // copied.
    for (int i = 0; i < l->slot_count && ok; ++i)
        ok = copy_slot(dst, src, l->slots[i]);
    return ok;
}

void* SD_record_duplicate(const SD_RecordLayout* l, const void* src)
{
    if (!l || !src)
        return nullptr;
    // The copy shares every owned part with src until SD_record_own_slots makes them its own.
    void* copy = Mem_malloc(l->size);
    if (copy)
        std::memcpy(copy, src, l->size);
    return copy;
}

int SD_record_own_slots(const SD_RecordLayout* l, void* dst, const void* src)
{
    if (!l || !dst || !src)
        return 0;
    // Slots are made own in layout order; on failure the result is 0, and SD_record_copy then
    // releases the copy.
    for (int i = 0; i < l->slot_count; ++i)
        if (!own_slot(dst, src, l->slots[i])) {
            // Nothing of src stays shared: the slots not reached let go of it.
            for (int k = i + 1; k < l->slot_count; ++k)
                clear_slot(dst, l->slots[k]);
            return 0;
        }
    return 1;
}

void* SD_record_copy(const SD_RecordLayout* l, const void* src)
{
    void* copy = SD_record_duplicate(l, src);
    // For a Tree, for example: one memcpy of the whole record, then the float pairs own their
    // values, and the branch list and each curve are cleared and copied.
    if (copy && !SD_record_own_slots(l, copy, src)) {
        SD_record_release(l, copy);
        return nullptr;
    }
    return copy;
}

int SD_record_interpolate(const SD_RecordLayout* l, void* record, void* const* keys, const float* times,
                          int count, int n, int clamp)
{
    // A null key fails the whole call before any slot changes.
    if (!l || !record || !keys || !times || count <= 0)
        return 0;
    for (int k = 0; k < count; ++k)
        if (!keys[k])
            return 0;
    int ok = 1;
    // Only animated slots take part; each is tried, and one failure makes the result 0.
    for (int i = 0; i < l->slot_count; ++i)
        if (l->slots[i].flags & SD_SLOT_ANIMATED)
            ok &= interpolate_slot(record, l->slots[i], keys, times, count, n, clamp);
    return ok;
}

int SD_record_set_sample(const SD_RecordLayout* l, void* record, int index)
{
    if (!l || !record)
        return 0;
    int ok = 1;
    // Uses the same animated filter as interpolation, so the index reaches exactly the slots that
    // were interpolated.
    for (int i = 0; i < l->slot_count; ++i)
        if (l->slots[i].flags & SD_SLOT_ANIMATED)
            ok &= set_sample_slot(record, l->slots[i], index);
    return ok;
}

int SD_record_take_into(const SD_RecordLayout* l, void* target, void* source)
{
    // Unlike the other operations, missing arguments or a record taking from itself count as
    // success with nothing done.
    if (!l || !target || !source || target == source)
        return 1;
    int ok = 1;
    for (int i = 0; i < l->slot_count; ++i)
        ok &= take_slot(target, source, l->slots[i]);
    return ok;
}

int SD_record_take_over(const SD_RecordLayout* l, void* source, void* const* targets, int count)
{
    if (!l || !source || !targets || count <= 0)
        return 0;
    int ok = 1;
    // A null entry in targets is skipped as success by SD_record_take_into; every target is
    // visited even after one fails.
    for (int k = 0; k < count; ++k)
        ok &= SD_record_take_into(l, targets[k], source);
    return ok;
}
