#pragma once
// The link to a sound installation: it tells the installation which model
// nodes exist and how they change. Every node with a gene id of 100 or more
// gets an entry in the link's node table under a link id (PID) that the link
// hands out; a new entry is announced with an INSERT message, an entry whose
// node has gone is withdrawn with a DELETE message, and every frame a
// DYNAMIC message carries each announced node's values, positions and
// weight. Messages are short byte sequences: a start byte 254, a kind byte,
// then one byte a field, each within the configured byte ranges so that 254
// (start) and 255 (no value) never appear inside a field.
//
// Transports (one at a time): a serial line (a terminal device, raw, at the
// configured speed), UDP datagrams to up to ten hosts (one connected socket
// a host, one datagram a message, as binary bytes or as decimal numbers
// separated by blanks), or a data file. The link only sends: it never reads
// from a host or the line, so nothing a peer sends can steer it.
//
// ".velmaris.config" in the current directory sets the transport, the
// encoding ranges, the weighting and the timing values; it is read by
// SD_link_open. The settings, the node table and the transport are
// process-wide; everything runs on the main thread.
#include <cstdint>
#include <string>
#include <vector>

struct SD_Struct;
struct SD_StructTable;

enum {
    SD_LINK_MAX_HOSTS = 10,
    SD_LINK_GENES = 50,
    SD_LINK_SLOTS = 5,
    SD_LINK_START_BYTE = 254,
    SD_LINK_NO_VALUE = 255,
};

enum { SD_LINK_SERIAL = 0, SD_LINK_UDP = 1, SD_LINK_FILE = 2 };

// Entry states.
enum {
    SD_LINK_FREE = 0,
    SD_LINK_NEW = 2,       // made this frame, not yet announced
    SD_LINK_ANNOUNCED = 4, // INSERT sent: fades out and is withdrawn when its node goes
    SD_LINK_DELETE = 8,    // its node has gone: DELETE goes out next
    SD_LINK_MULTIPLIER = 32, // a node that repeats its children; not announced
};

struct SD_LinkGene {
    float weight = 0.5f;
    float pairs[5][2] = {{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}}; // stored only
    int pair_count = 0;
};

struct SD_LinkHost {
    int handle = -1; // the connected socket; -1 none
    std::string name;
    int port = 6666;
};

struct SD_LinkSettings {
    std::string serial_device;
    int serial_speed = 19200;
    SD_LinkHost hosts[SD_LINK_MAX_HOSTS];
    int host_count = 0;
    int binary = 0;       // packet form: 0 ASCII, 1 BINARY
    int packet_size = 20; // stored only
    std::string file_name = "velm.dat";
    int transport = SD_LINK_UDP;
    int send_all = 0;
    int send_dynamic = 0; // stored only
    int frame_delay = 20, dynamic_delay = 1000, delete_delay = 3000, repeat_delay = 1000;
    int existence_delay = 500, message_delay = 10, position_delay = 10; // stored only
    int fade_time = 0; // milliseconds
    int sync_time = 5000, sync_repeat = 1000, reset_time = 0, fade_delay = 800; // stored only
    int float_min = 253, float_max = 253;
    int int_min = 1, int_max = 253;
    SD_LinkGene genes[SD_LINK_GENES];
    float optical_weight_min = 0.4f;
    float static_weight = 0.7f;
    float multiplication_weight = 0.4f;
    int age_range = 8;
    float blend_filter = 0.01f;          // stored only
    int optical_weight_fade_time = 0;    // stored only
    float position_filter[4] = {3.0f, 0.0f, 6.5f, 0.5f}; // stored only
    int verbose = 0;
    int verbose_dynamic = 0;
    float reverb_exponent = 4.0f;
    float distance_volume = 0.5f, min_volume = 0.5f, volume_fade_filter = 0.03f; // stored only
    int handshake = 0;
    int test_flag = 0; // stored only
    int processor = -1;
    int verbosity = 0; // set by the installation switches; stored only
};

struct SD_LinkSlot {
    int16_t a, b;      // stored only
    uint8_t sent;      // flipped whenever the slot goes out
    char label[52];    // the parameter's label, kept whole
    float value;       // 0.5 at reset
    float begin, end, width;
};

struct SD_LinkEntry {
    int16_t state;
    int16_t pid;
    int seen;          // met this frame
    int age;           // frames counted since the table's first new entry
    int fade_start;    // millisecond clock when the value fade began; 0 none
    int creation_time; // millisecond clock when it was made
    int sent;
    int gene;          // gene id - 100
    int multiplied;    // a repeating node lies above
    int multiplicity;  // product of the repeating ancestors' counts, capped
    float gene_weight;
    SD_Struct* node;   // valid only while seen: the model may free it
    int ancestor_pid;  // link id of the repeating ancestor with the largest count
    int changed;
    int mult_value;
    float value;       // first mutation factor, faded
    float age_factor;
    float weight;
    float gene_weight_copy;
    float one;
    int slot_count;
    int slot_cursor;
    SD_LinkSlot slots[SD_LINK_SLOTS];
    float reverb[3];
    float positions[3][3];
    float second_positions[3][3]; // zero; read instead of the first in state 1
    char name[32];     // the node's name: a link id is its node's only while the name agrees
};

struct SD_LinkTable {
    std::vector<SD_LinkEntry> entries; // free slots (state 0) are taken again
    short pending;
    short changed;
    int new_entry;
};

// ---------------------------------------------------------------- life

// Starts the link: processor number from the screen layout, tables on first
// use, configuration and transport. 1; 0 when the configuration cannot be
// read (an unknown word).
int SD_link_open();
// Stops the link and closes the transport (the data file is complete then).
void SD_link_close();
// Reads ".velmaris.config" and opens the transport; 0 when the configuration
// fails.
int SD_link_configure_open();
// Reads a configuration: the genes to their defaults first; 1, or 0 after
// "ERROR parsing" (an unknown word; the settings read so far stay). A
// missing file keeps every setting.
int SD_net_configure(const char* path);
void SD_link_set_device(const char* name);
void SD_link_set_speed(int speed);
void SD_link_set_verbose(int value);
// The settings in use; callers may change them between frames.
SD_LinkSettings* SD_link_settings();
// The name entry 0 of the host table holds after a reset (a setting; empty
// at first).
void SD_link_default_host_set(const char* name);
const char* SD_link_default_host();
// Every setting back to its default (the default host too).
void SD_link_settings_reset();

// ---------------------------------------------------------------- messages

// Field encodings by the configured ranges.
int SD_link_encode_pid(int pid);
int SD_link_encode_int(int value);
int SD_link_encode_small(int value);
int SD_link_encode_float(float value);
void SD_link_msg_start();
void SD_link_send_byte(int byte, const char* label);
// Ends a message: the packet goes out.
void SD_link_msg_end();
void SD_link_msg_insert(const SD_LinkEntry* entry);
void SD_link_msg_delete(const SD_LinkEntry* entry);
// A DYNAMIC message on its own, without the table (the multiplicator value
// is then full).
void SD_link_msg_dynamic(SD_LinkEntry* entry);
// The DYNAMIC message with the table at hand: the multiplicator value is the
// smooth step of the mean of as many of the entry's slots as its repeating
// ancestor's entry has (0 when that has no entry).
void SD_link_msg_dynamic_in(SD_LinkEntry* entry, SD_LinkTable* table);
// The value the installation would acknowledge while an INSERT or DELETE is
// being sent with the handshake on; 0 otherwise.
int SD_link_acknowledge();

// ---------------------------------------------------------------- node table

// One frame: the table brought up to date with the model (SD_link_update),
// then the messages of what changed (SD_link_send).
void SD_link_step(SD_StructTable* model);
void SD_link_update(SD_StructTable* model);
void SD_link_send(SD_LinkTable* table);
// One node's entry brought up to date (nodes with a gene id of 100 or more).
void SD_link_node(SD_LinkTable* table, SD_StructTable* model, SD_Struct* node);
// Empties the node tables and the host table (the PID counter keeps its
// value) and remembers the time.
void SD_link_reset();
void SD_link_reconfigure();
// The three positions (9 floats) of the used entry with that PID; 0 when
// there is none.
int SD_link_entry_positions(float* out9, int pid);
void SD_link_reset_request();
int SD_link_frame_delay();
// The table the frames use; null before the first.
SD_LinkTable* SD_link_table();
// The entry of that PID in use, or null.
SD_LinkEntry* SD_link_find(SD_LinkTable* table, int pid);

// The millisecond clock of the fades (tests); null: the process clock.
typedef int (*SD_LinkClockFn)();
void SD_link_clock_set(SD_LinkClockFn fn);

// Everything back to its start: transport closed, tables gone, PID counter
// 1, settings at their defaults (tests, shutdown).
void SD_link_clear();
