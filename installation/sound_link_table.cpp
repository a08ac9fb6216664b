// The link's node table and its frame: entries made for new nodes, brought
// up to date with their nodes, faded out and withdrawn when their nodes go,
// weighted, and told to the installation.
#include "installation/sound_link.h"
#include "installation/sound_link_transport.h"

#include "devices/mapping.h"
#include "devices/mapping_describe.h"
#include "devices/mapping_eval.h"
#include "generate/camera_autofit.h"
#include "installation/node_chain.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/param_follow.h"
#include "report/report.h"
#include "runtime/clock.h"
#include "view/screen_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

namespace {

constexpr int kFirstLinkedGene = 100;

SD_LinkTable* g_tables[2] = {nullptr, nullptr};
bool g_ready = false;
bool g_stopped = false;
int g_pid_counter = 1;
int g_reset_time = 0;
int g_reset_request = 0;
SD_LinkClockFn g_clock = nullptr;

// The parents of the frame's model; built by SD_link_update, or by a
// SD_link_node called on its own.
SD_ParentIndex g_parents;
bool g_in_update = false;
// No free link id was left this frame; the nodes told so since ids ran out.
bool g_ids_exhausted = false;
std::unordered_set<std::string> g_told_skipped;
int g_skipped = 0;

int now()
{
    return g_clock ? g_clock() : SD_clock_millis();
}

bool used(const SD_LinkEntry& e)
{
    return e.state != SD_LINK_FREE;
}

void entry_reset(SD_LinkEntry* e)
{
    *e = SD_LinkEntry {};
    e->one = 1.0f;
    for (SD_LinkSlot& slot : e->slots) {
        slot.value = 0.5f;
        slot.begin = 0.0f;
        slot.end = 1.0f;
        slot.width = 1.0f;
    }
}

void sent_flags_clear(SD_LinkTable* table)
{
    for (SD_LinkEntry& e : table->entries)
        if (used(e))
            e.sent = 0;
}

// A free entry to take: the first free one, else a new one at the end.
SD_LinkEntry* entry_take(SD_LinkTable* table)
{
    for (SD_LinkEntry& e : table->entries)
        if (!used(e))
            return &e;
    if (table->entries.size() == table->entries.capacity())
        table->entries.reserve(table->entries.size() + 10);
    table->entries.emplace_back();
    return &table->entries.back();
}

// The next link id no entry uses, counting on from the last one handed out
// and going once round the range; 0 when every id is in use.
int pid_next(SD_LinkTable* table)
{
    const SD_LinkSettings& s = *SD_link_settings();
    const int n = s.int_max - s.int_min - 1;
    if (n < 1 || g_ids_exhausted)
        return 0;
    for (int tries = 0; tries < n; ++tries) {
        g_pid_counter = g_pid_counter % n + 1;
        if (!SD_link_find(table, g_pid_counter))
            return g_pid_counter;
    }
    g_ids_exhausted = true;
    return 0;
}

// The entry a node of that name holds and that no node has claimed this
// frame. The core makes its nodes anew each update (without their link
// ids): the name carries a node's id from one frame to the next.
SD_LinkEntry* entry_named(SD_LinkTable* table, const char* name)
{
    for (SD_LinkEntry& e : table->entries)
        if (used(e) && e.state != SD_LINK_DELETE && !e.seen && std::strcmp(e.name, name) == 0)
            return &e;
    return nullptr;
}

void skipped_tell(const SD_Struct* node)
{
    ++g_skipped;
    if (g_told_skipped.insert(node->name).second)
        Report_out("link: every link id is in use, node '%s' left out\n", node->name);
}

void slot_describe(const char* label, float lo, float hi, void* user)
{
    auto* e = static_cast<SD_LinkEntry*>(user);
    if (e->slot_count >= SD_LINK_SLOTS)
        return;
    SD_LinkSlot& slot = e->slots[e->slot_count++];
    std::snprintf(slot.label, sizeof slot.label, "%s", label);
    slot.begin = lo;
    slot.end = hi;
    slot.width = hi - lo;
}

void entry_setup(SD_LinkEntry* e, SD_Struct* node, int pid)
{
    const SD_LinkSettings& s = *SD_link_settings();
    entry_reset(e);
    e->pid = static_cast<int16_t>(pid);
    e->state = SD_LINK_NEW;
    e->creation_time = now();
    e->node = node;
    e->gene = node->gene_id - kFirstLinkedGene;
    std::snprintf(e->name, sizeof e->name, "%s", node->name);
    if (SD_node_repeats_children(node)) {
        e->state = SD_LINK_MULTIPLIER;
    } else {
        SD_RepeatChain chain;
        SD_repeat_chain(&g_parents, node, &chain);
        e->multiplied = chain.multiplied ? 1 : 0;
        e->ancestor_pid = chain.ancestor ? chain.ancestor->link_id : 0;
        e->multiplicity = chain.multiplied ? std::min(chain.resting, s.float_max - s.float_min) : 1;
        e->gene_weight = e->gene >= 0 && e->gene < SD_LINK_GENES ? s.genes[e->gene].weight : SD_LinkGene {}.weight;
        e->gene_weight_copy = e->gene_weight;
    }
    SD_mapping_sound_ranges(node, slot_describe, e);
}

// A slot's share of its range; a range of no width passes the value on.
float slot_value(const SD_LinkSlot& slot, float x)
{
    const float v = slot.width > 0.0f ? (x - slot.begin) / slot.width : x;
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

void slot_fill(float x, SD_Struct*, const char*, void* user)
{
    auto* e = static_cast<SD_LinkEntry*>(user);
    if (e->slot_cursor >= e->slot_count)
        return;
    SD_LinkSlot& slot = e->slots[e->slot_cursor++];
    const float v = slot_value(slot, x);
    if (v != slot.value)
        e->changed = 1;
    slot.value = v;
}

void value_update(SD_LinkEntry* e, const SD_Struct* node)
{
    const SD_LinkSettings& s = *SD_link_settings();
    const float factor = node->mutation ? node->mutation->level : 0.0f;
    const bool fading_out = s.fade_time != 0 && node->mutation && (node->mutation->state & 4);
    float v = factor;
    if (!fading_out) {
        e->fade_start = 0; // a node that comes back is no longer fading
    } else {
        // The fade starts from full in its first frame: the factor alone
        // would drop the sound to silence for that frame.
        if (e->fade_start == 0)
            e->fade_start = std::max(now(), 1); // 0 means no fade
        v = std::max(1.0f - static_cast<float>(now() - e->fade_start) / static_cast<float>(s.fade_time), factor);
    }
    if (v != e->value)
        e->changed = 1;
    e->value = v;
}

void entry_update(SD_LinkEntry* e, SD_StructTable* model, SD_Struct* node)
{
    const SD_LinkSettings& s = *SD_link_settings();
    e->node = node;
    value_update(e, node);
    SD_RepeatChain chain;
    SD_repeat_chain(&g_parents, node, &chain);
    // The ancestor may have got its id after this entry was made.
    if (chain.ancestor)
        e->ancestor_pid = chain.ancestor->link_id;
    const int mult = e->multiplied ? chain.current : s.int_max - s.int_min;
    if (mult != e->mult_value)
        e->changed = 1;
    e->mult_value = mult;
    e->slot_cursor = 0;
    SD_node_sound_info_each(node, SD_ACCESS_KIND_FVALUE, model, slot_fill, e);
    SD_node_sound_info_each(node, SD_ACCESS_KIND_RANGE, model, slot_fill, e);
    float positions[9];
    if (SD_named_position_get_distances(node->name, positions, e->reverb))
        std::memcpy(e->positions, positions, sizeof positions);
    e->changed = 1;
}

// Step 5 of the frame: entries whose nodes have gone.
void states_update(SD_LinkTable* table)
{
    const SD_LinkSettings& s = *SD_link_settings();
    const int t = now();
    for (SD_LinkEntry& e : table->entries) {
        if (!used(e) || e.seen)
            continue;
        e.node = nullptr; // the model may have freed it
        if (e.state == SD_LINK_MULTIPLIER) {
            e.state = SD_LINK_FREE;
        } else if (e.state & 5) {
            if (s.fade_time == 0 || e.fade_start == 0 || t - e.fade_start > s.fade_time) {
                e.state = SD_LINK_DELETE;
                sent_flags_clear(table);
            }
            e.changed = 1;
        } else if (e.state == SD_LINK_NEW) {
            e.state = SD_LINK_FREE;
        }
    }
    for (const SD_LinkEntry& e : table->entries) {
        if (used(e) && (e.state & 0x1E))
            table->pending = 1;
        if (used(e) && e.changed)
            table->changed = 1;
    }
}

void weights_update(SD_LinkTable* table)
{
    const SD_LinkSettings& s = *SD_link_settings();
    int min_age = 0, max_mult = 0;
    bool first = true;
    for (SD_LinkEntry& e : table->entries) {
        if (!used(e))
            continue;
        ++e.age;
        min_age = first ? e.age : std::min(min_age, e.age);
        max_mult = first ? e.multiplicity : std::max(max_mult, e.multiplicity);
        first = false;
    }
    const float range = static_cast<float>(s.age_range);
    for (SD_LinkEntry& e : table->entries) {
        if (!used(e))
            continue;
        const float d = static_cast<float>(e.age - min_age);
        e.age_factor = d > range ? 1.0f : range > 0.0f ? d / range : 0.0f;
        const float ratio = max_mult > 0 ? std::sqrt(static_cast<float>(std::max(e.multiplicity, 0))) /
                                               std::sqrt(static_cast<float>(max_mult))
                                         : 0.0f;
        const float base = s.static_weight + s.multiplication_weight * ratio;
        const float w =
            s.optical_weight_min + std::pow(base * e.gene_weight, e.age_factor) * (1.0f - s.optical_weight_min);
        e.weight = std::min(w, 1.0f);
    }
}

// Host count 0, entry 0 the default host: what a reading of the
// configuration starts from.
void hosts_reset()
{
    SD_LinkSettings& s = *SD_link_settings();
    for (SD_LinkHost& h : s.hosts)
        h = SD_LinkHost {};
    s.host_count = 0;
    s.hosts[0].name = SD_link_default_host();
}

void tables_free()
{
    for (SD_LinkTable*& t : g_tables) {
        delete t;
        t = nullptr;
    }
}

} // namespace

int SD_link_open()
{
    SD_LinkSettings& s = *SD_link_settings();
    if (ScreenLayout* layout = ScreenLayoutNew()) {
        s.processor = layout->screen_value;
        ScreenLayoutFree(layout);
    }
    if (!g_ready)
        SD_link_reset();
    g_stopped = false;
    return SD_link_configure_open();
}

void SD_link_close()
{
    g_stopped = true;
    SD_link_transport_close();
}

int SD_link_configure_open()
{
    // The hosts are the configuration's: a reading that appended them again
    // would send every message once more per reopening.
    SD_link_transport_close();
    hosts_reset();
    if (!SD_net_configure(".velmaris.config"))
        return 0;
    SD_link_transport_open(); // what cannot be reached is told and gets nothing
    return 1;
}

SD_LinkEntry* SD_link_find(SD_LinkTable* table, int pid)
{
    if (!table || pid <= 0)
        return nullptr;
    for (SD_LinkEntry& e : table->entries)
        if (used(e) && e.pid == pid)
            return &e;
    return nullptr;
}

void SD_link_node(SD_LinkTable* table, SD_StructTable* model, SD_Struct* node)
{
    if (!table || !node || node->gene_id < kFirstLinkedGene)
        return;
    if (!g_ready)
        SD_link_reset();
    if (!g_in_update)
        SD_parent_index_build(&g_parents, model);
    SD_LinkEntry* e = SD_link_find(table, node->link_id);
    // An id whose entry holds another node is not this node's any more.
    if (e && std::strcmp(e->name, node->name) != 0) {
        e = nullptr;
        node->link_id = 0;
    }
    if (node->link_id <= 0 && (e = entry_named(table, node->name)))
        node->link_id = e->pid;
    if (node->link_id <= 0) {
        const int pid = pid_next(table);
        if (!pid) {
            skipped_tell(node);
            return;
        }
        node->link_id = static_cast<int16_t>(pid);
    }
    if (!e) {
        e = entry_take(table);
        table->pending = 1;
        table->new_entry = 1;
        entry_setup(e, node, node->link_id);
        const SD_LinkSettings& s = *SD_link_settings();
        if (s.send_all && s.handshake)
            sent_flags_clear(table);
    }
    entry_update(e, model, node);
    e->seen = 1;
}

void SD_link_update(SD_StructTable* model)
{
    if (!g_ready)
        SD_link_reset();
    SD_LinkTable* table = g_tables[0];
    for (SD_LinkEntry& e : table->entries)
        if (used(e))
            e.seen = 0;
    SD_parent_index_build(&g_parents, model);
    g_in_update = true;
    g_ids_exhausted = false;
    g_skipped = 0;
    for (int32_t i = 0; model && i < model->count; ++i) {
        SD_Struct* node = model->nodes[i];
        if (node && std::strcmp(node->name, "Root") != 0)
            SD_link_node(table, model, node);
    }
    g_in_update = false;
    if (g_skipped == 0)
        g_told_skipped.clear();
    states_update(table);
    if (table->new_entry)
        weights_update(table);
}

void SD_link_send(SD_LinkTable* table)
{
    if (!table)
        return;
    for (SD_LinkEntry& e : table->entries) {
        switch (e.state) {
        case SD_LINK_NEW:
            if (e.seen) {
                SD_link_msg_insert(&e);
                e.state = SD_LINK_ANNOUNCED;
                SD_link_msg_dynamic_in(&e, table);
            }
            break;
        case SD_LINK_ANNOUNCED:
            if (e.seen && e.changed)
                SD_link_msg_dynamic_in(&e, table);
            break;
        case SD_LINK_DELETE:
            SD_link_msg_delete(&e);
            e.state = SD_LINK_FREE;
            break;
        default: break;
        }
        e.changed = 0;
    }
    table->pending = 0;
    table->changed = 0;
    SD_link_transport_flush();
}

void SD_link_step(SD_StructTable* model)
{
    if (g_stopped)
        return;
    SD_link_update(model);
    SD_link_send(g_tables[0]);
}

void SD_link_reset()
{
    tables_free();
    for (SD_LinkTable*& t : g_tables) {
        t = new SD_LinkTable;
        t->entries.reserve(1);
        t->pending = 0;
        t->changed = 0;
        t->new_entry = 0;
    }
    SD_link_transport_close();
    hosts_reset();
    g_reset_time = now();
    g_ready = true;
}

void SD_link_reconfigure()
{
    SD_link_reset();
    SD_link_configure_open();
}

int SD_link_entry_positions(float* out9, int pid)
{
    const SD_LinkEntry* e = SD_link_find(g_tables[0], pid);
    if (!e || !out9)
        return 0;
    std::memcpy(out9, e->state == 1 ? e->second_positions : e->positions, 9 * sizeof(float));
    return 1;
}

void SD_link_reset_request()
{
    g_reset_request = 1;
}

SD_LinkTable* SD_link_table()
{
    return g_tables[0];
}

void SD_link_clock_set(SD_LinkClockFn fn)
{
    g_clock = fn;
}

void SD_link_clear()
{
    SD_link_transport_close();
    tables_free();
    g_ready = false;
    g_stopped = false;
    g_pid_counter = 1;
    g_reset_time = 0;
    g_reset_request = 0;
    g_clock = nullptr;
    g_ids_exhausted = false;
    g_told_skipped.clear();
    g_skipped = 0;
    g_parents = SD_ParentIndex {};
    SD_link_settings_reset();
}
