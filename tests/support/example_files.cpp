/*
 * Lists the example .svr files under the source tree's examples directory, classifies a file as
 * animation or model by its first meaningful statement word, and switches the process's current
 * directory for a scope, restoring it on destruction.
 */
#include "tests/support/example_files.h"

#include "tests/support/paths.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace sylvo_test {

std::vector<std::string> example_files()
{
    std::vector<std::string> files;
    const std::filesystem::path dir = source_path("examples");
    if (std::filesystem::is_directory(dir))
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".svr")
                files.push_back(e.path().string());
    // Directory iteration order is unspecified, so sorting gives the tests the same order on every
    // run.
    std::sort(files.begin(), files.end());
    return files;
}

bool is_animation_file(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        // Blank lines, comments, Version and Background are skipped; the first other word alone
        // decides.
        if (!(words >> word) || word[0] == '#' || word == "Version" || word == "Background")
            continue;
        return word == "Queue" || word == "Unit" || word == "Entity" || word == "KeySequence";
    }
    return false;
}

CurrentDirectory::CurrentDirectory(const std::filesystem::path& dir) : before_(std::filesystem::current_path())
{
    std::filesystem::current_path(dir);
}

CurrentDirectory::~CurrentDirectory()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when the earlier directory is
    // gone.
    std::filesystem::current_path(before_, ec);
}

} // namespace sylvo_test
