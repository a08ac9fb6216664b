#pragma once
// Checks on written OBJ text that need no outside program: the counts of
// its statements and whether every face index lies within the v, vt and
// vn lines written before the end of the file.
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace export_test {

inline std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Expects text to equal tests/export/golden/<golden>; with
// SYLVO_GOLDEN_WRITE set the golden file is written anew instead.
inline void golden_match(const std::string& text, const char* golden)
{
    const std::string path = sylvo_test::source_path(std::string("tests/export/golden/") + golden);
    if (std::getenv("SYLVO_GOLDEN_WRITE"))
        std::ofstream(path, std::ios::binary) << text;
    EXPECT_EQ(text, slurp(path)) << golden;
}

struct ObjCounts {
    int v = 0, vt = 0, vn = 0, f = 0;
    int bad_indices = 0; // corners naming an index outside 1..count
    std::vector<std::string> usemtl;
};

inline ObjCounts obj_counts(const std::string& text)
{
    ObjCounts c;
    std::vector<std::vector<int>> faces;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "v")
            ++c.v;
        else if (key == "vt")
            ++c.vt;
        else if (key == "vn")
            ++c.vn;
        else if (key == "usemtl") {
            std::string name;
            words >> name;
            c.usemtl.push_back(name);
        } else if (key == "f") {
            ++c.f;
            std::string corner;
            std::vector<int> idx;
            while (words >> corner) {
                int a = 0, b = 0, n = 0;
                if (std::sscanf(corner.c_str(), "%d/%d/%d", &a, &b, &n) != 3)
                    ++c.bad_indices;
                idx.insert(idx.end(), {a, b, n});
            }
            if (idx.size() != 9)
                ++c.bad_indices;
            faces.push_back(idx);
        }
    }
    for (const auto& idx : faces)
        for (size_t k = 0; k + 2 < idx.size(); k += 3) {
            c.bad_indices += idx[k] < 1 || idx[k] > c.v;
            c.bad_indices += idx[k + 1] < 1 || idx[k + 1] > c.vt;
            c.bad_indices += idx[k + 2] < 1 || idx[k + 2] > c.vn;
        }
    return c;
}

} // namespace export_test
