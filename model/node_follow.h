#pragma once
// Node-wide follower passes: one follower operation applied to every
// parameter that the node's mapping lists (floats, then integers, then
// ranges). The mapping belongs to the device folder; the walk is reached
// through the installed record operations (model/node.h), and a node
// without mapping, or without them installed, is left alone.
#include "model/node.h"

void SD_node_normalise_all(SD_Struct* node);
// The same for the mapped parameters that the node's primitive (and its
// transform pair) hold, and for those of the node's own transform pair.
void SD_node_normalise_parts(SD_Struct* node, bool primitive, bool transform);
// Move progress and move length 0 in every follower.
void SD_node_stop_followers(SD_Struct* node);
// Offsets and moves 0, values back at their homes; transforms updated and
// the quality record's references cleared.
void SD_node_restart_followers(SD_Struct* node);
// Values at reference base + stored offset; transforms updated.
void SD_node_apply_stored(SD_Struct* node);
void SD_node_save_speeds(SD_Struct* node);
void SD_node_restore_speeds(SD_Struct* node);
// Each value set displaced to itself: offsets follow the values.
void SD_node_displace_all(SD_Struct* node);
// Moving followers put their values at base + offset; transforms updated.
void SD_node_apply_positions(SD_Struct* node);
void SD_node_reset_bases(SD_Struct* node);
// Speeds and random amplitude 0, acceleration 0.1, no move under way.
void SD_node_default_followers(SD_Struct* node);
void SD_node_scale_speeds(SD_Struct* node, float v);

// Every node of a model table: names and numbers of the filters' devices
// made to agree (through the installed record operations).
void SD_nodes_rebind_devices(SD_StructTable* table);
