/*
 * Writes the scene graph as a LightWave object, or through the lc4d calls as the C4D variant,
 * using two export runs with the same flags. A quiet first run only counts points per group and in
 * total and notes any used group without a material; the writing run uses those counts to size
 * each point list and its "texuv" map before the points arrive. All state lives in g_run, and the
 * callbacks close each part when the next one starts: surface tags, then a layer with its points,
 * map and box, then its polygons and corner map. With multi_layer each group is a layer; otherwise
 * one layer holds everything.
 */
#include "export/lwo_export.h"

#include "export/chunk_output.h"
#include "export/export_file.h"
#include "export/export_material.h"
#include "export/export_run.h"
#include "export/lwo_surface.h"
#include "export/lwo_writer.h"
#include "view/view_bridge.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// y_up swaps the second and third coordinates of each point; multi_layer writes one layer per
// group and makes the export runs grouped.
struct Options {
    int y_up;
    int use_alpha;
    int apply_bump;
    int multi_layer;
};

// By default the two formats differ only in multi_layer: on for C4D, off for LightWave.
Options g_lwo = {1, 1, 1, 0};
Options g_c4d = {1, 1, 1, 1};

// One export at a time: the state of the running export.
struct Run {
    LwoWriter* writer = nullptr;
    Options options{};
    ExportLWO_TextureFn texture_fn = nullptr;
    bool tags_open = false;
    bool points_open = false;
    bool pols_open = false;
    bool layer_written = false;
    bool needs_default = false; // a used group has no material
    // Set once the "Default" surface is registered, either by close_tags or by a material of that
    // name, so it is never added twice.
    bool default_added = false;
    std::string surface;
    // Advanced at each group end in both runs and reset to 0 between them, so the writing run
    // reads the count of the same group.
    size_t group = 0;
    std::vector<uint32_t> group_points; // counted, per group in run order
    uint32_t total_points = 0;
    uint32_t total_faces = 0;
    // The layer's bounding box, reset to plus and minus 1e38 when a point list opens and widened
    // by every point.
    float lo[3] = {0, 0, 0};
    float hi[3] = {0, 0, 0};
};

Run g_run;

const char* const kMap = "texuv";

// Grows the list so the current group has an entry; a new entry starts at 0.
uint32_t& counting_group()
{
    if (g_run.group_points.size() <= g_run.group)
        g_run.group_points.resize(g_run.group + 1, 0);
    return g_run.group_points[g_run.group];
}

const char* surface_of(const ExportGroup* g)
{
    return ExportGroupMaterialName(g); // "Default" for a group without material
}

// The tag list closes before the first layer; a group without material
// needs the framework's "Default" surface registered while it is open.
void close_tags()
{
    // A second call does nothing: the tags are already closed, and the default, if it was needed,
    // is already in.
    if (g_run.needs_default && !g_run.default_added) {
        if (!g_run.tags_open) {
            Lwo_tags_begin(g_run.writer);
            g_run.tags_open = true;
        }
        ExportMaterial m;
        MaterialInitDefault(&m);
        Lwo_surface_add(g_run.writer, m.name, m.ambient, m.diffuse, m.specular, m.emission, m.alpha, m.shininess, "",
                        static_cast<int16_t>(m.single_sided), "", 0);
        g_run.default_added = true;
    }
    if (g_run.tags_open)
        Lwo_tags_end(g_run.writer);
    g_run.tags_open = false;
}

// The point list and its map are complete: the layer's box follows.
void end_points()
{
    // Safe to call again: once the list is closed the flag stops any further writes.
    if (!g_run.points_open)
        return;
    Lwo_points_end(g_run.writer);
    Lwo_vmap_end(g_run.writer);
    // The box follows the point list and its map, because it is complete only after the last
    // point.
    Lwo_bbox_write(g_run.writer, g_run.lo, g_run.hi);
    g_run.points_open = false;
}

// The rest of a layer after its points: polygons, corners, tags.
void end_layer()
{
    end_points();
    if (g_run.pols_open)
        Lwo_polygons_end(g_run.writer);
    g_run.pols_open = false;
    // The corner map and polygon tags are written even for a layer that has no polygons.
    Lwo_vmad_write(g_run.writer, kMap);
    Lwo_ptag_write(g_run.writer);
}

// The counting run ignores materials; only the writing run registers them.
void no_material(ExportMaterial*) {}

// Both runs share their flags: indexed vertices with the seam coordinate,
// seam-aware faces, grouped only when every group is a layer.
int run(cro_object* root, ExportFn vertex, ExportFn face, ExportFn begin, ExportFn end, ExportFn material)
{
    const uint32_t grouped = g_run.options.multi_layer ? uint32_t{EXPORT_G_GROUPED} : 0u;
    return ExportRunPass(root, {EXPORT_V_INDEX_SEAM | EXPORT_V_NORMALS_CHECKED, EXPORT_F_SEAM, grouped,
                                EXPORT_M_PER_MATERIAL, vertex, face, begin, end, material});
}

int write(cro_object* root, const char* path, const Options& options, bool lc4d)
{
    ThreeDS_warning_clear();
    // The hook set by ExportLWO_write_hooked must survive the reset of the run state.
    const ExportLWO_TextureFn texture_fn = g_run.texture_fn;
    g_run = Run{};
    g_run.options = options;
    g_run.texture_fn = texture_fn;
    // Counting in every mode, with the flags of the writing run: the lists
    // are reserved for exactly what the writing run sends.
    if (!ExportCountingRun([root] {
            return run(root, ExportCallback(ExportLWO_cb_count_vertex), ExportCallback(ExportLWO_cb_count_face),
                       ExportCallback(ExportLWO_cb_count_group_begin), ExportCallback(ExportLWO_cb_count_group_end),
                       ExportCallback(no_material));
        })) {
        g_run = Run{};
        return 0;
    }
    // The writing run numbers groups from 0 again, matching the counting run.
    g_run.group = 0;
    ExportFile out;
    if (!out.open(path, false)) {
        g_run = Run{};
        ChunkOutput_status_set(out.message());
        return 0;
    }
    g_run.writer = lc4d ? Lwo_open_lc4d(out.path()) : Lwo_open(out.path());
    int ran = 0;
    if (g_run.writer) {
        ran = run(root, ExportCallback(ExportLWO_cb_vertex), ExportCallback(ExportLWO_cb_face),
                  ExportCallback(ExportLWO_cb_group_begin), ExportCallback(ExportLWO_cb_group_end),
                  ExportCallback(ExportLWO_cb_material));
        // Without any vertex, no callback has closed the tag list, so it is closed here, adding
        // the default surface when one is needed.
        close_tags(); // a scene without points
        // In single-layer mode, group ends leave the one layer open, so it is ended here.
        if (!g_run.options.multi_layer)
            end_layer();
        Lwo_surface_write(g_run.writer, g_run.options.use_alpha, g_run.options.apply_bump);
    }
    // A failed run marks the chunk output failed so that the file is not kept.
    if (!ran && ChunkOutput_get())
        ChunkOutput_get()->fail(); // it holds no scene: not kept
    const int written = lc4d ? Lwo_close_lc4d(g_run.writer) : Lwo_close(g_run.writer);
    Lwo_lc4d_mode = false;
    g_run = Run{};
    // The file replaces its target only when both the run and the close succeeded; the output's
    // error code is passed only after a run.
    const bool kept = out.finish(ran && written, ran ? ChunkOutput_error() : 0) && out.replace();
    ChunkOutput_status_set(out.message());
    return kept ? 1 : 0;
}

} // namespace

// ------------------------------------------------------------ options

void ExportLWO_y_up_set(int on) { g_lwo.y_up = on; }
int ExportLWO_y_up_get() { return g_lwo.y_up; }
void ExportLWO_use_alpha_set(int on) { g_lwo.use_alpha = on; }
int ExportLWO_use_alpha_get() { return g_lwo.use_alpha; }
void ExportLWO_apply_bump_map_set(int on) { g_lwo.apply_bump = on; }
int ExportLWO_apply_bump_map_get() { return g_lwo.apply_bump; }
void ExportLWO_multi_layer_set(int on) { g_lwo.multi_layer = on; }
int ExportLWO_multi_layer_get() { return g_lwo.multi_layer; }
void ExportC4D_y_up_set(int on) { g_c4d.y_up = on; }
int ExportC4D_y_up_get() { return g_c4d.y_up; }
void ExportC4D_use_alpha_set(int on) { g_c4d.use_alpha = on; }
int ExportC4D_use_alpha_get() { return g_c4d.use_alpha; }
void ExportC4D_apply_bump_map_set(int on) { g_c4d.apply_bump = on; }
int ExportC4D_apply_bump_map_get() { return g_c4d.apply_bump; }
void ExportC4D_multi_layer_set(int on) { g_c4d.multi_layer = on; }
int ExportC4D_multi_layer_get() { return g_c4d.multi_layer; }

// ------------------------------------------------------------ counting run

void ExportLWO_cb_count_vertex(int, const float*, const float*, const float*, const float*)
{
    ++counting_group();
    ++g_run.total_points;
}

void ExportLWO_cb_count_face(const int*, int, int, int)
{
    ++g_run.total_faces;
}

// A group's count restarts at 0 when it begins; a group without a material means the "Default"
// surface must be registered.
void ExportLWO_cb_count_group_begin(ExportGroup* g)
{
    counting_group() = 0;
    if (!g->material)
        g_run.needs_default = true;
}

void ExportLWO_cb_count_group_end(ExportGroup*)
{
    ++g_run.group;
}

// ------------------------------------------------------------ writing run

void ExportLWO_cb_material(ExportMaterial* m)
{
    if (!g_run.tags_open) {
        Lwo_tags_begin(g_run.writer);
        g_run.tags_open = true;
    }
    const char* texture = ExportMaterialTexture(m);
    char preset[EXPORT_TEXTURE_SIZE] = "";
    int alpha = 0;
    // When set, the hook decides the alpha flag and may fill the preset; otherwise alpha is on
    // only with use_alpha and a texture that has alpha.
    if (g_run.texture_fn)
        alpha = g_run.texture_fn(m, texture ? texture : "", preset);
    else
        alpha = g_run.options.use_alpha && texture && ExportTextureHasAlpha(texture);
    Lwo_surface_add(g_run.writer, m->name, m->ambient, m->diffuse, m->specular, m->emission, m->alpha, m->shininess,
                    texture ? texture : "", static_cast<int16_t>(m->single_sided), preset, alpha);
    // A material named "Default" stands for the default surface, so close_tags does not add a
    // second one.
    if (std::string(m->name) == "Default")
        g_run.default_added = true;
}

void ExportLWO_cb_group_begin(ExportGroup* g)
{
    // Every face up to this group's end is tagged with this surface.
    g_run.surface = surface_of(g);
    if (!g_run.options.multi_layer)
        return;
    // The tags must be closed before the first layer.
    close_tags();
    const float pivot[3] = {0, 0, 0};
    // The first layer gets -1 as its last argument, later layers 0.
    Lwo_layer_write(g_run.writer, static_cast<int>(g_run.group), pivot, g->name, g_run.group == 0 ? -1 : 0);
}

void ExportLWO_cb_group_end(ExportGroup*)
{
    if (g_run.options.multi_layer)
        end_layer();
    g_run.surface.clear();
    ++g_run.group;
}

void ExportLWO_cb_vertex(int, const float* position, const float*, const float* tex, const float* seam)
{
    float p[3] = {position[0], position[1], position[2]};
    // With y_up, a position (1, 2, 3) is written as (1, 3, 2).
    if (g_run.options.y_up) {
        p[1] = position[2];
        p[2] = position[1];
    }
    // In single-layer mode the one layer is written before the first point, after the tags are
    // closed.
    if (!g_run.options.multi_layer && !g_run.layer_written) {
        close_tags();
        const float pivot[3] = {0, 0, 0};
        Lwo_layer_write(g_run.writer, 0, pivot, "", -1);
        g_run.layer_written = true;
    }
    if (!g_run.points_open) {
        // The count must match the points that follow: the current group's count in multi-layer
        // mode, the total otherwise; a group the counting run never saw gets 0.
        const uint32_t count = g_run.options.multi_layer
                                   ? (g_run.group < g_run.group_points.size() ? g_run.group_points[g_run.group] : 0)
                                   : g_run.total_points;
        Lwo_points_begin(g_run.writer, count);
        Lwo_vmap_begin(g_run.writer, kMap, count);
        g_run.points_open = true;
        for (int i = 0; i < 3; ++i) {
            g_run.lo[i] = 1e38f;
            g_run.hi[i] = -1e38f;
        }
    }
    const int index = Lwo_point_add(g_run.writer, p);
    Lwo_vmap_add(g_run.writer, tex);
    // The seam coordinate goes into the per-corner map at this point's index; the faces then name
    // the corners that use it.
    if (seam && index >= 0)
        Lwo_vmad_uv_set(g_run.writer, static_cast<uint32_t>(index), seam);
    for (int i = 0; i < 3; ++i) {
        g_run.lo[i] = p[i] < g_run.lo[i] ? p[i] : g_run.lo[i];
        g_run.hi[i] = p[i] > g_run.hi[i] ? p[i] : g_run.hi[i];
    }
}

void ExportLWO_cb_face(const int* v, int first_seam, int, int last_seam)
{
    // The first face closes the point list, so all vertices of a layer must arrive before its
    // faces.
    end_points();
    if (!g_run.pols_open) {
        Lwo_polygons_begin(g_run.writer);
        g_run.pols_open = true;
    }
    // The corners are reversed, so v = {4, 5, 6} is written as 6, 5, 4, which flips the winding.
    const uint32_t corners[3] = {static_cast<uint32_t>(v[2]), static_cast<uint32_t>(v[1]),
                                 static_cast<uint32_t>(v[0])};
    const int polygon = Lwo_polygon_add(g_run.writer, 3, corners, g_run.surface.c_str());
    // A rejected polygon gets no corner entries.
    if (polygon < 0)
        return;
    // first_seam marks corner v[0] and last_seam marks v[2] as using the seam coordinate.
    if (first_seam)
        Lwo_vmad_corner_add(g_run.writer, static_cast<uint32_t>(polygon), static_cast<uint32_t>(v[0]));
    if (last_seam)
        Lwo_vmad_corner_add(g_run.writer, static_cast<uint32_t>(polygon), static_cast<uint32_t>(v[2]));
}

// ------------------------------------------------------------ entries

int ExportLWO_write(cro_object* root, const char* path)
{
    return write(root, path, g_lwo, false);
}

int C4dWriteFile(cro_object* root, const char* path)
{
    return write(root, path, g_c4d, true);
}

namespace {

// Holds the caller's function while the enumeration run lasts, because the material callback has
// no context argument.
void (*g_enumerate_fn)(ExportMaterial*) = nullptr;

void forward_material(ExportMaterial* m)
{
    g_enumerate_fn(m);
}

} // namespace

void ExportLWO_materials_enumerate(cro_object* root, void (*fn)(ExportMaterial* material))
{
    // Clears LightWave multi_layer even when fn is null, and it stays off afterwards.
    g_lwo.multi_layer = 0;
    if (!fn)
        return;
    g_enumerate_fn = fn;
    // Only the material word is set, so the run sends materials and no geometry.
    ExportRunPass(root, {0, 0, 0, EXPORT_M_PER_MATERIAL, nullptr, nullptr, nullptr, nullptr,
                         ExportCallback(forward_material)});
    g_enumerate_fn = nullptr;
}

int ExportLWO_write_hooked(cro_object* root, const char* path, ExportLWO_TextureFn texture_fn, int use_alpha,
                           int apply_bump, char* warning_out, int warning_size)
{
    // These options stay set in g_lwo after the write.
    g_lwo.use_alpha = use_alpha;
    g_lwo.apply_bump = apply_bump;
    g_lwo.multi_layer = 0;
    g_run.texture_fn = texture_fn;
    const int written = ExportLWO_write(root, path);
    g_run.texture_fn = nullptr;
    // The warning text is copied and cut to warning_size - 1 characters, or left empty when there
    // is none.
    if (warning_out && warning_size > 0) {
        const char* text = ThreeDS_warning_get();
        std::snprintf(warning_out, static_cast<size_t>(warning_size), "%s", text ? text : "");
    }
    return written;
}
