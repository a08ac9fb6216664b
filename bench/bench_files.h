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

// The Struct blocks of `chains` chains of `length` plain components each,
// named prefix<chain>_<depth>, each the child of the one before; the first
// of each chain is left for the caller to link.
inline std::string chain_structs(const char* prefix, int chains, int length)
{
    std::string text;
    for (int c = 0; c < chains; ++c)
        for (int d = 0; d < length; ++d) {
            const std::string name = prefix + std::to_string(c) + "_";
            text += "Struct {\nName \"" + name + std::to_string(d) + "\"\n";
            if (d + 1 < length)
                text += "Children {\n  \"" + name + std::to_string(d + 1) + "\"\n}\n";
            text += "}\n";
        }
    return text;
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
