#pragma once
// Fuzz bodies of the tracker driver's readers, shared by the libFuzzer
// targets and the corpus replay tests: the configuration ".ULTRATRAK.device"
// and the calibration file (read as scratch files in the middle of another
// read), and the bytes of the tracker line. Every setting must stay within
// what the driver relies on, every frame read must hold finite samples of
// the letters 'a' to 'z'.
#include "fuzz/fuzz_scratch.h"
#include "installation/tracker_driver.h"
#include "installation/tracker_lines.h"
#include "installation/tracker_store.h"
#include "runtime/text_reader.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace tracker_fuzz {

using fuzz_scratch::check;

inline void check_settings()
{
    const SD_UltratrakSettings* s = SD_ultratrak_settings();
    check(s->trackers >= 1 && s->trackers <= SD_ULTRATRAK_SENSORS_MAX);
    for (int axis = 0; axis < 3; ++axis)
        check(std::isfinite(s->envelope[2 * axis]) && std::isfinite(s->envelope[2 * axis + 1]) &&
              s->envelope[2 * axis] < s->envelope[2 * axis + 1]);
    check(std::isfinite(s->scale));
    for (float v : s->calibration)
        check(std::isfinite(v));
}

// Runs read(path) on the input within an outer read, then checks the settings.
template <typename Read>
int one_file(const char* tag, const uint8_t* data, size_t size, Read read)
{
    fuzz_scratch::read_inside_another(tag, data, size, read);
    check_settings();
    SD_ultratrak_reset();
    SD_tracker_sync_set(0);
    return 0;
}

inline void check_frame(const std::vector<SD_TrackerSample>& frame)
{
    check(frame.size() <= SD_TRACKER_FRAME_MAX);
    for (const SD_TrackerSample& s : frame) {
        check(s.id >= 'a' && s.id <= 'z');
        for (int k = 0; k < 3; ++k)
            check(std::isfinite(s.angles[k]) && std::isfinite(s.position[k]));
    }
}

} // namespace tracker_fuzz

inline int tracker_config_fuzz_one(const uint8_t* data, size_t size)
{
    return tracker_fuzz::one_file("tracker-config", data, size,
                                  [](const char* path) { return SD_ultratrak_read_config(path); });
}

inline int tracker_calibration_fuzz_one(const uint8_t* data, size_t size)
{
    return tracker_fuzz::one_file("tracker-calibration", data, size,
                                  [](const char* path) { return SD_ultratrak_read_calibration(path); });
}

// The bytes arrive in two reads, cut where the first byte says.
inline int tracker_lines_fuzz_one(const uint8_t* data, size_t size)
{
    SD_TrackerLines lines;
    const size_t cut = size > 0 ? data[0] % (size + 1) : 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    SD_tracker_lines_feed(&lines, bytes, static_cast<long>(cut));
    tracker_fuzz::check_frame(lines.last);
    SD_tracker_lines_feed(&lines, bytes + cut, static_cast<long>(size - cut));
    tracker_fuzz::check_frame(lines.last);
    tracker_fuzz::check_frame(lines.pending);
    tracker_fuzz::check(lines.partial.size() <= SD_TRACKER_LINE_MAX);
    tracker_fuzz::check(lines.dropped >= 0 && lines.frames >= 0);
    return 0;
}
