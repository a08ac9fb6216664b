#pragma once
// A fuzz input read as lines of text, each line one case.
#include <cstddef>
#include <string>

namespace fuzz_lines {

// Calls one(line) for every '\n'-separated line of the input (an empty last
// line included) until a call returns false; false then, else true.
template <typename Fn>
bool each_line(const std::string& input, Fn&& one)
{
    size_t start = 0;
    while (start <= input.size()) {
        size_t stop = input.find('\n', start);
        if (stop == std::string::npos)
            stop = input.size();
        if (!one(input.substr(start, stop - start)))
            return false;
        start = stop + 1;
    }
    return true;
}

} // namespace fuzz_lines
