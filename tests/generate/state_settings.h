#pragma once
// Saving and restoring the state record's settings around a test.
#include "generate/state.h"

#include <cstddef>
#include <cstring>

namespace sylvo_test {

// The state record's settings and per-build flags (every field from
// directDraw on: plain numbers, no pointers) and its view as a test found
// them, put back when it ends, so that a test that sets the quality or a
// frame index, or makes a view of its own, leaves none of it to the next.
// (The start graph's view lives for the run: putting it back is safe.)
class StateSettings {
public:
    StateSettings() : view_(SD_global->view) { std::memcpy(saved_, begin(), sizeof saved_); }
    ~StateSettings()
    {
        std::memcpy(begin(), saved_, sizeof saved_);
        SD_global->view = view_;
    }
    StateSettings(const StateSettings&) = delete;
    StateSettings& operator=(const StateSettings&) = delete;

private:
    static constexpr size_t kFirst = offsetof(svGlobalState, directDraw);
    static char* begin() { return reinterpret_cast<char*>(SD_global) + kFirst; }
    GLKamera* view_;
    char saved_[sizeof(svGlobalState) - kFirst];
};

} // namespace sylvo_test
