// The built program started as a process: its command-line forms and batch
// conversion without a display.
#include "tests/support/assimp_info.h"
#include "tests/support/paths.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct ProgramRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs the program with an argument vector; `display` false removes
// DISPLAY from its environment, as on a machine without an X server.
ProgramRun run_sylvo(const QStringList& args, bool display, const std::string& cwd = {})
{
    ProgramRun r;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!display) {
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
    }
    p.setProcessEnvironment(env);
    if (!cwd.empty())
        p.setWorkingDirectory(QString::fromStdString(cwd));
    p.start(QString::fromLatin1(SYLVO_BINARY_DIR "/sylvo"), args);
    if (!p.waitForFinished(240000))
        return r;
    r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

} // namespace

TEST(Program, CommandLineFormsWithoutADisplay)
{
    std::string dir = sylvo_test::scratch_dir();
    struct Case {
        QStringList args;
        int exit_code;
        const char* err_has;
    };
    const Case cases[] = {
        {{"a", "b", "c"}, 1, "Usage: "},
        {{"-OBJ", QString::fromStdString(dir + "/*.svr")}, 0, ""},  // nothing matches: nothing to do
        {{"-obj", QString::fromStdString(dir + "/*.none")}, 0, ""},
    };
    for (const Case& c : cases) {
        ProgramRun r = run_sylvo(c.args, false);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args.join(' ').toStdString() << "\n" << r.err;
        EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("Sylvo 3.5 (051204)"), std::string::npos) << "the banner";
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "no file written";
}

TEST(Program, UnknownOptionFailsAfterTheFirstLoad)
{
    std::string dir = sylvo_test::scratch_dir();
    std::filesystem::copy_file(sylvo_test::source_path("examples/simple.svr"), dir + "/simple.svr");
    ProgramRun r = run_sylvo({"-OBJ", QString::fromStdString(dir + "/*.svr")}, false);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/simple.svr.OBJ"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/simple.svr.obj"));
}

namespace {

int face_lines(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    int faces = 0;
    while (std::getline(in, line))
        if (line.rfind("f ", 0) == 0)
            ++faces;
    return faces;
}

} // namespace

TEST(Program, BatchConversionWithoutADisplay)
{
    namespace fs = std::filesystem;
    const std::string dir = sylvo_test::scratch_dir();
    std::vector<std::string> models;
    for (const auto& e : fs::directory_iterator(sylvo_test::source_path("examples"))) {
        fs::copy(e.path(), dir + "/" + e.path().filename().string());
        if (e.path().extension() == ".svr")
            models.push_back(e.path().filename().string());
    }
    ASSERT_FALSE(models.empty());
    std::ofstream(dir + "/broken.svr") << "Version 0.93\nModel {\nStruct {\nName \"a\"\nNoSuchKeyword 1\n}\n}\n";

    ProgramRun r = run_sylvo({"-obj", QString::fromStdString(dir + "/*.svr")}, false);
    EXPECT_NE(r.exit_code, 0) << "one model could not be loaded";
    EXPECT_NE(r.exit_code, -1) << "the program finished";
    EXPECT_NE(r.err.find("can't load " + dir + "/broken.svr"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir + "/broken.svr.obj"));
    EXPECT_FALSE(fs::exists(dir + "/broken.svr.mtl"));
    for (const std::string& model : models) {
        SCOPED_TRACE(model);
        const std::string obj = dir + "/" + model + ".obj";
        ASSERT_TRUE(fs::exists(obj)) << r.err;
        EXPECT_TRUE(fs::exists(dir + "/" + model + ".mtl"));
        const int faces = face_lines(obj);
        if (faces > 0) {
            const sylvo_test::AssimpReport seen = sylvo_test::assimp_info(obj, {"-r"});
            ASSERT_TRUE(seen.ok) << seen.output;
            EXPECT_EQ(seen.faces, faces);
        }
    }
}
