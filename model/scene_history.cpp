/*
 * Undo and redo over a fixed array of scene cells. Cells below cursor are the undo states, the
 * cell at cursor receives the scene an undo replaces, and top bounds how far redo may go. Pushing
 * writes at cursor, frees what that cell held and sets top to the new cursor; when only the last
 * cell is left, it first shifts the states down one cell. Pop hands back a copy of the cell below
 * cursor and steps down, and redo copies the cell above and steps up. The sequence functions apply
 * these per key that has a scene, and a pending step delays the push until an edit is done.
 */
#include "model/scene_history.h"

#include "runtime/memory.h"

#include <vector>

SD_SceneHistory* SD_scenehist_new(int n)
{
    // One cell beyond the undo states is needed for the redo state.
    if (n < 2)
        return nullptr;
    auto* hist = static_cast<SD_SceneHistory*>(Mem_calloc(1, sizeof(SD_SceneHistory)));
    if (!hist)
        return nullptr;
    if (!(hist->cells = static_cast<SD_Scene**>(Mem_calloc(size_t(n), sizeof(SD_Scene*))))) {
        Mem_free(hist);
        return nullptr;
    }
    hist->capacity = n;
    return hist;
}

// Frees every cell, redo states included, and resets both positions. The cell array itself stays.
void SD_scenehist_clear(SD_SceneHistory* hist)
{
    if (!hist)
        return;
    for (int32_t i = 0; hist->cells && i < hist->capacity; ++i) {
        SD_scene_free(hist->cells[i]);
        hist->cells[i] = nullptr;
    }
    hist->cursor = 0;
    hist->top = 0;
}

void SD_scenehist_free(SD_SceneHistory* hist)
{
    if (!hist)
        return;
    SD_scenehist_clear(hist);
    Mem_free(hist->cells);
    Mem_free(hist);
}

// Every non-null cell is copied, including the redo cells above top.
SD_SceneHistory* SD_scenehist_copy(const SD_SceneHistory* hist)
{
    if (!hist)
        return nullptr;
    SD_SceneHistory* c = SD_scenehist_new(hist->capacity);
    if (!c)
        return nullptr;
    for (int32_t i = 0; i < hist->capacity; ++i)
        if (hist->cells[i] && !(c->cells[i] = SD_scene_copy(hist->cells[i]))) {
            SD_scenehist_free(c);
            return nullptr;
        }
    c->cursor = hist->cursor;
    c->top = hist->top;
    return c;
}

namespace {

// Cell i takes scene (owned), releasing what it held.
void put(SD_SceneHistory* hist, int32_t i, SD_Scene* scene)
{
    SD_scene_free(hist->cells[i]);
    hist->cells[i] = scene;
}

// The newest state is copy (owned).
void push_taking(SD_SceneHistory* hist, SD_Scene* copy)
{
    // Example with 3 cells holding A and B: pushing C frees A, moves B to cell 0, empties cell 1
    // and stores C there. Cursor and top end at 2, so two states remain to undo and cell 2 stays
    // free for redo.
    if (hist->cursor >= hist->capacity - 1 && hist->cursor > 0) {
        // Drop the oldest state. The cell vacated by the shift is emptied:
        // its scene now lives one cell lower.
        SD_scene_free(hist->cells[0]);
        for (int32_t i = 1; i < hist->cursor; ++i)
            hist->cells[i - 1] = hist->cells[i];
        hist->cells[hist->cursor - 1] = nullptr;
        --hist->cursor;
    }
    put(hist, hist->cursor, copy);
    // Setting top to the new cursor makes any redo state above it unreachable. Those cells are
    // freed only when they are overwritten or cleared.
    hist->top = ++hist->cursor;
}

} // namespace

int SD_scenehist_push(SD_SceneHistory* hist, const SD_Scene* scene)
{
    if (!hist || !scene || !hist->cells)
        return 0;
    SD_Scene* copy = SD_scene_copy(scene);
    if (!copy)
        return 0;
    push_taking(hist, copy);
    return 1;
}

namespace {

// The previous state for the caller; kept (owned, may be null) goes to the
// redo cell. Nothing changes when the copy fails.
SD_Scene* pop_keeping(SD_SceneHistory* hist, SD_Scene* kept)
{
    // An empty cell below cursor, or a failed copy, returns null before anything moves. kept is
    // not taken, so the caller still owns it.
    SD_Scene* previous = hist->cells[hist->cursor - 1] ? SD_scene_copy(hist->cells[hist->cursor - 1]) : nullptr;
    if (!previous)
        return nullptr;
    // The replaced scene goes to the cell at cursor, where redo finds it as cursor + 1 after the
    // step down.
    put(hist, hist->cursor, kept);
    --hist->cursor;
    return previous;
}

bool can_pop(const SD_SceneHistory* hist) { return hist && hist->cells && hist->cursor > 0; }

} // namespace

SD_Scene* SD_scenehist_pop(SD_SceneHistory* hist, const SD_Scene* current)
{
    if (!can_pop(hist))
        return nullptr;
    SD_Scene* kept = current ? SD_scene_copy(current) : nullptr;
    // The key keeps its scene when a copy fails.
    if (current && !kept)
        return nullptr;
    SD_Scene* previous = pop_keeping(hist, kept);
    // A failed pop did not take kept, so it is freed here.
    if (!previous)
        SD_scene_free(kept);
    return previous;
}

SD_Scene* SD_scenehist_pop_taking(SD_SceneHistory* hist, SD_Scene* current)
{
    return can_pop(hist) ? pop_keeping(hist, current) : nullptr;
}

SD_Scene* SD_scenehist_redo(SD_SceneHistory* hist)
{
    // Redo needs a state between cursor and top and a scene in the cell above cursor. The cursor
    // moves only when the copy succeeds.
    if (!hist || !hist->cells || hist->cursor >= hist->top || !hist->cells[hist->cursor + 1])
        return nullptr;
    SD_Scene* next = SD_scene_copy(hist->cells[hist->cursor + 1]);
    if (next)
        ++hist->cursor;
    return next;
}

int SD_scenehist_undo_count(const SD_SceneHistory* hist)
{
    return hist ? hist->cursor : 0;
}

int SD_scenehist_redo_count(const SD_SceneHistory* hist)
{
    return hist ? hist->top - hist->cursor : 0;
}

// ------------------------------------------------------------- per sequence

namespace {

template <class Fn>
void each_key_with_scene(const SD_KeySequence* seq, Fn fn)
{
    for (int32_t i = 0; seq && i < seq->count; ++i)
        if (seq->keys[i] && seq->keys[i]->scene)
            fn(seq->keys[i]);
}

// The key takes scene (owned) in place of its own.
void take_scene(SD_Key* key, SD_Scene* scene)
{
    SD_scene_free(key->scene);
    key->scene = scene;
}

} // namespace

int SD_keyseq_push_history(SD_KeySequence* seq)
{
    if (!seq)
        return 0;
    int ok = 1;
    // Every key is pushed even after one push fails. The result is 0 when any push failed.
    each_key_with_scene(seq, [&](SD_Key* key) { ok &= SD_scenehist_push(key->history, key->scene); });
    return ok;
}

void SD_pendingstep_free(SD_PendingStep* step)
{
    if (!step)
        return;
    for (int32_t i = 0; i < step->count; ++i)
        SD_scene_free(step->scenes[i]);
    Mem_free(step->scenes);
    Mem_free(step->keys);
    Mem_free(step);
}

SD_PendingStep* SD_keyseq_begin_step(const SD_KeySequence* seq)
{
    if (!seq)
        return nullptr;
    auto* step = static_cast<SD_PendingStep*>(Mem_calloc(1, sizeof(SD_PendingStep)));
    // At least one entry, so the arrays are allocated even for an empty sequence.
    const size_t n = seq->count > 0 ? size_t(seq->count) : 1;
    if (!step || !(step->keys = static_cast<SD_Key**>(Mem_calloc(n, sizeof(SD_Key*)))) ||
        !(step->scenes = static_cast<SD_Scene**>(Mem_calloc(n, sizeof(SD_Scene*))))) {
        SD_pendingstep_free(step);
        return nullptr;
    }
    bool ok = true;
    each_key_with_scene(seq, [&](SD_Key* key) {
        if (!ok)
            return;
        SD_Scene* copy = SD_scene_copy(key->scene);
        if (!copy) {
            ok = false;
            return;
        }
        // The key pointer is recorded so that the end of the step can match each copy to its key
        // by address.
        step->keys[step->count] = key;
        step->scenes[step->count++] = copy;
    });
    if (!ok) {
        SD_pendingstep_free(step);
        return nullptr;
    }
    return step;
}

int SD_keyseq_end_step(SD_KeySequence* seq, SD_PendingStep* step)
{
    if (!seq || !step) {
        SD_pendingstep_free(step);
        return 0;
    }
    int ok = 1;
    // Keys are matched by address. A copy whose key has no usable history is not pushed and makes
    // the result 0, and every copy left over is freed with the step.
    each_key_with_scene(seq, [&](SD_Key* key) {
        for (int32_t i = 0; i < step->count; ++i)
            if (step->keys[i] == key && step->scenes[i]) {
                if (key->history && key->history->cells) {
                    push_taking(key->history, step->scenes[i]);
                    step->scenes[i] = nullptr;
                } else {
                    ok = 0;
                }
                break;
            }
    });
    SD_pendingstep_free(step);
    return ok;
}

int SD_keyseq_undo(SD_KeySequence* seq)
{
    if (!seq)
        return 0;
    // The scene a key gives up is the redo state itself: no copy of it.
    each_key_with_scene(seq, [](SD_Key* key) {
        // The history takes the key's scene itself, so it is replaced here without being freed.
        // When the pop fails, the key keeps its scene.
        if (SD_Scene* previous = SD_scenehist_pop_taking(key->history, key->scene))
            key->scene = previous;
    });
    return 1;
}

int SD_keyseq_redo(SD_KeySequence* seq)
{
    if (!seq)
        return 0;
    each_key_with_scene(seq, [](SD_Key* key) {
        if (SD_Scene* next = SD_scenehist_redo(key->history))
            take_scene(key, next);
    });
    return 1;
}

void SD_keyseq_clear_history(SD_KeySequence* seq)
{
    for (int32_t i = 0; seq && i < seq->count; ++i)
        if (seq->keys[i])
            SD_scenehist_clear(seq->keys[i]->history);
}

int SD_keyseq_undo_count(const SD_KeySequence* seq)
{
    const SD_Key* first = SD_keyseq_key_at(seq, 0);
    return first ? SD_scenehist_undo_count(first->history) : 0;
}

int SD_keyseq_redo_count(const SD_KeySequence* seq)
{
    const SD_Key* first = SD_keyseq_key_at(seq, 0);
    return first ? SD_scenehist_redo_count(first->history) : 0;
}
