#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/script_compile_harness.h"
#include "fuzz/value_block_harness.h"
#include "tests/support/paths.h"

namespace {

int replay(const char* corpus, const std::function<int(const uint8_t*, size_t)>& harness)
{
    const auto dir = std::filesystem::path(sylvo_test::source_path(corpus));
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        harness(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        replayed++;
    }
    return replayed;
}

} // namespace

// Every kept fuzz input still compiles or fails cleanly.
TEST(ScriptFuzz, KeptCompileCorpusReplays)
{
    EXPECT_GT(replay("fuzz/corpus/script_compile", script_compile_fuzz_one), 0);
}

TEST(ScriptFuzz, KeptValueBlockCorpusReplays)
{
    EXPECT_GT(replay("fuzz/corpus/value_block", value_block_fuzz_one), 0);
}
