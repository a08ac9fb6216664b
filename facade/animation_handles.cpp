/*
 * Wraps the core's key sequences, nodes, keys, models, entities, units and unit queues in small
 * handle classes that hold one pointer, p_, and answer a null pointer with an empty handle, false,
 * zero or no action. Node edits on a key sequence find the node by name in the model of the
 * sequence's first key and pass the change to the core's keyseq calls. Most edits then call
 * structure_changed, which sets SD_flag_structure and marks the data changed. When Instance nodes
 * are copied, deleted or renamed, the entities of the global current unit are kept in step. The
 * copy...ToKeys methods carry an edited value to other keys by handing the core a kind code and
 * the value's address, and the iterators step over the core's arrays, skipping null slots.
 */
#include "facade/animation_handles.h"

#include "devices/keyseq_rules.h"
#include "files/animation_file.h"
#include "files/model_file.h"
#include "generate/quality.h"
#include "generate/state.h"
#include "model/horn_record.h"
#include "model/key.h"
#include "model/keyseq_edit.h"
#include "model/leaf_records.h"
#include "model/name_list.h"
#include "model/node.h"
#include "model/primitive.h"
#include "model/revo_record.h"
#include "model/tree_record.h"
#include "model/unit.h"
#include "report/report.h"

#include <cstdio>
#include <cstring>

namespace {

// Type codes as stored in a node's type_code; record_of checks the matching type name as well.
enum {
    TYPE_HORN = 2,
    TYPE_METAMESH = 5,
    TYPE_TREE = 9,
    TYPE_INSTANCE = 10,
    TYPE_LEAF = 12,
    TYPE_REVO = 15,
    TYPE_PRUNE = 18,
};

enum { FLAG_HIDE, FLAG_REFERENCE, FLAG_GROUP };

// Sets the structure flag and marks the data changed; many edits below call it whether or not the
// core call succeeded.
void structure_changed()
{
    SD_flag_structure = 1;
    SD_mark_changed();
}

// Null when the sequence, its first key, that key's scene or the name is missing, or when the
// model has no such node; later keys are never searched.
SD_Struct* first_key_node(SD_KeySequence* seq, const char* name)
{
    SD_Key* key = seq ? SD_keyseq_key_at(seq, 0) : nullptr;
    return key && key->scene && name ? SD_nodes_find(key->scene->model, name) : nullptr;
}

SD_Unit* current_unit() { return SD_global ? SD_global->unit : nullptr; }

// The node's type record when the node is of that kind, by code and name.
template <class Record>
Record* record_of(SD_Struct* node, int code, const char* name)
{
    // The code and the name must both match and the record must exist, so a node whose type_name
    // disagrees with its code is not taken as that record.
    if (!node || !node->type_record || node->type_code != code || std::strcmp(node->type_name, name) != 0)
        return nullptr;
    return static_cast<Record*>(node->type_record);
}

// The count value that goes with one of node's control-point sets for a
// copy of kind 10 (the primitive's profile), 12 (Horn knots), 14 (Tree
// knots) or 17 (a Horn, Leaf or Revo shape); null for a set of another
// record or kind.
IValue* point_set_count(SD_Struct* node, const SD_ControlPoints* points, int kind)
{
    if (!node || !points)
        return nullptr;
    // Looked up once because kind 12 and kind 17 both test for a Horn.
    SD_Horn* horn = record_of<SD_Horn>(node, TYPE_HORN, "Horn");
    switch (kind) {
    case 10:
        // Kind 10 takes the primitive's first points value whenever the node has a primitive.
        return node->primitive ? &node->primitive->points[0] : nullptr;
    case 12:
        return horn && points == &horn->knots ? &horn->knot_count[0] : nullptr;
    case 14: {
        SD_Tree* tree = record_of<SD_Tree>(node, TYPE_TREE, "Tree");
        return tree && points == &tree->knots ? &tree->knot_count[0] : nullptr;
    }
    case 17: {
        // A Horn is tried first, so a Horn node never reaches the Leaf or Revo checks; for a Revo
        // the count is its first points value.
        if (horn)
            return points == &horn->shape_knots ? &horn->shape_knot_count[0] : nullptr;
        if (SD_Leaf* leaf = record_of<SD_Leaf>(node, TYPE_LEAF, "Leaf"))
            return points == &leaf->shape_knots ? &leaf->shape_knot_count[0] : nullptr;
        if (SD_Revo* revo = record_of<SD_Revo>(node, TYPE_REVO, "Revo"))
            return points == &revo->shape_knots ? &revo->points[0] : nullptr;
        return nullptr;
    }
    default:
        return nullptr;
    }
}

// 512 takes the parent's own list.
int resolve_kind(const SD_Struct* parent, int kind)
{
    if (kind != SV_LINK_TYPE)
        return kind;
    switch (parent->type_code) {
    case TYPE_HORN:
        return SD_LINK_HORN;
    case TYPE_METAMESH:
        return SD_LINK_METAMESH;
    case TYPE_TREE:
        return SD_LINK_TREE;
    case TYPE_PRUNE:
        return SD_LINK_PRUNE;
    // A parent of any other type keeps SV_LINK_TYPE, which takesLink reads as having no list of
    // its own.
    default:
        return kind;
    }
}

uint8_t* flag_byte(SD_Struct* node, int which)
{
    switch (which) {
    case FLAG_HIDE:
        return &node->hide;
    case FLAG_REFERENCE:
        return &node->reference;
    // Any other selector, FLAG_GROUP included, picks the group byte.
    default:
        return &node->group;
    }
}

// Key sequence of a fresh key copy; the copy lands at source + 0.1, or at
// source - 0.1 when that would reach 1.
svKey append_copy(SD_KeySequence* seq, SD_Key* copy, float time)
{
    svKey result;
    // A null copy gives an empty key, but a change is still flagged.
    if (copy) {
        copy->time = time;
        // On success the sequence holds the key; on failure the key is freed here and the empty
        // key is returned.
        if (SD_keyseq_add_key(seq, copy)) {
            result = svKey(copy);
        } else {
            SD_key_free(copy);
            Report_out("can't insert key\n");
        }
    }
    structure_changed();
    return result;
}

} // namespace

// svStruct, svModel, svKey, svEntity

const char* svStruct::name() const { return p_ ? p_->name : nullptr; }

bool svStruct::saveTree(const char* path) const { return p_ && model_save_tree(p_, path); }

// The model's root is its node named "Root"; the handle is empty when the model has no such node.
svStruct svModel::root() const { return svStruct(p_ ? SD_nodes_find(p_, "Root") : nullptr); }

svModel svKey::model() const { return svModel(p_ && p_->scene ? p_->scene->model : nullptr); }

float svKey::time() const { return p_ ? p_->time : 0.0f; }

svEntity svEntity::duplicate() const
{
    // The copy goes into the global current unit. With no unit, or when the unit refuses the copy
    // (which is then freed), an empty entity comes back.
    SD_Unit* unit = current_unit();
    SD_Entity* copy = p_ && unit ? SD_entity_copy(p_) : nullptr;
    if (!copy)
        return svEntity();
    if (!SD_unit_add_entity(unit, copy)) {
        SD_entity_free(copy);
        return svEntity();
    }
    return svEntity(copy);
}

// svKeySequence: nodes

const char* svKeySequence::addStruct(const char* type) const
{
    // Name uniqueness is checked only against the model of the first key.
    SD_Key* key = p_ ? SD_keyseq_key_at(p_, 0) : nullptr;
    if (!key || !key->scene || !type)
        return nullptr;
    // Node names stay under 30 characters: a name that would not fit fails.
    std::string name = type;
    // Tries the type itself, then type1, type2 and so on: with Horn and Horn1 taken, the new node
    // is named Horn2.
    for (int n = 1; SD_nodes_find(key->scene->model, name.c_str()); ++n)
        name = std::string(type) + std::to_string(n);
    if (name.size() >= SD_NODE_NAME_SIZE)
        return nullptr;
    if (!SD_keyseq_create_struct(p_, type, name.c_str()))
        return nullptr;
    structure_changed();
    SD_Struct* node = SD_nodes_find(key->scene->model, name.c_str());
    // Returns the node's own name storage, which outlives the local string.
    return node ? node->name : nullptr;
}

bool svKeySequence::copyStruct(const char* name, bool keepLinks) const
{
    SD_Struct* node = first_key_node(p_, name);
    if (!node)
        return false;
    // The type and the name are read before the core duplicates the node.
    const bool instance = node->type_code == TYPE_INSTANCE;
    const std::string original = node->name;
    const char* made = SD_keyseq_duplicate_struct(p_, name);
    if (!made)
        return false;
    const std::string copy = made;
    // An Instance plays its own animation: the copy gets a copy of it.
    SD_Unit* unit = current_unit();
    // Acts only when the unit has no entity under the copy's name yet; the source entity is looked
    // up under the original name, and if it is absent no entity is made.
    if (instance && unit && !SD_unit_has_entity(unit, copy.c_str())) {
        if (SD_Entity* source = SD_unit_find_entity(unit, original.c_str())) {
            SD_Entity* entity = SD_entity_copy(source);
            // Any failure frees the entity and returns false; the duplicated node stays in the
            // sequence.
            if (!entity || !SD_entity_set_name(entity, copy.c_str()) || !SD_unit_add_entity(unit, entity)) {
                SD_entity_free(entity);
                structure_changed();
                return false;
            }
        }
    }
    // Without keepLinks the copy's links are cleared after it is made.
    if (!keepLinks)
        SD_keyseq_clear_struct_links(p_, copy.c_str());
    structure_changed();
    return true;
}

bool svKeySequence::copyStructTree(const char* name) const
{
    SD_Unit* unit = current_unit();
    // The subtree copy goes through the global unit; a change is flagged even when nothing was
    // copied.
    const bool ok = p_ && unit && SD_unit_copy_subtree(unit, p_, name);
    structure_changed();
    return ok;
}

bool svKeySequence::deleteStruct(const char* name) const
{
    SD_Struct* node = first_key_node(p_, name);
    if (!node)
        return false;
    const std::string kept = name; // name may live in a node about to go
    // The order is: an Instance's entity leaves the unit, then references to the name are removed,
    // then the node itself goes.
    if (node->type_code == TYPE_INSTANCE && current_unit())
        SD_unit_remove_entity(current_unit(), kept.c_str());
    SD_keyseq_remove_name_refs(p_, kept.c_str());
    const bool ok = SD_keyseq_remove_struct(p_, kept.c_str());
    structure_changed();
    return ok;
}

bool svKeySequence::renameStruct(const char* oldName, const char* newName) const
{
    SD_Struct* node = first_key_node(p_, oldName);
    if (!node || !newName)
        return false;
    const std::string from = oldName;
    bool ok;
    // An Instance is renamed through the global unit, and only when no entity there already holds
    // newName; that refusal returns before any change is flagged.
    if (node->type_code == TYPE_INSTANCE && current_unit()) {
        if (SD_unit_has_entity(current_unit(), newName))
            return false;
        ok = SD_unit_rename_struct(current_unit(), from.c_str(), newName);
    } else {
        ok = SD_keyseq_rename_struct(p_, from.c_str(), newName);
    }
    structure_changed();
    return ok;
}

bool svKeySequence::flag(const char* name, int which) const
{
    SD_Struct* node = first_key_node(p_, name);
    // Reads the flag from the first key's node only.
    return node && *flag_byte(node, which);
}

bool svKeySequence::setFlag(const char* name, int which, bool on) const
{
    // Writes the flag into each key's copy of the node in key order and stops at the first key
    // that lacks it. The result is true even when no node was found, and no structure change is
    // flagged.
    svNodeKeyIterator it(p_, name);
    for (SD_Struct* node = it.first(); node; node = it.next())
        *flag_byte(node, which) = on ? 1 : 0;
    return true;
}

bool svKeySequence::isHidden(const char* name) const { return flag(name, FLAG_HIDE); }
bool svKeySequence::isReference(const char* name) const { return flag(name, FLAG_REFERENCE); }
bool svKeySequence::isGroup(const char* name) const { return flag(name, FLAG_GROUP); }
bool svKeySequence::setHidden(const char* name, bool on) const { return setFlag(name, FLAG_HIDE, on); }
bool svKeySequence::setReference(const char* name, bool on) const { return setFlag(name, FLAG_REFERENCE, on); }
bool svKeySequence::setGroup(const char* name, bool on) const { return setFlag(name, FLAG_GROUP, on); }

bool svKeySequence::addLink(const char* parent, const char* child, int kind) const
{
    SD_Struct* node = first_key_node(p_, parent);
    if (!node || !child)
        return false;
    // SV_LINK_TYPE becomes the parent type's own link kind, e.g. SD_LINK_HORN for a Horn parent.
    const bool ok = SD_keyseq_link(p_, parent, child, resolve_kind(node, kind));
    structure_changed();
    return ok;
}

bool svKeySequence::removeLink(const char* parent, const char* child, int kind) const
{
    SD_Struct* node = first_key_node(p_, parent);
    if (!node || !child)
        return false;
    // Every kind except the type and leaf kinds is treated as a child link, so only three kinds
    // reach resolve_kind.
    if (kind != SV_LINK_TYPE && kind != SV_LINK_LEAFS)
        kind = SV_LINK_CHILDREN;
    // The unlink's outcome is not checked: once the parent exists and a child name is given, the
    // result is true.
    SD_keyseq_unlink(p_, parent, child, resolve_kind(node, kind));
    structure_changed();
    return true;
}

bool svKeySequence::changeLink(const char* parent, const char* child, int oldKind, int newKind) const
{
    // The new link is added only after the old one is removed; removeLink fails only when the
    // parent or the child name is missing, so this call fails in the same cases.
    return removeLink(parent, child, oldKind) && addLink(parent, child, newKind);
}

bool svKeySequence::takesLink(const char* parent, int kind) const
{
    const SD_Struct* node = first_key_node(p_, parent);
    if (!node)
        return false;
    switch (kind) {
    case SV_LINK_TYPE:
        // A type link is possible only when the parent's type has a list of its own, that is, when
        // resolve_kind changes the kind.
        return resolve_kind(node, kind) != SV_LINK_TYPE;
    case SV_LINK_LEAFS:
        return node->leafs != nullptr;
    default:
        return node->children != nullptr;
    }
}

svStruct svKeySequence::findStruct(const char* name) const { return svStruct(first_key_node(p_, name)); }

bool svKeySequence::propagateStruct(SD_Struct* node) const
{
    return p_ && node && SD_keyseq_override_struct(p_, node);
}

// svKeySequence: keys

bool svKeySequence::selectKey(svKey key) const { return selectKey(key.pointer()); }

bool svKeySequence::selectKey(SD_Key* key) const
{
    SD_keyseq_select_key(p_, key);
    return true;
}

bool svKeySequence::selectKeyAt(int index) const
{
    // An index that finds no key returns false and leaves the selection as it was.
    SD_Key* key = p_ && index >= 0 ? SD_keyseq_key_at(p_, index) : nullptr;
    if (!key)
        return false;
    SD_keyseq_select_key(p_, key);
    return true;
}

svKey svKeySequence::currentKey() const { return svKey(p_ ? SD_keyseq_current_key(p_) : nullptr); }

svKey svKeySequence::keyAt(int index) const
{
    return svKey(p_ && index >= 0 ? SD_keyseq_key_at(p_, index) : nullptr);
}

svModel svKeySequence::firstModel() const { return keyAt(0).model(); }

svKey svKeySequence::insertKey(svKey source) const
{
    if (!p_ || !source)
        return svKey();
    // The new key lands at the source time + 0.1, or 0.1 before it when that would reach 1: a
    // source at 0.5 gives 0.6, a source at 0.95 gives 0.85.
    const float t = source.time() + 0.1f;
    return append_copy(p_, SD_key_copy(source.pointer()), t >= 1.0f ? source.time() - 0.1f : t);
}

svKey svKeySequence::copyKey(svKey source) const { return insertKey(source); }

svKey svKeySequence::insertInterpolatedKey(float time) const
{
    if (!p_)
        return svKey();
    // The core builds a key interpolated at time, and that key is inserted at exactly that time.
    SD_Key* key = SD_keyseq_interpol_frame(p_, time);
    if (!key) {
        // A failed interpolation is reported and still flags a change.
        Report_err("cant interpol keyseq !!!\n");
        structure_changed();
        return svKey();
    }
    return append_copy(p_, key, time);
}

void svKeySequence::removeKey(int index) const
{
    // An index without a key deletes nothing, but a change is still flagged.
    if (SD_Key* key = keyAt(index).pointer())
        SD_keyseq_delete_key(p_, key);
    structure_changed();
}

void svKeySequence::removeKeyAt(const int& index) const { removeKey(index); }

void svKeySequence::setKeyTimeScaled(SD_Key* key, float time, bool before) const
{
    if (!p_ || !key)
        return;
    if (before)
        SD_keyseq_set_time_scale_before(p_, key, time);
    else
        SD_keyseq_set_time_scale_after(p_, key, time);
    structure_changed();
}

void svKeySequence::setKeyTimeScaled(svKey key, float time, bool before) const
{
    setKeyTimeScaled(key.pointer(), time, before);
}

void svKeySequence::setKeyTime(svKey key, float time, bool notify) const
{
    // An unchanged time returns early and skips both the re-sort and the change flag.
    if (!p_ || !key || key.pointer()->time == time)
        return;
    key.pointer()->time = time;
    // Re-sorting keeps the keys in time order, so indices taken from keyAt may point to other keys
    // after this call.
    SD_keyseq_sort(p_);
    // With notify false, the time and order change without flagging a structure change.
    if (notify)
        structure_changed();
}

int svKeySequence::keyCount() const { return p_ ? SD_keyseq_key_count(p_) : 0; }

int svKeySequence::frames() const { return p_ ? p_->frames.value : 0; }

void svKeySequence::setFrames(int n) const
{
    if (!p_)
        return;
    p_->frames.value = n;
    structure_changed();
}

// svKeySequence: files

svKeySequence svKeySequence::readFile(const char* path)
{
    SD_KeySequence* seq = path ? keyseq_read_file(path) : nullptr;
    if (!seq) {
        Report_out("can't read keyseq %s !!!\n", path ? path : "(null)");
        return svKeySequence();
    }
    // The sequence's info records the path it was read from; on failure nothing is created and the
    // empty handle is returned.
    SD_keyseq_set_info(seq, path);
    return svKeySequence(seq);
}

bool svKeySequence::writeFile(const char* path) const
{
    if (!p_ || !keyseq_save(p_, path))
        return false;
    // The info is updated only after a successful save, so a failed save keeps the earlier path.
    SD_keyseq_set_info(p_, path);
    return true;
}

bool svKeySequence::insertFile(const char* path) const { return p_ && keyseq_insert_file(p_, path); }

// svKeySequence: carrying edits to other keys

bool svKeySequence::copyParameterToKeys(SD_Struct* node, void* parameter, int kind, svKey key, int mode) const
{
    if (!p_ || !node)
        return false;
    // With no key, or with mode 2, the copy starts from the first key in mode 0.
    if (!key || mode == 2) {
        key = keyAt(0);
        mode = 0;
    }
    // Only modes 0 and 1 reach the core: e.g. mode 5 with a key becomes mode 0 from that key.
    if (mode != 1)
        mode = 0;
    return SD_keyseq_propagate_param(p_, node, parameter, kind, key.pointer(), mode) != 0;
}

void svKeySequence::copyNumberToKeys(SD_Struct* node, void* value, svKey key, int mode) const
{
    copyParameterToKeys(node, value, 4, key, mode);
}

void svKeySequence::copyCurveToKeys(SD_Struct* node, void* number, svKey key, int mode) const
{
    if (!node)
        return;
    // Kind 3 applies unless number is the address of one of the records' count fields. The chain
    // stops at the first record the node has, so a Horn whose number matches neither knot count
    // keeps kind 3; a Revo's &points[0] gives 16.
    int kind = 3;
    if (node->primitive && number == &node->primitive->points[0]) {
        kind = 11;
    } else if (SD_Horn* horn = record_of<SD_Horn>(node, TYPE_HORN, "Horn")) {
        if (number == &horn->knot_count[0])
            kind = 13;
        else if (number == &horn->shape_knot_count[0])
            kind = 16;
    } else if (SD_Tree* tree = record_of<SD_Tree>(node, TYPE_TREE, "Tree")) {
        if (number == &tree->knot_count[0])
            kind = 15;
    } else if (SD_Leaf* leaf = record_of<SD_Leaf>(node, TYPE_LEAF, "Leaf")) {
        if (number == &leaf->shape_knot_count[0])
            kind = 16;
    } else if (SD_Revo* revo = record_of<SD_Revo>(node, TYPE_REVO, "Revo")) {
        if (number == &revo->points[0])
            kind = 16;
    }
    copyParameterToKeys(node, number, kind, key, mode);
}

void svKeySequence::copyRangeToKeys(SD_Struct* node, Range* range, svKey key, int mode) const
{
    copyParameterToKeys(node, range, 6, key, mode);
}

void svKeySequence::copyCurveValueToKeys(SD_Struct* node, SD_FlatCurve* curve, svKey key, int mode) const
{
    copyParameterToKeys(node, curve, 8, key, mode);
}

void svKeySequence::copyPointsToKeys(SD_Struct* node, PointList** points, svKey key, int mode) const
{
    copyParameterToKeys(node, points, 9, key, mode);
}

bool svKeySequence::copyControlPointsToKeys(SD_Struct* node, SD_ControlPoints* points, int kind, svKey key,
                                            int mode) const
{
    // The core carries the count value and then copies the set from the
    // node's record: it has to be handed the count, never the set.
    IValue* count = point_set_count(node, points, kind);
    // Without a matching count the problem is reported and nothing is handed to the core.
    if (!count) {
        Report_err("'%s': the points are none of the component's, not copied to the other keys !!!\n",
                   node ? node->name : "");
        return false;
    }
    return copyParameterToKeys(node, count, kind, key, mode);
}

bool svKeySequence::copyProfileToKeys(SD_Struct* node, SD_ControlPoints* points, svKey key, int mode) const
{
    return copyControlPointsToKeys(node, points, 10, key, mode);
}

bool svKeySequence::copyHornKnotsToKeys(SD_Struct* node, SD_ControlPoints* points, svKey key, int mode) const
{
    return copyControlPointsToKeys(node, points, 12, key, mode);
}

bool svKeySequence::copyTreeKnotsToKeys(SD_Struct* node, SD_ControlPoints* points, svKey key, int mode) const
{
    return copyControlPointsToKeys(node, points, 14, key, mode);
}

bool svKeySequence::copyPointSetToKeys(SD_Struct* node, SD_ControlPoints* points, svKey key, int mode) const
{
    return copyControlPointsToKeys(node, points, 17, key, mode);
}

bool svKeySequence::copyLeafShapeKnotsToKeys(SD_Struct* node, SD_ControlPoints* points, svKey key,
                                             int mode) const
{
    // Leaf and Revo shape knots both use kind 17, and point_set_count tells them apart by the
    // node's record.
    return copyPointSetToKeys(node, points, key, mode);
}

bool svKeySequence::copyRevoShapeKnotsToKeys(SD_Struct* node, SD_ControlPoints* points, svKey key,
                                             int mode) const
{
    return copyPointSetToKeys(node, points, key, mode);
}

// svUnit, svQueue

std::string svFileBaseName(const char* path)
{
    // Strips everything up to the last '/', then a trailing .gz, then one more extension:
    // "/a/b/tree.sdl.gz" and "tree.gz" both give "tree", and a null path gives "".
    std::string name = path ? path : "";
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    size_t dot = name.rfind('.');
    // .gz is removed only when it is the last extension, so the next rfind sees the extension
    // before it.
    if (dot != std::string::npos && name.compare(dot, std::string::npos, ".gz") == 0)
        name.erase(dot);
    dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

namespace {

// Node-sized names: a longer file name is cut to fit.
std::string record_name(const char* path)
{
    std::string name = svFileBaseName(path);
    // Keeps at most SD_NODE_NAME_SIZE - 1 characters, the same bound that addStruct checks.
    if (name.size() >= SD_NODE_NAME_SIZE)
        name.resize(SD_NODE_NAME_SIZE - 1);
    return name;
}

std::string info_text(const char* path)
{
    // Info texts keep at most 199 characters of the path; path must not be null here, since a
    // std::string cannot be built from a null pointer.
    std::string info = path;
    if (info.size() >= 200)
        info.resize(199);
    return info;
}

} // namespace

svUnit svUnit::readFile(const char* path)
{
    SD_Unit* unit = path ? unit_read_file(path) : nullptr;
    if (!unit) {
        Report_out("can't read unit %s !!!\n", path ? path : "(null)");
        return svUnit();
    }
    // The info and the name both come from the path; the name is the base name cut to node size.
    SD_unit_set_info(unit, info_text(path).c_str());
    SD_unit_set_name(unit, record_name(path).c_str());
    return svUnit(unit);
}

bool svUnit::writeFile(const char* path) const
{
    if (!p_ || !unit_save(p_, path))
        return false;
    SD_unit_set_info(p_, info_text(path).c_str());
    return true;
}

svEntity svUnit::findEntity(const char* name) const
{
    return svEntity(p_ && name ? SD_unit_find_entity(p_, name) : nullptr);
}

int svUnit::frames() const { return p_ ? p_->frames.value : 0; }

void svUnit::setFrames(int n) const
{
    if (!p_)
        return;
    p_->frames.value = n;
    structure_changed();
}

svQueue svQueue::readFile(const char* path)
{
    SD_UnitList* queue = path ? queue_read(path) : nullptr;
    if (!queue) {
        Report_out("can't read queue %s !!!\n", path ? path : "(null)");
        return svQueue();
    }
    SD_unitlist_set_info(queue, info_text(path).c_str());
    SD_unitlist_set_name(queue, record_name(path).c_str());
    return svQueue(queue);
}

bool svQueue::writeFile(const char* path) const
{
    if (!p_ || !queue_write(p_, path))
        return false;
    SD_unitlist_set_info(p_, info_text(path).c_str());
    return true;
}

bool svQueue::select(SD_Unit* unit) const
{
    if (p_ && unit) {
        // The selection is cleared first, so the queue ends with only this unit selected; the
        // result is true even when nothing was done.
        SD_unitlist_clear_selection(p_);
        SD_unitlist_select(p_, unit);
    }
    return true;
}

bool svQueue::select(svUnit unit) const { return select(unit.pointer()); }

bool svQueue::selectAt(int index) const
{
    SD_Unit* unit = unitAt(index).pointer();
    // False only when the index has no unit.
    return unit && select(unit);
}

svUnit svQueue::current() const { return svUnit(p_ ? SD_unitlist_current(p_) : nullptr); }

svUnit svQueue::unitAt(int index) const
{
    return svUnit(p_ && index >= 0 ? SD_unitlist_at(p_, index) : nullptr);
}

int svQueue::count() const { return p_ ? SD_unitlist_count(p_) : 0; }

int svQueue::frames() const { return p_ ? p_->frames.value : 0; }

void svQueue::setFrames(int n) const
{
    if (!p_)
        return;
    p_->frames.value = n;
    structure_changed();
}

void svQueue::setResolution(float factor) const
{
    if (p_)
        SD_unitlist_apply(p_, factor);
}

float svQueue::resolution() const
{
    // Reads the model quality from the first key of the first entity of the first unit; the result
    // is 1.0 when any link in that chain is missing.
    SD_Unit* unit = p_ ? SD_unitlist_at(p_, 0) : nullptr;
    SD_Entity* entity = unit ? SD_unit_first_entity(unit) : nullptr;
    SD_Key* key = entity && entity->seq ? SD_keyseq_key_at(entity->seq, 0) : nullptr;
    if (!key || !key->scene || !key->scene->model)
        return 1.0f;
    return key->scene->model->quality;
}

// Cursors

bool svLink::operator==(const char* text) const
{
    // A null on either side never matches, not even two nulls.
    return name && text && std::strcmp(name, text) == 0;
}

svKey svKeyIterator::first()
{
    // Setting cursor_ to -1 lets next() start at slot 0; calling first() restarts the walk.
    cursor_ = -1;
    return next();
}

svKey svKeyIterator::next()
{
    if (!seq_)
        return svKey();
    // Null key slots are skipped; past the end the result is the empty key.
    while (++cursor_ < seq_->count)
        if (seq_->keys[cursor_])
            return svKey(seq_->keys[cursor_]);
    return svKey();
}

svStruct svStructIterator::first()
{
    cursor_ = -1;
    return next();
}

svStruct svStructIterator::next()
{
    if (!model_)
        return svStruct();
    while (++cursor_ < model_->count)
        if (model_->nodes[cursor_])
            return svStruct(model_->nodes[cursor_]);
    return svStruct();
}

// Holds the three lists in walk order: children, the type's own list, then leafs. A null node
// leaves all three null.
svLinkIterator::svLinkIterator(SD_Struct* node)
    : lists_{node ? node->children : nullptr, node ? SD_node_type_list(node) : nullptr,
             node ? node->leafs : nullptr}
{
}

svLink svLinkIterator::first()
{
    cursor_ = -1;
    phase_ = 0;
    return next();
}

svLink svLinkIterator::next()
{
    static const int kinds[3] = {SV_LINK_CHILDREN, SV_LINK_TYPE, SV_LINK_LEAFS};
    // Walks the lists in phase order and labels each name with its list's kind. A null or finished
    // list moves on to the next phase with the cursor reset, and after the leafs an empty link is
    // returned.
    while (phase_ < 3) {
        const SD_NameList* list = lists_[phase_];
        while (list && ++cursor_ < list->used) {
            if (SD_NameEntry* entry = list->slots[cursor_])
                return svLink{entry->name, kinds[phase_]};
        }
        ++phase_;
        cursor_ = -1;
    }
    return svLink{};
}

SD_NameList* svLinkIterator::list(int kind) const
{
    switch (kind) {
    case 2:
    case 4:
    case 8:
    case 256:
    case SV_LINK_TYPE:
        return lists_[1];
    case SV_LINK_LEAFS:
        return lists_[2];
    default:
        return lists_[0];
    }
}

// The name is copied, so the caller's string need not outlive the iterator; a null name becomes
// "".
svNodeKeyIterator::svNodeKeyIterator(SD_KeySequence* seq, const char* name) : seq_(seq), name_(name ? name : "") {}

SD_Struct* svNodeKeyIterator::first()
{
    cursor_ = -1;
    return next();
}

SD_Struct* svNodeKeyIterator::next()
{
    if (!seq_)
        return nullptr;
    while (++cursor_ < seq_->count) {
        SD_Key* key = seq_->keys[cursor_];
        // Empty key slots are skipped and do not end the walk.
        if (!key)
            continue;
        // A key without a scene counts as lacking the node and also ends the walk.
        SD_Struct* node = key->scene ? SD_nodes_find(key->scene->model, name_.c_str()) : nullptr;
        if (!node)
            cursor_ = seq_->count; // stop at the first key that lacks it
        return node;
    }
    return nullptr;
}
