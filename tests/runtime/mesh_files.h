#pragma once
// Writing and reading the small files of the mesh tests.
#include <fstream>
#include <sstream>
#include <string>

namespace sylvo_test {

inline std::string write_file(const std::string& dir, const std::string& name, const std::string& text)
{
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

inline std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace sylvo_test
