#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/value_line_harness.h"
#include "tests/support/paths.h"

// Every kept fuzz input still runs through the value-line readers cleanly.
TEST(ValueLineFuzz, KeptCorpusReplays)
{
    const auto dir = std::filesystem::path(sylvo_test::source_path("fuzz/corpus/value_line"));
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        value_line_fuzz_one(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        replayed++;
    }
    EXPECT_GT(replayed, 0);
}
