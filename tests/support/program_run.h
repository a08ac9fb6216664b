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
// locale sets LC_ALL. A file size limit (bytes, 0 for none) is set in the
// program's process as a quota or an administrator sets one, with SIGXFSZ
// as a new process finds it (its default: the end of the process).
ProgramRun run_sylvo(const QStringList& args, bool display, const std::string& cwd = {},
                     const char* locale = nullptr, long file_size_limit = 0);

// The "f" lines of an OBJ file a run wrote (0 when there is none).
int face_lines(const std::string& path);

} // namespace sylvo_test
