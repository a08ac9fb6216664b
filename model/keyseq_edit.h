#pragma once
// Structural edits of an animated model. Interpolation needs every key of a
// sequence to hold the same nodes under the same names, so every edit of the
// model's structure runs in all keys at once; these are those edits and the
// passes that run a model operation over every key, plus carrying one
// edited parameter or node from one key to others.
//
// Keys are walked in slot order with the sequence's cursor, skipping holes
// and keys without a scene; the per-key operations must not walk the same
// sequence. Results of the keys are combined (AND) unless stated; a failure
// in one key does not undo the keys already changed. Passes without a
// result only report nothing.
//
// Key selection for carrying an edit (key in the sequence, mode):
//   0  key and every key after it;  1  every key before key;  2  key alone.
// When key is not in the sequence, mode 1 selects every key, 0 and 2 none.
// The rule compilation pass over every key lives with the rules
// (devices/keyseq_rules.h).
#include "model/key.h"

// Passes over every key.
// 0 when the name exists in any key (created in the keys where it was free).
int SD_keyseq_create_struct(SD_KeySequence* seq, const char* type, const char* name);
// 0 when a key lacks the node.
int SD_keyseq_remove_struct(SD_KeySequence* seq, const char* name);
int SD_keyseq_delete_subtree(SD_KeySequence* seq, const char* name);
// Copies the subtree of name in every key with the suffix "_copy"; Instance
// nodes are renamed too when rename_instances is non-zero.
int SD_keyseq_copy_subtree(SD_KeySequence* seq, const char* name, int rename_instances);
int SD_keyseq_remove_name_refs(SD_KeySequence* seq, const char* name);
int SD_keyseq_clear_struct_links(SD_KeySequence* seq, const char* name);
int SD_keyseq_rename_struct(SD_KeySequence* seq, const char* old_name, const char* new_name);
// 0 when a key already had the entry or lacks the node.
int SD_keyseq_link(SD_KeySequence* seq, const char* name, const char* child, int kind);
void SD_keyseq_unlink(SD_KeySequence* seq, const char* name, const char* child, int kind);
int SD_keyseq_set_link_flag(SD_KeySequence* seq, const char* name, const char* child, int kind, int value);
// Null stands for an empty text; 30 characters or more change nothing.
void SD_keyseq_set_env_select(SD_KeySequence* seq, const char* text);
// On the namesake of node in every key; 0 when a key lacks it.
int SD_keyseq_horn_set_mode(SD_KeySequence* seq, const SD_Struct* node, int mode);
int SD_keyseq_hpatch_reset(SD_KeySequence* seq, const SD_Struct* node);
void SD_keyseq_reset_scripts(SD_KeySequence* seq);
// These three include the working key.
void SD_keyseq_reload_files(SD_KeySequence* seq);
void SD_keyseq_set_brush_constant(SD_KeySequence* seq, int value);
void SD_keyseq_rebind_devices(SD_KeySequence* seq);
void SD_keyseq_realign_cameras(SD_KeySequence* seq);
// scene's model merged into every key's model (SD_scene_merge_plain).
int SD_keyseq_merge_scene(SD_KeySequence* seq, SD_Scene* scene);
// Every key gets a copy of scene; scene is freed afterwards.
int SD_keyseq_set_scene_all(SD_KeySequence* seq, SD_Scene* scene);
// With model: the key holding exactly that model binds its materials, every
// other key and the working key unbind theirs; without: all bind.
void SD_keyseq_bind_materials(SD_KeySequence* seq, const SD_StructTable* model);
// 1 when the first key's model has the node.
int SD_keyseq_has_struct(const SD_KeySequence* seq, const char* name);
// Adds a copy of the node to every key under a free "<base>_copy[N]" name;
// the name given (owned by the last key's copy: valid while it lives), or
// null when a key failed.
// The copies keep the links of the node.
const char* SD_keyseq_duplicate_struct(SD_KeySequence* seq, const char* name);

// Carrying edits from one key to others (see the selection above).
// parameter is one of node's parameters and kind its kind of edit, 1 to 17;
// 0 for a null sequence or node, or a kind outside 1 to 17.
int SD_keyseq_propagate_param(SD_KeySequence* seq, SD_Struct* node, void* parameter, int kind, SD_Key* key,
                              int mode);
// The namesakes of node in the chosen keys (modes 0 and 1) become copies of
// it; the number of key slots walked.
int SD_keyseq_copy_struct_to_keys(SD_KeySequence* seq, SD_Struct* node, SD_Key* key, int mode);
// The same for every node of node's subtree; 0 when a namesake is missing
// or a copy cannot be added.
int SD_keyseq_copy_subtree_to_keys(SD_KeySequence* seq, SD_Struct* node, SD_Key* key, int mode);
// Every key takes the nodes of other (its "Root" removed) interpolated at
// the key's time; 1 when every key could. The caller frees other.
int SD_keyseq_merge_sequence(SD_KeySequence* seq, SD_KeySequence* other);
