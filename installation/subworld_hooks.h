#pragma once
// The entry points through which model code reaches the current
// installation subworld: its lock, the mapping of tracker positions onto a
// HyperPatch lattice and the per-frame steps of the puppet display. Without
// a current subworld each returns at once.
#include "runtime/matrix.h"

struct FIG_SubWorld;
struct FIG_Node;
struct PointList;
struct SD_HyperPatch;

// The current subworld; null until the installation loads one.
FIG_SubWorld* SD_subworld_current();

void SD_subworld_lock();
void SD_subworld_unlock();
// Clears the subworld-lock flag (core shutdown).
void SD_figure_clock_reset();
int SD_subworld_lock_flag();

void SD_hpatch_apply_trackers(SD_HyperPatch* patch);
// Hands SD_hpatch_apply_trackers to the mutation passes of the device
// folder, which step HyperPatch nodes; called once at start-up.
void SD_subworld_hooks_install();
void SD_subworld_frame(FIG_SubWorld* subworld);
void SD_subworld_controllers_step(FIG_SubWorld* subworld);
FIG_Node* SD_subworld_puppet();

// Tracker points in the order A, B, C, D.
enum { SD_TRACKER_A = 0, SD_TRACKER_B = 1, SD_TRACKER_C = 2, SD_TRACKER_D = 3 };
// Writes the eight corners of an (n+1)^3 lattice (point (i, j, k) at
// i + j(n+1) + k(n+1)^2) from the four tracker points; the other points stay.
// 0 when the lattice is missing or too small.
int SD_tracker_corners_to_lattice(PointList* lattice, int n, const V3 trackers[4]);

// Puppet channels: raw reading times the channel's scale plus its offset.
enum { SD_PUPPET_CHANNELS = 128 };
float SD_puppet_channel_raw(int channel);
float SD_puppet_channel_scaled(int channel);
