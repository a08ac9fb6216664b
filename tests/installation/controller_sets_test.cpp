// The built-in controller sets against a table written out separately, and
// their compute functions on synthetic joint values.
#include "installation/compute_settings.h"
#include "installation/controller_sets.h"
#include "installation/posture_match.h"
#include "installation/puppet.h"
#include "installation/subworld.h"

#include "tests/installation/controller_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using figure_test::ControllerTest;

// One row of the expectations table, one field per whitespace-separated column; the type column is
// written in hexadecimal.
struct SetRow {
    std::string set, name, abbreviation;
    int id, channel, note, type;
};

// Reads the table of every built-in template, skipping blank lines and lines that start with '#'.
// Each row needs seven single-word fields, so a name or abbreviation containing a space would
// shift every later column. A missing file yields no rows, and the size assertion below then
// fails.
std::vector<SetRow> set_rows()
{
    std::ifstream in(sylvo_test::source_path("tests/installation/data/controller_sets.txt"));
    std::vector<SetRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        SetRow r;
        std::string type;
        s >> r.set >> r.id >> r.name >> r.abbreviation >> r.channel >> r.note >> type;
        // Base 16, so a field of "81" becomes 0x81 (129). std::stoi throws on a field that is not
        // hexadecimal, which ends the test with an exception rather than a failed expectation.
        r.type = std::stoi(type, nullptr, 16);
        rows.push_back(r);
    }
    return rows;
}

// Maps the table's set column to the enumeration; kSets.at throws on a set name the table uses but
// this map lacks.
const std::map<std::string, FIG_TemplateSet> kSets = {
    {"joints", FIG_SET_JOINTS},         {"body", FIG_SET_BODY},         {"triggers", FIG_SET_TRIGGERS},
    {"prototypes", FIG_SET_PROTOTYPES}, {"movement", FIG_SET_MOVEMENT}, {"spare", FIG_SET_SPARE}};

TEST(ControllerSets, TemplatesMatchTheTableInOrder)
{
    const std::vector<SetRow> rows = set_rows();
    // One term per set. The registration test below counts the first three as the sets that
    // controllers_register_default and controllers_register_triggers store. A dropped or
    // duplicated table row fails here, before any per-row check runs.
    ASSERT_EQ(rows.size(), 34u + 25u + 16u + 2u + 110u + 1u);
    std::map<std::string, int> position;
    for (const SetRow& r : rows) {
        SCOPED_TRACE(r.set + " " + r.name);
        int count = 0;
        const FIG_ControllerTemplate* t = controller_templates(kSets.at(r.set), &count);
        // Counts rows seen per set, so the i-th row of a set is compared with the i-th template of
        // that set. Order therefore matters only within a set, and rows of different sets may
        // interleave in the file.
        const int i = position[r.set]++;
        // Stops the test once a set has more table rows than templates, before t[i] would be read
        // past the end.
        ASSERT_LT(i, count);
        EXPECT_EQ(t[i].id, r.id);
        EXPECT_STREQ(t[i].name, r.name.c_str());
        EXPECT_STREQ(t[i].abbreviation, r.abbreviation.c_str());
        EXPECT_EQ(t[i].midi_channel, r.channel);
        EXPECT_EQ(t[i].midi_note, r.note);
        EXPECT_EQ(t[i].type, r.type);
        ASSERT_NE(t[i].compute, nullptr);
        // All joint templates share one compute function and the spare set uses the gesture
        // matcher. Prototypes are checked by index after the loop, and every other template must
        // be the function its name looks up.
        if (r.set == "joints") {
            EXPECT_EQ(t[i].compute, controller_joint);
        } else if (r.set == "spare") {
            EXPECT_EQ(t[i].compute, controller_gesture_matcher);
        } else if (r.set != "prototypes") {
            EXPECT_EQ(t[i].compute, controller_compute_by_name(r.name.c_str()));
        }
        // Only two templates name a file: a recorded movement and a gesture.
        const std::string movement = t[i].movement_filename ? t[i].movement_filename : "";
        const std::string gesture = t[i].gesture_filename ? t[i].gesture_filename : "";
        EXPECT_EQ(movement, r.name == "elbow_flex" ? "elbow-flex.kfig" : "");
        EXPECT_EQ(gesture, r.name == "spread_gesture" ? "tst.gst" : "");
    }
    // The reverse check: a set with more templates than table rows fails here, because position
    // counts only the rows read. A set absent from the table reads as 0.
    for (const auto& [name, set] : kSets) {
        int count = 0;
        controller_templates(set, &count);
        EXPECT_EQ(count, position[name]) << name;
    }
    int count = 0;
    const FIG_ControllerTemplate* protos = controller_templates(FIG_SET_PROTOTYPES, &count);
    EXPECT_EQ(protos[0].compute, controller_gesture_matcher);
    EXPECT_EQ(protos[1].compute, controller_gesture_match);
    const FIG_ControllerTemplate* movement = controller_templates(FIG_SET_MOVEMENT, &count);
    // Of the movement set, only ids 107 and 108 have a compute function checked by id here; the
    // others were matched by name in the loop.
    for (int i = 0; i < count; ++i) {
        if (movement[i].id == 107) {
            EXPECT_EQ(movement[i].compute, controller_gesture_match);
        } else if (movement[i].id == 108) {
            EXPECT_EQ(movement[i].compute, controller_repetition);
        }
    }

    // Kinds 0 to 5 have short names; -1 and 6 lie outside that range and must give null.
    const struct {
        int kind;
        const char* name;
    } kinds[] = {{0, "W"}, {1, "M"}, {2, "F"}, {3, "S"}, {4, "M1"}, {5, "F1"}, {-1, nullptr}, {6, nullptr}};
    for (const auto& k : kinds) {
        const char* name = controller_kind_short_name(k.kind);
        EXPECT_STREQ(name, k.name) << k.kind;
    }
}

TEST_F(ControllerTest, RegistrationStoresResetCopiesAtTheirIds)
{
    // One joint, id 7, ranging 0 to 100, is enough for registration, which does not depend on the
    // figure's joints.
    figure_with({{7, 0, 100}});
    controllers_register_default(subworld);
    controllers_register_triggers(subworld);
    int stored = 0;
    // The iteration keeps its place inside the subworld, since subworld_next_controller takes only
    // the subworld.
    for (FIG_Controller* c = subworld_first_controller(subworld); c; c = subworld_next_controller(subworld))
        ++stored;
    EXPECT_EQ(stored, 34 + 25 + 16);
    for (const SetRow& r : set_rows()) {
        if (r.set == "prototypes" || r.set == "movement" || r.set == "spare")
            continue;
        SCOPED_TRACE(r.name);
        const FIG_Controller* c = subworld_controller(subworld, r.id);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->name, r.name);
        EXPECT_EQ(c->abbreviation, r.abbreviation);
        EXPECT_EQ(c->midi_note, r.note);
        // The 0x80 bit of the type marks a controller stored disabled. For example, type 0x81
        // gives is_enabled 0 and type 0x01 gives 1.
        EXPECT_EQ(c->is_enabled, (r.type & 0x80) ? 0 : 1);
        EXPECT_EQ(c->subworld, subworld);
        EXPECT_FLOAT_EQ(c->decay, 0.9f);
        for (float s : c->state)
            EXPECT_EQ(s, 0.0f);
    }
    // A second registration replaces every record.
    testing::internal::CaptureStdout();
    controllers_register_triggers(subworld);
    const std::string out = testing::internal::GetCapturedStdout();
    // Each replaced slot prints one such line; only one of them is checked.
    EXPECT_NE(out.find("DISPOSING OLD CONTROLLER tz_left_elbow FOR tz_left_elbow\n"), std::string::npos);

    // Even without a movement file, the new controller takes the movement defaults checked below,
    // and no movement is loaded.
    FIG_Controller* movement = controller_movement_new(250, "MV___", "moved", nullptr);
    EXPECT_EQ(movement->type, 0x201);
    EXPECT_EQ(movement->midi_note, 100);
    EXPECT_EQ(movement->compute, controller_gesture_match);
    EXPECT_EQ(controller_movement(movement), nullptr);
    controller_free(movement);
}

// --------------------------------------------------------- compute functions

class Computes : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        // puppet_create reports its missing geometry files on stderr, and those reports are
        // discarded.
        testing::internal::CaptureStderr(); // no geometry files here
        figure = puppet_create(1, 0);
        testing::internal::GetCapturedStderr();
        FIG_tree_update_matrices(figure);
        subworld = subworld_create(figure);
        controllers_register_default(subworld);
        controllers_register_triggers(subworld);
        // Enables every controller, including those whose type carries the 0x80 disabled bit, so
        // each compute function can be run.
        subworld_enable_all(subworld);
    }
    // Joint controller id at this angle in degrees.
    void angle(int id, double degrees)
    {
        // Converts degrees to the controller's 0..1 value with the shared joint ranges. For a
        // joint with lower -90 and span 180, 45 degrees gives 0.75.
        const FIG_JointRanges* r = subworld->ranges.get();
        subworld_controller_preset(subworld, id, static_cast<float>((degrees - r->lower[id]) / r->span[id]));
    }
    void value(int id, float v) { subworld_controller_preset(subworld, id, v); }
    // Presetting -1 makes the evaluation call the controller's compute function rather than store
    // a given value. The result is then read back.
    float run(int id)
    {
        subworld_controller_preset(subworld, id, -1.0f);
        return subworld_controller_value(subworld, id);
    }
    // Every joint controller evaluated at its present value: no change.
    void hold_still()
    {
        // Re-presetting each joint controller with its own value leaves every joint change at
        // zero, so movement-based controllers see a still figure.
        for (int id = 1; id <= 27; ++id)
            value(id, subworld_controller_value(subworld, id));
    }
};

TEST_F(Computes, EnergyFallsToZeroAndRisesToOne)
{
    hold_still();
    FIG_Controller* energy = subworld_controller(subworld, 41); // left_arm_energy
    // The energy is kept in state[0]. With no movement it falls by 0.002 each run and then stays
    // at 0, never going negative.
    energy->state[0] = 0.01f;
    const float falling[] = {0.008f, 0.006f, 0.004f, 0.002f, 0.0f, 0.0f};
    for (float want : falling)
        EXPECT_NEAR(run(41), want, 1e-6);
    // The roll moving 0.05 a frame: e = 3 * 0.05 / 18 each frame.
    const double e = 3 * 0.05 / 18;
    double acc = 0;
    for (int frame = 0; frame < 70; ++frame) {
        // Joint 7 climbs 0.05 a frame, and the floor keeps it within [0, 1), so it wraps back to
        // near 0 about every twentieth frame.
        value(7, 0.05f * (frame + 1) - std::floor(0.05f * (frame + 1)));
        // Frame 0 is not tested, because its change is measured from the value hold_still left. A
        // wrap frame is skipped without running the energy at all.
        if (frame && std::fabs(subworld_controller_change(subworld, 7)) > 0.5)
            continue; // the wrap back is a different movement
        // Each counted frame adds about 0.00833 of movement plus 0.01, so ten frames reach about
        // 0.183. Sixty-odd counted frames would exceed 1, so the clamp is reached.
        acc = std::min(1.0, acc + e + 0.01);
        EXPECT_NEAR(run(41), acc, 1e-5) << frame;
    }
    EXPECT_EQ(subworld_controller_value(subworld, 41), 1.0f);
}

TEST_F(Computes, ThresholdsRotationsAndStillness)
{
    const struct {
        float joint_x;
        float paint;
        float vortex;
    } thresholds[] = {{0.4f, 0, 0}, {0.9f, 0, 1}, {0.5f, 1, 0}, {0.7f, 1, 0}, {0.71f, 1, 1}};
    for (const auto& t : thresholds) {
        value(2, t.joint_x);
        EXPECT_EQ(run(62), t.paint) << t.joint_x;
        EXPECT_EQ(run(58), t.vortex) << t.joint_x;
        EXPECT_EQ(run(174), 1 - t.paint);
        EXPECT_EQ(run(165), 1 - t.vortex);
    }

    // head_rotz: the neck rotation alone turns the y axis in the plane.
    angle(5, 0);
    angle(6, 0);
    angle(4, 30);
    // The neck rotation maps to 0.5 plus degrees over 360, so 30 degrees gives about 0.5833 and
    // -30 gives about 0.4167.
    EXPECT_NEAR(run(63), 0.5 + 30.0 / 360, 1e-5);
    angle(4, -30);
    EXPECT_NEAR(run(63), 0.5 - 30.0 / 360, 1e-5);
    // Bent forward a right angle, the turned y axis stands upright: kept.
    angle(5, 90);
    // With the y axis upright the angle in the plane is undefined, and the previous result,
    // 0.4167, is returned again.
    EXPECT_NEAR(run(63), 0.5 - 30.0 / 360, 1e-5);
    EXPECT_NEAR(run(54), 1.0, 1e-5); // head: acos(M[10]) of a right angle, over pi/2

    for (float v : {0.0f, 0.3f, 1.0f}) {
        // Joints 12 to 26 take 0, v or 2v by id modulo 3, so v = 1 also feeds values above the
        // 0..1 range. The symmetry result is 0 for each pattern.
        for (int id = 12; id <= 26; ++id)
            value(id, v * (id % 3));
        EXPECT_EQ(run(53), 0.0f); // leg_symetry
    }

    hold_still();
    // On a still figure each of these controllers gives exactly -0.002 on its first run.
    for (int id : {42, 45, 49, 52, 55, 56, 61})
        EXPECT_FLOAT_EQ(run(id), -0.002f) << id;
}

TEST_F(Computes, ALimbPostureWorkedOutByHand)
{
    // Roll 0.25, abduction 45 degrees, middle joint 0.5, end joint 0.75: the
    // tilt acos(cos 45) / (pi / 2) is 0.5, smooth(0.5) 0.5, smooth(0.25)
    // 0.15625, smooth(0.75) 0.84375.
    const struct {
        int id;
        int roll, abduct, middle, end;
        double roll_part;
    } limbs[] = {{40, 7, 8, 10, 11, 0.15625}, {43, 17, 18, 20, 21, 0.84375}};
    for (const auto& l : limbs) {
        value(l.roll, 0.25f);
        angle(l.abduct, 45);
        value(l.middle, 0.5f);
        value(l.end, 0.75f);
        // The weights 2, 7, 0.5 and 1.5 sum to 11, so the result is a weighted mean. For id 40 it
        // is 5.328125 / 11, about 0.4844; for id 43, whose roll part is mirrored, it is 5.671875 /
        // 11, about 0.5156.
        const double want = (2 * 0.5 + 7 * 0.5 + 0.5 * l.roll_part + 1.5 * 0.5) / 11;
        EXPECT_NEAR(run(l.id), want, 1e-5) << l.id;
    }
}

TEST_F(Computes, PositionsOfTheFigure)
{
    // The puppet stands symmetric at rest; one bent elbow breaks it.
    EXPECT_NEAR(run(46), 0.0, 1e-4);
    // The elbow is bent on the figure itself, and the matrices are updated, because this
    // controller reads the figure's geometry rather than the joint controller values.
    FIG_joint_value_set(FIG_find_by_name(figure, "l_elbow"), 20);
    FIG_tree_update_matrices(figure);
    EXPECT_GT(run(46), 0.01f);
    // Heights come out between 0 and 1 for a figure that has the joints.
    for (int id : {166, 167, 168, 169, 170, 171, 172, 173}) {
        const float v = run(id);
        EXPECT_GE(v, 0.0f) << id;
        EXPECT_LE(v, 1.0f) << id;
    }
    for (int id : {57, 64}) {
        const float v = run(id);
        EXPECT_TRUE(v == 0.0f || v == 1.0f) << id;
    }

    const struct {
        float wrist;
        float in, mid, out;
    } thirds[] = {{0.2f, 1, 0, 0}, {1.0f / 3, 1, 0, 0}, {0.5f, 0, 1, 0}, {2.0f / 3, 0, 1, 0}, {0.9f, 0, 0, 1}};
    for (const auto& t : thirds) {
        value(11, t.wrist);
        value(21, t.wrist);
        EXPECT_EQ(run(175), t.in) << t.wrist;
        EXPECT_EQ(run(176), t.mid) << t.wrist;
        EXPECT_EQ(run(177), t.out) << t.wrist;
        EXPECT_EQ(run(178), t.in);
        EXPECT_EQ(run(180), t.out);
    }

    // Without joint slots: heights -1, the eyes 0.
    FIG_SubWorld* bare = subworld_create(nullptr);
    controllers_register_default(bare);
    controllers_register_triggers(bare);
    subworld_enable_all(bare);
    for (int id : {166, 170, 168})
        EXPECT_EQ(bare->controllers[id]->compute(bare->controllers[id], bare), -1.0f) << id;
    for (int id : {57, 64, 46})
        EXPECT_EQ(bare->controllers[id]->compute(bare->controllers[id], bare), 0.0f) << id;
    subworld_free(bare);
}

} // namespace
