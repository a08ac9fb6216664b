// The puppet's devices against a table written out separately, its
// transform channels on a posed puppet, the gesture devices and
// controllers, and the raw channel readings in puppet mode.
#include "installation/gesture.h"
#include "installation/puppet_device.h"
#include "installation/subworld_hooks.h"

#include "devices/device.h"
#include "generate/state.h"

#include "tests/installation/controller_fixture.h"
#include "tests/support/report_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using figure_test::ControllerTest;
using sylvo_test::ReportCapture;

// One row of the reference table: the device number, its name, the kind of channel it reads and
// its starting value. The channel field is "matrix", "position", "xy", "callback", "none" or a
// channel number, which the first test below tells apart.
struct DeviceRow {
    int number;
    std::string name, channel;
    float value;
};

// Reads the table row by row and splits each row on '|' into number, name, channel and value, with
// the value running to the end of the line. A line such as "12|Tsf hip|matrix|0" gives number 12,
// name "Tsf hip", channel "matrix" and value 0.
std::vector<DeviceRow> device_rows()
{
    // If the file can't be opened, the first getline fails and the result is empty, so the size
    // assertion in the first test reports it.
    std::ifstream in(sylvo_test::source_path("tests/installation/data/puppet_devices.txt"));
    std::vector<DeviceRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines and lines starting with '#' are notes in the table, not devices.
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        std::string number, value;
        DeviceRow r;
        std::getline(s, number, '|');
        std::getline(s, r.name, '|');
        std::getline(s, r.channel, '|');
        std::getline(s, value);
        // std::stoi and std::stof throw on a field that isn't numeric, so a malformed row fails
        // the test with an uncaught exception.
        r.number = std::stoi(number);
        r.value = std::stof(value);
        rows.push_back(r);
    }
    return rows;
}

// Each test gets a fresh puppet figure and a subworld made over it. clean() runs before and after
// every test, so the global device table, puppet mode, device extensions, gestures, channel
// readings, current subworld and puppet option never carry over from one test to the next.
class PuppetDevices : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        clean();
        // Holds the reports puppet_create makes for the duration of SetUp only.
        ReportCapture quiet; // no geometry files here
        figure = puppet_create(1, 0);
        // World matrices are computed before the subworld is made, so the subworld starts from the
        // rest pose.
        FIG_tree_update_matrices(figure);
        subworld = subworld_create(figure);
    }
    void TearDown() override
    {
        clean();
        ControllerTest::TearDown();
    }
    void clean()
    {
        SD_devices_free();
        SD_puppet_mode_set(0);
        SD_device_extensions_set(nullptr);
        SD_gestures_free();
        SD_puppet_channels_reset();
        SD_subworld_current_set(nullptr);
        SD_option_set_puppet(0);
    }
    // A gesture file and a configuration listing gestures of these ids.
    void gestures_configured(const std::vector<int>& ids)
    {
        // The gesture file has a single node, so each loaded gesture has a count of 1, which the
        // controller test checks.
        file("g.gst", "TestType 1\nGESTURE_NODE { ID 10 RID 3 BALL 1 1 1 }\n");
        std::string list;
        // Names follow list position: ids {300, 310} give "g0 300 g.gst" and "g1 310 g.gst".
        for (size_t i = 0; i < ids.size(); ++i)
            list += "g" + std::to_string(i) + " " + std::to_string(ids[i]) + " g.gst\n";
        file(".sylvo_gestures", list);
        // An ASSERT inside a void helper returns only from the helper, so the calling test keeps
        // running after a failure here.
        ASSERT_EQ(gestures_read_config(subworld), 1);
    }
    // The devices from position first of the table on.
    std::vector<SD_Device*> devices_from(int first)
    {
        // Copies pointers from index first up to the current count; devices added later are not in
        // the returned vector.
        SD_DeviceTable* t = SD_devices_table();
        return std::vector<SD_Device*>(t->devices + first, t->devices + t->count);
    }
};

TEST_F(PuppetDevices, TheTableHoldsTheChannelsInOrder)
{
    SD_DeviceTable* table = SD_devices_table();
    const int before = table->count;
    EXPECT_EQ(puppet_device_create(table), 1);
    const std::vector<SD_Device*> made = devices_from(before);
    const std::vector<DeviceRow> rows = device_rows();
    // The reference file must hold exactly 93 rows; adding or removing a device means changing
    // both this number and the file.
    ASSERT_EQ(rows.size(), 93u);
    ASSERT_EQ(made.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const DeviceRow& r = rows[i];
        const SD_Device* d = made[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(d->number, r.number);
        EXPECT_STREQ(d->name, r.name.c_str());
        EXPECT_EQ(d->value, r.value);
        EXPECT_EQ(d->type, 0);
        EXPECT_EQ(d->inverted, 0);
        // Channel kinds are checked one at a time: matrix channels start as the identity, position
        // and xy channels start at zero, callback rows use the star callback, and the rest carry
        // neither callback nor data, only a channel number (0 for "none").
        if (r.channel == "matrix") {
            EXPECT_EQ(d->callback, SD_puppet_channel_matrix);
            ASSERT_NE(SD_puppet_channel_matrix_data(d), nullptr);
            EXPECT_EQ(std::memcmp(SD_puppet_channel_matrix_data(d), M4_identity, sizeof(M4)), 0);
        } else if (r.channel == "position" || r.channel == "xy") {
            EXPECT_EQ(d->callback, r.channel == "xy" ? SD_puppet_channel_xy : SD_puppet_channel_position);
            ASSERT_NE(SD_puppet_channel_vector_data(d), nullptr);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(SD_puppet_channel_vector_data(d)[k], 0.0f);
        } else if (r.channel == "callback") {
            EXPECT_EQ(d->callback, SD_puppet_star_callback);
        } else {
            EXPECT_EQ(d->callback, nullptr);
            EXPECT_EQ(d->data, nullptr);
            EXPECT_EQ(d->channel, r.channel == "none" ? 0 : std::stoi(r.channel));
        }
    }
}

TEST_F(PuppetDevices, EveryGestureAddsAPairOfDevices)
{
    // Forty characters with the "~": kept whole, so filters find it.
    file("g.gst", "TestType 1\n");
    file(".sylvo_gestures",
         "\"a gesture name of thirty-nine letters.\" 300 g.gst\nsecond 310 g.gst\nthird 320 g.gst\n");
    ASSERT_EQ(gestures_read_config(subworld), 1);
    SD_DeviceTable* table = SD_devices_table();
    const int before = table->count;
    EXPECT_EQ(puppet_device_create(table), 1);
    // Skips the 93 table devices. The first device after them is a separator, "***", with number 0
    // and value -1, and the gesture pairs come after it.
    const std::vector<SD_Device*> made = devices_from(before + 93);
    ASSERT_EQ(made.size(), 7u);
    EXPECT_STREQ(made[0]->name, "***");
    EXPECT_EQ(made[0]->number, 0);
    EXPECT_EQ(made[0]->value, -1.0f);
    const struct {
        int number, channel, inverted;
        const char* name;
    } want[] = {{300, 200, 0, "a gesture name of thirty-nine letters."},
                {301, 200, 1, "~a gesture name of thirty-nine letters."},
                {310, 201, 0, "second"},
                {311, 201, 1, "~second"},
                {320, 202, 0, "third"},
                {321, 202, 1, "~third"}};
    // Each gesture gives a plain and a "~" inverted device, numbered id and id + 1, on channel 200
    // plus its place in the list. The gesture at place 1 with id 310 gives devices 310 and 311 on
    // channel 201.
    for (size_t i = 0; i < std::size(want); ++i) {
        const SD_Device* d = made[i + 1];
        EXPECT_EQ(d->number, want[i].number);
        EXPECT_EQ(d->channel, want[i].channel);
        EXPECT_EQ(d->inverted, want[i].inverted);
        EXPECT_STREQ(d->name, want[i].name);
        EXPECT_EQ(d->value, 0.0f);
    }
    EXPECT_EQ(SD_device_find("~a gesture name of thirty-nine letters."), made[2]);

    // Ids that cannot number both devices are left out, channels keep the
    // gesture's place in the list.
    SD_devices_free();
    // Places 0 to 4 hold ids 0, 400, 32767, -5 and 32766. Only 400 and 32766 are kept, so four
    // devices are made, while 0 and 32767 are reported.
    gestures_configured({0, 400, 32767, -5, 32766});
    table = SD_devices_table();
    const int start = table->count;
    ReportCapture report;
    EXPECT_EQ(SD_controller_devices_create(table), 1);
    // The one device skipped at start is the separator ahead of the pairs.
    const std::vector<SD_Device*> pairs = devices_from(start + 1);
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0]->number, 400);
    EXPECT_EQ(pairs[0]->channel, 201);
    // The last device is the inverted one of id 32766 at place 4: its number is 32766 + 1 = 32767
    // and its channel is 200 + 4 = 204.
    EXPECT_EQ(pairs[3]->number, 32767);
    EXPECT_EQ(pairs[3]->channel, 204);
    EXPECT_NE(report.out().find("gesture 'g2': id 32767 can't number its devices\n"), std::string::npos);
    EXPECT_NE(report.out().find("gesture 'g0': id 0"), std::string::npos);

    // No list, no devices; no subworld or no file, no list.
    SD_gestures_free();
    // With the gesture list freed, creating controller devices still succeeds and adds no pairs.
    EXPECT_EQ(SD_controller_devices_create(table), 1);
    EXPECT_EQ(gestures_read_config(nullptr), 0);
    std::remove(".sylvo_gestures");
    EXPECT_EQ(gestures_read_config(subworld), 0);
    EXPECT_EQ(SD_gestures_loaded(), nullptr);
}

TEST_F(PuppetDevices, TransformChannelsFollowTheConnectedFigure)
{
    SD_DeviceTable* table = SD_devices_table();
    const int before = table->count;
    ASSERT_EQ(puppet_device_create(table), 1);
    const std::vector<SD_Device*> made = devices_from(before);

    // Not connected: identity and zero.
    SD_devices_update();
    for (const SD_Device* d : made) {
        if (const float* m = SD_puppet_channel_matrix_data(d)) {
            EXPECT_EQ(std::memcmp(m, M4_identity, sizeof(M4)), 0) << d->name;
        }
        if (const float* v = SD_puppet_channel_vector_data(d)) {
            EXPECT_TRUE(v[0] == 0 && v[1] == 0 && v[2] == 0) << d->name;
        }
    }

    // Posing two joints moves the world matrices away from the rest pose, so the copied values
    // below are not just the initial ones.
    FIG_joint_value_set(FIG_find_by_name(figure, "l_elbow"), 60);
    FIG_joint_value_set(FIG_find_by_name(figure, "neck_lr"), 20);
    FIG_tree_update_matrices(figure);
    EXPECT_EQ(SD_puppet_devices_set_subworld(table, subworld), table->count);
    SD_devices_update();

    // The node each channel follows, by its name in the skeleton.
    const struct {
        const char* device;
        const char* node;
    } follows[] = {
        {"Tsf l_wrist", "l_wrist"},     {"Tsf r_wrist", "r_wrist"},     {"Tsf l_elbow", "l_elbow"},
        {"Tsf r_elbow", "r_elbow"},     {"Tsf l_ankle", "l_ankle"},     {"Tsf r_ankle", "r_ankle"},
        {"Tsf l_knee", "l_knee"},       {"Tsf r_knee", "r_knee"},       {"Tsf hip", "hip"},
        {"Tsf torso", "spine"},         {"Tsf head", "neck_fb"},        {"head camera", "head_position"},
        {"full head camera", "face_position"},
        {"Tsl l_wrist", "l_wrist"},     {"Tsl r_wrist", "r_wrist"},     {"Tsl l_elbow", "l_elbow"},
        {"Tsl r_elbow", "r_elbow"},     {"Tsl l_ankle", "l_ankle"},     {"Tsl r_ankle", "r_ankle"},
        {"Tsl l_knee", "l_knee"},       {"Tsl r_knee", "r_knee"},       {"Tsl hip", "hip"},
        {"Tsl torso", "spine"},         {"Tsl head", "neck_fb"},        {"TXY l_wrist", "l_wrist"},
        {"TXY r_wrist", "r_wrist"},     {"TXY l_ankle", "l_ankle"},     {"TXY r_ankle", "r_ankle"},
    };
    // A device has either matrix data or vector data, never both, so this count equals the 28
    // entries in follows only when every transform channel is listed.
    int transform_devices = 0;
    for (const SD_Device* d : made)
        transform_devices += SD_puppet_channel_matrix_data(d) || SD_puppet_channel_vector_data(d);
    EXPECT_EQ(transform_devices, static_cast<int>(std::size(follows)));
    for (const auto& f : follows) {
        SCOPED_TRACE(f.device);
        const SD_Device* d = SD_device_find(f.device);
        ASSERT_NE(d, nullptr);
        const float* world = FIG_node_world_matrix(FIG_find_by_name(figure, f.node));
        if (const float* m = SD_puppet_channel_matrix_data(d)) {
            // Camera matrices copy the node's world matrix with the translation entries 12 to 14
            // set to zero. Other matrix channels copy all 16 entries, and vector channels take
            // entries 12 to 14.
            const bool camera = std::strstr(f.device, "camera") != nullptr;
            for (int k = 0; k < 16; ++k)
                EXPECT_EQ(m[k], camera && k >= 12 && k <= 14 ? 0.0f : world[k]) << k;
        } else {
            const float* v = SD_puppet_channel_vector_data(d);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(v[k], world[12 + k]) << k;
        }
    }
    // The cameras have somewhere else to be than the origin.
    EXPECT_NE(FIG_node_world_matrix(FIG_find_by_name(figure, "head_position"))[14], 0.0f);

    // A figure without the nodes: identity and zero again.
    FIG_Node* bare = figure_test::named(FIG_tsf_new, "skel_root");
    FIG_SubWorld* other = subworld_create(bare);
    SD_puppet_devices_set_subworld(table, other);
    SD_devices_update();
    EXPECT_EQ(std::memcmp(SD_puppet_channel_matrix_data(SD_device_find("Tsf l_wrist")), M4_identity, sizeof(M4)), 0);
    EXPECT_EQ(SD_puppet_channel_vector_data(SD_device_find("TXY l_wrist"))[2], 0.0f);
    // The subworld is freed before the figure it was made over.
    subworld_free(other);
    FIG_node_delete(bare);
}

TEST_F(PuppetDevices, PuppetModeReadsTheRawChannels)
{
    SD_subworld_hooks_install();
    SD_puppet_mode_set(1);
    gestures_configured({300});
    ASSERT_NE(SD_device_find("Tsf l_wrist"), nullptr); // made by the table's own start
    const SD_Device* head = SD_device_find("head");
    const SD_Device* plain = SD_device_get(300);
    const SD_Device* inverted = SD_device_get(301);
    ASSERT_TRUE(head && plain && inverted);
    EXPECT_EQ(SD_device_value(head), -1.0f); // never written: no value
    // Channel 54 feeds "head" and channel 200 feeds gesture 300's pair. The inverted device reads
    // 1 minus the raw value: 0.25 gives 0.75 and 1.0 gives 0.
    const struct {
        int channel;
        float raw;
        const SD_Device* device;
        float value;
    } readings[] = {{54, 0.25f, head, 0.25f}, {200, 0.25f, plain, 0.25f}, {200, 0.25f, inverted, 0.75f},
                    {200, 1.0f, inverted, 0.0f}};
    for (const auto& r : readings) {
        SD_puppet_channel_raw_set(r.channel, r.raw);
        EXPECT_EQ(SD_device_value(r.device), r.value) << r.device->name;
    }
    // Reading a null device gives -1, the same "no value" a device shows before any write.
    EXPECT_EQ(SD_puppet_device_value(nullptr), -1.0f);
    EXPECT_EQ(SD_device_value(SD_device_get(SD_DEVICE_TRUE)), 1.0f); // below 20: its own value

    // Out of puppet mode devices give their own values.
    SD_puppet_mode_set(0);
    // Out of puppet mode the stored values come back: 0 for head and 1 for the inverted device,
    // whatever the raw channels hold.
    EXPECT_EQ(SD_device_value(head), 0.0f);
    EXPECT_EQ(SD_device_value(inverted), 1.0f);

    // The scale and offset of a channel, and readings that stay none.
    SD_puppet_channel_scale_set(54, 2.0f, 0.5f);
    EXPECT_EQ(SD_puppet_channel_scaled(54), 1.0f);
    // A raw value of -1 means no reading, and it stays -1 without being scaled.
    SD_puppet_channel_raw_set(54, -1.0f);
    EXPECT_EQ(SD_puppet_channel_scaled(54), -1.0f);
    // SD_PUPPET_CHANNELS is one past the last channel, so the write is ignored and the read gives
    // -1.
    SD_puppet_channel_raw_set(SD_PUPPET_CHANNELS, 0.5f);
    EXPECT_EQ(SD_puppet_channel_raw(SD_PUPPET_CHANNELS), -1.0f);
    SD_puppet_channels_reset();
    EXPECT_EQ(SD_puppet_channel_raw(200), -1.0f);
}

TEST_F(PuppetDevices, GestureControllersJoinThePuppetsSubworld)
{
    gestures_configured({300, 310, 320});
    // Without the puppet option, no gesture controllers.
    FIG_SubWorld* without = SD_subworld_create_with_gestures(subworld);
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(subworld_controller(without, 200), nullptr);
    subworld_free(without);

    SD_option_set_puppet(1);
    FIG_SubWorld* made = SD_subworld_create_with_gestures(subworld);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->figure, figure);
    const FIG_GestureList* list = SD_gestures_loaded();
    for (int i = 0; i < 3; ++i) {
        // Gesture i becomes the controller on channel 200 + i, named after its list entry, with an
        // empty abbreviation and its own copy of the gesture rather than the loaded one.
        const FIG_Controller* c = subworld_controller(made, 200 + i);
        ASSERT_NE(c, nullptr) << i;
        EXPECT_EQ(c->name, "g" + std::to_string(i));
        EXPECT_EQ(c->abbreviation, "");
        ASSERT_NE(c->gesture, nullptr);
        EXPECT_NE(c->gesture.get(), list->gestures[i]); // its own copy
        EXPECT_EQ(c->gesture->count, 1);
    }
    int enabled = 0, stored = 0;
    for (FIG_Controller* c = subworld_first_controller(made); c; c = subworld_next_controller(made)) {
        ++stored;
        enabled += c->is_enabled;
    }
    // Three of the stored controllers are the gesture controllers added here, and all of them are
    // enabled.
    EXPECT_EQ(stored, 34 + 25 + 16 + 3);
    EXPECT_EQ(enabled, stored);
    subworld_free(made);

    // Resetting the active gestures clears their match values.
    list->gestures[1]->nodes[0]->match = 0.5f;
    SD_gestures_reset_active();
    EXPECT_EQ(list->gestures[1]->nodes[0]->match, 0.0f);
    // Creating gesture controllers without a subworld fails with 0.
    EXPECT_EQ(SD_gesture_controllers_create(nullptr), 0);
}

} // namespace
