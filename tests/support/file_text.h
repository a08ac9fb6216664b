#pragma once
// A written file's bytes as a string, and a text without the lines that
// begin with a prefix (the date a writer stamps, the animation name a model
// file takes from its own file name), so that two writes of the same
// content compare equal; where two texts first differ, for a short
// failure message.
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace sylvo_test {

// Empty when the file cannot be read.
inline std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string without_lines(const std::string& text, const char* prefix)
{
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) != 0)
            out += line + "\n";
    return out;
}

// The first line where two texts differ, or "equal".
inline std::string first_difference(const std::string& a, const std::string& b)
{
    std::istringstream in_a(a), in_b(b);
    std::string line_a, line_b;
    for (int line = 1;; ++line) {
        const bool more_a = static_cast<bool>(std::getline(in_a, line_a));
        const bool more_b = static_cast<bool>(std::getline(in_b, line_b));
        if (!more_a && !more_b)
            return "equal";
        if (!more_a || !more_b || line_a != line_b)
            return "line " + std::to_string(line) + ": \"" + line_a + "\" against \"" + line_b + "\"";
    }
}

} // namespace sylvo_test
