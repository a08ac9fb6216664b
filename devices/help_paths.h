#pragma once
// Help topics of parameters: a new node's parameters that have a help page
// point at their topic in the help topic table, found by a path such as
// "horn/length". The table belongs to the model files, which install the
// lookup; until then every lookup finds nothing.
struct IValue;
struct FValue;
struct Range;
struct SD_HelpTopic;
struct SD_Primitive;
struct SD_Struct;

typedef const SD_HelpTopic* (*SD_HelpLookupFn)(const char* path);
void SD_help_lookup_set(SD_HelpLookupFn fn);

// Each stores the topic of path (null: none found, no table or null path)
// in the parameter and returns it.
const SD_HelpTopic* SD_ivalue_help_set(IValue* v, const char* path);
const SD_HelpTopic* SD_fvalue_help_set(FValue* v, const char* path);
const SD_HelpTopic* SD_range_help_set(Range* r, const char* path);

// Recursion and Photo, then the kind's topics, then the primitive's.
void SD_node_set_help_paths(SD_Struct* node);
// By the record's type name; null is ignored.
void SD_help_paths_by_type(void* record);
void SD_help_paths_common(SD_Primitive* primitive);
