#pragma once
// The parameter catalogue: which parameters of a node outside channels may
// drive and under which names. The names are stored in model files
// ("AccessInfo"), used by rules and shown by the editors, so their exact
// texts, blanks included, are a file format; lookups ignore the blanks.
//
// The rows are static; SD_catalogue_fill appends them to a mapping group by
// group: node transform, primitive transform, primitive, then the node's kind.
#include <cstdint>

struct SD_Mapping;
struct SD_Struct;

// Which access list of a mapping a row goes to.
enum SD_AccessListId {
    SD_LIST_IVALUE = 0,
    SD_LIST_FVALUE = 1,
    SD_LIST_RANGE = 2,
    SD_LIST_CONTROLPOINT = 3,
};

struct SD_CatalogueRow {
    const char* name;
    int16_t list;         // SD_AccessListId
    uint16_t holder_flags;
    int32_t place;        // byte position inside the holder record
};

struct SD_CatalogueGroup {
    const SD_CatalogueRow* rows;
    int count;
};

// The rows of one group: 0 node transform, 1 primitive transform, 2
// primitive; the kind rows by type code (kinds without rows: count 0).
SD_CatalogueGroup SD_catalogue_group(int group);
SD_CatalogueGroup SD_catalogue_kind(int type_code);

// The four groups SD_catalogue_fill appends for a node of that type code,
// in order.
void SD_catalogue_groups(int type_code, SD_CatalogueGroup groups[4]);
// Appends every group for the node; the result is the kind step's (1 for a
// kind without rows). The first failing append ends its group with 0.
int SD_catalogue_fill(SD_Mapping* mapping, const SD_Struct* node);
