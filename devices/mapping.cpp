#include "devices/mapping.h"

#include "devices/filter.h"
#include "devices/name_cell.h"
#include "model/node.h"
#include "devices/node_records.h"
#include "runtime/memory.h"

#include <cstring>
#include <initializer_list>

namespace {

SD_AccessList* list_new(const char* name)
{
    auto* l = static_cast<SD_AccessList*>(Mem_calloc(1, sizeof(SD_AccessList)));
    if (!l)
        return nullptr;
    if (!(l->entries = static_cast<SD_Access*>(Mem_calloc(1, sizeof(SD_Access))))) {
        Mem_free(l);
        return nullptr;
    }
    std::strncpy(l->name, name, SD_ACCESS_NAME_SIZE - 1);
    return l;
}

void list_free(SD_AccessList* l)
{
    if (!l)
        return;
    for (int32_t i = 0; i < l->count; ++i)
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
    const int32_t n = l->count > 0 ? l->count : 1;
    if (!(c->entries = static_cast<SD_Access*>(Mem_calloc(size_t(n), sizeof(SD_Access))))) {
        Mem_free(c);
        return nullptr;
    }
    for (int32_t i = 0; i < l->count; ++i) {
        c->entries[i] = l->entries[i];
        c->entries[i].filters = nullptr;
        c->count = i + 1;
        if (l->entries[i].filters && !(c->entries[i].filters = SD_filterlist_copy(l->entries[i].filters))) {
            list_free(c);
            return nullptr;
        }
    }
    return c;
}

SD_AccessList* SD_Mapping::*const kLists[] = {&SD_Mapping::ivalues, &SD_Mapping::fvalues, &SD_Mapping::ranges,
                                              &SD_Mapping::controlpoints};
const char* const kListNames[] = {"ivalue", "fvalue", "range", "controlpoint"};

} // namespace

SD_Mapping* SD_mapping_new()
{
    auto* m = static_cast<SD_Mapping*>(Mem_calloc(1, sizeof(SD_Mapping)));
    if (!m)
        return nullptr;
    for (int i = 0; i < 4; ++i)
        if (!(m->*kLists[i] = list_new(kListNames[i]))) {
            SD_mapping_free(m);
            return nullptr;
        }
    return m;
}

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

int SD_node_mapping_create(SD_Struct* node)
{
    if (!node)
        return 0;
    // The parameter catalogue fills the lists; until then they stay empty.
    node->mapping = SD_mapping_new();
    return node->mapping ? 1 : 0;
}

int SD_mapping_apply_selection(SD_Mapping* source, void* const* nodes, int node_offset, int count)
{
    if (!source || !nodes || count <= 0)
        return 0;
    for (int k = 0; k < count; ++k) {
        if (!nodes[k])
            continue;
        SD_Mapping* m = SD_record_in_node<SD_Mapping>(nodes[k], node_offset);
        if (!m || m == source)
            continue;
        std::memcpy(m->label, source->label, sizeof(m->label));
        m->selection1 = source->selection1;
        m->selection2 = source->selection2;
        m->selection3 = source->selection3;
    }
    return 1;
}

void SD_mapping_filter_names(SD_Struct* node, const char* old_name, const char* new_name)
{
    SD_Mapping* m = node ? node->mapping : nullptr;
    if (!m)
        return;
    for (SD_AccessList* l : {m->ivalues, m->fvalues, m->ranges}) {
        if (!l)
            continue;
        for (int32_t i = 0; i < l->count; ++i)
            SD_filterlist_rename_node(l->entries[i].filters, old_name, new_name);
    }
}
