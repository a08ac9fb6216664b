// The OBJ export of the bench tree and of models of 1,000, 10,000 and
// 30,000 Simple nodes (every node its own group), after one rebuild and
// geometry pass, beside a writer of the same lines from the captured stream
// with std::to_chars and fwrite; the files must be byte-identical. Prints
// the medians and their ratio.
#include "bench/bench_ratio.h"
#include "bench/big_models.h"
#include "bench/obj_text.h"
#include "bench/rebuild_loop.h"
#include "export/obj_writer.h"
#include "files/model_file.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kTree = 0; // the bench tree

// One model under test: its scene, the graph built from it, the reference text of its first
// export, that text's header, and the stream captured from the graph for the to_chars writer.
struct Model {
    SD_Scene* scene = nullptr;
    cro_object* root = nullptr;
    std::string header; // the export's text before its first vertex
    std::string text;   // the export's whole text
    obj_text::Capture cap;
};

std::map<int, Model> g_models;
std::string g_dir;

// Every export of a model writes this one path, so each iteration overwrites the file of the last.
std::string obj_path(int n) { return g_dir + "/" + std::to_string(n) + ".obj"; }

void export_to(const Model& m, FILE* f)
{
    // Every export rewrites the one model.mtl, the path main also hands to the exporter. When it
    // cannot be opened, a null stream is passed on as is.
    FILE* mtl = std::fopen((g_dir + "/model.mtl").c_str(), "w");
    ObjWriteFile(m.root, f, mtl);
    if (mtl)
        std::fclose(mtl);
}

void BM_ExportObj(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const double s = obj_text::timed_write(obj_path(n), [&](FILE* f) { export_to(g_models[n], f); });
        if (s < 0)
            state.SkipWithError("can't write the file");
        // arguments() sets UseManualTime, so each iteration counts only the seconds timed_write
        // measured.
        state.SetIterationTime(s);
    }
}

void BM_ToCharsWriter(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const Model& m = g_models[n];
    for (auto _ : state) {
        // Uses only the capture and header taken once in main; the graph is not touched.
        const double s = obj_text::timed_write(obj_path(n), [&](FILE* f) { obj_text::write_to_chars(m.cap, f, m.header); });
        if (s < 0)
            state.SkipWithError("can't write the file");
        state.SetIterationTime(s);
    }
}

template <class B>
void arguments(B* b)
{
    for (int n : big_models::kNodeCounts)
        b->Arg(n);
    // Every node count plus kTree, all with the repetitions RatioReporter needs for its medians.
    b->Arg(kTree)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(bench_ratio::kRepetitions);
    b->ReportAggregatesOnly(true);
}
BENCHMARK(BM_ExportObj)->Apply(arguments);
BENCHMARK(BM_ToCharsWriter)->Apply(arguments);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    char dir[] = "/tmp/sylvo-bench-XXXXXX";
    // mkdtemp fills in the XXXXXX of dir itself, so dir holds the real name that rmdir needs at
    // the end.
    if (!mkdtemp(dir))
        return 1;
    g_dir = dir;
    bench_generation_start();
    // A constant clock makes any time the export takes from it equal in every export, so the first
    // export's text stays the reference for later ones.
    static time_t (*const clock)() = [] { return time_t{1700000000}; };
    ExportOBJ_clock_set(clock);
    ExportOBJ_mtl_path_set((g_dir + "/model.mtl").c_str());
    for (int n : big_models::kNodeCounts) {
        const std::string path = g_dir + "/simple.svr";
        // A model that fails to write or to read keeps a null scene and ends the program in the
        // loop below.
        g_models[n].scene = big_models::write_simple_model(path, n) ? model_read_file(path.c_str()) : nullptr;
        std::remove(path.c_str());
    }
    g_models[kTree].scene = big_models::bench_tree();
    int status = 0;
    for (auto& [n, m] : g_models) {
        if (!m.scene)
            return 1;
        m.root = bench_graph_root(m.scene);
        {
            BenchQuietOutput quiet;
            bench_graph_pass(m.root);
        }
        obj_text::timed_write(obj_path(n), [&](FILE* f) { export_to(m, f); });
        m.text = bench_files::slurp(obj_path(n));
        // The header runs through the newline before the first vertex line. With no such line,
        // find() gives npos, npos + 1 wraps to 0, and the header is empty.
        m.header = m.text.substr(0, m.text.find("\nv ") + 1);
        m.cap = obj_text::capture(m.root);
        obj_text::timed_write(obj_path(n), [&](FILE* f) { obj_text::write_to_chars(m.cap, f, m.header); });
        // A mismatch sets the status. That skips every benchmark below, but the cleanup still
        // runs.
        if (bench_files::slurp(obj_path(n)) != m.text) {
            std::fprintf(stderr, "big_model_export: the writer of the captured stream differs (%d)\n", n);
            status = 1;
        }
        // Every graph stays built: the state's scene is only needed while
        // it is made.
        SD_set_scene(nullptr);
    }
    bench_ratio::RatioReporter reporter;
    if (status == 0)
        benchmark::RunSpecifiedBenchmarks(&reporter);
    for (auto& [n, m] : g_models) {
        const double project = reporter.median("BM_ExportObj", n), plain = reporter.median("BM_ToCharsWriter", n);
        // Without a run, median() finds nothing and gives 0, so the line is left out.
        if (project > 0 && plain > 0)
            std::printf("OBJ export, %s (%zu triangles, %.1f MB): %.1f ms, to_chars writer %.1f ms (medians of %d), "
                        "time ratio %.2f\n",
                        n == kTree ? "the bench tree" : (std::to_string(n) + " Simple nodes").c_str(),
                        m.cap.ints.size() / 9, m.text.size() / 1e6, project * 1e3, plain * 1e3,
                        bench_ratio::kRepetitions, project / plain);
        // Each graph is freed while its own scene is the state's scene again, and before that
        // scene is freed.
        SD_set_scene(m.scene);
        bench_graph_free(m.root);
        SD_scene_free(m.scene);
        std::remove(obj_path(n).c_str());
    }
    std::remove((g_dir + "/model.mtl").c_str());
    // rmdir succeeds only on an empty directory, hence the removal of every n.obj and of model.mtl
    // before it.
    rmdir(dir);
    return status;
}
