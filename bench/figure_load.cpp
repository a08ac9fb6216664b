// Loading figure files of 1,000, 20,000 and 100,000 joints in three shapes:
// a chain (each joint under the one before), a fan (every joint under the
// root) and a binary tree. Each node names its parent, so the loader looks
// a name up and attaches a child per node; a load that keeps pace with the
// file shows about the same nodes per second at every size (a load whose
// cost grew with the square of the nodes showed 20,000 nodes in 3.7 s and
// 100,000 in 180 s).
#include "installation/figure_file.h"
#include "installation/figure_node.h"
#include "installation/figure_walk.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

namespace {

enum Shape { kChain = 0, kFan = 1, kTree = 2 };

// A root and n joints as the figure writer writes them.
std::string figure_text(int n, Shape shape)
{
    std::string text = "\nNODE TSF {\n\tName \"root\"\n\tID    0\n\tTSF {\n\t\tInitTranslation 1\n"
                       "\t\tInitRotation    0, 0, 0\n\t}\n}\n\n";
    char block[512];
    for (int i = 1; i <= n; ++i) {
        const int parent = shape == kChain ? i - 1 : shape == kFan ? 0 : i / 2;
        const std::string parent_name = parent == 0 ? "root" : "j" + std::to_string(parent);
        std::snprintf(block, sizeof block,
                      "NODE JOINT {\n\tName \"j%d\"\n\tID    %d\n\tParent \"%s\"\n\tTSF {\n\t\tInitTranslation 0.5\n"
                      "\t\tInitRotation    0, 90, 0\n\t}\n\tDOF {\n\t\tAxis 1\n\t\tMin  -90\n\t\tMax  90\n"
                      "\t\tInitValue 0\n\t\tValue 10\n\t}\n}\n\n",
                      i, i % 30000, parent_name.c_str());
        text += block;
    }
    return text + "\n\n\n";
}

// The files, written once per size and shape into a scratch directory.
const std::string& figure_file(int n, Shape shape)
{
    static std::map<std::pair<int, int>, std::string> paths;
    static const std::string dir = [] {
        char templ[] = "/tmp/sylvo-figure-bench-XXXXXX";
        const char* made = mkdtemp(templ);
        return std::string(made ? made : "/tmp");
    }();
    std::string& path = paths[{n, shape}];
    if (path.empty()) {
        path = dir + "/figure-" + std::to_string(shape) + "-" + std::to_string(n) + ".fig";
        if (FILE* f = std::fopen(path.c_str(), "w")) {
            const std::string text = figure_text(n, shape);
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    }
    return path;
}

int nodes_in(FIG_Node* root)
{
    int count = 0;
    FIG_walk(root, [&](FIG_Node*) { ++count; });
    return count;
}

void BM_FigureLoad(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const Shape shape = static_cast<Shape>(state.range(1));
    const std::string& path = figure_file(n, shape);
    // One load before the timing: the first load of a size maps fresh heap
    // pages, which is the system's time, not the loader's.
    FIG_node_delete(SD_figure_load(path.c_str()));
    for (auto _ : state) {
        FIG_Node* root = SD_figure_load(path.c_str());
        state.PauseTiming();
        if (!root || nodes_in(root) != n + 1)
            state.SkipWithError("the figure did not load whole");
        FIG_node_delete(root);
        state.ResumeTiming();
    }
    state.SetLabel(shape == kChain ? "chain" : shape == kFan ? "fan" : "tree");
    state.counters["nodes_per_s"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FigureLoad)
    ->ArgsProduct({{1000, 20000, 100000}, {kChain, kFan, kTree}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

} // namespace

BENCHMARK_MAIN();
