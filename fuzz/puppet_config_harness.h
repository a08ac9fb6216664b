#pragma once
// Fuzz bodies of the puppet's configuration and calibration readers, shared
// by the libFuzzer targets and the corpus replay tests. The input is the
// file; it is read into a small figure with the names the files use, in the
// middle of another read, and every setting must stay a finite number.
#include "fuzz/fuzz_scratch.h"
#include "installation/compute_settings.h"
#include "installation/puppet.h"
#include "runtime/text_reader.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace puppet_config_fuzz {

using fuzz_scratch::check;

// skel_root holding the joints r_wrist and l_elbow and the tracker
// wrist_tracker; made once.
inline FIG_Node* figure()
{
    static FIG_Node* root = [] {
        FIG_Node* top = FIG_tsf_new();
        FIG_node_set_name(top, "skel_root");
        const char* joints[] = {"r_wrist", "l_elbow"};
        for (const char* name : joints) {
            FIG_Node* j = FIG_joint_new();
            FIG_node_set_name(j, name);
            FIG_node_add_child(top, j);
        }
        FIG_Node* t = FIG_tracker_new();
        FIG_node_set_name(t, "wrist_tracker");
        FIG_node_add_child(top, t);
        return top;
    }();
    return root;
}

inline void check_settings()
{
    const PuppetSettings* s = puppet_settings();
    check(std::isfinite(s->dimension_scale) && std::isfinite(s->range_skel_x_low) &&
          std::isfinite(s->range_skel_x_high));
    for (const float* m : {s->ref_matrix, s->wrist_matrix, s->head_matrix})
        for (int k = 0; k < 16; ++k)
            check(std::isfinite(m[k]));
    check(std::isfinite(s->filter_exponent) && std::isfinite(s->filter_factor));
    for (float v : {s->joint_value_hip_abduct, s->joint_value_wrist_roll, s->init_translation_l_shoulder,
                    s->init_translation_r_shoulder})
        check(std::isfinite(v));
    float eye[3];
    FIG_closed_eye_ellipsoid(eye);
    for (float v : eye)
        check(std::isfinite(v));
}

// Runs read(path) on the input within an outer read, then checks the settings.
template <typename Read>
int one(const char* tag, const uint8_t* data, size_t size, Read read)
{
    fuzz_scratch::read_inside_another(tag, data, size, read);
    check_settings();
    puppet_settings_reset();
    FIG_compute_settings_reset();
    return 0;
}

} // namespace puppet_config_fuzz

inline int puppet_joint_config_fuzz_one(const uint8_t* data, size_t size)
{
    return puppet_config_fuzz::one("puppet-joints", data, size, [](const char* path) {
        return SD_puppet_read_joint_config(puppet_config_fuzz::figure(), path);
    });
}

inline int puppet_tracker_config_fuzz_one(const uint8_t* data, size_t size)
{
    return puppet_config_fuzz::one("puppet-trackers", data, size, [](const char* path) {
        return SD_puppet_read_tracker_config(puppet_config_fuzz::figure(), path);
    });
}

inline int puppet_calibration_fuzz_one(const uint8_t* data, size_t size)
{
    return puppet_config_fuzz::one("puppet-calibration", data, size,
                                   [](const char* path) { return puppet_parse_tracker_calibration(path); });
}
