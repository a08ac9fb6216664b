/*
 * Starts the built program as a child process, waits up to four minutes and gathers its exit
 * status and both output streams; a second helper counts the face lines of an OBJ file.
 */
#include "tests/support/program_run.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <csignal>
#include <fstream>

#include <sys/resource.h>

namespace sylvo_test {

ProgramRun run_sylvo(const QStringList& args, bool display, const std::string& cwd, const char* locale,
                     long file_size_limit)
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
    // The modifier runs in the child between fork and exec, so only the started program gets the
    // limit; the hard limit stays as read, and only the soft one is lowered.
    if (file_size_limit > 0)
        p.setChildProcessModifier([file_size_limit] {
            // An ignored signal stays ignored across exec: the test's own
            // disposition must not stand in for the program's.
            std::signal(SIGXFSZ, SIG_DFL);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = static_cast<rlim_t>(file_size_limit);
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    p.start(QString::fromLatin1(SYLVO_BINARY_DIR "/sylvo"), args);
    // On a timeout r keeps its exit_code of -1 and empty output.
    if (!p.waitForFinished(240000))
        return r;
    r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

int face_lines(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    int faces = 0;
    // rfind at position 0 is a prefix test; a file that cannot be opened yields no line and so 0.
    while (std::getline(in, line))
        if (line.rfind("f ", 0) == 0)
            ++faces;
    return faces;
}

} // namespace sylvo_test
