#pragma once
// A node's mapping: the catalogue of the parameters that outside channels
// may drive, each reachable by a text name ("Horn:       RotX", compared
// ignoring blanks), with the filters that drive it, and the node's
// accumulator for the heap devices.
//
// One mapping per node, owned by the node and zero-filled at creation; each
// access list owns its entry array, each entry its filter list.
#include <cstdint>

struct SD_FilterList;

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

struct SD_Struct;

// A mapping with four empty access lists; null (nothing left) when out of
// memory.
SD_Mapping* SD_mapping_new();
// Frees the lists, every entry's filter list and the record; null is ignored.
void SD_mapping_free(SD_Mapping* mapping);
// Deep copy: record, lists, entries and their filter lists; null on failure.
SD_Mapping* SD_mapping_copy(const SD_Mapping* mapping);
// Makes the node's mapping (node->mapping is overwritten, callers free the
// old one first). 0 when it cannot be made; what was made stays attached.
int SD_node_mapping_create(SD_Struct* node);
// Every other node of the array with a mapping (at node_offset inside the
// node) gets the source's label and selection settings.
int SD_mapping_apply_selection(SD_Mapping* source, void* const* nodes, int node_offset, int count);
// Renames a node inside the used filters of the ivalue, fvalue and range lists.
void SD_mapping_filter_names(SD_Struct* node, const char* old_name, const char* new_name);
