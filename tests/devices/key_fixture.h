#pragma once
// Key sequences built from (time, node names) descriptions for the key,
// history and edit tests.
#include "model/key.h"
#include "tests/devices/node_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace sylvo_test {

// A key at time t whose scene holds "Root" and Simple nodes of those names
// (each of another type when written "Type:Name").
inline SD_Key* make_key(float t, const std::vector<std::string>& names)
{
    SD_Scene* scene = SD_scene_new();
    SD_scene_add_root(scene);
    for (const std::string& n : names) {
        const size_t colon = n.find(':');
        if (colon == std::string::npos)
            add_node(scene, n);
        else
            add_node(scene, n.substr(colon + 1), {}, n.substr(0, colon).c_str());
    }
    SD_Key* key = SD_key_new();
    key->time = t;
    SD_key_set_scene(key, scene);
    SD_scene_free(scene);
    return key;
}

// A sequence of keys at those times, all holding the same nodes.
inline SD_KeySequence* make_seq(const std::vector<float>& times, const std::vector<std::string>& names = {})
{
    SD_KeySequence* seq = SD_keyseq_new();
    for (float t : times)
        SD_keyseq_add_key(seq, make_key(t, names));
    return seq;
}

inline SD_Struct* node_in(const SD_KeySequence* seq, int key, const char* name)
{
    SD_Key* k = SD_keyseq_key_at(seq, key);
    return k ? SD_scene_find_node(k->scene, name) : nullptr;
}

// The sorted node names of a key.
inline std::vector<std::string> sorted_names(const SD_Key* key)
{
    std::vector<std::string> names = node_names(key->scene->model);
    std::sort(names.begin(), names.end());
    return names;
}

struct SeqDeleter {
    void operator()(SD_KeySequence* s) const { SD_keyseq_free(s); }
};
struct KeyDeleter {
    void operator()(SD_Key* k) const { SD_key_free(k); }
};

} // namespace sylvo_test
