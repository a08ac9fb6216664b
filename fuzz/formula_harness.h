#pragma once
// Every line of a fuzz input through every formula parser: the text of x, the text of x
// with references, the text of x, y and z. A parse that succeeds is
// evaluated, copied and evaluated again. Returns false when an invariant of
// the parsers breaks (the fuzzer traps on it, the corpus test fails).
#include "fuzz/fuzz_lines.h"
#include "runtime/formula.h"
#include "runtime/formula3d.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace formula_fuzz {

inline double reference_value(const char* ref)
{
    return static_cast<double>(std::strlen(ref));
}

inline bool same_value(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The same bits, any NaN as any other.
inline bool same_bits(double a, double b)
{
    return std::isnan(a) ? std::isnan(b) : std::memcmp(&a, &b, sizeof a) == 0;
}

// end must lie inside the text; on success it is the terminating NUL.
inline bool end_ok(const std::string& text, const char* end, int ok)
{
    if (end < text.c_str() || end > text.c_str() + text.size())
        return false;
    return !ok || *end == '\0';
}

inline bool check_x(const std::string& text, bool refs)
{
    SF_func* f = SF_func_new();
    if (!f)
        return true;
    const char* end = nullptr;
    int ok = refs ? SF_func_parse_refs(f, text.c_str(), &end) : SF_func_parse(f, text.c_str(), &end);
    bool good = end_ok(text, end, ok) && (ok ? f->tree && f->text && text == f->text : !f->tree && !f->text);
    if (ok && good) {
        const double xs[] = {0.0, 0.5, -3.0};
        SF_context ctx{2.0f, 3.0f, 0.25f};
        SF_func* copy = SF_func_copy(f);
        for (double x : xs) {
            SF_random_seed(1);
            double v = SF_func_eval(x, f);
            SF_random_seed(1);
            if (copy && !same_value(v, SF_func_eval(x, copy)))
                good = false;
            SF_random_seed(1);
            if (!same_bits(v, SF_func_walk(x, f, nullptr)))
                good = false; // the prepared form strays from the tree
            SF_random_seed(1);
            double c = SF_func_eval_ctx(x, f, &ctx);
            SF_random_seed(1);
            if (!same_bits(c, SF_func_walk(x, f, &ctx)))
                good = false;
        }
        SF_func_free(copy);
    }
    SF_func_free(f);
    return good;
}

inline bool check_xyz(const std::string& text)
{
    SF3D_func* f = SF3D_func_new();
    if (!f)
        return true;
    const char* end = nullptr;
    int ok = SF3D_func_parse(f, text.c_str(), &end);
    bool good = end_ok(text, end, ok) && (ok ? f->tree && f->text && text == f->text : !f->tree && !f->text);
    if (ok && good) {
        SF3D_func* copy = SF3D_func_copy(f);
        SF_random_seed(1);
        double v = SF3D_func_eval(0.25, -1.0, 2.0, f);
        SF_random_seed(1);
        if (copy && !same_value(v, SF3D_func_eval(0.25, -1.0, 2.0, copy)))
            good = false;
        SF_random_seed(1);
        if (!same_bits(v, SF3D_func_walk(0.25, -1.0, 2.0, f)))
            good = false;
        SF3D_func_free(copy);
    }
    SF3D_func_free(f);
    return good;
}

// Each line of the input is one formula text.
inline bool run_one(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    SF_ref_resolver_set(reference_value);
    const bool good = fuzz_lines::each_line(input, [](std::string text) {
        // Texts reach the parsers as C strings: an embedded NUL ends them.
        text.resize(std::strlen(text.c_str()));
        return check_x(text, false) && check_x(text, true) && check_xyz(text);
    });
    SF_ref_resolver_set(nullptr);
    return good;
}

} // namespace formula_fuzz
