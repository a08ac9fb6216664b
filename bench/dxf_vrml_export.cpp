// The DXF and VRML exports of a generated scene of a million triangles, in
// MB/s, each beside a plain fprintf writer of the same text from the same
// vertices and faces (taken once through the shared traversal), and the
// time ratios. The plain texts must equal ours byte for byte.
#include "bench/bench_files.h"
#include "bench/bench_ratio.h"
#include "export/dxf_writer.h"
#include "export/export_header.h"
#include "export/shade_walk.h"
#include "export/vrml_writer.h"
#include "geometry/tube_geometry.h"
#include "runtime/object.h"
#include "tests/geometry/ring_forest.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// 200 chains of 51 rings of 50 points: 200 x 50 x 100 triangles.
constexpr int kChains = 200, kSegments = 51, kPoints = 50;

// Built once in main; every benchmark and both plain writers read this same tree.
cro_object* g_root = nullptr;
// Filled by capture in traversal order; the indices in g_faces point into this list, so it must be
// filled before either plain writer runs.
std::vector<ShadeWalkVertex> g_vertices;
std::vector<int> g_faces; // three vertex indices each
// The benchmarks take their byte counts from these sizes, so both writers of a format are credited
// with the same number of bytes.
std::string g_dxf, g_vrml; // our texts
// One scratch file shared by text_of and every benchmark iteration; each open with "w" truncates
// it, and main removes it after the runs.
const std::string g_path = "/tmp/sylvo-bench-dxf-vrml.out";

// Handed to the export clock in main, so any time the exporters take from it is the same in every
// text, as the byte-for-byte comparison needs.
time_t fixed_clock()
{
    return 1700000000;
}

void capture()
{
    ShadeTarget t{};
    t.vertex = [](void*, const ShadeWalkVertex* v) { g_vertices.push_back(*v); };
    t.face = [](void*, const ShadeFace* f, const ShadeWalkState*) { g_faces.insert(g_faces.end(), f->v, f->v + 3); };
    // Vertices are traversed before triangles, and the face callback copies three vertex indices
    // per face, so g_faces grows by three per triangle.
    Shade_vertices_traverse(g_root, &t, 0);
    Shade_triangles_traverse(g_root, &t);
}

template <typename Write>
std::string text_of(Write&& write)
{
    // Writes through a real file and reads it back, so the compared text is exactly what the file
    // received.
    FILE* f = std::fopen(g_path.c_str(), "w");
    write(f);
    std::fclose(f);
    return bench_files::slurp(g_path);
}

void dxf_fprintf(FILE* f)
{
    const std::string& head = g_dxf;
    // The header up to the first face is copied from our text, so only the faces and the trailer
    // are formatted here; the copy is still written in every timed run.
    std::fwrite(head.data(), 1, head.find("0\n3DFACE\n"), f);
    for (size_t i = 0; i < g_faces.size(); i += 3) {
        std::fputs("0\n3DFACE\n8\nDefault\n", f);
        // A 3DFACE has four corners with group codes 10+c, 20+c and 30+c for x, y and z; a
        // triangle repeats its third vertex as the fourth, so c = 3 reads index i+2.
        for (int c = 0; c < 4; ++c) {
            const float* p = g_vertices[static_cast<size_t>(g_faces[i + (c < 3 ? c : 2)])].position;
            std::fprintf(f, "%d\n%g\n%d\n%g\n%d\n%g\n", 10 + c, p[0], 20 + c, p[1], 30 + c, p[2]);
        }
    }
    std::fputs("0\nENDSEC\n0\nEOF\n\n", f);
}

void vrml_fprintf(FILE* f)
{
    const std::string& ours = g_vrml;
    // Everything before the first Coordinate3 is copied from our text; the rest is rebuilt from
    // the captured vertices and faces.
    std::fwrite(ours.data(), 1, ours.find("Coordinate3"), f);
    std::fputs("Coordinate3 {\n  point [ ", f);
    for (const ShadeWalkVertex& v : g_vertices)
        std::fprintf(f, "\t%g %g %g,\n", v.position[0], v.position[1], v.position[2]);
    std::fputs("]\n}\nNormal {\n vector [ ", f);
    for (const ShadeWalkVertex& v : g_vertices)
        std::fprintf(f, "\t%g %g %g,\n", v.normal[0], v.normal[1], v.normal[2]);
    std::fputs("]\n}\nNormalBinding { value PER_VERTEX_INDEXED }\nTextureCoordinate2 {\n point [ ", f);
    for (const ShadeWalkVertex& v : g_vertices)
        std::fprintf(f, "\t%g %g,\n", v.tex[0], v.tex[2]);
    std::fputs("]\n}\nDEF sylvo Separator {\nIndexedFaceSet {\n  coordIndex [ ", f);
    // Each triangle becomes one coordIndex row closed by -1.
    for (size_t i = 0; i < g_faces.size(); i += 3)
        std::fprintf(f, "\t%d, %d, %d, -1,\n", g_faces[i], g_faces[i + 1], g_faces[i + 2]);
    std::fputs("]\n}\n}\n\n}\n\n\n", f);
}

template <typename Write>
void run(benchmark::State& state, Write&& write, size_t bytes)
{
    for (auto _ : state) {
        FILE* f = std::fopen(g_path.c_str(), "w");
        write(f);
        std::fclose(f);
    }
    // The byte count comes from the caller, our text's size for both writers of a format, so MB/s
    // is iterations × size over the measured time.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_Dxf(benchmark::State& state)
{
    run(state, [](FILE* f) { ExportDXF_write(g_root, f); }, g_dxf.size());
}
void BM_DxfFprintf(benchmark::State& state)
{
    run(state, dxf_fprintf, g_dxf.size());
}
void BM_Vrml(benchmark::State& state)
{
    run(state, [](FILE* f) { ExportVRML_write(g_root, f, 0); }, g_vrml.size());
}
void BM_VrmlFprintf(benchmark::State& state)
{
    run(state, vrml_fprintf, g_vrml.size());
}

// Each benchmark runs kRepetitions times and only aggregates are reported, among them the fastest
// repetition as "min", which the reporter keeps.
#define SYLVO_RATIO_BENCHMARK(fn)                                                                                      \
    BENCHMARK(fn)                                                                                                      \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->Repetitions(bench_ratio::kRepetitions)                                                                       \
        ->ComputeStatistics("min", bench_ratio::fastest)                                                               \
        ->ReportAggregatesOnly(true)
SYLVO_RATIO_BENCHMARK(BM_Dxf);
SYLVO_RATIO_BENCHMARK(BM_DxfFprintf);
SYLVO_RATIO_BENCHMARK(BM_Vrml);
SYLVO_RATIO_BENCHMARK(BM_VrmlFprintf);

} // namespace

int main(int argc, char** argv)
{
    // Called first, so benchmark flags are taken out of argv before anything else runs.
    benchmark::Initialize(&argc, argv);
    ExportOBJ_clock_set(fixed_clock);
    g_root = ring_forest::build(kChains, kSegments, kPoints);
    DrawTree(g_root);
    capture();
    g_dxf = text_of([](FILE* f) { ExportDXF_write(g_root, f); });
    g_vrml = text_of([](FILE* f) { ExportVRML_write(g_root, f, 0); });
    // A difference only prints a warning; the benchmarks still run.
    if (text_of(dxf_fprintf) != g_dxf || text_of(vrml_fprintf) != g_vrml)
        std::printf("warning: the plain texts differ from ours\n");
    bench_ratio::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::remove(g_path.c_str());
    const struct {
        const char* name;
        const char* ours;
        const char* plain;
        size_t bytes;
    } pairs[] = {{"DXF", "BM_Dxf", "BM_DxfFprintf", g_dxf.size()}, {"VRML", "BM_Vrml", "BM_VrmlFprintf", g_vrml.size()}};
    for (const auto& p : pairs) {
        const double ours = reporter.seconds[p.ours], plain = reporter.seconds[p.plain];
        // Decimal megabytes: a 40,000,000-byte text written in 0.2 s gives 200.0 MB/s; a time
        // ratio above 1 means our writer is slower.
        const double mb = static_cast<double>(p.bytes) / 1e6;
        // A pair without two positive times, as when a benchmark was filtered out, prints nothing;
        // the triangle count is g_faces.size() / 3, so 3,000,000 indices print as 1,000,000.
        if (ours > 0 && plain > 0)
            std::printf("%s: %zu triangles, writer %.1f MB/s, fprintf %.1f MB/s, time ratio writer/fprintf %.2f\n",
                        p.name, g_faces.size() / 3, mb / ours, mb / plain, ours / plain);
    }
    cro_destroy(g_root);
    return 0;
}
