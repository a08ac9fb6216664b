/*
 * Turns each file's decoded tokens into RibRequest records and hands them to RibChecker, which
 * starts at the main file and follows every archive it places. Each file is read once, keyed by
 * its lexically normal path in files_, while open_ holds the chain of files being expanded so that
 * a cycle adds nothing. Every broken rule is added to the one RibReport as "file: what", and run
 * returns that report with the total triangle count.
 */
#pragma once
// A check of exported RIB without a RIB reader: the decoder's tokens
// (tests/export/rib_decode.py) grouped into requests, and the rules a
// renderer relies on - balanced attribute and transform blocks, every
// index below its P count, P, N and st sized alike, every delayed-read
// archive found relative to the main file and inside the output directory,
// each archive's bound holding its points, every shader a Surface names
// listed in its file's "##Shaders" record - with the triangles counted as
// a renderer would see them (archives expanded where placed, patches as 2).
#include "tests/export/rib_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace export_test {

// A parsed argument. An array holds its elements in items, each a number or a string; elements are
// never arrays, because rib_requests reads no inner brackets. For a non-array, is_string picks
// text over number.
struct RibArg {
    bool is_array = false;
    bool is_string = false;
    double number = 0;
    std::string text;
    std::vector<RibArg> items;
};

struct RibRequest {
    std::string name;
    std::vector<RibArg> args;
};

// Drops the first and last characters (the quotes) and undoes backslash escapes: \n becomes a
// newline and any other escaped character stands for itself, so "a\"b" gives a"b. A backslash just
// before the closing quote is kept as it is.
inline std::string rib_unquote(const std::string& token)
{
    std::string s;
    for (size_t i = 1; i + 1 < token.size(); ++i) {
        char c = token[i];
        if (c == '\\' && i + 2 < token.size()) {
            c = token[++i];
            if (c == 'n')
                c = '\n';
        }
        s += c;
    }
    return s;
}

// A token that starts with a quote is a string; any other token is read by strtod, so a token that
// is not a number gives 0.
inline RibArg rib_value(const std::string& token)
{
    RibArg a;
    if (!token.empty() && token[0] == '"') {
        a.is_string = true;
        a.text = rib_unquote(token);
    } else {
        a.number = std::strtod(token.c_str(), nullptr);
    }
    return a;
}

// A token that starts with a letter names a new request, and the tokens after it, up to the next
// name, become its arguments. Tokens before the first name are dropped. A "[" gathers every token
// up to the next "]" into one array argument; if no "]" follows, the array runs to the end.
inline std::vector<RibRequest> rib_requests(const std::vector<std::string>& tokens)
{
    std::vector<RibRequest> out;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        // An empty token is mapped to a space, so it is never taken as a request name.
        const char c = t.empty() ? ' ' : t[0];
        const bool word = std::isalpha(static_cast<unsigned char>(c));
        if (word) {
            out.push_back({t, {}});
            continue;
        }
        if (out.empty())
            continue;
        if (t == "[") {
            RibArg array;
            array.is_array = true;
            for (++i; i < tokens.size() && tokens[i] != "]"; ++i)
                array.items.push_back(rib_value(tokens[i]));
            out.back().args.push_back(array);
        } else {
            out.back().args.push_back(rib_value(t));
        }
    }
    return out;
}

// The value array after the parameter token `name`, or null.
inline const std::vector<RibArg>* rib_param(const RibRequest& r, const char* name)
{
    // Parameters come as name/value pairs, so the name must be a string followed directly by an
    // array; a name followed by a bare value does not match.
    for (size_t i = 0; i + 1 < r.args.size(); ++i)
        if (r.args[i].is_string && r.args[i].text == name && r.args[i + 1].is_array)
            return &r.args[i + 1].items;
    return nullptr;
}

// triangles is the main file's total with archives expanded; files counts the distinct files read,
// including ones that failed to decode.
struct RibReport {
    int triangles = 0;
    int files = 0;
    std::vector<std::string> problems;
};

class RibChecker {
public:
    // out_dir_ is resolved through weakly_canonical, so the containment test in procedural
    // compares resolved paths on both sides.
    explicit RibChecker(const std::filesystem::path& main_file)
        : main_(std::filesystem::absolute(main_file)),
          out_dir_(std::filesystem::weakly_canonical(main_.parent_path()))
    {
    }

    // A second call finds every file already read, so it adds no problems or files and only
    // recounts triangles.
    RibReport run()
    {
        report_.triangles = file_triangles(main_, false);
        return report_;
    }

private:
    // triangles counts only this file's own geometry. The placed archives are expanded again on
    // every visit, so an archive placed twice is counted twice.
    struct FileInfo {
        int triangles = 0;                      // its own
        std::vector<std::string> placed;        // archives it places, in order
        bool read = false;
    };

    void problem(const std::string& file, const std::string& what)
    {
        report_.problems.push_back(file + ": " + what);
    }

    // Triangles as a renderer sees them, archives expanded (an archive
    // being expanded is not entered again).
    int file_triangles(const std::filesystem::path& file, bool archive)
    {
        // The path is normalized so one file reached by different spellings is read once. It is
        // read before the open_ test, so a file reached only through a cycle is still decoded and
        // checked.
        const std::string key = file.lexically_normal().string();
        FileInfo& info = files_[key];
        if (!info.read) {
            info.read = true;
            ++report_.files;
            read(file, archive, info);
        }
        // Only a file already on the current chain returns 0. For example, if A places B and B
        // places A, the total is A's own triangles plus B's, and the inner A adds nothing.
        if (open_.count(key))
            return 0;
        open_.insert(key);
        int n = info.triangles;
        for (const std::string& placed : info.placed)
            n += file_triangles(placed, true);
        open_.erase(key);
        return n;
    }

    void read(const std::filesystem::path& file, bool archive, FileInfo& info)
    {
        const RibTokens t = rib_decode(file.string(), true);
        if (!t.ok) {
            problem(file.string(), "does not decode: " + t.error);
            return;
        }
        // Comments apart: the shader list a renderer's front end reads first.
        std::vector<std::string> tokens;
        // The shader set is kept per file, so a Surface is checked only against its own file's
        // ##Shaders record.
        std::set<std::string> shaders;
        for (const std::string& token : t.tokens) {
            if (token.empty() || token[0] != '#') {
                tokens.push_back(token);
            } else {
                std::istringstream words(token.substr(token.find_first_not_of('#')));
                std::string word;
                if (words >> word && word == "Shaders")
                    while (words >> word)
                        shaders.insert(word);
            }
        }
        const std::vector<RibRequest> requests = rib_requests(tokens);
        std::vector<std::string> blocks;
        std::vector<double> bound;
        for (const RibRequest& r : requests) {
            // The name is taken from the first argument's text; a first argument that is not a
            // string has empty text.
            if (r.name == "Surface" && !r.args.empty() && !shaders.count(r.args[0].text))
                problem(file.string(), "Surface \"" + r.args[0].text + "\" not in its ##Shaders record");
            if (r.name == "AttributeBegin" || r.name == "TransformBegin") {
                // Stripping "Begin" (5 characters) here and "End" (3) below lets both kinds of
                // block share one stack. An End must match the top entry, so AttributeBegin,
                // TransformBegin, AttributeEnd is reported as a mismatch.
                blocks.push_back(r.name.substr(0, r.name.size() - 5));
            } else if (r.name == "AttributeEnd" || r.name == "TransformEnd") {
                if (blocks.empty() || blocks.back() != r.name.substr(0, r.name.size() - 3))
                    problem(file.string(), r.name + " does not close its block");
                else
                    blocks.pop_back();
            } else if (r.name == "Bound" && bound.empty() && !r.args.empty()) {
                for (const RibArg& a : r.args[0].items)
                    bound.push_back(a.number);
            } else if (r.name == "Procedural") {
                procedural(file, r, info);
            } else {
                // Every other request goes to geometry, which returns early for names it does not
                // count.
                geometry(file, r, archive ? &bound : nullptr, info);
            }
        }
        if (!blocks.empty())
            problem(file.string(), "blocks left open");
    }

    void procedural(const std::filesystem::path& file, const RibRequest& r, FileInfo& info)
    {
        // Expects the string DelayedReadArchive, then an array holding one file name, then an
        // array of six bound numbers.
        if (r.args.size() < 3 || r.args[0].text != "DelayedReadArchive" || r.args[1].items.size() != 1 ||
            r.args[2].items.size() != 6) {
            problem(file.string(), "malformed Procedural");
            return;
        }
        // The name is resolved against the main file's directory, whichever file places it.
        const std::filesystem::path target = main_.parent_path() / r.args[1].items[0].text;
        const std::filesystem::path canonical = std::filesystem::weakly_canonical(target);
        // The trailing slash keeps a sibling such as /tmp/out2/a.rib from passing as inside
        // /tmp/out. The output directory itself also fails this test.
        const std::string inside = out_dir_.string() + "/";
        if (canonical.string().compare(0, inside.size(), inside) != 0)
            problem(file.string(), "archive outside the output directory: " + r.args[1].items[0].text);
        else if (!std::filesystem::is_regular_file(target))
            problem(file.string(), "archive missing: " + r.args[1].items[0].text);
        else
            info.placed.push_back(target.string());
    }

    void geometry(const std::filesystem::path& file, const RibRequest& r, const std::vector<double>* bound,
                  FileInfo& info)
    {
        const auto* p = rib_param(r, "P");
        const auto* n = rib_param(r, "N");
        const auto* st = rib_param(r, "st");
        if (r.name == "PointsPolygons") {
            if (r.args.size() < 2 || !p) {
                problem(file.string(), "malformed PointsPolygons");
                return;
            }
            // P holds x,y,z triples, so 12 values make 4 points and the valid indices are 0..3.
            const size_t points = p->size() / 3;
            for (const RibArg& index : r.args[1].items)
                if (index.number < 0 || index.number >= static_cast<double>(points))
                    problem(file.string(), "index beyond its P count");
            // A polygon of k vertices adds k-2 triangles, so counts [3, 4] give 1 + 2 = 3.
            for (const RibArg& count : r.args[0].items)
                info.triangles += static_cast<int>(count.number) - 2;
        } else if (r.name == "Patch") {
            // A patch counts as 2 triangles even when its P is malformed.
            info.triangles += 2;
            if (!p || p->size() != 12)
                problem(file.string(), "bilinear patch without 4 points");
        } else if (r.name == "Polygon") {
            // A Polygon without P counts no triangles, but it still reaches the size check below
            // and is reported there.
            info.triangles += p ? static_cast<int>(p->size() / 3) - 2 : 0;
        } else {
            return;
        }
        // N must match P in length, and st must hold 2 values per point. For 4 points that means P
        // has 12, N has 12 and st has 8, since 8*3 == 12*2.
        if (!p || p->size() % 3 != 0 || !n || n->size() != p->size() || !st || st->size() * 3 != p->size() * 2)
            problem(file.string(), r.name + ": P, N and st sizes disagree");
        // Runs only for archives with a six-number bound, laid out as xmin xmax ymin ymax zmin
        // zmax. It returns at the first point outside, so each request reports at most one such
        // problem.
        if (bound && bound->size() == 6 && p)
            for (size_t i = 0; i + 2 < p->size(); i += 3)
                for (int a = 0; a < 3; ++a) {
                    const double v = (*p)[i + static_cast<size_t>(a)].number;
                    const double lo = (*bound)[2 * static_cast<size_t>(a)], hi = (*bound)[2 * static_cast<size_t>(a) + 1];
                    // The slack grows with the size of the coordinate: at v = 1000 a point may lie
                    // about 0.01 past the bound.
                    const double slack = 1e-5 * (1 + std::fabs(v));
                    if (v < lo - slack || v > hi + slack) {
                        problem(file.string(), "a point outside the archive's bound");
                        return;
                    }
                }
    }

    std::filesystem::path main_;
    std::filesystem::path out_dir_;
    // Read results by normalized path, which also lets repeated placements reuse one read.
    std::map<std::string, FileInfo> files_;
    // The files on the current expansion chain.
    std::set<std::string> open_;
    RibReport report_;
};

} // namespace export_test
