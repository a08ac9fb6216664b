/*
 * Keeps the devices, numbered value sources, in one global table built on first use: the
 * built-ins, then puppet and behaviour devices through optional hooks when their modes are on,
 * then the drivers, and last an index sorted by number. Each update runs the behaviour hook, saves
 * every value as previous, lets drivers and device callbacks write new values, and flags those
 * that differ. Reads go through SD_device_value, which applies puppet readings, the behaviour
 * range and inversion; freeing drops the table so the next use rebuilds it. Small sets of device
 * numbers follow.
 */
#include "devices/device.h"

#include "devices/device_driver.h"
#include "model/script_record.h"
#include "report/report.h"
#include "runtime/clock.h"
#include "runtime/matrix.h"
#include "runtime/memory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Null until the first init and again after SD_devices_free; most entry points build it on demand
// through table_ready.
SD_DeviceTable* table = nullptr;
// All hooks start null, and each is checked before it is called.
SD_DeviceExtensions extensions {};
int puppet_mode = 0;
int behaviour_mode = 0;

// Seconds since start_time, which built_ins_create sets: 2500 ms later the value is 2.5.
void time_update(SD_Device* device)
{
    device->value = static_cast<float>(SD_clock_millis() - device->start_time) * 0.001f;
}

void world_change_update(SD_Device* device)
{
    // Forwards only while the MIDI input state hook reports 2.
    if (extensions.midi_in_state && extensions.midi_in_state() == 2 && extensions.midi_world_change)
        extensions.midi_world_change(device);
}

void subworld_change_update(SD_Device* device)
{
    if (extensions.midi_in_state && extensions.midi_in_state() == 2 && extensions.midi_subworld_change)
        extensions.midi_subworld_change(device);
}

struct BuiltIn {
    int number;
    const char* name;
    float value;
    SD_DeviceCallback callback;
};

// Creation order follows this list. Number 13 is used twice, and because the index is sorted
// stably and lookups take the last of equal numbers, SD_device_get(13) returns True rather than
// Clamp Heap.
const BuiltIn built_ins[] = {
    {1, "Time", 0, time_update},
    {2, "Counter", 0, nullptr},
    {15, "Constant", 0, nullptr},
    {3, "Copy Param", -1, nullptr},
    {9, "Clear Heap", -1, nullptr},
    {4, "Add Heap", -1, nullptr},
    {5, "Sub Heap", -1, nullptr},
    {6, "Mult Heap", -1, nullptr},
    {7, "Div Heap", -1, nullptr},
    {8, "Average Heap", -1, nullptr},
    {13, "Clamp Heap", -1, nullptr},
    {10, "Heap Value", -1, nullptr},
    {11, "Heap Dump", -1, nullptr},
    {12, "Sound Info", -1, nullptr},
    {16, "World Change", -1, world_change_update},
    {17, "SubWorld Change", -1, subworld_change_update},
    {13, "True", 1, nullptr},
    {14, "False", 0, nullptr},
};

int table_create()
{
    table = static_cast<SD_DeviceTable*>(Mem_calloc(1, sizeof(SD_DeviceTable)));
    return table != nullptr;
}

int table_ready()
{
    return table || SD_devices_init();
}

int built_ins_create()
{
    for (const BuiltIn& b : built_ins) {
        SD_Device* device = SD_device_create(b.number, b.value, b.callback, b.name);
        if (!device)
            return 0;
        if (b.number == SD_DEVICE_TIME)
            device->start_time = SD_clock_millis();
    }
    return 1;
}

int sorted_index_make()
{
    SD_Device** sorted = static_cast<SD_Device**>(Mem_malloc(sizeof(SD_Device*) * (table->count + 1)));
    if (!sorted)
        return 0;
    std::copy(table->devices, table->devices + table->count, sorted);
    // A stable sort keeps creation order among equal numbers, which the lookup's last-one-wins
    // rule depends on.
    std::stable_sort(sorted, sorted + table->count,
                     [](const SD_Device* a, const SD_Device* b) { return a->number < b->number; });
    table->sorted = sorted;
    // The index covers only the devices present now; SD_device_find scans the full list instead.
    table->sorted_count = table->count;
    return 1;
}

// Script components read the Time device into their value "time".
float script_time()
{
    return SD_device_value(SD_device_get(SD_DEVICE_TIME));
}
// A namespace-scope initializer, so the Time source is registered at program load, before any
// init; the comma gives it a bool to hold.
const bool script_time_installed = (SD_script_time_source_set(script_time), true);

} // namespace

void SD_device_extensions_set(const SD_DeviceExtensions* e)
{
    extensions = e ? *e : SD_DeviceExtensions {};
}

int SD_devices_init()
{
    if (table)
        return 1;
    if (!table_create()) {
        Report_out("can't create device structure\n");
        return 0;
    }
    if (!built_ins_create())
        return 0;
    if (puppet_mode && extensions.puppet_create && !extensions.puppet_create())
        return 0;
    // A failing behaviour hook ends the process instead of returning.
    if (behaviour_mode && extensions.behaviour_create && !extensions.behaviour_create())
        std::exit(1);
    SD_devices_init_drivers();
    // The index is built last so it includes every device created up to here, the built-ins among
    // them.
    return sorted_index_make();
}

SD_DeviceTable* SD_devices_table()
{
    table_ready();
    return table;
}

SD_Device* SD_device_get(int number)
{
    if (!table_ready() || !table->sorted)
        return nullptr;
    SD_Device** end = table->sorted + table->sorted_count;
    // The last device whose number is not above the key: later ones win among equals.
    SD_Device** after = std::upper_bound(table->sorted, end, number,
                                         [](int key, const SD_Device* d) { return key < d->number; });
    if (after == table->sorted)
        return nullptr;
    SD_Device* found = *(after - 1);
    return found->number == number ? found : nullptr;
}

int SD_device_name_match(const char* a, const char* b)
{
    // Matching walks the common prefix, then skips a run of '*' on either side and compares what
    // is left: "A*B" matches "AB", while "Add*" does not match "Add Heap", since the star stands
    // only for nothing.
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    while (*a == '*')
        ++a;
    while (*b == '*')
        ++b;
    return std::strcmp(a, b) == 0;
}

SD_Device* SD_device_find(const char* name)
{
    if (!name || !table_ready())
        return nullptr;
    // First match in creation order, unlike the number lookup, which prefers the later device.
    for (int i = 0; i < table->count; ++i)
        if (SD_device_name_match(name, table->devices[i]->name))
            return table->devices[i];
    return nullptr;
}

float SD_device_value(const SD_Device* device)
{
    if (!device)
        return -1.0f;
    float v = device->value;
    // A puppet device with a reading hook takes its value from the hook, still inverted below; a
    // behaviour-range number outside behaviour mode gives -1 and skips inversion. An inverted
    // value of 0.25 reads as 0.75.
    if (puppet_mode && device->number >= SD_DEVICE_PUPPET_FIRST && extensions.puppet_reading)
        v = extensions.puppet_reading(device);
    else if (!behaviour_mode && device->number >= SD_DEVICE_BEHAVIOUR_FIRST &&
             device->number <= SD_DEVICE_BEHAVIOUR_LAST)
        return -1.0f;
    return device->inverted ? 1.0f - v : v;
}

SD_Device* SD_device_create(int number, float value, SD_DeviceCallback callback, const char* name)
{
    // Init creates the table before it creates the built-ins through this function, so this call
    // does not start init again.
    if (!table)
        SD_devices_init(); // a device made before any lookup joins the built table
    if (!table)
        return nullptr;
    if (table->count == table->capacity) {
        const int capacity = table->capacity + 10;
        void* grown = Mem_realloc(table->devices, sizeof(SD_Device*) * capacity);
        if (!grown) {
            Report_out("can't create device structure\n");
            return nullptr;
        }
        table->devices = static_cast<SD_Device**>(grown);
        table->capacity = capacity;
    }
    SD_Device* device = static_cast<SD_Device*>(Mem_calloc(1, sizeof(SD_Device)));
    if (!device) {
        Report_out("can't create device structure\n");
        return nullptr;
    }
    device->number = static_cast<int16_t>(number);
    device->creation_number = static_cast<int16_t>(table->count + 1);
    std::snprintf(device->name, sizeof device->name, "%s", name ? name : "");
    device->callback = callback;
    device->value = value;
    // A new device counts as changed until the first update compares its values.
    device->changed = 1;
    table->devices[table->count++] = device;
    return device;
}

void SD_device_set_type(SD_Device* device, int type)
{
    if (!device)
        return;
    Mem_free(device->type_data);
    device->type_data = nullptr;
    device->type = static_cast<int16_t>(type);
    // The change flag stays in type but is masked off here: types 1 and 16 get an identity 4x4
    // matrix, types 2, 4 and 8 get three zeroed floats, and others get nothing.
    switch (type & ~SD_DEVICE_TYPE_CHANGE) {
    case 1:
    case 16:
        device->type_data = static_cast<float*>(Mem_malloc(sizeof(M4)));
        if (device->type_data)
            std::memcpy(device->type_data, M4_identity, sizeof(M4));
        break;
    case 2:
    case 4:
    case 8:
        device->type_data = static_cast<float*>(Mem_calloc(3, sizeof(float)));
        break;
    default: break;
    }
}

void SD_devices_update()
{
    if (!table_ready())
        return;
    if (extensions.behaviour_update)
        extensions.behaviour_update();
    // The behaviour hook runs before this snapshot, so its writes land in previous too and do not
    // by themselves mark a device changed.
    for (int i = 0; i < table->count; ++i)
        table->devices[i]->previous = table->devices[i]->value;
    SD_devices_update_drivers();
    for (int i = 0; i < table->count; ++i) {
        SD_Device* device = table->devices[i];
        if (device->callback)
            device->callback(device);
        // Exact comparison: any difference left by the drivers or the callback sets the flag.
        device->changed = device->value != device->previous ? 1 : 0;
    }
}

void SD_devices_exit()
{
    SD_devices_exit_drivers();
}

void SD_devices_free()
{
    if (table) {
        for (int i = 0; i < table->count; ++i) {
            SD_Device* device = table->devices[i];
            Mem_free(device->type_data);
            if (device->data && device->data_free)
                device->data_free(device->data);
            Mem_free(device);
        }
        Mem_free(table->devices);
        Mem_free(table->sorted);
        Mem_free(table);
        // Clearing the pointer lets the next use rebuild the table with fresh built-ins.
        table = nullptr;
    }
    SD_device_drivers_free();
}

int SD_puppet_mode_set(int on)
{
    puppet_mode = on;
    return on;
}

int SD_behaviour_mode_set(int on)
{
    behaviour_mode = on;
    return on;
}

int SD_puppet_mode()
{
    return puppet_mode;
}

int SD_behaviour_mode()
{
    return behaviour_mode;
}

// ---- device number sets -------------------------------------------------

SD_DeviceSet* SD_devset_new()
{
    return static_cast<SD_DeviceSet*>(Mem_calloc(1, sizeof(SD_DeviceSet)));
}

void SD_devset_free(SD_DeviceSet* set)
{
    if (!set)
        return;
    Mem_free(set->numbers);
    Mem_free(set);
}

int SD_devset_has(const SD_DeviceSet* set, int number)
{
    if (!set)
        return 0;
    for (int i = 0; i < set->count; ++i)
        if (set->numbers[i] == number)
            return 1;
    return 0;
}

int SD_devset_add(SD_DeviceSet* set, int number)
{
    if (!set)
        return 0;
    // Duplicates are not stored again but count as success.
    if (SD_devset_has(set, number))
        return 1;
    if (set->count == set->capacity) {
        // Capacity is 16-bit, so growth stops before it would pass INT16_MAX.
        if (set->capacity > INT16_MAX - 10)
            return 0;
        const int capacity = set->capacity + 10;
        void* grown = Mem_realloc(set->numbers, sizeof(int16_t) * capacity);
        if (!grown)
            return 0;
        set->numbers = static_cast<int16_t*>(grown);
        set->capacity = static_cast<int16_t>(capacity);
    }
    set->numbers[set->count++] = static_cast<int16_t>(number);
    return 1;
}

SD_DeviceSet* SD_devset_copy(const SD_DeviceSet* set)
{
    if (!set)
        return nullptr;
    SD_DeviceSet* copy = SD_devset_new();
    if (!copy)
        return nullptr;
    // An empty source gives an empty copy with no array; otherwise the copy's capacity is trimmed
    // to its count.
    if (set->count > 0) {
        copy->numbers = static_cast<int16_t*>(Mem_malloc(sizeof(int16_t) * set->count));
        if (!copy->numbers) {
            Mem_free(copy);
            return nullptr;
        }
        std::memcpy(copy->numbers, set->numbers, sizeof(int16_t) * set->count);
        copy->capacity = copy->count = set->count;
    }
    return copy;
}
