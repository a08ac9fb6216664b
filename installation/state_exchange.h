#pragma once
// The installation's state exchange: once per frame the installation
// publishes a few status values and the values of the model parameters that
// feed the "Sound Info" device into an exchange record for a partner that
// reads them, and hands the posed figure over through a pair of figures
// used in turn (one posed, one shown).
//
// Value slots, by (type, kind): (1, 1) float, (1, 2) int, (1, 3) int,
// (2, 1) float, (2, 2) int, (2, 3) int, (3, 4) float, (3, 2) int; other pairs
// are no slots. Int slots keep the value truncated.
//
// Name-value tables: two, one written by the publisher and one handed over
// to the partner; a swap changes their roles. They grow as needed.
//
// Life: SD_exchange_start makes the record and its tables (once);
// SD_exchange_destroy frees them. Without a record every operation does
// nothing and every reading is 0. The partner reads through the reader
// operations below. The figure pair is set by the puppet display, which
// owns the figures. Everything runs on the main thread; the locks are the
// runtime's empty ones.
//
// Beside it, the tracker pose: the last tracker position and orientation,
// for the behaviour device; the tracker driver's frame writes it. It exists
// from its first use, zeroed with the identity orientation.

struct FIG_Node;
struct FIG_SubWorld;

enum { SD_EXCHANGE_NAME_SIZE = 52 }; // a table entry's name, terminator included

struct SD_ExchangeEntry {
    char name[SD_EXCHANGE_NAME_SIZE];
    float value;
};

// Makes the record and its tables; 1 (also when it existed).
int SD_exchange_start();
// Clears the running flag (nothing reads it).
void SD_exchange_stop();
void SD_exchange_destroy();

void SD_exchange_slot_set(int type, int kind, float value);
float SD_exchange_slot(int type, int kind);

// Appends to the written table; 0 without a record. Names are cut to fit.
int SD_exchange_append(const char* name, float value);
// The written table becomes the handed-over one and the other is written next.
void SD_exchange_tables_swap();
// The partner's side: the table handed over last.
int SD_exchange_table_count();
const SD_ExchangeEntry* SD_exchange_table_entry(int i);

// The figure pair.
void SD_exchange_figures_set(FIG_Node* posed, FIG_Node* shown);
FIG_Node* SD_exchange_posed_figure();
// The figure handed over last (the partner's side).
FIG_Node* SD_exchange_shown_figure();
// Swaps posed and shown, stores the shown one and sets the changed flag.
void SD_exchange_figure_handover();
// The figure hook: with a posed figure and a subworld, the subworld's
// controllers pose the figure, which is then handed over.
void SD_exchange_figure_hook(FIG_SubWorld* subworld);
// Returns the figure-changed flag and clears it.
int SD_exchange_figure_changed();

// One frame's publishing: the status slots from the state record and the
// phase clock, then the table of Sound Info parameters of the current
// model's active nodes (mutation state bits 1, 2 or 4), then the swap.
void SD_exchange_publish();

// Announces an input by name ("midi"); there is nothing to announce to: 1.
int SD_exchange_announce(const char* name);

// The tracker pose.
void SD_tracker_position(float* out3);
void SD_tracker_matrix(float* out16);
void SD_tracker_position_set(const float* position);
// Also clears the three further values.
void SD_tracker_matrix_set(const float* matrix);
void SD_tracker_pose_reset();
