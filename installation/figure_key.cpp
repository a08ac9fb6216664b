/*
 * Implements the KEY and KEYSEQ kinds. Every accessor goes through key_of or seq_of, which give
 * null for a null node or a node of another kind, so a call on the wrong kind returns 0, an empty
 * name or null. A sequence keeps its keys in a flat pointer list that may hold null holes; adding
 * fills a hole or grows the list, then re-sorts by time. Iteration uses the list's one cursor,
 * which SD_figure_joint_values and the figure helpers also move, so loops over one sequence cannot
 * be nested.
 */
#include "installation/figure_key.h"

#include "installation/figure_internal.h"
#include "installation/figure_walk.h"
#include "installation/key_resample.h"
#include "report/report.h"

#include "runtime/memory.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr double kRadiansToDegrees = 57.29577791868204173;

// Null unless the node is a KEY; every key accessor below relies on this for null and wrong-kind
// nodes.
FIG_Key* key_of(const FIG_Node* node)
{
    return FIG_record_of<FIG_Key, FIG_KEY>(node);
}

FIG_Keyseq* seq_of(const FIG_Node* node)
{
    return FIG_record_of<FIG_Keyseq, FIG_KEYSEQ>(node);
}

FIG_KeyList* keys_of(const FIG_Node* node)
{
    FIG_Keyseq* seq = seq_of(node);
    return seq ? seq->keys : nullptr;
}

} // namespace

// ---------------------------------------------------------------------- KEY

FIG_Node* FIG_key_new()
{
    return FIG_node_new_of_kind(FIG_KEY);
}

void FIG_key_time_set(FIG_Node* node, double t)
{
    FIG_Key* key = key_of(node);
    if (!key)
        return;
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0.
    // Example: -0.2 gives 0, 1.5 gives 1, 0.25 stays 0.25.
    if (!(t >= 0.0))
        key->time = 0.0f;
    else if (t > 1.0)
        key->time = 1.0f;
    else
        key->time = static_cast<float>(t);
}

float FIG_key_time(const FIG_Node* node)
{
    const FIG_Key* key = key_of(node);
    return key ? key->time : 0.0f;
}

int FIG_key_gesture_set(FIG_Node* node, const char* text)
{
    FIG_Key* key = key_of(node);
    if (!key)
        return 0;
    // A null text stores an empty gesture; a text of FIG_FILE_SIZE characters or more is refused
    // and the old gesture kept.
    return FIG_name_copy(key->gesture, text ? text : "", FIG_FILE_SIZE);
}

const char* FIG_key_gesture(const FIG_Node* node)
{
    const FIG_Key* key = key_of(node);
    return key ? key->gesture : "";
}

void FIG_key_mark_set(FIG_Node* node, int mark)
{
    if (FIG_Key* key = key_of(node))
        key->mark = mark;
}

int FIG_key_mark(const FIG_Node* node)
{
    const FIG_Key* key = key_of(node);
    return key ? key->mark : 0;
}

void* FIG_key_ref(const FIG_Node* node)
{
    const FIG_Key* key = key_of(node);
    return key ? key->ref : nullptr;
}

FIG_Node* FIG_key_figure(FIG_Node* node)
{
    // The first child, read without the cursor of the key.
    if (!key_of(node) || !node->children)
        return nullptr;
    // Slots emptied by a detach, and the empty first slot of a new child list, hold null and are
    // skipped.
    for (int32_t i = 0; i < node->children->count; ++i)
        if (FIG_Node* child = node->children->slots[i].child)
            return child;
    return nullptr;
}

void FIG_key_figure_set(FIG_Node* node, FIG_Node* figure)
{
    if (!key_of(node))
        return;
    FIG_node_delete(FIG_key_figure(node));
    if (figure)
        FIG_node_add_child(node, figure);
}

FIG_Node* FIG_key_copy(FIG_Node* node)
{
    const FIG_Key* key = key_of(node);
    if (!key)
        return nullptr;
    FIG_Node* copy = FIG_key_new();
    if (!copy)
        return nullptr;
    FIG_Key* to = key_of(copy);
    // Kind, child list and parent come from the new record, so the copy starts without a parent;
    // ref and mark are not copied.
    std::memcpy(copy->name, node->name, FIG_NAME_SIZE);
    copy->id = node->id;
    std::memcpy(copy->parent_name, node->parent_name, FIG_NAME_SIZE);
    std::memcpy(copy->user, node->user, sizeof copy->user);
    to->time = key->time;
    std::memcpy(to->gesture, key->gesture, FIG_FILE_SIZE);
    // If FIG_node_clone fails for any child, the partial copy is deleted, so the caller gets a
    // full copy or null.
    for (int32_t i = 0; node->children && i < node->children->count; ++i) {
        FIG_Node* child = node->children->slots[i].child;
        if (child && !FIG_node_clone(child, copy)) {
            FIG_node_delete(copy);
            return nullptr;
        }
    }
    return copy;
}

void FIG_key_free(FIG_Node* key)
{
    FIG_node_delete(key);
}

// ------------------------------------------------------------------- KEYSEQ

FIG_Node* FIG_keyseq_new()
{
    return FIG_node_new_of_kind(FIG_KEYSEQ);
}

void FIG_keyseq_free(FIG_Node* seq)
{
    FIG_node_delete(seq);
}

int FIG_keyseq_add_key(FIG_Node* seq, FIG_Node* key)
{
    FIG_KeyList* list = keys_of(seq);
    if (!list || !key)
        return 0;
    // One pass both refuses a key already held and remembers the first null hole to reuse.
    int32_t free_slot = -1;
    for (int32_t i = 0; i < list->count; ++i) {
        if (list->items[i] == key)
            return 0; // held twice, it would be deleted twice
        if (free_slot < 0 && !list->items[i])
            free_slot = i;
    }
    if (free_slot < 0) {
        // With no hole the list grows by exactly one pointer, and count then covers the new slot.
        auto* grown = static_cast<FIG_Node**>(Mem_realloc(list->items, sizeof(FIG_Node*) * (list->count + 1)));
        if (!grown)
            return 0;
        list->items = grown;
        free_slot = list->count++;
    }
    list->items[free_slot] = key;
    FIG_keyseq_sort(seq);
    return 1;
}

void FIG_keyseq_remove_key(FIG_Node* seq, FIG_Node* key)
{
    if (FIG_KeyList* list = keys_of(seq))
        for (int32_t i = 0; i < list->count; ++i)
            if (list->items[i] == key)
                list->items[i] = nullptr;
    // The key is deleted even when this sequence does not hold it.
    FIG_node_delete(key);
}

void FIG_keyseq_sort(FIG_Node* seq)
{
    FIG_KeyList* list = keys_of(seq);
    if (!list)
        return;
    // Each non-null slot i is swapped with any later key of smaller time, leaving it the smallest
    // from i on; holes stay put. Example: 0.5, hole, 0.2 becomes 0.2, hole, 0.5.
    for (int32_t i = 0; i + 1 < list->count; ++i) {
        if (!list->items[i])
            continue;
        for (int32_t j = i + 1; j < list->count; ++j)
            if (list->items[j] && FIG_key_time(list->items[j]) < FIG_key_time(list->items[i]))
                std::swap(list->items[i], list->items[j]);
    }
}

FIG_Node* FIG_keyseq_first_key(FIG_Node* seq)
{
    FIG_KeyList* list = keys_of(seq);
    if (!list)
        return nullptr;
    // Resets the shared cursor; any other loop in progress over these keys loses its place.
    list->cursor = 0;
    return FIG_keyseq_next_key(seq);
}

FIG_Node* FIG_keyseq_next_key(FIG_Node* seq)
{
    FIG_KeyList* list = keys_of(seq);
    if (!list)
        return nullptr;
    // The cursor is left past each returned key, so the next call resumes after it; holes are
    // skipped.
    while (list->cursor >= 0 && list->cursor < list->count)
        if (FIG_Node* key = list->items[list->cursor++])
            return key;
    return nullptr;
}

FIG_Node* FIG_keyseq_last_key(FIG_Node* seq)
{
    FIG_KeyList* list = keys_of(seq);
    for (int32_t i = list ? list->count - 1 : -1; i >= 0; --i)
        if (list->items[i])
            return list->items[i];
    return nullptr;
}

int FIG_keyseq_key_count(const FIG_Node* seq)
{
    const FIG_KeyList* list = keys_of(seq);
    int n = 0;
    for (int32_t i = 0; list && i < list->count; ++i)
        n += list->items[i] != nullptr;
    return n;
}

FIG_Node* FIG_keyseq_first_figure(FIG_Node* seq)
{
    return FIG_key_figure(FIG_keyseq_first_key(seq));
}

FIG_Node* FIG_keyseq_next_figure(FIG_Node* seq)
{
    return FIG_key_figure(FIG_keyseq_next_key(seq));
}

FIG_Node* FIG_keyseq_last_figure(FIG_Node* seq)
{
    return FIG_key_figure(FIG_keyseq_last_key(seq));
}

FIG_Node* FIG_keyseq_figure(FIG_Node* seq)
{
    FIG_Keyseq* s = seq_of(seq);
    return s ? s->figure : nullptr;
}

FIG_Node* FIG_keyseq_build_figure(FIG_Node* seq)
{
    FIG_Keyseq* s = seq_of(seq);
    if (!s)
        return nullptr;
    // The old sequence figure is deleted before copying; the copy is taken through first_key,
    // which resets the key cursor.
    FIG_node_delete(s->figure);
    s->figure = FIG_tree_copy(FIG_keyseq_first_figure(seq));
    return s->figure;
}

void FIG_keyseq_frames_set(FIG_Node* seq, int n)
{
    if (FIG_Keyseq* s = seq_of(seq))
        s->frames = n;
}

int FIG_keyseq_frames(const FIG_Node* seq)
{
    const FIG_Keyseq* s = seq_of(seq);
    return s ? s->frames : 0;
}

int SD_figure_joint_values(FIG_Node* seq)
{
    FIG_Keyseq* s = seq_of(seq);
    if (!s)
        return 0;
    if (!s->figure)
        FIG_keyseq_build_figure(seq);
    const int n = FIG_keyseq_key_count(seq);
    if (!s->figure || n < 2)
        return 0;
    // Figures and times are gathered in time order, one entry per non-null key, so the vectors
    // have n entries.
    std::vector<FIG_Node*> figures;
    std::vector<float> times;
    for (FIG_Node* key = FIG_keyseq_first_key(seq); key; key = FIG_keyseq_next_key(seq)) {
        figures.push_back(FIG_key_figure(key));
        times.push_back(FIG_key_time(key));
    }
    std::vector<float> values(n);
    std::vector<int> offsets(n);
    // Byte offset of values[k] within the array: 0, 4, 8 for three keys with 4-byte floats.
    for (int k = 0; k < n; ++k)
        offsets[k] = static_cast<int>(k * sizeof(float));
    // A true return stops the walk and a non-null result is taken as failure; non-joint nodes
    // return false so the walk goes on.
    const FIG_Node* failed = FIG_walk_until(s->figure, [&](FIG_Node* joint) {
        if (joint->kind != FIG_JOINT)
            return false;
        for (int k = 0; k < n; ++k) {
            // Each joint is looked up by name in every key's figure, so all key figures need
            // joints of the same names.
            const FIG_JointBlock* j = FIG_joint_of(FIG_find_by_name(figures[k], joint->name));
            if (!j) {
                Report_err("can't find node '%s' in frame %d\n", joint->name, k);
                return true;
            }
            values[k] = j->value;
        }
        FIG_ValueTrack* track = SD_keys_resample(offsets.data(), times.data(), values.data(), n, s->frames, 1);
        if (!track)
            return true;
        // The old track is freed only once a new one exists, so a failed resample keeps it.
        FIG_JointBlock* own = FIG_joint_of(joint);
        FIG_track_free(own->track);
        own->track = track;
        return false;
    });
    return failed ? 0 : 1;
}

int FIG_keyseq_apply_frame(FIG_Node* seq, int frame, const int* mask)
{
    FIG_Keyseq* s = seq_of(seq);
    if (!s)
        return 0;
    // Clamped to [0, frames - 1]: with 100 frames, 150 becomes 99; with 0 frames, -1 then 0.
    if (frame > s->frames - 1)
        frame = s->frames - 1;
    if (frame < 0)
        frame = 0;
    FIG_walk(s->figure, [&](FIG_Node* node) {
        const FIG_JointBlock* j = FIG_joint_of(node);
        if (!j || !j->track || j->track->count <= 0 || !j->track->values)
            return;
        // With a mask, a joint whose id falls outside [0, FIG_MASK_SIZE) is never posed.
        if (mask && (node->id < 0 || node->id >= FIG_MASK_SIZE || !mask[node->id]))
            return;
        // A track shorter than the frame holds its last value: count 50, frame 80 reads index 49.
        const int at = frame < j->track->count ? frame : j->track->count - 1;
        FIG_joint_value_set(node, j->track->values[at] * kRadiansToDegrees);
    });
    return 1;
}

void FIG_keyseq_scale_lengths(FIG_Node* seq, double factor)
{
    FIG_KeyList* list = keys_of(seq);
    for (int32_t i = 0; list && i < list->count; ++i)
        FIG_tree_scale_lengths(FIG_key_figure(list->items[i]), factor);
    FIG_tree_scale_lengths(FIG_keyseq_figure(seq), factor);
}

void FIG_keyseq_mesh_translate(FIG_Node* seq, double factor)
{
    FIG_tree_mesh_translate(FIG_keyseq_first_figure(seq), factor);
}
