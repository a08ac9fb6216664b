#pragma once
// Component nodes (SD_Struct): one named instance of one of the eighteen
// component kinds, with the parameters every node has, the records hanging
// off it and the Children and Leafs name lists. Nodes refer to each other by
// name only. A node is owned by its model table; everything it points to is
// owned by the node and dies with it. Copies are deep and leave the source
// alone.
//
// The mapping, device link, quality record, heap, switch set and the help
// topics belong to the parameter-mapping and device records (devices/), a
// folder above this one: the node reaches them through SD_NodeRecordOps,
// which that folder installs (SD_node_records_install). Until it is
// installed a node cannot be initialised (it would lack its device link).
#include "model/compound_param.h"
#include "model/name_list.h"
#include "model/type_record.h"

#include <cstdint>

struct SD_Primitive;
struct SD_MutInfo;
struct SD_Mapping;
struct SD_Heap;
struct SD_BitSet;
struct SD_DeviceLink;
struct SD_QualityRecord;
struct SD_NameCell;
struct SD_Struct;
struct SD_StructTable;
struct SD_Access;

// Called with each mapped parameter of a node, the caller's pointer and the
// parameter's access entry.
typedef void (*SD_MappedParamFn)(void* param, void* user, SD_Access* entry);

// ------------------------------------------------------------ bounding volume

// The collision shape of a node; its parameters carry owner flags 16, its
// transform's 24.
struct SD_BoundingVolume {
    SD_Transform* transform; // owned transform pair
    FValue sph_radius[2];
    FValue cyl_radius[2];
    FValue cyl_height[2];
    SD_FVec3 box[2];         // x, y, z sizes
    uint8_t shape;           // 0 none, 1 box, 2 cylinder, 3 sphere
    uint8_t auto_size;
    uint8_t separator;
    uint8_t subtree;
};

SD_BoundingVolume* SD_bvol_new();
// Defaults and a new transform (any transform it held is released).
int SD_bvol_init(SD_BoundingVolume* b);
void SD_bvol_free(SD_BoundingVolume* b);
SD_BoundingVolume* SD_bvol_copy(const SD_BoundingVolume* b);
// Installs a transform pair (the volume takes it), stamped with owner flags 16.
int SD_bvol_set_transform(SD_BoundingVolume* b, SD_Transform* t);

// ------------------------------------------------------------------- the node

constexpr int SD_NODE_NAME_SIZE = 30;

// Bits of a node's mark word.
enum : int16_t {
    SD_MARK_SUBTREE = 0x40,
    SD_MARK_SECOND = 0x80,
};

struct SD_Struct {
    char type_name[SD_NODE_NAME_SIZE];
    char name[SD_NODE_NAME_SIZE];       // unique within a model
    char group_name[SD_NODE_NAME_SIZE]; // export group; empty: none
    int16_t type_code;                  // 0 for a name of no kind
    char* script;                       // rule text, owned or null
    char* comment;                      // owned or null
    SD_Mapping* mapping;                // owned
    SD_MutInfo* mutation;               // owned
    SD_Heap* heap;                      // owned
    SD_BitSet* switches;                // owned or null: every element on
    IValue recursion[2];
    IValue quant;                       // -1: unset
    Range existence;                    // time window within 0..1
    Range second_range;                 // carried along only
    void* type_record;                  // owned record of the kind
    SD_DeviceLink* device_link;         // owned
    SD_BoundingVolume* bounds;          // owned
    SD_QualityRecord* quality;          // owned
    SD_Transform* transform;            // owned transform pair
    SD_Primitive* primitive;            // owned
    SD_NameList* children;              // owned
    SD_NameList* leafs;                 // owned
    int16_t dyn_link;                   // 4 for "DynLink"
    FValue mass[2];
    FValue mass_position[2];
    FValue stiffness[2];
    FValue daempfung[2];
    FValue photo[2];
    FValue cull_radius[2];              // 0: no culling
    SD_FVec3 cull_pos[2];
    uint8_t group;
    uint8_t reference;                  // 0 none, 1 "Reference", 2 "DynRef"
    uint8_t unit;
    uint8_t hide;
    uint8_t photo_dir;                  // 0 X, 1 Y, 2 Z, 3 Origin
    uint8_t photo_mode;                 // 0 Vector, 1 Plane
    uint8_t culling;                    // 0 inherited, 1 on, 2 off
    uint8_t fork_process;
    uint8_t enabled;                    // generation builds only enabled nodes
    int16_t marks;                      // SD_MARK_* of the model table
    int16_t object_count;               // scene-graph objects built from it
    int16_t shadow_obj;
    float mr_resolution;                // below 0: unset
    float quantisation;                 // -1: unset
    float key_time;                     // below 0: unset
    int32_t age;
    int16_t link_id;                    // sound-installation link, 0 none
    int16_t gene_id;
    uint8_t in_table;                   // 1 once a model table holds it; never copied
};

typedef SD_Struct* SD_Struct_ptr;

// The records of the mapping and device folder, as a node needs them. Every
// member is required once installed.
struct SD_NodeRecordOps {
    // Builds the node's mapping into node->mapping; 0 when it cannot.
    int (*mapping_create)(SD_Struct* node);
    SD_Mapping* (*mapping_copy)(const SD_Mapping* mapping);
    void (*mapping_free)(SD_Mapping* mapping);
    // The other nodes' records at node_offset take the source's settings.
    int (*mapping_apply_selection)(SD_Mapping* source, void* const* nodes, int node_offset, int count);
    void (*mapping_filter_names)(SD_Struct* node, const char* old_name, const char* new_name);
    SD_DeviceLink* (*devlink_new)();
    SD_DeviceLink* (*devlink_copy)(const SD_DeviceLink* link);
    void (*devlink_free)(SD_DeviceLink* link);
    int (*devlink_apply_selection)(SD_DeviceLink* source, void* const* nodes, int node_offset, int count);
    int (*devlink_set_kind)(SD_DeviceLink* link); // the link's step of interpolation
    SD_QualityRecord* (*quality_new)();
    SD_QualityRecord* (*quality_copy)(const SD_QualityRecord* record);
    void (*quality_free)(SD_QualityRecord* record);
    SD_Heap* (*heap_new)();
    void (*heap_free)(SD_Heap* heap);
    void (*heap_clear)(SD_Heap* heap);
    SD_BitSet* (*bitset_copy)(const SD_BitSet* set);
    void (*bitset_free)(SD_BitSet* set);
    SD_NameCell* (*namecell_new)();
    SD_NameCell* (*namecell_copy)(const SD_NameCell* cell);
    void (*namecell_free)(SD_NameCell* cell);
    void (*namecell_filter_names)(SD_NameCell* cell, const char* old_name, const char* new_name);
    void (*set_help_paths)(SD_Struct* node);
    // The parameters of one access list (mask 64 range, else 32 float, else
    // 16 integer) in list order.
    void (*mapping_each_param)(SD_Struct* node, SD_MappedParamFn fn, int mask, void* user);
    void (*quality_clear_refs)(SD_QualityRecord* record);
    // Names and numbers of the filters' devices made to agree.
    void (*filters_resolve_devices)(SD_StructTable* table);
    // The help topics of a primitive's parameters (those set_help_paths
    // gives the node's primitive).
    void (*primitive_help_paths)(SD_Primitive* primitive);
};
void SD_node_record_ops_set(const SD_NodeRecordOps* ops);
// The installed operations, or null.
const SD_NodeRecordOps* SD_node_record_ops();

// Life cycle.
SD_Struct* SD_node_create(const char* type_name, const char* name);
SD_Struct* SD_node_create_root();
// SD_node_create without the primitive and the node's transform pair, for
// a reader that is about to read them: SD_node_add_defaults then gives the
// node whichever of the two it did not read, as SD_node_create(type_name,
// ...) would have made it, so that no default is built only to be
// replaced. Until then the node lacks them.
SD_Struct* SD_node_create_bare(const char* type_name, const char* name);
// The primitive (with the kind's changes, its mapped parameters normalised
// and its help topics) and the transform pair (mapped parameters
// normalised) that a node created as type_name starts with, for whichever
// the node lacks; 0 when one cannot be made.
int SD_node_add_defaults(SD_Struct* node, const char* type_name);
int SD_node_init(SD_Struct* node);
// Forgets every owned pointer and the embedded parameters' owned parts
// without releasing them.
void SD_node_clear(SD_Struct* node);
SD_Struct* SD_node_copy(const SD_Struct* node);
void SD_node_free(SD_Struct* node);

// Type and names. Names of 30 characters or more are refused (0, unchanged).
int SD_node_type_code(const char* type_name);
int SD_node_set_type_name(SD_Struct* node, const char* name);
// Installs a type record of any kind (the node takes it) and a new mapping.
// When the mapping cannot be made the node keeps its old record and mapping
// and the new record stays the caller's: 0.
int SD_node_set_typerec(SD_Struct* node, void* record);
int SD_node_set_name(SD_Struct* node, const char* name);
// Counts the renames of nodes that a model table holds, so that the
// tables' name indexes notice a rename made past them (node_table.h).
uint64_t SD_node_name_epoch();
int SD_node_set_group_name(SD_Struct* node, const char* name);
const char* SD_node_name(const SD_Struct* node);
int SD_node_set_script(SD_Struct* node, const char* text);
int SD_node_set_comment(SD_Struct* node, const char* text);
int SD_node_set_transform(SD_Struct* node, SD_Transform* transform);
int SD_node_set_primitive(SD_Struct* node, SD_Primitive* primitive);
int SD_node_set_children(SD_Struct* node, SD_NameList* list);
int SD_node_set_leafs(SD_Struct* node, SD_NameList* list);
SD_Struct* SD_node_ref(SD_Struct* node);

// Links.
int SD_node_add_child(SD_Struct* node, const char* name);
int SD_node_add_leaf(SD_Struct* node, const char* name);
int SD_node_remove_child(SD_Struct* node, const char* name);
int SD_node_remove_leaf(SD_Struct* node, const char* name);
const char* SD_node_first_child(SD_Struct* node);
const char* SD_node_next_child(SD_Struct* node);
const char* SD_node_first_leaf(SD_Struct* node);
const char* SD_node_next_leaf(SD_Struct* node);
SD_NameEntry* SD_node_first_child_entry(SD_Struct* node);
SD_NameEntry* SD_node_next_child_entry(SD_Struct* node);
SD_NameEntry* SD_node_first_leaf_entry(SD_Struct* node);
SD_NameEntry* SD_node_next_leaf_entry(SD_Struct* node);
int SD_node_set_child_flag(SD_Struct* node, const char* name, int value);
int SD_node_child_flag(const SD_Struct* node, const char* name);
int SD_node_set_leaf_flag(SD_Struct* node, const char* name, int value);
int SD_node_leaf_flag(const SD_Struct* node, const char* name);
int SD_node_child_count(const SD_Struct* node);
int SD_node_leaf_count(const SD_Struct* node);
// The type list of Horn, Tree, MetaMesh and Prune nodes (else null).
SD_NameList* SD_node_type_list(const SD_Struct* node);
// Children, Leafs and the type list become copies of the source's (same kind).
int SD_node_copy_links(SD_Struct* dst, const SD_Struct* src);
int SD_node_clear_links(SD_Struct* node);

// Animation over keys: keys[k] is the same-named node of key k.
int SD_node_interpolate(SD_Struct* node, SD_Struct* const* keys, const float* times, int count, int n, int clamp);
int SD_node_set_sample(SD_Struct* node, int index);
int SD_node_take_over(SD_Struct* source, SD_Struct* const* targets, int count);

// Parameter addressing by owner flags and offset.
void* SD_node_param_address(SD_Struct* node, int flags, int offset);
// ref begins with the offset (int32), kind (int16) and owner flags (int16).
void* SD_node_param_at(SD_Struct* node, const void* ref);
int SD_node_put_fvalue(SD_Struct* node, const FValue* v);
int SD_node_put_ivalue(SD_Struct* node, const IValue* v);
int SD_node_put_range(SD_Struct* node, const Range* r);
int SD_node_put_transform(SD_Struct* node, const SD_Transform* t);
int SD_node_put_flatcurve(SD_Struct* node, const SD_FlatCurve* c);
int SD_node_put_primitive(SD_Struct* node, const SD_Struct* other);
int SD_node_refresh_transforms(SD_Struct* node);

// Mutation triggers (the node's mutation record).
int SD_node_set_trigger(SD_Struct* node, int32_t type);
int SD_node_clear_trigger(SD_Struct* node);

// Other.
int SD_node_horn_set_mode(SD_Struct* node, int mode);
int SD_node_reset_heap(SD_Struct* node);
int SD_node_primitive_flag(const SD_Struct* node);
void SD_node_assign_link_id(SD_Struct* node);
void SD_typerec_free(void* record);
// SD_typerec_free, the record's kind looked up first at code hint.
void SD_typerec_free_hinted(void* record, int hint);
void SD_block96_copy(void* dst, const void* src);
const char* SD_core_version_suffix();
const char* SD_core_build_note();
int SD_int_difference(int a, int b);
void SD_set_camera_align_flag(int16_t value);
int16_t SD_camera_align_flag();

// The component-type record operations of each kind, by type code.
struct SD_KindOps {
    void* (*make)();
    void* (*copy)(const void* record);
    int (*release)(void* record);
    // null: the kind has nothing to do (result 1)
    int (*interpolate)(void* record, void* const* keys, const float* times, int count, int n, int clamp);
    int (*set_sample)(void* record, int index);
    int (*take_over)(void* source, void* const* targets, int count);
};
// Null for a code outside 1..18.
const SD_KindOps* SD_kind_ops(int code);
