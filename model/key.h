#pragma once
// Key frames of an animation. A key (SD_Key) is a named snapshot of a whole
// scene at a time in [0, 1] with its own undo history; a key sequence
// (SD_KeySequence) holds the keys of one animated model in ascending time
// order, its frame count and a working key whose nodes carry precomputed
// samples for playback.
//
// Life rules: a key owns its scene and its history; a sequence owns its
// keys (a slot table with holes, walked with the sequence's own cursor) and
// its working key. The first key is the structural reference: every other
// key must hold a node of every name the first key has, which the edits of
// model/keyseq_edit.h keep true. The working key is dropped and rebuilt by
// SD_keyseq_prepare, never updated in place. A key returned by
// SD_keyseq_interpol_frame belongs to the caller.
//
// Interpolation and preparation walk a key's model with the shared node
// cursor of model/node_table.h; nothing they call may start another such
// walk.
#include "model/node_table.h"
#include "model/param.h"

#include <cstdint>

constexpr int SD_KEY_NAME_SIZE = 30;
constexpr int SD_KEYSEQ_INFO_SIZE = 200;
constexpr int SD_KEY_HISTORY_CELLS = 6;

// Selection bits of keys (and of entities above them).
enum : uint8_t {
    SD_KEY_SELECTED = 2,    // tested
    SD_KEY_SELECT_BITS = 3, // set by selecting, cleared together
};

struct SD_SceneHistory;

struct SD_Key {
    char name[SD_KEY_NAME_SIZE]; // "Key"
    SD_Scene* scene;             // owned or null
    float time;                  // 0..1
    uint8_t flags;               // SD_KEY_* bits
    SD_SceneHistory* history;    // owned, SD_KEY_HISTORY_CELLS cells
};

struct SD_KeySequence {
    char name[SD_KEY_NAME_SIZE];    // "Sequence"
    char info[SD_KEYSEQ_INFO_SIZE]; // "Sequence"
    IValue key_count;               // 3 in [2, 100]; set to the number of keys by sampling
    IValue frames;                  // "Frames": 100 in [2, 2000]
    uint16_t prepared_samples;      // of the last SD_keyseq_prepare, 0 when none
    SD_Key* work;                   // owned working key or null
    int32_t capacity;
    int32_t count;                  // slots in use, holes included
    SD_Key** keys;                  // owned
    int32_t cursor;                 // of SD_keyseq_first_key / _next_key
};

// Keys.
SD_Key* SD_key_new();
void SD_key_free(SD_Key* key);
// Deep copy of scene and history; null when a part cannot be copied.
SD_Key* SD_key_copy(const SD_Key* key);
// The key's scene becomes a copy of scene (none for null), which is also
// pushed onto the key's history; 0 only when a given scene cannot be copied.
// The caller keeps scene.
int SD_key_set_scene(SD_Key* key, const SD_Scene* scene);
// 0 for 30 characters or more (unchanged).
int SD_key_set_name(SD_Key* key, const char* name);
int SD_key_has_node(const SD_Key* key, const char* name);
int SD_key_bind_materials(SD_Key* key, int on);
int SD_key_reload_files(SD_Key* key);

// Key sequences.
SD_KeySequence* SD_keyseq_new();
void SD_keyseq_free(SD_KeySequence* seq);
// Two keys at 0 (selected) and 1, each holding a scene with only "Root".
SD_KeySequence* SD_keyseq_create_default();
// Deep copy, holes closed, prepared sample count 0; null when a part fails.
SD_KeySequence* SD_keyseq_copy(const SD_KeySequence* seq);
// The sequence takes key and sorts its keys by time.
int SD_keyseq_add_key(SD_KeySequence* seq, SD_Key* key);
SD_Key* SD_keyseq_first_key(SD_KeySequence* seq);
SD_Key* SD_keyseq_next_key(SD_KeySequence* seq);
SD_Key* SD_keyseq_last_key(const SD_KeySequence* seq);
int SD_keyseq_key_count(const SD_KeySequence* seq);
// The key after i steps from the first: the first for i <= 0, null past the last.
SD_Key* SD_keyseq_key_at(const SD_KeySequence* seq, int i);
// Frees key and empties its slot; 0 when it is not in the sequence.
int SD_keyseq_delete_key(SD_KeySequence* seq, SD_Key* key);
// Exchange sort by ascending time; holes stay where they are.
int SD_keyseq_sort(SD_KeySequence* seq);
// Of keys at equal distance the later in list order wins.
SD_Key* SD_keyseq_nearest_key(const SD_KeySequence* seq, float t);
// The first selected key, else the first key.
SD_Key* SD_keyseq_current_key(const SD_KeySequence* seq);
int SD_keyseq_select_key(SD_KeySequence* seq, SD_Key* key);
void SD_keyseq_clear_selection(SD_KeySequence* seq);
// Move key to time t and stretch the keys before it (up to and including
// it) or after it in proportion; the order is kept, nothing is sorted.
int SD_keyseq_set_time_scale_before(SD_KeySequence* seq, SD_Key* key, float t);
int SD_keyseq_set_time_scale_after(SD_KeySequence* seq, SD_Key* key, float t);
int SD_keyseq_set_name(SD_KeySequence* seq, const char* name);
int SD_keyseq_set_info(SD_KeySequence* seq, const char* text);

// A new key showing the model at time t (the caller's), or null.
SD_Key* SD_keyseq_interpol_frame(SD_KeySequence* seq, float t);
// Rebuilds the working key with every node sampled samples times over the
// keys; 1 on success. On failure no working key is left and the prepared
// sample count is 0, so a later preparation retries.
int SD_keyseq_prepare(SD_KeySequence* seq, int samples);
// The same-named node of every other key takes over node's settings.
int SD_keyseq_override_struct(SD_KeySequence* seq, SD_Struct* node);
// As above; the working key's namesake also takes node's primitive colour.
int SD_keyseq_override_struct_colour(SD_KeySequence* seq, SD_Struct* node);
int SD_keyseq_reset_heaps(SD_KeySequence* seq);
