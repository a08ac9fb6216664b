// The OBJ export of a generated scene of about a million triangles, in MB/s,
// beside two writers of the same text from the same captured stream: one
// with plain fprintf and one with std::to_chars. The three files must be
// byte-identical (the faster number formatting must give exactly "%g").
#include "export/export_run.h"
#include "export/obj_writer.h"
#include "runtime/object.h"
#include "tests/geometry/ring_forest.h"
#include "geometry/tube_geometry.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The stream of one export run, in order: what each line needs.
enum class Op : char { V, T, F, G };
struct Capture {
    std::vector<Op> ops;
    std::vector<float> floats;  // v: position and normal; vt: s, t
    std::vector<int> ints;      // f: v, t, n of three corners (1-based)
    std::vector<std::string> groups; // g: "name\nmaterial" (material may be empty)
};
Capture g_cap;

void cap_vertex(int, const float* p, const float* n, const float*)
{
    g_cap.ops.push_back(Op::V);
    g_cap.floats.insert(g_cap.floats.end(), {p[0], p[1], p[2], n[0], n[1], n[2]});
}
void cap_tex(int, const float* t)
{
    g_cap.ops.push_back(Op::T);
    g_cap.floats.insert(g_cap.floats.end(), {t[0], t[1]});
}
void cap_face(const int* v, const int* n, const int* t)
{
    g_cap.ops.push_back(Op::F);
    for (int k = 0; k < 3; ++k)
        g_cap.ints.insert(g_cap.ints.end(), {v[k] + 1, t[k] + 1, n[k] + 1});
}
void cap_group(ExportGroup* g)
{
    g_cap.ops.push_back(Op::G);
    g_cap.groups.push_back(std::string(g->name) + "\n" + (g->material ? g->material->name : ""));
}

void capture(cro_object* root)
{
    ExportDesc* d = ExportOBJ_desc_new(ExportCallback(cap_vertex), ExportCallback(cap_tex), ExportCallback(cap_face),
                                       ExportCallback(cap_group), nullptr);
    ExportRun(d, root);
    ExportDescFree(d);
}

// The body text of the capture with fprintf (the group names of this scene
// are all first uses, so no numbering is needed).
void write_fprintf(FILE* f, const std::string& header)
{
    std::fputs(header.c_str(), f);
    size_t fi = 0, ii = 0, gi = 0;
    const float* x = g_cap.floats.data();
    const int* n = g_cap.ints.data();
    for (Op op : g_cap.ops) {
        switch (op) {
        case Op::V:
            std::fprintf(f, "v %g %g %g\n", x[fi], x[fi + 1], x[fi + 2]);
            std::fprintf(f, "vn %g %g %g\n", x[fi + 3], x[fi + 4], x[fi + 5]);
            fi += 6;
            break;
        case Op::T:
            std::fprintf(f, "vt %g %g\n", x[fi], x[fi + 1]);
            fi += 2;
            break;
        case Op::F:
            std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", n[ii], n[ii + 1], n[ii + 2], n[ii + 3], n[ii + 4],
                         n[ii + 5], n[ii + 6], n[ii + 7], n[ii + 8]);
            ii += 9;
            break;
        case Op::G: {
            const std::string& g = g_cap.groups[gi++];
            const size_t cut = g.find('\n');
            std::fprintf(f, "g %s\n", g.substr(0, cut).c_str());
            if (cut + 1 < g.size())
                std::fprintf(f, "usemtl %s\n", g.substr(cut + 1).c_str());
            break;
        }
        }
    }
}

// The same text through std::to_chars into one buffer per line.
void write_to_chars(FILE* f, const std::string& header)
{
    std::fputs(header.c_str(), f);
    size_t fi = 0, ii = 0, gi = 0;
    const float* x = g_cap.floats.data();
    const int* n = g_cap.ints.data();
    char line[512];
    auto g6 = [](char* p, char* end, float v) {
        return std::to_chars(p, end, static_cast<double>(v), std::chars_format::general, 6).ptr;
    };
    for (Op op : g_cap.ops) {
        char* p = line;
        char* const end = line + sizeof line;
        switch (op) {
        case Op::V:
            *p++ = 'v';
            for (int k = 0; k < 3; ++k) {
                *p++ = ' ';
                p = g6(p, end, x[fi + k]);
            }
            *p++ = '\n';
            *p++ = 'v';
            *p++ = 'n';
            for (int k = 3; k < 6; ++k) {
                *p++ = ' ';
                p = g6(p, end, x[fi + k]);
            }
            *p++ = '\n';
            fi += 6;
            break;
        case Op::T:
            *p++ = 'v';
            *p++ = 't';
            for (int k = 0; k < 2; ++k) {
                *p++ = ' ';
                p = g6(p, end, x[fi + k]);
            }
            *p++ = '\n';
            fi += 2;
            break;
        case Op::F:
            *p++ = 'f';
            for (int k = 0; k < 9; ++k) {
                *p++ = k % 3 == 0 ? ' ' : '/';
                p = std::to_chars(p, end, n[ii + k]).ptr;
            }
            *p++ = '\n';
            ii += 9;
            break;
        case Op::G: {
            const std::string& g = g_cap.groups[gi++];
            const size_t cut = g.find('\n');
            std::string text = "g " + g.substr(0, cut) + "\n";
            if (cut + 1 < g.size())
                text += "usemtl " + g.substr(cut + 1) + "\n";
            std::fputs(text.c_str(), f);
            continue;
        }
        }
        std::fwrite(line, 1, static_cast<size_t>(p - line), f);
    }
}

std::string slurp(const std::string& path)
{
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[1 << 16];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

// Best of three runs of write(file) in seconds.
template <typename Write>
double best_of_three(const std::string& path, Write&& write)
{
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        FILE* f = std::fopen(path.c_str(), "w");
        if (!f)
            return -1;
        auto t0 = std::chrono::steady_clock::now();
        write(f);
        std::fflush(f);
        auto t1 = std::chrono::steady_clock::now();
        std::fclose(f);
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

} // namespace

int main()
{
    char dir[] = "/tmp/sylvo-bench-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    const std::string obj = std::string(dir) + "/forest.obj", mtl = std::string(dir) + "/forest.mtl";
    const std::string plain = std::string(dir) + "/plain.obj", chars = std::string(dir) + "/chars.obj";
    cro_object* root = ring_forest::build(1008, 32, 16); // 999,936 triangles
    DrawTree(root);
    ExportOBJ_mtl_path_set(mtl.c_str());
    static time_t (*const clock)() = [] { return time_t{1700000000}; };
    ExportOBJ_clock_set(clock);

    FILE* m = std::fopen(mtl.c_str(), "w");
    const double t_export = best_of_three(obj, [&](FILE* f) { ObjWriteFile(root, f, m); });
    std::fclose(m);
    const std::string written = slurp(obj);
    const size_t body = written.find("\nv ") + 1;
    const std::string header = written.substr(0, body);
    capture(root);
    const double t_plain = best_of_three(plain, [&](FILE* f) { write_fprintf(f, header); });
    const double t_chars = best_of_three(chars, [&](FILE* f) { write_to_chars(f, header); });
    const bool same = slurp(plain) == written && slurp(chars) == written;
    const long faces = static_cast<long>(g_cap.ints.size() / 9);
    for (const std::string& p : {obj, mtl, plain, chars})
        std::remove(p.c_str());
    rmdir(dir);
    cro_destroy(root);
    if (!same || t_export <= 0 || faces < 900000) {
        std::fprintf(stderr, "obj_export: the three writers differ or failed (%ld triangles)\n", faces);
        return 1;
    }
    const double mb = static_cast<double>(written.size()) / (1024.0 * 1024.0);
    std::printf("obj_export: %ld triangles, %.1f MB; export %.3f s: %.1f MB/s; fprintf writer %.3f s: %.1f MB/s; "
                "to_chars writer %.3f s: %.1f MB/s; speed ratio export/fprintf %.2f, export/to_chars %.2f "
                "(best of 3, identical text)\n",
                faces, mb, t_export, mb / t_export, t_plain, mb / t_plain, t_chars, mb / t_chars, t_plain / t_export,
                t_chars / t_export);
    return 0;
}
