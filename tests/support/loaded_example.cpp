/*
 * Makes an example file the current selection and tears it down again: the constructor picks the
 * model or the animation reader, and the destructor clears the global selection before freeing
 * what was read.
 */
#include "tests/support/loaded_example.h"

#include "files/animation_file.h"
#include "files/model_file.h"
#include "generate/frame_steps.h"
#include "generate/state.h"
#include "model/unit.h"

namespace sylvo_test {

LoadedExample::LoadedExample(const std::string& path)
{
    // Names inside the file resolve against its own directory, but only for the constructor's
    // body.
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
