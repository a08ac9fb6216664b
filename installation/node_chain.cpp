/*
 * Maps each node name to the struct whose children list or type list holds it, then walks that
 * parent chain upward to total the repeat counts above a node. SD_parent_index_build must run
 * before SD_parent_index_find or SD_repeat_chain read the index. The keys are string_views onto
 * the entries' names, so those names must stay alive and unchanged while the index is in use.
 * Every product along the chain goes through SD_count_product, which keeps it within plus or minus
 * 1e6.
 */
#include "installation/node_chain.h"

#include "model/horn_record.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/param_follow.h"
#include "model/script_record.h"
#include "model/value_records.h"

#include <cmath>

namespace {

void index_list(SD_ParentIndex* index, const SD_NameList* list, SD_Struct* parent)
{
    for (int32_t i = 0; list && i < list->used; ++i)
        if (const SD_NameEntry* e = list->slots[i])
            index->parents.emplace(std::string_view(e->name), parent);
}

// A Horn's Segments spread over its Steps; the Segments alone when the
// steps give nothing to divide by.
double horn_now(const SD_Struct* horn)
{
    // Segments of 12 over Steps with begin 2 and end 4 give 12 / 3 = 4. A zero, negative or
    // non-finite step midpoint returns the Segments unchanged.
    const auto* h = static_cast<const SD_Horn*>(horn->type_record);
    const double steps = (h->steps[0].begin + h->steps[0].end) / 2.0;
    return steps > 0.0 && std::isfinite(steps) ? h->segments[0].value / steps : h->segments[0].value;
}

} // namespace

void SD_parent_index_build(SD_ParentIndex* index, const SD_StructTable* model)
{
    index->model = model;
    // Cleared first, so a null model leaves an empty index that finds nothing.
    index->parents.clear();
    if (!model)
        return;
    for (int32_t i = 0; i < model->count; ++i)
        if (SD_Struct* n = model->nodes[i]) {
            index_list(index, n->children, n);
            // Both a node's children list and its type list name nodes that have it as parent.
            index_list(index, SD_node_type_list(n), n);
        }
}

SD_Struct* SD_parent_index_find(const SD_ParentIndex* index, const SD_Struct* node)
{
    if (!index || !node)
        return nullptr;
    const auto it = index->parents.find(std::string_view(node->name));
    if (it == index->parents.end())
        return nullptr;
    // A node naming itself is not its own parent: the table search knows the rest.
    return it->second != node ? it->second : SD_nodes_find_parent(index->model, node);
}

const FValue* SD_node_repeat_count(const SD_Struct* node)
{
    if (!node || !node->type_record)
        return nullptr;
    switch (node->type_code) {
    // Each repeating type keeps its count in a different FValue; any other type gives nullptr.
    case SD_TYPE_HORN: return &static_cast<const SD_Horn*>(node->type_record)->segments[0];
    case SD_TYPE_HYDRA: return &static_cast<const SD_Hydra*>(node->type_record)->number[0];
    case SD_TYPE_WREATH: return &static_cast<const SD_Wreath*>(node->type_record)->number[0];
    case SD_TYPE_PHIBALL: return &static_cast<const SD_PhiBall*>(node->type_record)->number[0];
    case SD_TYPE_SCRIPT: return &static_cast<const SD_Script*>(node->type_record)->number[0];
    default: return nullptr;
    }
}

bool SD_node_repeats_children(const SD_Struct* node)
{
    if (!node)
        return false;
    const int t = node->type_code;
    // A Horn is left out here because SD_repeat_chain decides, child by child, whether a Horn
    // repeats it.
    return t == SD_TYPE_HYDRA || t == SD_TYPE_WREATH || t == SD_TYPE_PHIBALL || t == SD_TYPE_SCRIPT;
}

void SD_repeat_chain(const SD_ParentIndex* index, const SD_Struct* node, SD_RepeatChain* out)
{
    *out = SD_RepeatChain {};
    if (!index || !index->model || !node)
        return;
    double largest = 0.0;
    const SD_Struct* child = node;
    // A parent chain that goes round a cycle is walked once around at most.
    for (int32_t step = 0; step < index->model->count; ++step) {
        SD_Struct* at = SD_parent_index_find(index, child);
        if (!at)
            break;
        const FValue* count = SD_node_repeat_count(at);
        // every takes each ancestor's count, whether or not that ancestor repeats this child.
        if (count)
            out->every = SD_count_product(out->every, count->value);
        // A Horn repeats the child only when the child is not in the Horn's children list, such as
        // a child reached through its type list.
        const bool horn_repeats = at->type_code == SD_TYPE_HORN && !SD_namelist_contains(at->children, child->name);
        if (count && (SD_node_repeats_children(at) || horn_repeats)) {
            // A Wreath rests at its current count and other types at the FValue's base value; a
            // Horn's current count is its Segments over Steps.
            const double rest = at->type_code == SD_TYPE_WREATH ? count->value : SD_fvalue_base_value(count);
            const double now = at->type_code == SD_TYPE_HORN ? horn_now(at) : count->value;
            out->resting = SD_count_product(out->resting, rest);
            out->current = SD_count_product(out->current, now);
            // The first repeating ancestor is kept until a farther one has a strictly larger
            // resting count, so ties keep the nearer one.
            if (!out->multiplied || rest > largest) {
                out->ancestor = at;
                largest = rest;
            }
            out->multiplied = true;
        }
        child = at;
    }
}

int SD_count_product(int product, double factor)
{
    // A product that overflows to infinity clamps to plus or minus 1e6, and NaN gives 0. The cast
    // truncates toward zero, so 3 times 2.5 gives 7.
    const double p = static_cast<double>(product) * factor;
    if (std::isnan(p))
        return 0;
    constexpr double kLimit = 1e6;
    return static_cast<int>(p > kLimit ? kLimit : p < -kLimit ? -kLimit : p);
}
