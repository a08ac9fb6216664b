#pragma once
// Fuzz body shared by the libFuzzer target and the corpus replay test: the
// input is the text of a driver configuration ".fuzz.device", read in the
// middle of another read.
#include "devices/device_driver.h"
#include "runtime/text_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace device_config_fuzz {

inline void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// A directory of our own, removed when the program ends.
inline const char* scratch_dir()
{
    static char dir[4096] = "";
    static const bool made = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::snprintf(dir, sizeof dir, "%s/sylvo-device-fuzz-XXXXXX", tmp && *tmp ? tmp : "/tmp");
        if (!mkdtemp(dir))
            return false;
        std::atexit([] { rmdir(dir); });
        return true;
    }();
    return made ? dir : "";
}

} // namespace device_config_fuzz

inline int device_config_fuzz_one(const uint8_t* data, size_t size)
{
    using namespace device_config_fuzz;
    const std::string dir = scratch_dir();
    if (dir.empty())
        return 0;
    const std::string file = dir + "/.fuzz.device";
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);

    char old[4096];
    if (!getcwd(old, sizeof old) || chdir(dir.c_str()) != 0)
        return 0;
    // The outer read must go on where it was.
    check(Text_string_open("outer words\n\n") == 1);
    check(std::strcmp(Text_word_get(), "outer") == 0);
    SD_DeviceDriver driver {};
    std::snprintf(driver.name, sizeof driver.name, "fuzz");
    const int ok = device_read_config(&driver);
    check(ok == 0 || ok == 1);
    check(std::strcmp(Text_word_peek(), "words") == 0);
    Text_string_close();
    check(chdir(old) == 0);
    std::remove(file.c_str());
    return 0;
}
