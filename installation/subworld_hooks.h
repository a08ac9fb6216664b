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

// The current subworld; null until the installation loads one. The
// caller keeps owning it and sets null before freeing it.
FIG_SubWorld* SD_subworld_current();
void SD_subworld_current_set(FIG_SubWorld* subworld);

void SD_subworld_lock();
void SD_subworld_unlock();
// Clears the subworld-lock flag (core shutdown).
void SD_figure_clock_reset();
int SD_subworld_lock_flag();

// With a current subworld: its tracker points onto the patch's lattice.
void SD_hpatch_apply_trackers(SD_HyperPatch* patch);
// Hands SD_hpatch_apply_trackers to the mutation passes of the device
// folder, which step HyperPatch nodes, the installation's own devices
// (puppet, behaviour, MIDI input) to the device table, and the MIDI output
// and the sound link to the core's installation entries; called once at
// start-up.
void SD_subworld_hooks_install();
// With a current subworld, the given subworld's per-frame update.
void SD_subworld_frame(FIG_SubWorld* subworld);
// With a current subworld: the figure's matrices from its joints, then the
// subworld's per-frame update of every controller.
void SD_subworld_controllers_step(FIG_SubWorld* subworld);
// The current subworld's figure, or null.
FIG_Node* SD_subworld_puppet();

// Tracker points in the order A, B, C, D.
enum { SD_TRACKER_A = 0, SD_TRACKER_B = 1, SD_TRACKER_C = 2, SD_TRACKER_D = 3 };
// Stores the positions of the hands and the feet (joint slots 28, 29, 30,
// 31) in the frame of the body's centre (slot 33) as the subworld's tracker
// points D, C, B and A; a point whose node is missing stays as it was. 1
// when all four were stored.
int SD_subworld_tracker_points(FIG_SubWorld* subworld);
// The subworld's tracker points onto the patch's lattice corners; 0 when
// the patch or its lattice cannot take them.
int SD_tracker_to_patch(SD_HyperPatch* patch, const FIG_SubWorld* subworld);
// Writes the eight corners of an (n+1)^3 lattice (point (i, j, k) at
// i + j(n+1) + k(n+1)^2) from the four tracker points; the other points stay.
// 0 when the lattice is missing or too small.
int SD_tracker_corners_to_lattice(PointList* lattice, int n, const V3 trackers[4]);

// Puppet channels 0..299 (gesture channels from 200): the raw readings a
// puppet connection writes, and a scale and offset per channel (1 and 0 at
// first). A channel never written, or outside the range, reads -1 (no
// value), raw and scaled.
enum { SD_PUPPET_CHANNELS = 300 };
float SD_puppet_channel_raw(int channel);
void SD_puppet_channel_raw_set(int channel, float value);
// Raw reading times the channel's scale plus its offset.
float SD_puppet_channel_scaled(int channel);
void SD_puppet_channel_scale_set(int channel, float scale, float offset);
// Every channel unwritten again, scales 1 and offsets 0.
void SD_puppet_channels_reset();
