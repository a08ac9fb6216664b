#pragma once
// Fuzz body shared by the libFuzzer target and the corpus replay test: the
// primitive table with arbitrary text as its SV_PRIMITIV_DEF file.
#include "model/name_table.h"
#include "model/primitive.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace primitive_table_fuzz {

inline void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

inline const std::string& scratch_file()
{
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/sylvo-primitive-fuzz-" + std::to_string(getpid()) +
               ".txt";
    }();
    return path;
}

} // namespace primitive_table_fuzz

inline int primitive_table_fuzz_one(const uint8_t* data, size_t size)
{
    using namespace primitive_table_fuzz;
    FILE* f = std::fopen(scratch_file().c_str(), "wb");
    if (!f)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    setenv("SV_PRIMITIV_DEF", scratch_file().c_str(), 1);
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
    std::remove(scratch_file().c_str());
    return 0;
}
