/*
 * Turns the model into MIDI Control Change output, one frame per SD_midi_out_step call. The step
 * resets each row's node state, lets the heaviest active node of every row set its state and pass
 * its Sound Info values through SD_midi_out_value into that row's entries, then send_changes emits
 * what differs from what was last sent. Entries are found by label in the row's vector; with
 * GENERIC on, a missing label gets a new entry with the default channel and controller. All state
 * lives in g, whose tables are filled on first use by SD_midi_out_tables_init. emit sends bytes
 * either to a recording buffer or to the open serial port.
 */
#include "installation/midi_out.h"

#include "devices/mapping.h"
#include "devices/mapping_describe.h"
#include "devices/mapping_eval.h"
#include "installation/node_chain.h"
#include "installation/serial_port.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/param_follow.h"
#include "report/report.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The parent value sent for a node whose parent is a Camera.
constexpr int kCameraParent = 127;
constexpr int kControlChange = 0xB0;

struct State {
    bool tables_ready = false;
    std::vector<SD_MidiOutEntry> rows[SD_MIDI_OUT_ROWS];
    SD_MidiOutNodeState nodes[SD_MIDI_OUT_ROWS] {};
    // What each row's properties last sent; -1 none.
    int property_sent[SD_MIDI_OUT_ROWS][SD_MIDI_PROP_COUNT];
    std::string name = "midi";
    SD_SerialPort port;
    bool write_failed = false; // told once until a write goes through again
    bool recording = false;
    std::string recorded;
};

State g;

void node_states_clear()
{
    for (SD_MidiOutNodeState& s : g.nodes)
        s = SD_MidiOutNodeState {0, 0, 0.0f, 0.0f, -1, -1, 0, 0};
    for (auto& row : g.property_sent)
        std::fill(std::begin(row), std::end(row), -1);
}

void tables_ready()
{
    if (!g.tables_ready)
        SD_midi_out_tables_init();
}

// The row of a gene id: ids r and r + 100 share row r; none outside 0..199.
int row_of(int gene)
{
    if (gene < 0 || gene >= 2 * SD_MIDI_OUT_ROWS)
        return -1;
    // Gene 137 maps to row 37, as does 37; 200 or -3 give -1.
    return gene >= SD_MIDI_OUT_ROWS ? gene - SD_MIDI_OUT_ROWS : gene;
}

SD_MidiOutEntry* find_entry(int row, const char* label)
{
    if (row < 0 || !label)
        return nullptr;
    for (SD_MidiOutEntry& e : g.rows[row])
        if (e.name == label)
            return &e;
    if (!SD_midi_out_generic() || !SD_midi_out_add_entry(row, label, -1, -1))
        return nullptr;
    // The new entry is the one SD_midi_out_add_entry has just appended.
    return &g.rows[row].back();
}

int store(SD_MidiOutEntry* e, double value)
{
    if (!e)
        return 0;
    e->value = SD_midi_out_scale(e, value);
    return e->value;
}

void sound_info(float value, SD_Struct* node, const char* label, void*)
{
    SD_midi_out_value(value, node, label);
}

void node_out(SD_StructTable* model, const SD_ParentIndex& parents, SD_Struct* node)
{
    const int row = row_of(node->gene_id);
    if (row < 0)
        return;
    SD_MidiOutNodeState& s = g.nodes[row];
    // Set even for nodes that lose on weight, so the row counts as present this frame.
    s.seen = 1;
    const float w = node->mutation->level;
    // The step sets weight to 0 first, so a node with a weight of 0 or less, or NaN, marks the row
    // seen but never speaks for it. Each node that becomes the heaviest so far writes its values,
    // so a label written only by a lighter node visited earlier keeps that node's value.
    if (!(w > s.weight))
        return; // one node speaks for a row: the heaviest, the first of equals
    s.weight = w;
    s.parent = -1;
    if (const SD_Struct* parent = SD_parent_index_find(&parents, node))
        s.parent = parent->type_code == SD_TYPE_CAMERA ? kCameraParent : row_of(parent->gene_id);
    s.type = node->type_code;
    // multiplicity is computed only when its property has a channel; the step does not clear it,
    // so otherwise it keeps its earlier value.
    if (SD_midi_out_property_channel(SD_MIDI_PROP_MULTIPLICATIONS) >= 0) {
        SD_RepeatChain chain;
        SD_repeat_chain(&parents, node, &chain);
        s.multiplicity = chain.every;
    }
    SD_node_sound_info_each(node, SD_ACCESS_KIND_FVALUE, model, sound_info, nullptr);
    SD_node_sound_info_each(node, SD_ACCESS_KIND_RANGE, model, sound_info, nullptr);
}

void emit(int channel, int controller, int value)
{
    // Anything outside the 7-bit data range or the 16 channels is dropped, not clamped.
    if (channel < 0 || channel > 15 || controller < 0 || controller > 127 || value < 0 || value > 127)
        return;
    const unsigned char bytes[3] = {static_cast<unsigned char>(kControlChange | channel),
                                    static_cast<unsigned char>(controller), static_cast<unsigned char>(value)};
    if (g.recording) {
        g.recorded.append(reinterpret_cast<const char*>(bytes), 3);
        return;
    }
    if (!SD_serial_is_open(&g.port))
        return;
    const long n = SD_serial_write(&g.port, bytes, 3);
    if (n == 3) {
        g.write_failed = false;
        return;
    }
    // Reported only once per run of failures; the next full three-byte write clears the flag.
    if (!g.write_failed)
        Report_out("can't write MIDI output '%s': %s !!!\n", g.name.c_str(),
                   n < 0 ? std::strerror(errno) : "the line takes no more");
    g.write_failed = true;
}

// The value a property of a row has now; -1 when it has none to send.
int property_value(int property, const SD_MidiOutNodeState& s)
{
    switch (property) {
    // Taken from weight even when the row was not seen, so a vanished row reads 0; a weight of 0.5
    // gives 63.
    case SD_MIDI_PROP_COMPONENT: return static_cast<int>(std::clamp(s.weight, 0.0f, 1.0f) * 127.0f);
    // A node without a parent row leaves parent at -1, so no parent message goes out for it.
    case SD_MIDI_PROP_PARENT: return s.seen ? s.parent : -1;
    case SD_MIDI_PROP_APPEAR: return s.seen ? 127 : 0;
    case SD_MIDI_PROP_TYPE: return s.seen ? s.type : -1;
    case SD_MIDI_PROP_MULTIPLICATIONS: return s.seen ? std::clamp(s.multiplicity, 0, 127) : -1;
    default: return -1;
    }
}

void send_changes()
{
    for (auto& row : g.rows)
        for (SD_MidiOutEntry& e : row)
            if (e.value != e.sent) {
                e.sent = e.value;
                emit(e.channel, e.controller, e.value);
            }
    // Row 99, the GLOBAL row, has no node properties; only rows 0..98 are visited.
    for (int row = 0; row < SD_MIDI_OUT_GLOBAL_ROW; ++row) {
        const SD_MidiOutNodeState& s = g.nodes[row];
        // A row seen last frame but not this one still gets a pass, which sends APPEAR 0 and
        // COMPONENT 0 once.
        if (!s.seen && !s.seen_last)
            continue;
        for (int p = 0; p < SD_MIDI_PROP_COUNT; ++p) {
            const int channel = SD_midi_out_property_channel(p);
            const int v = channel >= 0 ? property_value(p, s) : -1;
            if (v < 0 || v == g.property_sent[row][p])
                continue;
            g.property_sent[row][p] = v;
            // The row is the controller: row 37 appearing sends value 127 to controller 37 on the
            // APPEAR channel.
            emit(channel, row, v);
        }
    }
}

void dump_entry(float, SD_Struct* node, const char* label, const char* type, const char* text, float lo, float hi,
                FILE* file, int html, void*)
{
    // With GENERIC on, listing can create entries through find_entry.
    const SD_MidiOutEntry* e = node ? find_entry(row_of(node->gene_id), label) : nullptr;
    if (!e || !file)
        return;
    const std::string name = html ? SD_html_escape(e->name.c_str()) : e->name;
    std::fprintf(file, "  channel: %2d,  control: %2d,  values: %3d - %3d,  %s  Type: %s,  Name: %s\n", e->channel,
                 e->controller, SD_midi_out_scale(e, lo), SD_midi_out_scale(e, hi), text, type, name.c_str());
}

void learn_range(float, SD_Struct* node, const char* label, const char*, const char*, float lo, float hi, FILE*, int,
                 void*)
{
    if (!(lo < hi) || !node)
        return;
    // Clipped to 0..1: a range of -0.5..2 becomes 0..1, so width stays above 0.
    const float begin = std::max(lo, 0.0f);
    const float end = std::min(hi, 1.0f);
    if (!(end > begin))
        return; // nothing of it within 0..1: the entry keeps the range it had
    if (SD_MidiOutEntry* e = find_entry(row_of(node->gene_id), label)) {
        e->begin = begin;
        e->end = end;
        e->width = end - begin;
    }
}

} // namespace

int SD_midi_out_open()
{
    tables_ready();
    SD_serial_close(&g.port);
    if (!g.recording)
        SD_serial_open_output(&g.port, g.name.c_str(), 0);
    return 1;
}

void SD_midi_out_close()
{
    SD_serial_close(&g.port);
}

void SD_midi_out_set_name(const char* name)
{
    g.name = name ? name : "";
}

const char* SD_midi_out_name()
{
    return g.name.c_str();
}

void SD_midi_out_step(SD_StructTable* model)
{
    tables_ready();
    for (int row = 0; row < SD_MIDI_OUT_GLOBAL_ROW; ++row) {
        SD_MidiOutNodeState& s = g.nodes[row];
        // Rows 0..98 only; the GLOBAL row's state is never reset here.
        s.seen_last = s.seen;
        s.seen = 0;
        s.weight_last = s.weight;
        s.weight = 0.0f;
        s.parent = -1;
        s.type = -1;
        s.multiplicity_last = s.multiplicity;
    }
    // Static, so the index's storage is reused from frame to frame.
    static SD_ParentIndex parents; // kept, so that its table's room is reused
    SD_parent_index_build(&parents, model);
    for (int32_t i = 0; model && i < model->count; ++i) {
        SD_Struct* node = model->nodes[i];
        // Only nodes with a mutation that has one of the low three state bits set take part, and
        // "Root" never does.
        if (node && node->mutation && (node->mutation->state & 7) && std::strcmp(node->name, "Root") != 0)
            node_out(model, parents, node);
    }
    send_changes();
}

int SD_midi_out_value(double value, SD_Struct* node, const char* label)
{
    return node ? store(find_entry(row_of(node->gene_id), label), value) : 0;
}

int SD_midi_out_global(double value, const char* label)
{
    tables_ready();
    return store(find_entry(SD_MIDI_OUT_GLOBAL_ROW, label), value);
}

int SD_midi_out_add_entry(int row, const char* name, int channel, int controller)
{
    if (row < 0 || row >= SD_MIDI_OUT_ROWS)
        return 0;
    std::vector<SD_MidiOutEntry>& entries = g.rows[row];
    const int index = static_cast<int>(entries.size());
    // Row 37, third entry (index 2): channel 3, controller 2 + 7 * 5 = 37; the range starts as
    // 0..1 with width 1.
    entries.push_back(SD_MidiOutEntry {name ? name : "", channel < 0 ? row / 10 : channel,
                                       controller < 0 ? index + (row % 10) * 5 : controller, 0, 0.0f, 1.0f, 1.0f, 0});
    return 1;
}

int SD_midi_out_tables_init()
{
    // Set before reading, so a call that checks the flag while the configuration is read does not
    // start the reading again.
    g.tables_ready = true;
    for (auto& row : g.rows)
        row.clear();
    node_states_clear();
    return SD_midi_configure();
}

void SD_midi_out_learn_ranges(SD_StructTable* model, SD_Struct* node)
{
    tables_ready();
    SD_mapping_describe(model, node, nullptr, 0, learn_range, nullptr);
}

void SD_midi_out_dump_node(SD_StructTable* model, SD_Struct* node, FILE* file, int html)
{
    tables_ready();
    SD_mapping_describe(model, node, file, html, dump_entry, nullptr);
}

void SD_midi_out_dump(SD_StructTable* model)
{
    tables_ready();
    for (int32_t i = 0; model && i < model->count; ++i) {
        SD_Struct* node = model->nodes[i];
        if (node && std::strcmp(node->name, "Root") != 0)
            SD_midi_out_dump_node(model, node, stdout, 0);
    }
    std::fflush(stdout);
}

int SD_midi_out_row_count(int row)
{
    return row >= 0 && row < SD_MIDI_OUT_ROWS ? static_cast<int>(g.rows[row].size()) : 0;
}

SD_MidiOutEntry* SD_midi_out_row_entry(int row, int index)
{
    if (index < 0 || index >= SD_midi_out_row_count(row))
        return nullptr;
    return &g.rows[row][static_cast<size_t>(index)];
}

const SD_MidiOutNodeState* SD_midi_out_node_state(int row)
{
    return row >= 0 && row < SD_MIDI_OUT_ROWS ? &g.nodes[row] : nullptr;
}

int SD_midi_out_scale(const SD_MidiOutEntry* e, double x)
{
    if (!e)
        return 0;
    // With begin 0 and width 1, x = 0.5 gives 63. A width of 0 gives NaN at x == begin (so 0) and
    // infinity above it (so 127).
    const double u = (x - e->begin) / e->width;
    if (std::isnan(u))
        return 0;
    return static_cast<int>(std::clamp(u, 0.0, 1.0) * 127.0);
}

void SD_midi_out_record(int on)
{
    g.recording = on != 0;
    // Each switch, on or off, throws away what was recorded so far.
    g.recorded.clear();
}

std::string SD_midi_out_recorded()
{
    std::string out;
    // Swapping hands the bytes over and leaves the buffer empty for the next recording.
    out.swap(g.recorded);
    return out;
}

int SD_midi_out_port_open()
{
    return SD_serial_is_open(&g.port);
}

void SD_midi_out_reset()
{
    SD_serial_close(&g.port);
    // The next use reads the configuration again, since tables_ready calls SD_midi_out_tables_init
    // once more.
    g.tables_ready = false;
    for (auto& row : g.rows)
        row.clear();
    node_states_clear();
    g.name = "midi";
    g.write_failed = false;
    g.recording = false;
    g.recorded.clear();
    SD_midi_out_settings_reset();
}
