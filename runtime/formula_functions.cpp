// The numeric functions behind the formula built-ins: random numbers,
// constants, shaping functions, guarded inverses, animation variables.
#include "report/report.h"
#include "runtime/formula.h"

#include "runtime/formula_tree.h"

#include "image/texture_path.h"

#include <cstdint>
#include <cstdio>

// Animation variables, written by generation, playback and rendering and read through the getters
// below; rec and iter start at 1, the rest at 0.
double SF_scene_time = 0.0;
double SF_time = 0.0;
double SF_frame = 0.0;
double SF_frames = 0.0;
double SF_pass = 0.0;
double SF_chdrn = 0.0;
double SF_rec = 1.0;
double SF_iter = 1.0;

double SF_var_scene_time_get(double) { return SF_scene_time; }
// Maps scene time [0, 1] onto [-1, 1]; e.g. 0.25 gives (0.25 - 0.5) * 2 = -0.5.
double SF_var_scene_ntime_get(double) { return (SF_scene_time - 0.5) * 2; }
double SF_var_time_get(double) { return SF_time; }
double SF_var_frame_get(double) { return SF_frame; }
double SF_var_frames_get(double) { return SF_frames; }
double SF_var_pass_get(double) { return SF_pass; }
double SF_var_chdrn_get(double) { return SF_chdrn; }

namespace {
// Texture names with a frame pattern follow the animation's frame. Any
// program that can set the frame links this file, so the source is in place
// before the first texture is looked up (the hook itself is constant-
// initialised, so the order of static initialisers does not matter).
double texture_frame() { return SF_frame; }
// The initialiser exists only to make the registration call run during static initialisation; the
// bool itself is never read.
const bool texture_frame_installed = (Texture_frame_source_set(texture_frame), true);
}
double SF_var_rec_get(double) { return SF_rec; }
double SF_var_iter_get(double) { return SF_iter; }

namespace {
// The shared generator state behind SF_random_draw, SF_random, SF_rnd and SF_rndabs; it starts at
// 1.
uint32_t g_random_state = 1;
}

int SF_random_draw()
{
    // Generated geometry and the noise tables depend on this exact sequence.
    return SF_random_step(&g_random_state);
}

double SF_random()
{
    // Scales a draw of 0 .. 32767 onto [0, 1], as the header gives it.
    return SF_random_draw() * 3.051850947599719e-05;
}

void SF_random_seed(unsigned int seed)
{
    // Replaces the whole state, so seeding with 1 restarts the sequence the program begins with.
    g_random_state = seed;
}

// Centres the draw and doubles its span; e.g. a = 2 and a draw of 0.75 give (0.25) * 2 * 2 = 1.
double SF_rnd(double a) { return (SF_random() - 0.5) * a * 2; }
double SF_rndabs(double a) { return SF_random() * a; }

double SF_phi(double a) { return (std::sqrt(5.0) + 1) * a * 0.5; }
double SF_pi(double a) { return a * 3.1415927410125732; }
double SF_rad(double a) { return a * 0.017453293005625408; }
double SF_sqr(double a) { return a * a; }
// Despite the name, this squares a rather than computing 2 to the power a.
double SF_exp2(double a) { return std::pow(a, 2); }
double SF_identity(double a) { return a; }

// A value equal to edge already gives 1.
double SF_step(double edge, double v)
{
    return v >= edge ? 1.0 : 0.0;
}

double SF_pulse(double a, double b, double v)
{
    return a <= v && v <= b ? 1.0 : 0.0;
}

double SF_clamp(double lo, double hi, double v)
{
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}

// Linear from 0 at a to 1 at b; e.g. a = 2, b = 4, v = 3 gives 0.5. With a equal to b the two
// tests cover every v, so nothing divides by zero.
double SF_ramp(double a, double b, double v)
{
    if (v < a)
        return 0.0;
    if (v >= b)
        return 1.0;
    return (v - a) / (b - a);
}

namespace {
// 3t^2 - 2t^3: fixes 0 and 1 with zero slope there, and 0.5 stays 0.5.
double smooth_fraction(double t)
{
    return t * t * (3 - 2 * t);
}
} // namespace

// Rises over [a, b), stays 1 on [b, c], falls over (c, d]; a flat rise or fall (a = b or c = d)
// leaves its branch unreachable, so there is no division by zero.
double SF_trapezoid(double a, double b, double c, double d, double v)
{
    if (v < a || v > d)
        return 0.0;
    if (v < b)
        return (v - a) / (b - a);
    if (v <= c)
        return 1.0;
    return 1 - (v - c) / (d - c);
}

// The same shape as SF_trapezoid with the rise and fall eased by smooth_fraction.
double SF_smooth_trapezoid(double a, double b, double c, double d, double v)
{
    if (v < a || v > d)
        return 0.0;
    if (v < b)
        return smooth_fraction((v - a) / (b - a));
    if (v <= c)
        return 1.0;
    return 1 - smooth_fraction((v - c) / (d - c));
}

double SF_smoothstep(double a, double b, double v)
{
    if (v < a)
        return 0.0;
    if (v >= b)
        return 1.0;
    return smooth_fraction((v - a) / (b - a));
}

double SF_smooth(double v)
{
    if (v < 0)
        return 0.0;
    if (v >= 1)
        return 1.0;
    return smooth_fraction(v);
}

// Raises v to -log2(b): b = 0.5 gives exponent 1 (v unchanged), b = 0.25 exponent 2; v = 0 is
// answered directly.
double SF_bias(double b, double v)
{
    if (v == 0)
        return 0.0;
    return std::pow(v, -std::log2(b));
}

// Raises v to 1 / g; v = 0 is answered directly.
double SF_gamma(double g, double v)
{
    if (v == 0)
        return 0.0;
    return std::pow(v, 1 / g);
}

// Applies bias to each half of [0, 1], mirrored around 0.5; g = 0.5 makes bias the identity, so
// gain leaves v unchanged.
double SF_gain(double g, double v)
{
    if (v < 0.5)
        return SF_bias(1 - g, 2 * v) * 0.5;
    return 1 - SF_bias(1 - g, 2 - 2 * v) * 0.5;
}

double SF_mix(double a, double b, double t)
{
    return (1 - t) * a + t * b;
}

// The remainder takes the divisor's sign when a is negative; e.g. a = -7, b = 3: q = -2.33,
// truncated to -2, r = -7 + 6 = -1, then -1 + 3 = 2.
double SF_mod(double a, double b)
{
    // A divisor of 0 gives 0, as division does.
    if (b == 0)
        return 0.0;
    double q = a / b;
    double r;
    // The bounds lie just outside the 32-bit range, so the truncating conversion is defined for
    // every q that passes; NaN fails both tests.
    if (q > -2147483649.0 && q < 2147483648.0)
        r = a - b * static_cast<int32_t>(q);
    else
        r = std::fmod(a, b); // beyond 32 bits or not finite: no integer conversion
    return r < 0 ? r + b : r;
}

double SF_floor_multiple(double v, double step)
{
    // Rounds v down to a multiple of step; e.g. v = 7.5, step 2: mod 1.5, result 6.
    return v - SF_mod(v, step);
}

namespace {
// Prints the warning through Report_out and supplies the 0 that every guarded function returns
// outside its domain.
double warn_undefined(const char* what, double v)
{
    Report_out("warning: %s(%g) not defined !!!\n", what, v);
    return 0.0;
}
} // namespace

double SD_safe_asin(double v)
{
    // Written as a negated test so that NaN, which fails every comparison, also warns and gives 0.
    if (!(v >= -1 && v <= 1))
        return warn_undefined("asin", v);
    return std::asin(v);
}

double SD_safe_acos(double v)
{
    if (!(v >= -1 && v <= 1))
        return warn_undefined("acos", v);
    return std::acos(v);
}

double SD_safe_log(double v)
{
    if (!(v >= 0))
        return warn_undefined("log", v);
    return std::log(v);
}

double SD_safe_sqrt(double v)
{
    if (!(v >= 0))
        return warn_undefined("sqrt", v);
    return std::sqrt(v);
}

// Maps a built-in token to its one-argument value; the program builder folds constant calls with
// it. Tokens 25 to 28 and any unlisted token give 0.
double sf_builtin_value(int token, double a)
{
    switch (token) {
    case 1: return std::sin(a);
    case 2: return std::cos(a);
    case 3: return SF_rnd(a);
    case 4: return SF_phi(a);
    case 5: return SF_pi(a);
    case 6: return SF_rad(a);
    case 7: return SF_var_scene_time_get(a);
    case 8: return SF_var_rec_get(a);
    case 9: return SF_var_iter_get(a);
    case 10: return SF_var_chdrn_get(a);
    case 11: return SF_rndabs(a);
    case 12: return std::fabs(a);
    case 13: return SF_sqr(a);
    case 14: return SD_safe_sqrt(a);
    case 15: return SD_safe_log(a);
    case 16: return std::exp(a);
    case 17: return SF_exp2(a);
    case 18: return std::tan(a);
    case 19: return SD_safe_asin(a);
    case 20: return SD_safe_acos(a);
    case 21: return std::atan(a);
    case 22: return std::sinh(a);
    case 23: return std::cosh(a);
    case 24: return std::tanh(a);
    case 29: return std::ceil(a);
    case 30: return std::floor(a);
    case 31: return SF_clamp(0, 1, a);
    case 32: return SF_smooth(a);
    case 33: return SF_var_scene_ntime_get(a);
    case 34: return SF_var_time_get(a);
    case 35: return SF_var_frame_get(a);
    case 36: return SF_var_pass_get(a);
    case 37: return SF_var_frames_get(a);
    default: return 0.0;
    }
}
