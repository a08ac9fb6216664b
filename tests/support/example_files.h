#pragma once
// The example files under examples/ as the tests go through them: every
// "*.svr" file sorted by name, telling bare models from animation files (a
// Queue, Unit, Entity or KeySequence at the top, which only the animation
// reader takes), and one example made the current selection, read from its
// own directory as the program does so that the files it names resolve.
#include <filesystem>
#include <string>
#include <vector>

struct SD_Scene;
struct SD_UnitList;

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

// One example made current: a model through the model reader, or an
// animation through the animation reader with its first unit selected.
// Generation must be started. The destructor clears the selection (scene,
// unit, entity, key sequence), rebuilds the empty graph and frees the file.
class LoadedExample {
public:
    explicit LoadedExample(const std::string& path);
    ~LoadedExample();
    LoadedExample(const LoadedExample&) = delete;
    LoadedExample& operator=(const LoadedExample&) = delete;
    // The selected scene; null when the file did not read.
    SD_Scene* scene() const { return scene_; }

private:
    SD_Scene* model_ = nullptr;
    SD_UnitList* queue_ = nullptr;
    SD_Scene* scene_ = nullptr;
};

} // namespace sylvo_test
