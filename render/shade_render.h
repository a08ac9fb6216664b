#pragma once
// The renderer's entry: every pass of the scene held in the renderer's
// state rendered into image files, each pass as a grid of tiles merged into
// its output, each tile from an index image (render/shade_raster.h or a
// file) shaded row by row (render/shade_scanline.h). Also the view's camera
// set up for a pass, the sample and focus tables, and the saved luminance
// and shadow buffers loaded for the lights.
//
// Nothing in the modeller starts a render; it runs on the calling thread.
// Messages go to the renderer's hooks (render/shade_report.h); a few
// buffer-loading failures go to the standard output (report/).
#include "render/shade_light.h"
#include "render/shade_model.h"

#include <cstdint>
#include <ctime>

struct GLKamera;
struct Image;
struct cro_object;

// Sub-pixel offsets (normalised screen units) and weights of a sampling
// setting ("sample" or "lowsample"), n x n entries.
struct ShadeSampleEntry {
    float offset[2];
    float weight;
};

struct ShadeSampleTable {
    int n;
    float jitter[2]; // jitter steps in x and y
    float step[2];
    int mode; // 1 Gaussian weights, else equal
    ShadeSampleEntry* entries;
};

// The driver's and the pass's process-wide state.
struct ShadeRenderState {
    int16_t close_view_window; // set by Shade_render_view
    time_t start_time;
    time_t model_time;    // from Shade_init to the start of the render
    time_t pass_start;
    GLKamera* view;       // of the render in progress
    Image* index;         // the pass's index image
    Image* shaded;        // the shaded picture
    Image* output;        // the one written (the shaded one unless focus blurs it)
    ShadeSampleTable* samples;
    ShadeSampleTable* low_samples;
    float* blur;          // focus blur weights, filter width squared
    float* blur_work;
    float* focus_plane;   // focus value per pixel of the kept rows
    int index_errors;     // index pixels naming no triangle
    float inverse_view[16];
    float inverse_projection[16];
};

extern ShadeRenderState Shade_render_state;

// ---- the driver ----
// 1 when every pass succeeded. An output name's kind (PPM, CAZ, CAZN, ZBF,
// SGI rgb) decides the file format; no name renders without writing. A
// scene whose triangles name no vertex, or with a pass count below 0, is
// not rendered: 0 after a message.
int Shade_render(cro_object* root, GLKamera* view, const char* index_name, const char* output_name);
// The same with the view's window hidden while the pass runs.
int Shade_render_view(cro_object* root, GLKamera* view, const char* index_name, const char* output_name);
void Shade_parallel_count_update();
void Shade_parallel_finish();
void Shade_print_time();
void Shade_lum_buffers_load();
int Shade_lum_buffer_load(ShadeBufferFile* entry, ShadeLight* light);
void Shade_shadow_buffers_load();
int Shade_shadow_buffer_load(ShadeShadowFile* entry, ShadeLight* light);

// ---- tiles and the pass ----
int Shade_render_tiles(cro_object* root, GLKamera* view, const char* index_name, const char* output_name);
int Shade_render_pass(cro_object* root, GLKamera* view, const char* index_name, const char* output_name, int tiled,
                      int first);
// The view turned to the scene's camera, its size and projection set, and
// the renderer's matrices (view, view-projection, projection, their
// inverses, the ray matrix) taken from it for the current tile.
void Shade_camera_basis_compute(GLKamera* view, Image* index);
// 0 when the setting's count is at most 1 or memory runs out (no table).
int Shade_sample_table_build(int low, Image* index);
void Shade_sample_table_free(int low);
// 1 when focus is off or the tables were built; a failed allocation turns
// focus off and returns 0.
int Shade_focus_tables_build(Image* index);
void Shade_focus_tables_free();
void Shade_lum_buffers_make();
void Shade_light_lum_buffers_make(ShadeLight* light);
int Shade_clipped_triangles_count(const ShadeTriangleList* triangles);
