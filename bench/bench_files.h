#pragma once
// What benchmarks share around the files they work on: a whole file read
// into a string, the start-up every reader of model files needs, and a
// model made as text opened as the user opens a file.
#include "devices/node_records.h"
#include "facade/sv_global.h"
#include "model/start_tables.h"
#include "runtime/primitive.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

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

// Writes the model text to a scratch file named after `tag`, opens it
// through the facade and removes the file; false when it does not read.
inline bool open_model_text(const std::string& text, const char* tag)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("sylvo_" + std::string(tag) + "_" + std::to_string(getpid()) + ".svr");
    std::ofstream(path) << text;
    const bool read = svGlobal::loadQueue(path.string().c_str());
    std::filesystem::remove(path);
    return read;
}

} // namespace bench_files
