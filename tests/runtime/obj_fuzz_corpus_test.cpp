// Replays the kept fuzz corpus of the OBJ and MTL readers.
#include "fuzz/obj_harness.h"

#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

TEST(ObjFuzzCorpus, EveryKeptInputRunsClean)
{
    const std::filesystem::path dir = sylvo_test::source_path("fuzz/corpus/obj");
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        testing::internal::CaptureStderr();
        obj_fuzz::fuzz_one(bytes.data(), bytes.size());
        testing::internal::GetCapturedStderr();
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

} // namespace
