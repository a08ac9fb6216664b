#pragma once
// Undo and redo of model edits, per key: a short ring of whole-scene copies
// (SD_SceneHistory). Before an edit every key's scene is pushed; undo gives
// each key back its previous scene and keeps the replaced one for redo.
//
// Life rules: the history owns the scenes in its cells; every scene goes in
// and comes out as a deep copy, so a history never shares a scene with a
// key (the undo of a whole sequence hands the scene a key gives up to its
// history rather than copying it). With n cells at most n - 1 states remain to undo; the last cell
// receives the scene replaced by an undo from a full history. Pushing
// discards every redo state.
#include "model/key.h"

#include <cstdint>

struct SD_SceneHistory {
    int32_t capacity; // cells
    int32_t cursor;   // stored states before the current position: undo steps
    SD_Scene** cells; // owned scenes or null
    int32_t top;      // one past the last state redo can reach
};

// n >= 2 cells; null otherwise or when an allocation fails.
SD_SceneHistory* SD_scenehist_new(int n);
void SD_scenehist_free(SD_SceneHistory* hist);
SD_SceneHistory* SD_scenehist_copy(const SD_SceneHistory* hist);
// Stores a copy of scene as the newest state, dropping the oldest when full.
int SD_scenehist_push(SD_SceneHistory* hist, const SD_Scene* scene);
// The previous state (the caller's), after storing a copy of current for
// redo; null when there is none.
SD_Scene* SD_scenehist_pop(SD_SceneHistory* hist, const SD_Scene* current);
// As SD_scenehist_pop, but the history keeps current itself for redo
// rather than a copy; on null current stays the caller's.
SD_Scene* SD_scenehist_pop_taking(SD_SceneHistory* hist, SD_Scene* current);
// The next state (the caller's); null when there is none.
SD_Scene* SD_scenehist_redo(SD_SceneHistory* hist);
void SD_scenehist_clear(SD_SceneHistory* hist);
int SD_scenehist_undo_count(const SD_SceneHistory* hist);
int SD_scenehist_redo_count(const SD_SceneHistory* hist);

// Every key with a scene, in list order.
int SD_keyseq_push_history(SD_KeySequence* seq);

// An undo step for an edit that may fail: the keys' scenes copied before
// it, pushed only once it is done. A push discards the redo states, so an
// edit that does not happen must leave the histories untouched. The step
// owns its copies; ending or freeing it releases them.
struct SD_PendingStep {
    int32_t count;
    SD_Key** keys;     // the keys the copies belong to, not owned
    SD_Scene** scenes; // owned copies, one per key
};
// Null when a copy fails.
SD_PendingStep* SD_keyseq_begin_step(const SD_KeySequence* seq);
// Every key still in seq takes its copy as the newest undo state; a key
// made since has no step. Frees the step.
int SD_keyseq_end_step(SD_KeySequence* seq, SD_PendingStep* step);
void SD_pendingstep_free(SD_PendingStep* step);
int SD_keyseq_undo(SD_KeySequence* seq);
int SD_keyseq_redo(SD_KeySequence* seq);
void SD_keyseq_clear_history(SD_KeySequence* seq);
// The counts of the first key's history (0 without keys).
int SD_keyseq_undo_count(const SD_KeySequence* seq);
int SD_keyseq_redo_count(const SD_KeySequence* seq);
