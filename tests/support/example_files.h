#pragma once
// The example files under examples/ as the tests go through them: every
// "*.svr" file sorted by name, telling bare models from animation files (a
// Queue, Unit, Entity or KeySequence at the top, which only the animation
// reader takes). tests/support/loaded_example.h makes one of them current.
#include <filesystem>
#include <string>
#include <vector>

namespace sylvo_test {

// Absolute paths of examples/*.svr, sorted.
std::vector<std::string> example_files();

// True when the file's first statement after Version and Background opens
// an animation block.
bool is_animation_file(const std::string& path);

// Makes a directory current for its own lifetime.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::filesystem::path& dir);
    ~CurrentDirectory();
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    std::filesystem::path before_;
};

} // namespace sylvo_test
