#pragma once
// Bytes as the tests compare them: upper-case hex pairs separated by spaces.
#include <string>

namespace export_test {

inline std::string hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (unsigned char c : bytes) {
        if (!s.empty())
            s += ' ';
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

} // namespace export_test
