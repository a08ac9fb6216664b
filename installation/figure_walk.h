#pragma once
// Pre-order walks over a figure tree (the node, then each child's subtree in
// slot order) without recursion, so that a deep tree read from a file cannot
// exhaust the stack, and without the child cursors, so that a walk may run
// inside a caller's loop over the same children.
#include "installation/figure_node.h"

#include <vector>

// Pushes the children of node so that the first child is popped first.
inline void FIG_walk_push_children(std::vector<FIG_Node*>& stack, const FIG_Node* node)
{
    if (!node->children)
        return;
    for (int32_t i = node->children->count - 1; i >= 0; --i)
        if (FIG_Node* child = node->children->slots[i].child)
            stack.push_back(child);
}

// The first node for which stop(node) is true, or null; a visit that
// returns false goes on.
template <typename Fn>
FIG_Node* FIG_walk_until(FIG_Node* root, Fn stop)
{
    if (!root)
        return nullptr;
    std::vector<FIG_Node*> stack {root};
    while (!stack.empty()) {
        FIG_Node* node = stack.back();
        stack.pop_back();
        if (stop(node))
            return node;
        FIG_walk_push_children(stack, node);
    }
    return nullptr;
}

// visit(node) for every node of the subtree.
template <typename Fn>
void FIG_walk(FIG_Node* root, Fn visit)
{
    FIG_walk_until(root, [&](FIG_Node* node) {
        visit(node);
        return false;
    });
}
