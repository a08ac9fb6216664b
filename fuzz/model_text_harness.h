#pragma once
// Feeds text to the model file reader. A model that reads must write and
// read back; from then on writing and reading change nothing. (The first
// write may differ from the input's records: a hand-written file can hold
// what the writer leaves out, such as the profile of a Sphere.)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "devices/node_records.h"
#include "files/model_file.h"
#include "fuzz/fuzz_scratch.h"
#include "model/model_format.h"
#include "model/node_table.h"
#include "model/start_tables.h"
#include "runtime/primitive.h"

inline std::string model_text_fuzz_write(const SD_Scene* scene)
{
    char* buf = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buf, &size);
    fuzz_scratch::check(f != nullptr);
    model_write_document(scene, f);
    std::fclose(f);
    std::string out(buf, size);
    std::free(buf);
    return out;
}

inline int model_text_fuzz_one(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        SD_node_records_install();
        PrimitiveClassesInit();
        SD_tables_create();
        return true;
    }();
    (void)started;
    std::string text(reinterpret_cast<const char*>(data), size);
    text += "\n\n";
    SD_Scene* scene = model_read_text(text.c_str());
    if (scene) {
        std::string written[2];
        for (std::string& w : written) {
            w = model_text_fuzz_write(scene);
            SD_scene_free(scene);
            scene = model_read_text((w + "\n\n").c_str());
            fuzz_scratch::check(scene != nullptr);
        }
        fuzz_scratch::check(model_text_fuzz_write(scene) == written[1]);
        SD_scene_free(scene);
    }
    model_read_version_number = 90;
    return 0;
}
