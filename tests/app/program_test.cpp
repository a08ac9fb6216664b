// The built program started as a process: its command-line forms and batch
// conversion without a display.
#include "tests/support/paths.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
