#pragma once
// Fuzz body of the figure file reader, shared by the libFuzzer target and
// the corpus replay test. The input is a figure file, read in the middle of
// another read. What reads is posed, written, read again and checked for
// numbers a joint cannot hold.
#include "fuzz/fuzz_scratch.h"
#include "installation/figure_file.h"
#include "installation/figure_key.h"
#include "runtime/text_reader.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace figure_file_fuzz {

using fuzz_scratch::check;

// Poses every figure of what was read and checks its matrices.
inline void check_figure(FIG_Node* figure)
{
    FIG_tree_update_matrices(figure);
    FIG_tree_update_rest(figure);
    std::vector<FIG_Node*> stack {figure};
    while (!stack.empty()) {
        FIG_Node* n = stack.back();
        stack.pop_back();
        if (!n)
            continue;
        if (const float* world = FIG_node_world_matrix(n))
            for (int k = 0; k < 16; ++k)
                check(std::isfinite(world[k]));
        check(std::isfinite(FIG_joint_value(n)));
        for (int32_t i = 0; i < n->children->count; ++i)
            stack.push_back(n->children->slots[i].child);
    }
}

inline void check_result(FIG_Node* node)
{
    if (FIG_node_type(node) != FIG_KEYSEQ) {
        check_figure(node);
        return;
    }
    for (FIG_Node* key = FIG_keyseq_first_key(node); key; key = FIG_keyseq_next_key(node))
        check_figure(FIG_key_figure(key));
    FIG_keyseq_frames_set(node, 5);
    if (SD_figure_joint_values(node)) {
        FIG_keyseq_apply_frame(node, 2, nullptr);
        check_figure(FIG_keyseq_figure(node));
    }
}

} // namespace figure_file_fuzz

inline int figure_file_fuzz_one(const uint8_t* data, size_t size)
{
    using namespace figure_file_fuzz;
    const std::string in = fuzz_scratch::path("figure");
    const std::string out = fuzz_scratch::path("figure-out");
    if (!fuzz_scratch::write(in, data, size))
        return 0;
    // The outer read must go on where it was.
    check(Text_string_open("outer words\n\n") == 1);
    check(std::strcmp(Text_word_get(), "outer") == 0);
    FIG_Node* node = SD_figure_load(in.c_str());
    check(std::strcmp(Text_word_peek(), "words") == 0);
    Text_string_close();
    if (node) {
        check_result(node);
        check(SD_figure_write(node, out.c_str()) == 1);
        FIG_Node* back = SD_figure_load(out.c_str());
        check(back != nullptr || FIG_node_type(node) == FIG_CAMERA); // a camera writes no block
        FIG_node_delete(back);
        FIG_node_delete(node);
        std::remove(out.c_str());
    }
    std::remove(in.c_str());
    return 0;
}
