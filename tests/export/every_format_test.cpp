// What holds for every export format through its entry point: a number out
// of range (an overflowed transform) never reaches a file, its triangles
// are left out with one message; no normal of nothing is written (the
// tips of examples/tree1.svr); and each format counts the faces it wrote,
// so that an empty model is told in every one.
#include "export/export_entry.h"

#include "export/export_run.h"
#include "export/obj_writer.h"
#include "export/rib_export.h"
#include "tests/export/built_example.h"
#include "tests/export/obj_check.h"
#include "tests/export/rib_check.h"
#include "tests/generate/generate_fixture.h"
#include "tests/support/assimp_info.h"
#include "tests/support/loaded_example.h"
#include "tests/support/paths.h"
#include "tests/support/report_capture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using export_test::slurp;

struct Format {
    const char* name;
    bool text; // a text file (the others are read by assimp)
    // Writes dir/<file> (and what goes with it); the file's path.
    std::function<std::string(const std::string& dir)> write;
};

std::string through_stream(const std::string& path, int (*entry)(FILE*))
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return path;
    entry(f);
    std::fclose(f);
    return path;
}

const std::vector<Format>& formats()
{
    static const std::vector<Format> all = {
        {"OBJ", true,
         [](const std::string& dir) {
             export_test::write_obj_through(dir + "/m.obj", dir + "/m.mtl");
             return dir + "/m.obj";
         }},
        {"RayShade", true,
         [](const std::string& dir) {
             return through_stream(dir + "/m.ray", [](FILE* f) { return SD_export_rayshade(f, 100, 100); });
         }},
        {"POV-Ray", true,
         [](const std::string& dir) {
             return through_stream(dir + "/m.pov", [](FILE* f) { return SD_export_pov(f, 100, 100); });
         }},
        {"KORU", true,
         [](const std::string& dir) { return through_stream(dir + "/m.koru", [](FILE* f) { return SD_export_koru(f); }); }},
        {"DXF", true,
         [](const std::string& dir) {
             return through_stream(dir + "/m.dxf", [](FILE* f) { return SD_export_dxf(f, 100, 100); });
         }},
        {"VRML", true,
         [](const std::string& dir) {
             return through_stream(dir + "/m.wrl", [](FILE* f) { return SD_export_vrml(f, 100, 100); });
         }},
        {"RIB", true,
         [](const std::string& dir) {
             sylvo_test::CurrentDirectory here(dir);
             ExportRIB_name_set("m");
             SD_export_rib((dir + "/m.rib").c_str(), 100, 100);
             ExportRIB_name_set("Tree");
             return dir + "/m.rib";
         }},
        {"3DS", false,
         [](const std::string& dir) {
             SD_export_3ds((dir + "/m.3ds").c_str(), 100, 100);
             return dir + "/m.3ds";
         }},
        {"LWO", false,
         [](const std::string& dir) {
             SD_export_lwo((dir + "/m.lwo").c_str(), 100, 100);
             return dir + "/m.lwo";
         }},
        {"C4D", false,
         [](const std::string& dir) {
             SD_export_lwo2((dir + "/m.c4d").c_str(), 100, 100);
             // Read as the LWO2 it is under another form type.
             std::string bytes = slurp(dir + "/m.c4d");
             if (bytes.size() > 12)
                 bytes.replace(8, 4, "LWO2");
             std::ofstream(dir + "/m.c4d.lwo", std::ios::binary) << bytes;
             return dir + "/m.c4d.lwo";
         }},
    };
    return all;
}

// The normals a text carries, by format: OBJ "vn", VRML's Normal list,
// RayShade's and KORU's corners, POV-Ray's smooth triangles, RIB's "N".
std::vector<std::array<double, 3>> normals_in(const std::string& format, const std::string& text)
{
    std::vector<std::array<double, 3>> out;
    auto numbers = [](const std::string& s) {
        std::vector<double> v;
        std::istringstream in(std::regex_replace(s, std::regex("[<>,\\[\\]]"), " "));
        double x;
        while (in >> x)
            v.push_back(x);
        return v;
    };
    auto triples = [&](const std::vector<double>& v, size_t first, size_t stride) {
        for (size_t i = first; i + 3 <= v.size(); i += stride)
            out.push_back({v[i], v[i + 1], v[i + 2]});
    };
    auto each = [&](const std::string& pattern, const std::function<void(const std::smatch&)>& fn) {
        const std::regex re(pattern);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
            fn(*it);
    };
    if (format == "OBJ") {
        each("\nvn ([^\n]*)", [&](const std::smatch& m) { triples(numbers(m[1]), 0, 3); });
    } else if (format == "VRML") {
        each("Normal \\{\n vector \\[ ([^\\]]*)\\]", [&](const std::smatch& m) { triples(numbers(m[1]), 0, 3); });
    } else if (format == "RayShade") {
        each("\ntriangle ([-0-9.e ]+\n[-0-9.e ]+\n[-0-9.e ]+)\n", [&](const std::smatch& m) {
            const std::vector<double> v = numbers(m[1]);
            if (v.size() == 18)
                triples(v, 3, 6);
        });
        each("\ntriangleuv ([-0-9.e ]+\n[-0-9.e ]+\n[-0-9.e ]+)\n",
             [&](const std::smatch& m) { triples(numbers(m[1]), 3, 8); });
    } else if (format == "KORU") {
        each("\npa  ([^p]*)", [&](const std::smatch& m) {
            const std::vector<double> v = numbers(m[1]);
            if (v.size() >= 18)
                triples(std::vector<double>(v.begin() + 9, v.begin() + 18), 0, 3);
        });
    } else if (format == "POV-Ray") {
        each("smooth_triangle \\{ ([^t}]*)", [&](const std::smatch& m) { triples(numbers(m[1]), 3, 6); });
    } else if (format == "RIB") {
        const export_test::RibTokens tokens = export_test::rib_decode(text);
        for (size_t i = 0; i + 1 < tokens.tokens.size(); ++i) {
            if (tokens.tokens[i] != "\"N\"" || tokens.tokens[i + 1] != "[")
                continue;
            std::vector<double> v;
            for (size_t k = i + 2; k < tokens.tokens.size() && tokens.tokens[k] != "]"; ++k)
                v.push_back(std::atof(tokens.tokens[k].c_str()));
            triples(v, 0, 3);
        }
    }
    return out;
}

bool zero_length(const std::array<double, 3>& n)
{
    return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) < 1e-6;
}

class EveryFormat : public sylvo_test::GenerateTest {
protected:
    std::string dir_ = sylvo_test::scratch_dir();
};

TEST_F(EveryFormat, NoNumberOutOfRangeReachesAFile)
{
    export_test::overflowing_boxes(scene, root);
    frame();
    DrawTree(SD_global->start);
    const std::regex out_of_range("(^|[^A-Za-z])-?(nan|inf)([^A-Za-z]|$)", std::regex::icase);
    for (const Format& f : formats()) {
        SCOPED_TRACE(f.name);
        sylvo_test::ReportCapture report;
        const std::string path = f.write(dir_);
        EXPECT_EQ(report.err(), "12 triangles with a number out of range left out of the export !!!\n");
        if (f.text) {
            EXPECT_FALSE(std::regex_search(slurp(path), out_of_range)) << slurp(path).substr(0, 3000);
        } else {
            const sylvo_test::AssimpReport seen = sylvo_test::assimp_info(path);
            ASSERT_TRUE(seen.ok) << seen.output;
            EXPECT_EQ(seen.faces, 12) << "the plain box";
            EXPECT_FALSE(std::regex_search(seen.output, out_of_range)) << seen.output;
        }
    }
}

TEST_F(EveryFormat, NoZeroNormalReachesAFile)
{
    sylvo_test::LoadedExample tree(sylvo_test::source_path("examples/tree1.svr"));
    ASSERT_NE(tree.scene(), nullptr);
    frame();
    DrawTree(SD_global->start);
    for (const Format& f : formats()) {
        if (!f.text || std::string(f.name) == "DXF")
            continue; // no normals in the file
        SCOPED_TRACE(f.name);
        const std::string path = f.write(dir_);
        const std::vector<std::array<double, 3>> normals =
            normals_in(f.name, std::string(f.name) == "RIB" ? path : slurp(path));
        EXPECT_GT(normals.size(), 100u) << "the parse found the normals";
        int zero = 0;
        for (const auto& n : normals)
            zero += zero_length(n);
        EXPECT_EQ(zero, 0);
    }
}

TEST_F(EveryFormat, EachCountsTheFacesItWrote)
{
    // Nothing below Root: every format writes a file without a face and
    // says so through the count.
    for (const Format& f : formats()) {
        SCOPED_TRACE(f.name);
        ExportFaceCountReset();
        f.write(dir_);
        EXPECT_EQ(ExportFaceCount(), 0);
    }
    SD_Struct* box = add("box");
    SD_node_add_child(root, "box");
    set_primitive(box, "Box");
    frame();
    DrawTree(SD_global->start);
    for (const Format& f : formats()) {
        SCOPED_TRACE(f.name);
        ExportFaceCountReset();
        f.write(dir_);
        EXPECT_GT(ExportFaceCount(), 0);
    }
    ExportFaceCountReset();
}

} // namespace
