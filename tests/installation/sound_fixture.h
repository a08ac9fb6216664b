#pragma once
// Shared by the tests of the installation's sound outputs (MIDI output and
// the sound-installation link): a scratch directory as the current directory
// (both read their dot-files there), a scene whose nodes feed the Sound Info
// device, and both outputs back at their start around every test.
#include "devices/device.h"
#include "devices/filter.h"
#include "devices/mapping.h"
#include "devices/mapping_eval.h"
#include "devices/mutation.h"
#include "devices/node_records.h"
#include "generate/camera_autofit.h"
#include "generate/entry_stubs.h"
#include "installation/midi_out.h"
#include "installation/sound_link.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/param_follow.h"
#include "tests/installation/figure_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace sound_test {

inline void outputs_reset()
{
    SD_midi_out_reset();
    SD_link_clear();
    SD_installation_entries_set(nullptr);
    SD_device_extensions_set(nullptr);
    SD_mutation_tracker_hook_set(nullptr);
    SD_camera_autofit_reset();
}

class SoundTest : public figure_test::InScratch {
protected:
    void SetUp() override
    {
        figure_test::InScratch::SetUp();
        SD_node_records_install();
        outputs_reset();
        scene = SD_scene_new();
        ASSERT_NE(scene, nullptr);
    }
    void TearDown() override
    {
        outputs_reset();
        SD_scene_free(scene);
        figure_test::InScratch::TearDown();
    }
    SD_StructTable* model() { return scene->model; }
    // A node of the scene, active (mutation state 1) with first factor level.
    SD_Struct* add(const char* type, const char* name, int gene, float level = 1.0f)
    {
        SD_Struct* n = SD_scene_create_node(scene, type, name);
        EXPECT_NE(n, nullptr) << name;
        if (!n)
            return nullptr;
        n->gene_id = static_cast<int16_t>(gene);
        n->mutation->state = 1;
        n->mutation->level = level;
        return n;
    }
    // A Sound Info filter (map 0: it hears the follower's position) on a
    // mapped parameter; label "" takes the parameter's own name.
    SD_Filter* sound_info(SD_Struct* n, const char* access, const char* label)
    {
        SD_Access* e = SD_mapping_find_access(n->mapping, access);
        EXPECT_NE(e, nullptr) << access;
        if (!e)
            return nullptr;
        if (!e->filters)
            e->filters = SD_filterlist_new();
        SD_Filter* f = SD_filterlist_add(e->filters);
        f->Device = SD_DEVICE_SOUND_INFO;
        std::snprintf(f->SoundInfo, sizeof f->SoundInfo, "%s", label);
        return f;
    }
    // Puts a float parameter's follower at t, with its rest and amplitude.
    void at(SD_Struct* n, const char* access, float t, float rest = 0.5f, float amplitude = 0.5f)
    {
        FValue* v = SD_access_fvalue_addr(n, SD_mapping_find_access(n->mapping, access));
        ASSERT_NE(v, nullptr) << access;
        v->follower.ref_base = rest;
        v->follower.base = rest;
        v->follower.offset = t - rest;
        v->follower.random = amplitude;
    }
    std::string file(const std::string& name, const std::string& text) { return InScratch::file(name, text); }

    SD_Scene* scene = nullptr;
};

} // namespace sound_test
