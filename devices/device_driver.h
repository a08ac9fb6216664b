#pragma once
// Input device drivers: hardware enters the system through a driver with
// init, exit and per-frame update. Registration reads the driver's
// configuration ".<name>.device" from the current directory, whose
// "DEVICE_BEGIN" and "DEVICE_END" fix the device numbers the driver uses.
// The device table runs every driver's init when it is built, the updates
// every frame and the exits at shutdown.
//
// The driver list is one static list; entries are never removed except when
// registration fails or the whole list is dropped (SD_devices_free).

enum { SD_DRIVER_NAME_SIZE = 80 };

struct SD_DeviceDriver;
typedef int (*SD_DriverInit)(int first_device);
typedef int (*SD_DriverExit)(SD_DeviceDriver* driver);
typedef void (*SD_DriverUpdate)(SD_DeviceDriver* driver);

struct SD_DeviceDriver {
    char name[SD_DRIVER_NAME_SIZE]; // also names the configuration file
    int first_device;               // "DEVICE_BEGIN"; 0 when absent
    int last_device;                // "DEVICE_END"; 0 when absent
    SD_DriverInit init;             // creates the driver's devices; 0: failure
    SD_DriverExit exit;             // 0: failure
    SD_DriverUpdate update;         // reads the hardware into the devices
};

struct SD_DriverList {
    int count;
    int allocated;
    SD_DeviceDriver* drivers;
};

// Appends a driver and reads its configuration. Null when the list cannot
// grow or the configuration cannot be read; the drivers registered so far
// stay. The result points into the list and moves with the next registration.
SD_DeviceDriver* device_driver_register(const char* name, SD_DriverInit init, SD_DriverExit exit,
                                        SD_DriverUpdate update);
// Reads "DEVICE_BEGIN n" and then "DEVICE_END n" from the start of the
// driver's configuration; the rest of the file belongs to the driver. 0 with
// a message when the file cannot be opened or a number is missing.
int device_read_config(SD_DeviceDriver* driver);
// The same on a file of any name (the driver's own file name otherwise).
int device_read_config_file(SD_DeviceDriver* driver, const char* file_name);

// Passes over a list: init returns the number of drivers (1 for no list);
// failures are reported per driver and the pass goes on.
int device_init_all(SD_DriverList* list);
void device_exit_all(SD_DriverList* list);
void device_update_all(SD_DriverList* list);

// The same passes over the one static list.
SD_DriverList* SD_device_drivers();
int SD_devices_init_drivers();
void SD_devices_exit_drivers();
void SD_devices_update_drivers();
// Drops the static list.
void SD_device_drivers_free();
