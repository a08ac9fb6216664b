#pragma once
// MIDI output: the model as controller values for a sound installation.
// Every frame the heaviest active node of each gene row (gene ids r and
// r + 100 share row r) hands the values of its Sound Info filters to the
// row's entries, found by label; each entry carries a MIDI channel and
// controller and maps an input range onto 0..127. Row 99 is also the GLOBAL
// row, fed from outside the nodes (SD_midi_out_global). A few per-node
// properties (component weight, parent, appearance, type, multiplicity) can
// go out on channels of their own, with the row as controller.
//
// ".sylvo_midi_out_config" in the current directory names the entries and
// the property channels; it is read when the tables are first used.
//
// What changed since it was last sent goes out at the end of each frame as
// Control Change messages, to the port: an in-process recording (tests,
// hosts) or the character device the output name names (a terminal line is
// put into raw mode, so bytes cross unchanged). Any other name sends
// nothing. The tables and settings are process-wide; everything runs on the
// main thread.
#include <cstdint>
#include <cstdio>
#include <string>

struct SD_Struct;
struct SD_StructTable;

enum {
    SD_MIDI_OUT_ROWS = 100,
    SD_MIDI_OUT_GLOBAL_ROW = 99,
};

struct SD_MidiOutEntry {
    std::string name; // the parameter label it answers to
    int channel;      // default: row div 10
    int controller;   // default: index in the row + (row mod 10) * 5
    int value;        // the last MIDI value, 0..127
    float begin;      // input that maps to 0
    float end;        // input that maps to 127
    float width;      // end - begin
    int sent;         // the value last sent; -1: none yet
};

// Per row and frame: which node spoke for it and what it was.
struct SD_MidiOutNodeState {
    int seen;
    int seen_last;
    float weight; // the row's heaviest first mutation factor this frame
    float weight_last;
    int parent;   // the parent's row, 127 under a Camera, -1 none
    int type;     // the node's type code, -1 none
    int multiplicity;
    int multiplicity_last;
};

// Per-node properties, each on a channel of its own (-1: not sent).
enum {
    SD_MIDI_PROP_COMPONENT = 0, // the row's weight, 0..127
    SD_MIDI_PROP_PARENT,        // the parent's row, 127 under a Camera
    SD_MIDI_PROP_APPEAR,        // 127 while the row has a node, else 0
    SD_MIDI_PROP_TYPE,          // the node's type code
    SD_MIDI_PROP_MULTIPLICATIONS, // product of the repeating ancestors' counts, up to 127
    SD_MIDI_PROP_COUNT,
};

// Starts the output: the tables (on first use) and the port. 1.
int SD_midi_out_open();
// Stops the output and closes its port.
void SD_midi_out_close();
void SD_midi_out_set_name(const char* name);
const char* SD_midi_out_name();
// One frame of output from the model's nodes, then what changed to the port.
void SD_midi_out_step(SD_StructTable* model);

// The Sound Info callback: the value into the entry of that label in the
// node's row (made there when auto-create is on); its MIDI value, or 0 when
// there is no such entry or the node's gene id lies outside 0..199.
int SD_midi_out_value(double value, SD_Struct* node, const char* label);
// The same for the GLOBAL row.
int SD_midi_out_global(double value, const char* label);
// Appends an entry to a row (0..99); a negative channel or controller takes
// the default. 0 for a row outside the table.
int SD_midi_out_add_entry(int row, const char* name, int channel, int controller);
// Empties every row, clears the rows' node states and reads the
// configuration; 1 when it was read.
int SD_midi_out_tables_init();
// Reads ".sylvo_midi_out_config" (the property channels and GENERIC start
// from their defaults); 1 when read to its end.
int SD_midi_configure();
// Reads a configuration file of that name; as SD_midi_configure.
int SD_midi_configure_file(const char* path);
// Input ranges of the node's described parameters into its row's entries.
void SD_midi_out_learn_ranges(SD_StructTable* model, SD_Struct* node);
// The mapping listing of one node (text or HTML) into file; of every node
// but "Root" to the standard output.
void SD_midi_out_dump_node(SD_StructTable* model, SD_Struct* node, FILE* file, int html);
void SD_midi_out_dump(SD_StructTable* model);

// Reading the tables (tests, hosts).
int SD_midi_out_row_count(int row);
SD_MidiOutEntry* SD_midi_out_row_entry(int row, int index);
const SD_MidiOutNodeState* SD_midi_out_node_state(int row);
// Settings of the configuration: the properties' channels (COMPONENT 9, the
// others -1) and auto-create ("GENERIC", off); reset to those defaults.
int SD_midi_out_property_channel(int property);
int SD_midi_out_generic();
void SD_midi_out_settings_reset();
// MIDI value of x for an entry: (x - begin) / width within 0..1, times 127,
// truncated; 0 for a value that is not a number.
int SD_midi_out_scale(const SD_MidiOutEntry* entry, double x);

// The in-process port: while recording, the bytes go to a buffer instead of
// the device; SD_midi_out_recorded hands them over and empties it.
void SD_midi_out_record(int on);
std::string SD_midi_out_recorded();
int SD_midi_out_port_open();

// Everything back to its start: no tables, default settings, name "midi",
// port closed, no recording (tests, shutdown).
void SD_midi_out_reset();
