// The scene exports the facade runs itself (RayShade, POV-Ray in both
// matrix styles, DXF, VRML, the renderer's scene text, the camera-only
// build): each writes its format over an example, a full disk fails it,
// and a failed export removes only a file of its own.
#include "facade/sv_global.h"
#include "generate/state.h"
#include "tests/facade/facade_fixture.h"
#include "tests/files/animation_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/paths.h"
#include "tests/support/qt_app.h"
#include "tests/support/report_capture.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

using namespace facade_test;

namespace {

class SceneExport : public FacadeTest {
protected:
    void SetUp() override
    {
        ASSERT_NE(sylvo_test::qt_app(), nullptr);
        FacadeTest::SetUp();
        static QWidget* front = nullptr;
        if (!front) {
            front = new QWidget;
            front->resize(64, 64);
            svGlobal::attachView(true, front);
            front->show();
        }
        const std::filesystem::path before = std::filesystem::current_path();
        std::filesystem::current_path(sylvo_test::source_path("examples"));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool loaded = svGlobal::loadQueue("simple.svr");
        svGlobal::doWork();
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        std::filesystem::current_path(before);
        ASSERT_TRUE(loaded);
        ASSERT_NE(SD_global->start, nullptr);
    }
};

TEST_F(SceneExport, EachCodeWritesItsFormatAndAFullDiskFailsIt)
{
    namespace fs = std::filesystem;
    const std::string dir = sylvo_test::scratch_dir();
    const struct {
        int code;
        const char* has;
        const char* lacks;
    } formats[] = {
        {0, "\nname Model grid 10 10 10\n", "#declare"},
        {1, "\n#declare Model = ", "name Model"},
        {2, "\n#declare Model = ", "name Model"},
        {5, "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n", "nan"},
        {6, "#VRML V1.0 ascii\n", "nan"},
        {7, "camera\neyep ", "nan"},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.code);
        const std::string path = dir + "/scene" + std::to_string(f.code);
        ASSERT_TRUE(svGlobal::exportFrame(f.code, path.c_str()));
        const std::string text = animation_test::read_file(path);
        EXPECT_NE(text.find(f.has), std::string::npos) << text.substr(0, 2000);
        EXPECT_EQ(text.find(f.lacks), std::string::npos) << text.substr(0, 2000);
        EXPECT_EQ(SD_global->plug->child_count, 0);

        // A full disk fails the export; the device itself stays.
        EXPECT_FALSE(svGlobal::exportFrame(f.code, "/dev/full"));
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
    // A failed export removes the file it made, but never what a link
    // names: the link stays.
    fs::create_symlink("/dev/full", dir + "/full-link");
    EXPECT_FALSE(svGlobal::exportFrame(0, (dir + "/full-link").c_str()));
    EXPECT_TRUE(fs::is_symlink(dir + "/full-link"));

    // Code 8 builds the export camera only: no file, and the Plug empty.
    EXPECT_TRUE(svGlobal::exportFrame(8, (dir + "/nothing").c_str()));
    EXPECT_FALSE(fs::exists(dir + "/nothing"));
    EXPECT_EQ(SD_global->plug->child_count, 0);
}

// An export that fails midway keeps the earlier files of its format byte
// for byte (the OBJ's material file too) and leaves no other file.
TEST_F(SceneExport, AFailedExportKeepsTheEarlierFiles)
{
    namespace fs = std::filesystem;
    const std::string dir = sylvo_test::scratch_dir();
    auto files = [&] {
        std::map<std::string, std::string> bytes;
        for (const auto& e : fs::directory_iterator(dir))
            if (!fs::is_symlink(e.path()))
                bytes[e.path().filename().string()] = animation_test::read_file(e.path().string());
        return bytes;
    };
    for (int code : {0, 1, 2, 3, 5, 6, 7}) {
        SCOPED_TRACE(code);
        const std::string path = dir + "/scene" + std::to_string(code) + (code == 3 ? ".obj" : "");
        ASSERT_TRUE(svGlobal::exportFrame(code, path.c_str()));
        const auto earlier = files();
        sylvo_test::ReportCapture report;
        {
            sylvo_test::FileSizeLimit limit(100);
            ASSERT_TRUE(limit.ok());
            EXPECT_FALSE(svGlobal::exportFrame(code, path.c_str()));
        }
        EXPECT_EQ(files(), earlier);
        std::string said = "can't write '" + path + "': File too large !!!\n";
        if (code == 3) // its material file is too big for the limit as well
            said += "can't write '" + dir + "/scene3.mtl': File too large !!!\n";
        EXPECT_EQ(report.err(), said);
    }
    // The material file failing keeps the model file as well.
    const std::string obj = dir + "/scene3.obj", mtl = dir + "/scene3.mtl";
    const std::string earlier_obj = animation_test::read_file(obj);
    fs::remove(mtl);
    fs::create_symlink("/dev/full", mtl);
    sylvo_test::ReportCapture report;
    EXPECT_FALSE(svGlobal::exportFrame(3, obj.c_str()));
    EXPECT_EQ(animation_test::read_file(obj), earlier_obj);
    EXPECT_TRUE(fs::is_symlink(mtl));
    EXPECT_EQ(report.err(), "can't write '" + mtl + "': No space left on device !!!\n");
}

} // namespace
