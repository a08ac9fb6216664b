/*
 * Tests for the state exchange, which fills value slots keyed by a (type, kind) pair, keeps two
 * name/value tables that change roles at a swap, hands a pair of figures over with a changed flag
 * that clears when read, and holds a tracker position and matrix. SD_exchange_start has to run
 * first: the second test shows that without it writes are dropped and every read gives zero or
 * null. The Publishing fixture builds a scene model and a unit in the global state, so
 * SD_exchange_publish can fill the table from Sound Info filters and the status slots from the
 * unit, the queue bits and the phase clock.
 */
#include "installation/state_exchange.h"

#include "devices/filter.h"
#include "devices/mapping.h"
#include "devices/mapping_eval.h"
#include "devices/node_records.h"
#include "generate/state.h"
#include "installation/figure_node.h"
#include "installation/phase_clock.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/param_follow.h"
#include "model/unit.h"
#include "tests/installation/input_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>

namespace {

using Exchange = input_test::InputTest;

TEST_F(Exchange, SlotsKeepFloatsAndTruncateInts)
{
    // Starting the exchange returns 1 here, and every later test in this file depends on that
    // record existing.
    EXPECT_EQ(SD_exchange_start(), 1);
    // Eight pairs are slots: (1,1), (2,1) and (3,4) keep the float, while (1,2), (1,3), (2,2),
    // (2,3) and (3,2) cut it toward zero, so -1.5 reads -1. Any other pair, such as (0,0) or
    // (1,4), reads 0.
    const struct {
        int type, kind;
        float written, read;
    } cases[] = {
        {1, 1, 2.7f, 2.7f}, {1, 2, 2.7f, 2.0f}, {1, 3, -1.5f, -1.0f}, {2, 1, 0.25f, 0.25f},
        {2, 2, 9.9f, 9.0f}, {2, 3, 3.0f, 3.0f}, {3, 4, 0.5f, 0.5f},   {3, 2, 1.9f, 1.0f},
        {3, 1, 7.0f, 0.0f}, {0, 0, 7.0f, 0.0f}, {4, 2, 7.0f, 0.0f},  {1, 4, 7.0f, 0.0f},
    };
    // Each case writes and then reads the same pair, so a write to a pair that is not a slot must
    // not show up when that pair is read back.
    for (const auto& c : cases) {
        SD_exchange_slot_set(c.type, c.kind, c.written);
        EXPECT_FLOAT_EQ(SD_exchange_slot(c.type, c.kind), c.read) << c.type << " " << c.kind;
    }
    // Other pairs are no slots: writing one changed none of the eight.
    EXPECT_FLOAT_EQ(SD_exchange_slot(1, 1), 2.7f);
    EXPECT_FLOAT_EQ(SD_exchange_slot(3, 2), 1.0f);
}

// No SD_exchange_start here: each call must return quietly and leave nothing behind.
TEST_F(Exchange, WithoutARecordNothingHappensAndEverythingReadsZero)
{
    // The write is dropped, so the read gives 0, not 5.
    SD_exchange_slot_set(1, 1, 5.0f);
    EXPECT_FLOAT_EQ(SD_exchange_slot(1, 1), 0.0f);
    // Append reports 0 because there is no table to append to.
    EXPECT_EQ(SD_exchange_append("a", 1.0f), 0);
    SD_exchange_tables_swap();
    EXPECT_EQ(SD_exchange_table_count(), 0);
    EXPECT_EQ(SD_exchange_table_entry(0), nullptr);
    FIG_Node* a = FIG_tsf_new();
    FIG_Node* b = FIG_tsf_new();
    // With no record the figures are not stored, so the handover has nothing to swap and the flag
    // stays down.
    SD_exchange_figures_set(a, b);
    SD_exchange_figure_handover();
    EXPECT_EQ(SD_exchange_posed_figure(), a); // not swapped
    EXPECT_EQ(SD_exchange_figure_changed(), 0);
    EXPECT_EQ(SD_exchange_shown_figure(), nullptr);
    // Publishing with no record must simply return.
    SD_exchange_publish();
    FIG_node_free(a);
    FIG_node_free(b);
}

// The posed and shown figures swap at each handover; reading the changed flag clears it, so it
// reads 1 once and then 0.
TEST_F(Exchange, HandOverSwapsTheFiguresAndRaisesTheFlagOnce)
{
    SD_exchange_start();
    FIG_Node* a = FIG_tsf_new();
    FIG_Node* b = FIG_tsf_new();
    SD_exchange_figures_set(a, b);
    EXPECT_EQ(SD_exchange_figure_changed(), 0);
    SD_exchange_figure_handover();
    EXPECT_EQ(SD_exchange_posed_figure(), b);
    EXPECT_EQ(SD_exchange_shown_figure(), a);
    EXPECT_EQ(SD_exchange_figure_changed(), 1);
    EXPECT_EQ(SD_exchange_figure_changed(), 0);
    // A second handover swaps back, so b is shown again.
    SD_exchange_figure_handover();
    EXPECT_EQ(SD_exchange_shown_figure(), b);
    // The figure hook needs a posed figure and a subworld.
    SD_exchange_figure_hook(nullptr);
    // Even when given a null subworld, the hook raises the flag, which again reads 1 only once.
    EXPECT_EQ(SD_exchange_figure_changed(), 1);
    EXPECT_EQ(SD_exchange_figure_changed(), 0);
    FIG_node_free(a);
    FIG_node_free(b);
}

// Appends go to the table being written, while count and entry read the other table, so new
// entries appear only after a swap.
TEST_F(Exchange, TablesChangeRolesAtTheSwap)
{
    SD_exchange_start();
    SD_exchange_append("first", 0.5f);
    // A 70-character name is cut to SD_EXCHANGE_NAME_SIZE - 1 characters, which leaves room for
    // the terminator.
    SD_exchange_append(std::string(70, 'n').c_str(), 0.25f);
    EXPECT_EQ(SD_exchange_table_count(), 0); // still being written
    SD_exchange_tables_swap();
    ASSERT_EQ(SD_exchange_table_count(), 2);
    EXPECT_STREQ(SD_exchange_table_entry(0)->name, "first");
    EXPECT_EQ(std::string(SD_exchange_table_entry(1)->name), std::string(SD_EXCHANGE_NAME_SIZE - 1, 'n'));
    SD_exchange_append("second", 1.0f);
    // After the first swap the table being written starts empty, so the second swap shows only
    // "second" and drops the two older entries.
    SD_exchange_tables_swap();
    ASSERT_EQ(SD_exchange_table_count(), 1);
    EXPECT_FLOAT_EQ(SD_exchange_table_entry(0)->value, 1.0f);
}

// Needs no SD_exchange_start: the pose reads as the origin with the identity matrix, where indices
// 0, 5, 10 and 15 (k % 5 == 0) are the diagonal of the 4x4 matrix.
TEST_F(Exchange, TrackerPoseStartsAtTheOriginFacingAhead)
{
    float p[3] = {9, 9, 9}, m[16];
    SD_tracker_position(p);
    SD_tracker_matrix(m);
    for (float v : p)
        EXPECT_EQ(v, 0.0f);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(m[k], k % 5 == 0 ? 1.0f : 0.0f) << k;
    const float q[3] = {1, 2, 3};
    float turned[16];
    for (int k = 0; k < 16; ++k)
        turned[k] = static_cast<float>(k);
    // The setters copy all values in; the spot checks p[2] = 3 and m[7] = 7 show that the whole
    // arrays came through.
    SD_tracker_position_set(q);
    SD_tracker_matrix_set(turned);
    SD_tracker_position(p);
    SD_tracker_matrix(m);
    EXPECT_EQ(p[2], 3.0f);
    EXPECT_EQ(m[7], 7.0f);
}

// A state record with a small model whose nodes feed the Sound Info device.
class Publishing : public Exchange {
protected:
    // The global state is copied before the scene and unit are attached, so TearDown can put back
    // the old pointers before freeing the scene and unit. Node records are installed first so the
    // scene can create "Horn" nodes.
    void SetUp() override
    {
        Exchange::SetUp();
        SD_node_records_install();
        SD_state_create();
        saved = *SD_global;
        scene = SD_scene_new();
        unit = SD_unit_new();
        SD_global->model = scene->model;
        SD_global->unit = unit;
        SD_phaseclock_init();
        SD_option_set_figure(0);
    }
    void TearDown() override
    {
        *SD_global = saved;
        SD_scene_free(scene);
        SD_unit_free(unit);
        SD_option_set_figure(0);
        SD_phaseclock_init();
        Exchange::TearDown();
    }
    // A Sound Info filter on the first parameter of a kind's list.
    SD_Filter* sound_info(SD_Struct* node, SD_AccessList* list, const char* label, int map)
    {
        SD_Access* entry = &list->entries[0];
        if (!entry->filters)
            entry->filters = SD_filterlist_new();
        SD_Filter* f = SD_filterlist_add(entry->filters);
        f->Device = SD_DEVICE_SOUND_INFO;
        std::snprintf(f->SoundInfo, sizeof f->SoundInfo, "%s", label);
        f->Map = static_cast<int16_t>(map);
        (void)node;
        return f;
    }
    svGlobalState saved {};
    SD_Scene* scene = nullptr;
    SD_Unit* unit = nullptr;
};

// Only nodes whose mutation state is not zero publish: the resting node's "unheard" filter must
// not appear in the table.
TEST_F(Publishing, SoundInfoParametersOfActiveNodesMakeTheTable)
{
    SD_exchange_start();
    SD_Struct* active = SD_scene_create_node(scene, "Horn", "active");
    SD_Struct* resting = SD_scene_create_node(scene, "Horn", "resting");
    ASSERT_TRUE(active && resting);
    active->mutation->state = 2; // fading in
    resting->mutation->state = 0;
    SD_Mapping* m = active->mapping;
    // Positions of the three parameters, and what the mapping makes of them.
    FValue* f = SD_access_fvalue_addr(active, &m->fvalues->entries[0]);
    IValue* i = SD_access_ivalue_addr(active, &m->ivalues->entries[0]);
    Range* r = SD_access_range_addr(active, &m->ranges->entries[0]);
    ASSERT_TRUE(f && i && r);
    SD_fvalue_set_normalised(f, 0.25f);
    SD_ivalue_set_normalised(i, 0.5f);
    SD_range_set_normalised(r, 0.2f, 0.6f);
    SD_Filter* ff = sound_info(active, m->fvalues, "pitch", SD_MAP_SMOOTHSTEP);
    // An empty label makes the entry use the integer parameter's own name, as the expected map
    // shows.
    SD_Filter* fi = sound_info(active, m->ivalues, "", SD_MAP_NONE);
    SD_Filter* fr = sound_info(active, m->ranges, "width", SD_MAP_NONE);
    // With RangeMap set, the expected value for the range 0.2 to 0.6 passes 0.4 through the
    // filter's map shape.
    fr->RangeMap = 1;
    sound_info(resting, resting->mapping->fvalues, "unheard", SD_MAP_NONE);
    std::map<std::string, float> want = {
        {"pitch", SD_filter_map_shape(ff, SD_fvalue_follower_position(f))},
        {m->ivalues->entries[0].name, SD_filter_map_shape(fi, SD_ivalue_follower_position(i))},
        {"width", SD_filter_map_shape(fr, 0.4f)},
    };
    // Publish shows the table at once, with no separate swap call.
    SD_exchange_publish();
    std::map<std::string, float> got;
    for (int k = 0; k < SD_exchange_table_count(); ++k)
        got[SD_exchange_table_entry(k)->name] = SD_exchange_table_entry(k)->value;
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [name, value] : want)
        EXPECT_NEAR(got[name], value, 1e-6) << name;
    EXPECT_STREQ(SD_exchange_table_entry(0)->name, "pitch"); // floats, integers, ranges
    EXPECT_EQ(SD_sound_info_get(), nullptr); // the shared hook is put back
    // The next frame starts the table afresh.
    active->mutation->state = 0;
    // With no active node left, the next publish gives an empty table.
    SD_exchange_publish();
    EXPECT_EQ(SD_exchange_table_count(), 0);
}

// Slot (1,3) holds the unit position. Slot (1,2) is 1 at position 0 with the fader at 1, 3 at
// position 0 with the fader at 0.3, and 2 at positions 1 and 2. Slot (1,1) is the fader when (1,2)
// is 2 and 1 - fader when it is 3, for example 1 - 0.3 = 0.7. Slot (2,3) is 1 for queue 0 and 8
// for queue 8 when clock 1 has finished, and 0 otherwise. Slot (3,2) is 1 only when the figure is
// on and the clock has not finished.
TEST_F(Publishing, StatusSlotsFollowTheQueueAndTheClock)
{
    SD_exchange_start();
    const struct {
        int position;
        float fader;
        int queue_value;
        bool finished; // clock 1 in phase 3
        bool figure;
        int kind2, kind3_type2, type3_kind2;
        float kind1;
    } cases[] = {
        {0, 1.0f, 0, false, false, 1, 0, 0, 0.0f},
        {2, 0.3f, 0, false, false, 2, 0, 0, 0.3f},
        {0, 0.3f, 0, false, false, 3, 0, 0, 0.7f},
        {1, 0.5f, 0, true, false, 2, 1, 0, 0.5f},
        {1, 0.5f, 8, true, true, 2, 8, 0, 0.5f},
        {1, 0.5f, 8, false, true, 2, 0, 1, 0.5f},
    };
    for (const auto& c : cases) {
        SD_global->unitPosition = c.position;
        SD_global->unitBits = c.queue_value;
        unit->fader->level = c.fader;
        // The clock is restarted for each case and ticked, up to 10000 times, until clock 1
        // reaches the wanted phase.
        SD_phaseclock_init();
        SD_phaseclock_command(1, 1); // clock 1 runs from phase 0
        const int phase = c.finished ? 3 : 1;
        for (int k = 0; k < 10000 && SD_phaseclock_phase(1) != phase; ++k)
            SD_phaseclock_tick();
        ASSERT_EQ(SD_phaseclock_phase(1), phase);
        SD_option_set_figure(c.figure ? 1 : 0);
        SD_exchange_publish();
        EXPECT_FLOAT_EQ(SD_exchange_slot(1, 3), static_cast<float>(c.position));
        EXPECT_FLOAT_EQ(SD_exchange_slot(1, 2), static_cast<float>(c.kind2));
        if (c.kind2 != 1) {
            EXPECT_NEAR(SD_exchange_slot(1, 1), c.kind1, 1e-6);
        }
        EXPECT_FLOAT_EQ(SD_exchange_slot(2, 3), static_cast<float>(c.kind3_type2));
        EXPECT_FLOAT_EQ(SD_exchange_slot(3, 2), static_cast<float>(c.type3_kind2));
        if (c.figure) {
            EXPECT_FLOAT_EQ(SD_exchange_slot(3, 4), SD_phaseclock_progress(1));
        }
    }
}

} // namespace
