#pragma once
// Replaying a kept fuzz corpus (fuzz/corpus/<name>) through a fuzz body.
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sylvo_test {

// Calls one(bytes, size) for every file of the corpus; returns how many.
template <typename Fn>
int replay_corpus(const std::string& name, Fn&& one)
{
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(source_path("fuzz/corpus/" + name))) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        one(bytes.data(), bytes.size());
        ++replayed;
    }
    return replayed;
}

// The same with the readers' messages (expected on bad input) swallowed.
template <typename Fn>
int replay_corpus_quietly(const std::string& name, Fn&& one)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int replayed = replay_corpus(name, one);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return replayed;
}

} // namespace sylvo_test
