/*
 * Provides three independent families of lattice noise over shared helpers. Family 1 hashes
 * corners through a 4096-entry shuffled permutation into a small table of hash-derived floats.
 * Family 2 uses 256 random gradients with a shuffled index table duplicated past its end. Family 3
 * looks corners up in a fixed byte permutation, reading seeded value and gradient tables and a
 * precomputed filter kernel. Every table is filled by seeded SF_random or SF_random_draw calls, so
 * Noise_init, which builds all of them once and leaves the seed at 1, must run before lookups;
 * Noise_value_convolution and Noise_catrom2 build what they need themselves. Several octave sums
 * scale the caller's point in place.
 */
#include "render/noise.h"

#include "runtime/curve_eval.h"
#include "runtime/formula.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Integer part of a lattice coordinate. Coordinates no int can hold (and
// NaN) land on corner 0 instead of in an undefined conversion.
inline int lattice_int(double t)
{
    return (t > -2147483000.0 && t < 2147483000.0) ? static_cast<int>(t) : 0;
}

inline int lattice_floor(double t)
{
    // Floors before truncating so negatives go down: -1.5 gives -2, not -1.
    return lattice_int(std::floor(t));
}

inline double smooth_weight(double f)
{
    // Smoothstep 3f^2 - 2f^3 is 0 at 0 and 1 at 1, and flat at both ends so neighbouring cells
    // join without a crease; f = 0.25 gives 0.15625.
    return f * f * (3.0 - 2.0 * f);
}

inline double lerp(double s, double a, double b)
{
    return a + s * (b - a);
}

// ---- family 1 ----
constexpr int kPermSize = 4096;
// Big enough for the largest read in cell_noise: a corner hash up to 255, plus offset 8 from
// Noise3_vector, plus the fourth entry at +3, reaches index 266.
constexpr int kHashSize = 267;
// Holds 0..4095 once NoiseInit has shuffled it, and all zeros before.
int16_t g_perm[kPermSize];
bool g_perm_built = false;
float g_hash[kHashSize];
// Set by Noise_init once the family-1 tables, gradients, values and kernel are built; later calls
// then only reset the seed.
bool g_library_built = false;

const uint16_t* crc_table()
{
    // Built on the first call and reused afterwards; each entry is its byte run through eight
    // shift-and-xor steps of a reflected CRC-16.
    static uint16_t table[256];
    static bool built = false;
    if (!built) {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned crc = i;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
            table[i] = static_cast<uint16_t>(crc);
        }
        built = true;
    }
    return table;
}

inline int corner_hash(int i, int j, int k)
{
    // A 12-bit index XORed with a 12-bit table entry stays below 4096, so all three reads are in
    // range; the final mask limits the result to 0..255 for g_hash.
    const int a = g_perm[i & 0xFFF];
    const int b = g_perm[(j & 0xFFF) ^ a];
    return g_perm[(k & 0xFFF) ^ b] & 0xFF;
}

// The lattice cell of a point: corner indices and fractions.
struct Cell {
    // Lower corner of the cell on each axis, still carrying the 1,000,000 offset from cell_of.
    int i[3];
    // Fraction inside the cell, from 0 to below 1: p = -0.25 gives t = 999999.75, corner 999999
    // and fraction 0.75.
    double f[3];
    // smooth_weight of the fraction, the blend toward the upper corner.
    double s[3];
};

Cell cell_of(const float* p)
{
    Cell c;
    for (int a = 0; a < 3; ++a) {
        // The offset makes truncation round down for every coordinate above
        // -1,000,000; held in double so the fraction keeps its precision.
        const double t = static_cast<double>(p[a]) + 1000000.0;
        c.i[a] = lattice_int(t);
        c.f[a] = t - c.i[a];
        c.s[a] = smooth_weight(c.f[a]);
    }
    return c;
}

// Noise3 over the four hash entries that start `offset` past each corner's.
double cell_noise(const Cell& c, int offset)
{
    // Each of the eight corners contributes half its first hash entry plus the dot of the next
    // three with the offset from that corner; the eight smoothstep weights sum to 1, so the result
    // blends the corner values.
    double sum = 0.0;
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int d = 0; d < 2; ++d) {
                const float* g = g_hash + corner_hash(c.i[0] + a, c.i[1] + b, c.i[2] + d) + offset;
                const double value = 0.5 * g[0] + g[1] * (c.f[0] - a) + g[2] * (c.f[1] - b) + g[3] * (c.f[2] - d);
                const double weight = (a ? c.s[0] : 1.0 - c.s[0]) * (b ? c.s[1] : 1.0 - c.s[1]) * (d ? c.s[2] : 1.0 - c.s[2]);
                sum += weight * value;
            }
    return sum;
}

// Scales in place; the octave sums rely on this to step the caller's point to the next frequency.
void point_scale(float* p, float factor)
{
    p[0] *= factor;
    p[1] *= factor;
    p[2] *= factor;
}

// ---- family 2 ----
constexpr int kB = 256;
// Two copies of 256 entries plus two: indices like g_p[i + y.b0], with both terms up to 255, reach
// 510 and land in the copy that Noise_grad_init makes.
constexpr int kGradSize = kB + kB + 2;
int g_p[kGradSize];
float g_g1[kGradSize];
float g_g2[kGradSize][2];
float g_g3[kGradSize][3];
bool g_grad_built = false;

float grad_number()
{
    // A draw modulo 512, shifted down by 256 and divided by 256, gives steps of 1/256 around zero.
    return static_cast<float>((SF_random_draw() % (kB + kB)) - kB) / kB;
}

struct Axis {
    int b0, b1;
    double r0, r1, s;
};

Axis axis_of(float v)
{
    // The 4096 offset makes truncation round down for every v above -4096. v = 2.25 gives whole
    // 4098, b0 = 2, b1 = 3, r0 = 0.25, r1 = -0.75 and s = 0.15625.
    const double t = static_cast<double>(v) + 4096.0;
    const int whole = lattice_int(t);
    Axis a;
    a.b0 = whole & (kB - 1);
    a.b1 = (a.b0 + 1) & (kB - 1);
    a.r0 = t - whole;
    a.r1 = a.r0 - 1.0;
    a.s = smooth_weight(a.r0);
    return a;
}

inline double at2(const float* q, double rx, double ry)
{
    return rx * q[0] + ry * q[1];
}

inline double at3(const float* q, double rx, double ry, double rz)
{
    return rx * q[0] + ry * q[1] + rz * q[2];
}

// Sum over the octave frequencies frequency, frequency / 2, ... down to 1
// of |noise(q * point)| / q; 0 below 1 and for a frequency that is no number.
template <typename Noise>
float turbulence_sum(float frequency, Noise noise)
{
    if (!(frequency >= 1.0f) || !std::isfinite(frequency))
        return 0.0f;
    double sum = 0.0;
    // Frequency 5 gives terms at q = 5, 2.5 and 1.25; halving down to 1 keeps the loop finite for
    // any finite frequency.
    for (double q = frequency; q >= 1.0; q /= 2.0)
        sum += std::fabs(noise(static_cast<float>(q))) / q;
    return static_cast<float>(sum);
}

// ---- family 3 ----
const uint8_t kPerm[256] = {
    225, 155, 210, 108, 175, 199, 221, 144, 203, 116, 70,  213, 69,  158, 33,  252, 5,   82,  173, 133, 222, 139,
    174, 27,  9,   71,  90,  246, 75,  130, 91,  191, 169, 138, 2,   151, 194, 235, 81,  7,   25,  113, 228, 159,
    205, 253, 134, 142, 248, 65,  224, 217, 22,  121, 229, 63,  89,  103, 96,  104, 156, 17,  201, 129, 36,  8,
    165, 110, 237, 117, 231, 56,  132, 211, 152, 20,  181, 111, 239, 218, 170, 163, 51,  172, 157, 47,  80,  212,
    176, 250, 87,  49,  99,  242, 136, 189, 162, 115, 44,  43,  124, 94,  150, 16,  141, 247, 32,  10,  198, 223,
    255, 72,  53,  131, 84,  57,  220, 197, 58,  50,  208, 11,  241, 28,  3,   192, 62,  202, 18,  215, 153, 24,
    76,  41,  15,  179, 39,  46,  55,  6,   128, 167, 23,  188, 106, 34,  187, 140, 164, 73,  112, 182, 244, 195,
    227, 13,  35,  77,  196, 185, 26,  200, 226, 119, 31,  123, 168, 125, 249, 68,  183, 230, 177, 135, 160, 180,
    12,  1,   243, 148, 102, 166, 38,  238, 251, 37,  240, 126, 64,  74,  161, 40,  184, 149, 171, 178, 101, 66,
    29,  59,  146, 61,  254, 107, 42,  86,  154, 4,   236, 232, 120, 21,  233, 209, 45,  98,  193, 114, 78,  19,
    206, 14,  118, 127, 48,  79,  147, 85,  30,  207, 219, 54,  88,  234, 190, 122, 95,  67,  143, 109, 137, 214,
    145, 93,  92,  100, 245, 0,   216, 186, 60,  83,  105, 97,  204, 52,
};
// Values for family 3, filled by NoiseSeedValues; lattice_index picks one per corner.
float g_values[256];
// Unit vectors from NoiseSeedGradients, one per lattice_index result.
float g_gradients[256][3];
// Entry i holds the kernel at squared distance i * 0.01, so 401 entries cover 0 through 4.00.
constexpr int kKernelSize = 401;
float g_kernel[kKernelSize];
bool g_kernel_built = false;

// Unsigned sums: any int corner wraps into the table without overflow.
inline int lattice_index(int i, int j, int k)
{
    const unsigned a = kPerm[static_cast<unsigned>(k) & 255u];
    const unsigned b = kPerm[(static_cast<unsigned>(j) + a) & 255u];
    return kPerm[(static_cast<unsigned>(i) + b) & 255u];
}

void kernel_build()
{
    // Seeding here leaves the shared random state at seed 1 as a side effect of the first
    // Noise_catrom2 call.
    SF_random_seed(1);
    for (int i = 0; i < kKernelSize; ++i) {
        const double x = std::sqrt(i * 0.01);
        // Piecewise cubic in the distance x: 1 at x = 0, 0 at x = 1 and 0 again at x = 2, with the
        // first branch covering x below 1.
        const double v = x < 1.0 ? 0.5 * (2.0 + x * x * (3.0 * x - 5.0)) : 0.5 * (4.0 + x * (x * (5.0 - x) - 8.0));
        g_kernel[i] = static_cast<float>(v);
    }
    g_kernel_built = true;
}

} // namespace

// ---- family 1 ----

void NoiseSeedReset()
{
    // Noise_init calls this before and after building, so it always returns with the random state
    // at seed 1.
    SF_random_seed(1);
}

void NoiseInit()
{
    // Built only once: later calls keep the first shuffle even if the seed has since changed.
    if (g_perm_built)
        return;
    for (int i = 0; i < kPermSize; ++i)
        g_perm[i] = static_cast<int16_t>(i);
    for (int i = kPermSize - 1; i > 0; --i) {
        // The swap partner is drawn across the whole table, not only 0..i; the clamp keeps a draw
        // that scales to 4096 or more in range.
        int j = static_cast<int>(SF_random() * kPermSize);
        if (j > kPermSize - 1)
            j = kPermSize - 1;
        std::swap(g_perm[i], g_perm[j]);
    }
    g_perm_built = true;
}

void Noise_init()
{
    NoiseSeedReset();
    if (g_library_built)
        return;
    NoiseInit();
    // Each entry hashes the point (i, i, i); a CRC of at most 65535, divided by 32768, minus 1,
    // falls from -1 to just under 1.
    for (int i = 0; i < kHashSize; ++i) {
        float p[3] = {static_cast<float>(i), static_cast<float>(i), static_cast<float>(i)};
        g_hash[i] = static_cast<float>(Noise_hash_point(p)) / 32768.0f - 1.0f;
    }
    // Each builder below reseeds, so this order fixes the tables: family-2 gradients at seed 2,
    // family-3 gradients at 0 and values at 1, while the catrom2 call only forces kernel_build.
    Noise_grad_init();
    NoiseSeedGradients(0);
    NoiseSeedValues(1);
    Noise_catrom2(0.5f);
    NoiseSeedReset();
    g_library_built = true;
}

unsigned Noise_crc16(const uint8_t* bytes, size_t length)
{
    const uint16_t* table = crc_table();
    // Starts from 0 and applies the table-driven byte update; the result fits in 16 bits.
    unsigned crc = 0;
    for (size_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ table[(crc ^ bytes[i]) & 0xFFu];
    return crc;
}

unsigned Noise_hash_point(float* point)
{
    uint8_t bytes[12];
    for (int a = 0; a < 3; ++a) {
        // The scaled value is written back into the caller's point before its bits are taken.
        point[a] = point[a] * 0.12345f;
        uint32_t word;
        std::memcpy(&word, &point[a], sizeof word);
        // Bytes are taken low first by shifting, so the hash does not depend on the host's byte
        // order.
        for (int b = 0; b < 4; ++b)
            bytes[4 * a + b] = static_cast<uint8_t>(word >> (8 * b));
    }
    return Noise_crc16(bytes, sizeof bytes);
}

float Noise3(const float* point)
{
    return static_cast<float>(cell_noise(cell_of(point), 0));
}

void Noise3_vector(const float* point, float* result)
{
    const Cell c = cell_of(point);
    // Offsets 0, 4 and 8 read separate four-entry groups, giving three different components from
    // one cell.
    for (int m = 0; m < 3; ++m)
        result[m] = static_cast<float>(cell_noise(c, 4 * m));
}

float Turbulence(float* point, int octaves)
{
    float sum = 0.0f, amplitude = 1.0f;
    // Amplitudes run 1, 0.5, 0.25 and so on while the point doubles each octave, leaving it scaled
    // by 2^octaves; zero or fewer octaves return 0.
    for (int i = 0; i < octaves; ++i) {
        sum += std::fabs(Noise3(point) * amplitude);
        amplitude *= 0.5f;
        point_scale(point, 2.0f);
    }
    return sum;
}

float Noise_fbm(float* point, int octaves)
{
    float sum = 0.0f, amplitude = 1.0f;
    for (int i = 0; i < octaves; ++i) {
        // Unlike Turbulence there is no absolute value, so octaves can cancel and the sum can be
        // negative.
        sum += Noise3(point) * amplitude;
        amplitude *= 0.5f;
        point_scale(point, 2.0f);
    }
    return sum;
}

float Noise_fbm_gain(float* point, float gain, float lacunarity, int octaves)
{
    float sum = 0.0f, amplitude = 1.0f;
    for (int i = 0; i < octaves; ++i) {
        // Gain and lacunarity replace the fixed 0.5 and 2 of Noise_fbm.
        sum += Noise3(point) * amplitude;
        point_scale(point, lacunarity);
        amplitude *= gain;
    }
    return sum;
}

void Noise_vector_fbm(float* point, float gain, float lacunarity, float octaves, float* result)
{
    result[0] = result[1] = result[2] = 0.0f;
    if (octaves == 0.0f)
        return;
    // A count that is no whole number runs until the amplitude is spent; a
    // gain of 1 or more never spends it, so the run also ends after this
    // many octaves, where every lacunarity above 2 has left float range.
    constexpr int kOctavesMax = 128;
    float amplitude = 1.0f;
    float remaining = octaves - 1.0f;
    // octaves = 3 with gain 0.5 adds amplitudes 1, 0.5 and 0.25 while remaining counts 2, 1, 0,
    // then returns after the third octave with the point scaled three times.
    for (int done = 0; done < kOctavesMax; ++done) {
        float v[3];
        Noise3_vector(point, v);
        for (int m = 0; m < 3; ++m)
            result[m] += v[m] * amplitude;
        amplitude *= gain;
        if (amplitude < 0.00001f)
            return;
        point_scale(point, lacunarity);
        if (remaining == 0.0f)
            return;
        remaining -= 1.0f;
    }
}

float Noise_marble(float* point)
{
    // Noise_fbm leaves the point scaled by 64 after six doublings, so point[2] below reads the
    // scaled z.
    const double v = Noise_fbm(point, 6);
    const double wave = (std::sin(8.0 * v + 7.0 * point[2]) + 1.0) * 0.5;
    // wave lies in 0..1, so the power keeps the result in 0..1.
    return static_cast<float>(std::pow(wave, 0.77));
}

uint32_t Noise_hash_int1(uint32_t n)
{
    const uint16_t* t = crc_table();
    // Taking the shift modulo 32 keeps it in 0..31, a defined shift for uint32_t; bits shifted
    // past 32 are dropped.
    return static_cast<uint32_t>(t[n & 255]) << ((t[(n >> 16) & 255] + 14u) % 32u);
}

uint32_t Noise_hash_int2(uint32_t n)
{
    const uint16_t* t = crc_table();
    const uint32_t a = t[n & 255];
    return a << ((t[(n >> 14) & 255] + a + 14u) % 32u);
}

uint32_t Noise_hash_int3(uint32_t n)
{
    const uint16_t* t = crc_table();
    const uint32_t a = t[n & 255];
    return a << ((t[(n >> 16) & 255] + a + 13u) % 32u);
}

uint32_t Noise_hash_int4(uint32_t n)
{
    const uint16_t* t = crc_table();
    const uint32_t high = t[(n >> 20) & 255] + 4u * t[n & 255] + 2u * t[(n >> 5) & 255];
    // Every table value is below 65536; high times 2048 is computed in unsigned arithmetic, which
    // wraps instead of overflowing.
    return high * 2048u + t[((n >> 6) + n + 10u) & 255] + t[(n + (n >> 3)) & 255] + t[(n >> 14) & 255] + 1u;
}

uint32_t Noise_hash_int5(uint32_t n)
{
    const uint16_t* t = crc_table();
    const uint32_t high = t[(n >> 6) & 255] + 2u * t[(n >> 21) & 255] + t[n & 255];
    return high * 2048u + t[((n >> 5) + n + 15u) & 255] + t[(n + (n >> 1)) & 255] + t[(n >> 15) & 255] + 1u;
}

const int16_t* Noise_permutation()
{
    // Exposes the live tables, which read as zeros until NoiseInit or Noise_init has run.
    return g_perm;
}

const float* Noise_hash_table()
{
    return g_hash;
}

// ---- family 2 ----

void Noise_grad_init()
{
    if (g_grad_built)
        return;
    // Its own seed of 2 makes this family's tables independent of whatever drew random numbers
    // before.
    SF_random_seed(2);
    for (int i = 0; i < kB; ++i) {
        g_p[i] = i;
        g_g1[i] = grad_number();
        for (float& c : g_g2[i])
            c = grad_number();
        Noise_normalize2(g_g2[i]);
        for (float& c : g_g3[i])
            c = grad_number();
        Noise_normalize3(g_g3[i]);
    }
    // Swap partners come from the draw modulo 256 over the whole table.
    for (int i = kB - 1; i > 0; --i)
        std::swap(g_p[i], g_p[SF_random_draw() % kB]);
    // Copying the first 258 entries past the end lets b0 + 1 and the index sums reach into a
    // duplicate without further masking.
    for (int i = 0; i < kB + 2; ++i) {
        g_p[kB + i] = g_p[i];
        g_g1[kB + i] = g_g1[i];
        std::memcpy(g_g2[kB + i], g_g2[i], sizeof g_g2[i]);
        std::memcpy(g_g3[kB + i], g_g3[i], sizeof g_g3[i]);
    }
    g_grad_built = true;
}

void Noise_normalize2(float* v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    // A zero vector is left unchanged instead of being divided by zero.
    if (length > 0.0f) {
        v[0] /= length;
        v[1] /= length;
    }
}

void Noise_normalize3(float* v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0.0f) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}

float Noise_grad1(float x)
{
    const Axis a = axis_of(x);
    // Each end contributes its slope times the signed distance from that end, so the result is 0
    // at every whole x.
    const double u = a.r0 * g_g1[g_p[a.b0]];
    const double v = a.r1 * g_g1[g_p[a.b1]];
    return static_cast<float>(lerp(a.s, u, v));
}

float Noise_grad2(const float* point)
{
    const Axis x = axis_of(point[0]), y = axis_of(point[1]);
    const int i = g_p[x.b0], j = g_p[x.b1];
    // Hashes the x corner, then adds the y corner; both terms are at most 255, so the sums stay
    // within the duplicated tables.
    const int b00 = g_p[i + y.b0], b10 = g_p[j + y.b0], b01 = g_p[i + y.b1], b11 = g_p[j + y.b1];
    const double a = lerp(x.s, at2(g_g2[b00], x.r0, y.r0), at2(g_g2[b10], x.r1, y.r0));
    const double b = lerp(x.s, at2(g_g2[b01], x.r0, y.r1), at2(g_g2[b11], x.r1, y.r1));
    return static_cast<float>(lerp(y.s, a, b));
}

float NoiseValue(const float* point)
{
    const Axis x = axis_of(point[0]), y = axis_of(point[1]), z = axis_of(point[2]);
    const int i = g_p[x.b0], j = g_p[x.b1];
    const int b00 = g_p[i + y.b0], b10 = g_p[j + y.b0], b01 = g_p[i + y.b1], b11 = g_p[j + y.b1];
    // plane gives the xy bilinear blend for one z layer, offsetting each hash by that layer's z
    // corner.
    auto plane = [&](int bz, double rz) {
        const double a = lerp(x.s, at3(g_g3[b00 + bz], x.r0, y.r0, rz), at3(g_g3[b10 + bz], x.r1, y.r0, rz));
        const double b = lerp(x.s, at3(g_g3[b01 + bz], x.r0, y.r1, rz), at3(g_g3[b11 + bz], x.r1, y.r1, rz));
        return lerp(y.s, a, b);
    };
    return static_cast<float>(lerp(z.s, plane(z.b0, z.r0), plane(z.b1, z.r1)));
}

float Noise_turbulence1(float x, float frequency)
{
    return turbulence_sum(frequency, [x](float q) { return Noise_grad1(q * x); });
}

float Noise_turbulence2(const float* point, float frequency)
{
    return turbulence_sum(frequency, [point](float q) {
        const float p[2] = {q * point[0], q * point[1]};
        return Noise_grad2(p);
    });
}

float Noise_turbulence3(const float* point, float frequency)
{
    return turbulence_sum(frequency, [point](float q) {
        const float p[3] = {q * point[0], q * point[1], q * point[2]};
        return NoiseValue(p);
    });
}

void Noise_turbulence2_vector(const float* point, float frequency, float* result)
{
    float p[2] = {point[0], point[1]};
    result[0] = Noise_turbulence2(p, frequency);
    // The second sample moves along y by the first result, so the two components are not the same
    // value.
    p[1] += result[0];
    result[1] = Noise_turbulence2(p, frequency);
}

void Noise_turbulence3_vector(const float* point, float frequency, float* result)
{
    float p[3] = {point[0], point[1], point[2]};
    result[0] = Noise_turbulence3(p, frequency);
    p[1] += result[0];
    result[1] = Noise_turbulence3(p, frequency);
    p[2] += result[1];
    result[2] = Noise_turbulence3(p, frequency);
}

void Noise_grad2_vector(const float* point, float* result)
{
    float p[2] = {point[0], point[1]};
    result[0] = Noise_grad2(p);
    // The extra 0.123 matters at whole coordinates, where result[0] is 0 and the second sample
    // would otherwise repeat the first.
    p[1] += result[0] + 0.123f;
    result[1] = Noise_grad2(p);
}

void Noise_grad3_vector(const float* point, float* result)
{
    float p[3] = {point[0], point[1], point[2]};
    result[0] = NoiseValue(p);
    p[1] += result[0] + 0.123f;
    result[1] = NoiseValue(p);
    p[2] += result[1] + 0.123f;
    result[2] = NoiseValue(p);
}

float Noise_fbm_weighted(float* point, const float* weights, float lacunarity, float octaves)
{
    // The count is truncated: 3.7 runs three octaves and reads weights[0..2]; the point is scaled
    // in place.
    const int n = lattice_int(octaves);
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        sum += NoiseValue(point) * weights[i];
        point_scale(point, lacunarity);
    }
    return sum;
}

float Noise_multifractal(float* point, const float* weights, float lacunarity, float octaves, float scale)
{
    float value = 1.0f;
    int i = 0;
    // value is the product of the scaled samples, and the loop keeps going while i is below the
    // float count.
    for (; i < octaves; ++i) {
        value *= NoiseValue(point) * scale;
        point_scale(point, lacunarity);
    }
    // rest is the fractional part of octaves; when it is nonzero, one more sample at the current
    // point is added with weight weights[i], so weights needs an entry at the final i.
    const float rest = octaves - static_cast<float>(lattice_int(octaves));
    if (rest != 0.0f)
        value += rest * NoiseValue(point) * weights[i];
    return value;
}

float Noise_distorted(float* point, float distortion)
{
    // The displacement is sampled half a unit off the point, then the caller's point is moved by
    // distortion times it before the final sample.
    const float q[3] = {point[0] + 0.5f, point[1] + 0.5f, point[2] + 0.5f};
    float v[3];
    Noise_grad3_vector(q, v);
    for (int m = 0; m < 3; ++m)
        point[m] += v[m] * distortion;
    return NoiseValue(point);
}

// ---- family 3 ----

void NoiseSeedValues(unsigned seed)
{
    SF_random_seed(seed);
    for (float& v : g_values)
        v = 1.0f - 2.0f * static_cast<float>(SF_random());
}

void NoiseSeedGradients(unsigned seed)
{
    SF_random_seed(seed);
    for (auto& g : g_gradients) {
        const float u1 = static_cast<float>(SF_random());
        const float u2 = static_cast<float>(SF_random());
        // A uniform z over -1..1 and a uniform angle spread directions evenly over the unit
        // sphere, and r makes each vector length 1.
        const float z = 1.0f - 2.0f * u1;
        const float r = std::sqrt(1.0f - z * z);
        const float theta = 6.2831855f * u2;
        g[0] = r * std::cos(theta);
        g[1] = r * std::sin(theta);
        g[2] = z;
    }
}

float Noise_value_lattice(int i, int j, int k)
{
    return g_values[lattice_index(i, j, k)];
}

float Noise_gradient_lattice(int i, int j, int k, float fx, float fy, float fz)
{
    const float* g = g_gradients[lattice_index(i, j, k)];
    return g[0] * fx + g[1] * fy + g[2] * fz;
}

float Noise_gradient(float x, float y, float z)
{
    // Example x = 1.25 gives ix = 1, fx = 0.25 and weight 0.15625; at a lattice point every
    // remaining corner dot is 0, so the result is 0.
    const int ix = lattice_floor(x), iy = lattice_floor(y), iz = lattice_floor(z);
    const float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy), fz = z - static_cast<float>(iz);
    const double wx = smooth_weight(fx), wy = smooth_weight(fy), wz = smooth_weight(fz);
    auto corner = [&](int a, int b, int c) {
        return Noise_gradient_lattice(ix + a, iy + b, iz + c, fx - a, fy - b, fz - c);
    };
    auto along_x = [&](int b, int c) { return lerp(wx, corner(0, b, c), corner(1, b, c)); };
    const double near = lerp(wy, along_x(0, 0), along_x(1, 0));
    const double far = lerp(wy, along_x(0, 1), along_x(1, 1));
    return static_cast<float>(lerp(wz, near, far));
}

float Noise_value_spline(float x, float y, float z)
{
    const int ix = lattice_floor(x), iy = lattice_floor(y), iz = lattice_floor(z);
    const float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy), fz = z - static_cast<float>(iz);
    float along_z[4];
    // Reads 64 lattice values, from one below to two above the cell on each axis: four spline
    // evaluations along x for each y row, then along y, then once along z.
    for (int k = -1; k <= 2; ++k) {
        float along_y[4];
        for (int j = -1; j <= 2; ++j) {
            float along_x[4];
            for (int m = -1; m <= 2; ++m)
                along_x[m + 1] = Noise_value_lattice(ix + m, iy + j, iz + k);
            along_y[j + 1] = static_cast<float>(SF_spline_eval(fx, 4, along_x));
        }
        along_z[k + 1] = static_cast<float>(SF_spline_eval(fy, 4, along_y));
    }
    return static_cast<float>(SF_spline_eval(fz, 4, along_z));
}

float Noise_value_convolution(float x, float y, float z)
{
    // Builds the tables itself, since the lattice values and the kernel are otherwise zero.
    if (!g_library_built)
        Noise_init();
    const int ix = lattice_floor(x), iy = lattice_floor(y), iz = lattice_floor(z);
    const float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy), fz = z - static_cast<float>(iz);
    float sum = 0.0f;
    for (int k = -1; k <= 2; ++k)
        for (int j = -1; j <= 2; ++j)
            for (int m = -1; m <= 2; ++m) {
                const float dx = m - fx, dy = j - fy, dz = k - fz;
                // Squared distances of 4 or more get weight 0 from Noise_catrom2, so only
                // neighbours closer than 2 count.
                sum += Noise_value_lattice(ix + m, iy + j, iz + k) * Noise_catrom2(dx * dx + dy * dy + dz * dz);
            }
    return sum;
}

float Noise_mixed(float x, float y, float z)
{
    return 0.7f * Noise_gradient(x, y, z) + 0.3f * Noise_value_spline(x, y, z);
}

float Noise_catrom2(float squared_distance)
{
    if (!g_kernel_built)
        kernel_build();
    if (!(squared_distance < 4.0f)) // also NaN
        return 0.0f;
    // Rounds to the nearest 0.01 step: 0.5 gives 50.5, so entry 50; a value just under 4 gives
    // entry 400, the last.
    const double index = squared_distance * 100.0 + 0.5;
    // Negative squared distances give 0 rather than a negative index.
    if (index < 0.0)
        return 0.0f;
    const int i = static_cast<int>(index);
    return i < kKernelSize ? g_kernel[i] : 0.0f;
}
