/*
 * Splits a scene text into whitespace-separated words with Tokens and walks them statement by
 * statement, with each keyword consuming a fixed count of strict C-locale numbers. The first
 * failure is kept in SceneCheck::error and ends the walk, so the text after it is never read. The
 * two checks settle name references in different orders. The RayShade check accepts an object only
 * if its grid or list was closed by "end" earlier in the text, while the KORU check gathers every
 * "usz" name and resolves it against all scenes after the loop. obj_triangles rebuilds triangles
 * from OBJ "v" and "f" lines, and same_triangles rounds, orders and compares two triangle lists so
 * that neither corner order nor list order matters.
 */
#pragma once
// Structural readers of the scene texts no Debian program reads: RayShade
// (named grids and lists balanced by "end", every object naming a grid or
// list defined before it, each statement with its count of numbers) and
// KORU (every "usz" naming a "Szene" of the file, matrices of 12 numbers,
// well-formed "pa" and "p3" triangles). Both collect the triangles they
// meet, which tests compare with the OBJ export's (obj_triangles) to the
// digits the formats carry.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace export_test {

using Triangle = std::array<double, 9>;

struct SceneCheck {
    // Holds the first failure only: every place that writes it does so just while it is still
    // empty.
    std::string error; // empty: the text is well formed
    // Nine values per triangle: the x, y and z of each of three corners.
    std::vector<Triangle> triangles;
    // RayShade adds a name only when its "end" closes it; KORU adds it on the "Szene" line.
    std::set<std::string> names; // grids, lists or scenes defined
    // Counted even for a statement that failed, but that failure stops the walk right after it.
    int objects = 0;             // object lines or "usz" placements
};

class Tokens {
public:
    // Splitting with operator>> ignores line breaks, so a statement may run over several lines and
    // statements are told apart only by their keywords.
    explicit Tokens(const std::string& text)
    {
        std::istringstream in(text);
        std::string w;
        while (in >> w)
            words_.push_back(w);
    }
    bool done() const { return at_ >= words_.size(); }
    // peek and is_number read words_[at_] without a bound check, so callers test done() first.
    const std::string& peek() const { return words_[at_]; }
    // Past the end it yields an empty string, which the checkers treat as a missing name.
    std::string next() { return done() ? std::string() : words_[at_++]; }
    // A number as the C locale writes it (no decimal comma).
    bool number(double* out)
    {
        if (done())
            return false;
        const std::string& w = words_[at_];
        // from_chars ignores the locale, so "1,5" stops at the comma. The word must be consumed
        // whole, so "1.5x" is refused and the position does not move on a failure.
        const auto r = std::from_chars(w.data(), w.data() + w.size(), *out);
        if (r.ec != std::errc() || r.ptr != w.data() + w.size())
            return false;
        ++at_;
        return true;
    }
    // With out null the n numbers are checked and dropped. It stops at the first word that is not
    // a number, and the numbers before that word stay consumed.
    bool numbers(int n, double* out = nullptr)
    {
        double scratch;
        for (int i = 0; i < n; ++i)
            if (!number(out ? &out[i] : &scratch))
                return false;
        return true;
    }
    // Same test as number() without consuming the word, used to tell optional trailing numbers
    // from the next keyword.
    bool is_number() const
    {
        double v;
        const std::string& w = words_[at_];
        const auto r = std::from_chars(w.data(), w.data() + w.size(), v);
        return r.ec == std::errc() && r.ptr == w.data() + w.size();
    }

private:
    std::vector<std::string> words_;
    size_t at_ = 0;
};

// Positions every 6 numbers (point then normal) or 8 (point, normal, uv).
inline Triangle corners(const double* v, int stride)
{
    // Takes the first three values of each of three runs of stride values. With stride 6 the
    // corners are v[0..2], v[6..8] and v[12..14].
    Triangle t;
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k)
            t[3 * c + k] = v[stride * c + k];
    return t;
}

inline SceneCheck rayshade_check(const std::string& text)
{
    SceneCheck out;
    Tokens in(text);
    // Pushed by "name" and "list", popped by "end"; its size is the current nesting depth.
    std::vector<std::string> open; // names of the objects being defined ("" for a bare list)
    // Numbers of the primitives a definition text writes; a surface name may come first.
    const std::map<std::string, int> shapes = {{"sphere", 4}, {"disc", 7},     {"torus", 8},
                                               {"cylinder", 7}, {"cone", 8}};
    // Keeping only the first reason also ends the main loop, which tests error on each pass.
    auto fail = [&](const std::string& why) {
        if (out.error.empty())
            out.error = why;
    };
    while (!in.done() && out.error.empty()) {
        const std::string w = in.next();
        // Sized for the longest statement, triangleuv with 24 numbers.
        double v[24];
        if (w == "fov") {
            if (!in.numbers(2))
                fail("fov needs 2 numbers");
        } else if (w == "eyep" || w == "lookp" || w == "up") {
            if (!in.numbers(3))
                fail(w + " needs 3 numbers");
        } else if (w == "name") {
            const std::string name = in.next();
            const std::string kind = in.next();
            // A grid takes three numbers and a list takes none; any other kind fails.
            if (kind == "grid") {
                if (!in.numbers(3))
                    fail("grid " + name + " needs 3 numbers");
            } else if (kind != "list") {
                fail("name " + name + " of an unknown kind " + kind);
            }
            // Nesting a named object in another fails, yet the name is still pushed, so the
            // matching "end" pops it.
            if (!open.empty())
                fail("name " + name + " inside " + open.back());
            open.push_back(name);
        } else if (w == "list") {
            open.push_back("");
        } else if (w == "end") {
            if (open.empty())
                fail("end without an open object");
            else {
                // Only here does a name become usable by "object", so an object inside its own
                // definition fails.
                if (!open.back().empty())
                    out.names.insert(open.back());
                open.pop_back();
            }
        } else if (w == "applysurf" || w == "texture") {
            if (in.next().empty())
                fail(w + " without a name");
        } else if (w == "transform") {
            if (!in.numbers(12))
                fail("transform needs 12 numbers");
        } else if (w == "triangle") {
            // A leading word that is not a number is taken as a surface name and consumed
            // unchecked.
            if (!in.done() && !in.is_number())
                in.next(); // a surface
            if (!in.numbers(9, v)) {
                fail("triangle needs 9 or 18 numbers");
            } else if (!in.done() && in.is_number()) {
                if (!in.numbers(9, v + 9))
                    fail("triangle needs 9 or 18 numbers");
                else {
                    double p[18];
                    std::copy(v, v + 18, p);
                    out.triangles.push_back(corners(p, 6));
                }
            } else {
                // The 9-number form is three bare points, stride 3.
                out.triangles.push_back(corners(v, 3));
            }
        } else if (w == "triangleuv") {
            // Three corners of point, normal and uv, 8 numbers each, so stride 8.
            if (!in.numbers(24, v))
                fail("triangleuv needs 24 numbers");
            else
                out.triangles.push_back(corners(v, 8));
        } else if (shapes.count(w)) {
            if (!in.done() && !in.is_number())
                in.next();
            if (!in.numbers(shapes.at(w)))
                fail(w + " needs " + std::to_string(shapes.at(w)) + " numbers");
        } else if (w == "object") {
            // Fails at top level even when the name is defined.
            if (open.empty())
                fail("object outside a named object");
            std::string name = in.next();
            // For "object surf g", the first word is no defined name while the second is, so the
            // second becomes the name. If neither is defined, the first word is the one reported.
            if (!out.names.count(name) && !in.done() && out.names.count(in.peek()))
                name = in.next(); // the first word was the surface
            if (!out.names.count(name))
                fail("object names " + name + ", which is not defined before it");
            ++out.objects;
        } else {
            fail("unknown statement " + w);
        }
    }
    // Reached only when every statement parsed; it names the innermost unclosed object, which is
    // empty for a bare list.
    if (out.error.empty() && !open.empty())
        out.error = "no end for " + open.back();
    return out;
}

inline SceneCheck koru_check(const std::string& text)
{
    SceneCheck out;
    Tokens in(text);
    // Names of every "usz", checked after the loop so that a Szene may come after the placement
    // that names it.
    std::vector<std::string> used;
    // Count of numbers each profile statement takes; KrA and KrE take none.
    const std::map<std::string, int> profile = {{"kg", 4}, {"rk", 3}, {"Rk", 3}, {"r", 3},
                                                {"An", 2}, {"Ge", 2}, {"KrA", 0}, {"KrE", 0}};
    auto fail = [&](const std::string& why) {
        if (out.error.empty())
            out.error = why;
    };
    while (!in.done() && out.error.empty()) {
        const std::string w = in.next();
        double v[18];
        if (w == "Kamera") {
            if (!in.numbers(9))
                fail("Kamera needs 9 numbers");
        } else if (w == "Fb") {
            if (in.next().empty())
                fail("Fb without a colour");
        } else if (w == "usz") {
            // The name is recorded even when it is empty or the rest of the statement fails.
            used.push_back(in.next());
            // The statement must be "usz", a name, "Mx" and twelve numbers. A thirteenth number
            // fails rather than being read as the start of the next statement.
            if (in.next() != "Mx" || !in.numbers(12))
                fail("usz " + used.back() + " needs Mx and 12 numbers");
            else if (!in.done() && in.is_number())
                fail("usz " + used.back() + " has more than 12 numbers");
            ++out.objects;
        } else if (w == "pa") {
            // Only the first nine of the eighteen numbers become the triangle's corners.
            if (!in.numbers(18, v))
                fail("pa needs 18 numbers");
            else
                out.triangles.push_back(corners(v, 3));
        } else if (w == "p3") {
            if (!in.numbers(9, v))
                fail("p3 needs 9 numbers");
            else
                out.triangles.push_back(corners(v, 3));
        } else if (w == "Szene") {
            const std::string name = in.next();
            // A second Szene with the same name fails, as does a Szene at the very end of the text
            // with no name after it.
            if (name.empty() || out.names.count(name))
                fail("Szene " + name + " defined twice or unnamed");
            out.names.insert(name);
        } else if (profile.count(w)) {
            if (!in.numbers(profile.at(w)))
                fail(w + " needs " + std::to_string(profile.at(w)) + " numbers");
        } else {
            fail("unknown statement " + w);
        }
    }
    // Runs even after a failure but then changes nothing, so the first error stays.
    for (const std::string& name : used)
        if (out.error.empty() && !out.names.count(name))
            out.error = "usz names " + name + ", which no Szene defines";
    return out;
}

// The triangles of OBJ text, by the positions of their corners.
inline std::vector<Triangle> obj_triangles(const std::string& text)
{
    // Vertices in file order; index i in an "f" line refers to v[i-1].
    std::vector<std::array<double, 3>> v;
    std::vector<Triangle> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        // A blank line leaves key empty and matches neither branch.
        words >> key;
        if (key == "v") {
            std::array<double, 3> p{};
            words >> p[0] >> p[1] >> p[2];
            v.push_back(p);
        } else if (key == "f") {
            Triangle t{};
            std::string corner;
            // Only the first three corners are read, so a quad yields one triangle of its first
            // three corners. atoi reads the leading integer of a corner such as "3/1/2", giving 3.
            for (int c = 0; c < 3 && words >> corner; ++c) {
                const int i = std::atoi(corner.c_str());
                // A negative index, or one beyond the vertices read so far, leaves that corner at
                // zero.
                if (i >= 1 && i <= static_cast<int>(v.size()))
                    std::copy(v[i - 1].begin(), v[i - 1].end(), t.begin() + 3 * c);
            }
            out.push_back(t);
        }
    }
    return out;
}

// Whether both lists hold the same triangles (corners in any order) to
// the given significant digits.
inline bool same_triangles(std::vector<Triangle> a, std::vector<Triangle> b, int digits, std::string* why = nullptr)
{
    // Rounds each coordinate through "%.*g" text, orders the three corners lexicographically and
    // then orders the triangles. Lists that differ only in corner or triangle order then match
    // element by element.
    auto canonical = [digits](std::vector<Triangle>& list) {
        for (Triangle& t : list) {
            std::array<std::array<double, 3>, 3> c;
            for (int i = 0; i < 3; ++i)
                for (int k = 0; k < 3; ++k) {
                    char buf[32];
                    std::snprintf(buf, sizeof buf, "%.*g", digits, t[3 * i + k]);
                    c[i][k] = std::atof(buf) + 0.0; // no -0
                }
            std::sort(c.begin(), c.end());
            for (int i = 0; i < 3; ++i)
                for (int k = 0; k < 3; ++k)
                    t[3 * i + k] = c[i][k];
        }
        std::sort(list.begin(), list.end());
    };
    canonical(a);
    canonical(b);
    if (a.size() != b.size()) {
        if (why)
            *why = std::to_string(a.size()) + " triangles against " + std::to_string(b.size());
        return false;
    }
    // With 6 digits the tolerance is 1e-5, scaled by |b| above 1. 123.457 against 123.458 differs
    // by 0.001, under 1e-5 × 123.458 ≈ 0.00123, so values that rounded to neighbouring last digits
    // still match.
    const double tolerance = std::pow(10.0, 1 - digits);
    for (size_t i = 0; i < a.size(); ++i)
        for (int k = 0; k < 9; ++k)
            if (std::fabs(a[i][k] - b[i][k]) > tolerance * std::max(1.0, std::fabs(b[i][k]))) {
                if (why)
                    *why = "triangle " + std::to_string(i) + " differs in value " + std::to_string(k);
                return false;
            }
    return true;
}

} // namespace export_test
