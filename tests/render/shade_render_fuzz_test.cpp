// Replays the fuzzer's kept scene texts through the render harness: every
// text the reader accepts renders at 8 x 8 without a fault.
#include "fuzz/shade_render_harness.h"
#include "tests/support/fuzz_corpus.h"
#include "tests/support/qt_app.h"

#include <gtest/gtest.h>

namespace {

TEST(ShadeRenderCorpus, KeptFuzzInputsRenderCleanly)
{
    sylvo_test::qt_app();
    int replayed = sylvo_test::replay_corpus_quietly("shade_render", [](const uint8_t* data, size_t size) {
        EXPECT_TRUE(shade_render_fuzz::run_one(data, size));
    });
    EXPECT_GT(replayed, 3);
    EXPECT_GE(shade_render_fuzz::rendered(), 3);
}

} // namespace
