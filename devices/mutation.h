#pragma once
// Per-frame mutation of a model: the followers of every node whose mutation
// record (SD_MutInfo) is armed or fading step once per pass, driven by the
// node's mapping and filters, while the record fades the node's mutation in
// and out. Passes over one node and over every node of a model table.
//
// Only the installation mode's frame processing runs these passes; the
// modeller's own frame loop never steps followers. SD_nodes_step_mutation
// changes the process-wide follower speed factor for its own duration and
// restores it; everything runs on the one thread.
#include <cstdint>

struct SD_Struct;
struct SD_StructTable;
struct SD_HyperPatch;

// Bits of a mutation record's (and a unit fader's) state.
enum : int16_t {
    SD_MUT_ARMED = 1,
    SD_MUT_FADE_IN = 2,
    SD_MUT_FADE_OUT = 4,
    SD_MUT_ACTIVE = SD_MUT_ARMED | SD_MUT_FADE_IN | SD_MUT_FADE_OUT,
};

// Applies the installation's tracker data to a HyperPatch lattice. The
// installation folder installs it; without one (no tracker store) the
// HyperPatch step does nothing.
typedef void (*SD_TrackerApplyFn)(SD_HyperPatch* patch);
void SD_mutation_tracker_hook_set(SD_TrackerApplyFn fn);

// The absolute frame time (default 1) that MutationAbs divides by
// MutationAbsSpeed; the unit fade-time pass stores it.
void SD_mutation_frame_time_set(float t);
float SD_mutation_frame_time();

// One node.
// The node's filters and follower steps, once its interval has passed since
// its last time (the last time is left alone here).
void SD_node_step_mutation(SD_Struct* node);
// One fader step of the mutation record, scaled by the speed factor; a
// finished fade-out restarts the node's followers.
void SD_node_fade(SD_Struct* node);
// mask meeting the record's trigger mask arms it (fading in); otherwise an
// armed record starts fading out. Then one fader step.
void SD_node_trigger(SD_Struct* node, int mask);
// The mapping's copy-parameter sources evaluated with the follower
// positions of the source parameters.
void SD_node_eval_positions(SD_Struct* node, SD_StructTable* table);

// Every node of a model table, in slot order (holes skipped); each returns
// the table's node count (0 for null).
int SD_nodes_normalise_all(SD_StructTable* table);
int SD_nodes_stop_followers(SD_StructTable* table);
int SD_nodes_restart_followers(SD_StructTable* table);
int SD_nodes_apply_stored(SD_StructTable* table);
int SD_nodes_restore_speeds(SD_StructTable* table);
int SD_nodes_save_speeds(SD_StructTable* table);
int SD_nodes_default_followers(SD_StructTable* table);
int SD_nodes_displace_all(SD_StructTable* table);
int SD_nodes_apply_positions(SD_StructTable* table);
int SD_nodes_reset_bases(SD_StructTable* table);
int SD_nodes_scale_speeds(SD_StructTable* table, float v);
int SD_nodes_trigger(SD_StructTable* table, int mask);
int SD_nodes_set_trigger(SD_StructTable* table, int32_t type);
void SD_nodes_reset_filter_states(SD_StructTable* table);
// Only nodes whose mutation record is armed or fading.
int SD_nodes_eval_positions(SD_StructTable* table);
// Speed factor MutationSpeed (with MutationAbs: frame time / MutationAbsSpeed
// times MutationSpeed, or MutationSpeed alone while MutationAbsSpeed is not
// above 0); texture frames advance and the active nodes step; then the
// positions are evaluated and every transform updated.
int SD_nodes_step_mutation(SD_StructTable* table);

// MutationSpeed and MutationAbsSpeed of a model table (0 for null).
float SD_nodes_mutation_speed(const SD_StructTable* table);
int SD_nodes_set_mutation_speed(SD_StructTable* table, float v);
float SD_nodes_mutation_abs_speed(const SD_StructTable* table);
int SD_nodes_set_mutation_abs_speed(SD_StructTable* table, float v);
// seed = (seed + 1) mod 16777215; the formula runtime is reseeded with it.
int SD_table_next_seed(SD_StructTable* table);
