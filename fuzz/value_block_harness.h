/*
 * Reading runs from an in-memory string while the model read version is held at 93, and the
 * earlier version is put back after a completed read.
 */
#pragma once
// Reads arbitrary text as a "Parameter" value block; a table that was read
// is written, copied and freed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "model/model_format.h"
#include "model/script_value.h"
#include "runtime/text_reader.h"

inline int value_block_fuzz_one(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    // The two line breaks make even input without a final newline end in complete lines for the
    // reader.
    text += "\n\n";
    const int saved_version = model_read_version_number;
    model_read_version_number = 93;
    if (!Text_string_open(text.c_str()))
        return 0;
    SD_ValueTable* t = SD_valueblock_read();
    Text_string_close();
    if (t) {
        // The write goes to /dev/null: only that it runs matters, not its output.
        if (FILE* sink = std::fopen("/dev/null", "w")) {
            SD_valueblock_write(t, "Parameter", sink);
            std::fclose(sink);
        }
        SD_ValueTable* copy = SD_valuetable_copy(t);
        // Spreading is done on the copy, so t is freed as it was read.
        SD_valuetable_spread(copy);
        SD_valuetable_free(copy);
        SD_valuetable_free(t);
    }
    model_read_version_number = saved_version;
    return 0;
}
