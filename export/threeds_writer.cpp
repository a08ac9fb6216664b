/*
 * Builds a 3DS file as a tree of ChunkNode chunks under one main chunk, streamed through the chunk
 * output that ThreeDS_open opens. Calls follow a fixed order: editor begin; materials, each closed
 * by material end; objects, each begun, fed vertices, then faces, then ended; then editor end and
 * close. A material must be written before the object naming it ends, because finish_face_list
 * looks its name up then. An object announced with more than 65535 vertices or faces switches to
 * split mode, where faces are gathered into parts and each part becomes its own object holding
 * only the vertices it uses. Open chunks are tracked in pointer fields, so a chunk that fails to
 * open quietly disables the writes beneath it.
 */
#include "export/threeds_writer.h"

#include "export/chunk_node.h"
#include "export/chunk_output.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

// Chunk ids of the file.
enum : uint16_t {
    MAIN = 0x4D4D,
    VERSION = 0x0002,
    EDITOR = 0x3D3D,
    MESH_VERSION = 0x3D3E,
    MASTER_SCALE = 0x0100,
    MATERIAL = 0xAFFF,
    MAT_NAME = 0xA000,
    MAT_AMBIENT = 0xA010,
    MAT_DIFFUSE = 0xA020,
    MAT_SPECULAR = 0xA030,
    MAT_SHININESS = 0xA040,
    MAT_SHIN_STRENGTH = 0xA041,
    MAT_TRANSPARENCY = 0xA050,
    MAT_SHADING = 0xA100,
    MAT_TWO_SIDED = 0xA081,
    MAT_TEXMAP = 0xA200,
    MAT_MAPNAME = 0xA300,
    MAT_MAP_TILING = 0xA351,
    OBJECT = 0x4000,
    TRIMESH = 0x4100,
    VERTICES = 0x4110,
    MAP_COORDS = 0x4140,
    FACES = 0x4120,
    FACE_MATERIAL = 0x4130,
    SMOOTH_GROUPS = 0x4150,
};

constexpr uint32_t kLimit = 65535;        // vertices and faces of one object
constexpr size_t kObjectName = 10;
constexpr size_t kMaterialName = 15;
constexpr size_t kTextureName = 12;
constexpr uint16_t kFaceFlags = 7;

} // namespace

struct ThreeDSWriter {
    virtual ~ThreeDSWriter() = default;

    std::unique_ptr<ChunkNode> root;
    // The open chunk of each level, or NULL. A pointer is cleared whenever
    // its chunk or an ancestor is closed.
    ChunkNode* editorNode = nullptr;
    // objectNode is the open 0x4000 chunk and meshNode its 0x4100; the list nodes are the 0x4110
    // and 0x4120 chunks open under the mesh.
    ChunkNode* objectNode = nullptr;
    ChunkNode* meshNode = nullptr;
    ChunkNode* vertexListNode = nullptr;
    ChunkNode* faceListNode = nullptr;
    ChunkNode* materialNode = nullptr;

    // Two floats (u, v) per vertex; in normal mode only vertices actually written get a pair, so
    // the map chunk has as many entries as the vertex list.
    std::vector<float> texCoords;
    std::vector<float> positions;    // split mode
    std::vector<uint32_t> faceIndices; // split mode: the current part
    std::vector<uint32_t> usedList;  // split mode: vertices the part uses, in first use
    std::vector<uint32_t> usedMark;  // per vertex: the part that last used it, + 1
    std::vector<uint32_t> partNumber; // per vertex: its number in the part being written
    // Counts the parts flushed since the object began; a usedMark equal to part + 1 belongs to the
    // current part, so older marks never need clearing.
    uint32_t part = 0;
    bool splitMode = false;
    std::string objectName;
    std::string materialName;
    // The counts announced at object begin; in normal mode faceCount is written as the face list's
    // count.
    uint32_t vertexCount = 0;
    uint32_t faceCount = 0;
    // Set by an object's first face in normal mode, which ends its vertex list.
    bool facesStarted = false;
    std::map<std::string, std::string> materialNames; // given -> written
    // Names already used by objects in this file, parts included, so every written object name is
    // unique.
    std::set<std::string> objectNames;
    std::set<std::string> writtenMaterials;
};

namespace {

// The name cut to limit characters, then numbered (01, 02, ... 100) until
// it is not among used: the number is appended while it fits, else it
// replaces as many last characters as it has digits.
std::string unique_name(const std::string& given, size_t limit, const std::set<std::string>& used)
{
    std::string candidate = given.substr(0, limit);
    // Example with limit 10: "Cylinder_long" is cut to "Cylinder_l"; if that is taken, round 1
    // cannot append and gives "Cylinder01", then "Cylinder02". "Box" gives "Box01"; later rounds
    // overwrite the last two characters ("Box02"), and at 100, "Box99" becomes "Bo100".
    for (unsigned i = 0;; ++i) {
        if (i > 0) {
            char digits[16];
            std::snprintf(digits, sizeof digits, "%02u", i);
            const size_t k = std::char_traits<char>::length(digits);
            if (i == 1 && candidate.size() + 2 <= limit)
                candidate += digits;
            else if (k >= candidate.size())
                candidate = digits;
            else
                candidate.replace(candidate.size() - k, k, digits);
        }
        if (!used.count(candidate))
            return candidate;
    }
}

void close_editor_levels(ThreeDSWriter* w)
{
    // Closing the editor closes every chunk below it, so none of these pointers may be used again.
    w->materialNode = w->objectNode = w->meshNode = w->vertexListNode = w->faceListNode = nullptr;
}

void drop_mesh_levels(ThreeDSWriter* w)
{
    w->vertexListNode = w->faceListNode = nullptr;
}

// Closes 0x4100 and 0x4000 of the current object (or part).
void close_object(ThreeDSWriter* w)
{
    // The inner chunk closes first: the mesh closes inside the object before the object closes
    // inside the editor.
    if (w->objectNode)
        w->objectNode->closeChild(TRIMESH);
    if (w->editorNode)
        w->editorNode->closeChild(OBJECT);
    w->objectNode = w->meshNode = nullptr;
    drop_mesh_levels(w);
}

// Opens 0x4000 with the object name made unique, and its 0x4100.
void open_object(ThreeDSWriter* w)
{
    w->objectNode = w->meshNode = nullptr;
    drop_mesh_levels(w);
    // Without an editor chunk no object opens, and every later write for this object is skipped
    // because the node pointers stay NULL.
    if (!w->editorNode)
        return;
    w->objectNode = w->editorNode->openChild(OBJECT);
    if (!w->objectNode)
        return;
    // Each part of a split object comes through here with the same given name, so later parts
    // receive numbered names.
    const std::string name = unique_name(w->objectName, kObjectName, w->objectNames);
    w->objectNames.insert(name);
    w->objectNode->writeString(name.c_str(), false);
    w->meshNode = w->objectNode->openChild(TRIMESH);
}

// 0x4140 under the mesh: count, then u, v of the given vertices (all when
// order is NULL).
void write_map_coords(ThreeDSWriter* w, const std::vector<uint32_t>* order)
{
    if (!w->meshNode)
        return;
    ChunkNode* map = w->meshNode->openChild(MAP_COORDS);
    if (!map)
        return;
    // In split mode, order lists a part's vertices by group number, so entry k is the texture
    // coordinate of the part's vertex k.
    const size_t count = order ? order->size() : w->texCoords.size() / 2;
    map->writeShort(static_cast<uint16_t>(count));
    for (size_t k = 0; k < count; ++k) {
        const size_t i = order ? (*order)[k] : k;
        map->writeFloat(w->texCoords[2 * i]);
        map->writeFloat(w->texCoords[2 * i + 1]);
    }
    w->meshNode->closeChild(MAP_COORDS);
}

// Normal mode: the vertex list is complete; its texture coordinates follow.
void end_vertex_list(ThreeDSWriter* w)
{
    if (w->meshNode && w->vertexListNode)
        w->meshNode->closeChild(VERTICES);
    w->vertexListNode = nullptr;
    // The map coordinates follow the closed vertex list, one pair per vertex written.
    write_map_coords(w, nullptr);
}

void open_face_list(ThreeDSWriter* w, uint32_t count)
{
    w->faceListNode = w->meshNode ? w->meshNode->openChild(FACES) : nullptr;
    // The count written here is the announced one; write_face keeps the count of faces actually
    // written in itemCount.
    if (w->faceListNode)
        w->faceListNode->writeShort(static_cast<uint16_t>(count));
}

void write_face(ChunkNode* faces, uint32_t a, uint32_t b, uint32_t c)
{
    faces->writeShort(static_cast<uint16_t>(a));
    faces->writeShort(static_cast<uint16_t>(b));
    faces->writeShort(static_cast<uint16_t>(c));
    faces->writeShort(kFaceFlags);
    // finish_face_list later uses itemCount as the number of faces.
    ++faces->itemCount;
}

// The material of the faces (when it was written) and their smoothing
// groups; then 0x4120 closes.
void finish_face_list(ThreeDSWriter* w)
{
    ChunkNode* faces = w->faceListNode;
    if (!faces)
        return;
    const uint32_t n = faces->itemCount;
    // The lookup uses the name the material was given, so a face material is written only when a
    // material of that name was written earlier, and it carries the written, possibly shortened
    // name.
    auto written = w->materialNames.find(w->materialName);
    if (written != w->materialNames.end()) {
        if (ChunkNode* m = faces->openChild(FACE_MATERIAL)) {
            m->writeString(written->second.c_str(), false);
            m->writeShort(static_cast<uint16_t>(n));
            // Every face of the list takes this one material.
            for (uint32_t i = 0; i < n; ++i)
                m->writeShort(static_cast<uint16_t>(i));
            faces->closeChild(FACE_MATERIAL);
        }
    }
    if (ChunkNode* s = faces->openChild(SMOOTH_GROUPS)) {
        // Every face gets the same smoothing group value, 1.
        for (uint32_t i = 0; i < n; ++i)
            s->writeInt(1);
        faces->closeChild(SMOOTH_GROUPS);
    }
    if (w->meshNode)
        w->meshNode->closeChild(FACES);
    w->faceListNode = nullptr;
}

// Split mode: the current part as the vertices it uses (in ascending group
// order, numbered from 0), their texture coordinates and its faces.
void flush_part(ThreeDSWriter* w)
{
    std::vector<uint32_t>& used = w->usedList;
    // Sorting puts the part's vertices back in group order, so their numbers within the part
    // follow that order.
    std::sort(used.begin(), used.end());
    if (w->meshNode) {
        if (ChunkNode* list = w->meshNode->openChild(VERTICES)) {
            list->writeShort(static_cast<uint16_t>(used.size()));
            for (uint32_t i : used)
                list->writeFloats(&w->positions[3 * static_cast<size_t>(i)]);
            w->meshNode->closeChild(VERTICES);
        }
        write_map_coords(w, &used);
        open_face_list(w, static_cast<uint32_t>(w->faceIndices.size() / 3));
        if (ChunkNode* faces = w->faceListNode) {
            std::vector<uint32_t>& number = w->partNumber;
            // For each vertex this part uses, partNumber holds its index within the part; entries
            // of other vertices are stale, but faces only name used vertices.
            number.resize(w->usedMark.size());
            for (size_t k = 0; k < used.size(); ++k)
                number[used[k]] = static_cast<uint32_t>(k);
            const std::vector<uint32_t>& v = w->faceIndices;
            for (size_t f = 0; f + 2 < v.size(); f += 3)
                write_face(faces, number[v[f]], number[v[f + 1]], number[v[f + 2]]);
        }
        finish_face_list(w);
    }
    // The part is emptied and advanced even when no mesh chunk was open, so the next part starts
    // fresh.
    w->faceIndices.clear();
    used.clear();
    ++w->part;
}

void clear_buffers(ThreeDSWriter* w)
{
    w->texCoords.clear();
    w->positions.clear();
    w->faceIndices.clear();
    w->usedList.clear();
    w->usedMark.clear();
    w->partNumber.clear();
    w->part = 0;
}

void split_face_add(ThreeDSWriter* w, const uint32_t* v)
{
    // A face may only name vertices already received; one bad corner drops the whole face with a
    // warning.
    const size_t received = w->positions.size() / 3;
    for (int k = 0; k < 3; ++k)
        if (v[k] >= received) {
            char line[160];
            std::snprintf(line, sizeof line, "WARNING: Face refers to vertex %u of %zu received - dropped\n", v[k],
                          received);
            ThreeDS_warning_append(line);
            return;
        }
    // New entries start at 0, which never equals part + 1.
    if (w->usedMark.size() < received)
        w->usedMark.resize(received, 0);
    for (int k = 0; k < 3; ++k) {
        w->faceIndices.push_back(v[k]);
        // A vertex joins the part's list the first time this part uses it.
        if (w->usedMark[v[k]] != w->part + 1) {
            w->usedMark[v[k]] = w->part + 1;
            w->usedList.push_back(v[k]);
        }
    }
    // Flushes when the part holds 65535 faces, or when the next face's up to three new vertices
    // could push the used list past the limit: with 65533 used, 65536 > 65535 triggers it. The
    // part then closes, and a new object with a numbered name opens for the faces that follow.
    if (w->faceIndices.size() / 3 == kLimit || w->usedList.size() + 3 > kLimit) {
        flush_part(w);
        close_object(w);
        open_object(w);
    }
}

} // namespace

ThreeDSWriter* ThreeDS_open(const char* path)
{
    ChunkStream* stream = ChunkOutput_open(path);
    ChunkRandom_seed(1234);
    auto* w = new (std::nothrow) ThreeDSWriter();
    if (!w)
        return nullptr;
    // The main chunk is the root of the tree and writes in little-endian order; if it cannot be
    // allocated, the writer is deleted and NULL is returned.
    w->root.reset(new (std::nothrow) ChunkNode(MAIN, 0, CHUNK_LITTLE_ENDIAN, true, stream));
    if (!w->root) {
        delete w;
        return nullptr;
    }
    if (ChunkNode* version = w->root->openChild(VERSION)) {
        version->writeInt(3);
        w->root->closeChild(VERSION);
    }
    return w;
}

int ThreeDS_close(ThreeDSWriter* w)
{
    // The chunk tree is destroyed before the output closes; w may be NULL, and the stream closes
    // either way.
    delete w;
    return ChunkOutput_close();
}

void ThreeDS_editor_begin(ThreeDSWriter* w, uint32_t meshVersion)
{
    if (!w)
        return;
    ChunkNode* editor = w->root->openChild(EDITOR);
    if (!editor)
        return;
    w->editorNode = editor;
    // If the mesh version chunk cannot open, the master scale is skipped, though the editor stays
    // open.
    if (ChunkNode* v = editor->openChild(MESH_VERSION)) {
        v->writeInt(meshVersion);
        editor->closeChild(MESH_VERSION);
    } else {
        return;
    }
    if (ChunkNode* scale = editor->openChild(MASTER_SCALE)) {
        scale->writeFloat(1.0f);
        editor->closeChild(MASTER_SCALE);
    }
}

void ThreeDS_editor_end(ThreeDSWriter* w)
{
    if (!w || !w->editorNode)
        return;
    w->root->closeChild(EDITOR);
    w->editorNode = nullptr;
    close_editor_levels(w);
}

namespace {

void color_chunk(ChunkNode* material, uint16_t id, const float* rgb)
{
    if (ChunkNode* c = material->openChild(id)) {
        c->writeColor24Chunk(rgb[0], rgb[1], rgb[2]);
        c->writeLinColor24Chunk(rgb[0], rgb[1], rgb[2]);
        material->closeChild(id);
    }
}

void percent_chunk(ChunkNode* material, uint16_t id, float value)
{
    if (ChunkNode* c = material->openChild(id)) {
        c->writePercentChunk(value);
        material->closeChild(id);
    }
}

void short_chunk(ChunkNode* parent, uint16_t id, uint16_t value)
{
    if (ChunkNode* c = parent->openChild(id)) {
        c->writeShort(value);
        parent->closeChild(id);
    }
}

} // namespace

void ThreeDS_material_write(ThreeDSWriter* w, const char* name, const float* ambient, const float* diffuse,
                            const float* specular, float shininess, float alpha, int singleSided)
{
    if (!w || !w->editorNode)
        return;
    ChunkNode* m = w->editorNode->openChild(MATERIAL);
    if (!m)
        return;
    // The material stays open until ThreeDS_material_end, so ThreeDS_texture_write can add its map
    // to it.
    w->materialNode = m;
    const std::string given = name ? name : "";
    // Names are cut to 15 characters and numbered when taken; materialNames maps the given name to
    // the written one so faces can refer to it, and a name given twice maps to its latest written
    // form.
    const std::string written = unique_name(given, kMaterialName, w->writtenMaterials);
    w->writtenMaterials.insert(written);
    w->materialNames[given] = written;
    if (ChunkNode* n = m->openChild(MAT_NAME)) {
        n->writeString(written.c_str(), false);
        m->closeChild(MAT_NAME);
    }
    static const float black[3] = {0, 0, 0};
    color_chunk(m, MAT_AMBIENT, ambient ? ambient : black);
    color_chunk(m, MAT_DIFFUSE, diffuse ? diffuse : black);
    color_chunk(m, MAT_SPECULAR, specular ? specular : black);
    percent_chunk(m, MAT_SHININESS, shininess);
    percent_chunk(m, MAT_SHIN_STRENGTH, 0.1f);
    // Transparency is the complement of alpha: alpha 0.8 writes 0.2.
    percent_chunk(m, MAT_TRANSPARENCY, 1.0f - alpha);
    short_chunk(m, MAT_SHADING, 3);
    // A two-sided material gets an empty two-sided chunk; a single-sided one gets none.
    if (singleSided == 0 && m->openChild(MAT_TWO_SIDED))
        m->closeChild(MAT_TWO_SIDED);
}

void ThreeDS_texture_write(ThreeDSWriter* w, const char* path, int)
{
    if (!w || !w->materialNode)
        return;
    ChunkNode* map = w->materialNode->openChild(MAT_TEXMAP);
    if (!map)
        return;
    map->writePercentChunk(1.0f);
    if (ChunkNode* n = map->openChild(MAT_MAPNAME)) {
        // The file name without its directories, whichever separator they use.
        std::string name = path ? path : "";
        const size_t cut = name.find_last_of("\\/");
        if (cut != std::string::npos)
            name.erase(0, cut + 1);
        // Example: "C:\maps\brickwall_red.png" is reduced to "brickwall_red.png", 17 characters,
        // and then cut to its last 12, "wall_red.png".
        if (name.size() > kTextureName) {
            const std::string kept = name.substr(name.size() - kTextureName);
            ThreeDS_warning_append("WARNING: Texture File Name too long (" + name + ") - truncated to " + kept + "\n");
            name = kept; // the end keeps the file's extension
        }
        n->writeString(name.c_str(), false);
        map->closeChild(MAT_MAPNAME);
    }
    short_chunk(map, MAT_MAP_TILING, 0);
    w->materialNode->closeChild(MAT_TEXMAP);
}

void ThreeDS_material_end(ThreeDSWriter* w)
{
    if (!w || !w->editorNode || !w->materialNode)
        return;
    w->editorNode->closeChild(MATERIAL);
    w->materialNode = nullptr;
}

void ThreeDS_object_begin(ThreeDSWriter* w, const char* name, uint32_t vertexCount, uint32_t faceCount,
                          const char* materialName)
{
    if (!w)
        return;
    w->objectName = name ? name : "";
    w->materialName = materialName ? materialName : "";
    w->vertexCount = vertexCount;
    w->faceCount = faceCount;
    w->facesStarted = false;
    clear_buffers(w);
    // A count above 65535 on either side selects split mode, which buffers the whole object;
    // otherwise the vertex list opens at once with the announced count, and vertices are written
    // as they arrive.
    w->splitMode = vertexCount > kLimit || faceCount > kLimit;
    open_object(w);
    if (!w->splitMode && w->meshNode) {
        w->vertexListNode = w->meshNode->openChild(VERTICES);
        if (w->vertexListNode)
            w->vertexListNode->writeShort(static_cast<uint16_t>(vertexCount));
    }
}

void ThreeDS_vertex_add(ThreeDSWriter* w, const float* position, const float* tex)
{
    if (!w || !position)
        return;
    const float u = tex ? tex[0] : 0.0f, v = tex ? tex[1] : 0.0f;
    if (w->splitMode) {
        w->positions.insert(w->positions.end(), position, position + 3);
        w->texCoords.push_back(u);
        w->texCoords.push_back(v);
        return;
    }
    // Once itemCount passes kLimit, further vertices are dropped together with their texture
    // coordinates.
    if (!w->vertexListNode || w->vertexListNode->itemCount > kLimit)
        return;
    w->vertexListNode->writeFloats(position);
    w->texCoords.push_back(u);
    w->texCoords.push_back(v);
    ++w->vertexListNode->itemCount;
}

void ThreeDS_face_add(ThreeDSWriter* w, uint32_t a, uint32_t b, uint32_t c)
{
    if (!w)
        return;
    if (w->splitMode) {
        const uint32_t v[3] = {a, b, c};
        split_face_add(w, v);
        return;
    }
    // The first face ends the vertex list, writes the map coordinates and opens the face list with
    // the announced count; any vertex sent after that is not written, because vertexListNode is
    // now NULL.
    if (!w->facesStarted) {
        end_vertex_list(w);
        open_face_list(w, w->faceCount);
        w->facesStarted = true;
    }
    ChunkNode* faces = w->faceListNode;
    // In normal mode, faces with an index above kLimit are dropped without a warning.
    if (!faces || faces->itemCount > kLimit || a > kLimit || b > kLimit || c > kLimit)
        return;
    write_face(faces, a, b, c);
}

void ThreeDS_object_end(ThreeDSWriter* w)
{
    if (!w)
        return;
    // Split mode flushes its last part; normal mode closes whichever list is still open.
    if (w->splitMode)
        flush_part(w);
    else if (w->facesStarted)
        finish_face_list(w);
    else if (w->vertexListNode)
        end_vertex_list(w); // an object without faces still gets its map
    w->splitMode = false;
    clear_buffers(w);
    close_object(w);
}
