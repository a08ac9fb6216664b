// Worlds and universes: ten slots each, one family of operations that both
// levels share.
#include "installation/world.h"

#include "installation/slot_table.h"

#include <cstdio>
#include <new>

namespace {

// Each default is made by the first create call with a non-null figure, as an object separate from
// the one returned, and freed by its reset.
FIG_World* default_world = nullptr;
FIG_Universe* default_universe = nullptr;

// What tells the two levels apart: the child's owner field, its default
// name and how it is freed.
template <typename Child>
struct Level;

template <>
struct Level<FIG_SubWorld> {
    static constexpr const char* kDefaultName = "subworld-%d";
    static FIG_World*& owner(FIG_SubWorld* s) { return s->world; }
    static FIG_SubWorld** slots(FIG_World* w) { return w->subworlds; }
    static void free(FIG_SubWorld* s) { subworld_free(s); }
};

template <>
struct Level<FIG_World> {
    static constexpr const char* kDefaultName = "world-%d";
    static FIG_Universe*& owner(FIG_World* w) { return w->universe; }
    static FIG_World** slots(FIG_Universe* u) { return u->worlds; }
    static void free(FIG_World* w) { world_free(w); }
};

bool in_slots(int index)
{
    return index >= 0 && index < FIG_LEVEL_SLOTS;
}

// A null owner or child, or an index outside 0..FIG_LEVEL_SLOTS-1, stores nothing.
template <typename Child, typename Owner>
void slot_store(Owner* owner, Child* (&slots)[FIG_LEVEL_SLOTS], Child* child, int index)
{
    if (!owner || !child || !in_slots(index))
        return;
    if (child->name.empty()) {
        char name[100];
        // The default name uses the child's index before it is overwritten below: a subworld with
        // index 3 stored at slot 5 is named "subworld-3".
        std::snprintf(name, sizeof name, Level<Child>::kDefaultName, static_cast<int>(child->index));
        child->name = name;
    }
    // A child moved from another slot, here or in another owner, must not
    // stay there too: it would be freed twice.
    for (Child*& other : slots)
        if (other == child)
            other = nullptr;
    Owner* before = Level<Child>::owner(child);
    // The old owner's slot is cleared only when it still holds this child, so an unrelated child
    // at that index is left alone.
    if (before && before != owner && in_slots(child->index) && Level<Child>::slots(before)[child->index] == child)
        Level<Child>::slots(before)[child->index] = nullptr;
    if (slots[index] && slots[index] != child)
        Level<Child>::free(slots[index]);
    slots[index] = child;
    child->index = index;
    // The owner is set last so that the check above still sees the previous owner.
    Level<Child>::owner(child) = owner;
}

template <typename Child>
void slot_remove(Child* (&slots)[FIG_LEVEL_SLOTS], Child* child)
{
    if (!child)
        return;
    // A child not found in the slots is neither freed nor changed.
    for (Child*& slot : slots)
        if (slot == child) {
            slot = nullptr;
            Level<Child>::free(child);
            return;
        }
}

template <typename Child>
Child* slot_find(Child* const (&slots)[FIG_LEVEL_SLOTS], const char* name)
{
    // Compares the std::string name with the C string; the first match in slot order wins, and a
    // null name finds nothing.
    if (name)
        for (Child* c : slots)
            if (c && c->name == name)
                return c;
    return nullptr;
}

template <typename Child>
int slot_free(Child* const (&slots)[FIG_LEVEL_SLOTS])
{
    // Callers take a negative result as "no free slot".
    return FIG_slots_free(slots, FIG_LEVEL_SLOTS, 0);
}

// The first occupied slot after (step 1) or before (-1) the child's, wrapping.
template <typename Child>
Child* slot_neighbour(Child* const (&slots)[FIG_LEVEL_SLOTS], const Child* child, int step)
{
    // The child is located by its index field alone, not by searching the slots.
    if (!child || !in_slots(child->index))
        return nullptr;
    Child* other = FIG_slots_neighbour(slots, FIG_LEVEL_SLOTS, child->index, step);
    // With no other occupied slot, the child itself comes back.
    return other ? other : const_cast<Child*>(child);
}

template <typename Child>
Child* slot_next(Child* const (&slots)[FIG_LEVEL_SLOTS], int32_t* cursor)
{
    // The cursor is the owner's own field, which the first_* functions set to -1 before stepping.
    return FIG_slots_next(slots, FIG_LEVEL_SLOTS, cursor);
}

// Points the subworld and each of its non-null controllers back at their owners, so that copies do
// not point at their sources.
void subworld_reown(FIG_SubWorld* subworld, FIG_World* world)
{
    subworld->world = world;
    for (FIG_Controller* c : subworld->controllers)
        if (c)
            c->subworld = subworld;
}

FIG_World* world_new(FIG_Node* figure)
{
    // The nothrow form of new gives null on failure, and callers pass that null on.
    FIG_World* w = new (std::nothrow) FIG_World();
    if (w)
        w->figure = figure;
    return w;
}

FIG_Universe* universe_new(FIG_Node* figure)
{
    FIG_Universe* u = new (std::nothrow) FIG_Universe();
    if (u)
        u->figure = figure;
    return u;
}

} // namespace

// ------------------------------------------------------------------ worlds

FIG_World* world_create(FIG_Node* figure)
{
    if (!figure)
        return nullptr;
    // If making the default fails, the next call tries again.
    if (!default_world)
        default_world = world_new(figure);
    return world_new(figure);
}

void world_free(FIG_World* world)
{
    if (!world)
        return;
    for (FIG_SubWorld*& s : world->subworlds) {
        subworld_free(s);
        // Each slot is nulled after it is freed.
        s = nullptr;
    }
    delete world;
}

FIG_World* world_default()
{
    return default_world;
}

void world_default_reset()
{
    // With no default world, world_free returns at once and only the null is stored.
    world_free(default_world);
    default_world = nullptr;
}

void world_subworld_set(FIG_World* world, FIG_SubWorld* subworld, int index)
{
    if (world)
        slot_store(world, world->subworlds, subworld, index);
}

void world_subworld_add(FIG_World* world, FIG_SubWorld* subworld)
{
    // The subworld's own index picks the slot, so an index out of range stores nothing.
    if (subworld)
        world_subworld_set(world, subworld, subworld->index);
}

void world_subworld_add_with_figure(FIG_World* world, FIG_SubWorld* subworld)
{
    if (!world || !subworld)
        return;
    // The figure is replaced even when the store that follows does nothing because the index is
    // out of range.
    world->figure = subworld->figure;
    world_subworld_add(world, subworld);
}

int world_subworld_add_free_slot(FIG_World* world, FIG_SubWorld* subworld)
{
    const int slot = world && subworld ? world_free_slot(world) : -1;
    // When no slot is free, or an argument is null, the world and its figure stay as they were.
    if (slot < 0)
        return -1;
    world->figure = subworld->figure;
    world_subworld_set(world, subworld, slot);
    return slot;
}

void world_subworld_remove(FIG_World* world, FIG_SubWorld* subworld)
{
    if (world)
        slot_remove(world->subworlds, subworld);
}

FIG_SubWorld* world_subworld(const FIG_World* world, int index)
{
    // An index out of range gives null.
    return world && in_slots(index) ? world->subworlds[index] : nullptr;
}

FIG_SubWorld* world_subworld_find(const FIG_World* world, const char* name)
{
    return world ? slot_find(world->subworlds, name) : nullptr;
}

int world_free_slot(const FIG_World* world)
{
    return world ? slot_free(world->subworlds) : -1;
}

FIG_SubWorld* world_next_subworld_of(const FIG_World* world, const FIG_SubWorld* subworld)
{
    return world ? slot_neighbour(world->subworlds, subworld, 1) : nullptr;
}

FIG_SubWorld* world_prev_subworld_of(const FIG_World* world, const FIG_SubWorld* subworld)
{
    return world ? slot_neighbour(world->subworlds, subworld, -1) : nullptr;
}

FIG_SubWorld* world_first_subworld(FIG_World* world)
{
    if (!world)
        return nullptr;
    // One cursor per world: starting a new iteration, or interleaving two, moves the same cursor.
    world->cursor = -1;
    return world_next_subworld(world);
}

FIG_SubWorld* world_next_subworld(FIG_World* world)
{
    return world ? slot_next(world->subworlds, &world->cursor) : nullptr;
}

void world_reown(FIG_World* world)
{
    if (!world)
        return;
    for (FIG_SubWorld* s : world->subworlds)
        if (s)
            subworld_reown(s, world);
}

FIG_World* world_copy(FIG_World* source)
{
    if (!source)
        return nullptr;
    FIG_World* copy = world_new(source->figure);
    if (!copy)
        return nullptr;
    copy->name = source->name;
    copy->index = source->index;
    // The copy keeps the source's universe pointer but is not placed in that universe's slots.
    copy->universe = source->universe;
    copy->cursor = source->cursor;
    for (int i = 0; i < FIG_LEVEL_SLOTS; ++i)
        copy->subworlds[i] = subworld_copy(source->subworlds[i]);
    // The subworld copies are re-pointed at the new world, and their controllers at the copies.
    world_reown(copy);
    return copy;
}

// --------------------------------------------------------------- universes

FIG_Universe* universe_create(FIG_Node* figure)
{
    if (!figure)
        return nullptr;
    if (!default_universe)
        default_universe = universe_new(figure);
    return universe_new(figure);
}

void universe_free(FIG_Universe* universe)
{
    if (!universe)
        return;
    for (FIG_World*& w : universe->worlds) {
        world_free(w);
        w = nullptr;
    }
    delete universe;
}

FIG_Universe* universe_default()
{
    return default_universe;
}

void universe_default_reset()
{
    universe_free(default_universe);
    default_universe = nullptr;
}

int universe_first_word(const FIG_Universe* universe)
{
    // A null universe reads as 0; the setters below return the word they stored, or 0 when there
    // is no universe.
    return universe ? universe->first_word : 0;
}

int universe_first_word_set(FIG_Universe* universe, int word)
{
    return universe ? (universe->first_word = word) : 0;
}

int universe_index_word(const FIG_Universe* universe)
{
    return universe ? universe->index_word : 0;
}

int universe_index_word_set(FIG_Universe* universe, int word)
{
    return universe ? (universe->index_word = word) : 0;
}

void universe_world_set(FIG_Universe* universe, FIG_World* world, int index)
{
    if (universe)
        slot_store(universe, universe->worlds, world, index);
}

void universe_world_add(FIG_Universe* universe, FIG_World* world)
{
    if (world)
        universe_world_set(universe, world, world->index);
}

void universe_world_add_with_figure(FIG_Universe* universe, FIG_World* world)
{
    if (!universe || !world)
        return;
    // As with worlds, the figure changes even if the world's index is out of range and nothing is
    // stored.
    universe->figure = world->figure;
    universe_world_add(universe, world);
}

int universe_world_add_free_slot(FIG_Universe* universe, FIG_World* world)
{
    // On -1, the universe and its figure are unchanged.
    const int slot = universe && world ? universe_free_slot(universe) : -1;
    if (slot < 0)
        return -1;
    universe->figure = world->figure;
    universe_world_set(universe, world, slot);
    return slot;
}

void universe_world_remove(FIG_Universe* universe, FIG_World* world)
{
    if (universe)
        slot_remove(universe->worlds, world);
}

FIG_World* universe_world(const FIG_Universe* universe, int index)
{
    return universe && in_slots(index) ? universe->worlds[index] : nullptr;
}

FIG_World* universe_world_find(const FIG_Universe* universe, const char* name)
{
    return universe ? slot_find(universe->worlds, name) : nullptr;
}

int universe_free_slot(const FIG_Universe* universe)
{
    return universe ? slot_free(universe->worlds) : -1;
}

FIG_World* universe_next_world_of(const FIG_Universe* universe, const FIG_World* world)
{
    return universe ? slot_neighbour(universe->worlds, world, 1) : nullptr;
}

FIG_World* universe_prev_world_of(const FIG_Universe* universe, const FIG_World* world)
{
    return universe ? slot_neighbour(universe->worlds, world, -1) : nullptr;
}

FIG_World* universe_first_world(FIG_Universe* universe)
{
    if (!universe)
        return nullptr;
    universe->cursor = -1;
    return universe_next_world(universe);
}

FIG_World* universe_next_world(FIG_Universe* universe)
{
    return universe ? slot_next(universe->worlds, &universe->cursor) : nullptr;
}

void universe_reown(FIG_Universe* universe)
{
    if (!universe)
        return;
    for (FIG_World* w : universe->worlds)
        if (w) {
            // Re-owning goes two levels deep: each world gets this universe, then world_reown
            // fixes its subworlds and their controllers.
            w->universe = universe;
            world_reown(w);
        }
}

FIG_Universe* universe_copy(FIG_Universe* source)
{
    if (!source)
        return nullptr;
    FIG_Universe* copy = universe_new(source->figure);
    if (!copy)
        return nullptr;
    copy->first_word = source->first_word;
    copy->index_word = source->index_word;
    copy->cursor = source->cursor;
    // Each world is copied deep, down to its subworlds; universe_reown then re-points the copies.
    for (int i = 0; i < FIG_LEVEL_SLOTS; ++i)
        copy->worlds[i] = world_copy(source->worlds[i]);
    universe_reown(copy);
    return copy;
}
