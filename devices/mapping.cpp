/*
 * Keeps each node's mapping as four access lists, for integer, float, range and control-point
 * parameters. Each entry names a parameter, locates it as a byte offset inside a holder picked by
 * flags, and may own a filter list. A new node's lists are copied from a per-kind table built once
 * from the parameter catalogue. Copies and frees go list by list and entry by entry, so each
 * filter list has one owner. Lookups compare names ignoring spaces, then turn holder plus offset
 * into an address; per-parameter callbacks, script references and filter maintenance all share
 * this path.
 */
#include "devices/mapping.h"

#include "devices/filter.h"
#include "devices/name_cell.h"
#include "devices/node_records.h"
#include "devices/param_catalogue.h"
#include "model/deform_records.h"
#include "model/node_table.h"
#include "model/primitive.h"
#include "model/script_record.h"
#include "model/script_eval.h"
#include "runtime/memory.h"
#include "runtime/point_list.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// An empty list with room for capacity entries (at least the one zeroed
// entry every list owns).
SD_AccessList* list_new(const char* name, int32_t capacity = 1)
{
    auto* l = static_cast<SD_AccessList*>(Mem_calloc(1, sizeof(SD_AccessList)));
    if (!l)
        return nullptr;
    capacity = capacity > 1 ? capacity : 1;
    if (!(l->entries = static_cast<SD_Access*>(Mem_calloc(size_t(capacity), sizeof(SD_Access))))) {
        Mem_free(l);
        return nullptr;
    }
    l->capacity = capacity;
    // The buffer is zeroed by calloc, so copying at most size - 1 bytes leaves the name
    // terminated.
    std::strncpy(l->name, name, SD_ACCESS_NAME_SIZE - 1);
    return l;
}

void list_free(SD_AccessList* l)
{
    if (!l)
        return;
    // Only counted entries own filter lists; slots past the count are not looked at.
    for (int32_t i = 0; i < l->count; ++i)
        if (l->entries[i].filters)
            SD_filterlist_free(l->entries[i].filters);
    Mem_free(l->entries);
    Mem_free(l);
}

SD_AccessList* list_copy(const SD_AccessList* l)
{
    if (!l)
        return nullptr;
    auto* c = static_cast<SD_AccessList*>(Mem_calloc(1, sizeof(SD_AccessList)));
    if (!c)
        return nullptr;
    std::memcpy(c->name, l->name, sizeof(c->name));
    // A copy is sized to the source's count with no spare slot, so the first SD_access_add on it
    // reallocates.
    const int32_t n = l->count > 0 ? l->count : 1;
    if (!(c->entries = static_cast<SD_Access*>(Mem_malloc(size_t(n) * sizeof(SD_Access))))) {
        Mem_free(c);
        return nullptr;
    }
    c->capacity = n;
    // The entries in one go (an empty list keeps its one zeroed entry), then
    // each filter list made the copy's own.
    if (l->count > 0)
        std::memcpy(static_cast<void*>(c->entries), l->entries, size_t(n) * sizeof(SD_Access));
    else
        std::memset(static_cast<void*>(c->entries), 0, sizeof(SD_Access));
    for (int32_t i = 0; i < l->count; ++i) {
        // Filters are nulled and the count advanced before each copy, so list_free on failure
        // releases only lists the copy made, never the source's.
        c->entries[i].filters = nullptr;
        c->count = i + 1;
        if (l->entries[i].filters && !(c->entries[i].filters = SD_filterlist_copy(l->entries[i].filters))) {
            list_free(c);
            return nullptr;
        }
    }
    return c;
}

// Indexed by list number 0 to 3, in the same order as kListNames, kKindMasks and SD_mapping_list.
SD_AccessList* SD_Mapping::*const kLists[] = {&SD_Mapping::ivalues, &SD_Mapping::fvalues, &SD_Mapping::ranges,
                                              &SD_Mapping::controlpoints};
const char* const kListNames[] = {"ivalue", "fvalue", "range", "controlpoint"};
// The kind mask of every entry of each list.
const uint16_t kKindMasks[] = {SD_ACCESS_KIND_IVALUE, SD_ACCESS_KIND_FVALUE, SD_ACCESS_KIND_RANGE,
                               SD_ACCESS_KIND_CONTROLPOINT};

// An entry's name, place and holder on zeroed memory.
void access_write(SD_Access* e, const char* name, int32_t place, uint16_t holder_flags)
{
    std::strncpy(e->name, name, SD_ACCESS_NAME_SIZE - 1);
    e->place = place;
    e->holder_flags = holder_flags;
}

// A mapping whose lists have room for entries[i] entries each, plus the
// spare one every list keeps.
SD_Mapping* mapping_new_sized(const int32_t entries[4])
{
    auto* m = static_cast<SD_Mapping*>(Mem_calloc(1, sizeof(SD_Mapping)));
    if (!m)
        return nullptr;
    for (int i = 0; i < 4; ++i)
        if (!(m->*kLists[i] = list_new(kListNames[i], entries[i] > 0 ? entries[i] + 1 : 1))) {
            SD_mapping_free(m);
            return nullptr;
        }
    return m;
}

} // namespace

SD_Mapping* SD_mapping_new()
{
    static const int32_t none[4] = {0, 0, 0, 0};
    return mapping_new_sized(none);
}

// list_free accepts null, so a partly built mapping can be freed here.
void SD_mapping_free(SD_Mapping* mapping)
{
    if (!mapping)
        return;
    for (auto list : kLists)
        list_free(mapping->*list);
    Mem_free(mapping);
}

SD_Mapping* SD_mapping_copy(const SD_Mapping* mapping)
{
    if (!mapping)
        return nullptr;
    auto* c = static_cast<SD_Mapping*>(Mem_malloc(sizeof(SD_Mapping)));
    if (!c)
        return nullptr;
    // The memcpy brings over the label, selections and other plain fields. The list pointers are
    // then nulled so that a failed list copy never frees the source's lists.
    std::memcpy(c, mapping, sizeof(SD_Mapping));
    for (auto list : kLists)
        c->*list = nullptr;
    for (auto list : kLists)
        if (mapping->*list && !(c->*list = list_copy(mapping->*list))) {
            SD_mapping_free(c);
            return nullptr;
        }
    return c;
}

namespace {

// The entries of a new node's mapping for each type code (0 for a name of no
// kind), list by list: the catalogue's rows as SD_catalogue_fill appends
// them, with the kind masks set. Made once, outside the counted allocations
// of runtime/memory.h, so that every mapping is a copy of its kind's.
struct KindEntries {
    std::vector<SD_Access> lists[4];
};

const KindEntries& kind_entries(int type_code)
{
    static const std::vector<KindEntries> all = [] {
        // One slot per type code from 0 to SD_TYPE_COUNT. The function-local static is built on
        // first use and shared by every later call.
        std::vector<KindEntries> kinds(SD_TYPE_COUNT + 1);
        for (int code = 0; code <= SD_TYPE_COUNT; ++code) {
            SD_CatalogueGroup groups[4];
            SD_catalogue_groups(code, groups);
            for (const SD_CatalogueGroup& g : groups)
                for (int k = 0; k < g.count; ++k) {
                    const SD_CatalogueRow& row = g.rows[k];
                    // Rows that name no list from 0 to 3 are left out.
                    if (row.list < 0 || row.list > 3)
                        continue;
                    // Written in place, padding zeroed as SD_access_add leaves it.
                    std::vector<SD_Access>& list = kinds[code].lists[row.list];
                    list.resize(list.size() + 1);
                    SD_Access* e = &list.back();
                    std::memset(static_cast<void*>(e), 0, sizeof *e);
                    access_write(e, row.name, row.place, row.holder_flags);
                    e->kind_mask = kKindMasks[row.list];
                }
        }
        return kinds;
    }();
    // Any code out of range falls back to the entries of code 0.
    return all[type_code >= 0 && type_code <= SD_TYPE_COUNT ? type_code : 0];
}

} // namespace

int SD_node_mapping_create(SD_Struct* node)
{
    if (!node)
        return 0;
    // The kind is the one the type name gives, compared whole: "Leaf_Heart"
    // is not taken for "Leaf".
    const KindEntries& kind = kind_entries(SD_type_code(node->type_name));
    // Example: a kind with 5 float rows gets a float list with count 5 and capacity 6.
    int32_t sizes[4];
    for (int l = 0; l < 4; ++l)
        sizes[l] = int32_t(kind.lists[l].size());
    // The lists are made at their final size, the spare entry zeroed.
    SD_Mapping* m = mapping_new_sized(sizes);
    if (!m)
        return 0;
    for (int l = 0; l < 4; ++l) {
        SD_AccessList* list = m->*kLists[l];
        if (sizes[l] > 0)
            std::memcpy(list->entries, kind.lists[l].data(), sizeof(SD_Access) * size_t(sizes[l]));
        list->count = sizes[l];
    }
    node->mapping = m;
    return 1;
}

SD_AccessList* SD_mapping_list(SD_Mapping* mapping, int which)
{
    if (!mapping || which < 0 || which > 3)
        return nullptr;
    return mapping->*kLists[which];
}

int SD_access_add(SD_AccessList* list, const char* name, int32_t place, uint16_t holder_flags)
{
    if (!list || !name)
        return 0;
    // The array always has room for one more entry than it counts.
    if (list->count + 2 > list->capacity && !SD_access_reserve(list, 1))
        return 0;
    // Both the new entry and the spare after it are zeroed. With count 3 and capacity 4, the
    // reserve first grows the array to 5, so entries 3 and 4 exist.
    SD_Access* e = &list->entries[list->count];
    std::memset(e, 0, 2 * sizeof(SD_Access));
    access_write(e, name, place, holder_flags);
    ++list->count;
    return 1;
}

int SD_access_reserve(SD_AccessList* list, int32_t more)
{
    if (!list || more < 0)
        return 0;
    // Capacity is counted from the count, not the old capacity, and includes the spare slot. It
    // never shrinks, and realloc leaves grown slots uncleared.
    const int32_t capacity = list->count + more + 1;
    if (capacity <= list->capacity)
        return 1;
    auto* grown = static_cast<SD_Access*>(Mem_realloc(list->entries, size_t(capacity) * sizeof(SD_Access)));
    if (!grown)
        return 0;
    list->entries = grown;
    list->capacity = capacity;
    return 1;
}

void SD_mapping_set_kind_masks(SD_Mapping* mapping)
{
    for (int k = 0; k < 4; ++k) {
        SD_AccessList* l = SD_mapping_list(mapping, k);
        // Sets each entry's mask from its list alone, overwriting any earlier value.
        for (int32_t i = 0; l && i < l->count; ++i)
            l->entries[i].kind_mask = kKindMasks[k];
    }
}

int SD_access_name_equal(const char* a, const char* b)
{
    if (!a || !b)
        return 0;
    // Spaces are skipped anywhere in both names, so "Rot X" equals "RotX". Null names never match,
    // while two empty names do.
    for (;;) {
        while (*a == ' ')
            ++a;
        while (*b == ' ')
            ++b;
        if (*a != *b)
            return 0;
        if (!*a)
            return 1;
        ++a;
        ++b;
    }
}

SD_Access* SD_access_list_find(const SD_AccessList* list, const char* name)
{
    for (int32_t i = 0; list && i < list->count; ++i)
        if (SD_access_name_equal(list->entries[i].name, name))
            return &list->entries[i];
    return nullptr;
}

SD_Access* SD_mapping_find_access(const SD_Mapping* mapping, const char* name)
{
    if (!mapping)
        return nullptr;
    // Searched in the order float, range, integer, then control-point, so when a name appears in
    // several lists the earlier list wins.
    for (SD_AccessList* l : {mapping->fvalues, mapping->ranges, mapping->ivalues, mapping->controlpoints})
        if (SD_Access* e = SD_access_list_find(l, name))
            return e;
    return nullptr;
}

void* SD_access_holder(SD_Struct* node, const SD_Access* entry)
{
    if (!node || !entry)
        return nullptr;
    const uint16_t f = entry->holder_flags;
    // The first matching flag decides. All bits of SD_ACCESS_PRIMITIVE_TRANSFORM must be set, and
    // it is tested before the single SD_ACCESS_PRIMITIVE and SD_ACCESS_TRANSFORM checks.
    if (f & SD_ACCESS_TYPE_RECORD)
        return node->type_record;
    if ((f & SD_ACCESS_PRIMITIVE_TRANSFORM) == SD_ACCESS_PRIMITIVE_TRANSFORM)
        return node->primitive ? node->primitive->transform : nullptr;
    if (f & SD_ACCESS_PRIMITIVE)
        return node->primitive;
    if (f & SD_ACCESS_TRANSFORM)
        return node->transform;
    // Script entries are offsets into the script's parameter items. The result is null unless the
    // node is a script with an environment holding parameters.
    if (f & SD_ACCESS_SCRIPT_VALUES) {
        if (node->type_code != SD_TYPE_SCRIPT || !node->type_record)
            return nullptr;
        const SD_ScriptEnv* env = static_cast<SD_Script*>(node->type_record)->env;
        return env && env->parameters ? env->parameters->items : nullptr;
    }
    // With no holder flag, the place is an offset into the node itself.
    return node;
}

namespace {

void* param_addr(SD_Struct* node, const SD_Access* entry)
{
    char* holder = static_cast<char*>(SD_access_holder(node, entry));
    // place is a byte offset from the holder's start.
    return holder ? holder + entry->place : nullptr;
}

// The point of a set, or null unless 0 <= index < count.
float* set_point(PointList* set, long index)
{
    if (!set || !set->points || index < 0 || index >= set->count)
        return nullptr;
    return set->points[index];
}

PointList* control_set(SD_Struct* node, const SD_Access* entry)
{
    if (!node || !entry || !node->type_record)
        return nullptr;
    PointList* set;
    // The type record holds a PointList pointer at place; memcpy reads it without assuming the
    // offset is pointer-aligned.
    std::memcpy(&set, static_cast<char*>(node->type_record) + entry->place, sizeof(set));
    return set;
}

// Lattice point (i, j) of a HyperPatch name "...(i,j)" in layer 0: j n + i.
long patch_index(const SD_Struct* node, const SD_Access* entry, long* n_out)
{
    const auto* hp = static_cast<const SD_HyperPatch*>(node->type_record);
    // Points per side are Basis + 1. Example: Basis 3 gives n = 4, and a name ending "(2,5)" gives
    // i = 2 and j clamped to 3, so the index is 3 * 4 + 2 = 14.
    const long n = long(hp->basis[0].value) + 1;
    const char* open = std::strrchr(entry->name, '(');
    const char* comma = std::strrchr(entry->name, ',');
    // The numbers are read after the last '(' and the last ','; a missing one counts as 0.
    long i = open ? std::strtol(open + 1, nullptr, 10) : 0;
    long j = comma ? std::strtol(comma + 1, nullptr, 10) : 0;
    if (i >= n)
        i = n - 1;
    if (j >= n)
        j = n - 1;
    *n_out = n;
    if (i < 0 || j < 0)
        return -1;
    return j * n + i;
}

} // namespace

FValue* SD_access_fvalue_addr(SD_Struct* node, const SD_Access* entry)
{
    return static_cast<FValue*>(param_addr(node, entry));
}

IValue* SD_access_ivalue_addr(SD_Struct* node, const SD_Access* entry)
{
    return static_cast<IValue*>(param_addr(node, entry));
}

Range* SD_access_range_addr(SD_Struct* node, const SD_Access* entry)
{
    return static_cast<Range*>(param_addr(node, entry));
}

float* SD_access_controlpoint_addr(SD_Struct* node, const SD_Access* entry)
{
    PointList* set = control_set(node, entry);
    if (!set)
        return nullptr;
    switch (node->type_code) {
    case SD_TYPE_HORN:
    case SD_TYPE_TREE: {
        // Horn and Tree use the name's last digit as the point number, clamped to the last point:
        // a name ending "7" on a 3-point set gives point 2.
        const size_t len = std::strlen(entry->name);
        const char last = len ? entry->name[len - 1] : 0;
        if (last < '0' || last > '9')
            return nullptr;
        long d = last - '0';
        if (d >= set->count)
            d = set->count - 1; // an empty set gives -1: no point
        return set_point(set, d);
    }
    case SD_TYPE_HYPERPATCH: return SD_access_lattice_point(node, entry, 0);
    default: return nullptr;
    }
}

float* SD_access_lattice_point(SD_Struct* node, const SD_Access* entry, int layer)
{
    if (!node || node->type_code != SD_TYPE_HYPERPATCH || layer < 0)
        return nullptr;
    PointList* set = control_set(node, entry);
    if (!set)
        return nullptr;
    long n = 0;
    // Layer l starts at l * n * n. With n = 4, layer 1 and index 14 give point 30.
    const long index = patch_index(node, entry, &n);
    if (index < 0)
        return nullptr;
    // A file may have replaced the lattice with fewer points than the Basis.
    return set_point(set, long(layer) * n * n + index);
}

namespace {

int with_param(SD_Struct* node, SD_AccessList* SD_Mapping::*list, const char* name, SD_MappedParamFn fn,
               void* user)
{
    // Returns 1 only when the callback ran, that is, when the name is found in this one list and
    // its holder exists.
    if (!node || !node->mapping || !fn)
        return 0;
    SD_Access* e = SD_access_list_find(node->mapping->*list, name);
    void* p = e ? param_addr(node, e) : nullptr;
    if (!p)
        return 0;
    fn(p, user, e);
    return 1;
}

void each_param(SD_Struct* node, SD_AccessList* SD_Mapping::*list, SD_MappedParamFn fn, void* user)
{
    if (!node || !node->mapping || !fn)
        return;
    SD_AccessList* l = node->mapping->*list;
    // Entries whose holder is missing are skipped silently.
    for (int32_t i = 0; l && i < l->count; ++i)
        if (void* p = param_addr(node, &l->entries[i]))
            fn(p, user, &l->entries[i]);
}

} // namespace

int SD_mapping_with_fvalue(SD_Struct* node, const char* name, SD_MappedParamFn fn, void* user)
{
    // These wrappers only choose which list with_param searches.
    return with_param(node, &SD_Mapping::fvalues, name, fn, user);
}

int SD_mapping_with_ivalue(SD_Struct* node, const char* name, SD_MappedParamFn fn, void* user)
{
    return with_param(node, &SD_Mapping::ivalues, name, fn, user);
}

int SD_mapping_with_range(SD_Struct* node, const char* name, SD_MappedParamFn fn, void* user)
{
    return with_param(node, &SD_Mapping::ranges, name, fn, user);
}

void SD_mapping_each_fvalue(SD_Struct* node, SD_MappedParamFn fn, void* user)
{
    each_param(node, &SD_Mapping::fvalues, fn, user);
}

void SD_mapping_each_ivalue(SD_Struct* node, SD_MappedParamFn fn, void* user)
{
    each_param(node, &SD_Mapping::ivalues, fn, user);
}

void SD_mapping_each_range(SD_Struct* node, SD_MappedParamFn fn, void* user)
{
    each_param(node, &SD_Mapping::ranges, fn, user);
}

void SD_mapping_each_param(SD_Struct* node, SD_MappedParamFn fn, int mask, void* user)
{
    // Exactly one list is walked. Range wins over float and float over integer, so a mask with
    // several kinds visits only the first.
    if (mask & SD_ACCESS_KIND_RANGE)
        SD_mapping_each_range(node, fn, user);
    else if (mask & SD_ACCESS_KIND_FVALUE)
        SD_mapping_each_fvalue(node, fn, user);
    else if (mask & SD_ACCESS_KIND_IVALUE)
        SD_mapping_each_ivalue(node, fn, user);
}

void SD_filters_resolve_devices(SD_StructTable* table)
{
    for (int32_t k = 0; table && k < table->count; ++k) {
        SD_Struct* n = table->nodes[k];
        if (!n || !n->mapping)
            continue;
        // Control-point entries are not visited.
        for (SD_AccessList* l : {n->mapping->ranges, n->mapping->fvalues, n->mapping->ivalues})
            for (int32_t i = 0; l && i < l->count; ++i)
                SD_filterlist_resolve_devices(l->entries[i].filters);
    }
}

int SD_mapping_script_ref(SD_StructTable* model, const char* node, const char* param, void** value, int* kind)
{
    SD_Struct* n = SD_nodes_find(model, node);
    if (!n)
        return SD_SCRIPT_REF_NO_STRUCT;
    // The lists in lookup order with the kind each holds; control points are
    // no value.
    const SD_Mapping* m = n->mapping;
    SD_Access* e = nullptr;
    int k = 0;
    if (m) {
        const std::pair<SD_AccessList*, int> lists[] = {
            {m->fvalues, SD_KIND_FVALUE}, {m->ranges, SD_KIND_RANGE}, {m->ivalues, SD_KIND_IVALUE}};
        for (const auto& [l, kind_code] : lists)
            if ((e = SD_access_list_find(l, param))) {
                k = kind_code;
                break;
            }
    }
    // k stays 0 without a match, so an unknown name, a node without a mapping or a missing holder
    // all give SD_SCRIPT_REF_NO_PARAM. value and kind are written only on success.
    void* p = k ? param_addr(n, e) : nullptr;
    if (!p)
        return SD_SCRIPT_REF_NO_PARAM;
    if (value)
        *value = p;
    if (kind)
        *kind = k;
    return SD_SCRIPT_REF_FOUND;
}

int SD_mapping_apply_selection(SD_Mapping* source, void* const* nodes, int node_offset, int count)
{
    // Each mapping that SD_each_selected_record hands over receives the source's label and its
    // three selection fields. The return value of SD_each_selected_record is passed back
    // unchanged.
    return SD_each_selected_record(source, nodes, node_offset, count, [&](SD_Mapping* m) {
        std::memcpy(m->label, source->label, sizeof(m->label));
        m->selection1 = source->selection1;
        m->selection2 = source->selection2;
        m->selection3 = source->selection3;
    });
}

void SD_mapping_filter_names(SD_Struct* node, const char* old_name, const char* new_name)
{
    SD_Mapping* m = node ? node->mapping : nullptr;
    if (!m)
        return;
    // Control-point entries are skipped, and every other entry's filter list gets the rename.
    for (SD_AccessList* l : {m->ivalues, m->fvalues, m->ranges}) {
        if (!l)
            continue;
        for (int32_t i = 0; i < l->count; ++i)
            SD_filterlist_rename_node(l->entries[i].filters, old_name, new_name);
    }
}
