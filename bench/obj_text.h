#pragma once
// The plain writers the OBJ export benchmarks set beside the export: the
// stream of one export run captured (what each line needs), then written
// again as OBJ text by fprintf or by std::to_chars into one buffer a line
// and fwrite. The files must come out byte-identical to the export's, so
// the faster number formatting must give exactly "%g".
#include "bench/bench_files.h"
#include "export/export_run.h"
#include "export/obj_writer.h"
#include "runtime/object.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace obj_text {

enum class Op : char { V, T, F, G };
struct Capture {
    std::vector<Op> ops;
    std::vector<float> floats;       // v: position and normal; vt: s, t
    std::vector<int> ints;           // f: v, t, n of three corners (1-based)
    std::vector<std::string> groups; // g: the name as the file writes it
    std::vector<std::string> materials; // the group's material, empty for none
};

inline Capture& capture_of()
{
    static Capture c;
    return c;
}

// Captures one export run over root's tree; the group names numbered from
// their second start on, as the OBJ writer numbers them.
inline const Capture& capture(cro_object* root)
{
    static std::map<std::string, int> starts;
    capture_of() = Capture{};
    starts.clear();
    auto vertex = [](int, const float* p, const float* n, const float*) {
        capture_of().ops.push_back(Op::V);
        capture_of().floats.insert(capture_of().floats.end(), {p[0], p[1], p[2], n[0], n[1], n[2]});
    };
    auto tex = [](int, const float* t) {
        capture_of().ops.push_back(Op::T);
        capture_of().floats.insert(capture_of().floats.end(), {t[0], t[1]});
    };
    auto face = [](const int* v, const int* n, const int* t) {
        capture_of().ops.push_back(Op::F);
        for (int k = 0; k < 3; ++k)
            capture_of().ints.insert(capture_of().ints.end(), {v[k] + 1, t[k] + 1, n[k] + 1});
    };
    auto group = [](ExportGroup* g) {
        capture_of().ops.push_back(Op::G);
        const int seen = starts[g->name]++;
        capture_of().groups.push_back(seen ? g->name + std::to_string(seen) : std::string(g->name));
        capture_of().materials.push_back(g->material ? g->material->name : "");
    };
    using VertexFn = void (*)(int, const float*, const float*, const float*);
    using TexFn = void (*)(int, const float*);
    using FaceFn = void (*)(const int*, const int*, const int*);
    using GroupFn = void (*)(ExportGroup*);
    ExportDesc* d = ExportOBJ_desc_new(ExportCallback(static_cast<VertexFn>(vertex)),
                                       ExportCallback(static_cast<TexFn>(tex)),
                                       ExportCallback(static_cast<FaceFn>(face)),
                                       ExportCallback(static_cast<GroupFn>(group)), nullptr);
    ExportRun(d, root);
    ExportDescFree(d);
    return capture_of();
}

// The body text of a capture with fprintf.
inline void write_fprintf(const Capture& cap, FILE* f, const std::string& header)
{
    std::fputs(header.c_str(), f);
    size_t fi = 0, ii = 0, gi = 0;
    const float* x = cap.floats.data();
    const int* n = cap.ints.data();
    for (Op op : cap.ops) {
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
        case Op::G:
            std::fprintf(f, "g %s\n", cap.groups[gi].c_str());
            if (!cap.materials[gi].empty())
                std::fprintf(f, "usemtl %s\n", cap.materials[gi].c_str());
            ++gi;
            break;
        }
    }
}

// The same text through std::to_chars into one buffer a line and fwrite.
inline void write_to_chars(const Capture& cap, FILE* f, const std::string& header)
{
    std::fputs(header.c_str(), f);
    size_t fi = 0, ii = 0, gi = 0;
    const float* x = cap.floats.data();
    const int* n = cap.ints.data();
    char line[512];
    auto g6 = [](char* p, char* end, float v) {
        return std::to_chars(p, end, static_cast<double>(v), std::chars_format::general, 6).ptr;
    };
    auto text = [](char* p, const std::string& s) {
        s.copy(p, s.size());
        return p + s.size();
    };
    for (Op op : cap.ops) {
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
        case Op::G:
            p = text(text(p, "g "), cap.groups[gi]);
            *p++ = '\n';
            if (!cap.materials[gi].empty()) {
                p = text(text(p, "usemtl "), cap.materials[gi]);
                *p++ = '\n';
            }
            ++gi;
            break;
        }
        std::fwrite(line, 1, static_cast<size_t>(p - line), f);
    }
}

// Seconds of write(file) into a new file at path, flushed; -1 when the file
// cannot be opened.
template <typename Write>
double timed_write(const std::string& path, Write&& write)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return -1;
    const auto t0 = std::chrono::steady_clock::now();
    write(f);
    std::fflush(f);
    const auto t1 = std::chrono::steady_clock::now();
    std::fclose(f);
    return std::chrono::duration<double>(t1 - t0).count();
}

} // namespace obj_text
