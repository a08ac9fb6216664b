#pragma once
// Reads arbitrary text as an animation file through queue_read; a queue
// that was read is written, read back and freed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "devices/node_records.h"
#include "files/animation_file.h"
#include "fuzz/fuzz_scratch.h"
#include "model/start_tables.h"
#include "model/unit.h"
#include "runtime/primitive.h"

inline int queue_read_fuzz_one(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        SD_node_records_install();
        PrimitiveClassesInit();
        SD_tables_create();
        return true;
    }();
    (void)ready;
    const std::string in = fuzz_scratch::path("queue-in");
    const std::string out = fuzz_scratch::path("queue-out");
    if (!fuzz_scratch::write(in, data, size))
        return 0;
    SD_UnitList* q = queue_read(in.c_str());
    if (q) {
        // What was read must write and read back.
        fuzz_scratch::check(queue_write(q, out.c_str()) == 1);
        SD_UnitList* again = queue_read(out.c_str());
        fuzz_scratch::check(again != nullptr);
        SD_unitlist_free(again);
        SD_unitlist_free(q);
        std::remove(out.c_str());
    }
    std::remove(in.c_str());
    return 0;
}
