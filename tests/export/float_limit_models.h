#pragma once
// Examples with one number raised near the float limit (a scale or a
// translation of 1e38): they load, and what the exports compute from them
// overflows or collapses at float precision. Each is written as a model
// file of its own, beside the mesh file examples/import.svr reads.
#include "tests/export/obj_check.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace export_test {

struct FloatLimitModel {
    const char* name;
    const char* example; // in examples/
    const char* line;    // its text replaced
    const char* huge;    // by this
};

// The scaled horn tube overflows; the moved ribs (boxes) collapse each to
// a point; the scaled pot and what grows from it overflow.
inline const FloatLimitModel kFloatLimitModels[] = {
    {"horn scaled", "horn.svr", "Scale    0.8, 0.4,", "Scale    1e38, 0.4,"},
    {"rib moved", "horn.svr", "Translation 0.6, 0, 0", "Translation 1e38, -1e38, 0"},
    {"pot scaled", "import.svr", "Scale 3, 3, 3", "Scale 1e38, 1e38, 1e38"},
};

// The changed example written into dir under the model's name; its path.
inline std::string float_limit_model_file(const FloatLimitModel& m, const std::string& dir)
{
    namespace fs = std::filesystem;
    std::string text = slurp(sylvo_test::source_path(std::string("examples/") + m.example));
    const size_t at = text.find(m.line);
    EXPECT_NE(at, std::string::npos) << m.line << " in " << m.example;
    if (at != std::string::npos)
        text.replace(at, std::strlen(m.line), m.huge);
    std::string file = m.name;
    std::replace(file.begin(), file.end(), ' ', '_');
    const std::string path = dir + "/" + file + ".svr";
    std::ofstream(path, std::ios::binary) << text;
    fs::copy_file(sylvo_test::source_path("examples/pot.obj"), dir + "/pot.obj", fs::copy_options::overwrite_existing);
    return path;
}

} // namespace export_test
