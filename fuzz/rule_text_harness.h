#pragma once
// Compiles arbitrary text as a node's rule text, dispatches a collision to
// the node and counts its timers down, then frees it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "devices/node_records.h"
#include "devices/quality.h"
#include "devices/rules.h"
#include "model/node.h"

inline int rule_text_fuzz_one(const uint8_t* data, size_t size)
{
    SD_node_records_install();
    // The first byte picks the kind, so every catalogue is reached.
    static const char* const kinds[] = {"Horn", "Tree", "Leaf", "PhiBall", "Hydra", "Camera", "HyperPatch", "Simple"};
    const char* kind = size ? kinds[data[0] % 8] : "Horn";
    SD_Struct* node = SD_node_create(kind, "fuzz");
    if (!node)
        return 0;
    node->quality->qualities = SD_qualitylist_new();
    SD_qualitylist_get(node->quality->qualities, "Happy");
    SD_qualitylist_get(node->quality->qualities, "~Happy");
    std::string text(reinterpret_cast<const char*>(data), size);
    SD_node_set_script(node, text.c_str());
    SD_rules_parse_node(node);
    SD_CollisionEvent ev{"Collision", {0.0f, 1.0f, 0.0f}, 0.5f, nullptr};
    SD_collision_dispatch(node, &ev);
    for (int i = 0; i < 3; ++i)
        SD_timers_tick(node->quality->timers, node);
    SD_Struct* copy = SD_node_copy(node);
    SD_node_free(copy);
    SD_node_free(node);
    return 0;
}
