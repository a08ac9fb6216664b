// The puppet's devices: the channel table, the transform callbacks, the
// gesture devices and the gesture controllers.
#include "installation/puppet_device.h"

#include "installation/controller_sets.h"
#include "installation/gesture.h"
#include "installation/subworld.h"
#include "installation/subworld_hooks.h"

#include "devices/device.h"
#include "devices/filter.h"
#include "generate/state.h"
#include "report/report.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

namespace {

enum class Kind { Scalar, Star, Matrix, Position, XY };

// One device of the table: number is its device number, channel the raw puppet channel that
// SD_puppet_device_value reads, and value the initial value handed to SD_device_create; transform
// rows use channel 0 because they read the figure instead.
struct Row {
    int number;
    const char* name;
    int channel;
    float value;
    Kind kind = Kind::Scalar;
};

// In creation order.
const Row kRows[] = {
    {56, "head", 54, 0},
    {86, "head_energy", 55, 0},
    {91, "head left/right", 59, -1},
    {92, "head for-/backward", 60, -1},
    {117, "head rotz", 63, -1},
    {88, "body_energy", 56, 0},
    {95, "puppet_energy", 61, 0},
    {46, "left_arm", 40, 0},
    {52, "left_arm_energy", 42, 0},
    {48, "right_arm", 43, 0},
    {53, "right_arm_energy", 45, 0},
    {47, "left_leg", 47, 0},
    {54, "left_leg_energy", 49, 0},
    {49, "right_leg", 50, 0},
    {55, "right_leg_energy", 52, 0},
    {50, "arm_symetry", 46, 0},
    {57, "eye_closed", 57, 0},
    {118, "one_eye_closed", 64, 0},
    {84, "*", 0, -1, Kind::Star},
    {21, "skel_root_x", 2, 0},
    {20, "skel_root_z", 1, 0},
    {22, "spine", 3, 0},
    {93, "spine_twist", 27, 0},
    // The joints: channel = number - 19.
    {23, "neck_rotation", 4, 0},
    {24, "neck_fb", 5, 0},
    {25, "neck_lr", 6, 0},
    {26, "left_shoulder_roll", 7, 0},
    {27, "left_shoulder_abduct", 8, 0},
    {28, "left_shoulder_flexion", 9, 0},
    {29, "left_elbow", 10, 0},
    {30, "left_wrist", 11, 0},
    {31, "left_hip_roll", 12, 0},
    {32, "left_hip_abduct", 13, 0},
    {33, "left_hip_flexion", 14, 0},
    {34, "left_knee", 15, 0},
    {35, "left_ankle", 16, 0},
    {36, "right_shoulder_roll", 17, 0},
    {37, "right_shoulder_abduct", 18, 0},
    {38, "right_shoulder_flexion", 19, 0},
    {39, "right_elbow", 20, 0},
    {40, "right_wrist", 21, 0},
    {41, "right_hip_roll", 22, 0},
    {42, "right_hip_abduct", 23, 0},
    {43, "right_hip_flexion", 24, 0},
    {44, "right_knee", 25, 0},
    {45, "right_ankle", 26, 0},
    {0, "**", 0, -1},
    {58, "Tsf l_wrist", 0, 0, Kind::Matrix},
    {59, "Tsf r_wrist", 0, 0, Kind::Matrix},
    {62, "Tsf l_elbow", 0, 0, Kind::Matrix},
    {63, "Tsf r_elbow", 0, 0, Kind::Matrix},
    {60, "Tsf l_ankle", 0, 0, Kind::Matrix},
    {61, "Tsf r_ankle", 0, 0, Kind::Matrix},
    {64, "Tsf l_knee", 0, 0, Kind::Matrix},
    {65, "Tsf r_knee", 0, 0, Kind::Matrix},
    {66, "Tsf hip", 0, 0, Kind::Matrix},
    {67, "Tsf torso", 0, 0, Kind::Matrix},
    {68, "Tsf head", 0, 0, Kind::Matrix},
    {107, "head camera", 0, 0, Kind::Matrix},
    {110, "full head camera", 0, 0, Kind::Matrix},
    {69, "Tsl l_wrist", 0, 0, Kind::Position},
    {70, "Tsl r_wrist", 0, 0, Kind::Position},
    {73, "Tsl l_elbow", 0, 0, Kind::Position},
    {74, "Tsl r_elbow", 0, 0, Kind::Position},
    {71, "Tsl l_ankle", 0, 0, Kind::Position},
    {72, "Tsl r_ankle", 0, 0, Kind::Position},
    {75, "Tsl l_knee", 0, 0, Kind::Position},
    {76, "Tsl r_knee", 0, 0, Kind::Position},
    {77, "Tsl hip", 0, 0, Kind::Position},
    {78, "Tsl torso", 0, 0, Kind::Position},
    {79, "Tsl head", 0, 0, Kind::Position},
    {119, "TXY l_wrist", 0, 0, Kind::XY},
    {120, "TXY r_wrist", 0, 0, Kind::XY},
    {121, "TXY l_ankle", 0, 0, Kind::XY},
    {122, "TXY r_ankle", 0, 0, Kind::XY},
    {96, "TZ l_wrist", 166, 0},
    {97, "TZ r_wrist", 167, 0},
    {100, "TZ l_elbow", 170, 0},
    {101, "TZ r_elbow", 171, 0},
    {98, "TZ l_ankle", 168, 0},
    {99, "TZ r_ankle", 169, 0},
    {102, "TZ l_knee", 172, 0},
    {103, "TZ r_knee", 173, 0},
    {89, "vortex_trigger", 58, -1},
    {90, "~vortex_trigger", 165, -1},
    {108, "paint_trigger", 62, -1},
    {109, "~paint_trigger", 174, -1},
    {111, "left_hand_in", 175, 0},
    {112, "left_hand_mid", 176, 0},
    {113, "left_hand_out", 177, 0},
    {114, "right_hand_in", 178, 0},
    {115, "right_hand_mid", 179, 0},
    {116, "right_hand_out", 180, 0},
};
// Adding or removing a row needs SD_PUPPET_DEVICE_COUNT (93) changed with it, or this fails to
// compile.
static_assert(std::size(kRows) == SD_PUPPET_DEVICE_COUNT);

// The skeleton node each transform channel follows: the body's centre is
// "hip", the torso "spine", the head "neck_fb", the two head cameras the
// head and the face.
const struct {
    // The matrix, position and XY device numbers that follow one node; 0 pads the unused slots and
    // never matches, since SD_puppet_channel_node_name rejects numbers <= 0. For example 69 and
    // 119 both give "l_wrist".
    int numbers[3];
    const char* node;
} kChannelNodes[] = {
    {{58, 69, 119}, "l_wrist"},  {{59, 70, 120}, "r_wrist"},     {{60, 71, 121}, "l_ankle"},
    {{61, 72, 122}, "r_ankle"},  {{62, 73, 0}, "l_elbow"},       {{63, 74, 0}, "r_elbow"},
    {{64, 75, 0}, "l_knee"},     {{65, 76, 0}, "r_knee"},        {{66, 77, 0}, "hip"},
    {{67, 78, 0}, "spine"},      {{68, 79, 0}, "neck_fb"},       {{107, 0, 0}, "head_position"},
    {{110, 0, 0}, "face_position"},
};

bool is_head_camera(int number)
{
    // Devices 107 and 110 get their translation cleared in SD_puppet_channel_matrix, so they carry
    // only the rotation.
    return number == 107 || number == 110;
}

// The one gesture list of the program, null until gestures_read_config reads a file; the gesture
// device and controller functions do nothing without it.
FIG_GestureList* gestures = nullptr;

// Shared by every call of SD_puppet_star_callback; while star_reset is true, each call resets it
// and points it at device 84 with value -1 before evaluating.
SD_Filter star_filter;
bool star_reset = true; // nothing clears it: the filter starts afresh every frame

// Each free hook deletes the block as the same type row_create allocated it with, so the device
// table can free it through the untyped data pointer.
void matrix_data_free(void* data)
{
    delete static_cast<SD_PuppetMatrixData*>(data);
}

void vector_data_free(void* data)
{
    delete static_cast<SD_PuppetVectorData*>(data);
}

SD_DeviceCallback callback_of(Kind kind)
{
    switch (kind) {
    case Kind::Star: return SD_puppet_star_callback;
    case Kind::Matrix: return SD_puppet_channel_matrix;
    case Kind::Position: return SD_puppet_channel_position;
    case Kind::XY: return SD_puppet_channel_xy;
    case Kind::Scalar: break;
    }
    // Scalar rows get no callback: their value is read on demand through SD_puppet_device_value.
    return nullptr;
}

// A device of the row with its data block; false when either cannot be made.
bool row_create(const Row& row)
{
    SD_Device* device = SD_device_create(row.number, row.value, callback_of(row.kind), row.name);
    if (!device)
        return false;
    // The channel is narrowed to int16_t; the largest channel in the table is 180, so nothing is
    // lost.
    device->channel = static_cast<int16_t>(row.channel);
    if (row.kind == Kind::Matrix) {
        // With nothrow a failed allocation leaves data null, which the return below turns into
        // false; the identity is copied only into a block that exists, and subworld stays null
        // until SD_puppet_devices_set_subworld.
        auto* data = new (std::nothrow) SD_PuppetMatrixData {nullptr, {}};
        if (data)
            std::memcpy(data->matrix, M4_identity, sizeof(M4));
        device->data = data;
        device->data_free = matrix_data_free;
    } else if (row.kind == Kind::Position || row.kind == Kind::XY) {
        device->data = new (std::nothrow) SD_PuppetVectorData {nullptr, {0, 0, 0}};
        device->data_free = vector_data_free;
    }
    // Scalar and Star rows need no block, so only a transform row whose block failed reports
    // failure; the device itself is already appended either way.
    return row.kind == Kind::Scalar || row.kind == Kind::Star || device->data;
}

bool is_matrix_device(const SD_Device* d)
{
    // Checking the callback as well as data keeps a device whose data belongs to something else
    // from being cast to a puppet block.
    return d && d->data && d->callback == SD_puppet_channel_matrix;
}

bool is_vector_device(const SD_Device* d)
{
    return d && d->data && (d->callback == SD_puppet_channel_position || d->callback == SD_puppet_channel_xy);
}

FIG_Node* figure_of(const FIG_SubWorld* s)
{
    // A disconnected block (null subworld) yields no figure, so the callbacks leave their identity
    // or zero values.
    return s ? s->figure : nullptr;
}

// The translation of the channel's node into a vector block.
void vector_update(SD_Device* device)
{
    if (!is_vector_device(device))
        return;
    auto* data = static_cast<SD_PuppetVectorData*>(device->data);
    // Zeroed first so that a missing figure or node gives zero rather than the previous frame's
    // position.
    data->vector[0] = data->vector[1] = data->vector[2] = 0;
    FIG_Node* figure = figure_of(data->subworld);
    if (!figure)
        return;
    // The node lookup and the read of its world matrix happen while the subworld lock is held.
    SD_subworld_lock();
    if (FIG_Node* node = SD_puppet_channel_node(figure, device->number))
        std::memcpy(data->vector, FIG_node_world_matrix(node) + 12, sizeof(V3));
    SD_subworld_unlock();
}

// Two devices of one gesture; false when one cannot be appended.
bool gesture_devices_create(const FIG_Gesture* g, int i)
{
    // Both id and id + 1 must fit an int16_t device number, hence 1..32766; for id 32767 the
    // inverse would need 32768. Returning true skips only this gesture, and the rest are still
    // created.
    if (g->id < 1 || g->id > INT16_MAX - 1) {
        Report_out("gesture '%s': id %d can't number its devices\n", g->name, g->id);
        return true;
    }
    // For a gesture named "wave" the inverse device is named "~wave".
    const std::string inverse = std::string("~") + g->name;
    SD_Device* plain = SD_device_create(g->id, 0, nullptr, g->name);
    // The inverse is attempted only when the plain device was made, so one null check covers both
    // failures; a plain device made before an inverse fails stays appended.
    SD_Device* inverted = plain ? SD_device_create(g->id + 1, 0, nullptr, inverse.c_str()) : nullptr;
    if (!inverted)
        return false;
    // Both devices read the same channel, 200 + i: gesture index 3 gives channel 203. The inverted
    // flag makes the device table invert the second one's reading.
    plain->channel = inverted->channel = static_cast<int16_t>(SD_GESTURE_CHANNEL_FIRST + i);
    inverted->inverted = 1;
    return true;
}

} // namespace

// ---------------------------------------------------------------- devices

int puppet_device_create(SD_DeviceTable* table)
{
    // A null table fails before anything is appended.
    if (!table)
        return 0;
    // Rows are created in kRows order and the first failure stops the loop, leaving earlier
    // devices in place.
    for (const Row& row : kRows)
        if (!row_create(row)) {
            Report_out("can't create device structure\n");
            return 0;
        }
    return SD_controller_devices_create(table);
}

int SD_controller_devices_create(SD_DeviceTable* table)
{
    // Without a gesture list this succeeds and appends nothing, not even the "***" device.
    if (!gestures)
        return 1;
    // The "***" device (number 0, value -1) is appended before the gesture pairs.
    if (!table || !SD_device_create(0, -1, nullptr, "***")) {
        Report_out("can't create device structure\n");
        return 0;
    }
    for (int i = 0; i < gestures->count; ++i)
        if (gestures->gestures[i] && !gesture_devices_create(gestures->gestures[i], i)) {
            Report_out("can't create device structure\n");
            return 0;
        }
    return 1;
}

int SD_puppet_devices_set_subworld(SD_DeviceTable* table, FIG_SubWorld* subworld)
{
    if (!table)
        return 0;
    // Every device of the table is visited; only those passing the matrix or vector test are
    // touched.
    for (int i = 0; i < table->count; ++i) {
        SD_Device* d = table->devices[i];
        if (is_matrix_device(d))
            static_cast<SD_PuppetMatrixData*>(d->data)->subworld = subworld;
        else if (is_vector_device(d))
            static_cast<SD_PuppetVectorData*>(d->data)->subworld = subworld;
    }
    // The count of the whole table, whatever number of devices were actually connected.
    return table->count;
}

const char* SD_puppet_channel_node_name(int number)
{
    if (number <= 0)
        return nullptr;
    // Linear search; the first node entry listing the number wins.
    for (const auto& c : kChannelNodes)
        for (int n : c.numbers)
            if (n == number)
                return c.node;
    return nullptr;
}

FIG_Node* SD_puppet_channel_node(FIG_Node* figure, int number)
{
    const char* name = SD_puppet_channel_node_name(number);
    FIG_Node* node = name ? FIG_find_by_name(figure, name) : nullptr;
    // A node found under that name that is not a transform node gives null, so callers never read
    // a non-transform matrix.
    return FIG_node_is_tsf(node) ? node : nullptr;
}

void SD_puppet_channel_matrix(SD_Device* device)
{
    if (!is_matrix_device(device))
        return;
    auto* data = static_cast<SD_PuppetMatrixData*>(device->data);
    // Reset to the identity first, so that a missing figure or node leaves the identity and not
    // last frame's matrix.
    std::memcpy(data->matrix, M4_identity, sizeof(M4));
    FIG_Node* figure = figure_of(data->subworld);
    if (!figure)
        return;
    SD_subworld_lock();
    if (FIG_Node* node = SD_puppet_channel_node(figure, device->number))
        std::memcpy(data->matrix, FIG_node_world_matrix(node), sizeof(M4));
    // Runs even when no node was found; clearing the identity's translation changes nothing.
    if (is_head_camera(device->number))
        data->matrix[12] = data->matrix[13] = data->matrix[14] = 0;
    SD_subworld_unlock();
}

void SD_puppet_channel_position(SD_Device* device)
{
    vector_update(device);
}

void SD_puppet_channel_xy(SD_Device* device)
{
    vector_update(device);
}

const float* SD_puppet_channel_matrix_data(const SD_Device* device)
{
    return is_matrix_device(device) ? static_cast<const SD_PuppetMatrixData*>(device->data)->matrix : nullptr;
}

const float* SD_puppet_channel_vector_data(const SD_Device* device)
{
    return is_vector_device(device) ? static_cast<const SD_PuppetVectorData*>(device->data)->vector : nullptr;
}

float SD_puppet_device_value(const SD_Device* device)
{
    // -1 for a null device is also what a channel that has sent nothing reads (see
    // puppet_apply_channels).
    return device ? SD_puppet_channel_raw(device->channel) : -1.0f;
}

void SD_puppet_star_callback(SD_Device*)
{
    // star_reset never becomes false here, so the filter is rebuilt on every call.
    if (star_reset) {
        SD_filter_reset(&star_filter);
        star_filter.Device = 84;
        star_filter.Value = -1;
    }
    SD_mapping_filter_eval(&star_filter, nullptr);
}

// --------------------------------------------------------------- gestures

int gestures_read_config(FIG_SubWorld* subworld)
{
    if (!subworld)
        return 0;
    // The old list is freed before reading, so a file that does not read leaves no list rather
    // than the previous one.
    SD_gestures_free();
    gestures = gestures_read_list(".sylvo_gestures");
    if (!gestures)
        return 0;
    // The list stays loaded even when binding returns 0.
    return FIG_gesture_list_bind(gestures, subworld->figure);
}

FIG_GestureList* SD_gestures_loaded()
{
    return gestures;
}

void SD_gestures_free()
{
    FIG_gesture_list_free(gestures);
    // Nulled so that every later caller sees that no list is loaded.
    gestures = nullptr;
}

void SD_gestures_reset_active()
{
    if (!gestures)
        return;
    // Null entries in the list are skipped.
    for (int i = 0; i < gestures->count; ++i)
        if (gestures->gestures[i])
            FIG_gesture_reset(gestures->gestures[i]);
}

int SD_gesture_controllers_create(FIG_SubWorld* subworld)
{
    if (!subworld)
        return 0;
    // Without the puppet option or a gesture list this succeeds with no controllers.
    if (!SD_option_puppet() || !gestures)
        return 1;
    for (int i = 0; i < gestures->count; ++i) {
        const FIG_Gesture* g = gestures->gestures[i];
        if (!g)
            continue;
        // The controller owns its gesture: it gets a copy of the list's.
        FIG_Gesture* copy = FIG_gesture_copy(g);
        // The controller id 200 + i matches the channel of the device pair made for the same
        // index.
        FIG_Controller* c = copy ? controller_gesture_new(SD_GESTURE_CONTROLLER_FIRST + i, "", g->name, copy) : nullptr;
        // The copy is freed when no controller was made; controllers added for earlier gestures
        // stay in the subworld.
        if (!c) {
            FIG_gesture_free(copy);
            Report_out("can't create controller for gesture '%s'\n", g->name);
            return 0;
        }
        controller_add_reset(subworld, c);
    }
    return 1;
}

FIG_SubWorld* SD_subworld_create_with_gestures(const FIG_SubWorld* templ)
{
    // A null template passes a null figure to subworld_create.
    FIG_SubWorld* subworld = subworld_create(templ ? templ->figure : nullptr);
    if (!subworld)
        return nullptr;
    // Set 1, the triggers and the gesture controllers are registered before subworld_enable_all,
    // so the gesture controllers are enabled too. A failure among them is ignored, and the
    // subworld is still returned.
    controllers_register_default(subworld);
    controllers_register_triggers(subworld);
    SD_gesture_controllers_create(subworld);
    subworld_enable_all(subworld);
    return subworld;
}
