/*
 * Evaluates a texture chain at one shading sample and folds the results into a colour, a
 * transparency or a normal. Shade_state_triangle_set caches a triangle's vertices, edges and face
 * normal; Shade_state_point_set then places a barycentric point and normal, and Shade_state_uv_set
 * interpolates uvw, so they must run in that order. Shade_textures_apply walks the chain for one
 * channel: it finds each texture's coordinates, weighs its layer, evaluates it with
 * Shade_texture_eval and merges the result with Shade_layer_combine. Shade_texture_eval either
 * samples an image, putting each pixel through the colour stages, or runs a generator followed by
 * the same stages. The bump channel instead tilts the normal by a gradient or by an image in the
 * tangent frame.
 */
#include "render/shade_texture_eval.h"

#include "render/noise.h"
#include "render/shade_scene.h"
#include "render/shade_value.h"
#include "runtime/matrix.h"
#include "runtime/matrix3.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Converts an 8-bit channel to 0..1. It is also the transparency floor in Shade_textures_apply:
// anything at or below one byte step does not mark the state transparent.
constexpr double kByte = 0.00392156862745098; // 1 / 255

// A null state yields null variables, so evaluation can run without a sample.
const SF_context* variables_of(const ShadeState* state)
{
    return state ? &state->variables : nullptr;
}

void set3(float* c, float r, float g, float b)
{
    c[0] = r;
    c[1] = g;
    c[2] = b;
}

// The grey used by colour lists, saturation, blend weights and the intensity modulator.
float mean3(const float* c)
{
    return (c[0] + c[1] + c[2]) / 3.0f;
}

void normalize(float* v)
{
    V3_normalize(v);
}

// The colour of one pixel word, or its transparency in alpha mode.
void pixel_colour(uint32_t word, int alpha, float* colour)
{
    // Alpha is the top byte, turned into transparency: alpha 255 gives 0, alpha 0 gives 1, copied
    // to all three channels.
    if (alpha) {
        const auto t = static_cast<float>(1.0 - (word >> 24) * kByte);
        set3(colour, t, t, t);
        return;
    }
    // The low byte goes to channel 0, then byte 1 and byte 2. For example 0x00FF8000 gives (0,
    // 128/255 ≈ 0.502, 1).
    set3(colour, static_cast<float>((word & 0xFF) * kByte), static_cast<float>(((word >> 8) & 0xFF) * kByte),
         static_cast<float>(((word >> 16) & 0xFF) * kByte));
}

// The colour modulator (at point and (u, v)), colour list, threshold and
// mask: what a generator's colour and each pixel of a texture's own image
// go through.
void colour_stages(const ShadeTexture* t, float* colour, const float* point, float u, float v, ShadeState* state)
{
    // The order matters: the colour list reads the grey of the modulated colour, and the mask,
    // which leaves only 0 or 1, comes last so nothing after it reshapes the result.
    if (t->modulator.kind != SHADE_MOD_NONE)
        Shade_modulator_apply_color(colour, t, &t->modulator, point, u, v, state);
    if (t->colorlist)
        Shade_colorlist_eval(t->colorlist, mean3(colour), colour);
    if (t->flags & SHADE_TEX_THRESHOLD)
        Shade_texture_threshold_apply(colour, t->threshold_low, t->threshold_high, t->threshold_mode);
    if (t->flags & SHADE_TEX_MASK)
        Shade_texture_mask_apply(colour, t->mask_color, t->mask_compare);
}

void saturation_and_range(const ShadeTexture* t, float* colour)
{
    // Scales each channel's distance from the grey mean. Saturation 0 gives grey and 1 leaves the
    // colour unchanged; (0.8, 0.2, 0.2) with mean 0.4 and saturation 0.5 becomes (0.6, 0.3, 0.3).
    if (t->flags & SHADE_TEX_SATURATION) {
        const float m = mean3(colour);
        for (int i = 0; i < 3; ++i)
            colour[i] = m + (colour[i] - m) * t->saturation;
    }
    // Maps 0..1 onto range_low..range_high after saturation. With low 0.2 and high 0.6, a channel
    // of 0.5 becomes 0.4.
    if (t->flags & SHADE_TEX_RANGE)
        for (int i = 0; i < 3; ++i)
            colour[i] = t->range_low + (t->range_high - t->range_low) * colour[i];
}

void turbulence_uv(const ShadeTexture* t, float* u, float* v)
{
    const float* s = t->turbulence_scale;
    // Noise is sampled in units of the image spacing, and the offset is scaled back by the
    // spacing, so the warp keeps its size relative to one repetition.
    const float at[2] = {*u / s[0], *v / s[1]};
    float n[2];
    Noise_turbulence2_vector(at, t->turbulence_frequency, n);
    *u += n[0] * t->turbulence_amount * s[0];
    *v += n[1] * t->turbulence_amount * s[1];
}

// Where a sample falls on an image repeated with spacing: the pixel column
// and row (in the image) and the position in pixels. False off the image:
// between the repetitions, or for coordinates and spacings that name no
// pixel (not finite, no period).
struct ImageSpot {
    int column, row;
    double x, y;
};

// Uses the same spacing as the texture (t->space), so with spacing 1 the image fills each unit and
// larger spacings leave gaps.
bool image_spot(const Image* image, const float* space, float u, float v, ImageSpot* spot)
{
    const double uu = Shade_unit_wrap(u), vv = Shade_unit_wrap(v);
    const double w = image->width, h = image->height;
    const double sx = space[0], sy = space[1];
    // Centres the image inside each period. With w = 100 and sx = 3, uu = 0.5 gives x = (1.5 - 1)
    // * 100 = 50, the image's middle. uu = 0.1 gives x = -70, which wraps below to 230: that is
    // past the 100 image columns, so it is in the gap and the function returns false.
    spot->x = (uu * sx - (sx - 1.0) / 2.0) * w;
    spot->y = (vv * sy - (sy - 1.0) / 2.0) * h;
    // One period is the image plus its gap, counted in whole pixels. The negated comparisons also
    // reject NaN and spacings too small to hold one pixel.
    const double period_x = std::trunc(w * sx), period_y = std::trunc(h * sy);
    if (!std::isfinite(spot->x) || !std::isfinite(spot->y) || !(period_x >= 1.0) || !(period_y >= 1.0) ||
        !std::isfinite(period_x) || !std::isfinite(period_y))
        return false;
    // The pixel a position lies in is the one to its left (floor): a
    // position just before the image is in the gap, not in pixel 0.
    double column = std::fmod(std::floor(spot->x), period_x);
    double row = std::fmod(std::floor(spot->y), period_y);
    // fmod keeps the sign of its dividend, so negative positions are moved up into 0..period.
    if (column < 0)
        column += period_x;
    if (row < 0)
        row += period_y;
    // Positions in the part of the period beyond the image's width or height are in the gap.
    if (!(column < w) || !(row < h))
        return false;
    spot->column = static_cast<int>(column);
    spot->row = static_cast<int>(row);
    return true;
}

// Nearest or bilinear (all four neighbours wrapping around the image).
// Each fetched pixel's colour goes through stage() first.
template <typename Stage>
void image_fetch(const Image* image, const ImageSpot& s, bool smooth, int alpha, float* colour, Stage&& stage)
{
    if (!smooth) {
        pixel_colour(Image_pixel_get(image, s.column, s.row), alpha, colour);
        stage(colour);
        return;
    }
    // Neighbours wrap with %, which is valid because column and row are already inside the image.
    const int c1 = (s.column + 1) % image->width, r1 = (s.row + 1) % image->height;
    const int columns[4] = {s.column, c1, s.column, c1};
    const int rows[4] = {s.row, s.row, r1, r1};
    const double fx = s.x - std::floor(s.x), fy = s.y - std::floor(s.y);
    // Bilinear weights from the fractional position, summing to 1. For x = 10.25 and y = 4.5 they
    // are 0.375, 0.125, 0.375 and 0.125.
    const double weight[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    double sum[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        float c[3];
        pixel_colour(Image_pixel_get(image, columns[k], rows[k]), alpha, c);
        // The stage runs on each neighbour before blending, so thresholds and masks act per pixel
        // and the blend can still give values between their outputs.
        stage(c);
        for (int i = 0; i < 3; ++i)
            sum[i] += weight[k] * c[i];
    }
    set3(colour, static_cast<float>(sum[0]), static_cast<float>(sum[1]), static_cast<float>(sum[2]));
}

// Displacement: the jitter of the sample's cell; false for an empty cell.
bool displace(const ShadeTexture* t, float* u, float* v)
{
    // Every sample in the same integer cell reads the noise at the cell's centre, so the whole
    // cell moves by one jitter.
    const float centre[2] = {std::floor(*u) + 0.5f, std::floor(*v) + 0.5f};
    float j[2];
    Noise_grad2_vector(centre, j);
    // When |j0 + j1| exceeds twice displace_limit, the cell is treated as empty and the sample
    // misses the image.
    if (std::fabs(j[0] + j[1]) > 2.0f * t->displace_limit)
        return false;
    *u += j[0] * t->displace_amount;
    *v += j[1] * t->displace_amount;
    return true;
}

// Where a texture's sample falls on an image, after the texture's
// turbulence and displacement; false off the image or in an empty cell.
bool texture_spot(const ShadeTexture* t, const Image* image, float u, float v, ImageSpot* spot)
{
    // An image with no pixels or with a non-positive size gives no spot.
    if (!image->pixels || image->width <= 0 || image->height <= 0)
        return false;
    // Turbulence runs first, so displacement picks its cell from the warped coordinate.
    if (t->flags & SHADE_TEX_TURBULENCE)
        turbulence_uv(t, &u, &v);
    if ((t->flags & SHADE_TEX_DISPLACE) && !displace(t, &u, &v))
        return false;
    return image_spot(image, t->space, u, v, spot);
}

// The tangent frame of the sample: t from the vertices' second coordinate
// sets, b = t x N, as the rows of a 3 x 3 matrix.
void tangent_frame(const ShadeState* s, const float* normal, float* rows)
{
    // The vertex pairing (weight 0 with vertex 1, weight 1 with vertex 2, weight 2 with vertex 0)
    // matches Shade_state_point_set, where weight 0 runs along the edge to vertex 1.
    float t[3];
    for (int i = 0; i < 3; ++i)
        t[i] = static_cast<float>(s->weight[0] * s->vertex[1]->second[i] + s->weight[1] * s->vertex[2]->second[i] +
                                  s->weight[2] * s->vertex[0]->second[i]);
    normalize(t);
    float b[3];
    V3_cross(b, t, normal);
    // Row 0 is t, row 1 is b and row 2 is the normal as passed in.
    std::memcpy(rows, t, sizeof t);
    std::memcpy(rows + 3, b, sizeof b);
    std::memcpy(rows + 6, normal, 3 * sizeof(float));
}

// A chain from its head evaluated at one place and combined layer by
// layer: false when any evaluation fails.
bool chain_eval(ShadeTexture* head, const float* point, float u, float v, int bump_image, float* colour,
                ShadeState* state)
{
    // The head writes the colour directly without a layer weight. Each later texture starts from a
    // copy of the running colour and merges through its own layer. One failing evaluation aborts
    // the whole chain.
    if (!Shade_texture_eval(head, point, u, v, colour, bump_image, 0, state))
        return false;
    for (ShadeTexture* t = head->next; t; t = t->next) {
        // A zero blend weight skips this texture but keeps walking the chain.
        if (!Shade_layer_weight(t, &t->layer, u, v, state))
            continue;
        float c[3] = {colour[0], colour[1], colour[2]};
        if (!Shade_texture_eval(t, point, u, v, c, bump_image, 0, state))
            return false;
        Shade_layer_combine(colour, t, &t->layer, c);
    }
    return true;
}

// The generator of a texture (the first it has): false when an eval
// generator fails.
bool generator_eval(ShadeTexture* t, const float* point, float u, float v, float* colour, int bump_image,
                    ShadeState* state)
{
    // Checked in a fixed priority order. If no generator flag is set, the colour stays as it came
    // in, and only the eval generator can report failure.
    if (t->flags & SHADE_TEX_FRACTAL)
        Shade_texture_fbm_eval(t, point, colour);
    else if (t->flags & SHADE_TEX_EVAL)
        return Shade_texture_eval_generator(t, point, u, v, colour, bump_image, state);
    else if (t->flags & SHADE_TEX_CONSTANT)
        Shade_texture_constant(t, point, colour);
    else if (t->flags & SHADE_TEX_NOISE)
        Shade_texture_noise(t, point, colour);
    else if (t->flags & SHADE_TEX_WOOD)
        Shade_texture_wood(t, point, colour);
    return true;
}

// Threshold and mask on one grey value, its sign kept.
float grey_stages(const ShadeTexture* t, float g)
{
    // Threshold and mask see |g| on all three channels and the sign is restored afterwards. A mask
    // therefore turns a negative value into 0 or -1.
    const float sign = g < 0 ? -1.0f : 1.0f;
    float c[3] = {std::fabs(g), std::fabs(g), std::fabs(g)};
    if (t->flags & SHADE_TEX_THRESHOLD)
        Shade_texture_threshold_apply(c, t->threshold_low, t->threshold_high, t->threshold_mode);
    if (t->flags & SHADE_TEX_MASK)
        Shade_texture_mask_apply(c, t->mask_color, t->mask_compare);
    return sign * c[0];
}

} // namespace

double Shade_unit_wrap(double u)
{
    // Negative values move up by whole units: -0.25 becomes 0.75 and -1 becomes 1. Values at or
    // above 0 pass through unchanged, and image_spot's fmod handles repetition.
    return u < 0 ? u - std::trunc(u - 1.0) : u;
}

float Shade_image_alpha_sample(const ShadeTexture* texture, const Image* image, float u, float v)
{
    // Spacing 1 with no turbulence, displacement or stages. The result is the pixel's
    // transparency, or 0 off the image or for an empty image.
    static const float whole[2] = {1.0f, 1.0f};
    ImageSpot spot;
    if (!image->pixels || image->width <= 0 || image->height <= 0 || !image_spot(image, whole, u, v, &spot))
        return 0.0f;
    float c[3];
    image_fetch(image, spot, texture->flags & SHADE_TEX_SMOOTH, 1, c, [](float*) {});
    return c[0];
}

// ---- the sample ----

void Shade_state_triangle_set(ShadeState* s, int number)
{
    // The edges from vertex 0 and the vertex pointers cached here are what Shade_state_point_set
    // and Shade_state_uv_set read.
    ShadeTriangle* t = &Shade_engine.triangles->items[number];
    ShadeVertex* v = Shade_engine.vertices->items;
    s->triangle = t;
    s->triangle_number = number;
    for (int i = 0; i < 3; ++i)
        s->vertex[i] = &v[t->vertex[i]];
    for (int i = 0; i < 3; ++i) {
        s->edge[0][i] = s->vertex[1]->position[i] - s->vertex[0]->position[i];
        s->edge[1][i] = s->vertex[2]->position[i] - s->vertex[0]->position[i];
    }
    V3_cross(s->face_normal, s->edge[0], s->edge[1]);
    normalize(s->face_normal);
    // Back-flagged triangles flip the face normal. Interpolated vertex normals are not flipped.
    if (t->flags & SHADE_TRI_BACK)
        for (float& c : s->face_normal)
            c = -c;
    // A triangle without a surface leaves the state's previous surface in place.
    if (t->surface)
        s->surface = t->surface;
    s->variables.iter = static_cast<float>(t->user_value / 255.0);
    s->variables.rec = 0.0f;
    s->variables.time = t->local_time;
    // An unprepared texture counts as none. The early return leaves vertex_u unset, and
    // Shade_state_uv_set then reads the vertex u directly.
    s->texture = t->texture && t->texture->prepared ? t->texture : nullptr;
    if (!s->texture)
        return;
    for (int i = 0; i < 3; ++i)
        s->vertex_u[i] = s->vertex[i]->uvw[0];
    // For maps other than UVW, the V0 and V2 flags zero vertex 0's or vertex 2's u in the state's
    // copy only, not in the vertex data.
    if (!(s->texture->map & SHADE_MAP_UVW)) {
        if (t->flags & SHADE_TRI_V0)
            s->vertex_u[0] = 0.0f;
        if (t->flags & SHADE_TRI_V2)
            s->vertex_u[2] = 0.0f;
    }
}

void Shade_state_point_set(ShadeState* s, double a, double b)
{
    a = std::clamp(a, 0.0, 1.0);
    b = std::clamp(b, 0.0, 1.0);
    // Each weight is at most 1, so the excess never exceeds the smaller one and neither goes
    // negative. For example 0.8 and 0.6 become 0.4 and 0.2.
    if (a + b > 1.0) {
        const double over = a + b - 1.0;
        a -= over;
        b -= over;
    }
    s->weight[0] = a;
    s->weight[1] = b;
    s->weight[2] = 1.0 - a - b;
    for (int i = 0; i < 3; ++i) {
        // point_exact keeps double precision and point is its float copy.
        s->point_exact[i] = s->vertex[0]->position[i] + a * s->edge[0][i] + b * s->edge[1][i];
        s->point[i] = static_cast<float>(s->point_exact[i]);
    }
    // Flat triangles use the possibly flipped face normal.
    if (s->triangle->flags & SHADE_TRI_FLAT) {
        std::memcpy(s->normal, s->face_normal, sizeof s->normal);
        return;
    }
    for (int i = 0; i < 3; ++i)
        s->normal[i] = static_cast<float>(b * s->vertex[2]->normal[i] + a * s->vertex[1]->normal[i] +
                                          s->weight[2] * s->vertex[0]->normal[i]);
    normalize(s->normal);
}

void Shade_state_uv_set(ShadeState* s, double a, double b, double c)
{
    const ShadeVertex* const* v = s->vertex;
    // The v and w coordinates use a for vertex 1, b for vertex 2 and c for vertex 0. The caller's
    // c is used as given, not recomputed as 1 - a - b.
    s->uvw[1] = static_cast<float>(c * v[0]->uvw[1] + b * v[2]->uvw[1] + a * v[1]->uvw[1]);
    s->uvw[2] = static_cast<float>(c * v[0]->uvw[2] + b * v[2]->uvw[2] + a * v[1]->uvw[2]);
    float u[3];
    for (int i = 0; i < 3; ++i)
        u[i] = s->texture ? s->vertex_u[i] : v[i]->uvw[0];
    // Only textured states with a non-UVW map get seam handling.
    const bool seamed = s->texture && !(s->texture->map & SHADE_MAP_UVW);
    s->uvw[0] = static_cast<float>(Shade_u_interpolate(u, s->triangle->flags, seamed, a, b, c));
}

double Shade_u_interpolate(const float* u, uint16_t flags, bool seamed, double a, double b, double c)
{
    if (seamed && (flags & SHADE_TRI_V10)) {
        // A pole: u runs along the edge from vertex 0 to vertex 2.
        const double h = b / (1.0 - a < 0.00001 ? 1.0 : 1.0 - a);
        return u[0] * (1.0 - h) + h * u[2];
    }
    if (seamed && (flags & SHADE_TRI_V02))
        return (a * u[1] + b * u[2]) / (a + b < 0.00001 ? 1.0 : a + b);
    return a * u[1] + b * u[2] + c * u[0];
}

// ---- applying a chain ----

void Shade_textures_apply(ShadeState* s, ShadeTexture* texture, uint32_t channel, float* value)
{
    // Textures whose flags lack the channel are skipped.
    for (ShadeTexture* t = texture; t; t = t->next) {
        if (!(t->flags & channel))
            continue;
        // For bumps, value is the normal. Image textures use their bump image, UV or UVW maps take
        // a uvw gradient turned by the tangent frame, and anything else takes a 3D gradient at the
        // point.
        if (channel == SHADE_TEX_BUMP) {
            if (t->flags & SHADE_TEX_IMAGE) {
                Shade_texture_image_bump(s, t, s->uvw[0], s->uvw[2], value);
            } else if (t->map & (SHADE_MAP_UV | SHADE_MAP_UVW)) {
                float rows[9], g[3], d[3];
                tangent_frame(s, value, rows);
                Shade_texture_gradient(t, s->uvw, g, s);
                Vec3MulMatrix3(d, rows, g);
                for (int i = 0; i < 3; ++i)
                    value[i] += t->bump_factor * d[i];
                normalize(value);
            } else {
                Shade_texture_bump_apply(t, s->point, value, s);
            }
            continue;
        }
        float uv[2];
        // A texture whose coordinates fail or whose blend weight is zero leaves value unchanged.
        if (!Shade_texture_coords(s, t, uv) || !Shade_layer_weight(t, &t->layer, uv[0], uv[1], s))
            continue;
        // Transparency is combined as opacity (1 - value). An image's alpha
        // comes from the sampler as transparency already, so it joins as
        // its opacity: alpha 255 keeps the surface as opaque as it was.
        const bool transparency = channel == SHADE_TEX_TRANSP;
        const bool alpha = transparency && (t->flags & SHADE_TEX_IMAGE) && t->image.channels > 3;
        float acc[3];
        for (int i = 0; i < 3; ++i)
            acc[i] = transparency ? 1.0f - value[i] : value[i];
        float c[3] = {acc[0], acc[1], acc[2]};
        // The texture starts from the accumulated value so that SHADE_TEX_MULTIPLY_IN can read it.
        // A failed evaluation leaves acc untouched.
        if (Shade_texture_eval(t, s->point, uv[0], uv[1], c, 0, transparency ? 1 : 0, s)) {
            for (int i = 0; alpha && i < 3; ++i)
                c[i] = 1.0f - c[i];
            Shade_layer_combine(acc, t, &t->layer, c);
        }
        for (int i = 0; i < 3; ++i)
            value[i] = transparency ? 1.0f - acc[i] : acc[i];
    }
    // Transparency above one byte step in any channel ORs in the scene's transp_mode bits that
    // fall within SHADE_STATE_TRANSPARENT.
    if (channel == SHADE_TEX_TRANSP && (value[0] > kByte || value[1] > kByte || value[2] > kByte))
        s->flags |= static_cast<uint32_t>(Shade_scene.options.transp_mode) & SHADE_STATE_TRANSPARENT;
}

// ---- evaluation ----

int Shade_texture_eval(ShadeTexture* t, const float* point, float u, float v, float* colour, int bump_image, int alpha,
                       ShadeState* state)
{
    const SF_context* vars = variables_of(state);
    // Kept because generators overwrite colour, and SHADE_TEX_MULTIPLY_IN needs the value from
    // before them.
    const float incoming[3] = {colour[0], colour[1], colour[2]};
    const bool uv = t->map & SHADE_MAP_UV;
    const bool sphere = t->map & SHADE_MAP_SPHERE;
    const bool eval = t->flags & SHADE_TEX_EVAL;
    float working[3] = {point[0], point[1], point[2]};
    if (uv || eval) {
        const float plane[3] = {u, v, 0.0f};
        Shade_texture_point_map(t, working, plane, vars);
        // A sphere-mapped texture keeps the coordinates the map gave it.
        if (!sphere || eval) {
            u = working[0];
            v = working[1];
        }
    }
    // For eval textures both maps run: u and v come from the plane point, and working is then
    // overwritten with the mapped 3D point.
    if (!uv || eval)
        Shade_texture_point_map(t, working, point, vars);

    if (t->flags & SHADE_TEX_IMAGE) {
        // A nonzero tile count n keeps u within [1 - n, n]: tile 1 allows 0..1 and tile 2 allows
        // -1..2. Outside that range the evaluation fails and the caller keeps its colour.
        if (t->tile[0] && std::fabs(u - 0.5f) > t->tile[0] - 0.5f)
            return 0;
        if (t->tile[1] && std::fabs(v - 0.5f) > t->tile[1] - 0.5f)
            return 0;
        // Image textures return here. Their turbulence, displacement and stages happen inside the
        // image sampler, per pixel.
        if (bump_image)
            return Shade_texture_image_sample(t, &t->bump_image, u, v, colour, 0, state);
        return Shade_texture_image_sample(t, &t->image, u, v, colour, alpha && t->image.channels > 3, state);
    }
    // For generators, UV maps warp u and v, while other maps warp the 3D point.
    if (t->flags & SHADE_TEX_TURBULENCE) {
        if (uv)
            turbulence_uv(t, &u, &v);
        else
            Shade_texture_turbulence_warp(t, working);
    }
    if (!generator_eval(t, working, u, v, colour, bump_image, state))
        return 0;
    // The incoming value is multiplied in after the generator and before the stages.
    if (t->flags & SHADE_TEX_MULTIPLY_IN)
        for (int i = 0; i < 3; ++i)
            colour[i] *= incoming[i];
    colour_stages(t, colour, working, u, v, state);
    saturation_and_range(t, colour);
    return 1;
}

int Shade_texture_eval_at(ShadeState* state, ShadeTexture* t, float* colour, const float* uv, int alpha)
{
    return Shade_texture_eval(t, state->point, uv[0], uv[1], colour, 0, alpha, state);
}

int Shade_texture_coords(ShadeState* s, ShadeTexture* t, float* uv)
{
    // Reflect or refract maps turn the view direction into an environment direction for images.
    if ((t->flags & SHADE_TEX_IMAGE) && (t->map & (SHADE_MAP_REFLECT | SHADE_MAP_REFRACT))) {
        const float* V = s->view_direction;
        const float* N = s->normal;
        const double vn = V[0] * N[0] + V[1] * N[1] + V[2] * N[2];
        float d[3];
        if (t->map & SHADE_MAP_REFLECT) {
            for (int i = 0; i < 3; ++i)
                d[i] = static_cast<float>(V[i] - 2.0 * vn * N[i]);
        } else {
            float across[3];
            V3_cross(across, V, N);
            const double len = V3_length(across);
            // With the view almost along the normal, the direction is -N when V·N > 0, otherwise
            // N.
            if (len < 0.00001) {
                for (int i = 0; i < 3; ++i)
                    d[i] = vn > 0 ? -N[i] : N[i];
            } else {
                for (float& c : across)
                    c = static_cast<float>(c / len);
                float p[3];
                V3_cross(p, N, across);
                // f is the tangential part after dividing or multiplying by refraction, depending
                // on the sign of V·N. |f| > 1 has no real normal part, so the sample fails. For n
                // = 1.5, len = 0.75 and V·N < 0: f = 0.5 and g = -0.866.
                const double n = t->refraction;
                double f, g;
                if (vn >= 0) {
                    f = -n * len;
                } else {
                    f = len / n;
                }
                if (!(std::fabs(f) <= 1.0))
                    return 0;
                g = std::sqrt(1.0 - f * f);
                if (vn < 0)
                    g = -g;
                for (int i = 0; i < 3; ++i)
                    d[i] = static_cast<float>(f * p[i] + g * N[i]);
            }
        }
        return Shade_texture_env_coords(t, s->point, d, uv, s);
    }
    // UV-style maps read the first and third uvw components, u and w.
    if (t->map & (SHADE_MAP_UV | SHADE_MAP_UVW)) {
        uv[0] = s->uvw[0];
        uv[1] = s->uvw[2];
        return 1;
    }
    // With no coordinate map, the point's x and z are used as u and v.
    uv[0] = s->point[0];
    uv[1] = s->point[2];
    return 1;
}

int Shade_texture_env_coords(const ShadeTexture* t, const float* q, const float* direction, float* uv, ShadeState* state)
{
    float d[3] = {direction[0], direction[1], direction[2]};
    // The direction goes through the texture's inverse matrix and is renormalised when a matrix is
    // set.
    if (t->matrix_set) {
        M4_transform_vector(d, t->inverse, direction);
        normalize(d);
    }
    if (t->map & SHADE_MAP_SPHERE) {
        // m is |d + (0, 0, 1)|. d = (0, 0, 1) gives m = 2 and uv = (0.5, 0.5). d = (1, 0, 0) gives
        // u ≈ 0.854. d = (0, 0, -1) gives m = 0 and fails.
        const double m = std::sqrt(d[0] * d[0] + d[1] * d[1] + (d[2] + 1.0) * (d[2] + 1.0));
        if (!(m > 0.0))
            return 0;
        uv[0] = static_cast<float>(d[0] / (2.0 * m) + 0.5);
        uv[1] = static_cast<float>(d[1] / (2.0 * m) + 0.5);
        return 1;
    }
    // Only sphere and cube maps produce coordinates here.
    if (!(t->map & SHADE_MAP_CUBE))
        return 0;
    float p[3];
    Shade_texture_point_map(t, p, q, variables_of(state));
    const int a = t->face_u, b = t->face_v, c = t->face_normal;
    const float side = t->face_side;
    // e is the mapped point's position along the face's normal axis and must lie inside the unit
    // cube. f must be non-negative, meaning the direction heads toward this face.
    const double e = side * p[c];
    if (e < -0.5 || e > 0.5)
        return 0;
    const double f = side * d[c];
    if (f < 0)
        return 0;
    const int axes[2] = {a, b};
    for (int k = 0; k < 2; ++k) {
        const double h = d[axes[k]];
        const double l = std::sqrt(h * h + f * f);
        if (l < 0.00001)
            return 0;
        const double g = f / l;
        if (g < 0.00001)
            return 0;
        const double sign = h < 0 ? -1.0 : (h > 0 ? 1.0 : 0.0);
        // sqrt(1 - g²) / g equals |h| / f, so each face coordinate moves by the slope times the
        // distance left to the face. From the centre with h = f, the offset is 0.5 and uv reaches
        // 1.0 at the face edge; h = 0 gives no offset.
        uv[k] = static_cast<float>(p[axes[k]] + sign * std::sqrt(1.0 - g * g) * (0.5 - e) / g + 0.5);
    }
    return 1;
}

int Shade_layer_weight(ShadeTexture* t, ShadeTextureLayer* layer, float u, float v, ShadeState* state)
{
    // Layers that do not blend always count.
    if (layer->operation != SHADE_LAYER_BLEND)
        return 1;
    if (layer->blend_texture) {
        const float at[3] = {u, v, 0.0f};
        float c[3] = {1.0f, 1.0f, 1.0f};
        if (!chain_eval(layer->blend_texture, at, u, v, 0, c, state))
            return 0;
        // The blend chain starts white at (u, v, 0). Its grey, clamped to 0..1, is stored in
        // layer->blend, which Shade_layer_combine reads later, so this call must come first.
        layer->blend = std::clamp(mean3(c), 0.0f, 1.0f);
    } else if (layer->image.name[0]) {
        if (!(t->map & SHADE_MAP_SPHERE)) {
            const float plane[3] = {u, v, 0.0f};
            float mapped[3];
            Shade_texture_point_map(t, mapped, plane, variables_of(state));
            u = mapped[0];
            v = mapped[1];
        }
        float c[3];
        if (!Shade_layer_image_sample(t, &layer->image, u, v, c))
            return 0;
        // The image's grey is stored unclamped. A layer with neither a blend texture nor an image
        // keeps its existing blend.
        layer->blend = mean3(c);
    }
    // Weights at or below 0.0001 skip the texture.
    return layer->blend > 0.0001f ? 1 : 0;
}

void Shade_layer_combine(float* acc, const ShadeTexture*, const ShadeTextureLayer* layer, const float* c)
{
    const int op = layer->operation;
    for (int i = 0; i < 3; ++i) {
        switch (op) {
        case SHADE_LAYER_ADD: acc[i] += c[i]; break;
        case SHADE_LAYER_SUB: acc[i] -= c[i]; break;
        case SHADE_LAYER_DIV:
            // Near-zero divisors leave the channel unchanged.
            if (c[i] > 0.00001f)
                acc[i] /= c[i];
            break;
        case SHADE_LAYER_AND:
        case SHADE_LAYER_OR:
        case SHADE_LAYER_XOR: {
            // Channels become integers through Shade_trunc_int of the value times 255, are
            // combined bitwise, and are scaled back by 1/255.
            const int a = Shade_trunc_int(acc[i] * 255.0), b = Shade_trunc_int(c[i] * 255.0);
            const int r = op == SHADE_LAYER_AND ? (a & b) : op == SHADE_LAYER_OR ? (a | b) : (a ^ b);
            acc[i] = static_cast<float>(r * kByte);
            break;
        }
        case SHADE_LAYER_BLEND: acc[i] = acc[i] * (1.0f - layer->blend) + c[i] * layer->blend; break;
        // Any operation not listed above multiplies.
        default: acc[i] *= c[i]; break;
        }
    }
}

void Shade_modulator_apply_color(float* colour, const ShadeTexture* t, const ShadeModulator* m, const float* point,
                                 float u, float v, ShadeState* state)
{
    const SF_context* vars = variables_of(state);
    auto f = [&](double x) { return static_cast<double>(Shade_modulator_eval(m, static_cast<float>(x), vars)); };
    double factor = 1.0;
    // Radial and spherical modes use a distance instead of per-axis products.
    const bool round = m->axes & (SHADE_AXIS_RADIAL | SHADE_AXIS_SPHERICAL);
    if (t->map & SHADE_MAP_UV) {
        if (round) {
            factor = f(std::sqrt(static_cast<double>(u) * u + static_cast<double>(v) * v));
        } else {
            if (m->axes & SHADE_AXIS_X)
                factor *= f(u);
            if (m->axes & SHADE_AXIS_Y)
                factor *= f(v);
            // For UV maps, the Z axis also reads v.
            if (m->axes & SHADE_AXIS_Z)
                factor *= f(v);
        }
    } else if (m->axes & SHADE_AXIS_RADIAL) {
        factor = f(std::sqrt(point[0] * point[0] + point[1] * point[1]));
    } else if (m->axes & SHADE_AXIS_SPHERICAL) {
        factor = f(std::sqrt(point[0] * point[0] + point[1] * point[1] + point[2] * point[2]));
    } else {
        // Bit a of axes selects point coordinate a, and each selected coordinate multiplies into
        // the factor.
        for (int a = 0; a < 3; ++a)
            if (m->axes & (1 << a))
                factor *= f(point[a]);
    }
    // Intensity mode replaces the colour with a grey: the factor times the modulator applied to
    // the colour's mean.
    if (m->axes & SHADE_AXIS_INTENSITY) {
        const double g = factor * f(mean3(colour));
        set3(colour, static_cast<float>(g), static_cast<float>(g), static_cast<float>(g));
        return;
    }
    for (int i = 0; i < 3; ++i)
        colour[i] = static_cast<float>(colour[i] * factor);
}

int Shade_texture_image_sample(ShadeTexture* t, const Image* image, float u, float v, float* colour, int alpha,
                               ShadeState* state)
{
    ImageSpot spot;
    if (!texture_spot(t, image, u, v, &spot))
        return 0;
    // The pixel position, not the texture coordinate, becomes the stages' u and v.
    const auto x = static_cast<float>(spot.x), y = static_cast<float>(spot.y);
    image_fetch(image, spot, t->flags & SHADE_TEX_SMOOTH, alpha, colour,
                [&](float* c) {
                    // A pixel's modulator takes the pixel's colour as its point.
                    const float point[3] = {c[0], c[1], c[2]};
                    colour_stages(t, c, point, x, y, state);
                });
    // Saturation and range act once, on the blended result.
    saturation_and_range(t, colour);
    return 1;
}

int Shade_layer_image_sample(const ShadeTexture* t, const Image* image, float u, float v, float* colour)
{
    ImageSpot spot;
    if (!texture_spot(t, image, u, v, &spot))
        return 0;
    // Raw pixels: turbulence, displacement and spacing still apply, but no stages.
    image_fetch(image, spot, t->flags & SHADE_TEX_SMOOTH, 0, colour, [](float*) {});
    return 1;
}

// ---- generators ----

void Shade_texture_fbm_eval(const ShadeTexture* t, const float* point, float* colour)
{
    // The point is scaled by 10 before the noise, and the noise is mapped to e = (s + 1) / 2.
    float p[3] = {point[0] * 10.0f, point[1] * 10.0f, point[2] * 10.0f};
    const float s = Noise_fbm_weighted(p, t->octave_weights, t->lacunarity, t->octaves);
    double e = (s + 1.0) / 2.0;
    // Values under fractal_floor are raised to it. The smooth branch passes e through
    // SF_smoothstep without the cap at 1 that the last branch applies.
    if (e < t->fractal_floor)
        e = t->fractal_floor;
    else if (t->flags & SHADE_TEX_SMOOTH)
        e = SF_smoothstep(e - t->fractal_floor, 1.0, e);
    else if (e > 1.0)
        e = 1.0;
    for (int i = 0; i < 3; ++i)
        colour[i] = static_cast<float>(e * t->constant[i]);
}

int Shade_texture_eval_generator(ShadeTexture* t, const float* point, float u, float v, float* colour, int bump_image,
                                 ShadeState* state)
{
    ShadeTexture* first = t->eval[0];
    // An eval texture without a first chain fails.
    if (!first)
        return 0;
    const bool uv = t->map & SHADE_MAP_UV;
    const float plane[3] = {u, v, 0.0f};
    // UV maps evaluate the chains at (u, v, 0). Other maps use the 3D point, with its x and y as u
    // and v.
    const float* at = uv ? plane : point;
    const float au = uv ? u : point[0], av = uv ? v : point[1];
    float c[3] = {colour[0], colour[1], colour[2]};
    if (!chain_eval(first, at, au, av, bump_image, c, state))
        return 0;
    std::memcpy(colour, c, sizeof c);
    ShadeTexture* second = t->eval[1];
    if (second && Shade_layer_weight(t, &t->eval_layer, au, av, state)) {
        float c2[3] = {colour[0], colour[1], colour[2]};
        // A failing second chain is ignored, and the first chain's colour stands.
        if (chain_eval(second, at, au, av, bump_image, c2, state))
            Shade_layer_combine(colour, t, &t->eval_layer, c2);
    }
    return 1;
}

void Shade_texture_constant(const ShadeTexture* t, const float*, float* colour)
{
    std::memcpy(colour, t->constant, 3 * sizeof(float));
}

void Shade_texture_noise(const ShadeTexture*, const float* point, float* colour)
{
    // The noise is shifted by 1 and halved, then copied to all three channels as grey.
    const float g = (NoiseValue(point) + 1.0f) / 2.0f;
    set3(colour, g, g, g);
}

void Shade_texture_wood(const ShadeTexture*, const float* point, float* colour)
{
    float p[3] = {point[0], point[1], point[2]};
    // The fractal noise t bends the ring pattern sin(sin(8t + 3y + 7x)) and the grain term sin(40t
    // + 50z). These feed per-channel weights that keep the colour within a brown-like balance.
    const double t = Noise_fbm(p, 7);
    const double x = point[0], y = point[1], z = point[2];
    const double a = std::fabs(std::sin(std::sin(8 * t + 3 * y + 7 * x)));
    const double b = std::fabs(std::sin(40 * t + 50 * z));
    const double c = 0.85 + 0.15 * b;
    const double d = 0.5 * std::pow(a, 0.3);
    const double e = std::pow((a + 1) / 2, 0.6);
    const double G = e * (0.3 + 0.6 * b), H = e * (0.8 + 0.2 * b);
    set3(colour, static_cast<float>(2 * d * (0.5 * G + 0.35 * H)), static_cast<float>(std::max(G, H) * d * c),
         static_cast<float>(2 * d * (0.25 * G + 0.35 * H)));
}

// ---- stages ----

void Shade_texture_mask_apply(float* colour, const float* mask, int comparison)
{
    // Every channel must pass the comparison. The result is grey 1 or 0, and the default case is
    // exact equality.
    bool pass = true;
    for (int i = 0; i < 3; ++i) {
        const float c = colour[i], m = mask[i];
        switch (comparison) {
        case SHADE_MASK_LEQ: pass = pass && c <= m; break;
        case SHADE_MASK_GEQ: pass = pass && c >= m; break;
        case SHADE_MASK_LESS: pass = pass && c < m; break;
        case SHADE_MASK_GREATER: pass = pass && c > m; break;
        default: pass = pass && c == m; break;
        }
    }
    const float v = pass ? 1.0f : 0.0f;
    set3(colour, v, v, v);
}

void Shade_texture_threshold_apply(float* colour, const float* low, const float* high, int mode)
{
    bool all_low = true, all_high = true, any_low = false, any_high = false;
    for (int i = 0; i < 3; ++i) {
        const bool below = colour[i] < low[i], above = colour[i] > high[i];
        all_low = all_low && below;
        all_high = all_high && above;
        any_low = any_low || below;
        any_high = any_high || above;
    }
    // In AND mode the colour goes black only when all channels are below low or all are above
    // high. Otherwise any single channel outside its band blackens it. (0.1, 0.5, 0.5) against low
    // 0.2 survives AND mode but turns black in the other modes.
    const bool black = mode == SHADE_THRESHOLD_AND ? (all_low || all_high) : (any_low || any_high);
    if (black)
        set3(colour, 0.0f, 0.0f, 0.0f);
}

float Shade_color_to_grey(float* colour)
{
    const float g = mean3(colour);
    set3(colour, g, g, g);
    return g;
}

// ---- bumps ----

void Shade_texture_bump_apply(ShadeTexture* t, const float* point, float* normal, ShadeState* state)
{
    float g[3];
    Shade_texture_gradient(t, point, g, state);
    // Adds the scaled gradient to the normal and renormalises.
    for (int i = 0; i < 3; ++i)
        normal[i] += t->bump_factor * g[i];
    normalize(normal);
}

void Shade_texture_gradient(ShadeTexture* t, const float* point, float* gradient, ShadeState* state)
{
    const SF_context* vars = variables_of(state);
    float p[3];
    Shade_texture_point_map(t, p, point, vars);
    if (t->flags & (SHADE_TEX_FRACTAL | SHADE_TEX_EVAL)) {
        const bool eval = t->flags & SHADE_TEX_EVAL;
        const float step = t->bump_step;
        // Forward differences over bump_step along the mapped x and y. The gradient's third
        // component is always 0.
        const float at[3][3] = {{p[0], p[1], p[2]}, {p[0] + step, p[1], p[2]}, {p[0], p[1] + step, p[2]}};
        float g[3];
        for (int k = 0; k < 3; ++k) {
            float c[3] = {1.0f, 1.0f, 1.0f};
            if (eval)
                Shade_texture_eval_generator(t, at[k], at[k][0], at[k][1], c, 1, state);
            else
                Shade_texture_fbm_eval(t, at[k], c);
            g[k] = Shade_color_to_grey(c);
            if (eval)
                g[k] = 2.0f * g[k] - 1.0f;
            if (t->flags & (SHADE_TEX_THRESHOLD | SHADE_TEX_MASK))
                g[k] = grey_stages(t, g[k]);
        }
        set3(gradient, g[1] - g[0], g[2] - g[0], 0.0f);
        return;
    }
    if (t->flags & SHADE_TEX_CONSTANT) {
        // A constant texture tilts the normal by a fixed vector, its colour.
        std::memcpy(gradient, t->constant, 3 * sizeof(float));
        return;
    }
    float n[3];
    Noise_grad3_vector(p, n);
    for (int i = 0; i < 3; ++i)
        n[i] = (n[i] + 1.0f) / 2.0f;
    if (t->flags & SHADE_TEX_THRESHOLD)
        Shade_texture_threshold_apply(n, t->threshold_low, t->threshold_high, t->threshold_mode);
    if (t->flags & SHADE_TEX_MASK)
        Shade_texture_mask_apply(n, t->mask_color, t->mask_compare);
    for (int i = 0; i < 3; ++i)
        gradient[i] = 2.0f * n[i] - 1.0f;
}

void Shade_texture_image_bump(ShadeState* s, ShadeTexture* t, float u, float v, float* normal)
{
    float c[3] = {0.0f, 0.0f, 0.0f};
    // Starts black and samples the bump image. A failed sample leaves the normal untouched.
    if (!Shade_texture_eval(t, s->point, u, v, c, 1, 0, s))
        return;
    // Red and green, minus range_low and 0.5 and then doubled, give the slopes along t and b. Red
    // 0.75 with range_low 0 gives 0.5. Blue is unused.
    const float d[2] = {(c[0] - t->range_low - 0.5f) * 2.0f, (c[1] - t->range_low - 0.5f) * 2.0f};
    float rows[9];
    tangent_frame(s, normal, rows);
    for (int i = 0; i < 3; ++i)
        normal[i] += t->bump_factor * (d[0] * rows[i] + d[1] * rows[3 + i]);
    normalize(normal);
}
