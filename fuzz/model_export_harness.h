#pragma once
// Feeds text to the model file reader and takes what reads the whole way a
// batch conversion takes it: rebuild, geometry pass, OBJ export, in process.
// Whatever the text asks for, each step ends, nothing ends the program, and
// every number the export writes on a vertex, normal or texture line is
// finite. The scene's triangle budget is kept small so that each input stays
// fast; everything else runs with the limits a user gets.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "devices/node_records.h"
#include "export/obj_writer.h"
#include "files/model_file.h"
#include "fuzz/fuzz_scratch.h"
#include "generate/rebuild.h"
#include "generate/state.h"
#include "geometry/tube_geometry.h"
#include "model/model_format.h"
#include "model/node_table.h"
#include "model/start_tables.h"
#include "runtime/object.h"
#include "runtime/primitive.h"

constexpr long long kModelExportFuzzTriangles = 200000;

// Whether every number of the "v", "vn" and "vt" lines of an OBJ text is
// finite.
inline bool model_export_fuzz_finite(const std::string& obj)
{
    std::istringstream in(obj);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("v ", 0) != 0 && line.rfind("vn ", 0) != 0 && line.rfind("vt ", 0) != 0)
            continue;
        std::istringstream fields(line);
        std::string word;
        fields >> word;
        while (fields >> word)
            if (!std::isfinite(std::strtod(word.c_str(), nullptr)))
                return false;
    }
    return true;
}

// The OBJ text of the graph below root.
inline std::string model_export_fuzz_obj(cro_object* root)
{
    char* buf = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buf, &size);
    fuzz_scratch::check(f != nullptr);
    ObjWriteFile(root, f, nullptr);
    std::fclose(f);
    std::string out(buf, size);
    std::free(buf);
    return out;
}

inline int model_export_fuzz_one(const uint8_t* data, size_t size)
{
    static cro_object* rootBase = [] {
        SD_node_records_install();
        SD_tables_create();
        PrimitiveClassesInit();
        svGlobalState* state = SD_state_create();
        // A root of its own: the one the state record holds (the start
        // object's, in a test process) stays the one frames build under.
        cro_object* kept = state ? state->rootBase : nullptr;
        cro_object* root = cro_object_create(RootBase);
        if (state && kept)
            state->rootBase = kept;
        return root;
    }();
    std::string text(reinterpret_cast<const char*>(data), size);
    text += "\n\n";
    SD_Scene* scene = model_read_text(text.c_str());
    if (scene) {
        const long long budget = SD_triangle_budget();
        SD_triangle_budget_set(kModelExportFuzzTriangles);
        SD_set_scene(scene);
        SD_flag_camera_apply = 0;
        SD_flag_rebuild = 1;
        SD_graph_rebuild(rootBase);
        DrawTree(rootBase);
        fuzz_scratch::check(model_export_fuzz_finite(model_export_fuzz_obj(rootBase)));
        SD_graph_clear(rootBase);
        SD_set_scene(nullptr);
        SD_scene_free(scene);
        SD_triangle_budget_set(budget);
    }
    model_read_version_number = 90;
    return 0;
}
