#pragma once
// A fresh device table per test, and drivers of our own that create and
// feed devices, registered with their configuration written into a scratch
// directory as hardware drivers are.
#include "devices/device.h"
#include "devices/device_driver.h"
#include "devices/filter.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

namespace sylvo_test {

// Runs fn with the current directory set to dir.
template <typename Fn>
auto in_directory(const std::string& dir, Fn&& fn)
{
    char old[4096];
    if (!getcwd(old, sizeof old))
        old[0] = '\0';
    EXPECT_EQ(chdir(dir.c_str()), 0);
    auto result = fn();
    EXPECT_EQ(chdir(old), 0);
    return result;
}

// Writes ".<name>.device" with the text into a new scratch directory and
// registers the driver from there.
inline SD_DeviceDriver* register_with_config(const char* name, const std::string& config, SD_DriverInit init,
                                             SD_DriverExit exit, SD_DriverUpdate update)
{
    const std::string dir = scratch_dir();
    std::ofstream(dir + "/." + name + ".device") << config;
    return in_directory(dir, [&] { return device_driver_register(name, init, exit, update); });
}

// The feeder: devices first .. first + count - 1, numbered from the
// configuration's DEVICE_BEGIN; each update writes the next values.
struct Feeder {
    static constexpr int count = 3;
    static inline int first = 0;
    static inline int inits = 0;
    static inline int updates = 0;
    static inline float next[count] = {};

    static int init(int first_device)
    {
        first = first_device;
        ++inits;
        for (int i = 0; i < count; ++i)
            if (!SD_device_create(first_device + i, 0.0f, nullptr, ("Feed " + std::to_string(i)).c_str()))
                return 0;
        return 1;
    }
    static void update(SD_DeviceDriver*)
    {
        ++updates;
        for (int i = 0; i < count; ++i)
            SD_device_get(first + i)->value = next[i];
    }
};

// Devices with arbitrary numbers, made at the table's init so that lookups
// by number find them.
struct ExtraDevices {
    static inline const int* numbers = nullptr;
    static inline int count = 0;

    static int init(int)
    {
        for (int i = 0; i < count; ++i)
            if (!SD_device_create(numbers[i], 0.0f, nullptr, ("Extra " + std::to_string(numbers[i])).c_str()))
                return 0;
        return 1;
    }
};

// Builds the table with extra devices of these numbers.
template <int N>
void devices_init_with(const int (&numbers)[N])
{
    ExtraDevices::numbers = numbers;
    ExtraDevices::count = N;
    ASSERT_NE(register_with_config("extra", "", ExtraDevices::init, nullptr, nullptr), nullptr);
    ASSERT_EQ(SD_devices_init(), 1);
}

class DeviceTableTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        SD_devices_free();
        SD_device_extensions_set(nullptr);
        SD_puppet_mode_set(0);
        SD_behaviour_mode_set(0);
        SD_filter_energy_set(100.0f);
    }
};

} // namespace sylvo_test
