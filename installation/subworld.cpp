/*
 * Manages subworlds, each with a table of FIG_CONTROLLERS controller pointers, a ring of FIG_RING
 * postures, a joint-angle list, joint ranges and a map from joint slots to figure nodes. The first
 * subworld_create also builds the default subworld, with its registered controllers, and the
 * shared ranges. Each frame subworld_update advances the ring, re-reads the joint angles and
 * evaluates the controllers, writing joint controller values into the new posture row.
 * subworld_controllers_to_figure turns those values into joint angles through the ranges.
 */
#include "installation/subworld.h"

#include "installation/controller_sets.h"
#include "installation/figure_walk.h"
#include "installation/puppet.h"
#include "installation/slot_table.h"
#include "report/report.h"

#include "runtime/clock.h"
#include "runtime/memory.h"

#include <cstring>
#include <new>

namespace {

// The nodes of the named joint slots.
const struct {
    // A node's name match runs after its id match, and a node later in the walk overwrites an
    // earlier one. So a named node can take a slot from a joint whose id equals the slot number,
    // e.g. slot 28.
    int slot;
    const char* name;
} kNamedSlots[] = {{0, "face_position"}, {28, "l_hand_tsf"},     {29, "r_hand_tsf"},   {30, "l_foot_tip_tsf"},
                   {31, "r_foot_tip_tsf"}, {32, "head_position"}, {33, "skel_root"}};

FIG_SubWorld* default_subworld = nullptr;
std::shared_ptr<FIG_JointRanges> shared_ranges;

// Bytes per entry for each list kind. Any other kind gives 0, and FIG_entry_list_new then returns
// null. Kind 2 is the (id, degrees) joint-angle list.
int entry_size(int kind)
{
    switch (kind) {
    case 1: return 20;
    case 2: return 8;
    case 3: return 16;
    default: return 0;
    }
}

bool in_table(int index)
{
    return index >= 0 && index < FIG_CONTROLLERS;
}

// A subworld of its own for the figure, with an empty table.
FIG_SubWorld* subworld_new(FIG_Node* figure)
{
    FIG_SubWorld* s = new (std::nothrow) FIG_SubWorld();
    if (!s)
        return nullptr;
    s->ring.reset(new (std::nothrow) std::array<FIG_Posture, FIG_RING>());
    s->joint_angles.reset(FIG_entry_list_new(2), FIG_entry_list_free);
    s->ranges = std::make_shared<FIG_JointRanges>();
    subworld_ranges_from_figure(s->ranges.get(), figure);
    // The new subworld has no joint slots yet, so subworld_figure_set builds them even when the
    // figure is null.
    subworld_figure_set(s, figure);
    return s;
}

// The joint-angle list from the figure's joints: (id, degrees).
void joint_angles_refill(FIG_SubWorld* s)
{
    FIG_EntryList* list = s->joint_angles.get();
    if (!list)
        return;
    // The list is cleared, not freed, and keeps its storage. It ends with one entry per joint
    // node, in walk order.
    FIG_entry_list_clear(list);
    FIG_walk(s->figure, [&](FIG_Node* n) {
        if (n->kind != FIG_JOINT)
            return;
        const FIG_JointAngle entry {n->id, static_cast<float>(FIG_joint_value(n))};
        FIG_entry_list_append(list, &entry);
    });
}

} // namespace

FIG_Time FIG_time_now()
{
    int now[2];
    SD_clock(now);
    return FIG_Time {now[0], now[1]};
}

// ------------------------------------------------------------- entry lists

FIG_EntryList* FIG_entry_list_new(int kind)
{
    if (!entry_size(kind))
        return nullptr;
    auto* list = static_cast<FIG_EntryList*>(Mem_calloc(1, sizeof(FIG_EntryList)));
    if (list) {
        list->kind = kind;
        list->entry_size = entry_size(kind);
    }
    return list;
}

int FIG_entry_list_append(FIG_EntryList* list, const void* entry)
{
    if (!list || !entry)
        return 0;
    // Grows by ten entries at a time, e.g. a full list of 10 is reallocated with room for 20. If
    // that fails, the list is unchanged and 0 is returned.
    if (list->count == list->capacity) {
        void* grown = Mem_realloc(list->entries, static_cast<size_t>(list->capacity + 10) * list->entry_size);
        if (!grown)
            return 0;
        list->entries = static_cast<unsigned char*>(grown);
        list->capacity += 10;
    }
    std::memcpy(list->entries + static_cast<size_t>(list->count) * list->entry_size, entry, list->entry_size);
    ++list->count;
    return 1;
}

int FIG_entry_list_resize(FIG_EntryList* list, int n)
{
    if (!list || n < 0)
        return 0;
    // Sets count and capacity both to exactly n and zeroes the entries past the old count, e.g.
    // count 3 resized to 5 zeroes entries 3 and 4. A null result is accepted only for n 0.
    void* grown = Mem_realloc(list->entries, static_cast<size_t>(n) * list->entry_size);
    if (n > 0 && !grown)
        return 0;
    list->entries = static_cast<unsigned char*>(grown);
    if (n > list->count)
        std::memset(list->entries + static_cast<size_t>(list->count) * list->entry_size, 0,
                    static_cast<size_t>(n - list->count) * list->entry_size);
    list->count = list->capacity = n;
    return 1;
}

void FIG_entry_list_clear(FIG_EntryList* list)
{
    if (list)
        list->count = 0;
}

void FIG_entry_list_free(FIG_EntryList* list)
{
    if (!list)
        return;
    Mem_free(list->entries);
    Mem_free(list);
}

void* FIG_entry_list_at(FIG_EntryList* list, int i)
{
    if (!list || i < 0 || i >= list->count)
        return nullptr;
    return list->entries + static_cast<size_t>(i) * list->entry_size;
}

// --------------------------------------------------------------- subworlds

FIG_SubWorld* subworld_create(FIG_Node* figure)
{
    // Only the first call builds the default subworld and the shared ranges. After
    // subworld_default_reset, the next call builds them again from its own figure.
    if (!default_subworld) {
        shared_ranges = std::make_shared<FIG_JointRanges>();
        subworld_ranges_from_figure(shared_ranges.get(), figure);
        default_subworld = subworld_new(figure);
        controllers_register_default(default_subworld);
        controllers_register_movement(default_subworld);
    }
    // Each call, the first included, returns a new subworld; the default one is not returned here.
    return subworld_new(figure);
}

void subworld_free(FIG_SubWorld* subworld)
{
    if (!subworld)
        return;
    for (FIG_Controller*& c : subworld->controllers) {
        controller_free(c);
        c = nullptr;
    }
    delete subworld;
}

FIG_SubWorld* subworld_copy(FIG_SubWorld* source)
{
    if (!source)
        return nullptr;
    // The member-wise copy starts out sharing every controller pointer with the source. The loop
    // gives the originals to the copy and gives the source controller_copy results, so the two
    // share no controller.
    FIG_SubWorld* copy = new (std::nothrow) FIG_SubWorld(*source);
    if (!copy)
        return nullptr;
    // The copy keeps the records it took over; the source gets copies.
    for (int i = 0; i < FIG_CONTROLLERS; ++i) {
        if (!copy->controllers[i])
            continue;
        copy->controllers[i]->subworld = copy;
        source->controllers[i] = controller_copy(copy->controllers[i]);
        if (source->controllers[i])
            source->controllers[i]->subworld = source;
    }
    return copy;
}

FIG_SubWorld* subworld_default()
{
    return default_subworld;
}

const FIG_JointRanges* subworld_shared_ranges()
{
    return shared_ranges.get();
}

void subworld_default_reset()
{
    subworld_free(default_subworld);
    default_subworld = nullptr;
    shared_ranges.reset();
}

void subworld_ranges_from_figure(FIG_JointRanges* ranges, FIG_Node* figure)
{
    if (!ranges)
        return;
    std::memset(ranges, 0, sizeof *ranges);
    PuppetChannel table[PUPPET_CHANNEL_ENTRIES] = {};
    puppet_channel_table(figure, table);
    for (int id = 1; id < FIG_JOINT_IDS; ++id) {
        // Id 0 is skipped and stays zero from the memset.
        ranges->lower[id] = table[id].min;
        ranges->span[id] = table[id].span;
    }
}

void subworld_figure_set(FIG_SubWorld* subworld, FIG_Node* figure)
{
    if (!subworld)
        return;
    // Slots are rebuilt only for a different figure or when none exist. A new array is made, not
    // the old one changed, so other holders of the old shared array keep it.
    if (figure != subworld->figure || !subworld->joint_slots) {
        auto slots = std::make_shared<std::array<FIG_Node*, FIG_JOINT_SLOTS>>();
        slots->fill(nullptr);
        FIG_walk(figure, [&](FIG_Node* n) {
            if (n->kind == FIG_JOINT && n->id >= 0 && n->id < FIG_JOINT_SLOTS)
                (*slots)[n->id] = n;
            for (const auto& named : kNamedSlots)
                if (std::strcmp(n->name, named.name) == 0)
                    (*slots)[named.slot] = n;
        });
        subworld->joint_slots = slots;
    }
    subworld->figure = figure;
}

FIG_Node* subworld_joint_slot(const FIG_SubWorld* subworld, int slot)
{
    if (!subworld || !subworld->joint_slots || slot < 0 || slot >= FIG_JOINT_SLOTS)
        return nullptr;
    return (*subworld->joint_slots)[slot];
}

// ---------------------------------------------------------------- the table

void controller_set(FIG_SubWorld* subworld, FIG_Controller* c, int index)
{
    if (!subworld || !c || !in_table(index))
        return;
    FIG_Controller*& slot = subworld->controllers[index];
    // A different controller already in the slot is reported and freed; installing the same
    // pointer again frees nothing.
    if (slot && slot != c) {
        Report_out("DISPOSING OLD CONTROLLER %s FOR %s\n", slot->name.c_str(), c->name.c_str());
        controller_free(slot);
    }
    slot = c;
    c->id = index;
    c->subworld = subworld;
}

void controller_set_reset(FIG_SubWorld* subworld, FIG_Controller* c, int index)
{
    if (!subworld || !c || !in_table(index))
        return;
    controller_reset(c);
    controller_set(subworld, c, index);
}

void controller_add(FIG_SubWorld* subworld, FIG_Controller* c)
{
    if (c)
        controller_set(subworld, c, c->id);
}

void controller_add_reset(FIG_SubWorld* subworld, FIG_Controller* c)
{
    if (c)
        controller_set_reset(subworld, c, c->id);
}

void controller_add_free_slot(FIG_SubWorld* subworld, FIG_Controller* c)
{
    // subworld_free_slot gives -1 without a subworld, and controller_set_reset ignores any index
    // outside the table.
    controller_set_reset(subworld, c, subworld_free_slot(subworld, 0));
}

void controller_remove(FIG_SubWorld* subworld, FIG_Controller* c)
{
    // Only the controller stored at its own id is removed and freed; any other is left as it is.
    if (!subworld || !c || !in_table(c->id) || subworld->controllers[c->id] != c)
        return;
    subworld->controllers[c->id] = nullptr;
    controller_free(c);
}

FIG_Controller* subworld_controller(const FIG_SubWorld* subworld, int index)
{
    return subworld && in_table(index) ? subworld->controllers[index] : nullptr;
}

float subworld_controller_value(const FIG_SubWorld* subworld, int index)
{
    return controller_value(subworld_controller(subworld, index));
}

float subworld_controller_previous_value(const FIG_SubWorld* subworld, int index)
{
    return controller_previous_value(subworld_controller(subworld, index));
}

float subworld_controller_change(const FIG_SubWorld* subworld, int index)
{
    return controller_change(subworld_controller(subworld, index));
}

void subworld_controller_value_set(FIG_SubWorld* subworld, int index, float value)
{
    controller_value_set(subworld_controller(subworld, index), value);
}

void subworld_controller_preset(FIG_SubWorld* subworld, int index, float preset)
{
    controller_evaluate(subworld_controller(subworld, index), subworld, FIG_time_now(), preset);
}

float subworld_joint_angle(const FIG_SubWorld* subworld, int id)
{
    if (!subworld || !subworld->ranges || id < 1 || id >= FIG_JOINT_IDS)
        return 0.0f;
    // Maps the controller value linearly into the joint's range, e.g. value 0.5 with span 90 and
    // lower -45 gives 0.
    return subworld_controller_value(subworld, id) * subworld->ranges->span[id] + subworld->ranges->lower[id];
}

FIG_Controller* controller_find_by_name(const FIG_SubWorld* subworld, const char* name)
{
    if (!subworld || !name)
        return nullptr;
    for (FIG_Controller* c : subworld->controllers)
        if (c && c->name == name)
            return c;
    return nullptr;
}

int subworld_free_slot(const FIG_SubWorld* subworld, int index)
{
    return subworld ? FIG_slots_free(subworld->controllers, FIG_CONTROLLERS, index) : -1;
}

namespace {

// The first occupied slot after (step 1) or before (-1) c's, wrapping.
FIG_Controller* neighbour(const FIG_SubWorld* subworld, const FIG_Controller* c, int step)
{
    if (!subworld || !c || !in_table(c->id))
        return nullptr;
    FIG_Controller* other = FIG_slots_neighbour(subworld->controllers, FIG_CONTROLLERS, c->id, step);
    // When FIG_slots_neighbour finds no other occupied slot, c itself is returned.
    return other ? other : const_cast<FIG_Controller*>(c);
}

} // namespace

FIG_Controller* subworld_next_controller_of(const FIG_SubWorld* subworld, const FIG_Controller* c)
{
    return neighbour(subworld, c, 1);
}

FIG_Controller* subworld_prev_controller_of(const FIG_SubWorld* subworld, const FIG_Controller* c)
{
    return neighbour(subworld, c, -1);
}

FIG_Controller* subworld_first_controller(FIG_SubWorld* subworld)
{
    if (!subworld)
        return nullptr;
    // The cursor lives in the subworld, so every walk over the same subworld shares one position.
    subworld->cursor = -1;
    return subworld_next_controller(subworld);
}

FIG_Controller* subworld_next_controller(FIG_SubWorld* subworld)
{
    return subworld ? FIG_slots_next(subworld->controllers, FIG_CONTROLLERS, &subworld->cursor) : nullptr;
}

// --------------------------------------------------------------- per frame

void subworld_update(FIG_SubWorld* subworld)
{
    if (!subworld)
        return;
    const FIG_Time now = FIG_time_now();
    // The ring advances first, so the row filled below is the current posture and
    // subworld_previous_posture returns the last frame's.
    subworld->ring_position = (subworld->ring_position + 1) % FIG_RING;
    float* row = subworld_posture(subworld);
    joint_angles_refill(subworld);
    // A row entry for a joint id without a controller keeps what that ring entry held FIG_RING
    // frames earlier.
    for (int id = 1; id < FIG_JOINT_IDS; ++id) {
        FIG_Controller* c = subworld->controllers[id];
        if (!c)
            continue;
        controller_evaluate(c, subworld, now, -1.0f);
        if (row)
            row[id] = c->value;
    }
    for (int id = FIG_JOINT_IDS; id < FIG_CONTROLLERS; ++id)
        controller_evaluate(subworld->controllers[id], subworld, now, -1.0f);
}

void subworld_controllers_to_figure(FIG_SubWorld* subworld, FIG_Node* node)
{
    if (!subworld || !subworld->ranges)
        return;
    FIG_walk(node, [&](FIG_Node* n) {
        if (n->kind != FIG_JOINT || n->id < 1 || n->id >= FIG_JOINT_IDS)
            return;
        FIG_joint_value_set(n, subworld_joint_angle(subworld, n->id));
    });
}

void subworld_reset_extremes(FIG_SubWorld* subworld)
{
    if (!subworld)
        return;
    for (FIG_Controller* c : subworld->controllers)
        if (c) {
            // Sets min above and max below any ordinary value, e.g. 0.3 is below 1e10 and above
            // -1e10.
            c->min = 1e10f;
            c->max = -1e10f;
        }
}

void subworld_enable_all(FIG_SubWorld* subworld)
{
    if (!subworld)
        return;
    for (FIG_Controller* c : subworld->controllers)
        if (c)
            c->is_enabled = 1;
}

float* subworld_posture(FIG_SubWorld* subworld)
{
    return subworld_posture_back(subworld, 0);
}

float* subworld_previous_posture(FIG_SubWorld* subworld)
{
    return subworld_posture_back(subworld, 1);
}

float* subworld_posture_back(FIG_SubWorld* subworld, int n)
{
    if (!subworld || !subworld->ring)
        return nullptr;
    // The double modulo keeps the index in range when n exceeds the position, e.g. position 0 with
    // n 1 gives FIG_RING - 1.
    const int i = ((subworld->ring_position - n) % FIG_RING + FIG_RING) % FIG_RING;
    return (*subworld->ring)[i].data();
}

int subworld_ring_length()
{
    return FIG_RING;
}
