#pragma once
// The renderer's one scene, held in process-wide state: the settings the
// scene language sets (camera, screen, focus, fog, output filter, options),
// the current render pass, and the lists of the scene (named and per-object
// surfaces, textures, patterns, scene and default lights, texture images,
// vertices and triangles).
//
// Shade_init starts a new scene: it frees every list of the previous one,
// makes fresh lists and gives every setting its default. A few values are
// kept across scenes (the message hooks, the report level, the user value,
// the low-memory flag, the camera direction, the focus filter width, the
// emission count and the shadow epsilons); they hold their start values
// until set. Shade_state_clear frees everything and returns the whole state
// to its start values, as in a fresh process.
//
// Pass masks are 16-bit sets of pass bits; mask 0 admits every pass.
#include "render/shade_images.h"
#include "render/shade_light.h"
#include "render/shade_model.h"
#include "render/shade_report.h"
#include "render/shade_surface.h"
#include "render/shade_texture.h"

#include <cstdint>
#include <ctime>

// Camera flags: what the scene gave.
enum : uint16_t {
    SHADE_CAMERA_GIVEN = 1, // eye, up or a shift
    SHADE_CAMERA_LOOKP = 2,
    SHADE_CAMERA_DIRECTION = 4,
};

struct ShadeGrid;
struct cro_object;

struct ShadeCamera {
    uint16_t flags;
    int16_t aspect_given;
    float eye[3];
    float lookp[3];
    float direction[3]; // kept across scenes
    float up[3];
    float shift_right;
    float shift_up;
    float aspect;
    float fov;
    float near_plane;
};

struct ShadeScreen {
    int size[2];        // -1: the size of the index image
    int work_size[2];   // the engine's copy
    int window[4];      // x0, x1, y0, y1; -1: the whole screen
    int work_window[4]; // the engine's copy, clamped
    int16_t tiles[2];
    int16_t tile[2]; // column and row being rendered
    int samples;
    int low_samples;
    float jitter;
    int field;     // render one video field only
    int field_odd; // 1 odd, 0 even
    int contrast[3];     // pre-shifted: red, green << 8, blue << 16
    int low_contrast[3];
    int16_t grid_on;
    int grid_size[2]; // -1: chosen from the triangle count
    float primitive_resolution; // never below 1
    float background[3];
    uint32_t background_packed; // red in the low byte
    ShadeTexture* background_texture; // owned
    ShadeTexture* foreground_texture; // owned
    int foreground_on;
    ShadeGrid* grid; // the screen grid of the pass being rendered, or null
    ShadeSurface* foreground_surface; // in the named surface list
};

struct ShadeFocus {
    int16_t on;
    int filter_width; // kept across scenes
    int filter_half;  // kept across scenes
    float distance;
    float half_depth;
    float aperture;
    float normal[3];
    float axis1[3];
    float axis2[3];
    int16_t normal_given;
};

struct ShadeFog {
    float color[3];
    float near_distance[3];
    float far_distance[3];
    float range[3]; // far minus near
    float exponent;
    float mist;
    float mist_exponent;
    int16_t on;
};

enum : int {
    SHADE_FILTER_NONE = 0,
    SHADE_FILTER_CUBIC = 1,
    SHADE_FILTER_GAMMA = 2,
    SHADE_FILTER_BIAS = 3,
    SHADE_FILTER_GAIN = 4,
};

// The output filter on every colour channel; each kind keeps its values.
struct ShadeFilter {
    int type;
    float cubic[3]; // c3, c2, c1: the channel becomes ((c3 x + c2) x + c1) x
    float gamma;    // 1 / g
    float bias;
    float gain;     // 1 - g
};

struct ShadeOptions {
    float light_factor;
    float hemis_factor; // 1 - x
    float ambient[3];
    int16_t emission_on;
    int16_t emission_count; // kept across scenes
    int transp_mode;        // 2, 0 after "notransp"
    int invtransp;
    int textures_on;
    int shadows_on;
    int microscope_on;
    float microscope;
    int shadow_transp;
    int shadow_objects; // inside a shadow-object bracket
    int mproc;          // recorded only: the renderer runs on one thread
    int lowmem;         // kept across scenes
    int16_t verbose;    // kept across scenes: 0 quiet, 1 timing, 2 buffer loading
    int16_t user_value; // kept across scenes
    float local_time;
    char* environment;  // owned; null: "default"
    time_t start_time[2];
    int16_t model_mark; // set when Shade_init takes the start time; cleared by a render
    float shadow_epsilon;        // kept across scenes
    float shadow_buffer_epsilon; // kept across scenes
};

struct ShadeScene {
    int16_t pass_count;
    int16_t pass;
    uint16_t pass_bit; // 1 << pass, kept by Shade_pass_set
    ShadeCamera camera;
    ShadeScreen screen;
    ShadeFocus focus;
    ShadeFog fog;
    ShadeFilter filter;
    ShadeOptions options;
    ShadeSurfaceList* surfaces;          // named, sorted by name
    ShadeSurfaceList* object_surfaces;   // made from node materials ("GL")
    ShadeSurfaceList* material_surfaces; // made from the material table; optional
    ShadeTextureList* textures;
    ShadePatternList* patterns;
    ShadeLightList* lights;
    ShadeLightList* deflights;
    ShadeImageList* images;
    ShadeVertexList* vertices;
    ShadeTriangleList* triangles;
    ShadeSurface* current_surface; // given to the next triangle of a scene text
    ShadeTexture* current_texture;
    int clipped_triangles;
    cro_object* root; // the tree the scene was last prepared from; not owned
    // The renderer's camera (view) matrix: rows, points as row vectors.
    // Set from a view when a scene is prepared or rendered and kept across
    // scenes; all zero until then (no camera).
    float view_matrix[16];
    // The render's projection and the view matrix followed by it (both
    // narrowed to the tile being rendered); set by the render pass.
    float projection[16];
    float view_projection[16];
    // Eye rays: a screen point (x, y, -1) taken through it (with the
    // division by w) gives the ray's direction in scene space.
    float ray_matrix[16];
};

extern ShadeScene Shade_scene;

// ---- scene ----
// 1, or 0 when a list cannot be made (the lists made before stay).
int Shade_init();
void Shade_state_clear();
// Frees every list of the scene (the model lists and the material
// surfaces aside) and clears the pointers into them.
void Shade_scene_lists_free();
// The named and per-object surface lists, texture, pattern, scene-light,
// default-light and image lists, in this order; 0 at the first that cannot
// be made.
int Shade_scene_lists_new();

// ---- passes ----
void Shade_pass_set(int n); // also the formula variable "pass"
unsigned Shade_pass_bit(int n); // 1 << n, n taken modulo 32
int Shade_pass_mask_match(unsigned mask, int pass);
// A point of the current tile in [-1, 1]^2 to whole-screen texture
// coordinates in [0, 1]: out = (u, v, 0).
void Shade_screen_to_unit(float x, float y, float* out);

// ---- camera ----
void Shade_eye_set(float x, float y, float z);
void Shade_lookp_set(float x, float y, float z);
void Shade_direction_set(float x, float y, float z);
void Shade_up_set(float x, float y, float z);
void Shade_shiftright_set(float s);
void Shade_shiftup_set(float s);
void Shade_fov_set(float f);
void Shade_near_set(float d);
void Shade_aspect_set(float a);
void Shade_camera_flags_clear(int on); // clears them when given 0

// ---- screen ----
void Shade_screen_size_set(int width, int height);
void Shade_window_set(int x0, int x1, int y0, int y1);
void Shade_tiles_set(int nx, int ny);
void Shade_sample_set(int n);
void Shade_lowsample_set(int n);
void Shade_field_set(int on);
void Shade_field_odd_set(int odd);
void Shade_field_parity_set(int n); // odd field when n is odd
void Shade_contrast_set(float r, float g, float b);
void Shade_lowcontrast_set(float r, float g, float b);
void Shade_grid_size_set(int nx, int ny); // also turns the grid on
void Shade_background_set(float r, float g, float b);
void Shade_background_texture_set(ShadeTexture* texture); // frees the one before
void Shade_foreground_texture_set(ShadeTexture* texture); // null is ignored
int Shade_texturedir_set(const char* dir);

// ---- fog ----
void Shade_fog_set(float r, float g, float b);
void Shade_fog_near_set(float x, float y, float z);
void Shade_fog_far_set(float x, float y, float z);
void Shade_fog_exponent_set(float e);
void Shade_fog_mist_set(float m);
void Shade_fog_mistexp_set(float e);

// ---- output filter ----
void Shade_filter_hermite_set(float a, float b); // slopes at 0 and 1
void Shade_filter_gamma_set(float g);
void Shade_filter_bias_set(float b);
void Shade_filter_gain_set(float g);

// ---- options ----
void Shade_lightfactor_set(float f);
void Shade_hemisfactor_set(float f);
void Shade_transp_mode_set(int on);
void Shade_invtransp_set(int on);
void Shade_texture_enable_set(int on);
void Shade_shadow_enable_set(int on);
void Shade_verbose_set(int level);
void Shade_lowmem_set(int on);
void Shade_env_select(const char* name); // null clears

// ---- the scene's lists ----
ShadeTextureList* Shade_texturelist_alloc();
ShadePatternList* Shade_patternlist_alloc();
// A new scene light or default light; null when the list cannot grow.
ShadeLight* Shade_light_add();
ShadeLight* Shade_deflight_add();
void Shade_lights_clear();
void Shade_deflights_clear();
void Shade_surfaces_clear(); // named and per-object lists
void Shade_textures_free();  // texture list, background and foreground
void Shade_patternlist_free();
void Shade_images_clear();   // image list and the texture search path
// What a triangle of a scene text or a primitive takes from the scene as
// it is read: the current surface and texture, user value and local time,
// and the shadow-object mark inside a "shadowobj" bracket.
void Shade_triangle_current_take(ShadeTriangle* t);
// Points each used-light entry of the named surfaces at the default light
// of that name (or none).
void Shade_surfaces_resolve_lights();
