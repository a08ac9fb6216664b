// Replays the kept fuzz corpora (and kept crashers) of the image readers
// through the same bodies as the fuzz targets.
#include "fuzz/caz_harness.h"
#include "fuzz/ppm_harness.h"
#include "fuzz/sgi_harness.h"

#include "tests/support/fuzz_corpus.h"

#include <gtest/gtest.h>

namespace {

TEST(ImageFuzzCorpus, EveryKeptInputRunsClean)
{
    struct Target {
        const char* corpus;
        int (*one)(const uint8_t*, size_t);
    } targets[] = {{"ppm", ppm_fuzz_one}, {"sgi", sgi_fuzz_one}, {"caz", caz_fuzz_one}};
    Image_message_fn old = Image_message_hook;
    for (const auto& t : targets)
        EXPECT_GT(sylvo_test::replay_corpus(t.corpus, t.one), 0) << t.corpus;
    Image_message_hook = old;
    iset_message_hook(nullptr);
}

} // namespace
