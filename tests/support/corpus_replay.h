#pragma once
// Runs every file of a kept fuzz corpus through its harness, with the
// harness's messages captured; returns how many files ran.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/paths.h"

namespace sylvo_test {

inline int replay_corpus(const std::string& corpus, const std::function<int(const uint8_t*, size_t)>& harness)
{
    const std::filesystem::path dir(source_path(corpus));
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

} // namespace sylvo_test
