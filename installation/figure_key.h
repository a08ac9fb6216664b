#pragma once
// Key frames of figures. A KEY holds one pose, its first child, at a time in
// [0, 1] with the name of the gesture it stands for. A KEYSEQ holds KEYs in
// time order and owns them; it interpolates them into one value track per
// joint of its sequence figure (a copy of the first key's figure) and plays
// the tracks back frame by frame. Tracks exist only after a successful
// interpolation; posing changes joint values only, the caller updates the
// matrices before drawing.
#include "installation/figure_node.h"

// KEY
FIG_Node* FIG_key_new();
// Clamped to [0, 1]; a value that does not compare becomes 0.
void FIG_key_time_set(FIG_Node* key, double t);
float FIG_key_time(const FIG_Node* key);
// An empty name for null; 0 (unchanged) for a name that does not fit.
int FIG_key_gesture_set(FIG_Node* key, const char* text);
const char* FIG_key_gesture(const FIG_Node* key);
void FIG_key_mark_set(FIG_Node* key, int mark);
int FIG_key_mark(const FIG_Node* key);
void* FIG_key_ref(const FIG_Node* key);
FIG_Node* FIG_key_figure(FIG_Node* key);
// Deletes the current figure and attaches this one.
void FIG_key_figure_set(FIG_Node* key, FIG_Node* figure);
// A new KEY with copies of the header, the key block (no ref, mark 0) and
// every child; null when memory runs out or a child cannot be copied.
FIG_Node* FIG_key_copy(FIG_Node* key);
void FIG_key_free(FIG_Node* key);

// KEYSEQ
FIG_Node* FIG_keyseq_new();
void FIG_keyseq_free(FIG_Node* seq);
// Into the first free slot or a new one, then in time order (keys of equal
// time keep their order). 0 for a null key or when memory runs out.
int FIG_keyseq_add_key(FIG_Node* seq, FIG_Node* key);
// Clears every slot holding the key, then deletes the key.
void FIG_keyseq_remove_key(FIG_Node* seq, FIG_Node* key);
void FIG_keyseq_sort(FIG_Node* seq);
// Iteration over the keys with the list's one cursor.
FIG_Node* FIG_keyseq_first_key(FIG_Node* seq);
FIG_Node* FIG_keyseq_next_key(FIG_Node* seq);
FIG_Node* FIG_keyseq_last_key(FIG_Node* seq);
int FIG_keyseq_key_count(const FIG_Node* seq);
// The figures of those keys, or null.
FIG_Node* FIG_keyseq_first_figure(FIG_Node* seq);
FIG_Node* FIG_keyseq_next_figure(FIG_Node* seq);
FIG_Node* FIG_keyseq_last_figure(FIG_Node* seq);
FIG_Node* FIG_keyseq_figure(FIG_Node* seq);
// A new sequence figure copied from the first key's figure (or none).
FIG_Node* FIG_keyseq_build_figure(FIG_Node* seq);
void FIG_keyseq_frames_set(FIG_Node* seq, int n);
int FIG_keyseq_frames(const FIG_Node* seq);
// Value tracks for every joint of the sequence figure from the keys; 0 with
// fewer than two keys or a joint missing from a key's figure ("can't find
// node '%s' in frame %d"); joints done before a failure keep their tracks.
int SD_figure_joint_values(FIG_Node* seq);
// Poses the sequence figure at the frame (held within the tracks); with a
// mask (28 ints by joint id) only the joints whose entry is not 0.
int FIG_keyseq_apply_frame(FIG_Node* seq, int frame, const int* mask);
void FIG_keyseq_scale_lengths(FIG_Node* seq, double factor);
void FIG_keyseq_mesh_translate(FIG_Node* seq, double factor);

enum { FIG_MASK_SIZE = 28 };
