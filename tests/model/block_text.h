#pragma once
// Helpers of the block reader and writer tests: reading a block from text
// with both output streams captured, and whole files for golden comparisons.
#include "runtime/text_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace block_text {

template <class Result>
struct Read {
    Result result;
    std::string out, err;
};

// Opens text as tokenizer input, runs read() and captures what it prints.
template <class Fn>
auto read(const std::string& text, Fn read) -> Read<decltype(read())>
{
    Read<decltype(read())> r{};
    EXPECT_EQ(Text_string_open(text.c_str()), 1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    r.result = read();
    r.err = testing::internal::GetCapturedStderr();
    r.out = testing::internal::GetCapturedStdout();
    Text_string_close();
    return r;
}

inline std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace block_text
