// Script components read the Time device into their value "time".
#include "devices/device.h"
#include "model/script_compile.h"
#include "model/script_record.h"
#include "model/script_value.h"
#include "tests/devices/device_fixture.h"

#include <gtest/gtest.h>

namespace {

using sylvo_test::DeviceTableTest;

float script_global(const char* name)
{
    SD_Value* e = SD_valuetable_find(SD_script_globals()->parameters, name);
    return e ? e->current : -100;
}

TEST_F(DeviceTableTest, ScriptTimeReadsTheTimeDevice)
{
    SD_Script* s = SD_script_new();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(SD_script_set_source(s, "fvalue size;\n"), 1);
    ASSERT_EQ(SD_script_rebuild(s), nullptr);
    EXPECT_FLOAT_EQ(script_global("time"), 0); // the device's initial value
    SD_device_get(1)->value = 2.5f;
    ASSERT_EQ(SD_script_rebuild(s), nullptr);
    EXPECT_FLOAT_EQ(script_global("time"), 2.5f);
    SD_device_get(1)->inverted = 1; // read as any reader of the device reads it
    ASSERT_EQ(SD_script_rebuild(s), nullptr);
    EXPECT_FLOAT_EQ(script_global("time"), -1.5f);
    SD_script_free(s);
}

} // namespace
