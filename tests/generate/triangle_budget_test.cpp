// The scene's triangle budget counts every triangle the scene will hold,
// the copies that rings and segments place included: examples whose every
// primitive asks for a fine resolution never build more than the budget,
// the nodes past it are refused by name and the rest of the model builds.
#include "generate_fixture.h"

#include "files/model_file.h"
#include "geometry/tree_stats.h"
#include "geometry/tube_geometry.h"
#include "tests/support/paths.h"
#include "tests/support/program_run.h"
#include "tests/support/report_capture.h"

#include <QProcess>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

using namespace sylvo_test;

namespace {

std::string text_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The example with the resolution asked of every primitive.
std::string with_resolution(const std::string& text, const std::string& resolution)
{
    std::string out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out += line + "\n";
        if (line == "Primitive {")
            out += "Resolution " + resolution + "\n";
    }
    return out + "\n\n";
}

// The names the budget refused, from its messages.
std::set<std::string> refused_names(const std::string& err)
{
    std::set<std::string> names;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.find("would pass the scene's limit") != std::string::npos && line[0] == '\'')
            names.insert(line.substr(1, line.find('\'', 1) - 1));
    return names;
}

// A model of the Struct blocks with a camera Root over the named children.
std::string model_test_text(const std::string& structs, std::initializer_list<const char*> children)
{
    std::string root = "Struct {\nName \"Root\"\nChildren {\n";
    for (const char* c : children)
        root += std::string("  \"") + c + "\"\n";
    root += "}\nCamera {\n}\n}\n";
    return "Version 0.93\nModel {\n" + root + structs + "}\n\n\n";
}

// A conversion to OBJ by the program with the given budget: what it said
// on its error stream and its peak resident memory (-1 when it did not end
// well or did not say).
struct Conversion {
    std::string err;
    long peak_kb = -1;
};

Conversion convert_with_budget(const std::string& model, long long budget)
{
    Conversion c;
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral(SYLVO_BINARY_DIR "/sylvo_with_budget"),
            {QString::number(budget), QStringLiteral("-obj"), QString::fromStdString(model)});
    if (!p.waitForFinished(240000))
        return c;
    c.err = p.readAllStandardError().toStdString();
    const std::string said = "peak resident memory: ";
    const size_t at = c.err.rfind(said);
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && at != std::string::npos)
        c.peak_kb = std::atol(c.err.c_str() + at + said.size());
    return c;
}

class TriangleBudgetTest : public GenerateTest {
protected:
    void TearDown() override
    {
        SD_triangle_budget_set(SD_TRIANGLE_BUDGET_DEFAULT);
        GenerateTest::TearDown();
        SD_scene_free(model);
    }
    // Reads the text, makes it current, builds a frame and the geometry;
    // the triangles the graph holds.
    long build(const std::string& text)
    {
        SD_scene_free(model);
        testing::internal::CaptureStdout();
        model = model_read_text(text.c_str());
        EXPECT_NE(model, nullptr);
        SD_set_scene(model);
        frame();
        DrawTree(rootBase());
        testing::internal::GetCapturedStdout();
        return TreeTriangleTotal(rootBase());
    }
    SD_Scene* model = nullptr;
};

} // namespace

// The examples with a finer resolution asked of every primitive, at budgets
// that hold only part of them: never more triangles than the budget, the
// nodes it refused named, what fits built.
TEST_F(TriangleBudgetTest, ExamplesNeverBuildPastTheBudget)
{
    struct Case {
        const char* example;
        double share; // of the triangles the model makes without a limit
        std::set<std::string> refused;
    };
    const Case cases[] = {
        {"horn", 0.5, {"bud", "rib"}},  {"horn", 0.25, {"rib"}},         {"revo", 0.5, {"foot"}},
        {"tree6", 0.5, {"leaf"}},       {"tree6", 0.25, {"leaf"}},       {"wreath", 0.5, {"band", "ring"}},
        {"wreath", 0.25, {"band", "ring"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.example) + " at " + std::to_string(c.share));
        const std::string text =
            with_resolution(text_of(source_path(std::string("examples/") + c.example + ".svr")), "{ 40, 0, 1000 }");
        const long all = build(text);
        ASSERT_GT(all, 0);
        const long budget = static_cast<long>(all * c.share);
        SD_triangle_budget_set(budget);
        ReportCapture report;
        const long built = build(text);
        EXPECT_LE(built, budget);
        EXPECT_GT(built, 0) << "what fits is built";
        EXPECT_EQ(refused_names(report.err()), c.refused) << report.err();
        SD_triangle_budget_set(SD_TRIANGLE_BUDGET_DEFAULT);
    }
}

// A tube or line of more rings and points than the budget holds is
// refused before its first ring, by name; the model's other nodes build.
TEST_F(TriangleBudgetTest, TubesPastTheBudgetAreRefusedBeforeTheyAreMade)
{
    const std::string box = "Struct {\nName \"box\"\nPrimitive {\nType \"Box\"\nResolution 4\n}\n}\n";
    const std::string tube = "Primitive {\nType \"Tube\"\nPoints 32767\n}\n";
    const std::string area = "Primitive {\nType \"Area\"\nPoints 32767\n}\n";
    struct Case {
        const char* what;
        std::string structs;
    };
    const Case cases[] = {
        {"Horn", "Struct {\nName \"big\"\nHorn {\nSegments { 400, 1, 500 }\n}\n" + tube + "}\n"},
        {"Horn line", "Struct {\nName \"big\"\nHorn {\nSegments { 400, 1, 500 }\n}\n" + area + "}\n"},
        {"Revo", "Struct {\nName \"big\"\nRevo {\n}\n" + tube + "}\n"},
        {"Tree", "Struct {\nName \"big\"\nTree {\nSegments { 100, 1, 500 }\nVersion 1\n}\n" + tube + "}\n"},
        {"Tree 6", "Struct {\nName \"big\"\nTree {\nSegments { 100, 1, 500 }\nVersion 6\n}\n" + tube + "}\n"},
        {"Leaf", "Struct {\nName \"big\"\nLeaf {\nSegments { 100, 1, 500 }\n}\n" + area + "}\n"},
        {"Simple",
         "Struct {\nName \"big\"\nChildren {\n  \"next\"\n}\n" + tube + "}\nStruct {\nName \"next\"\n" + tube + "}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = model_test_text(c.structs + box, {"big", "box"});
        SD_triangle_budget_set(50000);
        ReportCapture report;
        const long built = build(text);
        EXPECT_LE(built, 50000);
        EXPECT_GT(built, 0) << "the box is built";
        EXPECT_TRUE(refused_names(report.err()).count(c.what == std::string("Simple") ? "next" : "big"))
            << report.err();
        SD_triangle_budget_set(SD_TRIANGLE_BUDGET_DEFAULT);
    }
}

// A node shown by reference is built once and drawn at each reference:
// each reference counts its triangles again.
TEST_F(TriangleBudgetTest, ReferencesCountTheirTrianglesAgain)
{
    const std::string text = model_test_text("Struct {\nName \"fan\"\nChildren {\n  \"leaf\"\n}\nWreath {\n"
                                             "Number { 9, 1, 100 }\n}\n}\n"
                                             "Struct {\nName \"leaf\"\nReference\nPrimitive {\nType \"Sphere\"\n"
                                             "Resolution 30\n}\n}\n",
                                             {"fan"});
    const long all = build(text);
    ASSERT_GT(all, 0);
    SD_triangle_budget_set(all / 3);
    ReportCapture report;
    const long built = build(text);
    EXPECT_LE(built, all / 3);
    EXPECT_GT(built, 0);
    EXPECT_EQ(refused_names(report.err()), std::set<std::string>{"leaf"}) << report.err();
}

// The budget fits a desktop's memory: a model that fills it converts with
// the program well inside 4 GB. The program's peak resident memory grows
// with the triangles the budget lets it build; that growth per triangle of
// the budget (against the conversion of a model of no triangles), taken to
// the default budget, must stay under 4 GB. It is measured at a fortieth
// of the default budget, with every primitive of the examples asking for a
// resolution that builds a fortieth of the triangles the finest builds
// (a surface's triangles grow with the square of its resolution: 150 for
// the finest 994), so that the budget refuses the same nodes as at the
// finest; the fan places forty copies of a node shown by reference. A
// sanitized program's memory holds the sanitizers' share as well (red
// zones around each block, freed blocks held back, the shadow of it all:
// about 1.3 times the growth without them), allowed for by the factor
// below.
TEST(TriangleBudgetProgram, ExamplesFillingTheBudgetConvertInFourGigabytes)
{
#if defined(__SANITIZE_ADDRESS__)
    const double sanitizer_share = 1.5;
#else
    const double sanitizer_share = 1.0;
#endif
    const long long budget = SD_TRIANGLE_BUDGET_DEFAULT / 40;
    const double limit = 4e9;
    const std::string fan = model_test_text("Struct {\nName \"fan\"\nChildren {\n  \"leaf\"\n}\nWreath {\n"
                                            "Number { 40, 1, 100 }\n}\n}\n"
                                            "Struct {\nName \"leaf\"\nReference\nPrimitive {\n"
                                            "Type \"Sphere\"\n}\n}\n",
                                            {"fan"});
    struct Case {
        const char* model;
        std::string text;
        std::set<std::string> refused;
    };
    const auto example = [](const char* name) {
        return text_of(source_path(std::string("examples/") + name + ".svr"));
    };
    const Case cases[] = {
        {"horn", example("horn"), {"rib"}},
        {"revo", example("revo"), {}},
        {"tree6", example("tree6"), {"leaf"}},
        {"wreath", example("wreath"), {"band", "ring"}},
        {"fan", fan, {"leaf"}},
    };
    const std::string dir = scratch_dir();
    for (const Case& c : cases)
        std::ofstream(dir + "/" + c.model + ".svr") << with_resolution(c.text, "{ 150, 0, 1000000 }");
    // What the program takes to start, read a model and write no triangle.
    std::ofstream(dir + "/none.svr") << model_test_text("", {});
    const Conversion none = convert_with_budget(dir + "/none.svr", budget);
    ASSERT_GT(none.peak_kb, 0) << none.err;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        const std::string model = dir + "/" + c.model + ".svr";
        const Conversion r = convert_with_budget(model, budget);
        ASSERT_GT(r.peak_kb, 0) << r.err;
        EXPECT_EQ(refused_names(r.err), c.refused) << r.err;
        const int faces = face_lines(model + ".obj");
        EXPECT_GT(faces, 0) << "the rest is exported";
        EXPECT_LE(faces, budget);
        const double growth = (r.peak_kb - none.peak_kb) * 1024.0;
        const double at_default = (none.peak_kb * 1024.0 + growth * SD_TRIANGLE_BUDGET_DEFAULT / budget) /
                                  sanitizer_share;
        EXPECT_LT(at_default, limit) << growth / budget << " bytes per triangle of the budget: peak " << r.peak_kb / 1024
                                     << " MB, " << none.peak_kb / 1024 << " MB with none";
        for (const char* tail : {".obj", ".mtl"})
            std::filesystem::remove(model + tail);
    }
}
