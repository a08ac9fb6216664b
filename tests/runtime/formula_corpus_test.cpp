// Replays the fuzzer's kept inputs through the same harness.
#include "fuzz/formula_harness.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

TEST(FormulaCorpus, KeptFuzzInputsParseSafely)
{
    namespace fs = std::filesystem;
    fs::path dir = sylvo_test::source_path("fuzz/corpus/formula");
    ASSERT_TRUE(fs::is_directory(dir));
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file())
            files.push_back(e.path());
    ASSERT_FALSE(files.empty());
    testing::internal::CaptureStdout(); // out-of-domain warnings
    for (const fs::path& p : files) {
        std::ifstream in(p, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(formula_fuzz::run_one(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
            << p.filename();
    }
    testing::internal::GetCapturedStdout();
}

} // namespace
