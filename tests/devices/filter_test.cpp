// Filters: evaluation per selector and map curve, filter lists and the
// upkeep of device names.
#include "devices/filter.h"

#include "devices/device.h"
#include "devices/mapping.h"
#include "runtime/point_list.h"
#include "tests/devices/device_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using sylvo_test::DeviceTableTest;

// Every field but the device and the three unit scales starts at zero.
SD_Filter filter_on(int device)
{
    SD_Filter f {};
    f.Device = static_cast<int16_t>(device);
    f.Scale_X = f.Scale_Y = f.Scale_Z = 1;
    return f;
}

// Dereferences the lookup unchecked, so it is only called with devices that exist in the fixture's
// table.
void set_value(int device, float value)
{
    SD_device_get(device)->value = value;
}

TEST_F(DeviceTableTest, SelectorsAndMaps)
{
    struct Case {
        const char* what;
        int device;
        float device_value; // written into the device first (when it exists)
        float period, phase;
        int map;
        float value, end_value; // the filter's working values
        float expected, expected_end;
    } const cases[] = {
        {"time period 2 on 3", 1, 3, 2, 0, 0, 0, 0, 0.5f, 0.5f},
        {"time phase shifts back", 1, 3, 2, 0.75f, 0, 0, 0, 0.75f, 0.75f},
        {"time near the period's end wraps", 1, 1.99f, 2, 0, 0, 0, 0, 0, 0},
        {"time period 0 counts as 1", 1, 2.25f, 0, 0, 0, 0, 0, 0.25f, 0.25f},
        {"copy param", 3, -1, 2, 0.1f, 0, 0.2f, 0.3f, 0.5f, 0.7f},
        {"copy param period 0 is 1", 3, -1, 0, 0, 0, 0.2f, 0.3f, 0.2f, 0.3f},
        {"heap value", 10, -1, 0, 0, 0, 0.4f, 0, 0.4f, 0.4f},
        {"constant", 15, 0, 0.6f, 0, 0, 0, 0, 0.6f, 0.6f},
        {"plain device", 14, 0.3f, 0, 0, 0, 0, 0, 0.3f, 0.3f},
        {"true", 13, 1, 0, 0, 0, 0, 0, 1, 1},
        {"no device", 99, 0, 0, 0, 0, 0, 0, -1, -1},
        {"free slot", 0, 0, 0, 0, 0, 0, 0, -1, -1},
        {"no value stays none", 9, -1, 0, 0, 0, 0, 0, -1, -1},
        {"map 7 on a value", 14, 0, 0.3f, 0, 7, 0, 0, 0.3f, 0.3f},
        {"map 7 without value", 99, 0, 0.3f, 0, 7, 0, 0, -1, -1},
        {"map 3 ignores period 0 on time", 1, 0.5f, 0, 0, 3, 0, 0, 1, 1},
        {"map 3 below half", 1, 0.25f, 0, 0, 3, 0, 0, 0, 0},
        {"map 3 scaled and wrapped", 14, 0.3f, 4, 0, 3, 0, 0, 0, 0},
        {"map 3 scaled into the pulse", 14, 0.3f, 2, 0, 3, 0, 0, 1, 1},
        {"map 1 sine", 14, 0.25f, 0, 0, 1, 0, 0, 1, 1},
        {"map 1 scaled by period", 14, 0.25f, 3, 0, 1, 0, 0, 0, 0},
        {"map 2 cosine", 14, 0.5f, 0, 0, 2, 0, 0, 0, 0},
        {"map 2 with phase", 14, 0.25f, 0, 0.25f, 2, 0, 0, 0, 0},
        {"map 4 middle", 14, 0.5f, 0, 0, 4, 0, 0, 0.5f, 0.5f},
        {"map 4 is not scaled", 14, 0.8f, 2, 0, 4, 0, 0, 0.8f * 0.8f * (3 - 1.6f), 0.8f * 0.8f * (3 - 1.6f)},
        {"map 4 below zero", 3, -1, 0, -0.5f, 4, 0.2f, 0.2f, 0, 0},
        {"map 5 jaggie", 14, 0.74f, 0, 4, 5, 0, 0, 0.5f, 0.5f},
        {"map 5 phase 0 unchanged", 14, 0.74f, 0, 0, 5, 0, 0, 0.74f, 0.74f},
        {"map 6 without spline", 14, 0.4f, 0, 0, 6, 0, 0, 0.4f, 0.4f},
        {"copy param end takes the map", 3, -1, 1, 0, 4, 0.5f, 2, 0.5f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Devices outside the table (99) have no record, so nothing is written for them.
        if (SD_Device* d = SD_device_get(c.device))
            d->value = c.device_value;
        SD_Filter f = filter_on(c.device);
        f.Period = c.period;
        f.Phase = c.phase;
        f.Map = static_cast<int16_t>(c.map);
        f.Value = c.value;
        f.End_Value = c.end_value;
        // A null mapping means no heap operation scales the period.
        const float got = SD_mapping_filter_eval(&f, nullptr);
        EXPECT_NEAR(got, c.expected, 1e-5);
        EXPECT_NEAR(f.End_Output, c.expected_end, 1e-5);
    }
}

// Between spline points (0,0) and (1,0.5), input 0.5 reads 0.25 and input 1 reads 0.5: the second
// coordinate is read across the first.
TEST_F(DeviceTableTest, MapSixReadsTheSpline)
{
    SD_Filter f = filter_on(14);
    f.Map = SD_MAP_SPLINE;
    f.Spline = Points_new();
    const float a[3] = {0, 0, 0};
    const float b[3] = {1, 0.5f, 0};
    Points_append(f.Spline, a);
    Points_append(f.Spline, b);
    set_value(14, 0.5f);
    EXPECT_NEAR(SD_mapping_filter_eval(&f, nullptr), 0.25f, 1e-6);
    EXPECT_NEAR(SD_filter_map_shape(&f, 1.0f), 0.5f, 1e-6);
    Points_free(f.Spline);
}

// map_shape applies only the curve to one value. Jaggie with phase 4 takes 0.74 down to 0.5. The
// constant map leaves 0.9 as it is despite Period 0.3. Pulse still multiplies by Period before
// wrapping.
TEST_F(DeviceTableTest, SingleValueMapStepUsesNoScaleAndNoConstant)
{
    SD_Filter f = filter_on(14);
    f.Map = SD_MAP_JAGGIE;
    f.Phase = 4;
    EXPECT_FLOAT_EQ(SD_filter_map_shape(&f, 0.74f), 0.5f);
    f.Map = SD_MAP_CONSTANT;
    f.Period = 0.3f;
    EXPECT_FLOAT_EQ(SD_filter_map_shape(&f, 0.9f), 0.9f);
    f.Map = SD_MAP_PULSE;
    f.Phase = 0;
    f.Period = 4;
    EXPECT_FLOAT_EQ(SD_filter_map_shape(&f, 0.3f), 0.0f); // 1.2 wraps to 0.2
    EXPECT_FLOAT_EQ(SD_filter_map_shape(&f, 0.4f), 1.0f); // 1.6 wraps to 0.6
}

// Each evaluation of the counter (device 2, period 1) adds 0.04 and returns the sum. Past 0.96 it
// returns 0 and resets Value, so the next evaluation starts again at 0.04. Float rounding of the
// sums decides whether 23 or 24 nonzero values come first.
TEST_F(DeviceTableTest, CounterWrapsAfterPassing096)
{
    SD_Filter f = filter_on(2);
    f.Period = 1;
    float last = -1;
    int evaluations = 0;
    for (; evaluations < 30; ++evaluations) {
        const float v = SD_mapping_filter_eval(&f, nullptr);
        if (v == 0)
            break;
        EXPECT_NEAR(v, 0.04f * (evaluations + 1), 1e-5);
        EXPECT_GT(v, last);
        last = v;
    }
    EXPECT_TRUE(evaluations == 23 || evaluations == 24) << evaluations; // float sums of 0.04
    EXPECT_GE(last, 0.92f - 1e-5);
    EXPECT_EQ(f.Value, 0.0f);
    EXPECT_NEAR(SD_mapping_filter_eval(&f, nullptr), 0.04f, 1e-6);
}

// Heap operation 7 with heap_value 0 leaves a zero scale. Both time and counter then give -1 and
// keep Value and End_Output free of NaN. With 0.5, period 2 scales to 1 and the counter step stays
// 0.04. The constant's Period 0.8 becomes 0.4, and stays 0.8 without a mapping.
TEST_F(DeviceTableTest, CounterAndTimeWithoutHeapScaleGiveNoValue)
{
    SD_Mapping mapping {};
    mapping.heap_value = 0; // heap operation 7 scales the period by it
    for (int device : {1, 2}) {
        SCOPED_TRACE(device);
        set_value(1, 3);
        SD_Filter f = filter_on(device);
        f.HeapOperation = 7;
        f.Period = 2;
        f.Value = 0.5f;
        const float v = SD_mapping_filter_eval(&f, &mapping);
        EXPECT_EQ(v, -1.0f);
        EXPECT_FALSE(std::isnan(f.Value));
        EXPECT_FALSE(std::isnan(f.End_Output));
        EXPECT_EQ(f.Prev_Output, -1.0f);
    }
    mapping.heap_value = 0.5f;
    SD_Filter f = filter_on(2);
    f.HeapOperation = 7;
    f.Period = 2; // step 0.04 / (2 * 0.5)
    EXPECT_NEAR(SD_mapping_filter_eval(&f, &mapping), 0.04f, 1e-6);
    SD_Filter constant = filter_on(15);
    constant.HeapOperation = 7;
    constant.Period = 0.8f;
    EXPECT_NEAR(SD_mapping_filter_eval(&constant, &mapping), 0.4f, 1e-6);
    EXPECT_NEAR(SD_mapping_filter_eval(&constant, nullptr), 0.8f, 1e-6);
}

// Energy is a global set before each case. A push above the gap refills it (50 to 100). Device 84
// takes 0.04 off per evaluation before it is tested (50 to 49.96, 0.04 to 0). Outputs are held in
// [0, 1], and with no previous output the result is 0. Channel 60 passes its reading through
// unchanged.
TEST_F(DeviceTableTest, EnergyChannels)
{
    const int numbers[] = {52, 53, 84, 95, 60};
    sylvo_test::devices_init_with(numbers);
    struct Case {
        const char* what;
        int device;
        float reading;
        float prev, gap, period, phase, energy;
        float expected;
        float energy_after;
    } const cases[] = {
        {"no previous output: clamped to 0", 52, 0.7f, -1, 0, 1, 0, 100, 0, 100},
        {"above the gap pushes", 52, 0.5f, 0.2f, 0.1f, 0.4f, 0, 50, 0.4f, 100},
        {"below the gap drifts by phase", 53, 0.05f, 0.2f, 0.1f, 1, 2, 100, 0.3f, 100},
        {"below the gap, countdown over: adds", 95, 0.05f, 0.2f, 0.1f, 1, 0, 0, 0.25f, 0},
        {"clamped to 1", 52, 0.9f, 0.8f, 0.1f, 1, 0, 100, 1, 100},
        {"no reading", 52, -1, 0.5f, 0, 1, 0, 100, -1, 100},
        {"84 counts down first", 84, 0.05f, 0.2f, 0.1f, 1, 0, 0.04f, 0.25f, 0},
        {"84 counts down", 84, 0.05f, 0.2f, 0.1f, 1, 1, 50, 0.25f, 49.96f},
        {"not an energy channel", 60, 0.7f, -1, 0, 1, 0, 100, 0.7f, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_value(c.device, c.reading);
        SD_filter_energy_set(c.energy);
        SD_Filter f = filter_on(c.device);
        f.Prev_Output = c.prev;
        f.Energy_Gap = c.gap;
        f.Period = c.period;
        f.Phase = c.phase;
        EXPECT_NEAR(SD_mapping_filter_eval(&f, nullptr), c.expected, 1e-5);
        EXPECT_NEAR(SD_filter_energy(), c.energy_after, 1e-3);
    }
    // 54 was not in the fixture's numbers, so there is no device and the result is -1.
    SD_Filter none = filter_on(54); // no such device
    EXPECT_EQ(SD_mapping_filter_eval(&none, nullptr), -1.0f);
}

// A change device compares value with previous. A jump of 0.6 above gap 0.3 gives 0.4. A move of
// 0.1 below the gap lowers 0.5 by that move once energy is 0, and by phase 0.2 otherwise. With no
// previous output the result is 0, and a reading of -1 stays -1.
TEST_F(DeviceTableTest, ChangeDevices)
{
    const int numbers[] = {70};
    sylvo_test::devices_init_with(numbers);
    SD_Device* d = SD_device_get(70);
    SD_device_set_type(d, 2 | SD_DEVICE_TYPE_CHANGE);
    struct Case {
        const char* what;
        float reading, previous;
        float prev_out, gap, period, phase, energy;
        float expected;
    } const cases[] = {
        {"a jump above the gap", 0.8f, 0.2f, 0.1f, 0.3f, 0.5f, 0, 0, 0.4f},
        {"a small move, countdown over: falls by it", 0.3f, 0.2f, 0.5f, 0.3f, 1, 0, 0, 0.4f},
        {"a small move: falls by phase", 0.3f, 0.2f, 0.5f, 0.3f, 1, 0.2f, 100, 0.3f},
        {"no previous output: u is 0", 0.9f, 0.2f, -1, 0.1f, 1, 0, 100, 0},
        {"no reading", -1, 0.2f, 0.5f, 0.3f, 1, 0, 100, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d->value = c.reading;
        d->previous = c.previous;
        SD_filter_energy_set(c.energy);
        SD_Filter f = filter_on(70);
        f.Prev_Output = c.prev_out;
        f.Energy_Gap = c.gap;
        f.Period = c.period;
        f.Phase = c.phase;
        EXPECT_NEAR(SD_mapping_filter_eval(&f, nullptr), c.expected, 1e-5);
    }
}

// Add hands back the first slot whose Device is 0, so an unused slot is returned again. Capacity
// starts at 2 and reaches 4 on the third filter. A reused slot is not reset (Period 5 stays), so
// callers set every field they need.
TEST(FilterList, AddReusesFreeSlotsAndGrowsByTwo)
{
    SD_FilterList* list = SD_filterlist_new();
    ASSERT_NE(list, nullptr);
    SD_Filter* a = SD_filterlist_add(list);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(list->capacity, 2);
    EXPECT_EQ(a->Scale_X, 1.0f);
    EXPECT_EQ(a->Scale_Z, 1.0f);
    EXPECT_EQ(a->Value, 0.0f);
    EXPECT_EQ(SD_filterlist_add(list), a); // still free: Device 0
    a->Device = 1;
    SD_Filter* b = SD_filterlist_add(list);
    b->Device = 2;
    SD_Filter* c = SD_filterlist_add(list);
    EXPECT_EQ(list->count, 3);
    EXPECT_EQ(list->capacity, 4);
    c->Device = 3;
    std::snprintf(c->DeviceName, sizeof c->DeviceName, "Copy Param");
    list->filters[1].Device = 0; // freed
    list->filters[1].Period = 5;
    SD_Filter* reused = SD_filterlist_add(list);
    EXPECT_EQ(reused, &list->filters[1]);
    EXPECT_EQ(reused->Period, 5.0f); // handed back unchanged
    EXPECT_EQ(SD_filterlist_first(list), &list->filters[0]);
    EXPECT_EQ(SD_filterlist_find_device(list, 3), &list->filters[2]);
    EXPECT_EQ(SD_filterlist_find_device(list, 9), nullptr);
    EXPECT_EQ(SD_filterlist_find_name(list, "Copy Param"), &list->filters[2]);
    EXPECT_EQ(SD_filterlist_add(nullptr), nullptr);
    SD_filterlist_free(list);
    SD_FilterList* empty = SD_filterlist_new();
    EXPECT_EQ(SD_filterlist_first(empty), nullptr);
    SD_filterlist_free(empty);
}

// The copy owns its own spline and still reads it after the source list is freed. A null spline
// stays null, and copying a null list gives null.
TEST(FilterList, CopyIsDeep)
{
    SD_FilterList* list = SD_filterlist_new();
    SD_Filter* f = SD_filterlist_add(list);
    f->Device = 6;
    f->Period = 0.5f;
    std::snprintf(f->StructName, sizeof f->StructName, "Horn1");
    f->Spline = Points_new();
    const float p[3] = {0.5f, 0.25f, 0};
    Points_append(f->Spline, p);
    SD_filterlist_add(list)->Device = 7;

    SD_FilterList* copy = SD_filterlist_copy(list);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->count, 2);
    EXPECT_EQ(copy->filters[0].Device, 6);
    EXPECT_EQ(copy->filters[0].Period, 0.5f);
    EXPECT_STREQ(copy->filters[0].StructName, "Horn1");
    ASSERT_NE(copy->filters[0].Spline, nullptr);
    EXPECT_NE(copy->filters[0].Spline, f->Spline);
    EXPECT_EQ(copy->filters[0].Spline->count, 1);
    EXPECT_EQ(copy->filters[0].Spline->points[0][1], 0.25f);
    EXPECT_EQ(copy->filters[1].Spline, nullptr);
    SD_filterlist_free(list);
    EXPECT_EQ(copy->filters[0].Spline->points[0][0], 0.5f);
    SD_filterlist_free(copy);
    EXPECT_EQ(SD_filterlist_copy(nullptr), nullptr);
}

// Resolve ignores trailing '*' marks: "Time**" finds Time and sets device 1. An empty name is
// filled in from the number. A name that matches nothing keeps its number, and an unknown number
// keeps its name. Refresh then rewrites names from numbers and keeps the marks, so "Old Constant*"
// becomes "Constant*". Free slots are left empty.
TEST_F(DeviceTableTest, ResolveAndRefreshDeviceNames)
{
    SD_FilterList* list = SD_filterlist_new();
    auto add = [&](int device, const char* name) {
        SD_Filter* f = SD_filterlist_add(list);
        f->Device = static_cast<int16_t>(device);
        std::snprintf(f->DeviceName, sizeof f->DeviceName, "%s", name);
    };
    add(5, "Time**");         // named: the name gives the number
    add(2, "");               // numbered: the number gives the name
    add(15, "Old Constant*"); // neither matches by name: renamed, marks kept
    add(99, "Gone");          // nothing known: left alone
    SD_filterlist_add(list);  // free slot: left alone

    SD_filterlist_resolve_devices(list);
    EXPECT_EQ(list->filters[0].Device, 1);
    EXPECT_STREQ(list->filters[1].DeviceName, "Counter");
    EXPECT_STREQ(list->filters[2].DeviceName, "Old Constant*"); // resolve keeps names
    EXPECT_EQ(list->filters[2].Device, 15);
    EXPECT_STREQ(list->filters[3].DeviceName, "Gone");
    EXPECT_EQ(list->filters[3].Device, 99);

    SD_filterlist_refresh_devices(list);
    EXPECT_STREQ(list->filters[0].DeviceName, "Time**");
    EXPECT_STREQ(list->filters[2].DeviceName, "Constant*");
    EXPECT_STREQ(list->filters[3].DeviceName, "Gone");
    EXPECT_EQ(list->filters[4].Device, 0);
    EXPECT_STREQ(list->filters[4].DeviceName, "");
    SD_filterlist_free(list);
}

// The field starts full: 'X' followed by stars up to the last byte. After refresh, "SubWorld
// Change" fills its first 15 characters and only stars follow it. The field stays filled and
// terminated, so the marks are cut to what the field holds.
TEST_F(DeviceTableTest, RefreshKeepsTheMarksInsideTheNameField)
{
    SD_FilterList* list = SD_filterlist_new();
    SD_Filter* f = SD_filterlist_add(list);
    f->Device = 17; // "SubWorld Change", 15 characters
    std::memset(f->DeviceName, '*', sizeof f->DeviceName - 1);
    f->DeviceName[0] = 'X';
    f->DeviceName[sizeof f->DeviceName - 1] = '\0';
    SD_filterlist_refresh_devices(list);
    EXPECT_EQ(std::strlen(f->DeviceName), sizeof f->DeviceName - 1);
    EXPECT_EQ(std::string(f->DeviceName).substr(0, 15), "SubWorld Change");
    EXPECT_EQ(std::string(f->DeviceName).find_first_not_of('*', 15), std::string::npos);
    SD_filterlist_free(list);
}

} // namespace
