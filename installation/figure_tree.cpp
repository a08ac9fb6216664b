// Whole figure trees: deleting, cloning, copying, lookups and the matrix
// walks that hand each node's world down to its children.
#include "installation/figure_internal.h"
#include "installation/figure_walk.h"
#include "report/report.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Reports the node's kind and name. A clone reports only nodes of a kind it cannot copy; a copy
// reports every mismatch.
void copy_error(const FIG_Node* node)
{
    Report_err("error copying %s-node '%s' !!!\n", FIG_node_kind_name(node), node->name);
}

// A node of any other kind stops the whole clone or copy.
int copyable(const FIG_Node* node)
{
    switch (node->kind) {
    case FIG_CORE:
    case FIG_TSF:
    case FIG_JOINT:
    case FIG_DISPLAY:
    case FIG_CAMERA:
    case FIG_GEOM:
    case FIG_TRACKER:
        return 1;
    default:
        return 0;
    }
}

// The header fields a copy takes: all but the links.
void header_copy(FIG_Node* dst, const FIG_Node* src)
{
    // The full fixed-size buffers are copied, terminator included. The id is copied as well, so a
    // clone has its source's id.
    std::memcpy(dst->name, src->name, FIG_NAME_SIZE);
    dst->id = src->id;
    std::memcpy(dst->parent_name, src->parent_name, FIG_NAME_SIZE);
    std::memcpy(dst->user, src->user, sizeof dst->user);
}

// The kind blocks from src onto dst of the same kind; the destination keeps
// its own track, view, file and mesh.
void blocks_copy(FIG_Node* dst, const FIG_Node* src)
{
    // The transform is copied apart from the else-if chain below, so a node with a transform and a
    // kind block gets both. Callers must pass nodes of the same kind, since each source block is
    // read without a check.
    if (FIG_Transform* t = FIG_transform_of(dst))
        *t = *FIG_transform_of(src);
    if (FIG_JointBlock* j = FIG_joint_of(dst)) {
        // The destination keeps its own value track: its pointer is saved, then restored after the
        // whole block is assigned.
        FIG_ValueTrack* track = j->track;
        *j = *FIG_joint_of(src);
        j->track = track;
    } else if (FIG_GeomBlock* g = FIG_geom_of(dst)) {
        // Only the value is taken; file and mesh stay the destination's own.
        g->value = FIG_geom_of(src)->value;
    } else if (FIG_TrackerBlock* t = FIG_tracker_of(dst)) {
        *t = *FIG_tracker_of(src);
    } else if (FIG_CameraBlock* c = FIG_camera_of(dst)) {
        const int32_t code = c->code;
        GLKamera* view = c->view;
        *c = *FIG_camera_of(src);
        c->code = code;
        c->view = view;
    } else if (dst->kind == FIG_DISPLAY) {
        // A display takes only its code.
        reinterpret_cast<FIG_Display*>(dst)->code = reinterpret_cast<const FIG_Display*>(src)->code;
    }
}

// One new node like src, without links, track, view or mesh; a geometry
// opens its own mesh from its file.
FIG_Node* clone_one(const FIG_Node* src)
{
    // A new record of the source's kind meets the same-kind rule of blocks_copy.
    FIG_Node* copy = FIG_node_new_of_kind(src->kind);
    if (!copy)
        return nullptr;
    header_copy(copy, src);
    blocks_copy(copy, src);
    // Unlike blocks_copy, a clone takes the source's camera code, and opened is cleared so that
    // the clone's view starts unopened.
    if (FIG_CameraBlock* c = FIG_camera_of(copy)) {
        c->code = FIG_camera_of(src)->code;
        c->opened = 0;
    }
    if (FIG_GeomBlock* g = FIG_geom_of(copy)) {
        std::memcpy(g->file, FIG_geom_of(src)->file, FIG_FILE_SIZE);
        // An empty file name leaves the clone without a mesh.
        if (g->file[0])
            FIG_geom_open(copy, g->file);
    }
    return copy;
}

// Empty slots are left out, and the rest come in slot order.
std::vector<FIG_Node*> children_of(const FIG_Node* node)
{
    std::vector<FIG_Node*> out;
    if (node->children)
        for (int32_t i = 0; i < node->children->count; ++i)
            if (FIG_Node* child = node->children->slots[i].child)
                out.push_back(child);
    return out;
}

// World composes local matrices into world. Rest composes rest matrices into rest_world. RestPosed
// composes local matrices into rest_world.
enum class Compose { World, Rest, RestPosed };

// Walks the subtree handing each transform-family node's composed matrix
// pair down to its children; other nodes hand down what they received.
void compose_walk(FIG_Node* root, Compose mode)
{
    if (!root)
        return;
    // The start is the pair of the transform node that FIG_node_tsf_ancestor returns for root, or
    // the identity when there is none.
    const FIG_Transform* a = FIG_transform_of(FIG_node_tsf_ancestor(root));
    const float* start = M4_identity;
    const float* start_inverse = M4_identity;
    if (a) {
        start = mode == Compose::World ? a->world : a->rest_world;
        start_inverse = mode == Compose::World ? a->world_inverse : a->rest_world_inverse;
    }
    struct Frame {
        FIG_Node* node;
        const float* above;
        const float* above_inverse;
    };
    // The frames hold pointers into the nodes' own matrices. The walk changes no links, so the
    // pointers stay valid.
    std::vector<Frame> stack {{root, start, start_inverse}};
    while (!stack.empty()) {
        Frame f = stack.back();
        stack.pop_back();
        if (FIG_Transform* t = FIG_transform_of(f.node)) {
            const float* own = t->rest;
            const float* own_inverse = t->rest_inverse;
            // Both World and RestPosed rebuild the local pair first; Rest uses the stored rest
            // pair.
            if (mode != Compose::Rest) {
                FIG_node_local_update(f.node);
                own = t->local;
                own_inverse = t->local_inverse;
            }
            float* out = mode == Compose::World ? t->world : t->rest_world;
            float* out_inverse = mode == Compose::World ? t->world_inverse : t->rest_world_inverse;
            M4_mult(out, f.above, own);
            // The inverse composes in reverse order, since the inverse of A·B is the inverse of B
            // times the inverse of A, so no matrix is inverted during the walk.
            M4_mult(out_inverse, own_inverse, f.above_inverse);
            f.above = out;
            f.above_inverse = out_inverse;
        }
        const std::vector<FIG_Node*> children = children_of(f.node);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({*it, f.above, f.above_inverse});
    }
}

template <typename Fn>
void each_joint(FIG_Node* root, Fn fn)
{
    FIG_walk(root, [&](FIG_Node* node) {
        if (node->kind == FIG_JOINT)
            fn(node);
    });
}

} // namespace

// Every node is collected before any is freed, because freeing would lose the child links needed
// to reach the rest of the subtree.
void FIG_node_delete(FIG_Node* node)
{
    if (!node)
        return;
    std::vector<FIG_Node*> nodes;
    FIG_walk(node, [&](FIG_Node* n) { nodes.push_back(n); });
    FIG_node_detach(node);
    // Reverse pre-order frees every child before its parent.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        FIG_node_free(*it);
}

FIG_Node* FIG_node_clone(FIG_Node* node, FIG_Node* parent)
{
    if (!node)
        return nullptr;
    FIG_Node* top = nullptr;
    std::vector<std::pair<FIG_Node*, FIG_Node*>> stack {{node, nullptr}}; // (source, copy's parent)
    while (!stack.empty()) {
        auto [src, above] = stack.back();
        stack.pop_back();
        FIG_Node* copy = copyable(src) ? clone_one(src) : nullptr;
        // On failure, the unattached copy is freed on its own and everything built under top is
        // deleted. parent has not been touched yet.
        if (!copy || (above && !FIG_node_add_child(above, copy))) {
            if (!copyable(src))
                copy_error(src);
            FIG_node_free(copy);
            FIG_node_delete(top);
            return nullptr;
        }
        // The first node popped is the source itself, so its copy becomes top.
        if (!top)
            top = copy;
        const std::vector<FIG_Node*> children = children_of(src);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({*it, copy});
    }
    if (parent)
        FIG_node_add_child(parent, top);
    return top;
}

FIG_Node* FIG_tree_copy(FIG_Node* node)
{
    // The copy is not attached to any parent.
    return FIG_node_clone(node, nullptr);
}

// Overwrites dst's subtree in place. Both trees must have the same shape: the same kinds, and the
// same child counts at every node, paired in slot order.
FIG_Node* FIG_node_copy(FIG_Node* dst, FIG_Node* src)
{
    if (!dst || !src)
        return nullptr;
    std::vector<std::pair<FIG_Node*, FIG_Node*>> stack {{dst, src}};
    while (!stack.empty()) {
        auto [to, from] = stack.back();
        stack.pop_back();
        // Blocks of another kind would not fit the destination's record.
        if (!copyable(from) || to->kind != from->kind) {
            copy_error(from);
            return nullptr;
        }
        header_copy(to, from);
        blocks_copy(to, from);
        const std::vector<FIG_Node*> to_children = children_of(to);
        const std::vector<FIG_Node*> from_children = children_of(from);
        // Nodes already visited in pre-order keep the values they were given.
        if (to_children.size() != from_children.size()) {
            copy_error(from);
            return nullptr;
        }
        for (size_t i = from_children.size(); i-- > 0;)
            stack.push_back({to_children[i], from_children[i]});
    }
    return dst;
}

FIG_Node* FIG_find_by_name(FIG_Node* node, const char* name)
{
    if (!name)
        return nullptr;
    // Returns the first match in pre-order; a null name gives null.
    return FIG_walk_until(node, [&](FIG_Node* n) { return std::strcmp(n->name, name) == 0; });
}

FIG_Node* FIG_find_by_id(FIG_Node* node, int id)
{
    return FIG_walk_until(node, [&](FIG_Node* n) { return n->id == id; });
}

void FIG_tree_update_matrices(FIG_Node* node)
{
    compose_walk(node, Compose::World);
}

void FIG_tree_update_rest(FIG_Node* node)
{
    compose_walk(node, Compose::Rest);
}

void FIG_tree_update_rest_posed(FIG_Node* node)
{
    compose_walk(node, Compose::RestPosed);
}

void FIG_tree_reset_joints(FIG_Node* node)
{
    each_joint(node, FIG_joint_reset);
}

void FIG_tree_joints_to_min(FIG_Node* node)
{
    each_joint(node, FIG_joint_to_min);
}

void FIG_tree_joints_to_max(FIG_Node* node)
{
    each_joint(node, FIG_joint_to_max);
}

void FIG_tree_scale_lengths(FIG_Node* node, double factor)
{
    // Every node is passed, whatever its kind.
    FIG_walk(node, [&](FIG_Node* n) { FIG_tsf_length_scale(n, factor); });
}
