#pragma once
// Fuzz body of the ".ctrl" reader, shared by the libFuzzer target and the
// corpus replay test. The input is a controller file; a controller read
// from it is written out and read back, and must hold finite numbers.
#include "fuzz/fuzz_scratch.h"
#include "installation/controller.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

inline int controller_file_fuzz_one(const uint8_t* data, size_t size)
{
    using fuzz_scratch::check;
    const std::string path = fuzz_scratch::path("ctrl");
    // The reader takes a directory and a name: split the scratch path.
    const size_t slash = path.rfind('/');
    const std::string dir = path.substr(0, slash + 1);
    const std::string name = path.substr(slash + 1, path.size() - slash - 1 - 4) + "-in";
    const std::string file = dir + name + ".ctrl";
    if (!fuzz_scratch::write(file, data, size))
        return 0;
    FIG_Controller* c = controller_new();
    const int r = controller_find_file(dir.c_str(), name.c_str(), c);
    check(r == 0 || r == 1);
    for (float v : {c->decay, c->min, c->max, c->threshold})
        check(std::isfinite(v));
    if (r) {
        const std::string again = name + "-again";
        if (controller_write_file(dir.c_str(), again.c_str(), c)) {
            FIG_Controller* back = controller_new();
            check(controller_find_file(dir.c_str(), again.c_str(), back) == 1);
            check(back->id == c->id && back->type == c->type);
            controller_free(back);
            std::remove((dir + again + ".ctrl").c_str());
        }
    }
    controller_free(c);
    std::remove(file.c_str());
    return 0;
}
