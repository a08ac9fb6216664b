/*
 * Applies model edits to the scene of every key in a key sequence so that the keys keep matching
 * node sets. It also carries one node's edited values, or copies of it, to its namesakes in
 * selected keys. keys_with_scene takes a snapshot of the keys that hold a scene. all_keys runs a
 * per-scene step over that snapshot and yields 1 only if every step succeeded, while chosen_keys
 * narrows it by a reference key and a mode. Nodes are matched across keys by name through
 * SD_scene_find_node, and copying a subtree is rolled back in every key already touched when one
 * key fails.
 */
#include "model/keyseq_edit.h"

#include "model/camera_record.h"
#include "model/deform_records.h"
#include "model/horn_record.h"
#include "model/leaf_records.h"
#include "model/name_list.h"
#include "model/node_follow.h"
#include "model/primitive.h"
#include "model/revo_record.h"
#include "model/tree_record.h"
#include "report/report.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// The keys with a scene, in list order. Index walks leave the sequence's
// cursor to the caller.
std::vector<SD_Key*> keys_with_scene(const SD_KeySequence* seq)
{
    // A snapshot, so a pass that changes the sequence's list does not disturb the walk. Keys
    // without a scene are skipped, and a null seq gives an empty list.
    std::vector<SD_Key*> keys;
    for (int32_t i = 0; seq && i < seq->count; ++i)
        if (seq->keys[i] && seq->keys[i]->scene)
            keys.push_back(seq->keys[i]);
    return keys;
}

// fn(scene) for every key with a scene; 1 when every call gave non-zero.
template <class Fn>
int all_keys(const SD_KeySequence* seq, Fn fn)
{
    if (!seq)
        return 0;
    int ok = 1;
    // &= keeps going after a failure, so every key gets the step. An empty sequence gives 1 and a
    // null one gives 0.
    for (SD_Key* key : keys_with_scene(seq))
        ok &= fn(key->scene) ? 1 : 0;
    return ok;
}

// The same, the working key included, results dropped.
template <class Fn>
void all_keys_and_work(SD_KeySequence* seq, Fn fn)
{
    if (!seq)
        return;
    all_keys(seq, fn);
    // The working key is handled after the list keys.
    if (seq->work && seq->work->scene)
        fn(seq->work->scene);
}

// The keys chosen by key and mode: 0 key and the keys after it, 1 the keys
// before it, 2 key alone.
std::vector<SD_Key*> chosen_keys(const SD_KeySequence* seq, const SD_Key* key, int mode)
{
    std::vector<SD_Key*> out;
    bool reached = false;
    // reached becomes true at key and stays true. If key is not in the list, modes 0 and 2 choose
    // nothing and mode 1 chooses every key; any other mode also chooses nothing.
    for (SD_Key* k : keys_with_scene(seq)) {
        reached = reached || k == key;
        if ((mode == 0 && reached) || (mode == 1 && !reached) || (mode == 2 && k == key))
            out.push_back(k);
    }
    return out;
}

// The names of a scene's nodes.
std::unordered_set<std::string> node_names(const SD_Scene* scene)
{
    std::unordered_set<std::string> names;
    const SD_StructTable* t = scene->model;
    for (int32_t i = 0; t && i < t->count; ++i)
        if (t->nodes[i])
            names.insert(t->nodes[i]->name);
    return names;
}

// Deletes the nodes that a merge added: those named outside before. No
// node that was there links them.
void remove_nodes_not_in(SD_Scene* scene, const std::unordered_set<std::string>& before)
{
    // Collected before any removal, since removing changes the scene that node_names read.
    std::vector<std::string> added;
    for (const std::string& n : node_names(scene))
        if (!before.count(n))
            added.push_back(n);
    for (const std::string& n : added)
        SD_scene_remove_node(scene, n.c_str());
}

void* type_record_of(const SD_Struct* node, int code)
{
    // Null for a null node or a node of another type, so callers need to test only one result.
    return node && node->type_code == code ? node->type_record : nullptr;
}

// "<base>_copy" or "<base>_copy<d>", free in model, into out; the name a
// copy of name is given when duplicated. False when none fits.
bool duplicate_name(const SD_Scene* scene, const char* name, char out[SD_NODE_NAME_SIZE])
{
    std::string base = name;
    const size_t len = base.size();
    const size_t suffix = std::strlen("_copy");
    // Strips a trailing _copy, or _copy plus one digit. Example: arm_copy3 gives base arm, then
    // arm_copy is tried, then arm_copy1, arm_copy2 and so on until a name is not in the scene.
    // arm_copy12 is kept whole as the base, because only one digit is stripped.
    if (len > suffix && base.compare(len - suffix, suffix, "_copy") == 0)
        base.resize(len - suffix);
    else if (len > suffix + 1 && base.compare(len - suffix - 1, suffix, "_copy") == 0 &&
             base[len - 1] >= '0' && base[len - 1] <= '9')
        base.resize(len - suffix - 1);
    std::string candidate = base + "_copy";
    for (int d = 1; SD_scene_find_node(scene, candidate.c_str()); ++d)
        candidate = base + "_copy" + std::to_string(d);
    // Succeeds only when SD_text_copy reports 1 for the name within SD_NODE_NAME_SIZE bytes.
    return SD_text_copy(out, SD_NODE_NAME_SIZE, candidate.c_str()) == 1;
}

// Replaces the namesake of source in model by a copy of source (the
// namesake keeps its place and links); false when the copy cannot be added.
bool replace_by_copy(SD_StructTable* model, SD_Struct* twin, const SD_Struct* source)
{
    SD_Struct* copy = SD_node_copy(source);
    // The copy is released on either failure; twin is released only after it has been replaced.
    if (!copy || !SD_nodes_replace(model, twin, copy)) {
        SD_node_free(copy);
        Report_out("can't create %s\n", source->name);
        return false;
    }
    SD_node_free(twin);
    return true;
}

// kinds of parameter propagation (see SD_keyseq_propagate_param)
enum {
    // Kinds 1 to 9 put one kind of value. Kinds 10 to 17 also put an IValue into the target and
    // then adjust the target's type record.
    PROP_IVALUE = 1,
    PROP_FVALUE = 2,
    PROP_IVALUE_B = 3,
    PROP_FVALUE_B = 4,
    PROP_RANGE = 5,
    PROP_RANGE_B = 6,
    PROP_TRANSFORM = 7,
    PROP_TRANSFORM_B = 8,
    PROP_FLATCURVE = 9,
    PROP_PRIMITIVE_POINTS = 10,
    PROP_PRIMITIVE_COUNT = 11,
    PROP_HORN_SPLINE = 12,
    PROP_HORN_SPLINE_COUNT = 13,
    PROP_TREE_SPLINE = 14,
    PROP_TREE_SPLINE_COUNT = 15,
    PROP_PROFILE_COUNT = 16,
    PROP_PROFILE = 17,
};

// The record kind that kinds 12 to 17 act on, given the edited node; 0 when
// the edit does not apply to such a node.
int record_kind_for(int kind, const SD_Struct* node)
{
    // Returns -1 for kinds with no record restriction and a type code for the spline and profile
    // kinds. It returns 0 when a profile kind meets a node other than horn, leaf or revo, which
    // makes the caller skip every key.
    switch (kind) {
    case PROP_HORN_SPLINE:
    case PROP_HORN_SPLINE_COUNT:
        return SD_TYPE_HORN;
    case PROP_TREE_SPLINE:
    case PROP_TREE_SPLINE_COUNT:
        return SD_TYPE_TREE;
    case PROP_PROFILE_COUNT:
    case PROP_PROFILE: {
        const int code = node->type_code;
        return code == SD_TYPE_HORN || code == SD_TYPE_LEAF || code == SD_TYPE_REVO ? code : 0;
    }
    default:
        return -1; // not bound to a record kind
    }
}

// Puts the parameter into target and runs the kind's follow-up.
void propagate_into(SD_Struct* target, SD_Struct* node, void* parameter, int kind)
{
    const auto* iv = static_cast<const IValue*>(parameter);
    switch (kind) {
    case PROP_IVALUE:
    case PROP_IVALUE_B:
        SD_node_put_ivalue(target, iv);
        return;
    case PROP_FVALUE:
    case PROP_FVALUE_B:
        // A transform's value also recomputes that transform.
        SD_node_put_fvalue(target, static_cast<const FValue*>(parameter));
        return;
    case PROP_RANGE:
    case PROP_RANGE_B:
        SD_node_put_range(target, static_cast<const Range*>(parameter));
        return;
    case PROP_TRANSFORM:
    case PROP_TRANSFORM_B:
        SD_node_put_transform(target, static_cast<const SD_Transform*>(parameter));
        return;
    case PROP_FLATCURVE:
        SD_node_put_flatcurve(target, static_cast<const SD_FlatCurve*>(parameter));
        return;
    default:
        break;
    }
    // Only kinds 10 to 17 reach here: the IValue goes in first, then the follow-up works on
    // target's type record using node's.
    SD_node_put_ivalue(target, iv);
    void* dst = target->type_record;
    const void* src = node->type_record;
    switch (kind) {
    case PROP_PRIMITIVE_POINTS:
        SD_node_put_primitive(target, node);
        break;
    case PROP_PRIMITIVE_COUNT:
        SD_primitive_prepare_points(target->primitive);
        break;
    case PROP_HORN_SPLINE:
        SD_horn_put_knots(static_cast<SD_Horn*>(dst), static_cast<const SD_Horn*>(src));
        break;
    case PROP_HORN_SPLINE_COUNT:
        SD_horn_default_spline(static_cast<SD_Horn*>(dst));
        break;
    case PROP_TREE_SPLINE:
        SD_tree_put_knots(static_cast<SD_Tree*>(dst), static_cast<const SD_Tree*>(src));
        break;
    case PROP_TREE_SPLINE_COUNT:
        SD_tree_default_spline(static_cast<SD_Tree*>(dst));
        break;
    case PROP_PROFILE_COUNT:
        // The dispatch uses node's type; the caller lets profile kinds through only when target
        // has that same type.
        if (node->type_code == SD_TYPE_HORN)
            SD_horn_resize_profile(static_cast<SD_Horn*>(dst));
        else if (node->type_code == SD_TYPE_LEAF)
            SD_leaf_resize_points(static_cast<SD_Leaf*>(dst));
        else
            SD_revo_resize_profile(static_cast<SD_Revo*>(dst));
        break;
    case PROP_PROFILE:
        if (node->type_code == SD_TYPE_HORN)
            SD_horn_put_shape_knots(static_cast<SD_Horn*>(dst), static_cast<const SD_Horn*>(src));
        else if (node->type_code == SD_TYPE_LEAF)
            SD_leaf_put_shape_knots(static_cast<SD_Leaf*>(dst), static_cast<const SD_Leaf*>(src));
        else
            SD_revo_put_profile(static_cast<SD_Revo*>(dst), static_cast<const SD_Revo*>(src));
        break;
    default:
        break;
    }
}

} // namespace

// ------------------------------------------------------------ passes per key

int SD_keyseq_create_struct(SD_KeySequence* seq, const char* type, const char* name)
{
    return all_keys(seq, [&](SD_Scene* s) {
        // A key that already holds the name counts as a failure and gets no new node, because &&
        // stops before the node is created.
        return !SD_scene_find_node(s, name) && SD_scene_create_node(s, type, name);
    });
}

int SD_keyseq_remove_struct(SD_KeySequence* seq, const char* name)
{
    return all_keys(seq, [&](SD_Scene* s) { return SD_scene_remove_node(s, name); });
}

int SD_keyseq_delete_subtree(SD_KeySequence* seq, const char* name)
{
    return all_keys(seq, [&](SD_Scene* s) { return SD_scene_delete_subtree(s, name); });
}

int SD_keyseq_copy_subtree(SD_KeySequence* seq, const char* name, int rename_instances)
{
    if (!seq || !name)
        return 0;
    // Every key or none: the keys must keep the same nodes. A key that
    // fails takes the copies out of the keys done before it (and its own).
    std::vector<std::pair<SD_Scene*, std::unordered_set<std::string>>> done;
    for (SD_Key* key : keys_with_scene(seq)) {
        SD_Scene* s = key->scene;
        // Each scene's names are recorded before its merge, so the rollback can also undo the
        // failing key's own partial merge.
        done.emplace_back(s, node_names(s));
        SD_Scene* subtree = SD_scene_extract_subtree(s, name);
        const bool ok = subtree && SD_scene_merge(s, subtree, "_copy", rename_instances);
        // The extracted subtree is freed whether or not the merge succeeded.
        SD_scene_free(subtree);
        if (!ok) {
            // Keys after the failing one were never touched; keys before it lose exactly the nodes
            // their merge added.
            for (const auto& [scene, before] : done)
                remove_nodes_not_in(scene, before);
            Report_err("'%s': its subtree cannot be copied in every key, not copied !!!\n", name);
            return 0;
        }
    }
    return 1;
}

int SD_keyseq_remove_name_refs(SD_KeySequence* seq, const char* name)
{
    return all_keys(seq, [&](SD_Scene* s) { return SD_nodes_remove_name_refs(s->model, name); });
}

int SD_keyseq_clear_struct_links(SD_KeySequence* seq, const char* name)
{
    return all_keys(seq, [&](SD_Scene* s) { return SD_nodes_clear_links(s->model, name); });
}

int SD_keyseq_rename_struct(SD_KeySequence* seq, const char* old_name, const char* new_name)
{
    return all_keys(seq, [&](SD_Scene* s) { return SD_scene_rename_node(s, old_name, new_name); });
}

int SD_keyseq_link(SD_KeySequence* seq, const char* name, const char* child, int kind)
{
    return all_keys(seq, [&](SD_Scene* s) { return SD_nodes_link(s->model, name, child, kind); });
}

void SD_keyseq_unlink(SD_KeySequence* seq, const char* name, const char* child, int kind)
{
    all_keys(seq, [&](SD_Scene* s) {
        // Unlinking gives no result; returning 1 keeps the step's shape.
        SD_nodes_unlink(s->model, name, child, kind);
        return 1;
    });
}

int SD_keyseq_set_link_flag(SD_KeySequence* seq, const char* name, const char* child, int kind, int value)
{
    return all_keys(seq, [&](SD_Scene* s) { return SD_nodes_set_link_flag(s->model, name, child, kind, value); });
}

void SD_keyseq_set_env_select(SD_KeySequence* seq, const char* text)
{
    // Null text is passed on as an empty string.
    all_keys(seq, [&](SD_Scene* s) { return SD_scene_set_env_select(s, text ? text : ""); });
}

int SD_keyseq_horn_set_mode(SD_KeySequence* seq, const SD_Struct* node, int mode)
{
    if (!node)
        return 0;
    // The namesake is looked up by name in each key; a missing one is passed on as null.
    return all_keys(seq, [&](SD_Scene* s) { return SD_node_horn_set_mode(SD_scene_find_node(s, node->name), mode); });
}

int SD_keyseq_hpatch_reset(SD_KeySequence* seq, const SD_Struct* node)
{
    if (!node)
        return 0;
    return all_keys(seq, [&](SD_Scene* s) {
        // Only a HyperPatch namesake holds a lattice to reset.
        auto* r = static_cast<SD_HyperPatch*>(type_record_of(SD_scene_find_node(s, node->name), SD_TYPE_HYPERPATCH));
        // A key without a HyperPatch namesake counts as a failure, but the other keys are still
        // reset.
        if (!r)
            return 0;
        SD_hpatch_reset_lattice(r);
        SD_hpatch_clear_offsets(r);
        return 1;
    });
}

void SD_keyseq_reset_scripts(SD_KeySequence* seq)
{
    // The scene function itself is passed as the per-key step.
    all_keys(seq, SD_scene_reset_scripts);
}

void SD_keyseq_reload_files(SD_KeySequence* seq)
{
    all_keys_and_work(seq, [](SD_Scene* s) { return SD_nodes_reload_files(s->model); });
}

void SD_keyseq_set_brush_constant(SD_KeySequence* seq, int value)
{
    all_keys_and_work(seq, [&](SD_Scene* s) {
        // Only a Root node that is a camera gets the value, truncated to int16.
        auto* camera = static_cast<SD_Camera*>(type_record_of(SD_scene_find_node(s, "Root"), SD_TYPE_CAMERA));
        if (camera)
            camera->brush_constant = static_cast<int16_t>(value);
        return 1;
    });
}

void SD_keyseq_rebind_devices(SD_KeySequence* seq)
{
    all_keys_and_work(seq, [](SD_Scene* s) {
        SD_nodes_rebind_devices(s->model);
        return 1;
    });
}

void SD_keyseq_realign_cameras(SD_KeySequence* seq)
{
    all_keys(seq, [](SD_Scene* s) { return SD_nodes_realign_cameras(s->model); });
}

int SD_keyseq_merge_scene(SD_KeySequence* seq, SD_Scene* scene)
{
    if (!scene)
        return 0;
    return all_keys(seq, [&](SD_Scene* s) { return SD_scene_merge_plain(s, scene); });
}

int SD_keyseq_set_scene_all(SD_KeySequence* seq, SD_Scene* scene)
{
    if (!seq)
        return 0;
    // Every key is handed the same scene, which is then freed here, so the caller cannot use it
    // afterwards. With a null seq it is not freed.
    for (SD_Key* key : keys_with_scene(seq))
        SD_key_set_scene(key, scene);
    SD_scene_free(scene);
    return 1;
}

void SD_keyseq_bind_materials(SD_KeySequence* seq, const SD_StructTable* model)
{
    if (!seq)
        return;
    for (SD_Key* key : keys_with_scene(seq))
        SD_key_bind_materials(key, !model || key->scene->model == model ? 1 : 0);
    SD_key_bind_materials(seq->work, model ? 0 : 1);
}

int SD_keyseq_has_struct(const SD_KeySequence* seq, const char* name)
{
    // Only the first key is consulted.
    return SD_key_has_node(SD_keyseq_key_at(seq, 0), name);
}

const char* SD_keyseq_duplicate_struct(SD_KeySequence* seq, const char* name)
{
    if (!seq || !name)
        return nullptr;
    bool ok = true;
    const char* given = nullptr;
    for (SD_Key* key : keys_with_scene(seq)) {
        SD_Struct* node = SD_scene_find_node(key->scene, name);
        // A key that lacks the node makes the result null, but the loop goes on and the copies
        // made in other keys stay.
        if (!node) {
            ok = false;
            continue;
        }
        SD_Struct* copy = SD_node_copy(node);
        char fresh[SD_NODE_NAME_SIZE];
        // The fresh name is chosen against each key's own scene, so keys can end up with different
        // names.
        if (!copy || !duplicate_name(key->scene, copy->name, fresh) || !SD_node_set_name(copy, fresh) ||
            SD_scene_add_node(key->scene, copy) != 1) {
            SD_node_free(copy);
            Report_out("can't create %s\n", name);
            ok = false;
            continue;
        }
        // The returned name belongs to the last key's copy, which that key's scene owns.
        given = copy->name;
    }
    return ok ? given : nullptr;
}

// ------------------------------------------------------ carrying edits along

int SD_keyseq_propagate_param(SD_KeySequence* seq, SD_Struct* node, void* parameter, int kind, SD_Key* key,
                              int mode)
{
    if (!seq || !node || !parameter)
        return 0;
    const int record_kind = record_kind_for(kind, node);
    const auto* iv = static_cast<const IValue*>(parameter);
    // The low four bits of the parameter's owner flags tell whether it lives in the type record;
    // in that case target must have node's type.
    const bool in_type_record = (iv->owner_flags & 0xF) == SD_OWNER_TYPE_RECORD;
    for (SD_Key* k : chosen_keys(seq, key, mode)) {
        SD_Struct* target = SD_scene_find_node(k->scene, node->name);
        // Keys without a namesake are skipped, and so is the edited node itself.
        if (!target || target == node)
            continue;
        // An unknown kind returns 0 at the first namesake, before anything has changed. With no
        // namesake at all, the result is 1.
        if (kind < PROP_IVALUE || kind > PROP_PROFILE)
            return 0;
        // Records of another kind hold something else at the parameter's
        // offset: such a key is left alone.
        if (record_kind == 0 || (record_kind > 0 && (node->type_code != record_kind ||
                                                     target->type_code != record_kind)))
            continue;
        if (in_type_record && target->type_code != node->type_code)
            continue;
        propagate_into(target, node, parameter, kind);
    }
    return 1;
}

int SD_keyseq_copy_struct_to_keys(SD_KeySequence* seq, SD_Struct* node, SD_Key* key, int mode)
{
    if (!seq || !node)
        return 0;
    const std::vector<SD_Key*> keys = chosen_keys(seq, key, mode);
    for (SD_Key* k : keys) {
        SD_Struct* twin = SD_scene_find_node(k->scene, node->name);
        // The node itself is not replaced by its own copy. Failures are reported inside
        // replace_by_copy but are not counted.
        if (twin && twin != node)
            replace_by_copy(k->scene->model, twin, node);
    }
    // Counts the chosen keys, not the replacements made.
    return int(keys.size());
}

int SD_keyseq_copy_subtree_to_keys(SD_KeySequence* seq, SD_Struct* node, SD_Key* key, int mode)
{
    if (!seq || !node)
        return 0;
    SD_Key* home = nullptr;
    // home is the last key whose scene holds this very node, not just a namesake; without such a
    // key nothing is copied.
    for (SD_Key* k : keys_with_scene(seq))
        if (SD_scene_find_node(k->scene, node->name) == node)
            home = k;
    if (!home)
        return 0;
    SD_StructTable* model = home->scene->model;
    SD_nodes_clear_marks(model);
    // The marked nodes are collected before any replacement, so the list comes from the home model
    // only.
    SD_nodes_mark_subtree(model, node->name);
    std::vector<SD_Struct*> marked;
    for (int32_t i = 0; i < model->count; ++i)
        if (model->nodes[i] && (model->nodes[i]->marks & SD_MARK_SUBTREE))
            marked.push_back(model->nodes[i]);
    int ok = 1;
    for (SD_Key* k : chosen_keys(seq, key, mode)) {
        if (k == home)
            continue;
        for (SD_Struct* source : marked) {
            SD_Struct* twin = SD_scene_find_node(k->scene, source->name);
            // A missing namesake or a failed copy makes the result 0, but the remaining nodes and
            // keys are still replaced.
            if (!twin || !replace_by_copy(k->scene->model, twin, source))
                ok = 0;
        }
    }
    SD_nodes_clear_marks(model);
    // Every key's marks are cleared as well, so no model is left marked after the copy.
    for (SD_Key* k : keys_with_scene(seq))
        SD_nodes_clear_marks(k->scene->model);
    return ok;
}

int SD_keyseq_merge_sequence(SD_KeySequence* seq, SD_KeySequence* other)
{
    if (!seq || !other)
        return 0;
    // Root is removed from each of other's keys first, even when the merge later fails, so no Root
    // node is merged into seq's keys.
    all_keys(other, [](SD_Scene* s) { return SD_scene_remove_node(s, "Root"); });
    int ok = 1;
    for (SD_Key* key : keys_with_scene(seq)) {
        // A frame of other is interpolated at each key's time, merged into that key and then
        // freed. A missing frame makes the result 0, while the other keys still merge.
        SD_Key* frame = SD_keyseq_interpol_frame(other, key->time);
        if (!frame || !frame->scene) {
            ok = 0;
        } else {
            ok &= SD_scene_merge_plain(key->scene, frame->scene);
        }
        SD_key_free(frame);
    }
    return ok;
}
