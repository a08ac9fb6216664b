#pragma once
// The puppet device: the installation figure's joints, body parts and
// triggers as devices of the device table, so that filters and rules map
// them onto model parameters like any other device; and, per gesture of the
// gesture configuration, a pair of devices and a controller.
//
// Scalar channels read a raw puppet channel (subworld_hooks.h) through
// SD_puppet_device_value. Transform channels have a per-frame callback and
// a data block, owned by their device and freed with the device table,
// which holds the connected subworld and the copied matrix or position of
// one node of that subworld's figure. The loaded gesture list is one per
// program, replaced by gestures_read_config.
#include "runtime/matrix.h"

struct FIG_GestureList;
struct FIG_Node;
struct FIG_SubWorld;
struct SD_Device;
struct SD_DeviceTable;

// Data blocks of the transform channels.
struct SD_PuppetMatrixData {
    FIG_SubWorld* subworld;
    M4 matrix;
};

struct SD_PuppetVectorData {
    FIG_SubWorld* subworld;
    V3 vector;
};

enum {
    SD_PUPPET_DEVICE_COUNT = 93,
    SD_GESTURE_CHANNEL_FIRST = 200,
    SD_GESTURE_CONTROLLER_FIRST = 200,
};

// Appends the channel table, then the gesture devices; the result of
// SD_controller_devices_create, or 0 when a device cannot be appended (the
// ones appended stay). The devices go into the process-wide table.
int puppet_device_create(SD_DeviceTable* table);
// "***", then for gesture i the devices of its id and id + 1 ("~name",
// inverted) on channel 200 + i; 1 at once without a gesture list. An id
// that cannot number both devices (outside 1..32766) is left out with a
// message.
int SD_controller_devices_create(SD_DeviceTable* table);
// Connects every transform channel to the subworld (null disconnects: do
// so before the subworld is freed); the table's count.
int SD_puppet_devices_set_subworld(SD_DeviceTable* table, FIG_SubWorld* subworld);

// Per-frame callbacks: the world matrix, its translation, of the channel's
// node; the identity (zero) without a figure or that node. The two head
// cameras keep no translation.
void SD_puppet_channel_matrix(SD_Device* device);
void SD_puppet_channel_position(SD_Device* device);
void SD_puppet_channel_xy(SD_Device* device);
// The copied matrix or vector of a transform channel; null for another
// device.
const float* SD_puppet_channel_matrix_data(const SD_Device* device);
const float* SD_puppet_channel_vector_data(const SD_Device* device);
// The figure node a transform channel follows, by device number; null for
// another number.
const char* SD_puppet_channel_node_name(int number);
FIG_Node* SD_puppet_channel_node(FIG_Node* figure, int number);

// The raw reading of the device's channel; -1 for a null device. The
// device table applies the inverted flag.
float SD_puppet_device_value(const SD_Device* device);
// Device 84's callback: evaluates a filter of its own on device 84.
void SD_puppet_star_callback(SD_Device* device);

// Gestures. Reads ".sylvo_gestures" in place of the loaded list and binds
// it to the subworld's figure: the binding's result, 0 for a null subworld
// or a file that does not read.
int gestures_read_config(FIG_SubWorld* subworld);
FIG_GestureList* SD_gestures_loaded();
// Frees the loaded list (tests, a new session).
void SD_gestures_free();
// Clears the match values of every gesture in the list.
void SD_gestures_reset_active();
// With the puppet option: a controller with id 200 + i for gesture i, on
// a copy of the gesture. 0 after "can't create controller for gesture
// '%s'", the rest left out.
int SD_gesture_controllers_create(FIG_SubWorld* subworld);
// A subworld for the template's figure with set 1, the triggers and the
// gesture controllers, all enabled; null when it cannot be made.
FIG_SubWorld* SD_subworld_create_with_gestures(const FIG_SubWorld* templ);
