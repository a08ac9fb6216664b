// The built program started as a process: its command-line forms and batch
// conversion without a display.
#include "tests/export/rib_structure.h"
#include "tests/support/assimp_info.h"
#include "tests/support/decimal_comma.h"
#include "tests/support/paths.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <clocale>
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
ProgramRun run_sylvo(const QStringList& args, bool display, const std::string& cwd = {}, const char* locale = nullptr)
{
    ProgramRun r;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (locale)
        env.insert("LC_ALL", locale);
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

    // RIB: every main file with its archives passes the structural checks
    // and holds the triangles of the OBJ export of the same model.
    r = run_sylvo({"-rib", QString::fromStdString(dir + "/*.svr")}, false);
    EXPECT_NE(r.exit_code, -1) << "the program finished";
    EXPECT_FALSE(fs::exists(dir + "/broken.svr.rib"));
    for (const std::string& model : models) {
        SCOPED_TRACE(model);
        const std::string rib = dir + "/" + model + ".rib";
        ASSERT_TRUE(fs::exists(rib)) << r.err;
        const export_test::RibReport seen = export_test::RibChecker(rib).run();
        EXPECT_TRUE(seen.problems.empty()) << seen.problems.front();
        EXPECT_EQ(seen.triangles, face_lines(dir + "/" + model + ".obj"));
    }

    // The same bytes under a decimal-comma locale.
    std::string comma_locale;
    if (!sylvo_test::in_decimal_comma_locale([&] { comma_locale = std::setlocale(LC_ALL, nullptr); }))
        GTEST_SKIP() << "no decimal-comma locale can be made here";
    const std::string comma_dir = sylvo_test::scratch_dir();
    for (const std::string& model : models)
        fs::copy(dir + "/" + model, comma_dir + "/" + model);
    run_sylvo({"-rib", QString::fromStdString(comma_dir + "/*.svr")}, false, {}, comma_locale.c_str());
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().extension() == ".rib") {
            const fs::path other = fs::path(comma_dir) / fs::relative(e.path(), dir);
            EXPECT_EQ(export_test::slurp(other.string()), export_test::slurp(e.path().string())) << other;
        }
}
