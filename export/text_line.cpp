#include "export/text_line.h"

#include <cstdint>

namespace {

constexpr int kDigits = 6; // "%g"'s precision
constexpr uint32_t kLow = 100000, kHigh = 1000000;
// The largest power of ten the exact arithmetic multiplies by: m * 10^31
// still fits 128 bits.
constexpr int kMaxScale = 31;

using u128 = unsigned __int128;

u128 power10(int n)
{
    u128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

const u128* powers10()
{
    static const auto table = [] {
        struct Table {
            u128 p[kMaxScale + 1];
        } t{};
        for (int i = 0; i <= kMaxScale; ++i)
            t.p[i] = power10(i);
        return t;
    }();
    return table.p;
}

// a / 2^shift (0 < shift < the bits of U) as q, and how the rest compares
// with one half (-1, 0, 1).
template <typename U>
void shifted(U a, int shift, uint64_t& q, int& half)
{
    const U rest = a & ((U{1} << shift) - 1);
    const U mid = U{1} << (shift - 1);
    q = static_cast<uint64_t>(a >> shift);
    half = rest < mid ? -1 : rest == mid ? 0 : 1;
}

// The integer part q of m * 2^e * 10^s and how the rest compares with one
// half (-1, 0, 1), computed exactly; false when the numbers are too large
// for the integer types used here.
bool scaled(uint32_t m, int e, int s, uint64_t& q, int& half)
{
    half = -1;
    if (s >= 0 && e >= 0) {
        // x >= 1, so s <= 5 and e is small: the product has at most six digits.
        if (e > 40 || s > kMaxScale)
            return false;
        const u128 a = (static_cast<u128>(m) << e) * powers10()[s];
        if (a >> 63)
            return false;
        q = static_cast<uint64_t>(a);
        return true;
    }
    if (s >= 0) {
        const int shift = -e;
        // The usual coordinate: m * 10^s < 2^64, in the faster type.
        if (s <= 12 && shift <= 63)
            shifted(static_cast<uint64_t>(m) * static_cast<uint64_t>(powers10()[s]), shift, q, half);
        else if (s <= kMaxScale && shift <= 126)
            shifted(static_cast<u128>(m) * powers10()[s], shift, q, half);
        else
            return false;
        return true;
    }
    // x >= 10^6: divide by 10^-s (and by 2^-e for a fraction).
    if (-s > 18 || e > 40 || e < -40)
        return false;
    const uint64_t p = static_cast<uint64_t>(powers10()[-s]);
    uint64_t a = m, d = p;
    if (e >= 0)
        a = static_cast<uint64_t>(m) << e;
    else if (p >> (63 + e))
        return false;
    else
        d = p << -e;
    q = a / d;
    const uint64_t rest = a % d; // < d < 2^63: twice it still fits
    half = 2 * rest < d ? -1 : 2 * rest == d ? 0 : 1;
    return true;
}

// Six significant digits of m * 2^e (m > 0) rounded to nearest, ties to
// even, and the decimal exponent of the first; false when out of range.
bool six_digits(uint32_t m, int e, uint32_t& digits, int& exponent)
{
    const int top = e + 31 - __builtin_clz(m); // x in [2^top, 2^(top+1))
    int k = (top * 78913) >> 18;                // about floor(top * log10(2))
    uint64_t q = 0;
    int half = -1;
    for (int tries = 0;; ++tries) {
        if (tries == 4 || !scaled(m, e, kDigits - 1 - k, q, half))
            return false;
        if (q >= kHigh)
            ++k;
        else if (q < kLow)
            --k;
        else
            break;
    }
    if (half > 0 || (half == 0 && (q & 1)))
        ++q;
    if (q == kHigh) {
        q = kLow;
        ++k;
    }
    digits = static_cast<uint32_t>(q);
    exponent = k;
    return true;
}

// The two digits of n < 100 at out.
void pair_at(char* out, uint32_t n)
{
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                     "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                     "8081828384858687888990919293949596979899";
    std::memcpy(out, kPairs + 2 * n, 2);
}

} // namespace

char* TextLine::float_g(char* out, char* end, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int biased = static_cast<int>((bits >> 23) & 0xff);
    uint32_t m = bits & 0x7fffff;
    const int e = biased == 0 ? -149 : biased - 150;
    if (biased != 0)
        m |= 0x800000;
    uint32_t digits = 0;
    int x = 0;
    if (biased == 0xff || end - out < 16 || (m != 0 && !six_digits(m, e, digits, x)))
        return std::to_chars(out, end, static_cast<double>(v), std::chars_format::general, kDigits).ptr;
    char* p = out;
    if (bits >> 31)
        *p++ = '-';
    if (m == 0) {
        *p++ = '0';
        return p;
    }
    char d[kDigits];
    pair_at(d, digits / 10000);
    pair_at(d + 2, digits / 100 % 100);
    pair_at(d + 4, digits % 100);
    int used = kDigits; // without trailing zeros, as "%g" drops them
    while (used > 1 && d[used - 1] == '0')
        --used;
    if (x >= -4 && x < kDigits) {
        if (x >= 0) {
            for (int i = 0; i <= x; ++i)
                *p++ = d[i];
            if (used > x + 1) {
                *p++ = '.';
                for (int i = x + 1; i < used; ++i)
                    *p++ = d[i];
            }
        } else {
            *p++ = '0';
            *p++ = '.';
            for (int i = 0; i < -x - 1; ++i)
                *p++ = '0';
            for (int i = 0; i < used; ++i)
                *p++ = d[i];
        }
        return p;
    }
    *p++ = d[0];
    if (used > 1) {
        *p++ = '.';
        for (int i = 1; i < used; ++i)
            *p++ = d[i];
    }
    *p++ = 'e';
    *p++ = x < 0 ? '-' : '+';
    const int a = x < 0 ? -x : x;
    if (a < 10)
        *p++ = '0';
    return std::to_chars(p, end, a).ptr;
}
