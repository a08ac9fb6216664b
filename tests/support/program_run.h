#pragma once
// The built program started as a process with an argument vector (never
// through a shell): its exit code and what it printed.
#include <QStringList>

#include <string>

namespace sylvo_test {

struct ProgramRun {
    int exit_code = -1; // -1: did not finish in time, -2: crashed
    std::string out;
    std::string err;
};

// `display` false removes DISPLAY from its environment, as on a machine
// without an X server; cwd empty keeps the test's working directory; a
// locale sets LC_ALL.
ProgramRun run_sylvo(const QStringList& args, bool display, const std::string& cwd = {},
                     const char* locale = nullptr);

// The "f" lines of an OBJ file a run wrote (0 when there is none).
int face_lines(const std::string& path);

} // namespace sylvo_test
