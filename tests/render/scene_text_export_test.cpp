// The renderer's scene text as the export writes it: the vertices and
// triangles its header announces are the lines that follow (the imported
// pot of examples/import.svr included), no vertex carries a normal of
// nothing (the twig tips of examples/tree1.svr, the ring points no face
// uses in examples/simple.svr, boxes collapsed at float precision), and a
// number out of range never reaches the text.
#include "export/export_entry.h"
#include "render/shade_convert.h"
#include "render/shade_reader.h"
#include "render/shade_scene.h"
#include "render/shade_state.h"
#include "tests/render/render_test_util.h"
#include "tests/export/built_example.h"
#include "tests/export/float_limit_models.h"
#include "tests/support/report_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>

namespace {

struct SceneText {
    int announced_vertices = -1, announced_triangles = -1;
    int vertices = 0, triangles = 0;
    int zero_normals = 0;
};

SceneText read_back(const std::string& text)
{
    SceneText s;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "vertices") {
            words >> s.announced_vertices;
        } else if (key == "triangles") {
            words >> s.announced_triangles;
        } else if (key == "v") {
            ++s.vertices;
            double p[3], n[3];
            words >> p[0] >> p[1] >> p[2] >> n[0] >> n[1] >> n[2];
            s.zero_normals += std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) < 1e-6;
        } else if (key == "t") {
            ++s.triangles;
        }
    }
    return s;
}

class SceneTextExport : public sylvo_test::GenerateTest {
protected:
    std::string text()
    {
        return export_test::write_through(dir_ + "/scene.shade", [](FILE* f) { return SD_export_shade(f, 100, 100); });
    }
    std::string dir_ = sylvo_test::scratch_dir();
};

TEST_F(SceneTextExport, HeaderCountsWhatFollowsWithNoZeroNormal)
{
    for (const char* example : {"examples/import.svr", "examples/tree1.svr", "examples/simple.svr"}) {
        SCOPED_TRACE(example);
        sylvo_test::LoadedExample loaded(sylvo_test::source_path(example));
        ASSERT_NE(loaded.scene(), nullptr);
        frame();
        DrawTree(SD_global->start);
        const SceneText s = read_back(text());
        EXPECT_GT(s.vertices, 0);
        EXPECT_EQ(s.announced_vertices, s.vertices);
        EXPECT_EQ(s.announced_triangles, s.triangles);
        EXPECT_EQ(s.zero_normals, 0);
    }
}

// The horn's ribs moved to 1e38 collapse each to a point: their faces are
// left out with one message, no vertex keeps a normal of nothing.
TEST_F(SceneTextExport, FacesCollapsedAtFloatPrecisionAreLeftOut)
{
    const export_test::FloatLimitModel& moved = export_test::kFloatLimitModels[1];
    ASSERT_STREQ(moved.name, "rib moved");
    sylvo_test::LoadedExample loaded(export_test::float_limit_model_file(moved, sylvo_test::scratch_dir()));
    ASSERT_NE(loaded.scene(), nullptr);
    frame();
    DrawTree(SD_global->start);
    sylvo_test::ReportCapture report;
    const SceneText s = read_back(text());
    EXPECT_EQ(report.err(), "84 triangles with a number out of range left out of the export !!!\n");
    EXPECT_EQ(s.announced_vertices, s.vertices);
    EXPECT_GT(s.triangles, 0);
    EXPECT_EQ(s.zero_normals, 0);
}

TEST_F(SceneTextExport, NoNumberOutOfRangeReachesTheText)
{
    export_test::overflowing_boxes(scene, root);
    frame();
    DrawTree(SD_global->start);
    sylvo_test::ReportCapture report;
    const std::string t = text();
    EXPECT_EQ(report.err(), "12 triangles with a number out of range left out of the export !!!\n");
    EXPECT_FALSE(std::regex_search(t, std::regex("(^|[^A-Za-z])-?(nan|inf)([^A-Za-z]|$)", std::regex::icase)))
        << t.substr(0, 3000);
    const SceneText s = read_back(t);
    EXPECT_EQ(s.triangles, 12);
    // The renderer reads it back.
    render_test::Printed printed;
    Shade_state_clear();
    ASSERT_EQ(Shade_init(), 1);
    EXPECT_EQ(Shade_file_read((dir_ + "/scene.shade").c_str()), 1) << render_test::Printed::errors();
    EXPECT_EQ(Shade_scene.triangles->count, 13) << "entry 0 and the plain box";
    Shade_state_clear();
}

} // namespace
