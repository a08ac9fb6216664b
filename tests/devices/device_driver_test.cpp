// Input device drivers: configuration files, registration and the init,
// update and exit passes, with a feeder driver of our own.
#include "devices/device_driver.h"

#include "devices/device.h"
#include "devices/filter.h"
#include "tests/devices/device_fixture.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using sylvo_test::DeviceTableTest;
using sylvo_test::Feeder;
using sylvo_test::register_with_config;

TEST(DeviceConfig, ReadsTheLeadingDeviceNumbers)
{
    // ok is the expected return value, first and last are the device numbers left in the zeroed
    // driver, and message is the exact stdout.
    struct Case {
        const char* text;
        int ok;
        int first;
        int last;
        const char* message;
    } const cases[] = {
        {"DEVICE_BEGIN 100\nDEVICE_END 120\n", 1, 100, 120, ""},
        {"DEVICE_BEGIN 7 DEVICE_END 9", 1, 7, 9, ""},
        {"DEVICE_END 12\n", 1, 0, 12, ""},
        {"DEVICE_END 12\nDEVICE_BEGIN 5\n", 1, 0, 12, ""}, // END first: BEGIN is the driver's business
        {"DEVICE_BEGIN 5\n", 1, 5, 0, ""},
        {"", 1, 0, 0, ""},
        {"# comment only\nPORT 3\n", 1, 0, 0, ""},
        {"PORT 3\nDEVICE_BEGIN 5\n", 1, 0, 0, ""},
        {"DEVICE_BEGIN\nDEVICE_END 3\n", 0, 0, 0, "Line 2: missing number after DEVICE_BEGIN !!!\n"},
        {"DEVICE_BEGIN 4\nDEVICE_END x\n", 0, 4, 0, "Line 2: missing number after DEVICE_END !!!\n"},
        {"DEVICE_BEGIN -3\n", 1, -3, 0, ""},
    };
    const std::string dir = sylvo_test::scratch_dir();
    // From these cases: only leading DEVICE_BEGIN and DEVICE_END are read, and they may share a
    // line. Reading stops at any other keyword. After DEVICE_END, a later BEGIN is ignored. A
    // missing number returns 0 with a "Line N" message and keeps any number already read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // One probe file is overwritten for each case.
        const std::string file = dir + "/.probe.device";
        std::ofstream(file) << c.text;
        // The driver is zeroed, so any number the reader does not set stays 0.
        SD_DeviceDriver driver {};
        testing::internal::CaptureStdout();
        EXPECT_EQ(device_read_config_file(&driver, file.c_str()), c.ok);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        EXPECT_EQ(driver.first_device, c.first);
        EXPECT_EQ(driver.last_device, c.last);
    }
}

TEST(DeviceConfig, NamedAfterTheDriverInTheCurrentDirectory)
{
    const std::string dir = sylvo_test::scratch_dir();
    std::ofstream(dir + "/.probe.device") << "DEVICE_BEGIN 30\nDEVICE_END 31\n";
    SD_DeviceDriver driver {};
    std::snprintf(driver.name, sizeof driver.name, "probe");
    // device_read_config opens ".<name>.device" in the current directory, so the call is run
    // inside the scratch directory.
    EXPECT_EQ(sylvo_test::in_directory(dir, [&] { return device_read_config(&driver); }), 1);
    EXPECT_EQ(driver.first_device, 30);
    EXPECT_EQ(driver.last_device, 31);
}

TEST(DeviceConfig, MissingFileFailsWithItsMessageAndTheProgramGoesOn)
{
    SD_DeviceDriver driver {};
    std::snprintf(driver.name, sizeof driver.name, "absent");
    const std::string dir = sylvo_test::scratch_dir();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // A missing file gives 0 and a stdout message, and the test carries on to check them.
    const int ok = sylvo_test::in_directory(dir, [&] { return device_read_config(&driver); });
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(out, "can't open configuration file '.absent.device' !!!\n");
}

TEST_F(DeviceTableTest, NoDriverPassesDoNothing)
{
    // With no drivers registered the list is null, the driver passes change nothing, and the table
    // holds only the 18 built-in devices.
    EXPECT_EQ(SD_device_drivers(), nullptr);
    EXPECT_EQ(SD_devices_init_drivers(), 1);
    SD_devices_update_drivers();
    SD_devices_exit_drivers();
    EXPECT_EQ(SD_devices_init(), 1);
    EXPECT_EQ(SD_devices_table()->count, 18);
}

TEST_F(DeviceTableTest, FailedRegistrationKeepsTheDriversSoFar)
{
    ASSERT_NE(register_with_config("one", "DEVICE_BEGIN 100\n", nullptr, nullptr, nullptr), nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The new scratch directory has no ".two.device", so this registration fails.
    SD_DeviceDriver* missing = sylvo_test::in_directory(sylvo_test::scratch_dir(), [] {
        return device_driver_register("two", nullptr, nullptr, nullptr);
    });
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(out, "can't open configuration file '.two.device' !!!\n");
    ASSERT_NE(register_with_config("three", "DEVICE_BEGIN 200\n", nullptr, nullptr, nullptr), nullptr);
    SD_DriverList* list = SD_device_drivers();
    // The failed registration leaves "one" and "three" in registration order, each with its own
    // DEVICE_BEGIN.
    ASSERT_EQ(list->count, 2);
    EXPECT_STREQ(list->drivers[0].name, "one");
    EXPECT_EQ(list->drivers[0].first_device, 100);
    EXPECT_STREQ(list->drivers[1].name, "three");
    EXPECT_EQ(list->drivers[1].first_device, 200);
}

// The callbacks append to one shared log, so the test can check both the order of the calls and
// which drivers were called.
struct Outcome {
    static inline std::string log;
    static int init_ok(int first)
    {
        log += "init " + std::to_string(first) + ";";
        return 1;
    }
    static int init_fails(int first)
    {
        log += "init " + std::to_string(first) + ";";
        return 0;
    }
    static int exit_ok(SD_DeviceDriver* d)
    {
        log += std::string("exit ") + d->name + ";";
        return 1;
    }
    static int exit_fails(SD_DeviceDriver* d)
    {
        log += std::string("exit ") + d->name + ";";
        return 0;
    }
};

TEST_F(DeviceTableTest, FailuresAreReportedPerDriverAndThePassGoesOn)
{
    Outcome::log.clear();
    ASSERT_NE(register_with_config("a", "DEVICE_BEGIN 1\n", Outcome::init_fails, Outcome::exit_fails, nullptr),
              nullptr);
    ASSERT_NE(register_with_config("b", "DEVICE_BEGIN 2\n", Outcome::init_ok, Outcome::exit_ok, nullptr), nullptr);
    // Driver c has no callbacks and an empty configuration.
    ASSERT_NE(register_with_config("c", "", nullptr, nullptr, nullptr), nullptr);
    testing::internal::CaptureStdout();
    // The init pass is expected to return 3 even though a's init fails.
    EXPECT_EQ(SD_devices_init_drivers(), 3);
    SD_devices_exit();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a: init() failed !!!\na: exit() failed !!!\n");
    // Each init receives its driver's DEVICE_BEGIN number, and c, whose callbacks are null,
    // appears in neither pass.
    EXPECT_EQ(Outcome::log, "init 1;init 2;exit a;exit b;");
}

TEST_F(DeviceTableTest, FeederDriverValuesReachDevicesAndFilters)
{
    Feeder::inits = Feeder::updates = 0;
    // Feeder::init receives 300 and creates devices 300 to 302.
    ASSERT_NE(register_with_config("feeder", "DEVICE_BEGIN 300\nDEVICE_END 302\nRATE 50\n", Feeder::init, nullptr,
                                   Feeder::update),
              nullptr);
    ASSERT_EQ(SD_devices_init(), 1);
    EXPECT_EQ(Feeder::inits, 1);
    // The table holds 18 + 3 = 21 devices.
    EXPECT_EQ(SD_devices_table()->count, 18 + Feeder::count);
    for (int i = 0; i < Feeder::count; ++i) {
        const SD_Device* d = SD_device_get(300 + i);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->name, "Feed " + std::to_string(i));
    }

    Feeder::next[0] = 0.25f;
    Feeder::next[1] = 0.5f;
    // Device 302 was created with 0.0, so writing 0.0 again leaves it unflagged.
    Feeder::next[2] = 0.0f; // unchanged
    SD_devices_update();
    EXPECT_EQ(Feeder::updates, 1);
    EXPECT_FLOAT_EQ(SD_device_value(SD_device_get(300)), 0.25f);
    EXPECT_FLOAT_EQ(SD_device_value(SD_device_get(301)), 0.5f);
    EXPECT_EQ(SD_device_get(300)->changed, 1);
    EXPECT_EQ(SD_device_get(301)->changed, 1);
    EXPECT_EQ(SD_device_get(302)->changed, 0);

    Feeder::next[1] = 0.75f;
    SD_devices_update();
    // Device 300 keeps 0.25, so it is no longer flagged, while device 301's previous value holds
    // last frame's 0.5.
    EXPECT_EQ(SD_device_get(300)->changed, 0);
    EXPECT_EQ(SD_device_get(301)->changed, 1);
    EXPECT_FLOAT_EQ(SD_device_get(301)->previous, 0.5f);

    SD_FilterList* list = SD_filterlist_new();
    SD_Filter* f = SD_filterlist_add(list);
    f->Device = 301;
    // A new filter on device 301 returns its raw value under the default map.
    EXPECT_FLOAT_EQ(SD_mapping_filter_eval(f, nullptr), 0.75f);
    f->Map = SD_MAP_SMOOTHSTEP;
    // Smoothstep gives x²(3 − 2x); with x = 0.75 that is 0.5625 × 1.5 = 0.84375.
    EXPECT_FLOAT_EQ(SD_mapping_filter_eval(f, nullptr), 0.75f * 0.75f * (3 - 1.5f));
    SD_filterlist_free(list);
}

} // namespace
