#pragma once
// A model: the slot table of its component nodes with the model-wide
// settings (SD_StructTable, "Model" in the file), and the scene that owns
// one table and adds the dynamics settings (SD_Scene). Every key holds a
// scene; every edit and undo step copies whole scenes.
//
// Nodes link by name only (Children, Leafs and the type list of Horn, Tree,
// MetaMesh and Prune nodes); the operations here keep those names
// consistent when nodes are renamed, deleted, extracted or merged. Tables
// own their nodes; emptied slots stay as holes that the next addition
// fills. SD_nodes_first/_next share one 16-bit cursor across all tables, so
// no such iteration may start inside another; walks that call out use index
// loops.
//
// A table finds names through a hash index of its own (runtime/name_index.h)
// with the answers of a scan in slot order (the first node of a name). The
// table keeps it as it adds, renames and moves nodes; a node renamed past
// the table (SD_node_set_name on a node a table holds) makes every table
// build its index again at its next lookup. Slots are written only here.
#include "model/node.h"
#include "model/param.h"
#include "model/slot_table.h"

#include <cstdint>

constexpr int SD_MODEL_TEXT_SIZE = 200;
constexpr int SD_ENV_SELECT_SIZE = 30;
// The shared cursor is 16 bits wide: a table never grows past this.
constexpr int32_t SD_NODES_MAX_SLOTS = 32767;
// The slots grow in steps of SD_SLOT_GROWTH up to the last step that stays
// within SD_NODES_MAX_SLOTS: the nodes a model holds at most.
constexpr int32_t SD_NODES_MAX_NODES = SD_NODES_MAX_SLOTS - SD_NODES_MAX_SLOTS % SD_SLOT_GROWTH;

struct NameIndex;

struct SD_StructTable {
    int32_t capacity;
    int32_t count;                    // slots in use, holes included
    SD_Struct** nodes;                // owned
    SD_NameCell* sub_trigger;         // owned: the model's SubTrigger filter list
    int32_t seed;                     // random-seed counter of the mutation passes
    float quality;                    // resolution factor of generation, 1
    float mutation_speed;             // 1
    float mutation_abs_speed;         // 0
    int32_t mutation_abs;             // 0
    float transition_time;            // 4
    char key_gesture[SD_MODEL_TEXT_SIZE];
    char puppet_key_file[SD_MODEL_TEXT_SIZE];
    char shade_env_select[SD_ENV_SELECT_SIZE];
    int16_t puppet_visible;           // never copied
    int16_t puppet_shadow_visible;    // never copied
    NameIndex* names;                 // owned name index, made at the first lookup; never copied
    int32_t first_hole;               // no emptied slot lies below it
};

struct SD_Scene {
    SD_StructTable* model; // owned
    FValue param[3];
    FValue gravity[3];
    FValue time_diff;
    FValue daempfung;
    IValue passes;
};

// Link kinds of the operations that address one list of a node.
enum {
    SD_LINK_HORN = 2,
    SD_LINK_TREE = 4,
    SD_LINK_METAMESH = 8,
    SD_LINK_LEAFS = 16,
    SD_LINK_PRUNE = 256,
    SD_LINK_CHILDREN = 0, // and any other value
};

// Model table.
SD_StructTable* SD_nodes_new();
void SD_nodes_free(SD_StructTable* table);
void SD_nodes_free_shallow(SD_StructTable* table);
SD_StructTable* SD_nodes_copy(const SD_StructTable* table);
// 0 when the slots cannot grow (the table keeps every node it had).
int SD_nodes_add(SD_StructTable* table, SD_Struct* node);
// 1 when the table has no hole and its slots cannot grow any more: the
// next addition fails. SD_NODES_MAX_NODES is then the number of its nodes.
int SD_nodes_full(const SD_StructTable* table);
SD_Struct* SD_nodes_find(const SD_StructTable* table, const char* name);
SD_Struct* SD_nodes_first(const SD_StructTable* table);
SD_Struct* SD_nodes_next(const SD_StructTable* table);
int SD_nodes_delete(SD_StructTable* table, SD_Struct* node);
int SD_nodes_delete_named(SD_StructTable* table, const char* name);
int SD_nodes_detach(SD_StructTable* table, SD_Struct* node);
int SD_nodes_replace(SD_StructTable* table, SD_Struct* old_node, SD_Struct* new_node);
int SD_nodes_remove_name_refs(SD_StructTable* table, const char* name);
int SD_nodes_clear_links(SD_StructTable* table, const char* name);
int SD_nodes_rename(SD_StructTable* table, const char* old_name, const char* new_name);
int SD_node_links(const SD_Struct* node, const SD_Struct* child);
SD_Struct* SD_nodes_find_parent(const SD_StructTable* table, const SD_Struct* node);
int SD_nodes_is_ancestor(const SD_StructTable* table, const SD_Struct* ancestor, const SD_Struct* node);
int SD_nodes_has_parent(const SD_StructTable* table, const SD_Struct* node);
int SD_nodes_in_cycle(SD_StructTable* table, const char* name);
void SD_nodes_clear_marks(SD_StructTable* table);
int SD_nodes_mark_subtree(SD_StructTable* table, const char* name);
void SD_nodes_clear_second_marks(SD_StructTable* table);
int SD_nodes_second_mark(const SD_StructTable* table, const char* name);
int SD_nodes_delete_subtree(SD_StructTable* table, const char* name);
int SD_nodes_link(SD_StructTable* table, const char* name, const char* child, int kind);
void SD_nodes_unlink(SD_StructTable* table, const char* name, const char* child, int kind);
int SD_nodes_set_link_flag(SD_StructTable* table, const char* name, const char* child, int kind, int value);
int SD_nodes_link_flag(const SD_StructTable* table, const char* name, const char* child, int kind);
// Texts that do not fit their field are refused (0, unchanged). The
// environment selection skips leading blanks; null clears it.
int SD_nodes_set_env_select(SD_StructTable* table, const char* text);
int SD_nodes_set_key_gesture(SD_StructTable* table, const char* text);
int SD_nodes_set_puppet_key_file(SD_StructTable* table, const char* text);

// fn(node) for every node in slot order (holes skipped), by index, so fn
// may call out; the slot count, or 0 for a null table.
template <class Fn>
int SD_nodes_each(const SD_StructTable* table, Fn fn)
{
    if (!table)
        return 0;
    for (int32_t i = 0; i < table->count; ++i)
        if (table->nodes[i])
            fn(table->nodes[i]);
    return table->count;
}

// Passes over all nodes.
int SD_nodes_set_sample(SD_StructTable* table, int index);
int SD_nodes_reset_heaps(SD_StructTable* table);
int SD_nodes_reload_files(SD_StructTable* table);
int SD_nodes_bind_materials(SD_StructTable* table, int on);
int SD_nodes_reset_scripts(SD_StructTable* table);
int SD_nodes_run_script_init(SD_StructTable* table);
int SD_nodes_update_transforms(SD_StructTable* table);
int SD_nodes_realign_cameras(SD_StructTable* table);
int SD_nodes_print(SD_StructTable* table);
int SD_nodes_compact(SD_StructTable* table);
int SD_nodes_used_count(const SD_StructTable* table);

// Scene.
SD_Scene* SD_scene_new();
void SD_scene_free(SD_Scene* scene);
void SD_scene_free_shallow(SD_Scene* scene);
SD_Scene* SD_scene_copy(const SD_Scene* scene);
// 2 when the name is taken (the node stays the caller's).
int SD_scene_add_node(SD_Scene* scene, SD_Struct* node);
SD_Struct* SD_scene_create_node(SD_Scene* scene, const char* type, const char* name);
SD_Struct* SD_scene_add_root(SD_Scene* scene);
SD_Struct* SD_scene_find_node(const SD_Scene* scene, const char* name);
int SD_scene_remove_node(SD_Scene* scene, const char* name);
int SD_scene_delete_node(SD_Scene* scene, SD_Struct* node);
int SD_scene_rename_node(SD_Scene* scene, const char* old_name, const char* new_name);
int SD_scene_delete_subtree(SD_Scene* scene, const char* name);
int SD_scene_set_env_select(SD_Scene* scene, const char* text);
int SD_scene_compact(SD_Scene* scene);
int SD_scene_reset_scripts(SD_Scene* scene);
int SD_scene_run_script_init(SD_Scene* scene);
// A free name for node in out (SD_NODE_NAME_SIZE bytes); 0 when none fits
// under 30 characters.
int SD_scene_unique_name(const SD_Scene* target, const SD_Scene* source, const SD_Struct* node, char* out,
                         const char* suffix);
int SD_scene_merge(SD_Scene* target, SD_Scene* source, const char* suffix, int rename_instances);
int SD_scene_merge_plain(SD_Scene* target, SD_Scene* source);
int SD_scene_merge_under(SD_Scene* target, SD_Struct* parent, SD_Scene* source);
// The nodes below name (name included) copied into a new scene; null when
// the scene has no node of that name or a copy fails.
SD_Scene* SD_scene_extract_subtree(SD_Scene* scene, const char* name);
int SD_scene_is_ancestor(const SD_Scene* scene, const SD_Struct* ancestor, const SD_Struct* node);
