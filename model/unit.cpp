/*
 * Keeps the ownership tree of entities, units and unit lists: a list owns its units, a unit owns
 * its entities, its fader and its Frames parameter, and an entity owns the key sequence it plays
 * along with a target name. Units and lists hold their items in slot tables. Deleting an item
 * leaves a null hole in place, and copies skip holes. Unit-wide work runs over every entity that
 * has a sequence, through for_seqs and each_seq, and list-wide work runs over every unit through
 * for_units. First/next iteration keeps a cursor in the owner, so two walks over the same owner at
 * once disturb each other.
 */
#include "model/unit.h"

#include "model/key_sampling.h"
#include "model/keyseq_edit.h"
#include "model/name_list.h"
#include "model/scene_history.h"
#include "model/slot_table.h"
#include "report/report.h"
#include "runtime/memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Fills Frames from the default made with 100, 2 and 2000, then stamps owner on it; the result is
// that of SD_ivalue_init.
int frames_init(IValue* v, void* owner)
{
    *v = SD_ivalue_default(100, 2, 2000);
    return SD_ivalue_init(v, owner, 0);
}

// Byte copy of an integer parameter with its samples made the copy's own.
int frames_copy(IValue* dst, const IValue* src)
{
    *dst = *src;
    // Cleared first so that, when the sample copy fails, dst never shares and later frees the
    // source's samples.
    dst->samples = nullptr;
    // A source without samples copies with none and succeeds; otherwise the result is 1 only when
    // the samples were copied.
    return !src->samples || (dst->samples = SD_samples_copy(src->samples)) ? 1 : 0;
}

// fn(sequence) for every entity that has one.
template <class Fn>
void for_seqs(const SD_Unit* unit, Fn fn)
{
    // A null unit visits nothing.
    if (unit)
        SD_slots_each(unit->entities, unit->count, [&](SD_Entity* e) {
            // Entities without a sequence are skipped, so fn never gets a null sequence.
            if (e->seq)
                fn(e->seq);
        });
}

// The same, and the AND of the results; 0 for a null unit.
template <class Fn>
int each_seq(const SD_Unit* unit, Fn fn)
{
    // A null unit gives 0, while a unit without sequences gives 1.
    int ok = unit ? 1 : 0;
    // Every sequence is visited even after one fails; there is no early stop.
    for_seqs(unit, [&](SD_KeySequence* s) {
        if (!fn(s))
            ok = 0;
    });
    return ok;
}

// Runs fn on each unit of the list; a null list does nothing.
template <class Fn>
void for_units(const SD_UnitList* list, Fn fn)
{
    if (list)
        SD_slots_each(list->units, list->count, fn);
}

// owner with one new default item, selected; on failure the message of
// the step, everything freed and null.
template <class Owner, class Item>
Owner* with_default_item(Owner* owner, Item* (*make)(), int (*add)(Owner*, Item*), int (*select)(Owner*, Item*),
                         void (*free_item)(Item*), void (*free_owner)(Owner*), const char* cannot_make,
                         const char* cannot_add)
{
    // A failed allocation of the owner arrives here as null and is passed on without a message.
    if (!owner)
        return nullptr;
    Item* item = make();
    if (!item || !add(owner, item)) {
        // A null item means make failed; otherwise add refused it.
        Report_out("%s", item ? cannot_add : cannot_make);
        // The free functions used here return at once on null, so a failed make is harmless to
        // free.
        free_item(item);
        free_owner(owner);
        return nullptr;
    }
    // The result of select is ignored; the item already belongs to the owner.
    select(owner, item);
    return owner;
}

// Byte copy of a unit or a unit list with its Frames and a copy of every
// item of its slot table (holes closed, order kept); extra(copy) first
// copies the rest that the owner owns. Null when a copy fails.
template <class Owner, class Item, class Extra>
Owner* copy_with_items(const Owner* src, Item** Owner::*items, Item* (*copy_item)(const Item*),
                       void (*free_item)(Item*), int (*add)(Owner*, Item*), void (*free_owner)(Owner*),
                       Extra extra)
{
    if (!src)
        return nullptr;
    auto* c = static_cast<Owner*>(Mem_calloc(1, sizeof(Owner)));
    if (!c)
        return nullptr;
    *c = *src;
    // Cleared before anything can fail, so free_owner on an early failure never frees the source's
    // samples.
    c->frames.samples = nullptr;
    // The copy starts with an empty table, and add fills it again with copies.
    c->capacity = c->count = c->cursor = 0;
    c->*items = nullptr;
    // extra runs first; if it fails, frames_copy is skipped and frames.samples stays null.
    bool ok = extra(c) && frames_copy(&c->frames, &src->frames);
    for (int32_t i = 0; ok && i < src->count; ++i) {
        // Holes are skipped. For example, a source table [A, null, B] gives a copy holding copies
        // of A and B only.
        if (!(src->*items)[i])
            continue;
        Item* item = copy_item((src->*items)[i]);
        ok = item && add(c, item);
        // An item that add refused is not owned by the copy, so it is freed here.
        if (item && !ok)
            free_item(item);
    }
    if (!ok) {
        // free_owner releases the items already added, the copied samples and whatever extra made.
        free_owner(c);
        return nullptr;
    }
    return c;
}

// Swaps the slots of a and b when both are found at or after slot from.
template <class T>
int swap_slots(T** items, int32_t count, int32_t from, T* a, T* b)
{
    // Swapping an item with itself succeeds without looking it up.
    if (a == b)
        return 1;
    const int32_t i = SD_slots_index(items, count, a);
    const int32_t j = SD_slots_index(items, count, b);
    // An item before from fails, as does a missing one whose negative index is below any from of 0
    // or more.
    if (i < from || j < from)
        return 0;
    items[i] = b;
    items[j] = a;
    return 1;
}

SD_KeySequence* first_entity_seq(const SD_Unit* unit)
{
    // The sequence of the entity that SD_slots_at gives for 0; null for a null unit or no entity.
    SD_Entity* e = unit ? SD_slots_at(unit->entities, unit->count, 0) : nullptr;
    return e ? e->seq : nullptr;
}

SD_Scene* first_scene(SD_KeySequence* seq)
{
    // The scene of key 0; null when the sequence has no such key.
    SD_Key* key = SD_keyseq_key_at(seq, 0);
    return key ? key->scene : nullptr;
}

// The names of a model's nodes in slot order with their subtree marks.
struct MarkedName {
    // A copy of the name, so it outlives the removal of the node it came from.
    std::string name;
    bool marked;
};

// Takes a snapshot of the names first, so callers can remove structs from the sequences without
// iterating a table that changes.
std::vector<MarkedName> marked_names(const SD_StructTable* t)
{
    std::vector<MarkedName> out;
    SD_nodes_each(t, [&](SD_Struct* n) { out.push_back({n->name, (n->marks & SD_MARK_SUBTREE) != 0}); });
    return out;
}

} // namespace

// ------------------------------------------------------------------- entities

SD_Entity* SD_entity_new()
{
    // Zero-filled, so the entity starts without a sequence and with flags 0; its target defaults
    // to Root.
    auto* e = static_cast<SD_Entity*>(Mem_calloc(1, sizeof(SD_Entity)));
    if (e)
        std::strcpy(e->target, "Root");
    return e;
}

SD_Entity* SD_entity_create_default()
{
    SD_Entity* e = SD_entity_new();
    // An entity whose default sequence could not be made is freed rather than returned half-built.
    if (e && !(e->seq = SD_keyseq_create_default())) {
        SD_entity_free(e);
        return nullptr;
    }
    return e;
}

void SD_entity_free(SD_Entity* entity)
{
    if (!entity)
        return;
    // The entity owns its sequence, so freeing the entity frees the sequence too.
    SD_keyseq_free(entity->seq);
    Mem_free(entity);
}

SD_Entity* SD_entity_copy(const SD_Entity* entity)
{
    if (!entity)
        return nullptr;
    auto* c = static_cast<SD_Entity*>(Mem_calloc(1, sizeof(SD_Entity)));
    if (!c)
        return nullptr;
    *c = *entity;
    // Cleared so that an entity without a sequence gives a copy without one, and a copy never
    // shares the source's sequence.
    c->seq = nullptr;
    if (entity->seq && !(c->seq = SD_keyseq_copy(entity->seq))) {
        Mem_free(c);
        return nullptr;
    }
    return c;
}

int SD_entity_set_keyseq(SD_Entity* entity, SD_KeySequence* seq)
{
    if (!entity)
        return 0;
    // Setting the sequence the entity already holds does not free it; any other old sequence is
    // freed and seq becomes owned.
    if (entity->seq != seq)
        SD_keyseq_free(entity->seq);
    entity->seq = seq;
    return 1;
}

int SD_entity_set_name(SD_Entity* entity, const char* target)
{
    return entity ? SD_text_copy(entity->target, SD_UNIT_NAME_SIZE, target) : 0;
}

int SD_entity_set_info(SD_Entity* entity, const char* text)
{
    return entity ? SD_keyseq_set_info(entity->seq, text) : 0;
}

int SD_entity_set_env_select(SD_Entity* entity, const char* text)
{
    if (!entity || !entity->seq)
        return 0;
    // Returns 1 whenever a sequence exists; the call itself reports nothing.
    SD_keyseq_set_env_select(entity->seq, text);
    return 1;
}

int SD_entity_push_history(SD_Entity* entity)
{
    return entity ? SD_keyseq_push_history(entity->seq) : 0;
}

int SD_entity_undo(SD_Entity* entity)
{
    return entity ? SD_keyseq_undo(entity->seq) : 0;
}

int SD_entity_redo(SD_Entity* entity)
{
    return entity ? SD_keyseq_redo(entity->seq) : 0;
}

int SD_entity_reset_scripts(SD_Entity* entity)
{
    if (!entity || !entity->seq)
        return 0;
    SD_keyseq_reset_scripts(entity->seq);
    return 1;
}

int SD_entity_reload_files(SD_Entity* entity)
{
    if (!entity || !entity->seq)
        return 0;
    SD_keyseq_reload_files(entity->seq);
    return 1;
}

int SD_entity_has_struct(const SD_Entity* entity, const char* name)
{
    return entity ? SD_keyseq_has_struct(entity->seq, name) : 0;
}

// ---------------------------------------------------------------------- fader

SD_UnitFader* SD_fader_new()
{
    auto* f = static_cast<SD_UnitFader*>(Mem_calloc(1, sizeof(SD_UnitFader)));
    // The step used until SD_unit_set_fade_type chooses one.
    if (f)
        f->step = 0.01f;
    return f;
}

void SD_fader_free(SD_UnitFader* fader)
{
    Mem_free(fader);
}

SD_UnitFader* SD_fader_copy(const SD_UnitFader* fader)
{
    if (!fader)
        return nullptr;
    // A byte copy is enough: SD_fader_free releases only the fader block, so it owns nothing
    // further.
    auto* c = static_cast<SD_UnitFader*>(Mem_malloc(sizeof(SD_UnitFader)));
    if (c)
        *c = *fader;
    return c;
}

int SD_unit_set_fade_type(SD_Unit* unit, int32_t type)
{
    if (!unit || !unit->fader)
        return 0;
    // Codes outside the table keep step 1. For example, type 16 gives 0.015, 0x8000 gives 0.03 and
    // 2 gives 1.
    float step = 1;
    switch (type) {
    case 4: step = 0.04f; break;
    case 8:
    case 16:
    case 32: step = 0.015f; break;
    case 64:
    case 128:
    case 4096:
    case 8192: step = 0.02f; break;
    case 256:
    case 512:
    case 1024:
    case 0x4000:
    case 0x8000:
    case 0x10000:
    case 0x20000: step = 0.03f; break;
    default: break;
    }
    // The type is stored as given, even when it matched no case.
    unit->fader->trigger_type = type;
    unit->fader->step = step;
    return 1;
}

// ---------------------------------------------------------------------- units

SD_Unit* SD_unit_new()
{
    auto* u = static_cast<SD_Unit*>(Mem_calloc(1, sizeof(SD_Unit)));
    if (!u)
        return nullptr;
    // A new unit is named Unit, ends at 1.0, and starts active with camera animation on.
    std::strcpy(u->name, "Unit");
    u->end = 1.0f;
    u->flags = SD_UNIT_ANIMATE_CAMERA | SD_UNIT_ACTIVE;
    frames_init(&u->frames, u);
    if (!(u->fader = SD_fader_new())) {
        // At this point the unit has no entities, so the free releases only the Frames parameter
        // and the block.
        SD_unit_free(u);
        return nullptr;
    }
    return u;
}

SD_Unit* SD_unit_create_default()
{
    // Builds a unit holding one default entity, marked selected; on failure it prints the message,
    // frees everything and returns null.
    return with_default_item(SD_unit_new(), SD_entity_create_default, SD_unit_add_entity, SD_unit_select_entity,
                             SD_entity_free, SD_unit_free, "can't create entity !!\n", "can't set entity !!\n");
}

void SD_unit_free(SD_Unit* unit)
{
    if (!unit)
        return;
    // Entities are freed before their table; then come the Frames samples and the fader.
    SD_slots_each(unit->entities, unit->count, SD_entity_free);
    Mem_free(unit->entities);
    SD_ivalue_free(&unit->frames);
    SD_fader_free(unit->fader);
    Mem_free(unit);
}

SD_Unit* SD_unit_copy(const SD_Unit* unit)
{
    return copy_with_items(unit, &SD_Unit::entities, SD_entity_copy, SD_entity_free, SD_unit_add_entity, SD_unit_free,
                           [unit](SD_Unit* c) {
                               // Dropped from the byte copy, so a unit without a fader gives a
                               // copy without one and a failed copy never frees the source's
                               // fader.
                               c->fader = nullptr;
                               return !unit->fader || (c->fader = SD_fader_copy(unit->fader)) != nullptr;
                           });
}

int SD_unit_add_entity(SD_Unit* unit, SD_Entity* entity)
{
    if (!unit || !entity)
        return 0;
    // On success the unit owns entity, and the table may grow its capacity.
    return SD_slots_insert(unit->entities, unit->capacity, unit->count, entity);
}

SD_Entity* SD_unit_first_entity(SD_Unit* unit)
{
    if (!unit)
        return nullptr;
    // Resets the shared cursor; SD_unit_next_entity continues from wherever this walk or any other
    // left it.
    unit->cursor = 0;
    return SD_slots_next(unit->entities, unit->count, unit->cursor);
}

SD_Entity* SD_unit_next_entity(SD_Unit* unit)
{
    return unit ? SD_slots_next(unit->entities, unit->count, unit->cursor) : nullptr;
}

SD_Entity* SD_unit_last_entity(const SD_Unit* unit)
{
    return unit ? SD_slots_last(unit->entities, unit->count) : nullptr;
}

int SD_unit_entity_count(const SD_Unit* unit)
{
    return unit ? SD_slots_used(unit->entities, unit->count) : 0;
}

SD_Entity* SD_unit_selected_entity(const SD_Unit* unit)
{
    // Looks for an entity with SD_KEY_SELECTED among the held ones.
    return unit ? SD_slots_selected(unit->entities, unit->count, SD_KEY_SELECTED) : nullptr;
}

int SD_unit_select_entity(SD_Unit* unit, SD_Entity* entity)
{
    if (!unit || !entity)
        return 0;
    // Other entities keep their selection bits; call SD_unit_clear_selection first when only one
    // should be selected.
    entity->flags |= SD_KEY_SELECT_BITS;
    return 1;
}

void SD_unit_clear_selection(SD_Unit* unit)
{
    if (unit)
        SD_slots_each(unit->entities, unit->count, [](SD_Entity* e) { e->flags &= ~SD_KEY_SELECT_BITS; });
}

SD_Entity* SD_unit_find_entity(const SD_Unit* unit, const char* target)
{
    if (!unit || !target)
        return nullptr;
    // A linear search that returns the first entity whose target matches exactly, passing over
    // holes.
    for (int32_t i = 0; i < unit->count; ++i)
        if (unit->entities[i] && std::strcmp(unit->entities[i]->target, target) == 0)
            return unit->entities[i];
    return nullptr;
}

int SD_unit_has_entity(const SD_Unit* unit, const char* target)
{
    return SD_unit_find_entity(unit, target) ? 1 : 0;
}

int SD_unit_remove_entity(SD_Unit* unit, const char* target)
{
    return SD_unit_delete_entity(unit, SD_unit_find_entity(unit, target));
}

int SD_unit_delete_entity(SD_Unit* unit, SD_Entity* entity)
{
    // Only an entity held by this unit is freed; its slot becomes a hole and count stays the same.
    const int32_t i = unit ? SD_slots_index(unit->entities, unit->count, entity) : -1;
    if (i < 0)
        return 0;
    SD_entity_free(entity);
    unit->entities[i] = nullptr;
    return 1;
}

int SD_unit_set_name(SD_Unit* unit, const char* name)
{
    return unit ? SD_text_copy(unit->name, SD_UNIT_NAME_SIZE, name) : 0;
}

int SD_unit_set_info(SD_Unit* unit, const char* text)
{
    // The text goes to the unit first and is then given to every sequence, whose results are
    // ignored.
    if (!unit || !SD_text_copy(unit->info, SD_UNIT_INFO_SIZE, text))
        return 0;
    for_seqs(unit, [text](SD_KeySequence* s) { SD_keyseq_set_info(s, text); });
    return 1;
}

void SD_unit_set_env_select(SD_Unit* unit, const char* text)
{
    if (unit)
        SD_slots_each(unit->entities, unit->count, [text](SD_Entity* e) { SD_entity_set_env_select(e, text); });
}

int SD_unit_rename_struct(SD_Unit* unit, const char* old_name, const char* new_name)
{
    if (!unit || !old_name || !new_name)
        return 0;
    int ok = 1;
    // Every entity whose target is old_name is renamed; a failed rename makes the result 0, but
    // the other entities are still handled.
    SD_slots_each(unit->entities, unit->count, [&](SD_Entity* e) {
        if (std::strcmp(e->target, old_name) == 0 && !SD_entity_set_name(e, new_name))
            ok = 0;
    });
    // each_seq comes before && ok, so the sequences are renamed even when an entity rename failed.
    return each_seq(unit, [&](SD_KeySequence* s) { return SD_keyseq_rename_struct(s, old_name, new_name); }) && ok;
}

int SD_unit_find_struct_count(const SD_Unit* unit, const char* name)
{
    int n = 0;
    // Adds the SD_keyseq_has_struct result of each sequence.
    for_seqs(unit, [&](SD_KeySequence* s) { n += SD_keyseq_has_struct(s, name); });
    return n;
}

int SD_unit_prepare_sequences(SD_Unit* unit, int samples)
{
    if (!unit)
        return 0;
    int ok = 1;
    bool first = true;
    SD_slots_each(unit->entities, unit->count, [&](SD_Entity* e) {
        // The first entity gets exactly samples, and later ones get at least their own frame
        // count. With samples 50, a later entity whose Frames value is 120 is prepared with 120.
        const int n = first || !e->seq ? samples : std::max(samples, static_cast<int>(e->seq->frames.value));
        first = false;
        if (!SD_keyseq_prepare(e->seq, n))
            ok = 0;
    });
    // Heaps are reset only when every preparation succeeded.
    return ok && SD_unit_reset_heaps(unit);
}

int SD_unit_prepare_missing(SD_Unit* unit, int samples)
{
    if (!unit)
        return 0;
    int ok = 1;
    // Here every entity gets samples. One that already has a working scene prepared with that
    // count is left alone, and heaps are not reset.
    SD_slots_each(unit->entities, unit->count, [&](SD_Entity* e) {
        SD_KeySequence* s = e->seq;
        // A failed preparation leaves no working key and count 0, so it is retried.
        if (!s || !s->work || !s->work->scene || s->prepared_samples != samples)
            if (!SD_keyseq_prepare(s, samples))
                ok = 0;
    });
    return ok;
}

int SD_unit_reset_heaps(SD_Unit* unit)
{
    return each_seq(unit, SD_keyseq_reset_heaps);
}

int SD_unit_copy_subtree(SD_Unit* unit, SD_KeySequence* seq, const char* name)
{
    if (!unit || !seq || !name)
        return 0;
    // Key 0 is copied, so the names can be worked out without touching seq.
    SD_Key* key = SD_key_copy(SD_keyseq_key_at(seq, 0));
    SD_Scene* sub = key ? SD_scene_extract_subtree(key->scene, name) : nullptr;
    if (!sub) {
        SD_key_free(key);
        return 0;
    }
    // The names the copy below will give, so that each copied Instance finds
    // its copied entity; the merge drops a copied Root first.
    SD_StructTable* t = sub->model;
    // Matches the merge: when the key's scene already has a Root, the subtree's own Root is
    // dropped before any names are given.
    if (SD_scene_find_node(key->scene, "Root"))
        SD_nodes_delete_named(t, "Root");
    std::vector<std::string> added;
    for (int32_t i = 0; i < t->count; ++i) {
        SD_Struct* n = t->nodes[i];
        char fresh[SD_NODE_NAME_SIZE];
        // fresh gets a name for n that clashes with neither scene, using the suffix _copy; a node
        // that gets no name is skipped.
        if (!n || !SD_scene_unique_name(key->scene, sub, n, fresh, "_copy"))
            continue;
        if (std::strcmp(n->type_name, "Instance") == 0) {
            // An Instance node's entity is copied under the fresh name, so the copied Instance
            // finds its own entity.
            SD_Entity* e = SD_entity_copy(SD_unit_find_entity(unit, n->name));
            // A copy that could not be renamed or added is freed, and it is not recorded for
            // removal.
            if (e && (!SD_entity_set_name(e, fresh) || !SD_unit_add_entity(unit, e)))
                SD_entity_free(e);
            else if (e)
                added.emplace_back(fresh);
        }
        if (std::strcmp(fresh, n->name) != 0) {
            // Kept as a string because renaming rewrites n->name, the buffer being read.
            const std::string old_name = n->name;
            // The rename stays inside sub, so later SD_scene_unique_name calls given sub see the
            // names already handed out.
            SD_nodes_rename(t, old_name.c_str(), fresh);
        }
    }
    // The scratch scene and key only served to compute names; SD_keyseq_copy_subtree makes the
    // real copy in seq.
    SD_scene_free(sub);
    SD_key_free(key);
    if (SD_keyseq_copy_subtree(seq, name, 1))
        return 1;
    // No copied node plays them: the copy is not made at all.
    for (const std::string& e : added)
        SD_unit_remove_entity(unit, e.c_str());
    return 0;
}

int SD_unit_make_instance(SD_Unit* unit, SD_Entity* entity, const char* name)
{
    if (!unit || !entity || !entity->seq || !name)
        return 0;
    SD_KeySequence* seq = entity->seq;
    SD_Scene* first = first_scene(seq);
    // name must be a node of the first scene; nothing changes otherwise.
    if (!SD_scene_find_node(first, name))
        return 0;
    // The whole entity is copied first. Then the original keeps everything outside the subtree and
    // the copy keeps the subtree.
    SD_Entity* copy = SD_entity_copy(entity);
    if (!copy || !copy->seq) {
        SD_entity_free(copy);
        return 0;
    }
    SD_nodes_clear_marks(first->model);
    SD_nodes_mark_subtree(first->model, name);
    const std::vector<MarkedName> nodes = marked_names(first->model);
    // Marks are cleared again, so the model is left without subtree marks once the names are
    // taken.
    SD_nodes_clear_marks(first->model);
    for (const MarkedName& n : nodes) {
        const char* nn = n.name.c_str();
        // Root stays in both sequences.
        if (n.name == "Root")
            continue;
        if (n.name == name) {
            // The subtree's top leaves the original without losing its name references, because an
            // Instance of the same name replaces it below.
            SD_keyseq_remove_struct(seq, nn);
        } else if (n.marked) {
            // The rest of the subtree leaves the original together with every reference to its
            // names.
            SD_keyseq_remove_name_refs(seq, nn);
            SD_keyseq_remove_struct(seq, nn);
        } else {
            // Nodes outside the subtree leave the copy.
            SD_keyseq_remove_name_refs(copy->seq, nn);
            SD_keyseq_remove_struct(copy->seq, nn);
        }
    }
    if (!SD_keyseq_create_struct(seq, "Instance", name)) {
        SD_entity_free(copy);
        return 0;
    }
    SD_Struct* root = SD_scene_find_node(first_scene(seq), "Root");
    // When the original's Root does not list name as a child, the copy's Root is linked to name.
    if (!root || !SD_namelist_contains(root->children, name))
        SD_keyseq_link(copy->seq, "Root", name, 1);
    if (!SD_unit_add_entity(unit, copy)) {
        SD_entity_free(copy);
        return 0;
    }
    // The copy's target becomes name, so the new Instance node finds it through
    // SD_unit_find_entity.
    SD_entity_set_name(copy, name);
    SD_Scene* copy_first = first_scene(copy->seq);
    if (SD_Struct* top = SD_scene_find_node(copy_first, name)) {
        // The top node of the copy has its group cleared, and the change is applied across the
        // copy's sequence.
        top->group = 0;
        SD_keyseq_override_struct(copy->seq, top);
    }
    // Names still held by the copy other than the top are unreferenced in the original, since they
    // now live only in the copy.
    for (const MarkedName& n : marked_names(copy_first ? copy_first->model : nullptr))
        if (n.name != name)
            SD_keyseq_remove_name_refs(seq, n.name.c_str());
    return 1;
}

int SD_unit_delete_subtree(SD_Unit* unit, SD_KeySequence* seq, const char* name)
{
    if (!unit || !seq || !name)
        return 0;
    SD_Scene* first = first_scene(seq);
    if (first) {
        SD_StructTable* t = first->model;
        // The subtree is marked only long enough to collect the names of its Instance nodes; the
        // marks are then cleared.
        SD_nodes_clear_marks(t);
        SD_nodes_mark_subtree(t, name);
        std::vector<std::string> instances;
        SD_nodes_each(t, [&](SD_Struct* n) {
            if ((n->marks & SD_MARK_SUBTREE) && std::strcmp(n->type_name, "Instance") == 0)
                instances.emplace_back(n->name);
        });
        SD_nodes_clear_marks(t);
        for (const std::string& target : instances) {
            // The entity that owns seq itself stays: freeing it would free seq.
            SD_Entity* e = SD_unit_find_entity(unit, target.c_str());
            // Entities of Instances inside the subtree are deleted along with it.
            if (e && e->seq != seq)
                SD_unit_delete_entity(unit, e);
        }
    }
    // The subtree is deleted from seq even when the sequence has no first scene.
    return SD_keyseq_delete_subtree(seq, name);
}

void SD_unit_reset_scripts(SD_Unit* unit)
{
    for_seqs(unit, SD_keyseq_reset_scripts);
}

void SD_unit_reload_files(SD_Unit* unit)
{
    for_seqs(unit, SD_keyseq_reload_files);
}

void SD_unit_bind_materials(SD_Unit* unit, const SD_StructTable* model)
{
    for_seqs(unit, [model](SD_KeySequence* s) { SD_keyseq_bind_materials(s, model); });
}

void SD_unit_set_brush_constant(SD_Unit* unit, int value)
{
    for_seqs(unit, [value](SD_KeySequence* s) { SD_keyseq_set_brush_constant(s, value); });
}

void SD_unit_rebind_devices(SD_Unit* unit)
{
    for_seqs(unit, SD_keyseq_rebind_devices);
}

void SD_unit_realign_cameras(SD_Unit* unit)
{
    for_seqs(unit, SD_keyseq_realign_cameras);
}

int SD_unit_push_history(SD_Unit* unit)
{
    return each_seq(unit, SD_keyseq_push_history);
}

int SD_unit_undo(SD_Unit* unit)
{
    return each_seq(unit, SD_keyseq_undo);
}

int SD_unit_redo(SD_Unit* unit)
{
    return each_seq(unit, SD_keyseq_redo);
}

int SD_unit_swap_entities(SD_Unit* unit, SD_Entity* a, SD_Entity* b)
{
    if (!unit)
        return 0;
    // The first entity never moves.
    const int32_t first = SD_slots_index(unit->entities, unit->count, SD_slots_at(unit->entities, unit->count, 0));
    return swap_slots(unit->entities, unit->count, first + 1, a, b);
}

// ------------------------------------------------------------------ unit list

SD_UnitList* SD_unitlist_alloc()
{
    auto* l = static_cast<SD_UnitList*>(Mem_calloc(1, sizeof(SD_UnitList)));
    if (!l)
        return nullptr;
    // Lists have no fader; only the name and the Frames parameter are set.
    std::strcpy(l->name, "Sequence_List");
    frames_init(&l->frames, l);
    return l;
}

SD_UnitList* SD_unitlist_new()
{
    // Builds a list holding one default unit, itself with one default entity, marked selected.
    return with_default_item(SD_unitlist_alloc(), SD_unit_create_default, SD_unitlist_add_unit, SD_unitlist_select,
                             SD_unit_free, SD_unitlist_free, "can't create unit !!\n", "can't set unit !!\n");
}

void SD_unitlist_free(SD_UnitList* list)
{
    if (!list)
        return;
    SD_slots_each(list->units, list->count, SD_unit_free);
    Mem_free(list->units);
    SD_ivalue_free(&list->frames);
    Mem_free(list);
}

SD_UnitList* SD_unitlist_copy(const SD_UnitList* list)
{
    // A list owns nothing beyond its units and Frames, so extra has nothing to copy.
    return copy_with_items(list, &SD_UnitList::units, SD_unit_copy, SD_unit_free, SD_unitlist_add_unit,
                           SD_unitlist_free, [](SD_UnitList*) { return true; });
}

int SD_unitlist_add_unit(SD_UnitList* list, SD_Unit* unit)
{
    if (!list || !unit)
        return 0;
    return SD_slots_insert(list->units, list->capacity, list->count, unit);
}

int SD_unitlist_delete_unit(SD_UnitList* list, SD_Unit* unit)
{
    const int32_t i = list ? SD_slots_index(list->units, list->count, unit) : -1;
    if (i < 0)
        return 0;
    // The unit is freed and its slot becomes a hole; count stays the same.
    SD_unit_free(unit);
    list->units[i] = nullptr;
    return 1;
}

SD_Unit* SD_unitlist_first(SD_UnitList* list)
{
    if (!list)
        return nullptr;
    list->cursor = 0;
    // Resets the shared cursor that SD_unitlist_next and SD_unitlist_next_keyseq advance.
    return SD_slots_next(list->units, list->count, list->cursor);
}

SD_Unit* SD_unitlist_next(SD_UnitList* list)
{
    return list ? SD_slots_next(list->units, list->count, list->cursor) : nullptr;
}

SD_Unit* SD_unitlist_last(const SD_UnitList* list)
{
    return list ? SD_slots_last(list->units, list->count) : nullptr;
}

int SD_unitlist_count(const SD_UnitList* list)
{
    return list ? SD_slots_used(list->units, list->count) : 0;
}

SD_Unit* SD_unitlist_at(const SD_UnitList* list, int i)
{
    return list ? SD_slots_at(list->units, list->count, i) : nullptr;
}

SD_KeySequence* SD_unitlist_first_keyseq(SD_UnitList* list)
{
    // The first entity's sequence of the first unit; null when that unit has no entity.
    return first_entity_seq(SD_unitlist_first(list));
}

SD_KeySequence* SD_unitlist_next_keyseq(SD_UnitList* list)
{
    // Advances the same cursor as SD_unitlist_next, so mixing the two walks skips units.
    return first_entity_seq(SD_unitlist_next(list));
}

SD_KeySequence* SD_unitlist_last_keyseq(const SD_UnitList* list)
{
    return first_entity_seq(SD_unitlist_last(list));
}

SD_Unit* SD_unitlist_current(const SD_UnitList* list)
{
    // Looks for a unit flagged SD_UNIT_SELECTED; SD_unitlist_select sets the flag without clearing
    // it on other units.
    return list ? SD_slots_selected(list->units, list->count, SD_UNIT_SELECTED) : nullptr;
}

int SD_unitlist_select(SD_UnitList* list, SD_Unit* unit)
{
    if (!list || !unit)
        return 0;
    unit->flags |= SD_UNIT_SELECTED;
    return 1;
}

void SD_unitlist_clear_selection(SD_UnitList* list)
{
    if (list)
        SD_slots_each(list->units, list->count, [](SD_Unit* u) { u->flags &= ~SD_UNIT_SELECTED; });
}

int SD_unitlist_swap(SD_UnitList* list, SD_Unit* a, SD_Unit* b)
{
    // Unlike entities, any two held units may be swapped, including the first.
    return list ? swap_slots(list->units, list->count, 0, a, b) : 0;
}

int SD_unitlist_sort(SD_UnitList* list)
{
    if (!list)
        return 0;
    // Orders the units by ascending start time.
    SD_slots_exchange_sort(list->units, list->count, [](const SD_Unit* a, const SD_Unit* b) { return a->start < b->start; });
    return 1;
}

int SD_unitlist_set_name(SD_UnitList* list, const char* name)
{
    return list ? SD_text_copy(list->name, SD_UNIT_NAME_SIZE, name) : 0;
}

int SD_unitlist_set_info(SD_UnitList* list, const char* text)
{
    if (!list || !SD_text_copy(list->info, SD_UNIT_INFO_SIZE, text))
        return 0;
    // The text reaches each unit, and through SD_unit_set_info each of their sequences.
    for_units(list, [text](SD_Unit* u) { SD_unit_set_info(u, text); });
    return 1;
}

void SD_unitlist_reset_scripts(SD_UnitList* list)
{
    for_units(list, SD_unit_reset_scripts);
}

void SD_unitlist_reload_files(SD_UnitList* list)
{
    for_units(list, SD_unit_reload_files);
}

int SD_unitlist_reset_heaps(SD_UnitList* list)
{
    // 0 for a null list; every unit is reset even after one fails.
    int ok = list ? 1 : 0;
    for_units(list, [&](SD_Unit* u) {
        if (!SD_unit_reset_heaps(u))
            ok = 0;
    });
    return ok;
}

void SD_unitlist_set_brush_constant(SD_UnitList* list, int value)
{
    for_units(list, [value](SD_Unit* u) { SD_unit_set_brush_constant(u, value); });
}

void SD_unitlist_rebind_devices(SD_UnitList* list)
{
    for_units(list, SD_unit_rebind_devices);
}

void SD_unitlist_realign_cameras(SD_UnitList* list)
{
    for_units(list, SD_unit_realign_cameras);
}

int SD_unitlist_count_struct(const SD_UnitList* list, const char* name)
{
    return SD_units_count_struct(list, name);
}

int SD_units_count_struct(const SD_UnitList* list, const char* name)
{
    if (!list || !name)
        return 0;
    int n = 0;
    // The sum over every unit of the per-sequence counts from SD_unit_find_struct_count.
    for_units(list, [&](SD_Unit* u) { n += SD_unit_find_struct_count(u, name); });
    return n;
}
