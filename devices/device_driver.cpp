/*
 * Keeps the one static driver list, reads each driver's configuration when it registers, and walks
 * the list for the init, exit and update passes. Registration grows the array by one entry, clears
 * and fills that entry, reads ".<name>.device", and counts the entry only when that read succeeds.
 * The passes visit the counted entries in registration order: init gets the driver's first device
 * number, while exit and update get the driver itself. Freeing the list resets the static pointer,
 * so the next registration starts a new list.
 */
#include "devices/device_driver.h"

#include "report/report.h"
#include "runtime/memory.h"
#include "runtime/text_reader.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Null until the first registration and again after SD_device_drivers_free.
SD_DriverList* drivers = nullptr;

// The number after a configuration keyword; 0 with a message when it is missing.
int config_number(const char* keyword, int* out)
{
    // The number must start at the character the reader peeks; otherwise the keyword has no number
    // and the whole configuration read fails.
    if (!Text_is_number_char(Text_char_peek())) {
        Report_out("Line %d: missing number after %s !!!\n", Text_line_number(), keyword);
        return 0;
    }
    *out = Text_int_get();
    return 1;
}

} // namespace

int device_read_config_file(SD_DeviceDriver* driver, const char* file_name)
{
    if (!driver || !file_name)
        return 0;
    TextReaderScope scope; // a driver may register in the middle of another read
    if (!scope.ok())
        return 0;
    if (!Text_open(file_name)) {
        // Without its configuration the driver has no device numbers: it is not taken.
        Report_out("can't open configuration file '%s' !!!\n", file_name);
        return 0;
    }
    int ok = 1;
    // Both keywords are optional but are looked for only in this order: a file that starts with
    // DEVICE_END still sets last_device, while a file with DEVICE_END before DEVICE_BEGIN sets
    // neither. A keyword that is absent leaves its field at the 0 set during registration.
    if (std::strcmp(Text_word_peek(), "DEVICE_BEGIN") == 0) {
        Text_word_get();
        ok = config_number("DEVICE_BEGIN", &driver->first_device);
    }
    if (ok && std::strcmp(Text_word_peek(), "DEVICE_END") == 0) {
        Text_word_get();
        ok = config_number("DEVICE_END", &driver->last_device);
    }
    if (ok && Text_failed())
        ok = 0; // the tokenizer has reported the over-long line
    // The file is closed whether the read succeeded or not.
    Text_close();
    return ok;
}

int device_read_config(SD_DeviceDriver* driver)
{
    if (!driver)
        return 0;
    // A driver named "joy" reads ".joy.device" from the current directory.
    const std::string file_name = "." + std::string(driver->name) + ".device";
    return device_read_config_file(driver, file_name.c_str());
}

SD_DriverList* SD_device_drivers()
{
    return drivers;
}

SD_DeviceDriver* device_driver_register(const char* name, SD_DriverInit init, SD_DriverExit exit,
                                        SD_DriverUpdate update)
{
    if (!drivers) {
        // The first registration creates the list with room for exactly one driver.
        drivers = static_cast<SD_DriverList*>(Mem_calloc(1, sizeof(SD_DriverList)));
        if (!drivers)
            return nullptr;
        drivers->drivers = static_cast<SD_DeviceDriver*>(Mem_calloc(1, sizeof(SD_DeviceDriver)));
        if (!drivers->drivers) {
            Mem_free(drivers);
            drivers = nullptr;
            return nullptr;
        }
        drivers->allocated = 1;
    }
    if (drivers->count == drivers->allocated) {
        // The array grows by exactly one entry per registration, and the realloc may move it, so
        // driver pointers returned earlier can go stale.
        void* grown = Mem_realloc(drivers->drivers, sizeof(SD_DeviceDriver) * (drivers->allocated + 1));
        if (!grown)
            return nullptr; // the drivers registered so far stay
        drivers->drivers = static_cast<SD_DeviceDriver*>(grown);
        drivers->allocated += 1;
    }
    SD_DeviceDriver* driver = &drivers->drivers[drivers->count];
    // The clear makes first_device and last_device 0 when the configuration lacks the keywords.
    std::memset(driver, 0, sizeof *driver);
    // The name is cut to 79 characters, and a null name is stored as an empty one, which gives the
    // configuration file name "..device".
    std::snprintf(driver->name, sizeof driver->name, "%s", name ? name : "");
    driver->init = init;
    driver->exit = exit;
    driver->update = update;
    // After a failed read the entry stays uncounted, and the next registration overwrites it.
    if (!device_read_config(driver))
        return nullptr;
    drivers->count += 1;
    return driver;
}

int device_init_all(SD_DriverList* list)
{
    if (!list)
        return 1;
    for (int i = 0; i < list->count; ++i) {
        SD_DeviceDriver* driver = &list->drivers[i];
        // A driver without DEVICE_BEGIN gets 0 as its first device. The returned count includes
        // drivers whose init failed.
        if (driver->init && !driver->init(driver->first_device))
            Report_out("%s: init() failed !!!\n", driver->name);
    }
    return list->count;
}

void device_exit_all(SD_DriverList* list)
{
    if (!list)
        return;
    for (int i = 0; i < list->count; ++i) {
        SD_DeviceDriver* driver = &list->drivers[i];
        if (driver->exit && !driver->exit(driver))
            Report_out("%s: exit() failed !!!\n", driver->name);
    }
}

void device_update_all(SD_DriverList* list)
{
    if (!list)
        return;
    for (int i = 0; i < list->count; ++i)
        if (list->drivers[i].update)
            list->drivers[i].update(&list->drivers[i]);
}

int SD_devices_init_drivers()
{
    return device_init_all(drivers);
}

void SD_devices_exit_drivers()
{
    device_exit_all(drivers);
}

void SD_devices_update_drivers()
{
    device_update_all(drivers);
}

void SD_device_drivers_free()
{
    if (!drivers)
        return;
    // Any driver pointer handed out earlier no longer points into live memory after this.
    Mem_free(drivers->drivers);
    Mem_free(drivers);
    drivers = nullptr;
}
