#pragma once
// A puppet of resolution 1 made in a scratch directory that holds its
// geometry (tetrahedra), as an installation would have it; the directory
// is gone again when the puppet is returned.
#include "installation/puppet.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

inline FIG_Node* puppet_in_scratch(int with_trackers)
{
    static const char* const parts[] = {
        "head.obj",        "hip.obj",         "wrist.obj",   "l_arm_upper.obj", "l_arm_lower.obj",
        "l_hand.obj",      "l_leg_upper.obj", "l_leg_lower.obj", "l_foot.obj", "r_arm_upper.obj",
        "r_arm_lower.obj", "r_hand.obj",      "r_leg_upper.obj", "r_leg_lower.obj", "r_foot.obj"};
    char templ[] = "/tmp/sylvo-puppet-bench-XXXXXX";
    const char* dir = mkdtemp(templ);
    if (!dir)
        return nullptr;
    const std::filesystem::path geometry = std::filesystem::path(dir) / "puppet_low_res";
    std::filesystem::create_directory(geometry);
    for (const char* name : parts)
        if (FILE* f = std::fopen((geometry / name).c_str(), "w")) {
            std::fputs("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n", f);
            std::fclose(f);
        }
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    FIG_Node* puppet = puppet_create(1, with_trackers);
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
    return puppet;
}
