#pragma once
// Reads arbitrary text as a node's heap; a heap that was read is written,
// read back, copied, cleared and freed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "devices/heap.h"
#include "runtime/text_reader.h"

inline int heap_fuzz_one(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text += "\n\n";
    if (!Text_string_open(text.c_str()))
        return 0;
    SD_Heap* h = SD_heap_read();
    Text_string_close();
    if (!h)
        return 0;
    char* buf = nullptr;
    size_t len = 0;
    if (FILE* f = open_memstream(&buf, &len)) {
        SD_heap_write(h, f);
        std::fclose(f);
        std::string written(buf ? buf : "", len);
        written += "\n\n";
        if (Text_string_open(written.c_str())) {
            SD_heap_free(SD_heap_read());
            Text_string_close();
        }
        std::free(buf);
    }
    SD_Heap* copy = SD_heap_copy(h);
    SD_heap_clear(copy);
    SD_heap_set(copy, 1, 3);
    SD_heap_free(copy);
    SD_heap_free(h);
    return 0;
}
