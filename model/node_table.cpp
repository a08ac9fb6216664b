/*
 * Holds a model's nodes in a slot table that may have holes, with a name index kept as a lazily
 * rebuilt cache, and the scene that owns one such table plus its dynamics settings. Nodes refer to
 * each other only by name, through children, leafs and the kind-specific type list. Rename, delete
 * and subtree operations therefore walk every node to rewrite or strip those lists. The
 * SD_MARK_SUBTREE bit is shared scratch state for cycle checks, subtree marking, deletion and
 * extraction, and is cleared around each use. Scene functions wrap the table ones with null checks
 * and add copying and merging, which rename nodes in the source scene before copying them.
 */
#include "model/node_table.h"

#include "model/camera_record.h"
#include "model/material.h"
#include "model/mesh_records.h"
#include "model/primitive.h"
#include "model/script_record.h"
#include "model/slot_table.h"
#include "report/report.h"
#include "runtime/memory.h"
#include "runtime/name_index.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// The one cursor of SD_nodes_first/_next, shared by every model table.
int16_t g_cursor = 0;

// Null when no record operations are installed. SD_nodes_new checks for this, and later uses
// assume a table could only be made with them present.
const SD_NodeRecordOps* ops() { return SD_node_record_ops(); }

// A null on either side never counts as a match.
bool same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// The table's name index, current with every rename of the nodes it holds:
// a rename made past the table drops it, to be built again from the slots.
NameIndex* name_index(const SD_StructTable* t)
{
    // The index is a cache, so a const lookup may still create or reset it on first use.
    auto* table = const_cast<SD_StructTable*>(t);
    if (!table->names)
        table->names = new NameIndex;
    // Renames bump a global epoch. SD_nodes_rename advances the stamp itself when its own rename
    // was the only one since, so only renames made through other paths force this reset.
    if (table->names->stamp != SD_node_name_epoch()) {
        NameIndex_reset(table->names);
        table->names->stamp = SD_node_name_epoch();
    }
    return table->names;
}

// The first slot holding a node of that name, or -1.
int32_t find_slot(const SD_StructTable* t, const char* name)
{
    if (!t || !name)
        return -1;
    // The lambda reads names straight from the slots, giving null for a hole, so the index can
    // rebuild or verify without copying names.
    return NameIndex_find(name_index(t), name, t->count,
                          [t](int32_t slot) { return t->nodes[slot] ? t->nodes[slot]->name : nullptr; });
}

// The slot of a node the table holds, or -1.
int32_t slot_of(const SD_StructTable* t, const SD_Struct* node)
{
    // The name path is tried first. If that slot holds a different node of the same name, a linear
    // scan by pointer decides.
    const int32_t slot = find_slot(t, node->name);
    if (slot >= 0 && t->nodes[slot] == node)
        return slot;
    return SD_slots_index(t->nodes, t->count, node);
}

// Empties a slot, keeping the search for holes exact.
void empty_slot(SD_StructTable* t, int32_t slot)
{
    t->nodes[slot] = nullptr;
    // first_hole is the lowest slot that may be empty. For example, emptying slot 3 while it is 7
    // moves it to 3, so the next add can reuse that slot.
    t->first_hole = std::min(t->first_hole, slot);
}

// The lists that make a parent: Children and the type list.
bool holds_as_parent(const SD_Struct* n, const char* name)
{
    // Leafs do not count as a parent link here. SD_nodes_has_parent checks them separately.
    return SD_namelist_contains(n->children, name) || SD_namelist_contains(SD_node_type_list(n), name);
}

// The list of a link kind; the type lists only on nodes of the matching kind.
SD_NameList* link_list(const SD_Struct* n, int kind)
{
    if (!n)
        return nullptr;
    // A type-list kind yields a list only on a node of that type. For example, SD_LINK_TREE on a
    // Horn node gives null, so the link calls fail, and any unlisted kind means children.
    int code = 0;
    switch (kind) {
    case SD_LINK_HORN: code = SD_TYPE_HORN; break;
    case SD_LINK_TREE: code = SD_TYPE_TREE; break;
    case SD_LINK_METAMESH: code = SD_TYPE_METAMESH; break;
    case SD_LINK_PRUNE: code = SD_TYPE_PRUNE; break;
    case SD_LINK_LEAFS: return n->leafs;
    default: return n->children;
    }
    return n->type_code == code ? SD_node_type_list(n) : nullptr;
}

// fn(node) for every node in slot order (an index loop: fn may iterate).
template <class Fn>
int each_node(const SD_StructTable* t, Fn fn)
{
    return SD_nodes_each(t, fn);
}

template <class Fn>
int each_of_kind(const SD_StructTable* t, int code, Fn fn)
{
    return each_node(t, [&](SD_Struct* n) {
        // Nodes of the kind that have no record are skipped silently.
        if (n->type_code == code && n->type_record)
            fn(n->type_record);
    });
}

void remove_refs(SD_StructTable* t, const char* name)
{
    // Strips the name from all three link lists of every node, so no parent keeps a child name
    // that no longer resolves.
    each_node(t, [&](SD_Struct* n) {
        SD_namelist_remove(n->children, name);
        SD_namelist_remove(n->leafs, name);
        SD_namelist_remove(SD_node_type_list(n), name);
    });
}

int set_text(char* field, int size, const char* text)
{
    if (!text)
        text = "";
    // Null counts as empty, and text that would not fit with its terminator leaves the field
    // unchanged. With size 4, "abc" is stored but "abcd" returns 0.
    if (static_cast<int>(std::strlen(text)) >= size)
        return 0;
    std::strcpy(field, text);
    return 1;
}

void params_init(SD_Scene* s)
{
    // Defaults for a fresh scene. SD_scene_new runs SD_fvalue_init on each value after this, so
    // the values must be set first.
    s->param[0] = SD_fvalue_default(2.0f, 0.001f, 500);
    s->param[1] = SD_fvalue_default(2.0f, 0.001f, 500);
    s->param[2] = SD_fvalue_default(2.2f, 1.001f, 3.0f);
    s->gravity[0] = SD_fvalue_default(0, 0, 10);
    s->gravity[1] = SD_fvalue_default(0, 0, 10);
    s->gravity[2] = SD_fvalue_default(-1, -10, 10);
    s->time_diff = SD_fvalue_default(0.01f, 0, 0.5f);
    s->daempfung = SD_fvalue_default(0.995f, 0.9f, 1);
    s->passes = SD_ivalue_default(5, 1, 2000);
}

// fn(v) for every FValue of the dynamics settings.
template <class Fn>
int each_dynamics(SD_Scene* s, Fn fn)
{
    // Every value is visited even after a failure, and the results are ANDed. passes is an IValue
    // and is handled by callers on its own.
    int ok = 1;
    for (FValue& v : s->param)
        ok &= fn(&v);
    for (FValue& v : s->gravity)
        ok &= fn(&v);
    ok &= fn(&s->time_diff);
    ok &= fn(&s->daempfung);
    return ok;
}

int copy_dynamics(SD_Scene* dst, const SD_Scene* src)
{
    auto* from = reinterpret_cast<const char*>(src);
    auto* to = reinterpret_cast<char*>(dst);
    int ok = each_dynamics(dst, [&](FValue* v) {
        // Finds the source FValue at the same byte offset inside SD_Scene that v has in dst. For
        // example, dst->gravity[1] at offset k pairs with the bytes at src plus k, so one walk
        // covers both scenes.
        const auto* s = reinterpret_cast<const FValue*>(from + (reinterpret_cast<char*>(v) - to));
        return SD_fvalue_copy(v, s);
    });
    return ok & SD_ivalue_replace(&dst->passes, &src->passes);
}

bool ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Names every source node except Root (and, unless asked, Instance nodes)
// freely for the target, renaming them in the source.
int rename_for_merge(SD_Scene* target, SD_Scene* source, const char* suffix, bool instances, bool skip_root)
{
    // Renames happen inside the source table. Each fresh name must be free in the target and not
    // held by another source node.
    SD_StructTable* t = source->model;
    for (int32_t i = 0; i < t->count; ++i) {
        SD_Struct* n = t->nodes[i];
        if (!n || (skip_root && same(n->name, "Root")) ||
            (!instances && same(n->type_name, "Instance")))
            continue;
        char old_name[SD_NODE_NAME_SIZE];
        char fresh[SD_NODE_NAME_SIZE];
        // A private copy is needed because the rename rewrites n->name, which is compared against
        // afterwards.
        std::memcpy(old_name, n->name, sizeof(old_name));
        if (!SD_scene_unique_name(target, source, n, fresh, suffix))
            return 0;
        // A name that is already free is kept, and no rename pass runs for it.
        if (std::strcmp(fresh, old_name) != 0 && !SD_nodes_rename(t, old_name, fresh))
            return 0;
    }
    return 1;
}

// Adds a copy of n to the target; a copy whose name is taken is freed.
// 1 added, 2 refused, 0 failure.
int add_copy(SD_Scene* target, const SD_Struct* n)
{
    // The source node stays where it is. On a refusal (2) or a failure the copy is freed, so the
    // caller owns nothing extra.
    SD_Struct* copy = SD_node_copy(n);
    if (!copy)
        return 0;
    const int r = SD_scene_add_node(target, copy);
    if (r != 1)
        SD_node_free(copy);
    return r;
}

} // namespace

// ---------------------------------------------------------------- model table

SD_StructTable* SD_nodes_new()
{
    // Zeroed memory gives an empty table: no slots, count 0, first_hole 0 and no name index.
    auto* t = static_cast<SD_StructTable*>(Mem_calloc(1, sizeof(SD_StructTable)));
    if (!t)
        return nullptr;
    t->quality = 1.0f;
    t->mutation_speed = 1.0f;
    t->transition_time = 4.0f;
    // A table cannot exist without its sub-trigger cell, so missing record operations make
    // creation fail.
    if (!ops() || !(t->sub_trigger = ops()->namecell_new())) {
        Mem_free(t);
        return nullptr;
    }
    return t;
}

void SD_nodes_free(SD_StructTable* table)
{
    // Frees every node and then the table itself.
    each_node(table, SD_node_free);
    SD_nodes_free_shallow(table);
}

void SD_nodes_free_shallow(SD_StructTable* table)
{
    if (!table)
        return;
    // Frees the slot array, cell and index but leaves the nodes alive.
    Mem_free(table->nodes);
    if (ops())
        ops()->namecell_free(table->sub_trigger);
    delete table->names;
    Mem_free(table);
}

SD_StructTable* SD_nodes_copy(const SD_StructTable* table)
{
    if (!table)
        return nullptr;
    SD_StructTable* copy = SD_nodes_new();
    if (!copy)
        return nullptr;
    // Holes are skipped, so the copy is compacted and slot numbers may differ. Any failure frees
    // the partial copy.
    for (int32_t i = 0; i < table->count; ++i) {
        if (!table->nodes[i])
            continue;
        SD_Struct* n = SD_node_copy(table->nodes[i]);
        if (!n || !SD_nodes_add(copy, n)) {
            SD_node_free(n);
            SD_nodes_free(copy);
            return nullptr;
        }
    }
    copy->seed = table->seed;
    copy->quality = table->quality;
    copy->mutation_speed = table->mutation_speed;
    copy->mutation_abs_speed = table->mutation_abs_speed;
    copy->mutation_abs = table->mutation_abs;
    copy->transition_time = table->transition_time;
    std::memcpy(copy->key_gesture, table->key_gesture, sizeof(copy->key_gesture));
    std::memcpy(copy->puppet_key_file, table->puppet_key_file, sizeof(copy->puppet_key_file));
    std::memcpy(copy->shade_env_select, table->shade_env_select, sizeof(copy->shade_env_select));
    // SD_nodes_new already made an empty cell, which is freed only once the copy of the source
    // cell has succeeded.
    SD_NameCell* cell = ops()->namecell_copy(table->sub_trigger);
    if (!cell) {
        SD_nodes_free(copy);
        return nullptr;
    }
    ops()->namecell_free(copy->sub_trigger);
    copy->sub_trigger = cell;
    return copy;
}

int SD_nodes_add(SD_StructTable* table, SD_Struct* node)
{
    if (!table || !node)
        return 0;
    // Fails when no slot is left up to SD_NODES_MAX_SLOTS. Names are not checked here, which is
    // why SD_scene_add_node refuses duplicates first.
    const int32_t slot =
        SD_slots_put(table->nodes, table->capacity, table->count, node, SD_NODES_MAX_SLOTS, &table->first_hole, true);
    if (slot < 0)
        return 0;
    node->in_table = 1;
    // An index that does not exist yet is left to be built on the next lookup.
    if (table->names)
        NameIndex_add(name_index(table), slot, node->name);
    return 1;
}

int SD_nodes_full(const SD_StructTable* table)
{
    // Full only when every slot is used and capacity cannot grow by another SD_SLOT_GROWTH. Even
    // then, a hole at or past first_hole means there is still room.
    if (!table || table->count < table->capacity || table->capacity <= SD_NODES_MAX_SLOTS - SD_SLOT_GROWTH)
        return 0;
    for (int32_t i = std::min(table->first_hole, table->count); i < table->count; ++i)
        if (!table->nodes[i])
            return 0;
    return 1;
}

SD_Struct* SD_nodes_find(const SD_StructTable* table, const char* name)
{
    const int32_t slot = find_slot(table, name);
    return slot >= 0 ? table->nodes[slot] : nullptr;
}

SD_Struct* SD_nodes_first(const SD_StructTable* table)
{
    // The cursor is one global shared by every table, so nesting first/next loops, even over two
    // tables, restarts or disturbs the outer loop. each_node uses an index loop instead.
    g_cursor = 0;
    return SD_nodes_next(table);
}

SD_Struct* SD_nodes_next(const SD_StructTable* table)
{
    return table ? SD_slots_next(table->nodes, table->count, g_cursor) : nullptr;
}

int SD_nodes_detach(SD_StructTable* table, SD_Struct* node)
{
    if (!table || !node)
        return 0;
    // Only empties the slot: the node is not freed, and other nodes keep any name references to
    // it.
    const int32_t slot = slot_of(table, node);
    if (slot < 0)
        return 0;
    empty_slot(table, slot);
    return 1;
}

int SD_nodes_delete(SD_StructTable* table, SD_Struct* node)
{
    if (!SD_nodes_detach(table, node))
        return 0;
    SD_node_free(node);
    return 1;
}

int SD_nodes_delete_named(SD_StructTable* table, const char* name)
{
    // A missing name gives null, which SD_nodes_detach turns into 0.
    return SD_nodes_delete(table, SD_nodes_find(table, name));
}

int SD_nodes_replace(SD_StructTable* table, SD_Struct* old_node, SD_Struct* new_node)
{
    if (!table || !old_node || !new_node)
        return 0;
    for (int32_t i = 0; i < table->count; ++i) {
        if (table->nodes[i] != old_node)
            continue;
        // The new node takes over the old node's links and its name. The old node is neither freed
        // nor changed in the table, and a failure leaves the table as it was.
        if (!SD_node_copy_links(new_node, old_node))
            return 0;
        std::memcpy(new_node->name, old_node->name, sizeof(new_node->name));
        table->nodes[i] = new_node; // same name: the index stays right
        new_node->in_table = 1;
        return 1;
    }
    return 0;
}

int SD_nodes_remove_name_refs(SD_StructTable* table, const char* name)
{
    if (!table || !name)
        return 0;
    remove_refs(table, name);
    return 1;
}

int SD_nodes_clear_links(SD_StructTable* table, const char* name)
{
    if (!table || !name)
        return 0;
    // A missing node still reports 1.
    if (SD_Struct* n = SD_nodes_find(table, name))
        SD_node_clear_links(n);
    return 1;
}

int SD_nodes_rename(SD_StructTable* table, const char* old_name, const char* new_name)
{
    if (!table || !old_name || !new_name)
        return 0;
    const int32_t slot = find_slot(table, old_name);
    // An unknown old name counts as success with nothing changed.
    if (slot < 0)
        return 1;
    SD_Struct* node = table->nodes[slot];
    // old_name may be the node's own field, which the rename overwrites.
    const std::string old_text = old_name;
    // The table's own index learns the new name; the others build theirs
    // again, as the rename may concern a node they share.
    NameIndex* index = name_index(table);
    if (!SD_node_set_name(node, new_name))
        return 0;
    // If the epoch moved by exactly one, only this rename happened, and the index learns the new
    // slot name in place. For example, a stamp of 5 with epoch 6 is patched, while epoch 7 leaves
    // the index stale for a reset.
    if (index->stamp + 1 == SD_node_name_epoch()) {
        index->stamp = SD_node_name_epoch();
        NameIndex_add(index, slot, node->name);
    }
    const char* was = old_text.c_str();
    // Every node's link lists and mapping, and then the table's sub-trigger, are rewritten using
    // the saved copy of the old text.
    each_node(table, [&](SD_Struct* n) {
        SD_namelist_rename(n->children, was, new_name);
        SD_namelist_rename(n->leafs, was, new_name);
        SD_namelist_rename(SD_node_type_list(n), was, new_name);
        ops()->mapping_filter_names(n, was, new_name);
    });
    ops()->namecell_filter_names(table->sub_trigger, was, new_name);
    return 1;
}

int SD_node_links(const SD_Struct* node, const SD_Struct* child)
{
    // Returns 1 only when the child's name is in the node's children or type list.
    return node && child && holds_as_parent(node, child->name) ? 1 : 0;
}

SD_Struct* SD_nodes_find_parent(const SD_StructTable* table, const SD_Struct* node)
{
    if (!table || !node)
        return nullptr;
    // Returns the first parent in slot order. Any further parents are not reported.
    for (int32_t i = 0; i < table->count; ++i) {
        SD_Struct* n = table->nodes[i];
        if (n && n != node && holds_as_parent(n, node->name))
            return n;
    }
    return nullptr;
}

int SD_nodes_is_ancestor(const SD_StructTable* table, const SD_Struct* ancestor, const SD_Struct* node)
{
    if (!table || !ancestor || !node)
        return 0;
    // The parent chain is fixed: after as many steps as there are slots it
    // can only be going round a cycle without the ancestor.
    const SD_Struct* at = node;
    // count + 1 steps bound the walk. If the ancestor has not appeared by then, the chain is
    // looping, because SD_nodes_find_parent always picks the same first parent.
    for (int32_t step = 0; step <= table->count; ++step) {
        at = SD_nodes_find_parent(table, at);
        if (!at)
            return 0;
        if (at == ancestor)
            return 1;
    }
    return 0;
}

int SD_nodes_has_parent(const SD_StructTable* table, const SD_Struct* node)
{
    if (!table || !node)
        return 0;
    // Unlike SD_nodes_find_parent, a name in another node's leafs also counts here.
    for (int32_t i = 0; i < table->count; ++i) {
        SD_Struct* n = table->nodes[i];
        if (n && n != node &&
            (holds_as_parent(n, node->name) || SD_namelist_contains(n->leafs, node->name)))
            return 1;
    }
    return 0;
}

int SD_nodes_in_cycle(SD_StructTable* table, const char* name)
{
    SD_Struct* start = SD_nodes_find(table, name);
    if (!start)
        return 0;
    // Marks are cleared before and after the walk, so any subtree marks a caller had set are lost.
    SD_nodes_clear_marks(table);
    // Walk up through every node that links the one at hand; each node is
    // visited once, so the walk ends on any graph.
    std::vector<SD_Struct*> stack{start};
    int found = 0;
    while (!stack.empty() && !found) {
        SD_Struct* at = stack.back();
        stack.pop_back();
        for (int32_t i = 0; i < table->count && !found; ++i) {
            SD_Struct* n = table->nodes[i];
            if (!n || !holds_as_parent(n, at->name))
                continue;
            // Reaching the start node again through parent links means it lies on a cycle.
            if (n == start)
                found = 1;
            else if (!(n->marks & SD_MARK_SUBTREE)) {
                n->marks |= SD_MARK_SUBTREE;
                stack.push_back(n);
            }
        }
    }
    SD_nodes_clear_marks(table);
    return found;
}

void SD_nodes_clear_marks(SD_StructTable* table)
{
    each_node(table, [](SD_Struct* n) { n->marks &= ~SD_MARK_SUBTREE; });
}

int SD_nodes_mark_subtree(SD_StructTable* table, const char* name)
{
    SD_Struct* root = SD_nodes_find(table, name);
    if (!root)
        return 0;
    // Depth-first over children and the type list but not leafs. The mark check lets cycles end,
    // and names with no node in the table are skipped. Marks are not cleared first; callers do
    // that.
    std::vector<SD_Struct*> stack{root};
    while (!stack.empty()) {
        SD_Struct* n = stack.back();
        stack.pop_back();
        if (n->marks & SD_MARK_SUBTREE)
            continue;
        n->marks |= SD_MARK_SUBTREE;
        for (SD_NameList* list : {n->children, SD_node_type_list(n)}) {
            if (!list)
                continue;
            for (int32_t i = 0; i < list->used; ++i)
                if (SD_NameEntry* e = list->slots[i])
                    if (SD_Struct* child = SD_nodes_find(table, e->name))
                        if (!(child->marks & SD_MARK_SUBTREE))
                            stack.push_back(child);
        }
    }
    return 1;
}

void SD_nodes_clear_second_marks(SD_StructTable* table)
{
    each_node(table, [](SD_Struct* n) { n->marks &= ~SD_MARK_SECOND; });
}

int SD_nodes_second_mark(const SD_StructTable* table, const char* name)
{
    SD_Struct* n = SD_nodes_find(table, name);
    // Returns the mark bit's value itself, not a plain 1.
    return n ? n->marks & SD_MARK_SECOND : 0;
}

int SD_nodes_delete_subtree(SD_StructTable* table, const char* name)
{
    if (!table || !name)
        return 0;
    // The name is copied because it may be the top node's own field, which is freed below.
    SD_nodes_clear_marks(table);
    const std::string top = name;
    if (!SD_nodes_mark_subtree(table, top.c_str()))
        return 0;
    // References to the top node are removed from all nodes, including parents outside the
    // subtree, and then references to each marked name.
    remove_refs(table, top.c_str());
    std::vector<std::string> names;
    each_node(table, [&](SD_Struct* n) {
        if (n->marks & SD_MARK_SUBTREE)
            names.emplace_back(n->name);
    });
    for (const std::string& n : names)
        remove_refs(table, n.c_str());
    // Freeing is done last so that every name lookup above still finds live nodes.
    for (int32_t i = 0; i < table->count; ++i)
        if (table->nodes[i] && (table->nodes[i]->marks & SD_MARK_SUBTREE)) {
            SD_node_free(table->nodes[i]);
            empty_slot(table, i);
        }
    return 1;
}

int SD_nodes_link(SD_StructTable* table, const char* name, const char* child, int kind)
{
    SD_NameList* list = link_list(SD_nodes_find(table, name), kind);
    // Fails for a missing node, a list the kind does not apply to, a null child, or a child
    // already present.
    if (!list || !child || SD_namelist_contains(list, child))
        return 0;
    return SD_namelist_add(list, child);
}

void SD_nodes_unlink(SD_StructTable* table, const char* name, const char* child, int kind)
{
    SD_namelist_remove(link_list(SD_nodes_find(table, name), kind), child);
}

int SD_nodes_set_link_flag(SD_StructTable* table, const char* name, const char* child, int kind, int value)
{
    SD_NameList* list = link_list(SD_nodes_find(table, name), kind);
    // A flag can only be set on a child that is already linked.
    if (!list || !SD_namelist_contains(list, child))
        return 0;
    SD_namelist_set_flag(list, child, value);
    return 1;
}

int SD_nodes_link_flag(const SD_StructTable* table, const char* name, const char* child, int kind)
{
    return SD_namelist_flag(link_list(SD_nodes_find(table, name), kind), child);
}

int SD_nodes_set_env_select(SD_StructTable* table, const char* text)
{
    if (!table)
        return 0;
    // Leading spaces and tabs are skipped, while trailing ones are kept.
    while (text && (*text == ' ' || *text == '\t'))
        ++text;
    return set_text(table->shade_env_select, SD_ENV_SELECT_SIZE, text);
}

int SD_nodes_set_key_gesture(SD_StructTable* table, const char* text)
{
    return table ? set_text(table->key_gesture, SD_MODEL_TEXT_SIZE, text) : 0;
}

int SD_nodes_set_puppet_key_file(SD_StructTable* table, const char* text)
{
    return table ? set_text(table->puppet_key_file, SD_MODEL_TEXT_SIZE, text) : 0;
}

// ------------------------------------------------------------------- passes

int SD_nodes_set_sample(SD_StructTable* table, int index)
{
    if (!table)
        return 0;
    // Uses the shared cursor and stops at the first failure, so later nodes keep their earlier
    // sample.
    for (SD_Struct* n = SD_nodes_first(table); n; n = SD_nodes_next(table))
        if (!SD_node_set_sample(n, index))
            return 0;
    return 1;
}

int SD_nodes_reset_heaps(SD_StructTable* table)
{
    if (!table)
        return 0;
    for (SD_Struct* n = SD_nodes_first(table); n; n = SD_nodes_next(table))
        SD_node_reset_heap(n);
    return 1;
}

int SD_nodes_reload_files(SD_StructTable* table)
{
    // The Import pass result is discarded, and only the Prune pass result is returned.
    each_of_kind(table, SD_TYPE_IMPORT, [](void* r) { SD_import_reload(static_cast<SD_Import*>(r)); });
    return each_of_kind(table, SD_TYPE_PRUNE, [](void* r) { SD_prune_reload(static_cast<SD_Prune*>(r)); });
}

int SD_nodes_bind_materials(SD_StructTable* table, int on)
{
    return each_node(table, [&](SD_Struct* n) {
        SD_Primitive* p = n->primitive;
        // Only primitives with use_gfx_color set take part. Alpha is pushed only when
        // new_alpha_def is set.
        if (!p || !p->use_gfx_color)
            return;
        SD_material_bind(p->material, on);
        if (p->new_alpha_def)
            SD_material_set_alpha(p->material, p->alpha[0].value);
    });
}

int SD_nodes_reset_scripts(SD_StructTable* table)
{
    return each_of_kind(table, SD_TYPE_SCRIPT, [](void* r) { SD_script_rebuild(static_cast<SD_Script*>(r)); });
}

int SD_nodes_run_script_init(SD_StructTable* table)
{
    return each_of_kind(table, SD_TYPE_SCRIPT, [](void* r) { SD_script_run_init(static_cast<SD_Script*>(r)); });
}

int SD_nodes_update_transforms(SD_StructTable* table)
{
    return each_node(table, SD_node_refresh_transforms);
}

int SD_nodes_realign_cameras(SD_StructTable* table)
{
    return each_of_kind(table, SD_TYPE_CAMERA, [](void* r) { SD_camera_realign(static_cast<SD_Camera*>(r)); });
}

int SD_nodes_print(SD_StructTable* table)
{
    return each_node(table, [](SD_Struct* n) { Report_out("name: %s\n", n->name); });
}

int SD_nodes_compact(SD_StructTable* table)
{
    if (!table)
        return 0;
    int32_t used = 0;
    // Order is kept. For example, slots [A, _, B, _] become [A, B] with count 2 and first_hole 2.
    for (int32_t i = 0; i < table->count; ++i)
        if (table->nodes[i])
            table->nodes[used++] = table->nodes[i];
    for (int32_t i = used; i < table->count; ++i)
        table->nodes[i] = nullptr;
    table->count = used;
    table->first_hole = used;
    // Slot numbers changed, so the index is emptied and rebuilt on the next lookup.
    if (table->names)
        NameIndex_reset(table->names); // the nodes moved
    return 1;
}

int SD_nodes_used_count(const SD_StructTable* table)
{
    int used = 0;
    // Counts occupied slots only. count includes holes.
    each_node(table, [&](SD_Struct*) { ++used; });
    return used;
}

// --------------------------------------------------------------------- scene

SD_Scene* SD_scene_new()
{
    auto* s = static_cast<SD_Scene*>(Mem_calloc(1, sizeof(SD_Scene)));
    if (!s)
        return nullptr;
    if (!(s->model = SD_nodes_new())) {
        Mem_free(s);
        return nullptr;
    }
    // The defaults must be set before SD_fvalue_init ties each value to the scene.
    params_init(s);
    each_dynamics(s, [&](FValue* v) { return SD_fvalue_init(v, s, 0); });
    SD_ivalue_init(&s->passes, s, 0);
    return s;
}

void SD_scene_free_shallow(SD_Scene* scene)
{
    if (!scene)
        return;
    SD_nodes_free_shallow(scene->model);
    // Frees the table shell and the dynamics values but leaves the nodes alive.
    each_dynamics(scene, SD_fvalue_free);
    SD_ivalue_free(&scene->passes);
    Mem_free(scene);
}

void SD_scene_free(SD_Scene* scene)
{
    if (!scene)
        return;
    each_node(scene->model, SD_node_free);
    SD_scene_free_shallow(scene);
}

SD_Scene* SD_scene_copy(const SD_Scene* scene)
{
    if (!scene)
        return nullptr;
    auto* c = static_cast<SD_Scene*>(Mem_calloc(1, sizeof(SD_Scene)));
    if (!c)
        return nullptr;
    c->model = SD_nodes_copy(scene->model);
    // One cleanup path covers both a failed model copy and a failed dynamics copy.
    if (!copy_dynamics(c, scene) || !c->model) {
        SD_scene_free(c);
        return nullptr;
    }
    return c;
}

int SD_scene_add_node(SD_Scene* scene, SD_Struct* node)
{
    if (!scene || !node)
        return 0;
    // 2 means the name is taken. The node is not added and the caller still owns it.
    if (SD_nodes_find(scene->model, node->name))
        return 2;
    return SD_nodes_add(scene->model, node);
}

SD_Struct* SD_scene_create_node(SD_Scene* scene, const char* type, const char* name)
{
    // The name is checked before creating anything, and a node the scene refuses is freed again.
    if (!scene || SD_nodes_find(scene->model, name))
        return nullptr;
    SD_Struct* node = SD_node_create(type, name);
    if (node && SD_scene_add_node(scene, node) != 1) {
        SD_node_free(node);
        return nullptr;
    }
    return node;
}

SD_Struct* SD_scene_add_root(SD_Scene* scene)
{
    if (!scene || SD_nodes_find(scene->model, "Root"))
        return nullptr;
    SD_Struct* node = SD_node_create_root();
    if (node && SD_scene_add_node(scene, node) != 1) {
        SD_node_free(node);
        return nullptr;
    }
    return node;
}

SD_Struct* SD_scene_find_node(const SD_Scene* scene, const char* name)
{
    return scene ? SD_nodes_find(scene->model, name) : nullptr;
}

int SD_scene_remove_node(SD_Scene* scene, const char* name)
{
    return scene ? SD_nodes_delete_named(scene->model, name) : 0;
}

int SD_scene_delete_node(SD_Scene* scene, SD_Struct* node) { return scene ? SD_nodes_delete(scene->model, node) : 0; }

int SD_scene_rename_node(SD_Scene* scene, const char* old_name, const char* new_name)
{
    return scene ? SD_nodes_rename(scene->model, old_name, new_name) : 0;
}

int SD_scene_delete_subtree(SD_Scene* scene, const char* name)
{
    if (!scene)
        return 0;
    // SD_nodes_delete_subtree clears the marks itself as well.
    SD_nodes_clear_marks(scene->model);
    return SD_nodes_delete_subtree(scene->model, name);
}

int SD_scene_set_env_select(SD_Scene* scene, const char* text)
{
    return scene ? SD_nodes_set_env_select(scene->model, text) : 0;
}

int SD_scene_compact(SD_Scene* scene) { return scene ? SD_nodes_compact(scene->model) : 0; }

int SD_scene_reset_scripts(SD_Scene* scene) { return scene ? SD_nodes_reset_scripts(scene->model) : 0; }

int SD_scene_run_script_init(SD_Scene* scene) { return scene ? SD_nodes_run_script_init(scene->model) : 0; }

int SD_scene_unique_name(const SD_Scene* target, const SD_Scene* source, const SD_Struct* node, char* out,
                         const char* suffix)
{
    if (!target || !node || !out)
        return 0;
    // A suffix left by an earlier copy is stripped before numbering. With "_copy", "Horn_copy3"
    // becomes "Horn". With an empty suffix the name is unchanged, and a taken "Horn" is tried as
    // "Horn1", "Horn2" and so on.
    const std::string tail = suffix ? suffix : "";
    std::string base = node->name;
    // A name made by an earlier copy loses its suffix and one trailing digit
    // (Horn_copy3 -> Horn, Horn_copy12 -> Horn_copy1).
    if (base.size() > tail.size() && ends_with(base, tail))
        base.resize(base.size() - tail.size());
    else if (base.size() > tail.size() + 1 && std::isdigit(static_cast<unsigned char>(base.back())) &&
             base.find(tail) != std::string::npos) {
        base.pop_back();
        if (ends_with(base, tail))
            base.resize(base.size() - tail.size());
    }
    // A name counts as taken if it is in the target, or held in the source by a node other than
    // this one.
    auto taken = [&](const std::string& name) {
        if (SD_nodes_find(target->model, name.c_str()))
            return true;
        SD_Struct* other = source ? SD_nodes_find(source->model, name.c_str()) : nullptr;
        return other && other != node;
    };
    std::string name = base + tail;
    // The search stops once a candidate reaches SD_NODE_NAME_SIZE, and that case returns 0.
    for (int d = 1; name.size() < SD_NODE_NAME_SIZE && taken(name); ++d)
        name = base + tail + std::to_string(d);
    if (name.size() >= SD_NODE_NAME_SIZE)
        return 0;
    std::memcpy(out, name.c_str(), name.size() + 1);
    return 1;
}

int SD_scene_merge(SD_Scene* target, SD_Scene* source, const char* suffix, int rename_instances)
{
    if (!target || !source)
        return 0;
    // A target that already has a Root keeps it, and the source's Root is deleted from the source
    // scene itself.
    if (SD_nodes_find(target->model, "Root"))
        SD_nodes_delete_named(source->model, "Root");
    // The source is modified in place: its nodes keep their new names after the merge.
    if (!rename_for_merge(target, source, suffix, rename_instances != 0, false))
        return 0;
    SD_StructTable* t = source->model;
    // A refused copy (2) is not an error, so the merge goes on past name clashes.
    for (int32_t i = 0; i < t->count; ++i)
        if (t->nodes[i] && !add_copy(target, t->nodes[i]))
            return 0;
    return 1;
}

int SD_scene_merge_plain(SD_Scene* target, SD_Scene* source) { return SD_scene_merge(target, source, "", 0); }

int SD_scene_merge_under(SD_Scene* target, SD_Struct* parent, SD_Scene* source)
{
    if (!target || !parent || !source)
        return 0;
    // Root is exempt from renaming here, because it is not copied and its children are hung under
    // parent instead.
    if (!rename_for_merge(target, source, "", true, true))
        return 0;
    SD_Struct* root = SD_nodes_find(source->model, "Root");
    SD_StructTable* t = source->model;
    for (int32_t i = 0; i < t->count; ++i) {
        SD_Struct* n = t->nodes[i];
        if (!n || n == root)
            continue;
        const int r = add_copy(target, n);
        if (!r)
            return 0;
        // Only nodes actually added that were direct children of the source Root become children
        // of parent.
        if (r == 1 && root && SD_namelist_contains(root->children, n->name) && !SD_node_add_child(parent, n->name))
            return 0;
    }
    return 1;
}

SD_Scene* SD_scene_extract_subtree(SD_Scene* scene, const char* name)
{
    // A name the scene lacks has no subtree: copying it must not report
    // success with nothing copied.
    if (!scene || !name || !SD_nodes_find(scene->model, name))
        return nullptr;
    SD_Scene* out = SD_scene_new();
    if (!out)
        return nullptr;
    SD_StructTable* t = scene->model;
    // Marks on the source are cleared on both the success and the failure path.
    SD_nodes_clear_marks(t);
    SD_nodes_mark_subtree(t, name);
    for (int32_t i = 0; i < t->count; ++i) {
        SD_Struct* n = t->nodes[i];
        if (!n || !(n->marks & SD_MARK_SUBTREE))
            continue;
        SD_Struct* copy = SD_node_copy(n);
        if (!copy || SD_scene_add_node(out, copy) != 1) {
            SD_node_free(copy);
            SD_scene_free(out);
            SD_nodes_clear_marks(t);
            return nullptr;
        }
    }
    SD_nodes_clear_marks(t);
    // The copies carry their marks over from the source nodes, so they are cleared in the new
    // scene too.
    SD_nodes_clear_marks(out->model);
    return out;
}

int SD_scene_is_ancestor(const SD_Scene* scene, const SD_Struct* ancestor, const SD_Struct* node)
{
    return scene ? SD_nodes_is_ancestor(scene->model, ancestor, node) : 0;
}
