#pragma once
// What the installation's sound outputs read along a node's parent chain:
// the parent of every node of a model found once a frame (a search of the
// whole table for each node would make a frame quadratic in the node
// count), and how many times the nodes above repeat a node: a Horn's
// Segments, the Number of a Hydra, Wreath, PhiBall or Script component.
//
// The index holds views of the model's name lists: it is valid until the
// model changes, and is built afresh for every frame.
#include "model/param.h"

#include <string_view>
#include <unordered_map>

struct SD_Struct;
struct SD_StructTable;

struct SD_ParentIndex {
    const SD_StructTable* model = nullptr;
    // A child's name to the first node in table order whose Children or
    // type list names it.
    std::unordered_map<std::string_view, SD_Struct*> parents;
};

void SD_parent_index_build(SD_ParentIndex* index, const SD_StructTable* model);
// The node's parent as SD_nodes_find_parent finds it; null at the top.
SD_Struct* SD_parent_index_find(const SD_ParentIndex* index, const SD_Struct* node);

// The parameter that counts a node's repetitions (the first of its pair),
// or null for the other kinds.
const FValue* SD_node_repeat_count(const SD_Struct* node);
// Hydra, Wreath, PhiBall or Script: kinds that repeat all their children.
bool SD_node_repeats_children(const SD_Struct* node);

// The chain above a node.
struct SD_RepeatChain {
    // Repeating ancestors: Hydra, Wreath, PhiBall and Script always, a Horn
    // when it holds the chain's child in its type list (once a segment)
    // rather than among its Children.
    bool multiplied = false;
    SD_Struct* ancestor = nullptr; // the one with the largest resting count, the lowest of equals
    int resting = 1;               // product of their counts at rest (a Wreath's current Number)
    int current = 1;               // product of their counts now (a Horn's Segments per Step)
    // Product of the counts of every counting node above, repeating or not.
    int every = 1;
};
void SD_repeat_chain(const SD_ParentIndex* index, const SD_Struct* node, SD_RepeatChain* out);

// A product of counts, truncated after every factor; kept within +-1e6 (a
// NaN factor gives 0), so that it always fits an int.
int SD_count_product(int product, double factor);
