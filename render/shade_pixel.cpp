/*
 * Shades one screen sample of the renderer into a packed pixel word. Shade_pixel_shade maps the
 * pixel to [-1, 1] screen coordinates and builds the eye ray. Shade_sample_shade then shades the
 * hit surface, walks transparent layers or falls back to the background, and the foreground,
 * output filter and packing follow. Shade_surface_shade runs a fixed sequence on one ShadeState:
 * hit point and normal, shadow origins, bump textures, ambient terms, copied surface colours,
 * channel textures, lights or the microscope term, emitted vertex light, diffuse shaping and the
 * sum, then luminous light files and fog. Later steps read state fields that earlier ones wrote,
 * and most of them read the global Shade_scene options.
 */
#include "render/shade_pixel.h"

#include "image/image.h"
#include "render/shade_emission.h"
#include "render/shade_light.h"
#include "render/shade_scene.h"
#include "render/shade_scene_setup.h"
#include "render/shade_shadow.h"
#include "render/shade_state.h"
#include "render/shade_surface.h"
#include "render/shade_texture_eval.h"
#include "render/shade_transparency.h"
#include "runtime/matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One 8-bit step. It is the unpacking scale and the level above which a transparency channel
// counts as see-through.
constexpr double kByte = 1.0 / 255.0;

// base^e, with a base the shading treats as 0 below 1e-5 giving 0 (no
// power or logarithm of 0 or of a tiny base).
double power(double base, double e)
{
    return std::fabs(base) < 1e-5 ? 0.0 : std::pow(base, e);
}

// The exponent that sends 0.5 to b: for b = 0.25 it is log 0.25 / log 0.5 = 2, and 0.5^2 = 0.25.
double bias_exponent(double b)
{
    return std::log(b) / std::log(0.5);
}

double dot3(const float* a, const float* b)
{
    return static_cast<double>(a[0]) * b[0] + static_cast<double>(a[1]) * b[1] + static_cast<double>(a[2]) * b[2];
}

void clamp01(float* c)
{
    for (int i = 0; i < 3; ++i)
        c[i] = std::clamp(c[i], 0.0f, 1.0f);
}

// Scales to 0..255 and truncates: 0.5 gives 127.5, packed as 127, and anything at or above 1 gives
// 255.
int pack_channel(double c)
{
    const double v = c * 255.0;
    if (!(v > 0.0))
        return 0; // negative or not a number
    return v >= 255.0 ? 255 : static_cast<int>(v);
}

bool textures_on(const ShadeState* s)
{
    return Shade_scene.options.textures_on && s->texture;
}

// Every texture of a chain acting on `channel`, evaluated at the
// whole-screen point (u, v) and joined into value.
void screen_chain_apply(ShadeState* s, ShadeTexture* chain, uint32_t channel, float u, float v, float* value)
{
    const float at[3] = {u, v, 0.0f};
    for (ShadeTexture* t = chain; t; t = t->next) {
        if (!(t->flags & channel))
            continue;
        // Each texture starts from the current value, so its layer can be blended into it. A
        // texture that fails to evaluate leaves value as it was. Only the transparency channel is
        // evaluated with the transparency flag set.
        float c[3] = {value[0], value[1], value[2]};
        if (Shade_texture_eval(t, at, u, v, c, 0, channel == SHADE_TEX_TRANSP ? 1 : 0, s))
            Shade_texture_combine(value, t, &t->layer, u, v, c, s);
    }
}

// ---- the surface, step by step ----

void hit_point_find(ShadeState* s)
{
    // The ray is intersected with the plane through vertex 0 spanned by the two edges. When it
    // misses, the point falls back to the fixed coordinates (0.33, 0.33).
    double hit[3];
    const float* p0 = s->vertex[0]->position;
    if (!Shade_ray_plane_hit(hit, p0, s->edge[0], s->edge[1], s->ray_origin, s->view_direction))
        hit[0] = hit[1] = 0.33;
    Shade_state_point_set(s, hit[0], hit[1]);
    Shade_state_uv_set(s, s->weight[0], s->weight[1], s->weight[2]);
    s->view_cos = dot3(s->normal, s->view_direction);
    // When the face normal points along the view direction, the shading normal and view_cos are
    // flipped together. The later lighting steps then shade the side that faces the eye.
    if (dot3(s->face_normal, s->view_direction) > 0) {
        for (float& c : s->normal)
            c = -c;
        s->view_cos = -s->view_cos;
    }
}

void shadow_origins_set(ShadeState* s)
{
    // Runs after hit_point_find, so the offsets follow the flipped normal but not a bump-mapped
    // one.
    if (!Shade_scene.options.shadows_on)
        return;
    const double eps = Shade_scene.options.shadow_epsilon;
    // Two origins, one epsilon along the normal and one against it: with epsilon 0.001 and normal
    // (0, 0, 1), a point at z 2 gives 2.001 and 1.999.
    for (int a = 0; a < 3; ++a) {
        s->shadow_origin[a] = static_cast<float>(s->point_exact[a] + eps * s->normal[a]);
        s->back_shadow_origin[a] = static_cast<float>(s->point_exact[a] - eps * s->normal[a]);
    }
}

void ambient_terms_set(ShadeState* s)
{
    const ShadeSurface* surface = s->surface;
    const float* light = Shade_scene.options.ambient;
    const double h = Shade_scene.options.hemis_factor;
    // With hemisphere factor h, shape runs from h for a normal pointing down (z -1) to 1 for one
    // pointing up. With h 0.5 and a sideways normal (z 0) it is 0.75. When h is 1, the blend is
    // skipped.
    const double shape = h == 1.0 ? 1.0 : (1.0 - h) * (s->normal[2] + 1.0) * 0.5 + h;
    for (int i = 0; i < 3; ++i) {
        s->ambient_term[i] = static_cast<float>(light[i] * surface->ambient[i] * shape);
        // For HEMIS surfaces, hemis_term keeps a separate sky part that colour_sum blends in
        // later; other surfaces get zero.
        s->hemis_term[i] = (surface->flags & SHADE_SURFACE_HEMIS) ? light[i] * surface->ambient_hemis[i] : 0.0f;
    }
}

void surface_colours_copy(ShadeState* s)
{
    const ShadeSurface* surface = s->surface;
    for (int i = 0; i < 3; ++i) {
        // The light sums restart at zero for each sample. The working colours are copies, so
        // textures can change them without touching the surface.
        s->diffuse_sum[i] = s->specular_sum[i] = s->translucency_sum[i] = 0.0f;
        s->diffuse_colour[i] = surface->diffuse[i];
        s->specular_colour[i] = surface->specular[i];
        s->translucency_colour[i] = surface->translucency[i];
        s->transparency[i] = surface->transparency[i];
    }
}

void lights_shade(ShadeState* s)
{
    ShadeLightList* lights = Shade_scene.lights;
    // The scene's lights are shaded first, then each entry of the surface's used-light list;
    // entries whose light is still null are skipped.
    for (int i = 0; lights && i < lights->count; ++i)
        Shade_light_shade(s, &lights->items[i]);
    for (const ShadeLightRef* r = s->surface->used_lights; r; r = r->next)
        if (r->light)
            Shade_light_shade(s, r->light);
}

void microscope_shade(ShadeState* s)
{
    const double m = Shade_scene.options.microscope;
    const double c = std::fabs(s->view_cos);
    // Lighting is replaced by a view-angle term. A non-negative m gives |cos|^m, brightest
    // face-on; a negative m gives 1 - |cos|^-m, brightest at grazing angles. With cos 0.5, m = 2
    // gives 0.25 and m = -2 gives 0.75.
    double t = m >= 0 ? power(c, m) : 1.0 - power(c, -m);
    if (textures_on(s)) {
        float grey[3] = {static_cast<float>(t), static_cast<float>(t), static_cast<float>(t)};
        // Textures see t as a grey colour, and their result is averaged back into one value.
        Shade_microscope_texture_apply(s, s->texture, grey);
        t = (grey[0] + grey[1] + grey[2]) / 3.0;
    }
    bool through = false;
    for (int i = 0; i < 3; ++i) {
        s->diffuse_sum[i] += static_cast<float>(t * s->diffuse_colour[i]);
        // t also scales transparency. Any channel left above one byte step sets the transparent
        // flag, limited to the bits that the scene's transparency mode allows.
        s->transparency[i] = static_cast<float>(s->transparency[i] * t);
        through = through || s->transparency[i] > kByte;
    }
    if (through)
        s->flags |= static_cast<uint32_t>(Shade_scene.options.transp_mode) & SHADE_STATE_TRANSPARENT;
}

void emitted_light_add(ShadeState* s)
{
    // Per-vertex emitted light, when the engine has it, is interpolated with the barycentric
    // weights and added to ambient_term. Because this happens before colour_sum, the hemisphere
    // blend scales it too.
    const ShadeVertexLight* light = Shade_engine.vertex_light;
    if (!light)
        return;
    const ShadeTriangle* t = s->triangle;
    // weight[0] and [1] belong to vertices 1 and 2, weight[2] to vertex 0.
    const double w[3] = {s->weight[2], s->weight[0], s->weight[1]};
    for (int k = 0; k < 3; ++k) {
        const int v = t->vertex[k];
        // Indices outside the light table are skipped, so those vertices add nothing.
        if (v < 0 || v >= light->count)
            continue;
        for (int i = 0; i < 3; ++i)
            s->ambient_term[i] = static_cast<float>(s->ambient_term[i] + w[k] * light->items[v].light[i]);
    }
}

void diffuse_shape(ShadeState* s)
{
    const ShadeSurface* surface = s->surface;
    const int mode = surface->diffuse_function;
    // Only gamma, bias and gain surfaces are shaped, each after clamping to [0, 1]. Gamma uses
    // diffuse_value directly as the exponent, bias converts it with bias_exponent, and gain
    // applies the S-curve of Shade_gain_apply.
    if (mode != SHADE_DIFFUSE_GAMMA && mode != SHADE_DIFFUSE_BIAS && mode != SHADE_DIFFUSE_GAIN)
        return;
    clamp01(s->diffuse_sum);
    if (mode == SHADE_DIFFUSE_GAIN) {
        Shade_gain_apply(s->diffuse_sum, surface->diffuse_value);
        return;
    }
    const double e = mode == SHADE_DIFFUSE_GAMMA ? surface->diffuse_value : bias_exponent(surface->diffuse_value);
    for (float& c : s->diffuse_sum)
        c = static_cast<float>(power(c, e));
}

void colour_sum(ShadeState* s)
{
    const bool hemis = s->surface->flags & SHADE_SURFACE_HEMIS;
    // up is 0 for a downward normal and 1 for an upward one, so a hemisphere surface mixes from
    // hemis_term at the bottom to the full ambient at the top. Ambient 0.6, hemis 0.2 and up 0.5
    // give (0.6 - 0.2) * 0.5 + 0.2 = 0.4.
    const double up = (s->normal[2] + 1.0) * 0.5;
    for (int i = 0; i < 3; ++i) {
        double ambient = s->ambient_term[i];
        if (hemis)
            ambient = (s->ambient_term[i] - s->hemis_term[i]) * up + s->hemis_term[i];
        s->colour[i] = static_cast<float>(s->diffuse_sum[i] + ambient + s->specular_sum[i] + s->translucency_sum[i]);
    }
}

// ---- one light ----

// The lookup vector of a light texture at the state's point.
void light_lookup(const ShadeState* s, const ShadeLight* light, float* look)
{
    // A point light uses the difference between its position and the point, transformed by its
    // matrix when it is also directional. A purely directional light drops the point's component
    // along toward. Any other light uses the point itself.
    if (light->flags & SHADE_LIGHT_POINT) {
        float d[3];
        V3_sub(d, light->position, s->point);
        if (light->flags & SHADE_LIGHT_DIRECTIONAL)
            M4_transform_vector_to(look, light->matrix, d);
        else
            V3_copy(look, d);
    } else if (light->flags & SHADE_LIGHT_DIRECTIONAL) {
        // With toward (0, 0, 1) and point (1, 2, 3), along is 3 and look is (1, 2, 0).
        const double along = dot3(s->point, light->toward);
        for (int a = 0; a < 3; ++a)
            look[a] = static_cast<float>(s->point[a] - along * light->toward[a]);
    } else {
        V3_copy(look, s->point);
    }
}

void light_textures_apply(ShadeState* s, ShadeLight* light, float* colour)
{
    float look[3];
    light_lookup(s, light, look);
    for (ShadeTexture* t = light->texture; t; t = t->next) {
        float at[3];
        Shade_texture_point_map(t, at, look, &s->variables);
        // The mapped coordinates are shifted by 0.5 in each axis before evaluation; a mapped (0,
        // 0, 0) becomes (0.5, 0.5, 0.5).
        for (float& c : at)
            c += 0.5f;
        // A diffuse texture tints the light's colour. A transparency texture then adds its value
        // times that possibly tinted colour to the surface transparency, capped at 1.
        if (t->flags & SHADE_TEX_DIFFUSE) {
            float c[3] = {colour[0], colour[1], colour[2]};
            if (Shade_texture_eval(t, at, at[0], at[1], c, 0, 0, s))
                Shade_texture_combine(colour, t, &t->layer, at[0], at[1], c, s);
        }
        if (t->flags & SHADE_TEX_TRANSP) {
            float c[3] = {0, 0, 0};
            if (!Shade_texture_eval(t, at, at[0], at[1], c, 0, 1, s))
                continue;
            for (int i = 0; i < 3; ++i) {
                s->transparency[i] = std::min(1.0f, s->transparency[i] + c[i] * colour[i]);
                if (s->transparency[i] > kByte)
                    s->flags |= static_cast<uint32_t>(Shade_scene.options.transp_mode) & SHADE_STATE_TRANSPARENT;
            }
        }
    }
}

double specular_term(const ShadeState* s, double n_l)
{
    const ShadeSurface* surface = s->surface;
    const float* N = s->normal;
    const float* L = s->light_direction;
    const float* V = s->view_direction;
    // Metallic surfaces use a half-vector model. h lies halfway between L and the reversed view
    // ray, d falls off exponentially with the angle between h and N at roughness metallic, and g
    // is a geometry term capped at 1. Near-zero cosines return 0 before they are used as divisors.
    if (surface->flags & SHADE_SURFACE_METALLIC) {
        float h[3];
        for (int a = 0; a < 3; ++a)
            h[a] = (L[a] - V[a]) * 0.5f;
        V3_normalize(h);
        const double c = dot3(h, N), c2 = c * c, m2 = surface->metallic;
        if (!(c2 > 1e-5))
            return 0.0;
        const double d = std::exp(-((1.0 - c2) / c2) / m2);
        const double nv = -dot3(V, N), vh = -dot3(h, V);
        if (!(nv > 1e-5 && vh > 1e-5))
            return 0.0;
        const double g = std::min(1.0, c * std::min(n_l, nv) / vh);
        return 2.0 * g * d / (m2 * 4.0 * c2 * c2) / nv * s->light_visibility;
    }
    if (!(surface->flags & SHADE_SURFACE_SPECULAR))
        return 0.0;
    // Otherwise this is the Phong term. r is the dot product of the reflected light direction
    // 2(N·L)N - L with -V, raised to specular_power and scaled by light visibility.
    double r = 0.0;
    for (int a = 0; a < 3; ++a)
        r -= (2.0 * n_l * N[a] - L[a]) * V[a];
    if (!(r > 0))
        return 0.0;
    return power(r, surface->specular_power) * s->light_visibility;
}

} // namespace

// ---- the pixel word ----

uint32_t Shade_pixel_pack(const float* rgb, float transparency)
{
    // Each channel becomes one byte, red lowest. Alpha is 1 - transparency, so transparency 0
    // packs as 255 and 1 as 0. Negative and NaN values pack as 0.
    const uint32_t r = static_cast<uint32_t>(pack_channel(rgb[0]));
    const uint32_t g = static_cast<uint32_t>(pack_channel(rgb[1]));
    const uint32_t b = static_cast<uint32_t>(pack_channel(rgb[2]));
    const uint32_t a = static_cast<uint32_t>(pack_channel(1.0 - static_cast<double>(transparency)));
    return r | (g << 8) | (b << 16) | (a << 24);
}

void Shade_pixel_unpack(uint32_t word, float* rgb)
{
    // Reads back only the colour bytes and ignores alpha; a byte of 255 gives 1.0.
    for (int i = 0; i < 3; ++i)
        rgb[i] = static_cast<float>(((word >> (8 * i)) & 0xFF) * kByte);
}

// ---- one pixel ----

void Shade_eye_ray_set(ShadeState* s, float x, float y)
{
    // The screen point is taken at z -1. The ray matrix maps it to a direction, which is
    // normalised for hit_point_find and the lights.
    s->screen[0] = x;
    s->screen[1] = y;
    s->screen[2] = -1.0f;
    M4_transform_point_project(s->view_direction, Shade_scene.ray_matrix, s->screen);
    V3_normalize(s->view_direction);
}

void Shade_pixel_shade(ShadeState* s)
{
    const int* size = Shade_scene.screen.work_size;
    // The pixel is mapped to [-1, 1]: on a 640-wide work area, pixel 160 gives 160 * 2 / 640 - 1 =
    // -0.5. A size of zero gives 0 instead of a division.
    Shade_eye_ray_set(s, size[0] > 0 ? s->pixel[0] * 2.0f / static_cast<float>(size[0]) - 1.0f : 0.0f,
                      size[1] > 0 ? s->pixel[1] * 2.0f / static_cast<float>(size[1]) - 1.0f : 0.0f);
    Shade_sample_shade(s);
    if (Shade_scene.screen.foreground_on)
        Shade_foreground_apply(s, s->colour, s->screen[0], s->screen[1]);
    Shade_output_filter_apply(s->colour);
    // colour[3] is packed as alpha through 1 - value: 0 from a surface shaded here gives 255, and
    // the background's 1 gives 0.
    s->pixel_word = Shade_pixel_pack(s->colour, s->colour[3]);
}

void Shade_sample_shade(ShadeState* s)
{
    // A sample with no surface gets the pass's "Default" surface. Only a missing triangle or a
    // failed lookup then leads to the background.
    if (!s->surface)
        s->surface = Shade_surface_lookup_default("Default", Shade_scene.pass);
    const uint32_t mode = static_cast<uint32_t>(Shade_scene.options.transp_mode);
    // A surface that the mode marks transparent skips direct shading and goes to the layer walk.
    // For other surfaces the flag starts clear and can be set during shading by the microscope or
    // light textures.
    const bool from_surface = s->surface && (s->surface->flags & mode & SHADE_SURFACE_TRANSP);
    s->flags = (s->flags & ~SHADE_STATE_TRANSPARENT) | (from_surface ? SHADE_STATE_TRANSPARENT : 0u);
    s->colour[3] = 0.0f;
    if (!from_surface && s->surface && s->triangle)
        Shade_surface_shade(s);
    if (!s->surface || !s->triangle) {
        Shade_background_color(s->colour, s->screen[0], s->screen[1], s);
    } else if (s->flags & SHADE_STATE_TRANSPARENT) {
        // The grid walk is used only when the grid is switched on and exists. A walk that finds no
        // hits shows the background.
        const bool grid = Shade_scene.screen.grid_on && Shade_scene.screen.grid;
        const int hits = grid ? Shade_transparency_walk_grid(s) : Shade_transparency_walk(s);
        if (hits > 0)
            Shade_transparency_combine(s);
        else
            Shade_background_color(s->colour, s->screen[0], s->screen[1], s);
    }
}

int Shade_surface_shade(ShadeState* s)
{
    hit_point_find(s);
    shadow_origins_set(s);
    // Bump textures run after shadow_origins_set and before everything else, so all later terms
    // use the bumped normal while the shadow origins keep the unbumped one.
    if (textures_on(s))
        Shade_textures_apply(s, s->texture, SHADE_TEX_BUMP, s->normal);
    ambient_terms_set(s);
    surface_colours_copy(s);
    if (textures_on(s)) {
        uint32_t mask = SHADE_TEX_AMBIENT | SHADE_TEX_DIFFUSE | SHADE_TEX_SPECULAR | SHADE_TEX_TRANSLUCENT;
        if (s->surface->flags & SHADE_SURFACE_HEMIS)
            mask |= SHADE_TEX_HEMIS;
        // The slots follow the fixed channel order of Shade_channel_textures_apply. The
        // transparency slot is null because transparency is applied on its own just below.
        float* const terms[6] = {s->ambient_term, nullptr, s->hemis_term, s->diffuse_colour, s->specular_colour,
                                 s->translucency_colour};
        Shade_channel_textures_apply(s, s->texture, terms, mask);
        Shade_textures_apply(s, s->texture, SHADE_TEX_TRANSP, s->transparency);
    }
    if (Shade_scene.options.microscope_on)
        microscope_shade(s);
    else
        lights_shade(s);
    emitted_light_add(s);
    diffuse_shape(s);
    colour_sum(s);
    // Luminous light files add onto the summed colour after diffuse shaping. Fog is applied last,
    // to the whole result.
    ShadeLightList* lights = Shade_scene.lights;
    for (int i = 0; lights && i < lights->count; ++i)
        Shade_lum_light_add(s, &lights->items[i], s->point, s->colour);
    if (Shade_scene.fog.on)
        Shade_fog_apply(s, s->colour);
    return 1;
}

void Shade_light_shade(ShadeState* s, ShadeLight* light)
{
    float colour[3];
    // Shade_light_visibility fills the light direction and colour and returns a strength. With no
    // positive strength, only translucency can be added, and only when light_cos is negative.
    // light_cos is computed here for lights without shadows; otherwise the value already in the
    // state is used.
    const float strength = Shade_light_visibility(s, light, s->light_direction, colour);
    if (strength <= 0) {
        if (!(s->surface->flags & SHADE_SURFACE_TRANSLUCENT))
            return;
        if (!(light->flags & SHADE_LIGHT_SHADOWS))
            s->light_cos = dot3(s->normal, s->light_direction);
        if (s->light_cos < 0)
            for (int i = 0; i < 3; ++i)
                s->translucency_sum[i] += colour[i] * s->translucency_colour[i];
        return;
    }
    if (light->texture && Shade_scene.options.textures_on)
        light_textures_apply(s, light, colour);
    const ShadeSurface* surface = s->surface;
    const double d = dot3(s->normal, s->light_direction);
    // Light counts only above the diffuse threshold, rescaled by the complement: threshold 0.2,
    // complement 0.8 and d 0.6 give t 0.5. A zero complement gives t 1.
    if (!(d > surface->diffuse_threshold))
        return;
    const double complement = surface->diffuse_threshold_complement;
    double t = complement != 0.0 ? (d - surface->diffuse_threshold) / complement : 1.0;
    if (surface->flags & SHADE_SURFACE_BRILLIANCE)
        t = power(t, surface->brilliance);
    for (int i = 0; i < 3; ++i)
        s->diffuse_sum[i] += static_cast<float>(t * s->diffuse_colour[i] * colour[i]);
    // Specular is added only while the light's visibility is positive.
    if (!(s->light_visibility > 0))
        return;
    const double spec = specular_term(s, d);
    for (int i = 0; i < 3; ++i)
        s->specular_sum[i] += static_cast<float>(colour[i] * s->specular_colour[i] * spec);
}

void Shade_lum_light_add(ShadeState* s, ShadeLight* light, const float* point, float* colour)
{
    // Each valid depth pixel of each luminous file acts as a small emitter. Its position comes
    // from the pixel centre spread over the file's box and extents and from its depth, taken
    // relative to the shaded point in the light's frame.
    for (const ShadeBufferFile* f = light->lum_files; f; f = f->next) {
        const Image* image = f->image;
        if (!image || !image->depth || !image->pixels || image->width <= 0 || image->height <= 0)
            continue;
        float q[3], n[3];
        M4_transform_vector_to(q, light->matrix, point);
        q[2] -= light->light_position[2];
        M4_transform_vector_to(n, light->matrix, s->normal);
        double sum[3] = {0, 0, 0};
        for (int j = 0; j < image->height; ++j)
            for (int i = 0; i < image->width; ++i) {
                const float depth = Image_depth_get(image, i, j);
                if (!(depth > -1e19f))
                    continue;
                float d[3] = {static_cast<float>((i + 0.5) / image->width * f->extents[0] + f->box[0] - q[0]),
                              static_cast<float>((j + 0.5) / image->height * f->extents[1] + f->box[1] - q[1]),
                              -depth - q[2]};
                const double r = V3_length(d);
                if (!(r > 0))
                    continue;
                const double cosine = dot3(d, n) / r;
                float p[3];
                Image_normal_get(image, i, j, p);
                // A pixel contributes only when it lies on the normal's side of the point and its
                // own normal faces back toward the point, each by more than one byte step. Its
                // weight is its normal's negated z times the cosine, divided by r + 1.
                if (!(cosine - kByte > 0) || !(dot3(p, d) / r + kByte < 0))
                    continue;
                float c[3];
                Shade_pixel_unpack(Image_pixel_get(image, i, j), c);
                const double f_light = -p[2] * cosine / (r + 1.0);
                for (int k = 0; k < 3; ++k)
                    sum[k] += c[k] * f_light;
            }
        // The summed light is tinted by the diffuse colour and scaled by the file's area factor.
        for (int k = 0; k < 3; ++k)
            colour[k] = static_cast<float>(colour[k] + sum[k] * s->diffuse_colour[k] * f->area_factor);
    }
}

void Shade_fog_apply(ShadeState* s, float* colour)
{
    const ShadeFog& fog = Shade_scene.fog;
    const float* m = Shade_scene.view_projection;
    const float* p = s->point;
    // d is the third output coordinate of the view-projection matrix applied to the point, read
    // from entries 2, 6, 10 and 14. It is compared with each channel's near and far distances.
    const double d = p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14];
    const double z = p[2], mist = fog.mist;
    const bool misty = z > 0 && mist > 0;
    // Below the mist level, g rises from 0 at z 0 to 1 at the level: with mist 10, exponent 1 and
    // z 5, g is 0.5. At or above the level, fog leaves the colour unchanged.
    const double g = misty && z < mist ? power(1.0 - (mist - z) / mist, fog.mist_exponent) : 0.0;
    for (int i = 0; i < 3; ++i) {
        const double n = fog.near_distance[i], f = fog.far_distance[i], q = fog.color[i];
        if (d <= n)
            continue;
        if (d < f) {
            // Between near and far the colour keeps the share w: near 0, far 10, d 5 and exponent
            // 1 give w 0.5. Mist lifts w toward 1, so w 0.5 with g 0.5 becomes 0.75.
            double w = power((f - d) / (f - n), fog.exponent);
            if (misty)
                w = z >= mist ? 1.0 : 1.0 - (1.0 - w) * (1.0 - g);
            colour[i] = static_cast<float>(colour[i] * w + (1.0 - w) * q);
        } else if (!misty) {
            colour[i] = static_cast<float>(q);
        } else if (z < mist) {
            colour[i] = static_cast<float>(colour[i] * g + (1.0 - g) * q);
        }
    }
}

// ---- textures on the terms ----

void Shade_channel_textures_apply(ShadeState* s, ShadeTexture* texture, float* const* terms, uint32_t mask)
{
    static const uint32_t channels[6] = {SHADE_TEX_AMBIENT,  SHADE_TEX_TRANSP,   SHADE_TEX_HEMIS,
                                         SHADE_TEX_DIFFUSE,  SHADE_TEX_SPECULAR, SHADE_TEX_TRANSLUCENT};
    // Slot k of terms pairs with channels[k]. A channel runs only when it is in mask and its term
    // is non-null.
    for (int k = 0; k < 6; ++k)
        if ((mask & channels[k]) && terms[k])
            Shade_textures_apply(s, texture, channels[k], terms[k]);
}

void Shade_microscope_texture_apply(ShadeState* s, ShadeTexture* texture, float* grey)
{
    // Microscope grey goes through the multiply-in channel of the surface's chain.
    Shade_textures_apply(s, texture, SHADE_TEX_MULTIPLY_IN, grey);
}

void Shade_texture_combine(float* value, ShadeTexture* texture, ShadeTextureLayer* layer, float u, float v,
                           const float* layer_value, ShadeState* state)
{
    // The layer weight decides whether the value is blended at all.
    if (Shade_layer_weight(texture, layer, u, v, state))
        Shade_layer_combine(value, texture, layer, layer_value);
}

// ---- background and foreground ----

void Shade_background_color(float* colour, float x, float y, ShadeState* s)
{
    const ShadeScreen& screen = Shade_scene.screen;
    for (int i = 0; i < 3; ++i)
        colour[i] = screen.background[i];
    // The alpha slot is set to 1, which Shade_pixel_pack turns into alpha byte 0.
    colour[3] = 1.0f;
    if (!screen.background_texture || !Shade_scene.options.textures_on)
        return;
    float uv[3];
    Shade_screen_to_unit(x, y, uv);
    for (ShadeTexture* t = screen.background_texture; t; t = t->next) {
        float c[3] = {colour[0], colour[1], colour[2]};
        if (Shade_texture_eval(t, uv, uv[0], uv[1], c, 0, 0, s))
            Shade_texture_combine(colour, t, &t->layer, uv[0], uv[1], c, s);
    }
    // Texture results are capped at 1 and are not floored.
    for (int i = 0; i < 3; ++i)
        colour[i] = std::min(colour[i], 1.0f);
}

uint32_t Shade_background_pixel(float x, float y, ShadeState* s)
{
    // Without a background texture, the precomputed packed colour is returned and the filter and
    // packing are skipped.
    if (!Shade_scene.screen.background_texture)
        return Shade_scene.screen.background_packed;
    float c[4];
    Shade_background_color(c, x, y, s);
    Shade_output_filter_apply(c);
    return Shade_pixel_pack(c, c[3]);
}

void Shade_foreground_apply(ShadeState* s, float* colour, float x, float y)
{
    const ShadeSurface* surface = Shade_scene.screen.foreground_surface;
    if (!surface)
        return;
    float g[3], t[3];
    std::memcpy(g, surface->ambient, sizeof g);
    std::memcpy(t, surface->transparency, sizeof t);
    ShadeTexture* chain = Shade_scene.screen.foreground_texture;
    if (Shade_scene.options.textures_on && chain) {
        float uv[3];
        Shade_screen_to_unit(x, y, uv);
        // With textures on, a foreground with zero transparency is treated as fully transparent,
        // so its transparency textures decide how much of it shows.
        if (t[0] == 0.0f && t[1] == 0.0f && t[2] == 0.0f)
            t[0] = t[1] = t[2] = 1.0f;
        screen_chain_apply(s, chain, SHADE_TEX_AMBIENT, uv[0], uv[1], g);
        screen_chain_apply(s, chain, SHADE_TEX_TRANSP, uv[0], uv[1], t);
    }
    // t 0 shows the foreground ambient colour g and t 1 keeps the pixel: t 0.25 with g 1 and
    // colour 0 gives 0.75.
    for (int i = 0; i < 3; ++i)
        colour[i] = (1.0f - t[i]) * g[i] + t[i] * colour[i];
}

uint32_t Shade_foreground_pixel(ShadeState* s, uint32_t word, float x, float y)
{
    float c[3];
    Shade_pixel_unpack(word, c);
    Shade_foreground_apply(s, c, x, y);
    Shade_output_filter_apply(c);
    // Packed with transparency 0, so the alpha byte is 255.
    return Shade_pixel_pack(c, 0.0f);
}

// ---- output filter ----

void Shade_output_filter_apply(float* colour)
{
    const ShadeFilter& f = Shade_scene.filter;
    switch (f.type) {
    case SHADE_FILTER_CUBIC:
        for (int i = 0; i < 3; ++i) {
            const double x = colour[i];
            // A cubic with no constant term, so 0 stays 0; the output is not clamped.
            colour[i] = static_cast<float>(((f.cubic[0] * x + f.cubic[1]) * x + f.cubic[2]) * x);
        }
        break;
    case SHADE_FILTER_GAMMA:
    case SHADE_FILTER_BIAS: {
        // Clamping first keeps negative bases away from the power function.
        clamp01(colour);
        const double e = f.type == SHADE_FILTER_GAMMA ? f.gamma : bias_exponent(f.bias);
        for (int i = 0; i < 3; ++i)
            colour[i] = static_cast<float>(power(colour[i], e));
        break;
    }
    case SHADE_FILTER_GAIN:
        clamp01(colour);
        Shade_gain_apply(colour, f.gain);
        break;
    default: break;
    }
}

void Shade_gain_apply(float* colour, float p)
{
    // An S-curve that is symmetric about 0.5. Gain 0.25 gives e 2, so x 0.25 maps to 0.5 * 0.5^2 =
    // 0.125, x 0.75 maps to 0.875, and 0.5 stays 0.5.
    const double e = bias_exponent(p);
    for (int i = 0; i < 3; ++i) {
        const double x = colour[i];
        colour[i] = static_cast<float>(x < 0.5 ? 0.5 * power(2.0 * x, e) : 1.0 - 0.5 * power(2.0 - 2.0 * x, e));
    }
}

// ---- depth and focus ----

float Shade_depth_of_point(const float* p)
{
    // View space looks along +y: the second coordinate is the distance.
    float v[3];
    M4_transform_point_to(v, Shade_scene.view_matrix, p);
    return v[1];
}

float Shade_focus_value(const float* p)
{
    const ShadeFocus& focus = Shade_scene.focus;
    // A zero half_depth switches focus off, and it is never used as a divisor.
    if (focus.half_depth == 0.0f)
        return 0.0f;
    float v[3];
    M4_transform_point_to(v, Shade_scene.view_matrix, p);
    const float* n = focus.normal;
    // The signed offset from the focus distance along view y, or along the given normal, in
    // half_depth units: distance 10, half_depth 2 and v[1] 13 give 1.5, which is clamped to 1.
    const double value = focus.normal_given
                             ? (n[0] * v[0] + n[1] * (v[1] - focus.distance) + n[2] * v[2]) / focus.half_depth
                             : (v[1] - focus.distance) / focus.half_depth;
    return static_cast<float>(std::clamp(value, -1.0, 1.0));
}
