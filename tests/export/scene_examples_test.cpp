// Every example (models and animations), built and exported through the
// scene entry points: RayShade and KORU pass their structural readers,
// and povray renders the POV-Ray file of both matrix styles.
#include "export/export_entry.h"

#include "export/pov_writer.h"
#include "tests/export/obj_check.h"
#include "tests/export/povray_render.h"
#include "tests/export/scene_text_check.h"
#include "tests/export/built_example.h"
#include "tests/support/paths.h"
#include "tests/support/report_capture.h"
#include "geometry/tube_geometry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using export_test::slurp;

class SceneExamples : public export_test::BuiltExample {};

TEST_P(SceneExamples, ReadersAcceptEveryFormat)
{
    const std::string dir = sylvo_test::scratch_dir();

    std::string ray, koru;
    {
        // ReportCapture collects what the writers report while RayShade and KORU are written. An
        // empty capture means no scene of the example was left out.
        sylvo_test::ReportCapture report;
        ray = export_test::write_through(dir + "/example.ray",
                                         [](FILE* f) { return SD_export_rayshade(f, 100, 100); });
        koru = export_test::write_through(dir + "/example.koru", [](FILE* f) { return SD_export_koru(f); });
        EXPECT_EQ(report.all(), "") << "no scene of an example is left out";
    }
    const export_test::SceneCheck r = export_test::rayshade_check(ray);
    EXPECT_EQ(r.error, "");
    // "Model" must be among the names that rayshade_check collects from the RayShade file.
    EXPECT_TRUE(r.names.count("Model"));
    EXPECT_EQ(export_test::koru_check(koru).error, "");

    for (int code : {1, 2}) {
        // code 1 writes with matrix style 2 and code 2 with style 3, each to its own file. Style 3
        // is set again before rendering, as pov_text also does.
        PovSetMatrixStyle(code == 1 ? 2 : 3);
        const std::string name = "example" + std::to_string(code) + ".pov";
        export_test::write_through(dir + "/" + name, [](FILE* f) { return SD_export_pov(f, 100, 100); });
        PovSetMatrixStyle(3);
        // povray must render each file; on failure its output is printed with the code.
        const export_test::PovRender seen = export_test::povray_render(dir, name);
        EXPECT_TRUE(seen.ok) << code << "\n" << seen.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, SceneExamples, testing::ValuesIn(sylvo_test::example_files()),
                         export_test::example_name);

} // namespace
