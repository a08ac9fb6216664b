#pragma once
// What benchmarks share around the files they work on: a whole file read
// into a string, and the start-up every reader of model files needs.
#include "devices/node_records.h"
#include "model/start_tables.h"
#include "runtime/primitive.h"

#include <cstdio>
#include <string>

namespace bench_files {

// The file's bytes; empty when it cannot be read.
inline std::string slurp(const std::string& path)
{
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[1 << 16];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

// Node records, primitive classes and the start-up tables.
inline void model_start()
{
    SD_node_records_install();
    PrimitiveClassesInit();
    SD_tables_create();
}

} // namespace bench_files
