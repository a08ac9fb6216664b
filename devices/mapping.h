#pragma once
// A node's mapping: the catalogue of the parameters that outside channels
// may drive, each reachable by a text name ("Horn:       RotX", compared
// ignoring blanks), with the filters that drive it, and the node's
// accumulator for the heap devices.
//
// One mapping per node, owned by the node and zero-filled at creation; each
// access list owns its entry array, each entry its filter list.
#include "model/node.h"

#include <cstdint>

struct SD_FilterList;
struct FValue;
struct IValue;
struct Range;

enum { SD_ACCESS_NAME_SIZE = 52 };

// Holder flags of an access entry: which record of the node holds the parameter.
enum {
    SD_ACCESS_NODE = 1,
    SD_ACCESS_TYPE_RECORD = 2,
    SD_ACCESS_PRIMITIVE = 4,
    SD_ACCESS_TRANSFORM = 8,
    SD_ACCESS_PRIMITIVE_TRANSFORM = 12,
    SD_ACCESS_SCRIPT_VALUES = 2048,
};

// Kind masks stamped on the entries.
enum {
    SD_ACCESS_KIND_IVALUE = 16,
    SD_ACCESS_KIND_FVALUE = 32,
    SD_ACCESS_KIND_RANGE = 64,
    SD_ACCESS_KIND_CONTROLPOINT = 1024,
};

struct SD_Access {
    char name[SD_ACCESS_NAME_SIZE];
    int32_t place;         // position of the parameter inside its holder
    uint16_t holder_flags;
    uint16_t kind_mask;
    SD_FilterList* filters; // null when none
};

struct SD_AccessList {
    int32_t count;
    SD_Access* entries; // a new list owns one zeroed entry with count 0
    char name[SD_ACCESS_NAME_SIZE]; // "ivalue", "fvalue", "range" or "controlpoint"
    int32_t capacity;   // entries allocated
};

struct SD_Mapping {
    SD_AccessList* ivalues;
    SD_AccessList* fvalues;
    SD_AccessList* ranges;
    SD_AccessList* controlpoints;
    char label[SD_ACCESS_NAME_SIZE];
    int32_t selection1;
    int16_t selection2;
    int16_t selection3;
    float heap_value;       // the heap devices' accumulator; a filter's scale under heap operation 7
    int32_t heap_count;     // heap operations since the last clear
    int32_t heap_sum_count; // values added since the last mean
};

// A mapping with four empty access lists; null (nothing left) when out of
// memory.
SD_Mapping* SD_mapping_new();
// Frees the lists, every entry's filter list and the record; null is ignored.
void SD_mapping_free(SD_Mapping* mapping);
// Deep copy: record, lists, entries and their filter lists; null on failure.
SD_Mapping* SD_mapping_copy(const SD_Mapping* mapping);
// Makes the node's mapping from the parameter catalogue (node->mapping is
// overwritten, callers free the old one first). 0 when it cannot be made:
// nothing is left behind and node->mapping is as it was.
int SD_node_mapping_create(SD_Struct* node);
// The list of a mapping by SD_AccessListId (param_catalogue.h); null for none.
SD_AccessList* SD_mapping_list(SD_Mapping* mapping, int which);
// Appends an entry (kind mask 0, no filters); 0 for a null list or no memory.
int SD_access_add(SD_AccessList* list, const char* name, int32_t place, uint16_t holder_flags);
// Room for more entries to be added without growing again; 0 when the
// array cannot grow (the list keeps its entries).
int SD_access_reserve(SD_AccessList* list, int32_t more);
// 16, 32, 64 and 1024 on the entries of the four lists.
void SD_mapping_set_kind_masks(SD_Mapping* mapping);
// Access names are equal when they differ only by blanks.
int SD_access_name_equal(const char* a, const char* b);
// The first entry of that name in the fvalue, range, ivalue and
// controlpoint lists, in that order; null when none.
SD_Access* SD_mapping_find_access(const SD_Mapping* mapping, const char* name);
SD_Access* SD_access_list_find(const SD_AccessList* list, const char* name);

// The record of the node that holds an entry's parameter (by its holder
// flags), or null.
void* SD_access_holder(SD_Struct* node, const SD_Access* entry);
FValue* SD_access_fvalue_addr(SD_Struct* node, const SD_Access* entry);
IValue* SD_access_ivalue_addr(SD_Struct* node, const SD_Access* entry);
Range* SD_access_range_addr(SD_Struct* node, const SD_Access* entry);
// The 3-float control point an entry names, or null (no such point in the
// set, or a kind without control points).
float* SD_access_controlpoint_addr(SD_Struct* node, const SD_Access* entry);
// Point `index` of layer `layer` of a HyperPatch lattice addressed by an
// entry ((l n + j) n + i); null outside the lattice.
float* SD_access_lattice_point(SD_Struct* node, const SD_Access* entry, int layer);

// One parameter by name in one list: callback(parameter, user, entry) once;
// 1 when found.
int SD_mapping_with_fvalue(SD_Struct* node, const char* name, SD_MappedParamFn fn, void* user);
int SD_mapping_with_ivalue(SD_Struct* node, const char* name, SD_MappedParamFn fn, void* user);
int SD_mapping_with_range(SD_Struct* node, const char* name, SD_MappedParamFn fn, void* user);
// Every parameter of one list, in list order.
void SD_mapping_each_fvalue(SD_Struct* node, SD_MappedParamFn fn, void* user);
void SD_mapping_each_ivalue(SD_Struct* node, SD_MappedParamFn fn, void* user);
void SD_mapping_each_range(SD_Struct* node, SD_MappedParamFn fn, void* user);
// The range list when mask has 64, else the fvalue list (32), else ivalue (16).
void SD_mapping_each_param(SD_Struct* node, SD_MappedParamFn fn, int mask, void* user);

// Every node of the table: the filters of its range, fvalue and ivalue
// lists get the numbers of their named devices and the names of their
// numbered ones.
void SD_filters_resolve_devices(SD_StructTable* table);

// The Script evaluator's string references: a node of the model table and
// one of its mapped parameters by name (1 IValue, 2 FValue, 5 Range).
int SD_mapping_script_ref(SD_StructTable* model, const char* node, const char* param, void** value, int* kind);
// Every other node of the array with a mapping (at node_offset inside the
// node) gets the source's label and selection settings.
int SD_mapping_apply_selection(SD_Mapping* source, void* const* nodes, int node_offset, int count);
// Renames a node inside the used filters of the ivalue, fvalue and range lists.
void SD_mapping_filter_names(SD_Struct* node, const char* old_name, const char* new_name);
