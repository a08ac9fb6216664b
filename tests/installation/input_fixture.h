#pragma once
// Shared by the tests of the installation's inputs (tracker driver, MIDI
// input, behaviour device, state exchange, device triggers): a scratch
// directory as the current directory (the drivers read their dot-files
// there) and every program-wide record of the inputs back at its start.
#include "devices/device.h"
#include "devices/mutation.h"
#include "installation/behaviour_device.h"
#include "installation/midi_in.h"
#include "installation/state_exchange.h"
#include "installation/tracker_driver.h"
#include "installation/tracker_store.h"
#include "tests/installation/figure_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace input_test {

inline void inputs_reset()
{
    SD_devices_free();
    SD_device_extensions_set(nullptr);
    SD_mutation_tracker_hook_set(nullptr);
    SD_behaviour_mode_set(0);
    SD_puppet_mode_set(0);
    SD_ultratrak_reset();
    SD_tracker_store_destroy();
    SD_midi_in_reset();
    SD_exchange_destroy();
    SD_tracker_pose_reset();
    SD_behaviour_clock_set(nullptr, nullptr);
}

class InputTest : public figure_test::InScratch {
protected:
    void SetUp() override
    {
        figure_test::InScratch::SetUp();
        inputs_reset();
    }
    void TearDown() override
    {
        inputs_reset();
        figure_test::InScratch::TearDown();
    }
};

inline SD_TrackerSample sample(char letter, float rx, float ry, float rz, float x, float y, float z)
{
    SD_TrackerSample s;
    std::memset(&s, 0, sizeof s);
    s.id = letter;
    s.angles[0] = rx;
    s.angles[1] = ry;
    s.angles[2] = rz;
    s.position[0] = x;
    s.position[1] = y;
    s.position[2] = z;
    return s;
}

// The device of that number's name, or "" when there is none.
inline std::string name_of(int number)
{
    const SD_Device* d = SD_device_get(number);
    return d ? d->name : "";
}

} // namespace input_test
