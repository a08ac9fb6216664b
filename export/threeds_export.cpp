/*
 * Drives the 3DS export through two passes of ExportRunPass that share the file-wide Run record
 * g_run. The counting pass fills one GroupCounts slot per group, indexed by the number of group
 * ends seen so far. Export3DS_write then rewinds that index to 0, so the writing pass's group
 * begin reads the slot of the matching group and announces its counts to ThreeDS_object_begin.
 * Every exit path resets g_run, so no state outlives one export.
 */
#include "export/threeds_export.h"

#include "export/chunk_output.h"
#include "export/export_file.h"
#include "export/export_run.h"
#include "export/threeds_writer.h"
#include "view/view_bridge.h"

#include <vector>

namespace {

// Read only by run(): with g_use_scale nonzero, every position is multiplied by this value,
// otherwise by 1.
int g_scale = 10;
int g_use_scale = 0;

struct GroupCounts {
    uint32_t vertices = 0;
    uint32_t faces = 0;
};

// One export at a time: the state of the running export.
struct Run {
    ThreeDSWriter* writer = nullptr;
    std::vector<GroupCounts> counts; // per used group, in group order
    size_t group = 0;                // group ends seen so far
    uint32_t total_vertices = 0;
    uint32_t total_faces = 0;
    ExportMaterial* material = nullptr;
};

Run g_run;

// Grows the vector on demand so the current group index always has a slot, even for a vertex or
// face that arrives before its group begin.
GroupCounts& counting_group()
{
    if (g_run.counts.size() <= g_run.group)
        g_run.counts.resize(g_run.group + 1);
    return g_run.counts[g_run.group];
}

// The counting pass writes nothing, so materials are ignored there.
void no_material(ExportMaterial*) {}

// Both runs share their flags: indexed vertices without a texture
// callback, faces as three vertex indices, grouped, one call per material;
// positions scaled by the run, so that what overflows there is left out.
int run(cro_object* root, ExportFn vertex, ExportFn face, ExportFn begin, ExportFn end, ExportFn material)
{
    // Both passes go through this one function with the same scale and flags, so the same vertices
    // and faces are dropped in each and the counted totals match what the writing pass sends.
    const float scale = g_use_scale ? static_cast<float>(g_scale) : 1.0f;
    return ExportRunPass(root, {EXPORT_V_INDEX_NOTEX | EXPORT_V_NORMALS_CHECKED, EXPORT_F_VERTICES,
                                EXPORT_G_GROUPED, EXPORT_M_PER_MATERIAL, vertex, face, begin, end, material, scale});
}

} // namespace

void Export3DS_scale_set(int scale)
{
    g_scale = scale;
}

int Export3DS_scale_get()
{
    return g_scale;
}

void Export3DS_use_scale_set(int on)
{
    g_use_scale = on;
}

int Export3DS_use_scale_get()
{
    return g_use_scale;
}

// ------------------------------------------------------------ counting run

void Export3DS_cb_count_vertex(int, const float*, const float*, const float*)
{
    ++counting_group().vertices;
    ++g_run.total_vertices;
}

void Export3DS_cb_count_face(const int*)
{
    ++counting_group().faces;
    ++g_run.total_faces;
}

// Zeroes the slot, discarding anything counted at this index before the group began.
void Export3DS_cb_count_group_begin(ExportGroup*)
{
    counting_group() = GroupCounts{};
}

void Export3DS_cb_count_group_end(ExportGroup*)
{
    ++g_run.group;
}

// ------------------------------------------------------------ writing run

void Export3DS_cb_material(ExportMaterial* m)
{
    ThreeDS_material_write(g_run.writer, m->name, m->ambient, m->diffuse, m->specular, m->shininess, m->alpha,
                           m->single_sided);
    if (const char* texture = ExportMaterialTexture(m))
        ThreeDS_texture_write(g_run.writer, texture, ExportTextureHasAlpha(texture));
    ThreeDS_material_end(g_run.writer);
}

void Export3DS_cb_group_begin(ExportGroup* g)
{
    g_run.material = g->material;
    // If the writing pass meets more groups than were counted, the object is announced with zero
    // vertices and faces.
    const GroupCounts counts = g_run.group < g_run.counts.size() ? g_run.counts[g_run.group] : GroupCounts{};
    ThreeDS_object_begin(g_run.writer, g->name, counts.vertices, counts.faces,
                         g_run.material ? g_run.material->name : "");
}

void Export3DS_cb_group_end(ExportGroup*)
{
    g_run.material = nullptr;
    ++g_run.group;
    ThreeDS_object_end(g_run.writer);
}

void Export3DS_cb_vertex(int, const float* position, const float*, const float* tex)
{
    ThreeDS_vertex_add(g_run.writer, position, tex);
}

void Export3DS_cb_face(const int* v)
{
    ThreeDS_face_add(g_run.writer, static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]),
                     static_cast<uint32_t>(v[2]));
}

int Export3DS_write(cro_object* root, const char* path)
{
    ThreeDS_warning_clear();
    g_run = Run{};
    if (!ExportCountingRun([root] {
            return run(root, ExportCallback(Export3DS_cb_count_vertex), ExportCallback(Export3DS_cb_count_face),
                       ExportCallback(Export3DS_cb_count_group_begin), ExportCallback(Export3DS_cb_count_group_end),
                       ExportCallback(no_material));
        })) {
        g_run = Run{};
        return 0;
    }
    // Rewinds only the group index; the counts stay for the writing pass.
    g_run.group = 0;
    ExportFile out;
    if (!out.open(path, false)) {
        g_run = Run{};
        ChunkOutput_status_set(out.message());
        return 0;
    }
    g_run.writer = ThreeDS_open(out.path());
    int ran = 0;
    if (g_run.writer) {
        ThreeDS_editor_begin(g_run.writer, 3);
        ran = run(root, ExportCallback(Export3DS_cb_vertex), ExportCallback(Export3DS_cb_face),
                  ExportCallback(Export3DS_cb_group_begin), ExportCallback(Export3DS_cb_group_end),
                  ExportCallback(Export3DS_cb_material));
        ThreeDS_editor_end(g_run.writer);
    }
    if (!ran && ChunkOutput_get())
        ChunkOutput_get()->fail(); // it holds no scene: not kept
    // Runs even when ThreeDS_open failed, because it opens the chunk output before it can fail;
    // deleting a NULL writer does nothing.
    const int written = ThreeDS_close(g_run.writer);
    g_run = Run{};
    // The file replaces the destination only when the pass ran, the stream closed without failure
    // and finish accepts it; otherwise replace is skipped.
    const bool kept = out.finish(ran && written, ran ? ChunkOutput_error() : 0) && out.replace();
    ChunkOutput_status_set(out.message());
    return kept ? 1 : 0;
}
