/*
 * Builds paths into the source tree and makes unique temporary directories, which a static object
 * removes at process exit.
 */
#include "tests/support/paths.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace sylvo_test {

std::string source_path(const std::string& relative)
{
    return std::string(SYLVO_SOURCE_DIR) + "/" + relative;
}

namespace {
struct ScratchDirs {
    std::vector<std::string> dirs;
    ~ScratchDirs()
    {
        for (const auto& d : dirs) {
            std::error_code ec;
            std::filesystem::remove_all(d, ec);
        }
    }
};
ScratchDirs g_scratch;
} // namespace

std::string scratch_dir()
{
    std::string templ = (std::filesystem::temp_directory_path() / "sylvo-test-XXXXXX").string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    // mkdtemp replaces XXXXXX in place, so it needs a writable null-terminated copy; on failure an
    // empty string is returned and nothing is recorded.
    const char* made = mkdtemp(buf.data());
    std::string dir = made ? made : std::string();
    if (!dir.empty())
        g_scratch.dirs.push_back(dir);
    return dir;
}

} // namespace sylvo_test
