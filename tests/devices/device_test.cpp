// The device table: built-in devices, lookups by number and by name, values,
// types, the per-frame update and device number sets.
#include "devices/device.h"

#include "runtime/clock.h"
#include "runtime/matrix.h"
#include "tests/devices/device_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using sylvo_test::DeviceTableTest;

TEST_F(DeviceTableTest, BuiltInsInCreationOrder)
{
    struct Expected {
        int number;
        const char* name;
        float value;
    };
    // There are 18 built-in devices with their numbers, names and starting values. Number 13 is
    // used by both Clamp Heap and True, and number 18 is used by none.
    const Expected expected[] = {
        {1, "Time", 0},          {2, "Counter", 0},       {15, "Constant", 0},   {3, "Copy Param", -1},
        {9, "Clear Heap", -1},   {4, "Add Heap", -1},     {5, "Sub Heap", -1},   {6, "Mult Heap", -1},
        {7, "Div Heap", -1},     {8, "Average Heap", -1}, {13, "Clamp Heap", -1}, {10, "Heap Value", -1},
        {11, "Heap Dump", -1},   {12, "Sound Info", -1},  {16, "World Change", -1},
        {17, "SubWorld Change", -1}, {13, "True", 1},     {14, "False", 0},
    };
    SD_DeviceTable* table = SD_devices_table();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->count, 18);
    for (int i = 0; i < 18; ++i) {
        SCOPED_TRACE(expected[i].name);
        const SD_Device* d = table->devices[i];
        EXPECT_EQ(d->number, expected[i].number);
        EXPECT_STREQ(d->name, expected[i].name);
        EXPECT_FLOAT_EQ(d->value, expected[i].value);
        // creation_number counts from 1 in creation order, and every built-in device starts
        // flagged as changed.
        EXPECT_EQ(d->creation_number, i + 1);
        EXPECT_EQ(d->changed, 1);
    }
}

TEST_F(DeviceTableTest, LookupByNumber)
{
    struct Case {
        int number;
        const char* name; // null: no device
    } const cases[] = {
        {13, "True"}, // shares 13 with "Clamp Heap"; the later one wins
        {18, nullptr}, {0, nullptr}, {-1, nullptr}, {19, nullptr}, {1, "Time"}, {9, "Clear Heap"},
        {14, "False"}, {17, "SubWorld Change"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const SD_Device* d = SD_device_get(c.number);
        if (!c.name) {
            EXPECT_EQ(d, nullptr);
            continue;
        }
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->name, c.name);
    }
    // Device 13 reads True's value, 1.0.
    EXPECT_FLOAT_EQ(SD_device_value(SD_device_get(13)), 1.0f);
}

TEST_F(DeviceTableTest, LookupByNameIgnoresStarsAtTheFirstDifference)
{
    struct Case {
        const char* name;
        const char* found; // null: none
    } const cases[] = {
        {"Clamp Heap**", "Clamp Heap"}, {"Time**", "Time"}, {"Time", "Time"},   {"Tim", nullptr},
        {"Time*X", nullptr},            {"Timex", nullptr}, {"True", "True"},   {"", nullptr},
        {"Sub*Heap", nullptr},          {"Heap Value***", "Heap Value"},
    };
    // A trailing run of '*' in the query matches the end of a name. A star followed by other
    // characters does not match, and neither does a shorter or longer name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SD_Device* d = SD_device_find(c.name);
        if (!c.found) {
            EXPECT_EQ(d, nullptr);
            continue;
        }
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->name, c.found);
    }
    EXPECT_EQ(SD_device_find(nullptr), nullptr);
    EXPECT_TRUE(SD_device_name_match("A**", "A*"));
    // A prefix alone is not a match.
    EXPECT_FALSE(SD_device_name_match("AB", "A"));
}

TEST_F(DeviceTableTest, ValueReadings)
{
    // A null device reads −1.
    EXPECT_FLOAT_EQ(SD_device_value(nullptr), -1.0f);
    SD_Device* counter = SD_device_get(2);
    counter->value = 0.25f;
    counter->inverted = 1;
    // An inverted device reads 1 − value: 1 − 0.25 = 0.75.
    EXPECT_FLOAT_EQ(SD_device_value(counter), 0.75f);
}

TEST_F(DeviceTableTest, BehaviourNumbersReadNothingWithoutBehaviourMode)
{
    const int numbers[] = {1999, 2000, 2009, 2018, 2019};
    sylvo_test::devices_init_with(numbers);
    for (int n : numbers)
        SD_device_get(n)->value = 0.5f;
    for (int n : numbers) {
        SCOPED_TRACE(n);
        // Numbers 2000 to 2018 read −1 outside behaviour mode, while 1999 and 2019 read their
        // stored value.
        const bool behaviour = n >= 2000 && n <= 2018;
        EXPECT_FLOAT_EQ(SD_device_value(SD_device_get(n)), behaviour ? -1.0f : 0.5f);
    }
    SD_behaviour_mode_set(1);
    EXPECT_FLOAT_EQ(SD_device_value(SD_device_get(2009)), 0.5f);
}

TEST_F(DeviceTableTest, SecondInitCreatesNothing)
{
    ASSERT_EQ(SD_devices_init(), 1);
    ASSERT_EQ(SD_devices_init(), 1);
    // The second init adds no duplicate built-ins.
    EXPECT_EQ(SD_devices_table()->count, 18);
}

TEST_F(DeviceTableTest, DeviceMadeBeforeAnyLookupJoinsTheBuiltTable)
{
    // Creating a device builds the table first, so the new device comes after the 18 built-ins,
    // with count and creation_number both 19.
    SD_Device* d = SD_device_create(40, 0.5f, nullptr, "Late");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(SD_devices_table()->count, 19);
    EXPECT_EQ(d->creation_number, 19);
    EXPECT_EQ(SD_device_find("Late"), d);
}

TEST_F(DeviceTableTest, LongNamesAreCutToTheField)
{
    const std::string longName(60, 'n');
    SD_Device* d = SD_device_create(41, 0, nullptr, longName.c_str());
    ASSERT_NE(d, nullptr);
    // The 60-character name is cut to fit the field, leaving room for the terminator.
    EXPECT_EQ(std::strlen(d->name), sizeof d->name - 1);
}

TEST_F(DeviceTableTest, TypesCarryTheirData)
{
    SD_Device* d = SD_device_get(2);
    // Type 1 gets an identity M4 in type_data. The type with the change flag gets data whose first
    // three floats are 0, and type 0 leaves type_data null.
    SD_device_set_type(d, 1);
    ASSERT_NE(d->type_data, nullptr);
    EXPECT_EQ(std::memcmp(d->type_data, M4_identity, sizeof(M4)), 0);
    SD_device_set_type(d, 4 | SD_DEVICE_TYPE_CHANGE);
    ASSERT_NE(d->type_data, nullptr);
    EXPECT_EQ(d->type, 4 | SD_DEVICE_TYPE_CHANGE);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d->type_data[i], 0.0f);
    SD_device_set_type(d, 0);
    EXPECT_EQ(d->type_data, nullptr);
}

TEST_F(DeviceTableTest, TimeFollowsTheWallClockWhileIdle)
{
    int before[2];
    SD_clock(before);
    SD_devices_update();
    const float first = SD_device_get(1)->value;
    // Time must rise by at least 0.05 over a 60 ms sleep, so it follows the wall clock, not CPU
    // time.
    std::this_thread::sleep_for(std::chrono::milliseconds(60)); // idle, no CPU spent
    SD_devices_update();
    const SD_Device* time = SD_device_get(1);
    EXPECT_GE(time->value - first, 0.05f);
    EXPECT_LT(time->value - first, 5.0f);
    EXPECT_EQ(time->changed, 1);
    EXPECT_FLOAT_EQ(time->previous, first);
    int after[2];
    SD_clock(after);
    // The elapsed milliseconds are seconds × 1000 + microseconds / 1000. The microsecond field is
    // a whole number of milliseconds and stays below one second.
    EXPECT_GE((after[0] - before[0]) * 1000 + (after[1] - before[1]) / 1000, 50);
    EXPECT_EQ(after[1] % 1000, 0);
    EXPECT_LT(after[1], 1000000);
}

TEST_F(DeviceTableTest, UpdateFlagsOnlyWhatTheUpdateChanged)
{
    SD_devices_update();
    // After one update, only Time, at index 0, is still flagged as changed.
    for (int i = 1; i < SD_devices_table()->count; ++i)
        EXPECT_EQ(SD_devices_table()->devices[i]->changed, 0) << SD_devices_table()->devices[i]->name;
    // A value written between frames becomes the previous value: no change.
    SD_Device* constant = SD_device_get(15);
    constant->value = 0.3f;
    // The update takes a value written between frames as the previous value too, so the device is
    // not flagged.
    SD_devices_update();
    EXPECT_EQ(constant->changed, 0);
    EXPECT_FLOAT_EQ(constant->previous, 0.3f);
}

struct WorldChange {
    static inline int state = 0;
    static inline int calls = 0;
    // midi_state reports the MIDI input state the test sets, and world counts its calls and writes
    // 0.5 into the device.
    static int midi_state() { return state; }
    static void world(SD_Device* d)
    {
        ++calls;
        d->value = 0.5f;
    }
};

TEST_F(DeviceTableTest, WorldChangeReadsMidiOnlyInState2)
{
    SD_DeviceExtensions e {};
    e.midi_in_state = WorldChange::midi_state;
    e.midi_world_change = WorldChange::world;
    SD_device_extensions_set(&e);
    // In state 0 the world callback is not called and device 16 reads −1.
    SD_devices_update();
    EXPECT_EQ(WorldChange::calls, 0);
    EXPECT_FLOAT_EQ(SD_device_value(SD_device_get(16)), -1.0f);
    WorldChange::state = 2;
    SD_devices_update();
    EXPECT_EQ(WorldChange::calls, 1);
    EXPECT_FLOAT_EQ(SD_device_value(SD_device_get(16)), 0.5f);
    // Device 17 stays at −1 even after device 16 has been updated.
    EXPECT_FLOAT_EQ(SD_device_value(SD_device_get(17)), -1.0f);
}

float puppet_reading(const SD_Device*)
{
    return 0.2f;
}

TEST_F(DeviceTableTest, PuppetModeReadsThePuppetFromNumber20)
{
    const int numbers[] = {19, 20, 2005};
    sylvo_test::devices_init_with(numbers);
    SD_DeviceExtensions e {};
    e.puppet_reading = puppet_reading;
    SD_device_extensions_set(&e);
    SD_puppet_mode_set(1);
    SD_device_get(20)->inverted = 1;
    // In puppet mode, number 19 reads its own 0.0. Numbers 20 and above read puppet_reading's 0.2,
    // and device 20, which is inverted, reads 1 − 0.2 = 0.8.
    EXPECT_FLOAT_EQ(SD_device_value(SD_device_get(19)), 0.0f);
    EXPECT_FLOAT_EQ(SD_device_value(SD_device_get(20)), 0.8f);
    EXPECT_FLOAT_EQ(SD_device_value(SD_device_get(2005)), 0.2f);
}

TEST(DeviceSet, AddsEachNumberOnceAndGrows)
{
    SD_DeviceSet* set = SD_devset_new();
    ASSERT_NE(set, nullptr);
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(SD_devset_add(set, 100 + i), 1);
        // Adding a number that is already present still returns 1 but does not add it again, so 25
        // distinct numbers give a count of 25 and a capacity of 30.
        ASSERT_EQ(SD_devset_add(set, 100 + i), 1);
    }
    EXPECT_EQ(set->count, 25);
    EXPECT_EQ(set->capacity, 30);
    SD_DeviceSet* copy = SD_devset_copy(set);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->count, 25);
    EXPECT_TRUE(SD_devset_has(copy, 124));
    EXPECT_FALSE(SD_devset_has(copy, 125));
    // A null set has no members.
    EXPECT_FALSE(SD_devset_has(nullptr, 1));
    SD_devset_free(copy);
    SD_devset_free(set);
    SD_DeviceSet* empty = SD_devset_new();
    SD_DeviceSet* empty_copy = SD_devset_copy(empty);
    // Copying an empty set gives a set with count 0.
    EXPECT_EQ(empty_copy->count, 0);
    SD_devset_free(empty_copy);
    SD_devset_free(empty);
}

} // namespace
