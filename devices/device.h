#pragma once
// Devices: named value channels in one process-wide table. Filters name a
// device by number and name, Script components read the Time device, and
// the installation's drivers add devices of their own.
//
// The table is built on first use by any lookup: the built-in devices, then
// the extension devices of the modes that are set, then every registered
// driver's init; then the index sorted by number is made once. Devices are
// owned by the table and live until SD_devices_free. A device value of -1
// means "no value" to every reader.

#include <cstdint>

enum {
    SD_DEVICE_NAME_SIZE = 50, // as long as the filters' device names
    SD_DEVICE_TYPE_CHANGE = 32, // type bit: the filters treat it as a change device
};

enum {
    SD_DEVICE_TIME = 1,
    SD_DEVICE_COUNTER = 2,
    SD_DEVICE_COPY_PARAM = 3,
    SD_DEVICE_CLAMP_HEAP = 13, // shared with "True": lookups by number give "True"
    SD_DEVICE_HEAP_VALUE = 10,
    SD_DEVICE_TRUE = 13,
    SD_DEVICE_CONSTANT = 15,
    SD_DEVICE_PUPPET_FIRST = 20,
    SD_DEVICE_BEHAVIOUR_FIRST = 2000,
    SD_DEVICE_BEHAVIOUR_LAST = 2018,
};

struct SD_Device;
typedef void (*SD_DeviceCallback)(SD_Device* device);

struct SD_Device {
    int16_t number;          // key of lookups; not necessarily unique
    int16_t creation_number; // position in the table plus 1
    int16_t type;            // 0 scalar; 1, 16 matrix; 2, 4, 8 vector; | 32 change device
    int16_t inverted;        // readers get 1 - value
    char name[SD_DEVICE_NAME_SIZE];
    SD_DeviceCallback callback; // per-frame, optional
    float value;
    float previous;
    int16_t changed; // value differs from previous after the last update; 1 at creation
    int16_t channel;
    int32_t start_time; // milliseconds of the process clock when Time was created
    float* type_data;   // 16 floats (matrix) or 3 (vector); owned
    void* data;         // a block of the device's creator, or null
    void (*data_free)(void* data); // frees data when the table is freed
};

struct SD_DeviceTable {
    int count;
    int capacity; // grown by 10
    SD_Device** devices; // creation order
    SD_Device** sorted;  // by number, earlier-created first among equals; null until init ends
    int sorted_count;    // devices in sorted: those of init; later ones are found by name only
};

// Hooks of the installation's own devices; a null hook means the device
// kind is absent. Only reached while the matching mode flag is set.
struct SD_DeviceExtensions {
    int (*puppet_create)();                    // puppet mode, at init; 0 on failure
    float (*puppet_reading)(const SD_Device*); // puppet mode, numbers from 20
    int (*behaviour_create)();                 // behaviour mode, at init; 0 ends the program
    void (*behaviour_update)();                // every device update
    int (*midi_in_state)();                    // 2: the change devices read MIDI
    void (*midi_world_change)(SD_Device*);
    void (*midi_subworld_change)(SD_Device*);
};
void SD_device_extensions_set(const SD_DeviceExtensions* extensions);

int SD_devices_init();
SD_Device* SD_device_get(int number);
SD_Device* SD_device_find(const char* name);
SD_DeviceTable* SD_devices_table();
float SD_device_value(const SD_Device* device);
SD_Device* SD_device_create(int number, float value, SD_DeviceCallback callback, const char* name);
void SD_device_set_type(SD_Device* device, int type);
void SD_devices_update();
void SD_devices_exit();
// Drops the table (and the driver list) so that the next lookup builds it anew.
void SD_devices_free();

// Device names are equal when they differ only by a run of "*" marks at
// their first difference: "Time**" names the device "Time".
int SD_device_name_match(const char* a, const char* b);

int SD_puppet_mode_set(int on);
int SD_behaviour_mode_set(int on);
int SD_puppet_mode();
int SD_behaviour_mode();

// A small set of device numbers.
struct SD_DeviceSet {
    int16_t capacity; // grown by 10
    int16_t count;
    int16_t* numbers;
};
SD_DeviceSet* SD_devset_new();
void SD_devset_free(SD_DeviceSet* set);
int SD_devset_add(SD_DeviceSet* set, int number); // a number already present is kept once
int SD_devset_has(const SD_DeviceSet* set, int number);
SD_DeviceSet* SD_devset_copy(const SD_DeviceSet* set);
