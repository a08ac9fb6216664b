// Mutation passes: the node step and fader, texture frames, the speed factor
// of a model table's pass, the kinds' own steps, and the unit faders.
#include "devices/device.h"
#include "devices/filter.h"
#include "devices/mapping.h"
#include "devices/mutation.h"
#include "devices/unit_mutation.h"
#include "model/key.h"
#include "model/node_follow.h"
#include "model/param_follow.h"
#include "model/primitive.h"
#include "model/script_record.h"
#include "model/script_compile.h"
#include "model/script_value.h"
#include "model/unit.h"
#include "runtime/clock.h"
#include "runtime/formula.h"
#include "tests/devices/node_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A node whose interval has passed, so that its next step runs.
void ready(SD_Struct* n)
{
    // An interval of 0 and a last_time 10 ms in the past let the next step run.
    n->mutation->interval = 0;
    n->mutation->last_time = SD_clock_millis() - 10;
}

// Each test gets a fresh table. The global follow speed factor and frame time are reset to 1 in
// SetUp and in TearDown because tests change them.
class MutationTest : public sylvo_test::NodeTest {
protected:
    void SetUp() override
    {
        NodeTest::SetUp();
        table = SD_nodes_new();
        SD_follow_speed_factor_set(1);
        SD_mutation_frame_time_set(1);
    }
    void TearDown() override
    {
        SD_nodes_free(table);
        // The tracker hook is cleared so no later test calls into track.
        SD_mutation_tracker_hook_set(nullptr);
        SD_follow_speed_factor_set(1);
        SD_mutation_frame_time_set(1);
    }

    // Creates the node, adds it to the table and makes it ready to step.
    SD_Struct* add(const char* type, const char* name)
    {
        SD_Struct* n = SD_node_create(type, name);
        EXPECT_NE(n, nullptr);
        SD_nodes_add(table, n);
        ready(n);
        return n;
    }
    SD_StructTable* table = nullptr;
};

FValue* length_of(SD_Struct* n)
{
    return SD_access_fvalue_addr(n, SD_mapping_find_access(n->mapping, "Horn: Length"));
}

// A follower gliding toward a goal 0.2 above its rest position.
void start_moving(FValue* v)
{
    // Speed 0.5 and a goal 0.2 above the current follower position leave the follower moving.
    SD_fvalue_set_speed(v, 0.5f);
    SD_fvalue_set_goal(v, SD_fvalue_follower_position(v) + 0.2f);
}

TEST_F(MutationTest, IdleNodeIsSkippedActiveNodeMoves)
{
    // State 0 leaves both the value and the texture frame unchanged. Each nonzero state moves the
    // value and advances the frame to 1.
    for (int16_t state : {0, 1, 2, 4}) {
        SD_Struct* n = add("Horn", "H");
        FValue* len = length_of(n);
        start_moving(len);
        n->primitive->texture_frames = 4;
        n->mutation->state = state;
        const float before = len->value;
        // The table pass returns table->count.
        EXPECT_EQ(SD_nodes_step_mutation(table), table->count);
        if (state == 0) {
            EXPECT_EQ(len->value, before);
            EXPECT_EQ(n->primitive->texture_frame, 0);
        } else {
            EXPECT_NE(len->value, before) << state;
            EXPECT_EQ(n->primitive->texture_frame, 1) << state;
        }
        // The node is deleted so the next iteration can create "H" again.
        SD_nodes_delete(table, n);
    }
}

TEST_F(MutationTest, IntervalHoldsTheFollowersBack)
{
    SD_Struct* n = add("Horn", "H");
    FValue* len = length_of(n);
    start_moving(len);
    // With an interval of 1,000,000 ms just started, the step must not move the follower. ready
    // then lets the next step through.
    n->mutation->interval = 1000000;
    n->mutation->last_time = SD_clock_millis();
    const float before = len->value;
    SD_node_step_mutation(n);
    EXPECT_EQ(len->value, before);
    ready(n);
    SD_node_step_mutation(n);
    EXPECT_NE(len->value, before);
}

TEST_F(MutationTest, TextureFrames)
{
    SD_Struct* n = add("Horn", "H");
    SD_Primitive* p = n->primitive;
    p->texture_frames = 4;
    // Texture_Speed at rest: one frame per pass, wrapping at the frame count.
    std::vector<float> seen;
    for (int i = 0; i < 5; ++i) {
        SD_nodes_step_mutation(table);
        seen.push_back(p->texture_frame);
    }
    EXPECT_EQ(seen, (std::vector<float>{1, 2, 3, 0, 1}));

    // A moving Texture_Speed advances by its value, wrapping at count + 1.
    FValue* speed = &p->texture_speed[0];
    // The speed value 1.5 is normalised within the new max of 3, so its follower matches it before
    // speed 0.3 sets it moving.
    speed->max = 3;
    speed->value = 1.5f;
    SD_fvalue_normalise(speed);
    SD_fvalue_set_speed(speed, 0.3f);
    p->texture_frame = 0;
    float frame = 0;
    for (int i = 0; i < 4; ++i) {
        // The advance is read before the pass, because the pass also moves speed->value. The frame
        // is expected at (frame + step) mod 5, one more than the four frames.
        const float step = speed->value;
        SD_nodes_step_mutation(table);
        frame = std::fmod(frame + step, 5.0f);
        EXPECT_FLOAT_EQ(p->texture_frame, frame) << i;
    }
    EXPECT_FLOAT_EQ(frame, 1.0f);
}

// The speed factor a pass used, read back from the node's fade: a fading-in
// record rises by factor * step.
float factor_of_pass(SD_StructTable* table, SD_Struct* n)
{
    n->mutation->state = SD_MUT_ARMED | SD_MUT_FADE_IN;
    n->mutation->level = 0;
    n->mutation->step = 0.1f;
    ready(n);
    SD_nodes_step_mutation(table);
    return n->mutation->level / 0.1f;
}

TEST_F(MutationTest, SpeedFactorOfThePass)
{
    SD_Struct* n = add("Horn", "H");
    struct Case {
        int abs;
        float abs_speed, frame_time, speed, factor;
    } cases[] = {
        {0, 0, 1, 1, 1},
        {0, 4, 2, 0.7f, 0.7f},
        {1, 4, 2, 1, 0.5f},
        {1, 4, 2, 0.5f, 0.25f},
        // MutationAbsSpeed not above 0 would divide by it: MutationSpeed alone.
        {1, 0, 2, 0.7f, 0.7f},
        {1, -2, 2, 0.7f, 0.7f},
    };
    for (const Case& c : cases) {
        table->mutation_abs = c.abs;
        SD_nodes_set_mutation_abs_speed(table, c.abs_speed);
        SD_nodes_set_mutation_speed(table, c.speed);
        SD_mutation_frame_time_set(c.frame_time);
        // The global factor is set to 3 before each pass, and after the pass it must read 3 again.
        SD_follow_speed_factor_set(3);
        EXPECT_NEAR(factor_of_pass(table, n), c.factor, 1e-5) << c.abs << " " << c.abs_speed;
        EXPECT_EQ(SD_follow_speed_factor_get(), 3) << "restored";
    }
    // The getters keep the last case's values, and a null table reads and sets 0.
    EXPECT_EQ(SD_nodes_mutation_speed(table), 0.7f);
    EXPECT_EQ(SD_nodes_mutation_abs_speed(table), -2);
    EXPECT_EQ(SD_nodes_mutation_speed(nullptr), 0);
    EXPECT_EQ(SD_nodes_set_mutation_speed(nullptr, 1), 0);
}

TEST_F(MutationTest, MutationAbsFollowerStepsWithHalfSpeed)
{
    SD_Struct* n = add("Horn", "H");
    FValue* len = length_of(n);
    start_moving(len);
    // With speed 1, frame time 2 and abs speed 4 the pass factor is 0.5. A copy of the follower
    // stepped by hand at factor 0.5 must end up at the same offset and progress.
    table->mutation_abs = 1;
    table->mutation_abs_speed = 4;
    table->mutation_speed = 1;
    SD_Follower ref = len->follower;
    SD_follow_speed_factor_set(0.5f);
    SD_follower_step(&ref);
    SD_follow_speed_factor_set(1);
    SD_mutation_frame_time_set(2);
    SD_nodes_step_mutation(table);
    EXPECT_FLOAT_EQ(len->follower.offset, ref.offset);
    EXPECT_FLOAT_EQ(len->follower.progress, ref.progress);
}

TEST_F(MutationTest, NodeFaderAndTriggers)
{
    SD_Struct* n = add("Horn", "H");
    FValue* len = length_of(n);
    SD_MutInfo* m = n->mutation;
    // Triggers 0x04 and 0x08 fall inside the mask 0x0C; 0x01 does not.
    m->trigger_mask = 0x0C;
    m->step = 0.4f;
    m->level = 0;
    m->state = 0;

    // A matching trigger arms the record and fades it in.
    SD_node_trigger(n, 0x04);
    EXPECT_EQ(m->state, SD_MUT_ARMED | SD_MUT_FADE_IN);
    // Arming takes the first fade step at once, so the level is 0.4.
    EXPECT_FLOAT_EQ(m->level, 0.4f);
    SD_node_fade(n);
    SD_node_fade(n);
    // After 0.8 the next step clamps 1.2 to 1 and drops FADE_IN, leaving only ARMED.
    EXPECT_EQ(m->level, 1);
    EXPECT_EQ(m->state, SD_MUT_ARMED);

    // Another trigger fades it out; at 0 the followers restart.
    len->value = len->max;
    // The value is moved to max and the offset updated, so the restart at level 0 can be seen.
    SD_fvalue_update_offset(len);
    ASSERT_NE(len->follower.offset, 0);
    SD_node_trigger(n, 0x01);
    EXPECT_EQ(m->state, SD_MUT_FADE_OUT);
    // A non-matching trigger fades an armed record out, one step at once: 1 − 0.4 = 0.6.
    EXPECT_FLOAT_EQ(m->level, 0.6f);
    SD_node_fade(n);
    EXPECT_NE(len->follower.offset, 0);
    // 0.2 − 0.4 clamps to 0, the state becomes 0 and the followers restart, so the offset returns
    // to 0.
    SD_node_fade(n);
    EXPECT_EQ(m->level, 0);
    EXPECT_EQ(m->state, 0);
    EXPECT_EQ(len->follower.offset, 0);

    // An idle record ignores a trigger that does not match.
    SD_node_trigger(n, 0x01);
    EXPECT_EQ(m->state, 0);
    EXPECT_EQ(m->level, 0);

    // The table pass triggers every node; setting the trigger type sets the step.
    EXPECT_EQ(SD_nodes_trigger(table, 0x08), table->count);
    EXPECT_EQ(m->state, SD_MUT_ARMED | SD_MUT_FADE_IN);
    // Trigger type 2048 sets the fade step to 1.
    SD_nodes_set_trigger(table, 2048);
    EXPECT_EQ(m->step, 1);
    EXPECT_EQ(m->trigger_type, 2048);
}

TEST_F(MutationTest, RestartPutsValuesAtHome)
{
    SD_Struct* a = add("Horn", "A");
    SD_Struct* b = add("Horn", "B");
    std::vector<float> homes;
    for (SD_Struct* n : {a, b}) {
        FValue* len = length_of(n);
        homes.push_back(len->value);
        start_moving(len);
        for (int i = 0; i < 20; ++i)
            SD_fvalue_follow(len);
        ASSERT_NE(len->value, homes.back());
    }
    EXPECT_EQ(SD_nodes_restart_followers(table), table->count);
    for (int k = 0; k < 2; ++k) {
        FValue* len = length_of(k ? b : a);
        EXPECT_FLOAT_EQ(len->value, homes[k]);
        EXPECT_EQ(len->follower.offset, 0);
        EXPECT_EQ(len->follower.progress, 0);
    }
}

TEST_F(MutationTest, TablePassesReachEveryNode)
{
    SD_Struct* a = add("Horn", "A");
    SD_nodes_add(table, SD_node_create("Horn", "B"));
    SD_Struct* b = SD_nodes_find(table, "B");
    // Deleting A leaves a hole in the slots, and every pass must skip it and still return
    // table->count.
    SD_nodes_delete(table, a); // a hole in the slots
    for (SD_Struct* n : {b}) {
        start_moving(length_of(n));
        SD_fvalue_follow(length_of(n));
    }
    EXPECT_EQ(SD_nodes_stop_followers(table), table->count);
    EXPECT_EQ(length_of(b)->follower.progress, 0);
    EXPECT_EQ(length_of(b)->follower.length, 0);
    EXPECT_EQ(SD_nodes_scale_speeds(table, 0.5f), table->count);
    // A speed of 0.5 scaled by 0.5 gives 0.25. It is saved, zeroed by the defaults and brought
    // back by the restore.
    EXPECT_FLOAT_EQ(length_of(b)->follower.speed, 0.25f);
    EXPECT_EQ(SD_nodes_save_speeds(table), table->count);
    EXPECT_EQ(SD_nodes_default_followers(table), table->count);
    EXPECT_EQ(length_of(b)->follower.speed, 0);
    EXPECT_EQ(SD_nodes_restore_speeds(table), table->count);
    EXPECT_FLOAT_EQ(length_of(b)->follower.speed, 0.25f);
    // Each table pass returns table->count for the table and 0 for null.
    for (auto pass : {SD_nodes_normalise_all, SD_nodes_apply_stored, SD_nodes_displace_all, SD_nodes_apply_positions,
                      SD_nodes_reset_bases, SD_nodes_eval_positions, SD_nodes_restart_followers, SD_nodes_step_mutation}) {
        EXPECT_EQ(pass(table), table->count);
        EXPECT_EQ(pass(nullptr), 0);
    }
    SD_nodes_reset_filter_states(nullptr);
}

TEST_F(MutationTest, EvalPositionsReadsFollowerPositionsOfActiveNodes)
{
    SD_Struct* a = add("Horn", "A");
    SD_Struct* b = add("Horn", "B");
    SD_Access* e = SD_mapping_find_access(a->mapping, "Horn: Length");
    e->filters = SD_filterlist_new();
    SD_Filter* f = SD_filterlist_add(e->filters);
    f->Device = SD_DEVICE_COPY_PARAM;
    std::strcpy(f->StructName, "B");
    FValue* src = length_of(b);
    start_moving(src);
    for (int i = 0; i < 5; ++i)
        SD_fvalue_follow(src);
    // The follower position, not the value's own position.
    src->value = src->min;
    const float want = SD_fvalue_follower_position(src);
    ASSERT_GT(want, 0);
    a->mutation->state = 0;
    f->Value = 7;
    SD_nodes_eval_positions(table);
    // A node in state 0 is skipped and Value keeps the marker 7. Once it is armed, Value takes B's
    // follower position.
    EXPECT_EQ(f->Value, 7);
    a->mutation->state = SD_MUT_ARMED;
    SD_nodes_eval_positions(table);
    EXPECT_FLOAT_EQ(f->Value, want);
}

std::vector<SD_HyperPatch*> g_tracked;
// Records each patch passed to the tracker hook.
void track(SD_HyperPatch* p) { g_tracked.push_back(p); }

TEST_F(MutationTest, HyperPatchTrackersAndScriptValuesStep)
{
    SD_Struct* patch = add("HyperPatch", "P");
    SD_Struct* script = add("Script", "S");
    auto* rec = static_cast<SD_Script*>(script->type_record);
    ASSERT_EQ(SD_script_set_source(rec, "fvalue size;\n"), 1);
    ASSERT_EQ(SD_script_rebuild(rec), nullptr);
    SD_Value* size = SD_valuetable_find(rec->env->parameters, "size");
    ASSERT_NE(size, nullptr);
    // The script's fvalue parameter is set moving, so a table pass must step script parameters
    // too.
    start_moving(&size->param.f);
    const float before = size->param.f.value;

    g_tracked.clear();
    SD_nodes_step_mutation(table); // without a hook nothing tracks
    EXPECT_NE(size->param.f.value, before);
    SD_mutation_tracker_hook_set(track);
    ready(patch);
    SD_nodes_step_mutation(table);
    EXPECT_EQ(g_tracked, (std::vector<SD_HyperPatch*>{static_cast<SD_HyperPatch*>(patch->type_record)}));
    // With its state at 0 the patch is no longer tracked.
    patch->mutation->state = 0;
    SD_nodes_step_mutation(table);
    EXPECT_EQ(g_tracked.size(), 1u);
}

TEST_F(MutationTest, NextSeedWrapsAndReseeds)
{
    table->seed = 16777213;
    // Each call returns 1 and advances the seed: 16777213 becomes 16777214, and the next call
    // wraps it to 0.
    EXPECT_EQ(SD_table_next_seed(table), 1);
    EXPECT_EQ(table->seed, 16777214);
    EXPECT_EQ(SD_table_next_seed(table), 1);
    EXPECT_EQ(table->seed, 0);
    // The draw after the wrap equals a draw after seeding with 0, so the call also reseeded the
    // generator with the table's new seed.
    const double drawn = SF_random();
    SF_random_seed(0);
    EXPECT_EQ(SF_random(), drawn);
    EXPECT_EQ(SD_table_next_seed(nullptr), 0);
}

// ------------------------------------------------------------- unit faders

class UnitFaderTest : public sylvo_test::NodeTest {
protected:
    // Three default units go into a list that TearDown frees; frame time is reset to 1 there as
    // well.
    void SetUp() override
    {
        NodeTest::SetUp();
        list = SD_unitlist_alloc();
        for (int i = 0; i < 3; ++i) {
            SD_Unit* u = SD_unit_create_default();
            ASSERT_NE(u, nullptr);
            SD_unitlist_add_unit(list, u);
            units.push_back(u);
        }
    }
    void TearDown() override
    {
        SD_unitlist_free(list);
        SD_mutation_frame_time_set(1);
    }

    // A Horn in the first key of the unit's entity, moved off its home.
    FValue* moved_value(SD_Unit* u)
    {
        SD_Key* key = SD_keyseq_key_at(u->entities[0]->seq, 0);
        SD_Struct* n = SD_scene_create_node(key->scene, "Horn", "H");
        FValue* len = length_of(n);
        len->value = len->max;
        SD_fvalue_update_offset(len);
        return len;
    }

    SD_UnitList* list = nullptr;
    std::vector<SD_Unit*> units;
};

TEST_F(UnitFaderTest, FadeOutThroughFadeTimeRestartsTheUnit)
{
    SD_Unit* u = units[0];
    FValue* len = moved_value(u);
    const float home = len->follower.home;
    u->fader->state = SD_MUT_FADE_OUT;
    u->fader->level = 0.5f;
    u->fader->step = 0.3f;
    // A fade time of 2 sets the frame time to 2 but takes a single step: 0.5 − 0.3 = 0.2.
    SD_units_fade_time(list, 2);
    EXPECT_EQ(SD_mutation_frame_time(), 2);
    EXPECT_FLOAT_EQ(u->fader->level, 0.2f);
    EXPECT_EQ(u->fader->state, SD_MUT_FADE_OUT);
    EXPECT_NE(len->follower.offset, 0);
    SD_units_fade_time(list, 2);
    // The next step reaches 0, clears the state and restarts the unit: offset 0 and the value back
    // at home.
    EXPECT_EQ(u->fader->level, 0);
    EXPECT_EQ(u->fader->state, 0);
    EXPECT_EQ(len->follower.offset, 0);
    EXPECT_FLOAT_EQ(len->value, SD_value_at_float(len->min, len->max, home));
}

TEST_F(UnitFaderTest, HeldFadeOutNeverFinishes)
{
    SD_Unit* u = units[0];
    FValue* len = moved_value(u);
    u->fader->state = SD_MUT_FADE_OUT;
    u->fader->hold = 1;
    u->fader->level = 0.5f;
    u->fader->step = 0.3f;
    // With hold set the first step leaves 0.2, and the fade never takes the step that would reach
    // 0.
    for (int i = 0; i < 4; ++i)
        SD_units_fade_time(list, 1);
    EXPECT_FLOAT_EQ(u->fader->level, 0.2f);
    EXPECT_EQ(u->fader->state, SD_MUT_FADE_OUT);
    EXPECT_NE(len->follower.offset, 0);
}

TEST_F(UnitFaderTest, FadeStepTable)
{
    struct Case {
        int16_t state, hold;
        float level, step;
        float want_level;
        int16_t want_state;
    } cases[] = {
        {3, 0, 0.9f, 0.3f, 1, 1},
        {3, 0, 0.2f, 0.3f, 0.5f, 3},
        {4, 0, 0.5f, 0.3f, 0.2f, 4},
        {4, 0, 0.2f, 0.3f, 0, 0},
        {4, 1, 0.2f, 0.3f, 0.2f, 4},
        {1, 0, 0.7f, 0.3f, 0.7f, 1},
        {0, 0, 0.7f, 0.3f, 0.7f, 0},
    };
    for (const Case& c : cases) {
        SD_UnitFader* f = units[1]->fader;
        *f = SD_UnitFader{c.level, c.step, c.state, c.hold, 0};
        EXPECT_EQ(SD_units_fade_step(list), 1);
        // Rows: state 3 clamps 0.9 + 0.3 to 1 and becomes 1, and below 1 it keeps 3. State 4 falls
        // by 0.3 and becomes 0 at 0 unless held. States 1 and 0 keep their level here, though
        // SD_units_fade_time drops an idle level to 0.
        EXPECT_NEAR(f->level, c.want_level, 1e-6) << c.state << " " << c.level;
        EXPECT_EQ(f->state, c.want_state) << c.state << " " << c.level;
    }
    EXPECT_EQ(SD_units_fade_step(nullptr), 0);
}

TEST_F(UnitFaderTest, IdleFaderDropsToZeroArmedKeepsItsLevel)
{
    units[0]->fader->level = 0.6f;
    units[1]->fader->level = 0.6f;
    units[1]->fader->state = SD_MUT_ARMED;
    SD_units_fade_time(list, 1);
    EXPECT_EQ(units[0]->fader->level, 0);
    EXPECT_FLOAT_EQ(units[1]->fader->level, 0.6f);
}

TEST_F(UnitFaderTest, TriggerArmsOneAndFadesOutTheOthers)
{
    SD_UnitFader* a = units[0]->fader;
    SD_UnitFader* b = units[1]->fader;
    SD_UnitFader* c = units[2]->fader;
    FValue* len = moved_value(units[2]);
    b->state = SD_MUT_ARMED;
    *c = SD_UnitFader{0.1f, 0.3f, SD_MUT_ARMED | SD_MUT_FADE_OUT, 1, 0};
    // The triggered unit fades in and the armed one fades out. The held one is restarted, so its
    // offset is 0, and then fades out again.
    EXPECT_EQ(SD_units_trigger(list, units[0]), 1);
    EXPECT_EQ(a->state, SD_MUT_ARMED | SD_MUT_FADE_IN);
    EXPECT_EQ(b->state, SD_MUT_FADE_OUT);
    // The held fade-out that could not go on restarted, then fades out anew.
    EXPECT_EQ(c->state, SD_MUT_FADE_OUT);
    EXPECT_EQ(len->follower.offset, 0);
}

TEST_F(UnitFaderTest, StepsReachTheFirstKeyOfEveryEntity)
{
    SD_Unit* u = units[0];
    SD_Entity* second = SD_entity_create_default();
    SD_unit_add_entity(u, second);
    SD_StructTable* m1 = SD_keyseq_key_at(u->entities[0]->seq, 0)->scene->model;
    SD_StructTable* m2 = SD_keyseq_key_at(second->seq, 0)->scene->model;
    u->fader->state = SD_MUT_ARMED;
    SD_units_fade_time(list, 1);
    // The armed unit's pass steps the model of key 0 of each entity, moving its seed from 0 to 1;
    // key 1 keeps seed 0.
    EXPECT_EQ(m1->seed, 1);
    EXPECT_EQ(m2->seed, 1);
    EXPECT_EQ(SD_keyseq_key_at(second->seq, 1)->scene->model->seed, 0);
    // Fade type 4 gives every unit a step of 0.04.
    EXPECT_EQ(SD_units_set_fade_type(list, 4), 1);
    EXPECT_FLOAT_EQ(units[2]->fader->step, 0.04f);
    // Setting an entity's mutation speed writes it into its key model.
    EXPECT_EQ(SD_entity_set_mutation_speed(second, 0.25f), 1);
    EXPECT_EQ(m2->mutation_speed, 0.25f);
    EXPECT_EQ(SD_units_scale_speeds(list, 2), 1);
    SD_Entity empty{};
    // An empty entity, a null unit and a null key sequence each step nothing and return 0.
    EXPECT_EQ(SD_entity_step(&empty), 0);
    EXPECT_EQ(SD_unit_step(nullptr), 0);
    EXPECT_EQ(SD_keyseq_displace_all(nullptr), 0);
    EXPECT_EQ(SD_keyseq_apply_stored(u->entities[0]->seq), 1);
}

} // namespace
