#pragma once
// The texture cache's process-wide state back to how a program starts.
#include "runtime/gfx.h"
#include "runtime/texture_cache.h"

namespace texture_test {

inline void texture_state_reset()
{
    Texture_flush();
    Texture_cache_reset();
    Texture_mode_set(0);     // all but the culling bits
    Texture_mode_low_set(0); // the culling bits
    GFX_stereo_eye_set(nullptr, 0);
}

} // namespace texture_test
