#pragma once
// What the independent reader `assimp info` reports about a model file:
// run with an argument vector (never through a shell), its mesh table
// summed over the triangle meshes, the face total and the material names.
#include <string>
#include <vector>

namespace sylvo_test {

struct AssimpReport {
    bool ok = false;       // the program ran, exited 0 and listed meshes
    int meshes = 0;        // lines of the mesh table
    int vertices = 0;      // over the triangle meshes
    int triangles = 0;     // over the triangle meshes
    int faces = -1;        // the "Faces:" total, -1 when not printed
    std::vector<std::string> materials; // "Named Materials" in order
    std::string output;    // standard output and error
};

// `assimp info <path> [extra...]`; a mesh that mixes triangles with other
// primitive kinds makes the report not ok (its counts cannot be compared).
AssimpReport assimp_info(const std::string& path, const std::vector<std::string>& extra = {});

} // namespace sylvo_test
