// Figure nodes: constructors, the header and the child list.
#include "installation/figure_internal.h"
#include "installation/figure_key.h"

#include "runtime/memory.h"
#include "runtime/mesh_import.h"

#include <cstring>

namespace {

// Maps each listed kind to its name both ways; a kind not listed prints as "UNDEFINED" and a name
// not listed parses as 0.
const struct {
    int kind;
    const char* name;
} kKindNames[] = {
    {FIG_CORE, "CORE"},       {FIG_TSF, "TSF"},       {FIG_JOINT, "JOINT"},
    {FIG_DISPLAY, "DISPLAY"}, {FIG_GEOM, "GEOM"},     {FIG_TRACKER, "TRACKER"},
    {FIG_CAMERA, "CAMERA"},   {FIG_KEY, "KEY"},       {FIG_KEYSEQ, "KEYSEQ"},
};

void transform_init(FIG_Transform* t)
{
    for (float* m : {t->local, t->local_inverse, t->world, t->world_inverse, t->rest, t->rest_inverse,
                     t->rest_world, t->rest_world_inverse})
        M4_copy(m, M4_identity);
    t->flag = 1;
}

void joint_init(FIG_JointBlock* j)
{
    // Limits start at plus and minus pi.
    j->min = -3.14159265358979323846f;
    j->max = 3.14159265358979323846f;
    j->enabled = 1;
    j->raw_high_a = 254;
    j->raw_high_b = 254;
    M4_copy(j->dof, M4_identity);
    M4_copy(j->dof_inverse, M4_identity);
}

void tracker_init(FIG_TrackerBlock* t)
{
    for (float* m : {t->placed, t->placed_inverse, t->spare_a, t->spare_b, t->sensor, t->spare_c})
        M4_copy(m, M4_identity);
}

// The blocks after the header; 0 when memory runs out.
int blocks_init(FIG_Node* node)
{
    // The transform block is set first for the four transform-family kinds, then the kind's own
    // block.
    if (FIG_Transform* t = FIG_transform_of(node))
        transform_init(t);
    switch (node->kind) {
    case FIG_JOINT:
        joint_init(&reinterpret_cast<FIG_Joint*>(node)->joint);
        break;
    case FIG_TRACKER:
        tracker_init(&reinterpret_cast<FIG_Tracker*>(node)->tracker);
        break;
    case FIG_DISPLAY:
        reinterpret_cast<FIG_Display*>(node)->code = FIG_DISPLAY_CODE;
        break;
    case FIG_CAMERA: {
        FIG_CameraBlock& c = reinterpret_cast<FIG_Camera*>(node)->camera;
        c.code = FIG_DISPLAY_CODE;
        c.mode_bit = 1;
        // These names replace the "Undefined" that FIG_node_new_of_kind writes before calling
        // here.
        std::strcpy(node->name, "Camera");
        break;
    }
    case FIG_KEY:
        std::strcpy(node->name, "Key");
        break;
    case FIG_KEYSEQ: {
        FIG_Keyseq* seq = reinterpret_cast<FIG_Keyseq*>(node);
        // The key list starts with count 0 and one spare pointer. On a failure here the caller
        // frees the node, and keyseq_release releases whatever part of the list exists.
        seq->keys = static_cast<FIG_KeyList*>(Mem_calloc(1, sizeof(FIG_KeyList)));
        if (!seq->keys)
            return 0;
        seq->keys->items = static_cast<FIG_Node**>(Mem_calloc(1, sizeof(FIG_Node*)));
        if (!seq->keys->items)
            return 0;
        seq->frames = 100;
        std::strcpy(node->name, "Keyseq");
        break;
    }
    default:
        break;
    }
    return 1;
}

FIG_ChildList* child_list_new()
{
    auto* list = static_cast<FIG_ChildList*>(Mem_calloc(1, sizeof(FIG_ChildList)));
    if (!list)
        return nullptr;
    list->slots = static_cast<FIG_ChildSlot*>(Mem_calloc(1, sizeof(FIG_ChildSlot)));
    if (!list->slots) {
        Mem_free(list);
        return nullptr;
    }
    // A new list counts one empty slot, marked free, so the first attach reuses slot 0 instead of
    // growing.
    list->count = 1;
    list->capacity = 1;
    list->freed = 1;
    return list;
}

void keyseq_release(FIG_Keyseq* seq)
{
    if (seq->keys) {
        // Every key the list holds is deleted with the sequence, and so is the sequence figure:
        // the sequence owns both.
        for (int32_t i = 0; i < seq->keys->count; ++i)
            FIG_node_delete(seq->keys->items[i]);
        Mem_free(seq->keys->items);
        Mem_free(seq->keys);
        seq->keys = nullptr;
    }
    FIG_node_delete(seq->figure);
    seq->figure = nullptr;
}

// Index of the slot holding child, or -1.
int slot_of(const FIG_Node* parent, const FIG_Node* child)
{
    const FIG_ChildList* list = parent ? parent->children : nullptr;
    if (!list)
        return -1;
    // Linear search; -1 for a null parent, no child list, or a child in no slot.
    for (int32_t i = 0; i < list->count; ++i)
        if (list->slots[i].child == child)
            return i;
    return -1;
}

// The next (step 1) or previous (step -1) slot in use after index, wrapping.
FIG_Node* sibling(FIG_Node* node, int step)
{
    FIG_Node* parent = node ? node->parent : nullptr;
    const int at = slot_of(parent, node);
    // A node without a parent slot is its own sibling.
    if (at < 0)
        return node;
    const FIG_ChildList* list = parent->children;
    // Only count - 1 other slots are tried; when none is in use the node itself is returned.
    for (int32_t k = 1; k < list->count; ++k) {
        // The double modulo keeps the index in range for step -1: count 4, at 0, k 1 gives (-1 % 4
        // + 4) % 4 = 3.
        const int32_t i = ((at + step * k) % list->count + list->count) % list->count;
        if (list->slots[i].child)
            return list->slots[i].child;
    }
    return node;
}

} // namespace

size_t FIG_record_size(int kind)
{
    switch (kind) {
    case FIG_TSF: return sizeof(FIG_Tsf);
    case FIG_JOINT: return sizeof(FIG_Joint);
    case FIG_DISPLAY: return sizeof(FIG_Display);
    case FIG_CAMERA: return sizeof(FIG_Camera);
    case FIG_KEY: return sizeof(FIG_Key);
    case FIG_KEYSEQ: return sizeof(FIG_Keyseq);
    case FIG_GEOM: return sizeof(FIG_Geom);
    case FIG_TRACKER: return sizeof(FIG_Tracker);
    default: return sizeof(FIG_Node);
    }
}

FIG_Node* FIG_node_new_of_kind(int kind)
{
    auto* node = static_cast<FIG_Node*>(Mem_calloc(1, FIG_record_size(kind)));
    if (!node)
        return nullptr;
    node->kind = kind;
    std::strcpy(node->name, "Undefined");
    node->children = child_list_new();
    // Either failure is cleaned up by FIG_node_free, which accepts a node whose child list is
    // null.
    if (!node->children || !blocks_init(node)) {
        FIG_node_free(node);
        return nullptr;
    }
    return node;
}

FIG_Node* FIG_core_new() { return FIG_node_new_of_kind(FIG_CORE); }
FIG_Node* FIG_tsf_new() { return FIG_node_new_of_kind(FIG_TSF); }
FIG_Node* FIG_joint_new() { return FIG_node_new_of_kind(FIG_JOINT); }
FIG_Node* FIG_display_new() { return FIG_node_new_of_kind(FIG_DISPLAY); }
FIG_Node* FIG_camera_new() { return FIG_node_new_of_kind(FIG_CAMERA); }
FIG_Node* FIG_geom_new() { return FIG_node_new_of_kind(FIG_GEOM); }
FIG_Node* FIG_tracker_new() { return FIG_node_new_of_kind(FIG_TRACKER); }

void FIG_node_free(FIG_Node* node)
{
    if (!node)
        return;
    // Only this record, its child list and the data its kind owns are freed; the children are
    // neither freed nor detached, and the parent's slot still points here.
    if (node->children) {
        Mem_free(node->children->slots);
        Mem_free(node->children);
    }
    if (node->kind == FIG_JOINT)
        FIG_track_free(reinterpret_cast<FIG_Joint*>(node)->joint.track);
    else if (node->kind == FIG_GEOM)
        Import_destroy(reinterpret_cast<FIG_Geom*>(node)->geom.mesh);
    else if (node->kind == FIG_KEYSEQ)
        keyseq_release(reinterpret_cast<FIG_Keyseq*>(node));
    Mem_free(node);
}

// ------------------------------------------------------------------ header

int FIG_node_type(const FIG_Node* node)
{
    return node ? node->kind : 0;
}

int FIG_node_type_set(FIG_Node* node, int kind)
{
    if (!node)
        return 0;
    // Setting the same kind always succeeds, whatever its layout.
    if (kind == node->kind)
        return 1;
    // Only between header-only records: another layout would let the block
    // accessors reach past the record.
    if (FIG_record_size(kind) != sizeof(FIG_Node) || FIG_record_size(node->kind) != sizeof(FIG_Node))
        return 0;
    node->kind = kind;
    return 1;
}

const char* FIG_node_name(const FIG_Node* node)
{
    return node ? node->name : "";
}

int FIG_node_set_name(FIG_Node* node, const char* name)
{
    // A null or empty name is reported as success and the name left as it is. Only the node's
    // field changes; its parent's slot keeps the name copied at attach time.
    if (!node || !name || !*name)
        return 1;
    return FIG_name_copy(node->name, name, FIG_NAME_SIZE);
}

int FIG_node_id(const FIG_Node* node)
{
    return node ? node->id : 0;
}

void FIG_node_id_set(FIG_Node* node, int id)
{
    // Stored in 16 bits, so ids beyond the int16_t range do not survive.
    if (node)
        node->id = static_cast<int16_t>(id);
}

FIG_Node* FIG_node_parent(const FIG_Node* node)
{
    return node ? node->parent : nullptr;
}

void FIG_node_parent_set(FIG_Node* node, FIG_Node* parent)
{
    if (node)
        node->parent = parent;
}

const char* FIG_node_parent_name(const FIG_Node* node)
{
    return node ? node->parent_name : "";
}

int FIG_node_parent_name_set(FIG_Node* node, const char* name)
{
    if (!node)
        return 0;
    if (!name)
        name = "";
    if (!FIG_name_copy(node->parent_name, name, FIG_NAME_SIZE))
        return 0;
    // Returns the bytes written with the terminator: "arm" gives 4, an empty or null name 1, and 0
    // when the name does not fit.
    return static_cast<int>(std::strlen(name)) + 1;
}

int FIG_node_user_value_set(FIG_Node* node, int index, float value)
{
    if (node && index >= 0 && index < FIG_USER_VALUES)
        node->user[index] = value;
    // The index is returned whatever happens, including out of range, so it is no success flag.
    return index;
}

float FIG_node_user_value(const FIG_Node* node, int index)
{
    if (!node || index < 0 || index >= FIG_USER_VALUES)
        return 0.0f;
    return node->user[index];
}

const char* FIG_node_kind_name(const FIG_Node* node)
{
    if (node)
        for (const auto& k : kKindNames)
            if (k.kind == node->kind)
                return k.name;
    return "UNDEFINED";
}

int FIG_node_kind_parse(const char* text)
{
    if (text)
        for (const auto& k : kKindNames)
            if (std::strcmp(text, k.name) == 0)
                return k.kind;
    return 0;
}

int FIG_node_is_kind(const FIG_Node* node, int kind)
{
    if (!node)
        return 0;
    // TSF is asked as a family: JOINT, GEOM and TRACKER nodes count as TSF; other kinds must match
    // exactly.
    if (kind == FIG_TSF)
        return FIG_node_is_tsf(node);
    return node->kind == kind;
}

int FIG_node_is_tsf(const FIG_Node* node)
{
    return FIG_transform_of(node) != nullptr;
}

int FIG_node_is_display(const FIG_Node* node)
{
    return node && node->kind == FIG_DISPLAY;
}

int FIG_name_copy(char* field, const char* text, size_t size)
{
    // Text must be shorter than size so the zero fits: size 8 takes at most 7 characters. memmove
    // allows text to overlap field.
    const size_t length = std::strlen(text);
    if (length >= size)
        return 0;
    std::memmove(field, text, length + 1);
    return 1;
}

// ------------------------------------------------------------------ children

namespace {

int attach(FIG_Node* parent, FIG_Node* child, bool names_checked)
{
    // Refuses null arguments, a parent without a child list, a child that already has a parent,
    // and the parent itself.
    if (!parent || !child || !parent->children || child->parent || child == parent)
        return 0;
    // A node under itself would make the walks endless; only a node with
    // children can be above the parent.
    if (FIG_node_child_count(child) > 0)
        for (const FIG_Node* up = parent; up; up = up->parent)
            if (up == child)
                return 0;
    FIG_ChildList* list = parent->children;
    int32_t free_slot = -1;
    // The new-name variant skips the scan when no slot is free and goes straight to appending.
    if (!names_checked || list->freed > 0)
        for (int32_t i = 0; i < list->count; ++i) {
            const FIG_ChildSlot& slot = list->slots[i];
            // The plain variant refuses a child whose name matches a live sibling.
            if (!names_checked && slot.child && std::strcmp(slot.child->name, child->name) == 0)
                return 0;
            // A reusable slot has neither a child nor a name; the new-name variant takes the first
            // one and stops.
            if (free_slot < 0 && !slot.child && !slot.name[0]) {
                free_slot = i;
                if (names_checked)
                    break;
            }
        }
    if (free_slot >= 0) {
        // freed counts the reusable slots; detach raises it and a new list starts it at 1.
        --list->freed;
    } else {
        if (list->count == list->capacity) {
            // Capacity doubles, 1, 2, 4, 8, so appends stay cheap.
            const int32_t capacity = list->capacity < 1 ? 1 : 2 * list->capacity;
            auto* grown = static_cast<FIG_ChildSlot*>(Mem_realloc(list->slots, sizeof(FIG_ChildSlot) * capacity));
            if (!grown)
                return 0;
            list->slots = grown;
            list->capacity = capacity;
        }
        free_slot = list->count++;
    }
    FIG_ChildSlot& slot = list->slots[free_slot];
    slot.child = child;
    // The slot keeps its own copy of the child's name and the child copies its parent's name;
    // later renames do not update either copy.
    std::memcpy(slot.name, child->name, FIG_NAME_SIZE);
    std::memcpy(child->parent_name, parent->name, FIG_NAME_SIZE);
    child->parent = parent;
    return 1;
}

} // namespace

int FIG_node_add_child(FIG_Node* parent, FIG_Node* child)
{
    return attach(parent, child, false);
}

int FIG_node_add_child_new_name(FIG_Node* parent, FIG_Node* child)
{
    return attach(parent, child, true);
}

void FIG_node_detach(FIG_Node* node)
{
    const int at = slot_of(node ? node->parent : nullptr, node);
    if (at >= 0) {
        FIG_ChildSlot& slot = node->parent->children->slots[at];
        slot.child = nullptr;
        // Clearing the name marks the slot free for attach and drops it from child_count.
        slot.name[0] = '\0';
        ++node->parent->children->freed;
    }
    // The parent link is cleared even when no slot held the node.
    if (node)
        node->parent = nullptr;
}

FIG_Node* FIG_node_first_child(FIG_Node* node)
{
    if (!node || !node->children)
        return nullptr;
    // Each child list has one cursor, so two loops over the same node's children interfere.
    node->children->cursor = 0;
    return FIG_node_next_child(node);
}

FIG_Node* FIG_node_next_child(FIG_Node* node)
{
    if (!node || !node->children)
        return nullptr;
    FIG_ChildList* list = node->children;
    while (list->cursor >= 0 && list->cursor < list->count) {
        FIG_Node* child = list->slots[list->cursor++].child;
        if (child)
            return child;
    }
    return nullptr;
}

int FIG_node_child_count(const FIG_Node* node)
{
    if (!node || !node->children)
        return 0;
    int n = 0;
    for (int32_t i = 0; i < node->children->count; ++i)
        n += node->children->slots[i].name[0] != '\0';
    return n;
}

FIG_Node* FIG_node_next_sibling(FIG_Node* node)
{
    return sibling(node, 1);
}

FIG_Node* FIG_node_prev_sibling(FIG_Node* node)
{
    return sibling(node, -1);
}

FIG_Node* FIG_node_tsf_ancestor(const FIG_Node* node)
{
    // Starts at the parent, so the node itself is never returned even when it is a transform.
    for (FIG_Node* up = node ? node->parent : nullptr; up; up = up->parent)
        if (FIG_node_is_tsf(up))
            return up;
    return nullptr;
}
