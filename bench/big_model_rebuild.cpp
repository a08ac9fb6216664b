// A whole rebuild of the scene graph followed by the geometry pass, on
// models of 1,000, 10,000 and 30,000 Simple nodes and on the bench tree,
// beside a loop that writes the same triangles into a preallocated array:
// each corner placed from its ring point by its object's world matrix, and
// the triangle's unit normal. Prints the medians and their ratio.
#include "bench/bench_ratio.h"
#include "bench/big_models.h"
#include "bench/rebuild_loop.h"
#include "files/model_file.h"
#include "geometry/tube_geometry.h"
#include "runtime/matrix.h"
#include "runtime/tube.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <string>
#include <vector>

namespace {

constexpr int kTree = 0;    // the argument that stands for the bench tree
constexpr int kFloats = 12; // per triangle written: three corners and the normal

// What the plain loop starts from: each triangle's corners in their
// objects' frames, with the world matrix of each corner's object.
struct Corner {
    float position[3];
    int32_t matrix;
};
struct Triangles {
    std::vector<Corner> corners; // three a triangle
    std::vector<std::array<float, 16>> matrices;
};

std::map<int, SD_Scene*> g_scenes;
std::map<int, Triangles> g_triangles;
std::map<int, int> g_counts;

// The triangles of the last geometry pass over root's tree, the world
// matrices accumulated as the pass accumulates them.
Triangles triangles_of(cro_object* root)
{
    Triangles out;
    std::unordered_map<const TubePoint*, int32_t> owner;
    std::vector<std::array<float, 16>> stack(1);
    M4_copy(stack[0].data(), M4_identity);
    std::vector<cro_object*> with_points;
    cro_walk(
        root,
        [&](cro_object* o) {
            std::array<float, 16> m = stack.back();
            if (o->flags & CRO_FLAG_MATRIX_SET)
                M4_mult_affine(m.data(), stack.back().data(), o->matrix);
            stack.push_back(m);
            if (o->kind & CRO_KIND_POINTS) {
                out.matrices.push_back(m);
                const int32_t index = static_cast<int32_t>(out.matrices.size() - 1);
                PointsEachRing(o, [&](TubeRing* ring) {
                    for (int i = 0; i < ring->count; ++i)
                        owner[&ring->points[i]] = index;
                });
                with_points.push_back(o);
            }
            return true;
        },
        [&](cro_object*) { stack.pop_back(); });
    auto corner = [&](const TubePoint* p) {
        out.corners.push_back({{p->position[0], p->position[1], p->position[2]}, owner.at(p)});
    };
    for (cro_object* o : with_points)
        PointsEachRing(o, [&](TubeRing* ring) {
            for (int i = 0; i < ring->count; ++i) {
                const TubePoint& p = ring->points[i];
                for (int k = 0; k < p.triangle_count; ++k) {
                    corner(&p);
                    corner(p.triangles[k].b);
                    corner(p.triangles[k].c);
                }
            }
        });
    return out;
}

void BM_RebuildAndGeometry(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int triangles = bench_rebuild_loop(state, g_scenes[n]);
    if (triangles != g_counts[n])
        state.SkipWithError("the passes made other triangles");
}

void BM_WriteTriangles(benchmark::State& state)
{
    const Triangles& in = g_triangles[static_cast<int>(state.range(0))];
    const size_t count = in.corners.size() / 3;
    std::vector<float> out(count * kFloats);
    for (auto _ : state) {
        float* to = out.data();
        for (size_t t = 0; t < count; ++t, to += kFloats) {
            for (int j = 0; j < 3; ++j) {
                const Corner& c = in.corners[3 * t + j];
                M4_transform_point(to + 3 * j, in.matrices[c.matrix].data(), c.position);
            }
            float e1[3], e2[3];
            V3_sub(e1, to + 3, to);
            V3_sub(e2, to + 6, to);
            V3_cross(to + 9, e1, e2);
            V3_normalize(to + 9);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

template <class B>
void arguments(B* b)
{
    for (int n : big_models::kNodeCounts)
        b->Arg(n);
    b->Arg(kTree)->Unit(benchmark::kMillisecond)->Repetitions(bench_ratio::kRepetitions);
    b->ReportAggregatesOnly(true);
}
BENCHMARK(BM_RebuildAndGeometry)->Apply(arguments);
BENCHMARK(BM_WriteTriangles)->Apply(arguments);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench_generation_start();
    for (int n : big_models::kNodeCounts) {
        const std::string path = big_models::temp_path("rebuild-" + std::to_string(n) + ".svr");
        const bool written = big_models::write_simple_model(path, n);
        g_scenes[n] = written ? model_read_file(path.c_str()) : nullptr;
        std::remove(path.c_str());
    }
    g_scenes[kTree] = big_models::bench_tree();
    for (auto& [n, scene] : g_scenes) {
        if (!scene) {
            std::fprintf(stderr, "big_model_rebuild: a model could not be made\n");
            return 1;
        }
        cro_object* root = bench_graph_root(scene);
        {
            BenchQuietOutput quiet;
            g_counts[n] = bench_graph_pass(root);
        }
        g_triangles[n] = triangles_of(root);
        bench_graph_free(root);
        if (g_triangles[n].corners.size() != static_cast<size_t>(g_counts[n]) * 3) {
            std::fprintf(stderr, "big_model_rebuild: %zu triangles walked, %d counted\n",
                         g_triangles[n].corners.size() / 3, g_counts[n]);
            return 1;
        }
    }
    bench_ratio::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (auto& [n, scene] : g_scenes) {
        const double project = reporter.median("BM_RebuildAndGeometry", n);
        const double plain = reporter.median("BM_WriteTriangles", n);
        if (project > 0 && plain > 0)
            std::printf("rebuild + geometry pass, %s (%d triangles): %.1f ms, writing the triangles %.2f ms "
                        "(medians of %d), time ratio %.1f\n",
                        n == kTree ? "the bench tree" : (std::to_string(n) + " Simple nodes").c_str(), g_counts[n],
                        project * 1e3, plain * 1e3, bench_ratio::kRepetitions, project / plain);
        SD_scene_free(scene);
    }
    return 0;
}
