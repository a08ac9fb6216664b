/*
 * Implements keys and key sequences: creation, deep copy and freeing, time ordering, selection,
 * time rescaling, and interpolation of several keys' scenes into frames. Sequence functions walk
 * their keys through keys_of, which skips the null holes left by SD_keyseq_delete_key and does not
 * touch the sequence's cursor. Interpolation takes the first key's nodes as the reference set. It
 * finds each node's namesake in every key by name and samples it over the key times. It then
 * either selects one sample to make a single frame (SD_keyseq_interpol_frame) or keeps every
 * sample in the working key (SD_keyseq_prepare). SD_keyseq_add_key sorts after every insert; the
 * time-scale functions move keys without sorting.
 */
#include "model/key.h"

#include "model/key_sampling.h"
#include "model/name_list.h"
#include "model/primitive.h"
#include "model/scene_history.h"
#include "model/slot_table.h"
#include "report/report.h"
#include "runtime/memory.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

// ----------------------------------------------------------------------- keys

SD_Key* SD_key_new()
{
    // Zeroed memory gives a null scene, time 0 and no flags.
    auto* key = static_cast<SD_Key*>(Mem_calloc(1, sizeof(SD_Key)));
    if (!key)
        return nullptr;
    std::strcpy(key->name, "Key");
    // SD_key_set_scene pushes onto history without a null check, so a key is never returned
    // without a history.
    if (!(key->history = SD_scenehist_new(SD_KEY_HISTORY_CELLS))) {
        Mem_free(key);
        return nullptr;
    }
    return key;
}

void SD_key_free(SD_Key* key)
{
    if (!key)
        return;
    // This is also reached from key_copy's failure path, where scene or history may still be null.
    SD_scene_free(key->scene);
    SD_scenehist_free(key->history);
    Mem_free(key);
}

namespace {

// A copy of key whose scene is copied and whose history is a copy too, or
// empty when with_history is false.
SD_Key* key_copy(const SD_Key* key, bool with_history)
{
    if (!key)
        return nullptr;
    auto* c = static_cast<SD_Key*>(Mem_calloc(1, sizeof(SD_Key)));
    if (!c)
        return nullptr;
    *c = *key;
    c->scene = nullptr;
    c->history = nullptr;
    // Without with_history the copy gets a fresh history of the same capacity. A source with no
    // history gives a copy with none.
    if ((key->scene && !(c->scene = SD_scene_copy(key->scene))) ||
        (key->history && !(c->history = with_history ? SD_scenehist_copy(key->history)
                                                     : SD_scenehist_new(key->history->capacity)))) {
        SD_key_free(c);
        return nullptr;
    }
    return c;
}

} // namespace

SD_Key* SD_key_copy(const SD_Key* key)
{
    return key_copy(key, true);
}

int SD_key_set_scene(SD_Key* key, const SD_Scene* scene)
{
    if (!key)
        return 0;
    SD_Scene* copy = nullptr;
    // The key keeps its scene when the copy fails.
    if (scene && !(copy = SD_scene_copy(scene)))
        return 0;
    SD_scene_free(key->scene);
    key->scene = copy;
    // Only a non-null scene is pushed; clearing the scene leaves the history as it was.
    if (scene)
        SD_scenehist_push(key->history, scene);
    return 1;
}

int SD_key_set_name(SD_Key* key, const char* name)
{
    return key ? SD_name_copy(key->name, name) : 0;
}

int SD_key_has_node(const SD_Key* key, const char* name)
{
    return key && SD_scene_find_node(key->scene, name) ? 1 : 0;
}

int SD_key_bind_materials(SD_Key* key, int on)
{
    if (!key)
        return 0;
    // A key with no scene has nothing to bind, and that counts as success. SD_key_reload_files
    // treats a missing scene the same way.
    return key->scene ? SD_nodes_bind_materials(key->scene->model, on) : 1;
}

int SD_key_reload_files(SD_Key* key)
{
    if (!key)
        return 0;
    return key->scene ? SD_nodes_reload_files(key->scene->model) : 1;
}

// -------------------------------------------------------------- key sequences

namespace {

// Sets value and limits, then registers v with owner. SD_keyseq_new ignores the result.
int count_init(IValue* v, void* owner, int32_t value, int32_t min, int32_t max)
{
    *v = SD_ivalue_default(value, min, max);
    return SD_ivalue_init(v, owner, 0);
}

// Byte copy of an integer parameter with its samples made the copy's own.
int ivalue_copy_with_samples(IValue* dst, const IValue* src)
{
    *dst = *src;
    // The byte copy would share src's samples. dst's pointer is nulled first so that a failed
    // SD_samples_copy leaves dst without samples rather than pointing at src's.
    dst->samples = nullptr;
    return !src->samples || (dst->samples = SD_samples_copy(src->samples)) ? 1 : 0;
}

// The keys in list order, holes skipped.
std::vector<SD_Key*> keys_of(const SD_KeySequence* seq)
{
    // Returns a snapshot vector, so callers can loop over the keys without disturbing seq->cursor.
    std::vector<SD_Key*> keys;
    for (int32_t i = 0; seq && i < seq->count; ++i)
        if (seq->keys[i])
            keys.push_back(seq->keys[i]);
    return keys;
}

} // namespace

SD_KeySequence* SD_keyseq_new()
{
    // Zeroed memory leaves count, capacity, keys, cursor and prepared_samples at 0.
    auto* seq = static_cast<SD_KeySequence*>(Mem_calloc(1, sizeof(SD_KeySequence)));
    if (!seq)
        return nullptr;
    std::strcpy(seq->name, "Sequence");
    std::strcpy(seq->info, "Sequence");
    count_init(&seq->key_count, seq, 3, 2, 100);
    count_init(&seq->frames, seq, 100, 2, 2000);
    // The working key starts empty; SD_keyseq_prepare replaces it later.
    if (!(seq->work = SD_key_new())) {
        SD_keyseq_free(seq);
        return nullptr;
    }
    return seq;
}

void SD_keyseq_free(SD_KeySequence* seq)
{
    if (!seq)
        return;
    // Every slot is visited, holes included. Holes are null, which SD_key_free ignores.
    for (int32_t i = 0; i < seq->count; ++i)
        SD_key_free(seq->keys[i]);
    Mem_free(seq->keys);
    SD_key_free(seq->work);
    SD_ivalue_free(&seq->key_count);
    SD_ivalue_free(&seq->frames);
    Mem_free(seq);
}

SD_KeySequence* SD_keyseq_create_default()
{
    // scene is a template: each key receives its own copy through SD_key_set_scene, and the
    // template is freed on every path below.
    SD_Scene* scene = SD_scene_new();
    if (!scene) {
        Report_out("can't create initial table !!!\n");
        return nullptr;
    }
    if (!SD_scene_add_root(scene)) {
        Report_out("can't generate root-structure !!!\n");
        SD_scene_free(scene);
        return nullptr;
    }
    SD_KeySequence* seq = SD_keyseq_new();
    if (!seq) {
        Report_out("can't generate keyframe-sequence !!!\n");
        SD_scene_free(scene);
        return nullptr;
    }
    // fault records the first failure so that a single cleanup block handles every path.
    const char* fault = nullptr;
    SD_Key* first = SD_key_new();
    SD_Key* second = nullptr;
    if (!first || !SD_key_set_scene(first, scene)) {
        fault = "can't create key !!\n";
    } else {
        first->flags |= SD_KEY_SELECTED;
        if (!SD_keyseq_add_key(seq, first)) {
            fault = "can't set key1 !!\n";
        } else {
            // Ownership has passed to the sequence. Nulling first keeps the shared cleanup from
            // freeing it a second time.
            first = nullptr; // the sequence's now
            if (!(second = SD_key_new()))
                fault = "can't create key !!\n";
        }
    }
    if (!fault) {
        // first is at time 0 from its zeroed allocation, so the sort inside SD_keyseq_add_key
        // keeps it ahead of second at 1.
        second->time = 1.0f;
        if (!SD_key_set_scene(second, scene))
            fault = "can't set ss_table !!\n";
        else if (!SD_keyseq_add_key(seq, second))
            fault = "can't set key2 !!\n";
        else
            second = nullptr;
    }
    SD_scene_free(scene);
    if (fault) {
        Report_out("%s", fault);
        SD_key_free(first);
        SD_key_free(second);
        SD_keyseq_free(seq);
        return nullptr;
    }
    return seq;
}

SD_KeySequence* SD_keyseq_copy(const SD_KeySequence* seq)
{
    if (!seq)
        return nullptr;
    auto* c = static_cast<SD_KeySequence*>(Mem_calloc(1, sizeof(SD_KeySequence)));
    if (!c)
        return nullptr;
    // The whole fixed arrays are copied, including any bytes past the terminator.
    std::memcpy(c->name, seq->name, sizeof c->name);
    std::memcpy(c->info, seq->info, sizeof c->info);
    int ok = ivalue_copy_with_samples(&c->key_count, &seq->key_count);
    ok &= ivalue_copy_with_samples(&c->frames, &seq->frames);
    // keys_of skips holes, so the copy has none. After a failure the loop keeps running, but k
    // stays null and ok stays 0, so nothing more is copied.
    for (SD_Key* key : keys_of(seq)) {
        SD_Key* k = ok ? SD_key_copy(key) : nullptr;
        if (!k || !SD_slots_insert(c->keys, c->capacity, c->count, k)) {
            SD_key_free(k);
            ok = 0;
        }
    }
    // prepared_samples stays 0 from the zeroed allocation, even though a working key is copied.
    if (ok && seq->work && !(c->work = SD_key_copy(seq->work)))
        ok = 0;
    if (!ok) {
        SD_keyseq_free(c);
        return nullptr;
    }
    return c;
}

int SD_keyseq_add_key(SD_KeySequence* seq, SD_Key* key)
{
    // When the insert fails the caller still owns key. Sorting after every insert keeps the keys
    // in ascending time.
    if (!seq || !key || !SD_slots_insert(seq->keys, seq->capacity, seq->count, key))
        return 0;
    return SD_keyseq_sort(seq);
}

SD_Key* SD_keyseq_first_key(SD_KeySequence* seq)
{
    if (!seq)
        return nullptr;
    // This resets the one cursor the sequence has, so a first/next walk nested inside another
    // restarts the outer walk.
    seq->cursor = 0;
    return SD_keyseq_next_key(seq);
}

SD_Key* SD_keyseq_next_key(SD_KeySequence* seq)
{
    return seq ? SD_slots_next(seq->keys, seq->count, seq->cursor) : nullptr;
}

SD_Key* SD_keyseq_last_key(const SD_KeySequence* seq)
{
    // A null sequence starts i at -1, so the loop does not run.
    for (int32_t i = seq ? seq->count - 1 : -1; i >= 0; --i)
        if (seq->keys[i])
            return seq->keys[i];
    return nullptr;
}

int SD_keyseq_key_count(const SD_KeySequence* seq)
{
    int n = 0;
    for (int32_t i = 0; seq && i < seq->count; ++i)
        n += seq->keys[i] != nullptr;
    return n;
}

SD_Key* SD_keyseq_key_at(const SD_KeySequence* seq, int i)
{
    // i counts down over non-null slots only. For example, i = 1 with slots [A, null, B] returns
    // B.
    if (i < 0)
        i = 0;
    for (int32_t s = 0; seq && s < seq->count; ++s)
        if (seq->keys[s] && i-- == 0)
            return seq->keys[s];
    return nullptr;
}

int SD_keyseq_delete_key(SD_KeySequence* seq, SD_Key* key)
{
    for (int32_t i = 0; seq && key && i < seq->count; ++i)
        if (seq->keys[i] == key) {
            // The slot becomes a hole and count is unchanged; walks and the sort skip it.
            SD_key_free(key);
            seq->keys[i] = nullptr;
            return 1;
        }
    return 0;
}

int SD_keyseq_sort(SD_KeySequence* seq)
{
    if (!seq)
        return 0;
    // For each non-null p, any later key with a smaller time is swapped into p. A hole is never
    // swapped, because both ends of a swap must be non-null, so it keeps its index.
    for (int32_t p = 0; p + 1 < seq->count; ++p) {
        if (!seq->keys[p])
            continue;
        for (int32_t q = p + 1; q < seq->count; ++q)
            if (seq->keys[q] && seq->keys[q]->time < seq->keys[p]->time)
                std::swap(seq->keys[p], seq->keys[q]);
    }
    return 1;
}

SD_Key* SD_keyseq_nearest_key(const SD_KeySequence* seq, float t)
{
    // Times are typed decimals: 0.4 and 0.6 lie equally far from 0.5 though
    // their floats do not.
    constexpr float kSameDistance = 1e-6f;
    SD_Key* best = nullptr;
    float best_distance = 0;
    for (SD_Key* key : keys_of(seq)) {
        // Keys are in time order, so the tolerance hands near-ties to the later key. For keys at
        // 0.4 and 0.6 and t = 0.5, the key at 0.6 is returned.
        const float d = std::fabs(key->time - t);
        if (!best || d <= best_distance + kSameDistance) {
            best = key;
            best_distance = d;
        }
    }
    return best;
}

SD_Key* SD_keyseq_current_key(const SD_KeySequence* seq)
{
    for (SD_Key* key : keys_of(seq))
        if (key->flags & SD_KEY_SELECTED)
            return key;
    // When no key is selected the first non-null key is used; the result is null for an empty
    // sequence.
    return SD_keyseq_key_at(seq, 0);
}

int SD_keyseq_select_key(SD_KeySequence* seq, SD_Key* key)
{
    if (!seq || !key)
        return 0;
    SD_keyseq_clear_selection(seq);
    // Both selection bits are set, but SD_keyseq_current_key tests only SD_KEY_SELECTED.
    key->flags |= SD_KEY_SELECT_BITS;
    return 1;
}

void SD_keyseq_clear_selection(SD_KeySequence* seq)
{
    for (SD_Key* key : keys_of(seq))
        key->flags &= static_cast<uint8_t>(~SD_KEY_SELECT_BITS);
}

// The factors divide by the key's distance from 0 (1); a key at 0 (1) has
// only keys at the same time on that side, which stay where they are.
int SD_keyseq_set_time_scale_before(SD_KeySequence* seq, SD_Key* key, float t)
{
    if (!seq || !key)
        return 0;
    // For example, a key at 0.5 moved to t = 0.25 gives q = 0.5, so an earlier key at 0.2 goes to
    // 0.1 and keys at 0 stay put. When t is below 0.00005 or the key is at 0, q is 1 and only key
    // itself moves.
    const float q = t < 0.00005f || key->time <= 0 ? 1.0f : t / key->time;
    for (SD_Key* k : keys_of(seq)) {
        if (k->time != 0)
            k->time *= q;
        if (k == key)
            break;
    }
    key->time = t;
    return 1;
}

int SD_keyseq_set_time_scale_after(SD_KeySequence* seq, SD_Key* key, float t)
{
    if (!seq || !key)
        return 0;
    // For example, a key at 0.5 moved to t = 0.75 gives q = 0.25 / 0.5 = 0.5, so a later key at
    // 0.8 goes to 1 - 0.5 × 0.2 = 0.9 and keys at 1 stay put.
    const float q = t > 0.99995f || key->time >= 1 ? 1.0f : (1 - t) / (1 - key->time);
    bool after = false;
    for (SD_Key* k : keys_of(seq)) {
        if (after && k->time != 1)
            k->time = 1 - q * (1 - k->time);
        // after becomes true only once key has been passed. key itself is therefore not scaled; it
        // is set directly below.
        after = after || k == key;
    }
    key->time = t;
    return 1;
}

int SD_keyseq_set_name(SD_KeySequence* seq, const char* name)
{
    return seq ? SD_name_copy(seq->name, name) : 0;
}

int SD_keyseq_set_info(SD_KeySequence* seq, const char* text)
{
    return seq ? SD_text_copy(seq->info, SD_KEYSEQ_INFO_SIZE, text) : 0;
}

// ------------------------------------------------------------- interpolation

namespace {

// The node of that name in every key, in list order; null and the message
// when a key lacks it.
bool gather_namesakes(const std::vector<SD_Key*>& keys, const char* name, std::vector<SD_Struct*>& out)
{
    // out is reused from node to node. It is cleared so that it holds exactly one namesake per
    // key, in the same order as the times vector.
    out.clear();
    for (SD_Key* key : keys) {
        SD_Struct* n = SD_scene_find_node(key->scene, name);
        if (!n) {
            Report_out(" cannot find struct '%s'\n", name);
            return false;
        }
        out.push_back(n);
    }
    return true;
}

// Every node of work sampled samples times over the keys; the failure
// message ends with the node's name.
bool sample_nodes(SD_Key* work, const std::vector<SD_Key*>& keys, int samples, const char* failure)
{
    // work is a copy of the first key, so its model lists the reference nodes. Each of those nodes
    // is interpolated against the namesakes in every key, the first key's own node included.
    if (!work->scene)
        return false;
    std::vector<float> times;
    for (SD_Key* key : keys)
        times.push_back(key->time);
    std::vector<SD_Struct*> namesakes;
    // An index walk: the node interpolation may not use the shared cursor.
    SD_StructTable* model = work->scene->model;
    for (int32_t i = 0; i < model->count; ++i) {
        SD_Struct* node = model->nodes[i];
        // Holes in the node table are skipped.
        if (!node)
            continue;
        if (!gather_namesakes(keys, node->name, namesakes))
            return false;
        if (!SD_node_interpolate(node, namesakes.data(), times.data(), int(keys.size()), samples, 0)) {
            Report_out(failure, node->name);
            return false;
        }
    }
    return true;
}

// The smallest even grid of 51 or more samples over the keys' span on which
// t falls (to a residual of 1e-4 of its distance from the first key). When
// no grid of up to 500 samples holds t so closely, the grid point nearest
// to t among them is used rather than one up to a whole step away.
void choose_grid(float t0, float t_last, float t, int* samples, int* index)
{
    // A t before the first key (d0 negative) also lands here and gets sample 0. Worked case with
    // t0 = 0, t_last = 1: t = 0.5 stops at m = 50, giving 51 samples and index 25. t = 0.33 leaves
    // a residual of at least 0.01 for every m from 50 to 99, then hits exactly at m = 100, giving
    // 101 samples and index 33.
    const double d0 = double(t) - t0;
    if (d0 < 0.0001) {
        *samples = 5;
        *index = 0;
        return;
    }
    const double span = double(t_last) - t0;
    int best_m = 499, best_at = 0;
    double best_miss = -1;
    for (int m = 50; m < 500; ++m) {
        const double step = span / m;
        // A grid point that t hits exactly must not fall one short by rounding.
        const int at = static_cast<int>(d0 / step + 1e-6);
        if ((d0 - at * step) / d0 <= 0.0001) {
            *samples = m + 1;
            *index = at < m ? at : m;
            return;
        }
        // In the fallback the nearest grid point is rounded either way, rather than floored.
        const int near = static_cast<int>(std::lround(d0 / step));
        const double miss = std::fabs(d0 - near * step);
        if (best_miss < 0 || miss < best_miss) {
            best_miss = miss;
            best_m = m;
            best_at = near;
        }
    }
    *samples = best_m + 1;
    *index = best_at < best_m ? best_at : best_m;
}

} // namespace

SD_Key* SD_keyseq_interpol_frame(SD_KeySequence* seq, float t)
{
    if (!seq || !seq->keys)
        return nullptr;
    const std::vector<SD_Key*> keys = keys_of(seq);
    const int n = int(keys.size());
    // As a side effect, key_count is set to the number of keys present.
    seq->key_count.value = n;
    if (n == 0)
        return nullptr;
    // At or past the last key (within 1e-4) a copy of the last key is returned as it is. This also
    // covers a lone key unless t lies before it.
    if (t - keys[n - 1]->time >= -0.0001f)
        return SD_key_copy(keys[n - 1]);
    // Unlike the copy made in SD_keyseq_prepare, this copy keeps the first key's history.
    SD_Key* work = SD_key_copy(keys[0]);
    if (!work)
        return nullptr;
    int samples = 0, index = 0;
    choose_grid(keys[0]->time, keys[n - 1]->time, t, &samples, &index);
    if (!sample_nodes(work, keys, samples, "SD_keyseq_interpol_frame(): error while interpolating struct '%s'\n")) {
        SD_key_free(work);
        return nullptr;
    }
    // A failed sample selection is reported, but the working key is still returned to the caller.
    if (!SD_nodes_set_sample(work->scene->model, index))
        Report_out("SD_keyseq_interpol_frame() error preparing frame %d\n", index);
    return work;
}

int SD_keyseq_prepare(SD_KeySequence* seq, int samples)
{
    if (!seq || !seq->keys)
        return 0;
    // The old working key is dropped before any check, so even a call with samples <= 0 or no keys
    // leaves none.
    SD_key_free(seq->work);
    seq->work = nullptr;
    seq->prepared_samples = 0;
    const std::vector<SD_Key*> keys = keys_of(seq);
    const int n = int(keys.size());
    seq->key_count.value = n;
    if (samples <= 0 || n == 0)
        return 0;
    // Partly sampled nodes are never left behind: a failed preparation
    // leaves no working key and count 0, so the next one retries.
    // Nothing undoes the working key: its history stays empty rather than
    // a copy of every scene the first key's history holds.
    SD_Key* work = key_copy(keys[0], false);
    if (!work || !sample_nodes(work, keys, samples, " error while interpolating struct '%s'\n")) {
        SD_key_free(work);
        return 0;
    }
    seq->work = work;
    seq->prepared_samples = static_cast<uint16_t>(samples);
    return 1;
}

int SD_keyseq_override_struct(SD_KeySequence* seq, SD_Struct* node)
{
    if (!seq || !node)
        return 0;
    const std::vector<SD_Key*> keys = keys_of(seq);
    // node may belong to one of the keys. The key that holds node itself is skipped so that node
    // is never its own target.
    seq->key_count.value = int(keys.size());
    std::vector<SD_Struct*> targets;
    for (SD_Key* key : keys) {
        SD_Struct* n = SD_scene_find_node(key->scene, node->name);
        if (!n) {
            Report_out(" cannot find struct '%s'\n", node->name);
            return 0;
        }
        if (n != node)
            targets.push_back(n);
    }
    // A sequence whose only key holds node has nothing to take over.
    if (targets.empty())
        return 1;
    if (!SD_node_take_over(node, targets.data(), int(targets.size()))) {
        Report_out(" error while overriding struct '%s'\n", node->name);
        return 0;
    }
    return 1;
}

int SD_keyseq_override_struct_colour(SD_KeySequence* seq, SD_Struct* node)
{
    if (!SD_keyseq_override_struct(seq, node))
        return 0;
    // The working key is not among the sequence's keys, so SD_keyseq_override_struct does not
    // reach it. Its namesake receives only the colour fields below. No working key, or no namesake
    // in it, counts as success.
    SD_Struct* twin = seq->work ? SD_scene_find_node(seq->work->scene, node->name) : nullptr;
    if (!twin)
        return 1;
    // Both nodes need a primitive for the colour fields to be copied.
    if (!twin->primitive || !node->primitive)
        return 0;
    std::memcpy(twin->primitive->color_name, node->primitive->color_name, sizeof twin->primitive->color_name);
    twin->primitive->color_entry = node->primitive->color_entry;
    twin->primitive->use_gfx_color = node->primitive->use_gfx_color;
    twin->primitive->anim_gfx_color = node->primitive->anim_gfx_color;
    return 1;
}

int SD_keyseq_reset_heaps(SD_KeySequence* seq)
{
    // Only the working key's nodes are reset; the keys themselves are untouched.
    if (!seq || !seq->work || !seq->work->scene)
        return 0;
    return SD_nodes_reset_heaps(seq->work->scene->model);
}
