#pragma once
// Fuzz body shared by the libFuzzer target and the corpus replay test: the
// primitive table with arbitrary text as its SV_PRIMITIV_DEF file.
#include "fuzz/fuzz_scratch.h"
#include "model/name_table.h"
#include "model/primitive.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

inline int primitive_table_fuzz_one(const uint8_t* data, size_t size)
{
    using fuzz_scratch::check;
    static const std::string file = fuzz_scratch::path("primitive");
    if (!fuzz_scratch::write(file, data, size))
        return 0;
    setenv("SV_PRIMITIV_DEF", file.c_str(), 1);
    SD_NameTable* table = SD_primitive_table_create();
    if (table) {
        // Whatever the file adds, the built-in kinds come first and stay.
        check(SD_nametable_count(table) >= SD_PRIMITIVE_KIND_COUNT);
        check(SD_nametable_find(table, "Undefined") == nullptr);
        for (int i = 1; i < SD_PRIMITIVE_KIND_COUNT; ++i) {
            const char* builder = SD_nametable_find(table, SD_primitive_kinds[i].name);
            check(builder && std::strcmp(builder, SD_primitive_kinds[i].name) == 0);
        }
        for (int i = 0; i < table->count; ++i)
            check(table->names[i] && *table->names[i]);
        SD_nametable_free(table);
    }
    unsetenv("SV_PRIMITIV_DEF");
    std::remove(file.c_str());
    return 0;
}
