// Replays the kept fuzz corpora (and kept crashers) of the image readers
// through the same bodies as the fuzz targets.
#include "fuzz/caz_harness.h"
#include "fuzz/ppm_harness.h"
#include "fuzz/sgi_harness.h"

#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Each target pairs a corpus directory under fuzz/corpus with the harness body that takes one
// input, and every regular file in that directory is fed to it once.
TEST(ImageFuzzCorpus, EveryKeptInputRunsClean)
{
    struct Target {
        const char* corpus;
        int (*one)(const uint8_t*, size_t);
    } targets[] = {{"ppm", ppm_fuzz_one}, {"sgi", sgi_fuzz_one}, {"caz", caz_fuzz_one}};
    // The image message hook is saved here and put back once every corpus has run, so whatever the
    // replay leaves in it does not reach later tests.
    Image_message_fn old = Image_message_hook;
    for (const auto& t : targets) {
        int replayed = 0;
        for (const auto& entry : std::filesystem::directory_iterator(sylvo_test::source_path("fuzz/corpus/") + t.corpus)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            SCOPED_TRACE(entry.path().string());
            // The harness result is ignored: an input passes when the call returns.
            t.one(bytes.data(), bytes.size());
            ++replayed;
        }
        // A corpus directory with no regular files would otherwise pass unnoticed.
        EXPECT_GT(replayed, 0) << t.corpus;
    }
    Image_message_hook = old;
    iset_message_hook(nullptr);
}

} // namespace
