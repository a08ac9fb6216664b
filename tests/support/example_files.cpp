#include "tests/support/example_files.h"

#include "files/animation_file.h"
#include "files/model_file.h"
#include "generate/frame_steps.h"
#include "generate/state.h"
#include "model/unit.h"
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
    std::filesystem::current_path(before_, ec);
}

LoadedExample::LoadedExample(const std::string& path)
{
    CurrentDirectory here(std::filesystem::path(path).parent_path());
    if (!is_animation_file(path)) {
        model_ = model_read_file(path.c_str());
        if (model_)
            SD_set_scene(model_);
        scene_ = model_;
        return;
    }
    queue_ = queue_read(path.c_str());
    SD_Unit* unit = queue_ ? SD_unitlist_at(queue_, 0) : nullptr;
    if (!unit)
        return;
    SD_set_unit(unit);
    scene_ = SD_global->scene;
}

LoadedExample::~LoadedExample()
{
    if (svGlobalState* s = SD_global) {
        s->unit = nullptr;
        s->entity = nullptr;
        s->keySequence = nullptr;
    }
    SD_set_scene(nullptr);
    SD_mark_changed();
    SD_frame_run();
    SD_scene_free(model_);
    SD_unitlist_free(queue_);
}

} // namespace sylvo_test
