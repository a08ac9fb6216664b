#pragma once
// What the independent reader `assimp info` reports about a model file:
// run with an argument vector (never through a shell), its mesh table
// summed over the triangle meshes, the face total, the material names and
// the texture references.
#include <map>
#include <string>
#include <vector>

namespace sylvo_test {

struct AssimpReport {
    bool ok = false;       // the program ran, exited 0 and listed meshes
    int meshes = 0;        // lines of the mesh table
    int vertices = 0;      // over the triangle meshes
    int triangles = 0;     // over the triangle meshes
    int faces = -1;        // the "Faces:" total, -1 when not printed
    std::vector<int> mesh_faces;        // the faces of each triangle mesh, in table order
    std::vector<std::string> materials; // "Named Materials" in order
    std::vector<std::string> textures;  // "Texture Refs" in order
    std::string output;    // standard output and error (also when it failed)
};

// `assimp info <path> [extra...]`; a mesh that mixes triangles with other
// primitive kinds makes the report not ok (its counts cannot be compared).
AssimpReport assimp_info(const std::string& path, const std::vector<std::string>& extra = {});

// The opacity assimp gives each material of the file, by name: its
// "$mat.opacity" in the XML of `assimp dump` (written beside the file).
// Empty when the file could not be read.
std::map<std::string, double> assimp_opacities(const std::string& path);

} // namespace sylvo_test
