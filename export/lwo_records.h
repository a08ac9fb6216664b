#pragma once
// The records of the LightWave object writer: the writer itself, the
// surfaces registered during an export and the surface presets read from
// preset files. The writer (export/lwo_writer.h) fills them while the
// geometry is written; the surface writer (export/lwo_surface.h) turns them
// into image clips and surfaces at the end. They live from the open of the
// file to its close.
#include "export/chunk_node.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct LwoSurface {
    float ambient[3] = {0, 0, 0};
    float diffuse[3] = {0, 0, 0};
    float specular[3] = {0, 0, 0};
    float emission[3] = {0, 0, 0};
    float alpha = 1;     // opacity: written as the transparency 1 - alpha
    float shininess = 0; // given, not written
    std::string texturePath;
    bool singleSided = false;
    bool alphaWanted = false;
    int presetIndex = -1; // into LwoWriter::presets
    int16_t tag = -1;
    int colorClip = -1; // set when the surfaces are written (0: none)
    int alphaClip = -1;
};

// A surface preset file as read: its SURF chunk and the CLIP and ENVL chunks
// it carries, each with its header, as they stood in the file.
struct LwoPreset {
    std::string path;
    std::string surfaceName; // empty: the file gave no surface
    std::string surfaceChunk;
    std::map<uint32_t, std::string> envelopes; // by envelope number
    std::map<uint32_t, std::string> clips;     // by clip number
    bool written = false;
};

struct LwoWriter {
    std::unique_ptr<ChunkNode> form;
    std::vector<LwoPreset> presets;
    std::map<std::string, int16_t> tags;
    std::map<std::string, LwoSurface> surfaces;
    // Per layer. Polygons are numbered in arrival order, so their tags are
    // kept by index.
    std::vector<int16_t> polygonTags;
    std::map<uint32_t, std::array<float, 2>> cornerUVs;
    std::vector<std::pair<uint32_t, uint32_t>> corners; // polygon, point
    // What the open point list and texture map were reserved for.
    uint32_t pointsReserved = 0;
    uint32_t vmapReserved = 0;
    // The surface of the last polygon, for the next one.
    std::string lastSurfaceName;
    const LwoSurface* lastSurface = nullptr;
};
