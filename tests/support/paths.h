#pragma once
// Where tests find the project's files and may write scratch files.
#include <string>

namespace sylvo_test {

// Absolute path of a file in the source tree, e.g. source_path("examples/horn.svr").
std::string source_path(const std::string& relative);

// A fresh, empty directory for one test's scratch files; removed at exit.
std::string scratch_dir();

} // namespace sylvo_test
