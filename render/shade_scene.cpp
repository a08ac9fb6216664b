/*
 * Holds the renderer's single scene in Shade_scene and the setters that write the scene language's
 * settings straight into it. Shade_init frees the previous scene's lists, makes new ones, adds the
 * "Default" and "foreground" surfaces, then gives each settings group its defaults.
 * Shade_state_clear also frees the model lists and material surfaces, then overwrites the whole
 * struct with its start value. Background and foreground textures may also sit in the texture
 * list, so they are freed only when the list does not hold them. The fog setters keep range equal
 * to far minus near.
 */
#include "render/shade_scene.h"

#include "image/texture_path.h"
#include "render/noise.h"
#include "render/shade_value.h"
#include "runtime/formula.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// A fresh process: every field zero but the shadow epsilons, which belong
// to the lights of every scene and are not reset by Shade_init.
constexpr ShadeScene scene_start()
{
    // Value-initialisation zeroes every field, pointers included; being constexpr, this lets
    // Shade_scene be constant-initialised, so these values hold before any dynamic initialiser
    // runs.
    ShadeScene s{};
    s.options.shadow_epsilon = 0.00005f;
    s.options.shadow_buffer_epsilon = 0.02f;
    return s;
}

inline void set3(float* c, float r, float g, float b)
{
    c[0] = r;
    c[1] = g;
    c[2] = b;
}

// truncate(v * 255) of a colour setting, kept inside int; NaN gives 0.
int scaled_int(float v)
{
    return Shade_trunc_int(static_cast<double>(v) * 255.0);
}

// One channel of a packed colour word: truncate(v * 255) within 0..255,
// so that no channel spills into the next.
uint32_t channel_byte(float v)
{
    const int c = scaled_int(v);
    // Example: 1.2 scales to 306 and is clamped to 255; -0.1 scales to -25 and becomes 0.
    return static_cast<uint32_t>(c < 0 ? 0 : (c > 255 ? 255 : c));
}

// No clamp here, unlike channel_byte. Example defaults (0.125, 0.1, 0.2) store 31, 25 << 8 = 6400
// and 51 << 16 = 3342336.
void contrast_store(int* contrast, float r, float g, float b)
{
    contrast[0] = scaled_int(r);
    // The shift is done on unsigned so that a negative or large value is not shifted as a signed
    // int.
    contrast[1] = static_cast<int>(static_cast<unsigned>(scaled_int(g)) << 8);
    contrast[2] = static_cast<int>(static_cast<unsigned>(scaled_int(b)) << 16);
}

void fog_range()
{
    ShadeFog& f = Shade_scene.fog;
    // Called from both the near and far setters. fog_defaults sets near before far, so the far
    // setter's call leaves range at 10 on every axis.
    for (int a = 0; a < 3; ++a)
        f.range[a] = f.far_distance[a] - f.near_distance[a];
}

// The background and foreground textures may also stand in the texture
// list, which owns them then.
bool texture_listed(const ShadeTexture* t)
{
    const ShadeTextureList* list = Shade_scene.textures;
    // Compares pointers only; a null list holds nothing.
    for (int i = 0; list && i < list->count; ++i)
        if (list->items[i] == t)
            return true;
    return false;
}

// Frees a background or foreground texture that the texture list does not own.
void texture_unlisted_free(ShadeTexture* t)
{
    if (!texture_listed(t))
        Shade_texture_free(t);
}

ShadeSurface* surface_make(const char* name)
{
    return Shade_surface_new(Shade_scene.surfaces, name);
}

} // namespace

// The three pointers cleared at the end point into the lists freed above and would dangle
// otherwise.
void Shade_scene_lists_free()
{
    Shade_lights_clear();
    Shade_deflights_clear();
    Shade_surfaces_clear();
    Shade_textures_free();
    Shade_patternlist_free();
    Shade_images_clear();
    Shade_scene.screen.foreground_surface = nullptr;
    Shade_scene.current_surface = nullptr;
    Shade_scene.current_texture = nullptr;
}

int Shade_scene_lists_new()
{
    ShadeScene& s = Shade_scene;
    // The chain stops at the first failure, and the failing field is left null. After
    // Shade_scene_lists_free, the fields not yet reached are null as well.
    return (s.surfaces = Shade_surface_list_new()) && (s.object_surfaces = Shade_surface_list_new()) &&
           (s.textures = Shade_texturelist_alloc()) && (s.patterns = Shade_patternlist_alloc()) &&
           (s.lights = Shade_lightlist_alloc()) && (s.deflights = Shade_lightlist_alloc()) &&
           (s.images = Shade_image_list_new());
}

namespace {

void surfaces_make()
{
    // A failed surface is reported, but Shade_init still returns 1.
    if (ShadeSurface* d = surface_make("Default")) {
        Shade_surface_ambient_set(d, 0.1f, 0.1f, 0.1f);
        Shade_surface_diffuse_set(d, 0.7f, 0.7f, 0.7f);
    } else {
        Shade_error("can't create default surface\n");
    }
    // Full ambient and full transparency.
    if (ShadeSurface* f = surface_make("foreground")) {
        Shade_surface_ambient_set(f, 1.0f, 1.0f, 1.0f);
        Shade_surface_transp_set(f, 1.0f, 1.0f, 1.0f);
        Shade_scene.screen.foreground_surface = f;
    } else {
        Shade_error("can't create foreground surface\n");
    }
}

void camera_defaults()
{
    // Each of these setters ORs in SHADE_CAMERA_GIVEN, and the aspect setter sets aspect_given.
    // Both are reset after the calls, so they must stay last. The direction is not touched.
    Shade_eye_set(0.0f, -20.0f, 0.0f);
    Shade_lookp_set(0.0f, 0.0f, 0.0f);
    Shade_up_set(0.0f, 0.0f, 1.0f);
    Shade_shiftright_set(0.0f);
    Shade_shiftup_set(0.0f);
    Shade_aspect_set(1.0f);
    Shade_fov_set(0.0f);
    Shade_near_set(0.01f);
    Shade_scene.camera.flags = 0;
    Shade_scene.camera.aspect_given = 0;
}

void screen_defaults()
{
    ShadeScreen& s = Shade_scene.screen;
    // -1 sizes and windows stand for the whole index image.
    Shade_screen_size_set(-1, -1);
    Shade_window_set(-1, -1, -1, -1);
    Shade_tiles_set(1, 1);
    Shade_sample_set(1);
    Shade_lowsample_set(0);
    s.jitter = 0.25f;
    Shade_field_set(0);
    Shade_field_odd_set(1);
    Shade_contrast_set(0.125f, 0.1f, 0.2f);
    Shade_lowcontrast_set(0.15f, 0.2f, 0.5f);
    // Grid_size_set also sets grid_on, so the default grid is on, with its size chosen from the
    // triangle count.
    Shade_grid_size_set(-1, -1);
    s.primitive_resolution = 5.0f;
    Shade_background_set(0.0f, 0.0f, 0.0f);
    // The textures were already freed by Shade_scene_lists_free in Shade_init, so they are only
    // dropped here.
    s.background_texture = nullptr;
    s.foreground_texture = nullptr;
    s.foreground_on = 0;
}

void focus_defaults()
{
    ShadeFocus& f = Shade_scene.focus;
    f.on = 0;
    f.distance = 0.0f;
    f.half_depth = 3.0f;
    f.aperture = 1.0f;
    set3(f.normal, 0.0f, 1.0f, 0.0f);
    set3(f.axis1, 1.0f, 0.0f, 0.0f);
    set3(f.axis2, 0.0f, 0.0f, 1.0f);
    f.normal_given = 0;
}

void fog_defaults()
{
    // Every fog setter turns fog on, so on is reset only after all of them.
    Shade_fog_set(0.0f, 0.0f, 0.0f);
    Shade_fog_near_set(0.0f, 0.0f, 0.0f);
    Shade_fog_far_set(10.0f, 10.0f, 10.0f);
    Shade_fog_exponent_set(2.0f);
    Shade_fog_mist_set(0.0f);
    Shade_fog_mistexp_set(1.0f);
    Shade_scene.fog.on = 0;
}

void option_defaults()
{
    ShadeOptions& o = Shade_scene.options;
    // User value, verbose level, low-memory flag and emission count are left as they were.
    Shade_lightfactor_set(1.0f);
    o.hemis_factor = 1.0f;
    set3(o.ambient, 1.0f, 1.0f, 1.0f);
    o.emission_on = 0;
    Shade_transp_mode_set(1);
    Shade_invtransp_set(0);
    Shade_texture_enable_set(1);
    Shade_shadow_enable_set(1);
    o.microscope_on = 0;
    o.shadow_transp = 0;
    o.shadow_objects = 0;
    o.mproc = 1;
    // Each new scene starts from the current SF_time.
    o.local_time = static_cast<float>(SF_time);
    // Frees any previous environment string, leaving null for "default".
    Shade_env_select(nullptr);
}

} // namespace

// Constant-initialised from scene_start, so it is valid before any other static initialiser runs.
constinit ShadeScene Shade_scene = scene_start();

// ---- scene ----

int Shade_init()
{
    // If the lists cannot be made, 0 is returned with the time, model mark and noise already set
    // and none of the defaults applied.
    Shade_model_lists_reset();
    Shade_scene.options.start_time[0] = std::time(nullptr);
    Shade_scene.options.start_time[1] = std::time(nullptr);
    Shade_scene.options.model_mark = 1;
    Shade_scene_lists_free();
    Noise_init();
    if (!Shade_scene_lists_new())
        return 0;
    Shade_scene.screen.background_texture = nullptr;
    Shade_scene.screen.foreground_texture = nullptr;
    Shade_scene.screen.foreground_on = 0;
    surfaces_make();
    // pass_bit becomes 0 here, not Shade_pass_bit(0), which is 1.
    Shade_scene.pass_count = 0;
    Shade_scene.pass = 0;
    Shade_scene.pass_bit = 0;
    SF_pass = 0.0;
    camera_defaults();
    screen_defaults();
    focus_defaults();
    fog_defaults();
    Shade_scene.filter.type = SHADE_FILTER_NONE;
    option_defaults();
    return 1;
}

void Shade_state_clear()
{
    // Frees the material surfaces, vertices and triangles, which Shade_scene_lists_free leaves
    // alone. The environment string is also freed before the struct is overwritten, since the
    // overwrite would lose the pointer. Every "kept across scenes" value except the shadow
    // epsilons returns to zero.
    Shade_scene_lists_free();
    Shade_surface_list_free(Shade_scene.material_surfaces);
    Shade_vertexlist_free(Shade_scene.vertices);
    Shade_trianglelist_free(Shade_scene.triangles);
    Shade_env_select(nullptr);
    Shade_scene = scene_start();
    Shade_printers_reset();
}

// ---- passes ----

void Shade_pass_set(int n)
{
    // pass_bit is 16 bits wide, so passes 16 to 31 store 0: for n = 17, 1 << 17 truncates to 0.
    Shade_scene.pass = static_cast<int16_t>(n);
    SF_pass = n;
    Shade_scene.pass_bit = static_cast<uint16_t>(Shade_pass_bit(n));
}

unsigned Shade_pass_bit(int n)
{
    // Masking keeps the shift defined. n = 33 gives 1 << 1 = 2, and n = -1 gives 1 << 31.
    return 1u << (static_cast<unsigned>(n) & 31u);
}

int Shade_pass_mask_match(unsigned mask, int pass)
{
    // Example: mask 0b100 and pass 3 give 0b1000 & 0b100 = 0, so no match. Mask 0 or pass 0 always
    // matches.
    return (mask == 0 || pass == 0 || (mask & Shade_pass_bit(pass))) ? 1 : 0;
}

void Shade_screen_to_unit(float x, float y, float* out)
{
    const ShadeScreen& s = Shade_scene.screen;
    // Maps the tile's [-1, 1] onto its share of the whole screen. With 2 tiles across and tile 1,
    // x = -1 becomes 0 and x = 1 becomes 1, so u runs from 0.5 to 1.
    if (s.tiles[0] > 1 || s.tiles[1] > 1) {
        x = (x + 1.0f + 2.0f * s.tile[0]) / s.tiles[0] - 1.0f;
        y = (y + 1.0f + 2.0f * s.tile[1]) / s.tiles[1] - 1.0f;
    }
    out[0] = (x + 1.0f) * 0.5f;
    out[1] = (y + 1.0f) * 0.5f;
    out[2] = 0.0f;
}

// ---- camera ----

void Shade_eye_set(float x, float y, float z)
{
    set3(Shade_scene.camera.eye, x, y, z);
    Shade_scene.camera.flags |= SHADE_CAMERA_GIVEN;
}

void Shade_lookp_set(float x, float y, float z)
{
    set3(Shade_scene.camera.lookp, x, y, z);
    Shade_scene.camera.flags |= SHADE_CAMERA_GIVEN | SHADE_CAMERA_LOOKP;
}

void Shade_direction_set(float x, float y, float z)
{
    set3(Shade_scene.camera.direction, x, y, z);
    Shade_scene.camera.flags |= SHADE_CAMERA_GIVEN | SHADE_CAMERA_DIRECTION;
}

void Shade_up_set(float x, float y, float z)
{
    set3(Shade_scene.camera.up, x, y, z);
    Shade_scene.camera.flags |= SHADE_CAMERA_GIVEN;
}

void Shade_shiftright_set(float s)
{
    Shade_scene.camera.shift_right = s;
    Shade_scene.camera.flags |= SHADE_CAMERA_GIVEN;
}

void Shade_shiftup_set(float s)
{
    Shade_scene.camera.shift_up = s;
    Shade_scene.camera.flags |= SHADE_CAMERA_GIVEN;
}

void Shade_fov_set(float f)
{
    Shade_scene.camera.fov = f;
}

void Shade_near_set(float d)
{
    Shade_scene.camera.near_plane = d;
}

void Shade_aspect_set(float a)
{
    Shade_scene.camera.aspect = a;
    Shade_scene.camera.aspect_given = 1;
}

void Shade_camera_flags_clear(int on)
{
    // Any non-zero argument leaves the flags alone.
    if (on == 0)
        Shade_scene.camera.flags = 0;
}

// ---- screen ----

void Shade_screen_size_set(int width, int height)
{
    ShadeScreen& s = Shade_scene.screen;
    // The engine's working copy starts equal to the given size.
    s.size[0] = s.work_size[0] = width;
    s.size[1] = s.work_size[1] = height;
}

void Shade_window_set(int x0, int x1, int y0, int y1)
{
    ShadeScreen& s = Shade_scene.screen;
    const int w[4] = {x0, x1, y0, y1};
    std::memcpy(s.window, w, sizeof w);
    std::memcpy(s.work_window, w, sizeof w);
}

void Shade_tiles_set(int nx, int ny)
{
    Shade_scene.screen.tiles[0] = static_cast<int16_t>(nx);
    Shade_scene.screen.tiles[1] = static_cast<int16_t>(ny);
}

void Shade_sample_set(int n)
{
    Shade_scene.screen.samples = n;
}

void Shade_lowsample_set(int n)
{
    Shade_scene.screen.low_samples = n;
}

void Shade_field_set(int on)
{
    Shade_scene.screen.field = on;
}

void Shade_field_odd_set(int odd)
{
    Shade_scene.screen.field_odd = odd;
}

void Shade_field_parity_set(int n)
{
    Shade_scene.screen.field_odd = (n & 1) ? 1 : 0;
}

void Shade_contrast_set(float r, float g, float b)
{
    contrast_store(Shade_scene.screen.contrast, r, g, b);
}

void Shade_lowcontrast_set(float r, float g, float b)
{
    contrast_store(Shade_scene.screen.low_contrast, r, g, b);
}

void Shade_grid_size_set(int nx, int ny)
{
    Shade_scene.screen.grid_size[0] = nx;
    Shade_scene.screen.grid_size[1] = ny;
    Shade_scene.screen.grid_on = 1;
}

void Shade_background_set(float r, float g, float b)
{
    ShadeScreen& s = Shade_scene.screen;
    set3(s.background, r, g, b);
    // Example: (1, 0.5, 0) packs 255 + (127 << 8) = 32767.
    s.background_packed = channel_byte(r) + (channel_byte(g) << 8) + (channel_byte(b) << 16);
}

void Shade_background_texture_set(ShadeTexture* texture)
{
    ShadeScreen& s = Shade_scene.screen;
    // The old texture is kept when it is the one being set or is shared with the foreground.
    // texture_unlisted_free also keeps it when the texture list owns it.
    if (s.background_texture != texture && s.background_texture != s.foreground_texture)
        texture_unlisted_free(s.background_texture);
    s.background_texture = texture;
}

void Shade_foreground_texture_set(ShadeTexture* texture)
{
    // A null texture leaves foreground_on unchanged.
    if (!texture)
        return;
    Shade_scene.screen.foreground_texture = texture;
    Shade_scene.screen.foreground_on = 1;
}

int Shade_texturedir_set(const char* dir)
{
    return TexturePath_add(dir);
}

// ---- fog ----

void Shade_fog_set(float r, float g, float b)
{
    set3(Shade_scene.fog.color, r, g, b);
    // Each fog setter turns fog on, even the one that sets colour alone.
    Shade_scene.fog.on = 1;
}

void Shade_fog_near_set(float x, float y, float z)
{
    set3(Shade_scene.fog.near_distance, x, y, z);
    fog_range();
    Shade_scene.fog.on = 1;
}

void Shade_fog_far_set(float x, float y, float z)
{
    set3(Shade_scene.fog.far_distance, x, y, z);
    fog_range();
    Shade_scene.fog.on = 1;
}

void Shade_fog_exponent_set(float e)
{
    Shade_scene.fog.exponent = e;
    Shade_scene.fog.on = 1;
}

void Shade_fog_mist_set(float m)
{
    Shade_scene.fog.mist = m;
    Shade_scene.fog.on = 1;
}

void Shade_fog_mistexp_set(float e)
{
    Shade_scene.fog.mist_exponent = e;
    Shade_scene.fog.on = 1;
}

// ---- output filter ----

void Shade_filter_hermite_set(float a, float b)
{
    ShadeFilter& f = Shade_scene.filter;
    // This gives c3 = a + b - 2, c2 = 3 - 2a - b and c1 = a, so f(0) = 0, f(1) = 1, f'(0) = a and
    // f'(1) = b. Example: a = b = 1 gives 0, 0, 1, which is the identity.
    f.type = SHADE_FILTER_CUBIC;
    f.cubic[0] = a + b - 2.0f;
    f.cubic[1] = 1.0f - a - f.cubic[0];
    f.cubic[2] = a;
}

void Shade_filter_gamma_set(float g)
{
    Shade_scene.filter.type = SHADE_FILTER_GAMMA;
    // Stores the reciprocal: g = 2.2 keeps about 0.4545.
    Shade_scene.filter.gamma = 1.0f / g;
}

void Shade_filter_bias_set(float b)
{
    Shade_scene.filter.type = SHADE_FILTER_BIAS;
    Shade_scene.filter.bias = b;
}

void Shade_filter_gain_set(float g)
{
    Shade_scene.filter.type = SHADE_FILTER_GAIN;
    // Gain and hemis factor are both stored as one minus the given value.
    Shade_scene.filter.gain = 1.0f - g;
}

// ---- options ----

void Shade_lightfactor_set(float f)
{
    Shade_scene.options.light_factor = f;
}

void Shade_hemisfactor_set(float f)
{
    Shade_scene.options.hemis_factor = 1.0f - f;
}

void Shade_transp_mode_set(int on)
{
    Shade_scene.options.transp_mode = on ? 2 : 0;
}

void Shade_invtransp_set(int on)
{
    Shade_scene.options.invtransp = on;
}

void Shade_texture_enable_set(int on)
{
    Shade_scene.options.textures_on = on;
}

void Shade_shadow_enable_set(int on)
{
    Shade_scene.options.shadows_on = on;
}

void Shade_verbose_set(int level)
{
    Shade_scene.options.verbose = static_cast<int16_t>(level);
}

void Shade_lowmem_set(int on)
{
    Shade_scene.options.lowmem = on;
}

void Shade_env_select(const char* name)
{
    // The name is copied before the old string is freed, so passing the current environment string
    // itself still works. If the copy fails, the old value stays.
    char* copy = name ? strdup(name) : nullptr;
    if (name && !copy)
        return;
    std::free(Shade_scene.options.environment);
    Shade_scene.options.environment = copy;
}

// ---- the scene's lists ----

ShadeTextureList* Shade_texturelist_alloc()
{
    return Shade_list_alloc<ShadeTexture*>();
}

ShadePatternList* Shade_patternlist_alloc()
{
    return Shade_list_alloc<ShadePattern*>();
}

ShadeLight* Shade_light_add()
{
    return Shade_light_list_add(Shade_scene.lights);
}

ShadeLight* Shade_deflight_add()
{
    return Shade_light_list_add(Shade_scene.deflights);
}

void Shade_lights_clear()
{
    // The pointer is nulled so that later clears or lookups do not reach freed memory.
    Shade_light_list_free(Shade_scene.lights);
    Shade_scene.lights = nullptr;
}

void Shade_deflights_clear()
{
    Shade_light_list_free(Shade_scene.deflights);
    Shade_scene.deflights = nullptr;
}

void Shade_surfaces_clear()
{
    // The foreground and current surfaces point into these lists, so they are dropped with them.
    Shade_surface_list_free(Shade_scene.surfaces);
    Shade_surface_list_free(Shade_scene.object_surfaces);
    Shade_scene.surfaces = nullptr;
    Shade_scene.object_surfaces = nullptr;
    Shade_scene.screen.foreground_surface = nullptr;
    Shade_scene.current_surface = nullptr;
}

void Shade_textures_free()
{
    ShadeScreen& s = Shade_scene.screen;
    // A texture shared by background and foreground is freed once. The texture list is freed only
    // afterwards, because texture_listed searches it.
    texture_unlisted_free(s.background_texture);
    if (s.foreground_texture != s.background_texture)
        texture_unlisted_free(s.foreground_texture);
    Shade_texture_list_free(Shade_scene.textures);
    Shade_scene.textures = nullptr;
    s.background_texture = nullptr;
    s.foreground_texture = nullptr;
    Shade_scene.current_texture = nullptr;
}

void Shade_patternlist_free()
{
    Shade_pattern_list_free(Shade_scene.patterns);
    Shade_scene.patterns = nullptr;
}

void Shade_images_clear()
{
    Shade_image_list_free(Shade_scene.images);
    Shade_scene.images = nullptr;
    TexturePath_clear();
}

void Shade_surfaces_resolve_lights()
{
    const ShadeSurfaceList* list = Shade_scene.surfaces;
    // Names are looked up among the default lights, not the scene lights; an unknown name gives a
    // null light.
    for (int i = 0; list && i < list->count; ++i)
        for (ShadeLightRef* ref = list->items[i]->used_lights; ref; ref = ref->next)
            ref->light = Shade_light_find(Shade_scene.deflights, ref->name);
}

void Shade_triangle_current_take(ShadeTriangle* t)
{
    // Inside a shadow-object bracket, the mark is added to the triangle's existing flags.
    if (Shade_scene.options.shadow_objects)
        t->flags = static_cast<uint16_t>(t->flags | SHADE_TRI_SHADOW_OBJECT);
    t->user_value = static_cast<uint16_t>(Shade_scene.options.user_value);
    t->local_time = Shade_scene.options.local_time;
    t->surface = Shade_scene.current_surface;
    t->texture = Shade_scene.current_texture;
}
