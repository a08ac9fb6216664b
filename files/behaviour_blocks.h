#pragma once
// The blocks of a node's behaviour records in a model file: the mutation
// record ("Struct_Mut_Info"), the switch set ("Switch"), the quality record
// ("Mind"), the filter lists of the mapping ("AccessInfo"), filter lists
// themselves (also the model's "SubTrigger") and the scene's "Dynamics".
#include <cstdio>

struct SD_MutInfo;
struct SD_BitSet;
struct SD_Struct;
struct SD_Mapping;
struct SD_FilterList;
struct SD_Scene;

// Written unless the record has neither a trigger index nor trigger bits.
int model_write_mutinfo(const SD_MutInfo* m, FILE* f);
SD_MutInfo* model_read_mutinfo();

// "keyword n {" words "}"; nothing for a null set.
int model_write_bitset(const SD_BitSet* set, FILE* f, const char* keyword);
// What follows the keyword. Null for a count of 0 and after a failure.
SD_BitSet* model_read_bitset();

int model_write_mind(SD_Struct* node, FILE* f, const char* keyword);
// "{ ... }" into a new quality record of the node (its mapping rebuilt).
int model_read_mind(SD_Struct* node);

int model_write_accessinfo(const SD_Mapping* mapping, FILE* f);
// "{ ... }" after the node's mapping has been rebuilt from the node.
int model_read_accessinfo(SD_Struct* node);

// " {", one "Filter" block per used slot, "}".
int model_write_filters(const SD_FilterList* list, FILE* f);
// A list, or null when the block held no filter. *ok is 0 after a failure.
SD_FilterList* model_read_filters(int* ok);

// "Dynamics {" with the settings that differ from the scene defaults;
// nothing when none does.
int model_write_dynamics(const SD_Scene* scene, FILE* f);
int model_read_dynamics(SD_Scene* scene);
