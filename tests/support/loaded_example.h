#pragma once
// One example made the current selection, read from its own directory as the
// program does so that the files it names resolve (tests of model generation
// and above; it links generate/).
#include "tests/support/example_files.h"

#include <string>

struct SD_Scene;
struct SD_UnitList;

namespace sylvo_test {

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
