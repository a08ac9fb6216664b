#pragma once
// A written file's bytes as a string, and a text without the lines that
// begin with a prefix (the date a writer stamps, the animation name a model
// file takes from its own file name), so that two writes of the same
// content compare equal.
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

} // namespace sylvo_test
