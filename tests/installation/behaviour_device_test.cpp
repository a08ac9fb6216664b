#include "installation/behaviour_device.h"

#include "devices/device.h"
#include "devices/node_records.h"
#include "generate/state.h"
#include "installation/midi_in.h"
#include "installation/state_exchange.h"
#include "installation/subworld_hooks.h"
#include "model/horn_record.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/param_follow.h"
#include "tests/installation/input_fixture.h"
#include "tests/support/pty_pair.h"
#include "tests/support/report_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

class Behaviour : public input_test::InputTest {
protected:
    // The device table in behaviour mode, with the hooks the program installs at start-up.
    void start(int midi_state)
    {
        SD_subworld_hooks_install();
        SD_behaviour_mode_set(1);
        SD_midi_in_state_set(midi_state);
        sylvo_test::ReportCapture quiet; // no MIDI configuration: its warning
        ASSERT_EQ(SD_devices_init(), 1);
    }
    static SD_Device* device(int number) { return SD_device_get(number); }
    static float value(int number) { return device(number)->value; }
};

TEST_F(Behaviour, NineteenDevicesInTheirOrderWithTheirStartValues)
{
    start(0);
    const struct {
        int number;
        const char* name;
        float value;
        bool callback;
    } rows[] = {
        {2008, "BE_Zoom", 0.12f, true},
        {2009, "BE_Mutate", 0, true},
        {2010, "BE_Reduce", 0, false},
        {2011, "BE_Mutate_Permitted", 1, false},
        {2012, "BE_Curved", 0, true},
        {2013, "BE_Slider Activity", 0, true},
        {2014, "BE_Pulse", 0.5f, false},
        {2015, "BE_Nervous", 0, false},
        {2000, "BE_Feature_0", 0, true},
        {2001, "BE_Feature_1", 0, true},
        {2002, "BE_Feature_2", 0, true},
        {2003, "BE_Feature_3", 0, true},
        {2004, "BE_Feature_4", 0, true},
        {2005, "BE_Feature_5", 0, true},
        {2006, "BE_Feature_6", 0, true},
        {2007, "BE_Feature_7", 0, true},
        {2016, "BE_Complexity", 0, true},
        {2017, "BE_Frame_Rate", 0, true},
        {2018, "BE_Camera_Rotation", 0, true},
    };
    int previous = device(2008)->creation_number - 1;
    for (const auto& r : rows) {
        const SD_Device* d = device(r.number);
        ASSERT_NE(d, nullptr) << r.number;
        EXPECT_STREQ(d->name, r.name);
        EXPECT_FLOAT_EQ(d->value, r.value) << r.name;
        EXPECT_EQ(d->callback != nullptr, r.callback) << r.name;
        EXPECT_EQ(d->type, 0);
        EXPECT_EQ(d->creation_number, previous + 1) << r.name; // made in this order, one after the other
        previous = d->creation_number;
    }
    EXPECT_EQ(SD_device_get(SD_MIDI_IN_FIRST), nullptr); // MIDI devices only in state 2
}

TEST_F(Behaviour, TrackerPoseDrivesZoomMutateAndFeaturesInStateOne)
{
    start(1);
    const struct {
        float position[3];
        float m2; // third element of the orientation's first row
        float zoom, mutate, feature;
        const char* printed;
    } cases[] = {
        {{0.3f, -0.5f, 0.0f}, 0.6f, 0.25f, 0, 0.8f, "length: 0.583095\n"},
        {{0.01f, 0.02f, 0.03f}, -1.0f, 0.0004f, 1, 0.0f, "length: 0.0374166\n"},
        {{0, 2, 0}, -3.0f, 1.0f, 0, 1.0f, "length: 2\n"},
        {{0, 0, 0}, 5.0f, 0.0f, 1, 1.0f, "length: 0\n"},
    };
    for (const auto& c : cases) {
        float m[16] = {1, 0, c.m2, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        SD_tracker_position_set(c.position);
        SD_tracker_matrix_set(m);
        sylvo_test::ReportCapture report;
        SD_devices_update();
        EXPECT_EQ(report.out(), c.printed);
        EXPECT_NEAR(value(SD_BE_ZOOM), c.zoom, 1e-6);
        EXPECT_FLOAT_EQ(value(SD_BE_MUTATE), c.mutate);
        for (int k = 0; k < 8; ++k)
            EXPECT_FLOAT_EQ(value(SD_BE_FEATURE_0 + k), c.feature) << k;
        EXPECT_FLOAT_EQ(value(SD_BE_COMPLEXITY), c.feature); // device 2000's value
    }
}

TEST_F(Behaviour, TheTrackerDriversFramesMoveZoomMutateAndFeatures)
{
    // The tracker on a line, its frames as the behaviour devices see them
    // in state 1: the reference sensor's position (scaled) and rotation.
    const struct {
        const char* scale;
        const char* frame;
        float zoom, mutate;
        const char* printed;
    } cases[] = {
        {"1", "a 0 0 0 500 600 -200\n\n", 1.0f, 0, "length: 806.226\n"},
        {"0.001", "a 0 -90 0 100 200 -50\n\n", 0.04f, 0, "length: 0.229129\n"},
        {"0.001", "a 30 40 50 10 20 30\n\n", 0.0004f, 1, "length: 0.0374166\n"},
        // Another sensor leaves the pose to the reference sensor.
        {"1", "b 0 0 0 1 1 1\na 90 0 0 0 0.2 0\n\n", 0.04f, 0, "length: 0.2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        input_test::inputs_reset();
        file(".ULTRATRAK.device", std::string("DEVICE_BEGIN 100\nNUMBER_TRACKERS 2\nSCALE_POSITION ") + c.scale +
                                      "\nDEVICES ROT TSL\n");
        sylvo_test::PtyPair tracker;
        ASSERT_TRUE(tracker.ok());
        ASSERT_NE(SD_ultratrak_register(tracker.path().c_str(), 0), nullptr);
        start(1);
        ASSERT_TRUE(tracker.send(c.frame));
        sylvo_test::ReportCapture report;
        SD_devices_update();
        EXPECT_EQ(report.out(), c.printed);
        EXPECT_NEAR(value(SD_BE_ZOOM), c.zoom, 1e-6);
        EXPECT_FLOAT_EQ(value(SD_BE_MUTATE), c.mutate);
        // The features follow the first row of the sensor's rotation, as its ROT device shows it.
        const float* rot = SD_device_find("UT_A_ABS_ROT")->type_data;
        const float feature = std::clamp(std::fabs((rot[2] + 1.0f) / 2.0f), 0.0f, 1.0f);
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR(value(SD_BE_FEATURE_0 + k), feature, 1e-6) << k;
    }
}

TEST_F(Behaviour, MidiIsCopiedOnlyWhenItChanged)
{
    start(2);
    for (int i = 0; i < 3; ++i)
        SD_devices_update(); // the MIDI devices' first change is behind us
    // Without a configuration channel c drives MIDI index c.
    const SD_MidiMessage feature {0xB0, {1, 127}}, zoom {0xB8, {1, 0x40}}, rotation {0xB6, {1, 0x20}};
    SD_midi_in_message(&feature);
    SD_midi_in_message(&zoom);
    SD_midi_in_message(&rotation);
    SD_devices_update(); // the MIDI devices take the values
    SD_devices_update(); // the behaviour devices, made before them, copy them
    EXPECT_FLOAT_EQ(value(SD_BE_FEATURE_0), 1.0f);
    EXPECT_FLOAT_EQ(value(SD_BE_ZOOM), 64.0f / 127);
    EXPECT_FLOAT_EQ(value(SD_BE_FEATURE_0 + 6), 32.0f / 127);
    EXPECT_FLOAT_EQ(value(SD_BE_CAMERA_ROTATION), 32.0f / 127);
    EXPECT_FLOAT_EQ(value(SD_BE_FEATURE_0 + 1), 0.0f);
    // Set from elsewhere, they keep their values while MIDI stays still.
    device(SD_BE_FEATURE_0)->value = 0.3f;
    device(SD_BE_CAMERA_ROTATION)->value = 0.4f;
    SD_devices_update();
    SD_devices_update();
    EXPECT_FLOAT_EQ(value(SD_BE_FEATURE_0), 0.3f);
    EXPECT_FLOAT_EQ(value(SD_BE_CAMERA_ROTATION), 0.4f);
    EXPECT_EQ(SD_behaviour_exit(), 1);
    EXPECT_EQ(SD_midi_in_exchange()->stop, 1);
}

TEST_F(Behaviour, CameraRotationAndCopiesRestOutsideStateTwo)
{
    start(0);
    device(SD_BE_CAMERA_ROTATION)->value = 0.4f;
    device(SD_BE_ZOOM)->value = 0.7f;
    SD_devices_update();
    EXPECT_FLOAT_EQ(value(SD_BE_CAMERA_ROTATION), 0.4f);
    EXPECT_FLOAT_EQ(value(SD_BE_ZOOM), 0.7f);
    EXPECT_EQ(SD_behaviour_exit(), 1);
    EXPECT_EQ(SD_midi_in_exchange()->stop, 0);
}

// A clock the test moves: milliseconds and the time of day.
int g_millis = 0;
unsigned g_daytime = 0;
void test_clock(int out[2])
{
    out[0] = g_millis / 1000;
    out[1] = g_millis % 1000 * 1000;
}
unsigned test_daytime()
{
    return g_daytime;
}

TEST_F(Behaviour, FrameRateFromTheTimeBetweenFrames)
{
    SD_behaviour_clock_set(test_clock, test_daytime);
    g_millis = 990;
    start(0);
    const struct {
        int step_ms;
        float rate;
    } frames[] = {
        {0, 1.0f},      // the first call counts one hundredth
        {40, 0.25f},    // across a second: 4 hundredths
        {40, 0.25f},
        {200, 0.25f},   // one long frame after a steady run: a hiccup
        {200, 0.05f},   // a second one is the new pace
        {200, 0.05f},
        {5, 1.0f},      // faster than a hundredth
    };
    for (const auto& f : frames) {
        g_millis += f.step_ms;
        SD_devices_update();
        EXPECT_FLOAT_EQ(value(SD_BE_FRAME_RATE), f.rate) << "after " << f.step_ms << " ms";
    }
}

TEST_F(Behaviour, SliderActivityRisesWithTheFeaturesAndFadesAcrossMidnight)
{
    SD_behaviour_clock_set(test_clock, test_daytime);
    g_daytime = 86398;
    start(0);
    const struct {
        unsigned daytime;
        float feature3; // set before the update; the features' own callbacks leave it in state 0
        float activity;
    } frames[] = {
        {86398, 0.0f, 0.0f},    // the first call: no time yet
        {86399, 0.2f, 0.2f},    // c = (1 + 1) * 0.01, grows by 10 c
        {86399, 0.2f, 0.198f},  // still: shrinks by value * c, c = 0.01
        {0, 0.5f, 0.398f},      // across midnight one second passed
        {1, 0.5f, 0.39004f},
        {61, 0.9f, 1.0f},       // c = 0.61: above 1
        {61, 0.9f, 0.99f},
    };
    for (const auto& f : frames) {
        g_daytime = f.daytime;
        device(SD_BE_FEATURE_0 + 3)->value = f.feature3;
        SD_devices_update();
        EXPECT_NEAR(value(SD_BE_SLIDER_ACTIVITY), f.activity, 1e-5) << f.daytime;
    }
}

TEST_F(Behaviour, CurvatureIsTheMeanStraightnessOfTheHorns)
{
    SD_node_records_install();
    SD_state_create();
    SD_Scene* scene = SD_scene_new();
    ASSERT_NE(scene, nullptr);
    const struct {
        const char* type;
        const char* name;
        float x[2], y[2], z[2];
    } nodes[] = {
        {"Horn", "bent", {0.7f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.2f}}, // s = 0.2 + 0.3
        {"Horn", "straight", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}},
        {"Simple", "other", {}, {}, {}},
    };
    for (const auto& n : nodes) {
        SD_Struct* node = SD_scene_create_node(scene, n.type, n.name);
        ASSERT_NE(node, nullptr);
        if (node->type_code != SD_TYPE_HORN)
            continue;
        SD_Range3& rot = static_cast<SD_Horn*>(node->type_record)->rot[0];
        SD_range_set_normalised(&rot.r[0], n.x[0], n.x[1]);
        SD_range_set_normalised(&rot.r[1], n.y[0], n.y[1]);
        SD_range_set_normalised(&rot.r[2], n.z[0], n.z[1]);
    }
    SD_StructTable* before = SD_global->model;
    SD_global->model = scene->model;
    start(0);
    SD_devices_update();
    EXPECT_NEAR(value(SD_BE_CURVED), 1.0 - 0.5 / 2, 1e-6);
    // Without Horns the value stays.
    SD_global->model = SD_nodes_new();
    device(SD_BE_CURVED)->value = 0.3f;
    SD_devices_update();
    EXPECT_FLOAT_EQ(value(SD_BE_CURVED), 0.3f);
    SD_nodes_free(SD_global->model);
    SD_global->model = before;
    SD_scene_free(scene);
}

TEST_F(Behaviour, FeatureChangesAndMarkingAll)
{
    start(0);
    SD_devices_update();
    EXPECT_EQ(SD_behaviour_features_changed(), 0);
    SD_behaviour_mark_all();
    for (int n = 2000; n <= 2018; ++n)
        EXPECT_EQ(device(n)->changed, 1) << n;
    EXPECT_EQ(SD_behaviour_features_changed(), 1);
}

} // namespace
