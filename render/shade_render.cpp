/*
 * Renders the loaded scene into image files. Shade_render sets the output kind, loads light
 * buffers and the view's background, checks the triangles and runs one or more passes. Each pass
 * goes through Shade_render_tiles, which splits the picture into a grid of tiles, renders each
 * with Shade_render_pass and merges the tile files into the output. A pass opens or renders the
 * index image, computes the camera matrices, makes the shaded and output images, builds the grid
 * and the sample and focus tables, shades, and then frees all of it through pass_free.
 * Shade_render_state holds the pass's images, inverse matrices and tables between these calls.
 */
#include "render/shade_render.h"

#include "image/image.h"
#include "image/image_file.h"
#include "image/image_rows.h"
#include "image/texture_path.h"
#include "render/shade_buffers.h"
#include "render/shade_emission.h"
#include "render/shade_grid.h"
#include "render/shade_images.h"
#include "render/shade_projection.h"
#include "render/shade_raster.h"
#include "render/shade_report.h"
#include "render/shade_scanline.h"
#include "render/shade_scene.h"
#include "render/shade_state.h"
#include "render/shade_texture.h"
#include "render/tile_names.h"
#include "report/report.h"
#include "runtime/matrix.h"
#include "runtime/memory.h"
#include "view/sylv_window.h"
#include "view/view_projection.h"
#include "view/view_record.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Shared by every function below; zero-initialized, so all its images and tables start null.
ShadeRenderState Shade_render_state = {};

namespace {

// Rows kept in memory by the row-windowed images when depth of field is off; with focus on, the
// filter width is used instead, but never fewer than 7.
constexpr int kRowsKept = 6;

ShadeRenderState& R()
{
    return Shade_render_state;
}

// Splits a count of seconds into hours, minutes and seconds, e.g. 3725 prints as 1, 2, 5.
void hms(const char* format, time_t seconds)
{
    const long s = static_cast<long>(seconds);
    Shade_message(format, static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
}

// Visits the scene's lights first, then its default lights; a null list is skipped.
template <typename Fn>
void each_light(Fn&& fn)
{
    for (ShadeLightList* lights : {Shade_scene.lights, Shade_scene.deflights})
        for (int i = 0; lights && i < lights->count; ++i)
            fn(&lights->items[i]);
}

// ---- the background image of the view's preset ----

void background_from_view(GLKamera* view)
{
    // Leaves the background unchanged unless the view's preset names an image that TextureFind
    // knows.
    if (!view || !view->preset || !view->preset->name[0] || !TextureFind(view->preset->name))
        return;
    ShadeTexture* t = Shade_texture_new();
    if (!t)
        return;
    Shade_texture_image_set(t, view->preset->name);
    Shade_texture_image_kind_set(t, t->image.kind | Image_kind(view->preset->name));
    t->flags |= SHADE_TEX_SMOOTH;
    // When the texture cannot be bound to the scene's images, it is freed and no background is
    // set.
    if (!Shade_surface_textures_bind(t, Shade_scene.images)) {
        Shade_texture_free(t);
        return;
    }
    t->prepared = 1;
    Shade_background_texture_set(t);
}

// ---- saved buffers ----

// Header box (x min, y min, x max, y max) widened by m misses the light's
// projected scene box.
bool box_misses(const float* header, float m, const float* light)
{
    // The boxes are separate when any side of one lies beyond the other. Example: header
    // {0,0,10,10}, m 1, light {12,0,20,10}: 10+1 < 12, so it misses.
    return header[0] - m > light[2] || header[1] - m > light[3] || header[2] + m < light[0] ||
           header[3] + m < light[1];
}

// Loads one saved buffer file into its entry's fields; the two kinds of
// entry share everything after the image.
template <typename Entry>
int buffer_load(Entry* entry, ShadeLight* light, const char* kind)
{
    // The old image goes first, so on every return the entry holds either the newly loaded image
    // or null.
    Image_free(entry->image);
    entry->image = nullptr;
    const char* name = entry->name ? entry->name : "";
    // Only the header is read here, to decide before loading the whole image whether the buffer
    // can reach the light's part of the scene.
    if (Image* header = Image_read(name, "r", 1)) {
        bool known = light->bounds_known;
        // The light's projected bounds are computed once and cached through bounds_known; when the
        // bounding box fails, nothing is discarded and the buffer is loaded.
        if (!known) {
            float lo[3], hi[3];
            if (Shade_proj_list_bounding_box(light->projection, lo, hi)) {
                light->bounds[0] = lo[0];
                light->bounds[1] = lo[1];
                light->bounds[2] = hi[0];
                light->bounds[3] = hi[1];
                light->bounds_known = 1;
                known = true;
            } else {
                Report_out("Shade_proj_list_bounding_box() fails\n");
            }
        }
        // A sampled light with a disc widens the test by the disc radius, since its shadows spread
        // past the projected box.
        const float margin = light->samples > 1 && light->disc ? light->disc->radius : 0.0f;
        // A header with no pixels, a box that is empty or inverted, or a box that misses the
        // light's bounds makes the buffer unused.
        const bool discard = known && (header->width < 1 || header->height < 1 ||
                                       !(header->box[2] > header->box[0]) || !(header->box[3] > header->box[1]) ||
                                       box_misses(header->box, margin, light->bounds));
        Image_free(header);
        if (discard) {
            if (Shade_scene.options.verbose >= 2)
                Shade_message("discarding %s buffer: %s\n", kind, name);
            // Discarding is not a failure: the entry stays without an image and 1 is returned.
            return 1;
        }
    }
    if (Shade_scene.options.verbose >= 2)
        Shade_message("loading    %s buffer '%s'\n", kind, name);
    Image* image = Image_load_new(name);
    // A file that cannot be loaded is reported, but 1 is still returned, so the other buffers keep
    // loading.
    if (!image) {
        Report_out("failing open %s !!!\n", name);
        return 1;
    }
    entry->image = image;
    // The entry takes the image's reference point, its box, the box's width and height as extents,
    // and its pixel size.
    std::copy(image->point, image->point + 3, entry->origin);
    std::copy(image->box, image->box + 4, entry->box);
    entry->extents[0] = image->box[2] - image->box[0];
    entry->extents[1] = image->box[3] - image->box[1];
    entry->size[0] = image->width;
    entry->size[1] = image->height;
    return 1;
}

// ---- the pass's temporary files ----

// A private file of the low-memory mode and the unpacked copy of a packed
// index file: both removed on every path out of the pass.
struct PassFiles {
    // Path of the mkstemp file; the destructor unlinks it, so it disappears on every return from
    // Shade_render_pass.
    std::string low_memory;
    GzipTempCopy unpacked;
    ~PassFiles()
    {
        if (!low_memory.empty())
            ::unlink(low_memory.c_str());
    }
    bool low_memory_make()
    {
        // mkstemp creates the file and fills in the X's; the descriptor is closed at once because
        // only the name is used later, to write the index buffer and reopen it.
        char name[] = "/tmp/yshade.XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0)
            return false;
        ::close(fd);
        low_memory = name;
        return true;
    }
};

// True for the suffixes ".gz" and ".Z".
bool packed_name(const char* name)
{
    return String_has_suffix(name, ".gz") || String_has_suffix(name, ".Z");
}

// The index image of a file (unpacked first when packed); null after a
// message when it cannot be opened.
Image* index_open(const char* name, PassFiles* files, int rows_kept)
{
    // The probe gives a missing file its own message before any unpacking is attempted.
    FILE* probe = std::fopen(name, "rb");
    if (!probe) {
        Shade_error("Shade: can't open indexfile '%s\n", name);
        return nullptr;
    }
    std::fclose(probe);
    const char* path = name;
    if (packed_name(name)) {
        if (!files->unpacked.make(name))
            return nullptr;
        path = files->unpacked.path();
    }
    // A packed file is read from its unpacked copy, kept in files, so the copy lives as long as
    // the pass.
    return Image_open_ppm(path, "r", rows_kept);
}

void pass_free(PassFiles*)
{
    // Frees the per-state lists, the grid, both sample tables and the focus tables, then the
    // images. The images are released last, and each only once.
    ShadeRenderState& r = R();
    for (int i = 0; Shade_engine.states && i < Shade_engine.states->count; ++i) {
        ShadeState* s = Shade_engine.states->states[i];
        Shade_proj_list_free(s->soft_shadows);
        s->soft_shadows = nullptr;
        Shade_vertex_order_free(s->order);
        s->order = nullptr;
    }
    Shade_grid_free(Shade_scene.screen.grid);
    Shade_scene.screen.grid = nullptr;
    Shade_sample_table_free(0);
    Shade_sample_table_free(1);
    Shade_focus_tables_free();
    // Output equals shaded when focus is off, and shaded may equal index, so an image is freed
    // only when it is not the same pointer as one freed after it.
    if (r.output && r.output != r.shaded && r.output != r.index)
        Image_free(r.output);
    if (r.shaded && r.shaded != r.index)
        Image_free(r.shaded);
    Image_free(r.index);
    r.output = r.shaded = r.index = nullptr;
}

// The shaded and output images of the pass, sized like the index image.
bool pass_images_make(int rows_kept)
{
    // Both images take the index image's size; on a failure, what was already made stays in R()
    // for the caller's pass_free.
    ShadeRenderState& r = R();
    const int w = r.index->width, h = r.index->height;
    r.shaded = Image_new();
    if (!r.shaded || !Image_size_set_rows(r.shaded, w, h, rows_kept)) {
        Shade_error("Shade: can't allocate image\n");
        return false;
    }
    // Without focus the pass shades straight into the output image; with focus a separate output
    // gets margins of filter_half for the blur.
    r.output = r.shaded;
    if (Shade_scene.focus.on) {
        r.output = Image_new();
        if (!r.output || !Image_size_set_rows(r.output, w, h, rows_kept)) {
            Shade_error("Shade: can't allocate image\n");
            return false;
        }
        Image_margins_set(r.output, Shade_scene.focus.filter_half);
    }
    // The depth and normal planes are allocated only when the output kind asks for them.
    Image_set_flags(r.output, Shade_engine.output_kind);
    if ((Shade_engine.output_kind & IMAGE_HAS_DEPTH) && !Image_depth_alloc(r.output, w, h, rows_kept)) {
        Shade_error("Shade: can't allocate image\n");
        return false;
    }
    if ((Shade_engine.output_kind & IMAGE_HAS_NORMALS) && !Image_normals_alloc(r.output, w, h, rows_kept)) {
        Shade_error("Shade: can't allocate image\n");
        return false;
    }
    return true;
}

void pass_prepare(int first)
{
    // The grid was freed by the previous pass_free; the pointer is cleared before it is built
    // again.
    Shade_scene.screen.grid = nullptr;
    Shade_vertices_project(Shade_scene.vertices);
    Shade_triangles_setup(Shade_scene.triangles, Shade_scene.vertices);
    // first is 1 only for an untiled pass or the first tile, so lights are projected and shadow
    // buffers loaded once per pass, not once per tile.
    if (first) {
        Shade_lights_project(Shade_scene.triangles, Shade_scene.vertices);
        Shade_shadow_buffers_load();
    }
    Shade_grid_build(R().index, Shade_scene.triangles);
    Shade_sample_table_build(0, R().index);
    Shade_sample_table_build(1, R().index);
    Shade_focus_tables_build(R().index);
    // Lum buffers without a file name are made here, after the lights were projected.
    Shade_lum_buffers_make();
    // Each state gets a fresh soft-shadow list, screen[2] of -1 and, as its ray origin, the
    // translation part of the inverse view matrix (elements 12 to 14), which is the eye position.
    for (int i = 0; Shade_engine.states && i < Shade_engine.states->count; ++i) {
        ShadeState* s = Shade_engine.states->states[i];
        Shade_proj_list_free(s->soft_shadows);
        s->soft_shadows = Shade_proj_list_new(1);
        s->screen[2] = -1.0f;
        std::copy(R().inverse_view + 12, R().inverse_view + 15, s->ray_origin);
    }
}

void pass_report()
{
    if (Shade_scene.options.verbose < 1)
        return;
    hms("preprocessing time:   %2d:%2d:%2d\n", std::time(nullptr) - R().pass_start);
    const int vertices = Shade_scene.vertices ? Shade_scene.vertices->count : 0;
    // Element 0 of the triangle list is not counted (see Shade_clipped_triangles_count), so the
    // default of 1 prints 0 triangles for a missing list.
    const int triangles = Shade_scene.triangles ? Shade_scene.triangles->count : 1;
    Shade_message("vertices:  %d\ntriangles: %d\n", vertices, triangles - 1);
    Shade_message("clipped triangles: %d\n", Shade_clipped_triangles_count(Shade_scene.triangles));
    if (const ShadeGrid* g = Shade_scene.screen.grid)
        Shade_message("grid:  %dx%d\n", g->nx, g->ny);
}

// ---- the camera ----

void camera_turn(GLKamera* view)
{
    // The direction is the explicit one when its flag is set, else look point minus eye.
    ShadeCamera& c = Shade_scene.camera;
    float direction[3];
    if (c.flags & SHADE_CAMERA_DIRECTION)
        V3_copy(direction, c.direction);
    else
        V3_sub(direction, c.lookp, c.eye);
    // A zero direction, or an up vector parallel to it (zero right vector), leaves the view as it
    // was.
    if (!V3_normalize(direction))
        return;
    float right[3], up[3];
    V3_cross(right, direction, c.up);
    if (!V3_normalize(right))
        return;
    V3_cross(up, right, direction);
    V3_normalize(up);
    // View space: x right, y along the direction, z up.
    float turn[16];
    // right, direction and up become the rows of the rotation, so a world vector maps to its
    // projections on them.
    M4_copy(turn, M4_identity);
    for (int i = 0; i < 3; ++i) {
        turn[4 * i + 0] = right[i];
        turn[4 * i + 1] = direction[i];
        turn[4 * i + 2] = up[i];
    }
    // The eye goes in negated, with no rotation centre; the frustum shift comes from the camera.
    const float zero[3] = {0, 0, 0}, position[3] = {-c.eye[0], -c.eye[1], -c.eye[2]};
    ViewSetMatrices(view, turn, zero, position);
    ViewSetFrustumShiftValues(view, c.shift_right, c.shift_up);
}

// The matrix narrowed to the current tile.
void tile_narrow(float* m)
{
    // Narrows the whole picture's normalized range to tile (tx, ty), taken in the order written: x
    // becomes nx·(x+1) − 2tx − 1. Example nx 2, tx 1: x from 0 to 1 gives 1..2, then 2..4, then
    // −1..1.
    const int nx = Shade_scene.screen.tiles[0], ny = Shade_scene.screen.tiles[1];
    const int tx = Shade_scene.screen.tile[0], ty = Shade_scene.screen.tile[1];
    M4_translate(m, m, 1, 1, 0);
    M4_scale(m, m, nx, ny, 1);
    M4_translate(m, m, -2.0 * tx - 1, -2.0 * ty - 1, 0);
}

} // namespace

// ---- the driver ----

int Shade_render(cro_object* root, GLKamera* view, const char* index_name, const char* output_name)
{
    ShadeRenderState& r = R();
    // A setup mark of -1 means parallel setup has not run yet.
    if (Shade_engine.setup_mark == -1)
        Shade_parallel_setup();
    // Without an output name, or for any PPM kind, the binary P6 form of PPM is written.
    unsigned kind = output_name ? Image_kind(output_name) : unsigned(IMAGE_PPM);
    if (kind & IMAGE_PPM)
        kind = IMAGE_PPM | IMAGE_PPM_P6;
    Shade_engine.output_kind = kind;
    r.view = view;
    const int verbose = Shade_scene.options.verbose;
    const time_t now = std::time(nullptr);
    // The plain output name is announced only when no passes are counted; passes announce their
    // own names.
    if (verbose >= 1 && Shade_scene.pass_count == 0 && output_name)
        Shade_message("output file '%s'\n", output_name);
    // With model_mark, the clock starts at the recorded start time, so model creation counts in
    // the totals; the mark is cleared at the end, so the next render starts its own clock.
    if (Shade_scene.options.model_mark) {
        r.start_time = Shade_scene.options.start_time[0];
        r.model_time = now - r.start_time;
        if (verbose >= 1) {
            char text[SHADE_MESSAGE_SIZE];
            const struct tm* t = std::localtime(&r.start_time);
            std::strftime(text, sizeof text, "%a, %d %b %Y %X", t);
            Shade_message("start processing at:   %s\n", text);
            hms("model creation time:  %2d:%2d:%2d\n", r.model_time);
        }
    } else {
        r.start_time = now;
        r.model_time = 0;
        if (verbose >= 1) {
            Shade_message("start processing at    ");
            Shade_print_time();
            Shade_message("\n");
        }
    }
    Shade_textures_prepare();
    Shade_surfaces_resolve_lights();
    if (verbose >= 1)
        hms("light preprocessing:  %2d:%2d:%2d\n", std::time(nullptr) - r.start_time - r.model_time);
    Shade_lum_buffers_load();
    background_from_view(view);
    // The engine gets the scene's arrays before the triangles are checked against them.
    Shade_engine_arrays_set(Shade_scene.triangles, Shade_scene.vertices);
    // Nothing is rendered from triangles that name no vertex (the engine
    // reads the vertices at their indices), nor with a count of passes
    // below 0, which would render none and write nothing.
    int result = Shade_triangles_check(Shade_scene.triangles, Shade_scene.vertices);
    if (result && Shade_scene.pass_count < 0) {
        Shade_error("Shade: pass count %d out of range !!!\n", Shade_scene.pass_count);
        result = 0;
    }
    // Emission is prepared once, on the first state, before all passes.
    if (result && Shade_scene.options.emission_on && Shade_state_first())
        Shade_emission_prepass(Shade_state_first());
    if (result && Shade_scene.pass_count == 0) {
        result = Shade_render_tiles(root, view, index_name, output_name);
    } else if (result) {
        // Passes are numbered from 1 and stop at the first failure; each writes "NAME.passI", e.g.
        // "out.ppm" in pass 2 writes "out.ppm.pass2".
        for (int i = 1; i <= Shade_scene.pass_count && result; ++i) {
            Shade_pass_set(i);
            std::string name;
            if (output_name) {
                name = std::string(output_name) + ".pass" + std::to_string(i);
                if (verbose >= 1)
                    Shade_message("pass %d\noutput file '%s'\n", i, name.c_str());
            }
            result = Shade_render_tiles(root, view, index_name, output_name ? name.c_str() : nullptr);
        }
    }
    if (verbose >= 1) {
        Shade_message("finished at        ");
        Shade_print_time();
        Shade_message("\n");
        hms("total processing time:  %2d:%2d:%2d\n", std::time(nullptr) - r.start_time);
    }
    // Cleanup runs whatever the result; close_view_window is reset here, so only a render started
    // through Shade_render_view closes the window.
    Shade_emission_lists_free();
    Shade_scene.options.model_mark = 0;
    if (Shade_engine.workers != 0)
        Shade_parallel_finish();
    r.close_view_window = 0;
    r.view = nullptr;
    return result;
}

int Shade_render_view(cro_object* root, GLKamera* view, const char* index_name, const char* output_name)
{
    // The flag makes an untiled pass close the view window once its index buffer exists.
    R().close_view_window = 1;
    return Shade_render(root, view, index_name, output_name);
}

void Shade_parallel_count_update()
{
    if (Shade_engine.setup_mark > 1)
        Shade_engine.workers = 0; // this system has no workers to count
}

void Shade_parallel_finish() {}

void Shade_print_time()
{
    char text[SHADE_MESSAGE_SIZE];
    const time_t now = std::time(nullptr);
    std::strftime(text, sizeof text, "%a, %d %b %Y %X", std::localtime(&now));
    Shade_message("%s", text);
}

void Shade_lum_buffers_load()
{
    // Only lum files with a name are loaded here; unnamed ones are made from the light in
    // pass_prepare.
    each_light([](ShadeLight* l) {
        for (ShadeBufferFile* f = l->lum_files; f; f = f->next)
            if (f->name && f->name[0])
                Shade_lum_buffer_load(f, l);
    });
}

int Shade_lum_buffer_load(ShadeBufferFile* entry, ShadeLight* light)
{
    // An empty name drops any old image and returns 0.
    if (!entry->name || !entry->name[0]) {
        Image_free(entry->image);
        entry->image = nullptr;
        return 0;
    }
    return buffer_load(entry, light, "lum");
}

void Shade_shadow_buffers_load()
{
    // Unlike lum files, every shadow file is loaded; a null name is read as "" by buffer_load.
    each_light([](ShadeLight* l) {
        for (ShadeShadowFile* f = l->shadow_files; f; f = f->next)
            Shade_shadow_buffer_load(f, l);
    });
}

int Shade_shadow_buffer_load(ShadeShadowFile* entry, ShadeLight* light)
{
    return buffer_load(entry, light, "shadow");
}

// ---- tiles and the pass ----

int Shade_render_tiles(cro_object* root, GLKamera* view, const char* index_name, const char* output_name)
{
    if (!view)
        return 0;
    // Tile counts below 1 become 1 and are stored back, since the camera and tile_narrow read
    // them.
    const int nx = std::max<int>(1, Shade_scene.screen.tiles[0]), ny = std::max<int>(1, Shade_scene.screen.tiles[1]);
    Shade_scene.screen.tiles[0] = static_cast<int16_t>(nx);
    Shade_scene.screen.tiles[1] = static_cast<int16_t>(ny);
    // A single tile renders untiled, as the first pass, with the plain file names.
    if (nx == 1 && ny == 1) {
        Shade_scene.screen.tile[0] = Shade_scene.screen.tile[1] = 0;
        return Shade_render_pass(root, view, index_name, output_name, 0, 1);
    }
    std::vector<std::string> names(static_cast<size_t>(nx) * ny);
    int result = 1;
    bool first = true;
    // Tiles go from the top row (ty = ny − 1) down, left to right in each row; only the very first
    // tile is rendered as first.
    for (int ty = ny - 1; ty >= 0 && result; --ty)
        for (int tx = 0; tx < nx && result; ++tx) {
            Shade_scene.screen.tile[0] = static_cast<int16_t>(tx);
            Shade_scene.screen.tile[1] = static_cast<int16_t>(ty);
            char* tile_index = index_name ? TileFileName(view, tx, ty, nx, index_name) : nullptr;
            char* tile_output = output_name ? TileFileName(view, tx, ty, nx, output_name) : nullptr;
            // The table is row-major with row 0 at the bottom, the order the merge functions get
            // it in.
            if (tile_output)
                names[static_cast<size_t>(ty) * nx + tx] = tile_output;
            result = Shade_render_pass(root, view, tile_index, tile_output, 1, first ? 1 : 0);
            first = false;
            Mem_free(tile_index);
            Mem_free(tile_output);
        }
    // Tile files are merged only when every tile succeeded; the PPM bit is tested first, and any
    // kind not listed merges as RGB.
    if (result && output_name) {
        std::vector<const char*> table;
        for (const std::string& n : names)
            table.push_back(n.c_str());
        const unsigned kind = Shade_engine.output_kind;
        int merged;
        if (kind & IMAGE_PPM) {
            merged = Image_tiles_merge(output_name, table.data(), nx, ny);
        } else if (kind & IMAGE_CAZ) {
            merged = Image_tiles_merge_kind(output_name, table.data(), nx, ny);
        } else if (kind & IMAGE_ZBF) {
            merged = Image_tiles_merge_zbf(output_name, table.data(), nx, ny);
        } else if (kind & IMAGE_CAZN) {
            merged = Image_tiles_merge_cazn(output_name, table.data(), nx, ny);
        } else {
            merged = Image_tiles_merge_rgb(output_name, table.data(), nx, ny);
        }
        if (!merged) {
            Shade_error("can't merge tile-files !!!\n");
            result = 0;
        } else {
            // Tile files are removed only after a successful merge; after a failure they are left
            // in place.
            for (const std::string& n : names)
                std::remove(n.c_str());
        }
    }
    return result;
}

int Shade_render_pass(cro_object* root, GLKamera* view, const char* index_name, const char* output_name, int tiled,
                      int first)
{
    if (!view)
        return 0;
    ShadeRenderState& r = R();
    // A tiled pass with verbose output times itself from now; otherwise the options' recorded
    // start time is used.
    r.pass_start = Shade_scene.options.verbose >= 1 && tiled ? std::time(nullptr) : Shade_scene.options.start_time[0];
    ShadeScreen& screen = Shade_scene.screen;
    // Each pass starts from the scene's screen size and window; a given index image then overrides
    // the size.
    std::copy(screen.size, screen.size + 2, screen.work_size);
    std::copy(screen.window, screen.window + 4, screen.work_window);
    PassFiles files;
    // With focus on, the filter's rows must fit in memory, so at least the filter width (and never
    // fewer than 7) rows are kept.
    const int rows_kept =
        Shade_scene.focus.on ? std::max(Shade_scene.focus.filter_width, 7) : kRowsKept;
    if (index_name) {
        r.index = index_open(index_name, &files, rows_kept);
        if (!r.index)
            return 0;
        screen.work_size[0] = r.index->width;
        screen.work_size[1] = r.index->height;
    }
    // Without an index image, the view is sized from the work size here, before the index buffer
    // is rendered from it.
    Shade_camera_basis_compute(view, r.index);
    for (int i = 0; Shade_engine.states && i < Shade_engine.states->count; ++i) {
        ShadeState* s = Shade_engine.states->states[i];
        Shade_vertex_order_free(s->order);
        s->order = Shade_vertex_order_new(100);
    }
    // In low-memory mode, the index buffer is written to a private file and read back a few rows
    // at a time instead of being kept in memory.
    if (Shade_scene.options.lowmem && !files.low_memory_make()) {
        Shade_error("Shade: can't create file '%s\n", "/tmp/yshade.XXXXXX");
        pass_free(&files);
        return 0;
    }
    Shade_engine_arrays_set(Shade_scene.triangles, Shade_scene.vertices);
    if (!index_name) {
        if (!files.low_memory.empty()) {
            const char* name = files.low_memory.c_str();
            if (!Shade_index_buffer_write(root, view, Shade_scene.triangles, Shade_scene.vertices, name)) {
                Shade_error("Shade: can't create file '%s\n", name);
                pass_free(&files);
                return 0;
            }
            r.index = Image_open_ppm(name, "r", rows_kept);
            if (!r.index) {
                Shade_error("Shade: can't open file '%s\n", name);
                pass_free(&files);
                return 0;
            }
        } else {
            r.index = Shade_index_buffer_render(root, view, Shade_scene.triangles, Shade_scene.vertices);
            if (!r.index) {
                Shade_error("Shade: can't create index-buffer\n");
                pass_free(&files);
                return 0;
            }
        }
    }
    // The window is closed only for an untiled pass, and only after the index buffer was rendered
    // from it.
    if (!tiled && r.close_view_window)
        ViewCloseWindow(view);
    if (!pass_images_make(rows_kept)) {
        pass_free(&files);
        return 0;
    }
    if (output_name && !Image_wopen(r.output, output_name)) {
        Shade_error("can't open file '%s'\n", output_name);
        pass_free(&files);
        return 0;
    }
    pass_prepare(first);
    pass_report();
    int result = Shade_shade_image(view, output_name);
    // A failing close of the output file fails the pass even when shading succeeded.
    if (output_name && !Image_close(r.output))
        result = 0;
    if (r.index_errors)
        Shade_error("Shade:triangle index errors: %d\n", r.index_errors);
    // pass_free runs before the destructor of files unlinks the low-memory file.
    pass_free(&files);
    return result;
}

void Shade_camera_basis_compute(GLKamera* view, Image* index)
{
    ShadeScreen& screen = Shade_scene.screen;
    ShadeCamera& camera = Shade_scene.camera;
    if (camera.flags)
        camera_turn(view);
    // Without an index, the view grows by filter_half on each side for the blur margins, e.g.
    // 640×480 with filter_half 3 becomes 646×486; the work size is then taken from the view.
    if (!index) {
        if (screen.work_size[0] > 0 && screen.work_size[1] > 0) {
            const int grow = Shade_scene.focus.on ? 2 * Shade_scene.focus.filter_half : 0;
            ViewSetSize(view, screen.work_size[0] + grow, screen.work_size[1] + grow);
        }
        screen.work_size[0] = view->width;
        screen.work_size[1] = view->height;
    }
    if (camera.aspect_given && camera.aspect > 0) {
        // "aspect 0" (a fresh camera) would divide the zoom by 0: not given.
        ViewSetZoom(view, camera.aspect);
        ViewSetPerspective(view, static_cast<int>(view->focal), view->aspect, camera.near_plane, view->far_clip);
    }
    if (camera.fov > 0) {
        // The field of view is capped at 179 degrees and passed in tenths, e.g. 60 becomes 600.
        const double fov = std::min(179.0, static_cast<double>(camera.fov));
        // The aspect of the whole picture: a tile is a part of it, and tiles
        // of a grid with unequal counts must still merge into it.
        const double tiles = std::max<int>(1, screen.tiles[0]) / static_cast<double>(std::max<int>(1, screen.tiles[1]));
        // Example: a 3×1 grid of tiles of 200×300 pixels gives 200/300·3 = 2.
        const double aspect =
            screen.work_size[1] > 0 ? static_cast<double>(screen.work_size[0]) / screen.work_size[1] * tiles : 1.0;
        ViewSetPerspective(view, static_cast<int>(fov * 10), aspect, camera.near_plane, view->far_clip);
    }
    ViewMatrix(view, Shade_scene.view_matrix);
    M4_copy(Shade_scene.projection, view->projection);
    // view_projection is projection times view; with several tiles, both it and the projection are
    // narrowed to the current tile.
    M4_mult(Shade_scene.view_projection, view->projection, Shade_scene.view_matrix);
    if (screen.tiles[0] > 1 || screen.tiles[1] > 1) {
        tile_narrow(Shade_scene.view_projection);
        tile_narrow(Shade_scene.projection);
    }
    ShadeRenderState& r = R();
    M4_invert(r.inverse_view, Shade_scene.view_matrix);
    M4_invert(r.inverse_projection, Shade_scene.projection);
    // turn is the transposed rotation part of the view matrix, which inverts it for an orthonormal
    // basis; ray_matrix combines it with the inverse projection.
    float turn[16];
    M4_copy(turn, M4_identity);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            turn[4 * i + j] = Shade_scene.view_matrix[4 * j + i];
    M4_mult(Shade_scene.ray_matrix, turn, r.inverse_projection);
}

int Shade_sample_table_build(int low, Image* index)
{
    // Any old table is dropped first; one sample or fewer per side, or no usable index image,
    // leaves no table and returns 0.
    Shade_sample_table_free(low);
    const int n = low ? Shade_scene.screen.low_samples : Shade_scene.screen.samples;
    if (n <= 1 || !index || index->width < 1 || index->height < 1)
        return 0;
    auto* t = static_cast<ShadeSampleTable*>(std::calloc(1, sizeof(ShadeSampleTable)));
    auto* e = static_cast<ShadeSampleEntry*>(std::calloc(static_cast<size_t>(n) * n, sizeof(ShadeSampleEntry)));
    if (!t || !e) {
        std::free(t);
        std::free(e);
        return 0;
    }
    // A pixel is 2/width wide in normalized coordinates. Example: width 400, n 4: px 0.005, step
    // 0.00125, offsets from −0.001875 to 0.001875, symmetric about the pixel centre, each with
    // weight 1/16.
    const double px = 2.0 / index->width, py = 2.0 / index->height;
    t->n = n;
    t->entries = e;
    t->step[0] = static_cast<float>(px / n);
    t->step[1] = static_cast<float>(py / n);
    t->jitter[0] = Shade_scene.screen.jitter * t->step[0];
    t->jitter[1] = Shade_scene.screen.jitter * t->step[1];
    t->mode = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            ShadeSampleEntry& s = e[i * n + j];
            s.offset[0] = static_cast<float>(t->step[0] * (i + 0.5) - px / 2);
            s.offset[1] = static_cast<float>(t->step[1] * (j + 0.5) - py / 2);
            s.weight = 1.0f / static_cast<float>(n * n);
        }
    (low ? R().low_samples : R().samples) = t;
    return 1;
}

void Shade_sample_table_free(int low)
{
    ShadeSampleTable*& t = low ? R().low_samples : R().samples;
    if (t) {
        std::free(t->entries);
        std::free(t);
    }
    t = nullptr;
}

int Shade_focus_tables_build(Image* index)
{
    // With focus off, the tables stay freed and 1 is returned.
    Shade_focus_tables_free();
    ShadeFocus& f = Shade_scene.focus;
    if (!f.on)
        return 1;
    // The width is forced odd and at least 3, so there is a centre cell: 4 becomes 5, 0 becomes 3;
    // the corrected width is stored back.
    const int w = std::max(3, f.filter_width | 1);
    f.filter_width = w;
    const int a = std::max(1, f.filter_half), b = w / 2;
    const size_t cells = static_cast<size_t>(w) * w;
    // The focus plane holds a row window of the index width, at least 7 rows deep, and never fewer
    // than one element.
    const size_t plane = index ? static_cast<size_t>(index->width) * std::max(w, 7) : 0;
    ShadeRenderState& r = R();
    r.blur = static_cast<float*>(std::calloc(cells, sizeof(float)));
    r.blur_work = static_cast<float*>(std::calloc(cells, sizeof(float)));
    r.focus_plane = static_cast<float*>(std::calloc(std::max<size_t>(plane, 1), sizeof(float)));
    // When any table cannot be allocated, focus is turned off for the scene and 0 is returned.
    if (!r.blur || !r.blur_work || !r.focus_plane) {
        Shade_focus_tables_free();
        f.on = 0;
        return 0;
    }
    // Each weight is the squared distance from the centre over filter_half², raised to the
    // aperture; e.g. width 5, filter_half 2, aperture 1 gives 2 at a corner and 0 at the centre.
    for (int k = 0; k < w; ++k)
        for (int j = 0; j < w; ++j)
            r.blur[k * w + j] = static_cast<float>(
                std::pow(((j - b) * (j - b) + (k - b) * (k - b)) / static_cast<double>(a * a), f.aperture));
    return 1;
}

void Shade_focus_tables_free()
{
    ShadeRenderState& r = R();
    std::free(r.blur);
    std::free(r.blur_work);
    std::free(r.focus_plane);
    r.blur = r.blur_work = r.focus_plane = nullptr;
}

void Shade_lum_buffers_make()
{
    each_light([](ShadeLight* l) { Shade_light_lum_buffers_make(l); });
}

void Shade_light_lum_buffers_make(ShadeLight* light)
{
    for (ShadeBufferFile* f = light->lum_files; f; f = f->next) {
        // Named lum files were loaded from disk and are skipped; the others are made from the
        // light at their stored size.
        if (f->name && f->name[0])
            continue;
        Image_free(f->image);
        f->image = Shade_lum_buffer_make(light, f->size[0], f->size[1]);
        if (!f->image)
            continue;
        Image* image = f->image;
        std::copy(image->box, image->box + 4, f->box);
        f->extents[0] = image->box[2] - image->box[0];
        f->extents[1] = image->box[3] - image->box[1];
        f->size[0] = image->width;
        f->size[1] = image->height;
        // The area factor is the area one pixel covers, scaled by factor: extents 4×2 over 100×50
        // pixels with factor 1 give 2·(4/100)/50 = 0.0016.
        f->area_factor = f->extents[1] * (f->extents[0] / image->width) / image->height * f->factor;
    }
}

int Shade_clipped_triangles_count(const ShadeTriangleList* triangles)
{
    int n = 0;
    // Counting starts at 1, because element 0 of the triangle list is not a triangle.
    for (int k = 1; triangles && k < triangles->count; ++k)
        n += (triangles->items[k].flags & SHADE_TRI_CLIPPED) ? 1 : 0;
    return n;
}
