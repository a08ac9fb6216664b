/*
 * Creates, frees and edits texture records, their chains and named patterns, and maps surface
 * points into a texture's own space for evaluation. Records come zero-filled from calloc and get
 * their defaults from Shade_texture_init. A chain is freed link by link from its head, with
 * texture_release freeing what one link owns. The placement setters change the forward matrix and
 * then recompute its affine inverse; Shade_texture_point_map uses that inverse once matrix_set is
 * 1, then reshapes the point with the map modulator. Modulators turn one coordinate or a radius
 * into a value through the runtime shaping functions, a sine family or a compiled formula.
 */
#include "render/shade_texture.h"

#include "render/noise.h"
#include "runtime/formula.h"
#include "runtime/matrix.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

inline void set3(float* c, float r, float g, float b)
{
    c[0] = r;
    c[1] = g;
    c[2] = b;
}

void layer_release(ShadeTextureLayer* layer)
{
    std::free(layer->blend_name);
    // The pointer is nulled, so releasing the same layer again frees nothing.
    layer->blend_name = nullptr;
}

// Frees what one texture owns apart from its chain, and the record.
void texture_release(ShadeTexture* t)
{
    std::free(t->name);
    std::free(t->eval_names[0]);
    std::free(t->eval_names[1]);
    Shade_colorlist_free(t->colorlist);
    SF_func_free(t->modulator.formula);
    SF_func_free(t->map_modulator.formula);
    layer_release(&t->layer);
    layer_release(&t->eval_layer);
    std::free(t);
}

void matrix_changed(ShadeTexture* t)
{
    // The inverse is rebuilt after every matrix change, so point mapping never reads an inverse
    // older than the matrix.
    M4_invert_affine(t->inverse, t->matrix);
    t->matrix_set = 1;
}

void face_set(ShadeTexture* t, uint16_t face, int u, int v, int normal, int side)
{
    // The sphere bit is cleared and the cube bit and this face's bit are set. Face bits left by
    // earlier calls stay set.
    t->map = static_cast<uint16_t>((t->map & ~SHADE_MAP_SPHERE) | SHADE_MAP_CUBE | face);
    t->face_u = static_cast<int16_t>(u);
    t->face_v = static_cast<int16_t>(v);
    t->face_normal = static_cast<int16_t>(normal);
    t->face_side = static_cast<int16_t>(side);
}

constexpr double kPi = 3.1415927f; // the single-precision pi of the modulators

} // namespace

// ---- records and lists ----

void Shade_layer_init(ShadeTextureLayer* layer)
{
    // blend_name is not touched here. On a record cleared by Shade_texture_init it is already
    // null.
    layer->operation = SHADE_LAYER_MULT;
    layer->blend_texture = nullptr;
    Image_init(&layer->image);
}

void Shade_modulator_clear(ShadeModulator* m)
{
    m->kind = SHADE_MOD_NONE;
    m->phase = 0.0f;
    m->period = 0.0f;
    // Only the kind, phase, period and formula are reset; axes and a to d keep their values.
    SF_func_free(m->formula);
    m->formula = nullptr;
}

int Shade_texture_init(ShadeTexture* t, const char* name)
{
    char* copy = strdup(name ? name : "");
    if (!copy)
        return 0;
    std::memset(static_cast<void*>(t), 0, sizeof *t);
    t->name = copy;
    set3(t->constant, 1.0f, 1.0f, 1.0f);
    set3(t->threshold_high, 1.0f, 1.0f, 1.0f);
    t->threshold_mode = SHADE_THRESHOLD_AND;
    // A space of 1 is what Shade_texture_space_set(t, 0, 0) gives, because that setter stores the
    // count plus one.
    t->space[0] = t->space[1] = 1.0f;
    t->range_high = 1.0f;
    t->flags = SHADE_TEX_FLAGS_DEFAULT;
    t->saturation = 1.0f;
    Shade_layer_init(&t->layer);
    Shade_layer_init(&t->eval_layer);
    Image_init(&t->image);
    Image_init(&t->bump_image);
    // With the identity matrix and matrix_set still 0, point mapping copies the point until a
    // placement setter runs.
    M4_copy(t->matrix, M4_identity);
    M4_copy(t->inverse, M4_identity);
    t->bump_factor = 1.0f;
    t->bump_step = 0.05f;
    t->turbulence_amount = 1.0f;
    t->turbulence_frequency = 10.0f;
    set3(t->turbulence_scale, 1.0f, 1.0f, 1.0f);
    t->displace_amount = 0.5f;
    t->displace_limit = 1.0f;
    return 1;
}

ShadeTexture* Shade_texture_new()
{
    auto* t = static_cast<ShadeTexture*>(std::calloc(1, sizeof(ShadeTexture)));
    if (t && !Shade_texture_init(t, "")) {
        std::free(t);
        return nullptr;
    }
    return t;
}

ShadeTexture* Shade_texture_list_add(ShadeTextureList* list, const char* name)
{
    if (!list)
        return nullptr;
    auto* t = static_cast<ShadeTexture*>(std::calloc(1, sizeof(ShadeTexture)));
    if (!t || !Shade_texture_init(t, name)) {
        std::free(t);
        return nullptr;
    }
    // If the append fails, texture_release frees the fresh record and its name copy.
    ShadeTexture** slot = Shade_list_append(list, list->capacity == 0 ? 1 : 10);
    if (!slot) {
        texture_release(t);
        return nullptr;
    }
    *slot = t;
    return t;
}

int Shade_texture_free(ShadeTexture* t)
{
    if (!t)
        return 0;
    // Iteratively: a chain may be long, and each link owns the next.
    while (t) {
        ShadeTexture* next = t->next;
        texture_release(t);
        t = next;
    }
    return 1;
}

void Shade_texture_list_free(ShadeTextureList* list)
{
    if (!list)
        return;
    for (int i = 0; i < list->count; ++i)
        Shade_texture_free(list->items[i]);
    Shade_list_release(list);
}

int Shade_pattern_init(ShadePattern* pattern, const char* name)
{
    char* copy = strdup(name ? name : "");
    if (!copy)
        return 0;
    // Unlike the texture and surface init functions, this one releases the old name, so it can
    // rename a pattern in place.
    std::free(pattern->name);
    pattern->name = copy;
    return 1;
}

ShadePattern* Shade_pattern_new()
{
    auto* pattern = static_cast<ShadePattern*>(std::calloc(1, sizeof(ShadePattern)));
    if (pattern && !Shade_pattern_init(pattern, "")) {
        std::free(pattern);
        return nullptr;
    }
    return pattern;
}

ShadePattern* Shade_pattern_list_add(ShadePatternList* list, const char* name)
{
    if (!list)
        return nullptr;
    ShadePattern* pattern = Shade_pattern_new();
    // Shade_pattern_new already gives an empty name; this second init replaces it and frees the
    // empty copy.
    if (!pattern || !Shade_pattern_init(pattern, name)) {
        Shade_pattern_free(pattern);
        return nullptr;
    }
    ShadePattern** slot = Shade_list_append(list, 1);
    if (!slot) {
        Shade_pattern_free(pattern);
        return nullptr;
    }
    *slot = pattern;
    return pattern;
}

void Shade_pattern_free(ShadePattern* pattern)
{
    if (!pattern)
        return;
    std::free(pattern->name);
    std::free(pattern);
}

void Shade_pattern_list_free(ShadePatternList* list)
{
    if (!list)
        return;
    for (int i = 0; i < list->count; ++i)
        Shade_pattern_free(list->items[i]);
    Shade_list_release(list);
}

// ---- setters ----

void Shade_texture_image_set(ShadeTexture* t, const char* file)
{
    Image_name_set(&t->image, file);
    t->flags |= SHADE_TEX_IMAGE;
}

void Shade_texture_image_kind_set(ShadeTexture* t, unsigned kind)
{
    Image_set_flags(&t->image, kind);
}

void Shade_texture_range_set(ShadeTexture* t, float low, float high)
{
    t->range_low = low;
    t->range_high = high;
    t->flags |= SHADE_TEX_RANGE;
}

void Shade_texture_saturation_set(ShadeTexture* t, float factor)
{
    t->saturation = factor;
    // The bit is set only when the factor differs from 1. Setting 1 later does not clear a bit
    // that is already on.
    if (factor != 1.0f)
        t->flags |= SHADE_TEX_SATURATION;
}

void Shade_texture_constant_set(ShadeTexture* t, float r, float g, float b)
{
    set3(t->constant, r, g, b);
    t->flags |= SHADE_TEX_CONSTANT;
}

void Shade_texture_mask_set(ShadeTexture* t, float r, float g, float b)
{
    set3(t->mask_color, r, g, b);
    t->flags |= SHADE_TEX_MASK;
}

void Shade_texture_threshold_low_set(ShadeTexture* t, float r, float g, float b)
{
    set3(t->threshold_low, r, g, b);
    t->flags |= SHADE_TEX_THRESHOLD;
}

void Shade_texture_threshold_high_set(ShadeTexture* t, float r, float g, float b)
{
    set3(t->threshold_high, r, g, b);
    t->flags |= SHADE_TEX_THRESHOLD;
}

void Shade_texture_tile_set(ShadeTexture* t, int x, int y)
{
    t->tile[0] = static_cast<int16_t>(x);
    t->tile[1] = static_cast<int16_t>(y);
}

void Shade_texture_space_set(ShadeTexture* t, int x, int y)
{
    // A count of 2 is stored as a period of 3.
    t->space[0] = static_cast<float>(x) + 1.0f;
    t->space[1] = static_cast<float>(y) + 1.0f;
}

void Shade_texture_channels_set(ShadeTexture* t, uint32_t bits)
{
    // Only the bits of SHADE_TEX_CHANNELS_REPLACED are cleared, and the new bits are or-ed in
    // without a mask. The hemisphere, smooth and generator bits therefore survive, and any bit
    // passed is added. The default AMBIENT|DIFFUSE with bits = SPECULAR leaves SPECULAR alone.
    t->flags = (t->flags & ~static_cast<uint32_t>(SHADE_TEX_CHANNELS_REPLACED)) | bits;
}

void Shade_texture_bump_set(ShadeTexture* t, float factor)
{
    t->bump_factor = factor;
    t->flags |= SHADE_TEX_BUMP;
}

void Shade_texture_bump_delta_set(ShadeTexture* t, float step)
{
    t->bump_step = step;
}

void Shade_texture_fbm_set(ShadeTexture* t, float h, float lacunarity, float octaves, float floor)
{
    t->fractal_h = h;
    t->lacunarity = lacunarity;
    const auto most = static_cast<float>(SHADE_OCTAVES_MAX);
    // Octaves are capped at 12, and the weights are computed only after h and lacunarity are
    // stored.
    t->octaves = octaves > most ? most : octaves;
    t->fractal_floor = floor;
    Shade_texture_fbm_weights(t);
    t->flags |= SHADE_TEX_FRACTAL;
}

void Shade_texture_fbm_weights(ShadeTexture* t)
{
    double f = 1.0;
    // Weight i is (lacunarity^i)^-h for i from 0 to the octave count, with the count compared as a
    // float. With h = 1, lacunarity 2 and octaves 3, f runs 1, 2, 4, 8 and the weights are 1, 0.5,
    // 0.25, 0.125. A lacunarity of 0 makes f 0 from i = 1 on, and those weights become 0 instead
    // of pow(0, -h).
    for (int i = 0; i <= SHADE_OCTAVES_MAX && i <= t->octaves; ++i) {
        t->octave_weights[i] = std::fabs(f) < 0.00001 ? 0.0f : static_cast<float>(std::pow(f, -t->fractal_h));
        f *= t->lacunarity;
    }
}

void Shade_texture_turbulence_amount_set(ShadeTexture* t, float amount)
{
    t->turbulence_amount = amount;
}

void Shade_texture_turbulence_frequency_set(ShadeTexture* t, float frequency)
{
    t->turbulence_frequency = frequency;
}

void Shade_texture_turbulence_scale_set(ShadeTexture* t, float x, float y, float z)
{
    set3(t->turbulence_scale, x, y, z);
}

void Shade_texture_displace_amount_set(ShadeTexture* t, float amount)
{
    t->displace_amount = amount;
}

void Shade_texture_displace_limit_set(ShadeTexture* t, float limit)
{
    t->displace_limit = limit;
}

void Shade_texture_refract_set(ShadeTexture* t, float index)
{
    t->refraction = index;
    t->map |= SHADE_MAP_REFRACT;
}

void Shade_texture_scale(ShadeTexture* t, float x, float y, float z)
{
    M4_scale(t->matrix, t->matrix, x, y, z);
    matrix_changed(t);
}

void Shade_texture_rotate(ShadeTexture* t, float x, float y, float z)
{
    // Degrees become radians: 90 gives about 1.5708.
    const double to_radians = kPi / 180.0;
    float rotated[16];
    M4_rotate_xyz_post(rotated, t->matrix, x * to_radians, y * to_radians, z * to_radians);
    M4_copy(t->matrix, rotated);
    matrix_changed(t);
}

void Shade_texture_translate(ShadeTexture* t, float x, float y, float z)
{
    M4_translate(t->matrix, t->matrix, x, y, z);
    matrix_changed(t);
}

void Shade_texture_transform(ShadeTexture* t, const float* m)
{
    float product[16];
    // The given matrix is the left factor of the product with the current one.
    M4_mult(product, m, t->matrix);
    M4_copy(t->matrix, product);
    matrix_changed(t);
}

// Each face names the axis read for u, the one read for v and the normal axis (0 x, 1 y, 2 z),
// then the normal's sign. Front reads u from x and v from z on the negative y side; back swaps u
// and v on the positive side.
void Shade_texture_face_front(ShadeTexture* t) { face_set(t, SHADE_MAP_FRONT, 0, 2, 1, -1); }
void Shade_texture_face_back(ShadeTexture* t) { face_set(t, SHADE_MAP_BACK, 2, 0, 1, 1); }
void Shade_texture_face_top(ShadeTexture* t) { face_set(t, SHADE_MAP_TOP, 0, 1, 2, 1); }
void Shade_texture_face_bottom(ShadeTexture* t) { face_set(t, SHADE_MAP_BOTTOM, 0, 1, 2, -1); }
void Shade_texture_face_left(ShadeTexture* t) { face_set(t, SHADE_MAP_LEFT, 2, 1, 0, -1); }
void Shade_texture_face_right(ShadeTexture* t) { face_set(t, SHADE_MAP_RIGHT, 2, 1, 0, 1); }

// ---- point mapping ----

float Shade_modulator_eval(const ShadeModulator* m, float x, const SF_context* context)
{
    // Sine kinds 9 to 12 scale the input by a positive period, and every other kind wraps it with
    // SF_mod. Without a period, a sine kind past x = 1 gives 0. A non-sine kind without a period
    // takes x unchanged.
    const bool sine = m->kind >= SHADE_MOD_SINE && m->kind <= SHADE_MOD_COSINE_PULSE;
    double v = x;
    if (m->period > 0.0f)
        v = sine ? v * m->period : SF_mod(v, m->period);
    else if (sine && x > 1.0f)
        return 0.0f; // a single pulse
    // The phase is subtracted after the scale by pi, so it counts in radians. For SINE with period
    // 2, x = 0.25 and phase 0, v is 0.5 and the angle pi/2, so the result is (1 + 1) / 2 = 1.
    const double angle = kPi * v - m->phase;
    switch (m->kind) {
    case SHADE_MOD_STEP: return static_cast<float>(SF_step(m->a, v));
    case SHADE_MOD_PULSE: return static_cast<float>(SF_pulse(m->a, m->b, v));
    case SHADE_MOD_CLAMP: return static_cast<float>(SF_clamp(m->a, m->b, v));
    case SHADE_MOD_RAMP: return static_cast<float>(SF_ramp(m->a, m->b, v));
    case SHADE_MOD_GAMMA: return static_cast<float>(SF_gamma(m->a, v));
    case SHADE_MOD_BIAS: return static_cast<float>(SF_bias(m->a, v));
    case SHADE_MOD_GAIN: return static_cast<float>(SF_gain(m->a, v));
    case SHADE_MOD_SMOOTHSTEP: return static_cast<float>(SF_smoothstep(m->a, m->b, v));
    case SHADE_MOD_SINE: return static_cast<float>((std::sin(angle) + 1.0) / 2.0);
    case SHADE_MOD_COSINE: return static_cast<float>((std::cos(angle) + 1.0) / 2.0);
    case SHADE_MOD_SINE_PULSE: return static_cast<float>(std::sin(angle));
    case SHADE_MOD_COSINE_PULSE: return static_cast<float>(std::cos(angle));
    case SHADE_MOD_TRAPEZOID: return static_cast<float>(SF_trapezoid(m->a, m->b, m->c, m->d, v));
    case SHADE_MOD_SMOOTH_TRAPEZOID: return static_cast<float>(SF_smooth_trapezoid(m->a, m->b, m->c, m->d, v));
    case SHADE_MOD_FORMULA: return static_cast<float>(SF_func_eval_ctx(v, m->formula, context));
    // SHADE_MOD_NONE and any unknown kind give 1.
    default: return 1.0f;
    }
}

void Shade_modulator_apply_point(const ShadeModulator* m, float* p, const SF_context* context)
{
    // The radial bit is tested first, so it wins over the spherical bit. Radial replaces x and y
    // with the value at their planar distance and keeps z: p = (3, 4, 7) is evaluated at 5.
    // Spherical replaces all three with the value at the length. Otherwise each axis whose bit (1,
    // 2, 4) is set is mapped by itself.
    if (m->axes & SHADE_AXIS_RADIAL) {
        p[0] = p[1] = Shade_modulator_eval(m, std::sqrt(p[0] * p[0] + p[1] * p[1]), context);
    } else if (m->axes & SHADE_AXIS_SPHERICAL) {
        p[0] = p[1] = p[2] = Shade_modulator_eval(m, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), context);
    } else {
        for (int a = 0; a < 3; ++a)
            if (m->axes & (1 << a))
                p[a] = Shade_modulator_eval(m, p[a], context);
    }
}

void Shade_texture_point_map(const ShadeTexture* t, float* out, const float* point, const SF_context* context)
{
    // Working in a local copy is what lets out and point be the same array.
    float mapped[3];
    if (t->matrix_set == 1)
        M4_transform_point_project(mapped, t->inverse, point);
    else
        V3_copy(mapped, point);
    if (t->map_modulator.kind != SHADE_MOD_NONE)
        Shade_modulator_apply_point(&t->map_modulator, mapped, context);
    V3_copy(out, mapped);
}

void Shade_texture_turbulence_warp(const ShadeTexture* t, float* point)
{
    const float* s = t->turbulence_scale;
    // Noise is taken in the space divided by the scale and then scaled back, so the offset grows
    // with the scale. With a scale of 2 and a point at 4, the result is (n * amount + 2) * 2, that
    // is 4 + 2 * amount * n.
    const float scaled[3] = {point[0] / s[0], point[1] / s[1], point[2] / s[2]};
    float n[3];
    Noise_turbulence3_vector(scaled, t->turbulence_frequency, n);
    for (int a = 0; a < 3; ++a)
        point[a] = (n[a] * t->turbulence_amount + scaled[a]) * s[a];
}
