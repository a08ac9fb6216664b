/*
 * Keeps one exchange record that the publisher fills each frame and a partner reads. The record
 * holds eight typed value slots, two name-value tables whose roles swap, the shown figure and a
 * changed flag. SD_exchange_publish writes the status slots, fills the written table from active
 * model nodes, then swaps the tables, so the partner's readers see a complete table. The figure
 * hook poses the posed figure; the handover then swaps the pair and raises the flag that
 * SD_exchange_figure_changed reads and clears.
 */
#include "installation/state_exchange.h"

#include "devices/mapping.h"
#include "devices/mapping_eval.h"
#include "generate/state.h"
#include "installation/phase_clock.h"
#include "installation/subworld.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/param_follow.h"
#include "model/unit.h"
#include "runtime/matrix.h"
#include "runtime/object.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Table {
    std::vector<SD_ExchangeEntry> entries;
};

// written is the table publish_table fills and table is the one the partner reads.
// SD_exchange_tables_swap exchanges the two pointers, not the vectors, so tables[0] and tables[1]
// alternate roles.
struct Record {
    FIG_Node* shown = nullptr;
    void* figure_lock = nullptr;
    void* value_lock = nullptr;
    void* flag_lock = nullptr;
    int figure_changed = 0;
    float type1_kind1 = 0;
    int type1_kind2 = 0;
    int type1_kind3 = 0;
    float type2_kind1 = 0;
    int type2_kind2 = 0;
    int type2_kind3 = 0;
    float type3_kind4 = 0;
    int type3_kind2 = 0;
    Table tables[2];
    Table* written = &tables[0];
    Table* table = &tables[1]; // handed over
    int running = 0;
};

Record* record = nullptr;

struct FigurePair {
    FIG_Node* posed = nullptr;
    FIG_Node* shown = nullptr;
};
FigurePair figures;

struct TrackerPose {
    float position[3] = {0, 0, 0};
    float orientation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float further[3] = {0, 0, 0};
};
TrackerPose pose;

// The slot of (type, kind): a float or an int, or none.
struct Slot {
    float* f = nullptr;
    int* i = nullptr;
};

// Keys on type*10+kind, e.g. (3, 4) gives 34 and the float type3_kind4. A pair with no case, or no
// record, yields an empty Slot, which writes skip and reads return as 0.
Slot slot(int type, int kind)
{
    if (!record)
        return {};
    Record& r = *record;
    switch (type * 10 + kind) {
    case 11: return {&r.type1_kind1, nullptr};
    case 12: return {nullptr, &r.type1_kind2};
    case 13: return {nullptr, &r.type1_kind3};
    case 21: return {&r.type2_kind1, nullptr};
    case 22: return {nullptr, &r.type2_kind2};
    case 23: return {nullptr, &r.type2_kind3};
    case 34: return {&r.type3_kind4, nullptr};
    case 32: return {nullptr, &r.type3_kind2};
    default: return {};
    }
}

void sound_info_append(float value, SD_Struct*, const char* label, void*)
{
    SD_exchange_append(label, value);
}

// Clock 1's phase as the partner counts it.
int phase_code(int phase)
{
    // Phases outside 0..3 map to 0, the same as phase 3.
    switch (phase) {
    case 3: return 0;
    case 1: return 1;
    case 0: return 2;
    case 2: return 3;
    default: return 0;
    }
}

void publish_status()
{
    const svGlobalState* s = SD_global;
    const int position = s ? s->unitPosition : 0;
    SD_exchange_slot_set(1, 3, static_cast<float>(position));
    const SD_Unit* unit = s ? s->unit : nullptr;
    const float v = unit && unit->fader ? unit->fader->level : 0.0f;
    // A level of exactly 1 sets only state 1 and leaves (1, 1) unchanged. Otherwise (1, 1) carries
    // the level for a positive position and its complement at 0 or below, e.g. level 0.25 at
    // position 0 gives state 3 and 0.75.
    if (v == 1.0f) {
        SD_exchange_slot_set(1, 2, 1);
    } else if (position > 0) {
        SD_exchange_slot_set(1, 2, 2);
        SD_exchange_slot_set(1, 1, v);
    } else {
        SD_exchange_slot_set(1, 2, 3);
        SD_exchange_slot_set(1, 1, 1.0f - v);
    }
    const int phase = SD_phaseclock_phase(1);
    const int queue_value = s ? s->unitBits : 0;
    // The queue value is published only in phase 3, and a zero there becomes 1, so phase 3 never
    // publishes 0.
    SD_exchange_slot_set(2, 3, phase == 3 ? static_cast<float>(queue_value ? queue_value : 1) : 0.0f);
    // Without the figure option only the phase slot is zeroed; (3, 4) keeps its last value.
    if (!SD_option_figure()) {
        SD_exchange_slot_set(3, 2, 0);
    } else {
        SD_exchange_slot_set(3, 2, static_cast<float>(phase_code(phase)));
        SD_exchange_slot_set(3, 4, SD_phaseclock_progress(1));
    }
}

void publish_table()
{
    // Needs a record, which SD_exchange_publish checks. The table cleared here is the one the
    // partner read before the last swap, so a pointer from SD_exchange_table_entry holds only
    // until the next publish.
    record->written->entries.clear();
    SD_StructTable* model = SD_global ? SD_global->model : nullptr;
    if (model) {
        for (int32_t i = 0; i < model->count; ++i) {
            SD_Struct* node = model->nodes[i];
            // A node contributes only when its mutation state has bit 1, 2 or 4 set. Its entries
            // for the three access kinds reach the written table through sound_info_append.
            if (!node || !node->mutation || !(node->mutation->state & 7))
                continue;
            for (int kind : {SD_ACCESS_KIND_FVALUE, SD_ACCESS_KIND_IVALUE, SD_ACCESS_KIND_RANGE})
                SD_node_sound_info_each(node, kind, model, sound_info_append, nullptr);
        }
    }
    SD_exchange_tables_swap();
}

} // namespace

int SD_exchange_start()
{
    // The record is made once; starting again after a stop only raises running and keeps the slots
    // and tables.
    if (!record) {
        record = new Record;
        record->figure_lock = cro_none_ptr(0);
        record->value_lock = cro_none_ptr(0);
        record->flag_lock = cro_none_ptr(0);
    }
    record->running = 1;
    return 1;
}

void SD_exchange_stop()
{
    if (record)
        record->running = 0;
}

void SD_exchange_destroy()
{
    delete record;
    record = nullptr;
    figures = FigurePair {};
}

void SD_exchange_slot_set(int type, int kind, float value)
{
    const Slot s = slot(type, kind);
    if (!s.f && !s.i)
        return;
    // The value_lock pair brackets the store. Int slots truncate toward zero, e.g. 2.9 stored in
    // (1, 2) reads back as 2.
    cro_method_none(record->value_lock);
    if (s.f)
        *s.f = value;
    else
        *s.i = static_cast<int>(value);
    cro_method_none2(record->value_lock);
}

float SD_exchange_slot(int type, int kind)
{
    const Slot s = slot(type, kind);
    return s.f ? *s.f : s.i ? static_cast<float>(*s.i) : 0.0f;
}

int SD_exchange_append(const char* name, float value)
{
    if (!record)
        return 0;
    SD_ExchangeEntry e {};
    std::snprintf(e.name, sizeof e.name, "%s", name ? name : "");
    e.value = value;
    record->written->entries.push_back(e);
    return 1;
}

void SD_exchange_tables_swap()
{
    if (!record)
        return;
    cro_method_none(record->value_lock);
    std::swap(record->written, record->table);
    cro_method_none2(record->value_lock);
}

int SD_exchange_table_count()
{
    return record ? static_cast<int>(record->table->entries.size()) : 0;
}

const SD_ExchangeEntry* SD_exchange_table_entry(int i)
{
    if (!record || i < 0 || i >= SD_exchange_table_count())
        return nullptr;
    return &record->table->entries[static_cast<size_t>(i)];
}

void SD_exchange_figures_set(FIG_Node* posed, FIG_Node* shown)
{
    figures.posed = posed;
    figures.shown = shown;
}

FIG_Node* SD_exchange_posed_figure()
{
    return figures.posed;
}

FIG_Node* SD_exchange_shown_figure()
{
    return record ? record->shown : nullptr;
}

void SD_exchange_figure_handover()
{
    if (!record)
        return;
    cro_method_none(record->figure_lock);
    // After the swap the figure just posed is shown, and the previously shown one is posed at the
    // next hook, so the two figures alternate.
    std::swap(figures.posed, figures.shown);
    record->shown = figures.shown;
    cro_method_none2(record->figure_lock);
    // The flag has its own lock. It stays 1 across several handovers until it is read, so a reader
    // learns that the figure changed but not how often.
    cro_method_none(record->flag_lock);
    record->figure_changed = 1;
    cro_method_none2(record->flag_lock);
}

void SD_exchange_figure_hook(FIG_SubWorld* subworld)
{
    // The posing needs no record; without one the handover that follows does nothing.
    if (!figures.posed || !subworld)
        return;
    subworld_controllers_to_figure(subworld, figures.posed);
    SD_exchange_figure_handover();
}

int SD_exchange_figure_changed()
{
    if (!record)
        return 0;
    cro_method_none(record->flag_lock);
    const int changed = record->figure_changed;
    record->figure_changed = 0;
    cro_method_none2(record->flag_lock);
    return changed;
}

void SD_exchange_publish()
{
    if (!record)
        return; // nowhere to publish to
    publish_status();
    publish_table();
}

int SD_exchange_announce(const char*)
{
    return 1;
}

void SD_tracker_position(float* out)
{
    if (out)
        V3_copy(out, pose.position);
}

void SD_tracker_matrix(float* out)
{
    if (out)
        M4_copy(out, pose.orientation);
}

void SD_tracker_position_set(const float* position)
{
    if (position)
        V3_copy(pose.position, position);
}

void SD_tracker_matrix_set(const float* matrix)
{
    if (!matrix)
        return;
    M4_copy(pose.orientation, matrix);
    pose.further[0] = pose.further[1] = pose.further[2] = 0.0f;
}

void SD_tracker_pose_reset()
{
    pose = TrackerPose {};
}
