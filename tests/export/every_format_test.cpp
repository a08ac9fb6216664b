// What holds for every export format through its entry point: a number out
// of range (an overflowed transform, a model whose scale or translation
// reaches the float limit) never reaches a file, as the file holds it, its
// triangles are left out with one message; no normal of nothing is written
// (the tips of examples/tree1.svr, faces that collapse at float precision,
// ring points no face uses); and each format counts the faces it wrote, so
// that an empty model is told in every one.
#include "export/export_entry.h"

#include "export/export_run.h"
#include "export/obj_writer.h"
#include "export/rib_export.h"
#include "export/threeds_export.h"
#include "tests/export/built_example.h"
#include "tests/export/chunk_walk.h"
#include "tests/export/float_limit_models.h"
#include "tests/export/iff_walk.h"
#include "tests/export/obj_check.h"
#include "tests/export/python_readers.h"
#include "tests/export/rib_check.h"
#include "tests/generate/generate_fixture.h"
#include "tests/support/assimp_info.h"
#include "tests/support/loaded_example.h"
#include "tests/support/paths.h"
#include "tests/support/report_capture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using export_test::slurp;

// How a test reads a format's file back.
enum class Reading {
    TEXT,   // its text
    RIB,    // the tokens the RIB decoder gives (either encoding)
    THREEDS, // its chunks, and assimp
    LWO,    // its IFF chunks, and assimp
};

struct Format {
    const char* name;
    Reading reading;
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

std::string rib_through(const std::string& dir, int binary)
{
    sylvo_test::CurrentDirectory here(dir);
    ExportRIB_binary_set(binary);
    ExportRIB_name_set("m");
    SD_export_rib((dir + "/m.rib").c_str(), 100, 100);
    ExportRIB_name_set("Tree");
    ExportRIB_binary_set(0);
    return dir + "/m.rib";
}

std::string threeds_through(const std::string& dir, int scaled)
{
    const int before = Export3DS_use_scale_get();
    Export3DS_use_scale_set(scaled);
    SD_export_3ds((dir + "/m.3ds").c_str(), 100, 100);
    Export3DS_use_scale_set(before);
    return dir + "/m.3ds";
}

const std::vector<Format>& formats()
{
    static const std::vector<Format> all = {
        {"OBJ", Reading::TEXT,
         [](const std::string& dir) {
             export_test::write_obj_through(dir + "/m.obj", dir + "/m.mtl");
             return dir + "/m.obj";
         }},
        {"RayShade", Reading::TEXT,
         [](const std::string& dir) {
             return through_stream(dir + "/m.ray", [](FILE* f) { return SD_export_rayshade(f, 100, 100); });
         }},
        {"POV-Ray", Reading::TEXT,
         [](const std::string& dir) {
             return through_stream(dir + "/m.pov", [](FILE* f) { return SD_export_pov(f, 100, 100); });
         }},
        {"KORU", Reading::TEXT,
         [](const std::string& dir) { return through_stream(dir + "/m.koru", [](FILE* f) { return SD_export_koru(f); }); }},
        {"DXF", Reading::TEXT,
         [](const std::string& dir) {
             return through_stream(dir + "/m.dxf", [](FILE* f) { return SD_export_dxf(f, 100, 100); });
         }},
        {"VRML", Reading::TEXT,
         [](const std::string& dir) {
             return through_stream(dir + "/m.wrl", [](FILE* f) { return SD_export_vrml(f, 100, 100); });
         }},
        {"RIB", Reading::RIB, [](const std::string& dir) { return rib_through(dir, 0); }},
        {"binary RIB", Reading::RIB, [](const std::string& dir) { return rib_through(dir, 1); }},
        {"3DS", Reading::THREEDS, [](const std::string& dir) { return threeds_through(dir, 0); }},
        // As the batch conversion writes it: every position times the
        // export's scale.
        {"scaled 3DS", Reading::THREEDS, [](const std::string& dir) { return threeds_through(dir, 1); }},
        {"LWO", Reading::LWO,
         [](const std::string& dir) {
             SD_export_lwo((dir + "/m.lwo").c_str(), 100, 100);
             return dir + "/m.lwo";
         }},
        {"C4D", Reading::LWO,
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

// The numbers a binary file holds, as our walks of its chunks find them
// (3DS vertices and map coordinates; LWO points, texture maps and bounding
// boxes), and its faces. None, with a failure, when the file does not walk.
std::vector<float> binary_numbers(Reading reading, const std::string& path, size_t* faces)
{
    std::vector<float> out;
    *faces = 0;
    if (reading == Reading::THREEDS) {
        const chunk_walk::File f = chunk_walk::read_3ds(slurp(path));
        EXPECT_TRUE(f.walk.ok) << f.walk.error;
        for (const chunk_walk::Object& o : f.objects) {
            out.insert(out.end(), o.xyz.begin(), o.xyz.end());
            out.insert(out.end(), o.uv.begin(), o.uv.end());
            *faces += o.faces.size() / 3;
        }
    } else if (reading == Reading::LWO) {
        const iff_walk::File f = iff_walk::walk_lwo(slurp(path));
        EXPECT_TRUE(f.ok) << f.error;
        for (const iff_walk::Layer& l : f.layers) {
            *faces += l.polygons.size();
            out.insert(out.end(), l.xyz.begin(), l.xyz.end());
            for (const auto* map : {&l.vmap, &l.vmad})
                for (const iff_walk::Entry& e : *map) {
                    out.push_back(e.u);
                    out.push_back(e.v);
                }
            if (l.has_bbox)
                out.insert(out.end(), l.bbox, l.bbox + 6);
        }
    }
    return out;
}

const std::regex& out_of_range_text()
{
    static const std::regex re("(^|[^A-Za-z])-?(nan|inf)([^A-Za-z]|$)", std::regex::icase);
    return re;
}

// The file holds no number out of range, as its reader sees it; a binary
// file with a face opens in assimp (which refuses one without). The assimp
// report of a binary file for further checks.
sylvo_test::AssimpReport expect_in_range(const Format& f, const std::string& path)
{
    sylvo_test::AssimpReport seen;
    switch (f.reading) {
    case Reading::TEXT:
        EXPECT_FALSE(std::regex_search(slurp(path), out_of_range_text())) << slurp(path).substr(0, 3000);
        break;
    case Reading::RIB: {
        const export_test::RibTokens tokens = export_test::rib_decode(path);
        EXPECT_TRUE(tokens.ok) << tokens.error;
        int bad = 0;
        for (const std::string& t : tokens.tokens)
            bad += std::regex_search(t, out_of_range_text());
        EXPECT_EQ(bad, 0);
        break;
    }
    case Reading::THREEDS:
    case Reading::LWO: {
        size_t faces = 0;
        const std::vector<float> numbers = binary_numbers(f.reading, path, &faces);
        int bad = 0;
        for (float x : numbers)
            bad += !std::isfinite(x);
        EXPECT_EQ(bad, 0) << "of " << numbers.size() << " numbers";
        if (faces == 0)
            break;
        seen = sylvo_test::assimp_info(path);
        EXPECT_TRUE(seen.ok) << seen.output;
        EXPECT_FALSE(std::regex_search(seen.output, out_of_range_text())) << seen.output;
        break;
    }
    }
    return seen;
}

// The extents of a DXF file, as ezdxf reads them, are those of its faces.
void expect_extents_of_faces(const std::string& path)
{
    const export_test::DxfSeen seen = export_test::ezdxf_read(path);
    ASSERT_TRUE(seen.run.ok) << seen.run.out << seen.run.err;
    ASSERT_TRUE(seen.has_box) << "a face is written";
    for (int k = 0; k < 3; ++k) {
        const double low = seen.box[k], high = seen.box[3 + k];
        const double slack = 1e-5 * (std::fabs(low) + std::fabs(high));
        if (high - low < 1e-8)
            continue; // a flat axis is widened
        EXPECT_NEAR(seen.min[k], low, slack) << k;
        EXPECT_NEAR(seen.max[k], high, slack) << k;
    }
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
        each("\ntriangle ([-+0-9.e ]+\n[-+0-9.e ]+\n[-+0-9.e ]+)\n", [&](const std::smatch& m) {
            const std::vector<double> v = numbers(m[1]);
            if (v.size() == 18)
                triples(v, 3, 6);
        });
        each("\ntriangleuv ([-+0-9.e ]+\n[-+0-9.e ]+\n[-+0-9.e ]+)\n",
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
    // The models of a test: each loaded, built and drawn in turn, body run
    // with its name.
    void each_model(const std::vector<std::string>& examples, const std::function<void(const std::string&)>& body)
    {
        const std::string models = sylvo_test::scratch_dir();
        std::vector<std::pair<std::string, std::string>> named;
        for (const std::string& e : examples)
            named.emplace_back(e, sylvo_test::source_path("examples/" + e));
        for (const export_test::FloatLimitModel& m : export_test::kFloatLimitModels)
            named.emplace_back(m.name, export_test::float_limit_model_file(m, models));
        for (const auto& [name, path] : named) {
            SCOPED_TRACE(name);
            sylvo_test::LoadedExample model(path);
            ASSERT_NE(model.scene(), nullptr);
            frame();
            DrawTree(SD_global->start);
            body(name);
        }
    }

    std::string dir_ = sylvo_test::scratch_dir();
};

TEST_F(EveryFormat, NoNumberOutOfRangeReachesAFile)
{
    export_test::overflowing_boxes(scene, root);
    frame();
    DrawTree(SD_global->start);
    for (const Format& f : formats()) {
        SCOPED_TRACE(f.name);
        sylvo_test::ReportCapture report;
        const std::string path = f.write(dir_);
        EXPECT_EQ(report.err(), "12 triangles with a number out of range left out of the export !!!\n");
        const sylvo_test::AssimpReport seen = expect_in_range(f, path);
        if (f.reading == Reading::THREEDS || f.reading == Reading::LWO) {
            EXPECT_EQ(seen.faces, 12) << "the plain box";
        }
        if (std::string(f.name) == "DXF")
            expect_extents_of_faces(path);
    }
}

// Examples whose scale or translation reaches the float limit load, and
// every format leaves out what turns out of range with one message; the
// numbers in a file are those it holds (3DS scaled, DXF extents, bounds).
TEST_F(EveryFormat, ModelsAtTheFloatLimitLeaveOutWhatOverflowsWithOneMessage)
{
    const std::regex one_message("[1-9][0-9]* triangles with a number out of range left out of the export !!!\n");
    each_model({}, [&](const std::string&) {
        for (const Format& f : formats()) {
            SCOPED_TRACE(f.name);
            sylvo_test::ReportCapture report;
            const std::string path = f.write(dir_);
            EXPECT_TRUE(std::regex_match(report.err(), one_message)) << report.err();
            expect_in_range(f, path);
            if (std::string(f.name) == "DXF")
                expect_extents_of_faces(path);
        }
    });
}

TEST_F(EveryFormat, NoZeroNormalReachesAFile)
{
    // tree1: tubes that end in a point; simple: ring points no face uses;
    // the huge models: faces that collapse at float precision.
    each_model({"tree1.svr", "simple.svr"}, [&](const std::string& model) {
        for (const Format& f : formats()) {
            const std::string name = f.name;
            if (name == "DXF" || (f.reading != Reading::TEXT && f.reading != Reading::RIB))
                continue; // no normals in the file
            SCOPED_TRACE(name);
            const std::string path = f.write(dir_);
            const std::vector<std::array<double, 3>> normals =
                normals_in(f.reading == Reading::RIB ? "RIB" : name, f.reading == Reading::RIB ? path : slurp(path));
            EXPECT_GT(normals.size(), model == "tree1.svr" ? 100u : 0u) << "the parse found the normals";
            int zero = 0;
            for (const auto& n : normals)
                zero += zero_length(n);
            EXPECT_EQ(zero, 0);
        }
    });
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
