#pragma once
// A node's device link: ties the node to an outside per-frame callback. The
// frame update runs every active link that has a callback. Every node owns
// one (zero-filled: inactive, no callback); copies are byte copies, the
// callback included.
#include <cstdint>

struct SD_Struct;
struct SD_StructTable;
struct SD_DeviceLink;

constexpr int SD_DEVLINK_NAME_SIZE = 31;

// Argument kind bits.
enum : uint16_t {
    SD_DEVLINK_TEXT = 1,
    SD_DEVLINK_NUMBER = 2,
};

// The argument is the link's text when kind bit 1 is set, else its number.
typedef int (*SD_DeviceLinkFn)(SD_Struct* node, SD_DeviceLink* link, const void* argument, float frame);

struct SD_DeviceLink {
    char name[SD_DEVLINK_NAME_SIZE];
    char text[SD_DEVLINK_NAME_SIZE]; // at most 30 characters
    int32_t number;
    uint16_t kind;                   // SD_DEVLINK_* bits
    int16_t active;                  // 0: the run skips the link
    SD_DeviceLinkFn callback;        // null: the run skips the link
    int32_t extra;                   // stored and read only
};

SD_DeviceLink* SD_devlink_new();
void SD_devlink_free(SD_DeviceLink* link);
SD_DeviceLink* SD_devlink_copy(const SD_DeviceLink* link);
// The link's step of the node interpolation: changes nothing, 1.
int SD_devlink_set_kind(SD_DeviceLink* link);
// Every other node of the array that has a link (at node_offset inside the
// node) gets the source's name, argument, kind, activity and callback.
int SD_devlink_apply_selection(SD_DeviceLink* source, void* const* nodes, int node_offset, int count);
// Calls every active link's callback with the frame value; 1.
int SD_devlinks_run(SD_StructTable* table, float frame);

void SD_devlink_set_callback(SD_DeviceLink* link, SD_DeviceLinkFn fn);
void SD_devlink_set_active(SD_DeviceLink* link, int active);
int SD_devlink_active(const SD_DeviceLink* link);
void SD_devlink_set_extra(SD_DeviceLink* link, int32_t value);
int32_t SD_devlink_extra(const SD_DeviceLink* link);
// At most 30 characters are kept; null sets an empty text.
int SD_devlink_set_text(SD_DeviceLink* link, const char* text);
const char* SD_devlink_text(const SD_DeviceLink* link);
int SD_devlink_set_number(SD_DeviceLink* link, int32_t number);
int32_t SD_devlink_number(const SD_DeviceLink* link); // -1 for a null link
