/*
 * Writes the FORM of an LWO2 or LC4D object file through the chunk writer. LwoWriter keeps the
 * state the calls share: tag indices by name, each polygon's tag in the current layer, corner UVs
 * and corners for the VMAD, and the counts PNTS and VMAP were reserved for. TAGS, LAYR, POLS, VMAD
 * and PTAG open only while the FORM reports no children, so each must be closed before the next.
 * Additions go to the FORM child registered under their id and do nothing, or fail, when there is
 * none.
 */
#include "export/lwo_writer.h"

#include "export/chunk_output.h"
#include "export/lwo_records.h"

#include <cstring>
#include <new>

// Lwo_open_lc4d sets it, Lwo_close_lc4d clears it, and the surface writer reads it for alpha.
bool Lwo_lc4d_mode = false;

namespace {

constexpr int kLength32 = 0; // length-width setting of the chunks in the FORM
constexpr int kBigEndian = 0;
constexpr uint32_t kIndexLimit = 0xFEFFFFFF; // the largest index a VX holds
constexpr uint32_t kFirstLongEntry = 0xFF00;  // VX takes 4 bytes from here

const float kZero[3] = {0, 0, 0};

// The FORM's child of that id, when registered.
ChunkNode* chunk(LwoWriter* w, const char* id)
{
    return w ? w->form->child(id) : nullptr;
}

// Exclusive chunks of the FORM open only while it has no child at all.
ChunkNode* open_exclusive(LwoWriter* w, const char* id)
{
    return w && !w->form->hasChildren() ? w->form->openChild(id, kLength32) : nullptr;
}

uint64_t vmap_size(const char* name, uint32_t count)
{
    // Header: "TXUV" (4), dimension (2), then name and zero padded to even. Each entry is a VX and
    // two floats, 10 bytes below index 0xFF00 and 12 from there: name "texuv" with 3 entries gives
    // 12 + 30 = 42.
    uint64_t head = std::strlen(name) + 7;
    head += head % 2;
    const uint64_t n = count;
    const uint64_t shorter = n < kFirstLongEntry ? n : kFirstLongEntry;
    return head + 10 * shorter + 12 * (n - shorter);
}

LwoWriter* open_writer(const char* path)
{
    ChunkStream* stream = ChunkOutput_open(path);
    // Seeded on each open, so the clip names the surface writer draws repeat from export to
    // export.
    ChunkRandom_seed(1234);
    auto* w = new (std::nothrow) LwoWriter();
    if (!w)
        return nullptr;
    w->form.reset(new (std::nothrow) ChunkNode("FORM", kLength32, kBigEndian, false, stream));
    if (!w->form) {
        delete w;
        return nullptr;
    }
    // The form type follows the mode at open time, so the mode must be set before.
    w->form->writeId(Lwo_lc4d_mode ? "LC4D" : "LWO2");
    return w;
}

} // namespace

LwoWriter* Lwo_open(const char* path)
{
    return open_writer(path);
}

LwoWriter* Lwo_open_lc4d(const char* path)
{
    Lwo_lc4d_mode = true;
    return open_writer(path);
}

int Lwo_close(LwoWriter* w)
{
    if (w) {
        // An open PNTS or VMAP is padded to its reservation. The output is closed even for a NULL
        // writer, and its result is returned.
        Lwo_points_end(w);
        Lwo_vmap_end(w);
    }
    delete w;
    return ChunkOutput_close();
}

int Lwo_close_lc4d(LwoWriter* w)
{
    const int written = Lwo_close(w);
    Lwo_lc4d_mode = false;
    return written;
}

// ------------------------------------------------------------ tags, layers

void Lwo_tags_begin(LwoWriter* w)
{
    open_exclusive(w, "TAGS");
}

int16_t Lwo_tag_add(LwoWriter* w, const char* name)
{
    ChunkNode* tags = chunk(w, "TAGS");
    if (!tags)
        return -1;
    const std::string key = name ? name : "";
    // A name already registered answers its index without being written again; a new name's index
    // is its position in TAGS, counting from 0.
    auto found = w->tags.find(key);
    if (found != w->tags.end())
        return found->second;
    tags->writeString(key.c_str(), true);
    const auto index = static_cast<int16_t>(tags->itemCount++);
    w->tags.emplace(key, index);
    return index;
}

void Lwo_tags_end(LwoWriter* w)
{
    if (w)
        w->form->closeChild("TAGS");
}

void Lwo_layer_write(LwoWriter* w, int number, const float* pivot, const char* name, int parent)
{
    ChunkNode* layer = open_exclusive(w, "LAYR");
    if (!layer)
        return;
    layer->writeShort(static_cast<uint16_t>(number));
    layer->writeShort(0);
    layer->writeFloats(pivot ? pivot : kZero);
    layer->writeString(name ? name : "", true);
    if (parent != -1)
        layer->writeShort(static_cast<uint16_t>(parent));
    w->form->closeChild("LAYR");
    // A new layer numbers its polygons afresh, so the per-layer tags and corners are dropped.
    w->polygonTags.clear();
    w->cornerUVs.clear();
    w->corners.clear();
}

// ------------------------------------------------------------ points and map

void Lwo_points_begin(LwoWriter* w, uint32_t count)
{
    if (!w)
        return;
    // Any count above 357913941 needs more than 4294967295 bytes at 12 per point, so no PNTS opens
    // and Lwo_point_add fails; 1000 points reserve 12000 bytes.
    if (count >= 0xFF000000u)
        count = 0xFEEEEEEEu;
    const uint64_t bytes = 12ull * count;
    if (bytes > UINT32_MAX)
        return; // a chunk length cannot say it
    if (w->form->openPresizedChild("PNTS", kLength32, static_cast<uint32_t>(bytes)))
        w->pointsReserved = count;
}

int Lwo_point_add(LwoWriter* w, const float* position)
{
    ChunkNode* points = chunk(w, "PNTS");
    if (!points || !position || points->itemCount > kIndexLimit || points->itemCount >= w->pointsReserved)
        return -1;
    points->writeFloats(position);
    return static_cast<int>(points->itemCount++);
}

void Lwo_points_end(LwoWriter* w)
{
    ChunkNode* points = chunk(w, "PNTS");
    if (!points)
        return;
    // Zero points fill the rest so the bytes written match the presized length.
    for (; points->itemCount < w->pointsReserved; ++points->itemCount)
        points->writeFloats(kZero);
    w->form->closeChild("PNTS");
    w->pointsReserved = 0;
}

void Lwo_vmap_begin(LwoWriter* w, const char* name, uint32_t count)
{
    if (!w)
        return;
    const char* n = name ? name : "";
    const uint64_t bytes = vmap_size(n, count);
    if (bytes > UINT32_MAX)
        return;
    ChunkNode* map = w->form->openPresizedChild("VMAP", kLength32, static_cast<uint32_t>(bytes));
    if (!map)
        return;
    w->vmapReserved = count;
    map->writeId("TXUV");
    map->writeShort(2);
    map->writeString(n, true);
}

namespace {

void vmap_entry(ChunkNode* map, const float* uv)
{
    // Entries are numbered in arrival order, so the n-th uv belongs to point n.
    map->writeVX(map->itemCount);
    map->writeFloat(uv[0]);
    map->writeFloat(uv[1]);
    ++map->itemCount;
}

} // namespace

void Lwo_vmap_add(LwoWriter* w, const float* uv)
{
    ChunkNode* map = chunk(w, "VMAP");
    if (!map || !uv || map->itemCount >= w->vmapReserved)
        return;
    vmap_entry(map, uv);
}

void Lwo_vmap_end(LwoWriter* w)
{
    ChunkNode* map = chunk(w, "VMAP");
    if (!map)
        return;
    // Missing entries become (0, 0), up to the reservation.
    while (map->itemCount < w->vmapReserved)
        vmap_entry(map, kZero);
    w->form->closeChild("VMAP");
    w->vmapReserved = 0;
}

void Lwo_bbox_write(LwoWriter* w, const float* minimum, const float* maximum)
{
    if (!w)
        return;
    ChunkNode* box = w->form->openPresizedChild("BBOX", kLength32, 24);
    if (!box)
        return;
    box->writeFloats(minimum ? minimum : kZero);
    box->writeFloats(maximum ? maximum : kZero);
    w->form->closeChild("BBOX");
}

// ------------------------------------------------------------ polygons

void Lwo_polygons_begin(LwoWriter* w)
{
    if (ChunkNode* pols = open_exclusive(w, "POLS"))
        pols->writeId("FACE");
}

int Lwo_polygon_add(LwoWriter* w, int n, const uint32_t* points, const char* surface)
{
    ChunkNode* pols = chunk(w, "POLS");
    if (!pols || n < 0 || (n > 0 && !points))
        return -1;
    // A single index above kIndexLimit rejects the whole polygon before anything is written.
    for (int i = 0; i < n; ++i)
        if (points[i] > kIndexLimit)
            return -1;
    pols->writeShort(static_cast<uint16_t>(n));
    for (int i = 0; i < n; ++i)
        pols->writeVX(points[i]);
    // A surface named only here is written with the defaults and no tag.
    const char* name = surface ? surface : "";
    // Map entries stay in place when others are inserted, so the pointer is kept and looked up
    // again only when the name changes.
    if (!w->lastSurface || w->lastSurfaceName != name) {
        w->lastSurfaceName = name;
        w->lastSurface = &w->surfaces[w->lastSurfaceName];
    }
    const uint32_t index = pols->itemCount++;
    if (w->polygonTags.size() <= index)
        w->polygonTags.resize(static_cast<size_t>(index) + 1, -1);
    w->polygonTags[index] = w->lastSurface->tag;
    return static_cast<int>(index);
}

void Lwo_polygons_end(LwoWriter* w)
{
    if (w)
        w->form->closeChild("POLS");
}

// ------------------------------------------------------------ per corner, tags

void Lwo_vmad_uv_set(LwoWriter* w, uint32_t point, const float* uv)
{
    if (w && uv)
        w->cornerUVs[point] = {uv[0], uv[1]};
}

void Lwo_vmad_corner_add(LwoWriter* w, uint32_t polygon, uint32_t point)
{
    if (w)
        w->corners.emplace_back(polygon, point);
}

void Lwo_vmad_write(LwoWriter* w, const char* name)
{
    if (!w || w->corners.empty())
        return;
    ChunkNode* vmad = open_exclusive(w, "VMAD");
    if (!vmad)
        return;
    vmad->writeId("TXUV");
    vmad->writeShort(2);
    vmad->writeString(name ? name : "", true);
    for (const auto& [polygon, point] : w->corners) {
        auto uv = w->cornerUVs.find(point);
        // Corners whose point has no uv are skipped; each entry is point, polygon, then the uv.
        if (uv == w->cornerUVs.end())
            continue;
        vmad->writeVX(point);
        vmad->writeVX(polygon);
        vmad->writeFloat(uv->second[0]);
        vmad->writeFloat(uv->second[1]);
    }
    w->form->closeChild("VMAD");
}

void Lwo_ptag_write(LwoWriter* w)
{
    ChunkNode* ptag = open_exclusive(w, "PTAG");
    if (!ptag)
        return;
    ptag->writeId("SURF");
    for (size_t polygon = 0; polygon < w->polygonTags.size(); ++polygon) {
        const int16_t tag = w->polygonTags[polygon];
        if (tag < 0)
            continue; // its surface has no tag to name
        // The polygon number as VX, then its tag index as a short.
        ptag->writeVX(static_cast<uint32_t>(polygon));
        ptag->writeShort(static_cast<uint16_t>(tag));
    }
    w->form->closeChild("PTAG");
}
