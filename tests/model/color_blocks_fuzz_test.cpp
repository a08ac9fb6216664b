// Replays the kept fuzz corpus of the material, light and colour readers.
#include "fuzz/color_blocks_harness.h"

#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

TEST(ColorBlocksFuzzCorpus, EveryKeptInputRunsClean)
{
    const std::filesystem::path dir = sylvo_test::source_path("fuzz/corpus/color_blocks");
    int replayed = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        color_blocks_fuzz_one(bytes.data(), bytes.size());
        ++replayed;
    }
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_GT(replayed, 0);
}

} // namespace
