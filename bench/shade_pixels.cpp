// Shading speed: the pixels of a fixed view of a fixed scene (a ground under
// 2000 small leaves) shaded with one directional light and hard shadows,
// with a 16-sample soft shadow, and, as the reference, with ambient light
// only; prints pixels per second for each and their ratios to the
// reference.
#include "bench/bench_input.h"
#include "bench/bench_ratio.h"
#include "render/shade_pixel.h"
#include "render/shade_projection.h"
#include "render/shade_scene.h"
#include "render/shade_scene_setup.h"
#include "render/shade_state.h"
#include "render/shade_texture_eval.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kLeaves = 2000;
// Each iteration shades 200 × 200 = 40,000 pixels.
constexpr int kSide = 200; // pixels per row and column

enum class Lighting { Ambient, Hard, Soft };

// This printer swallows the renderer's error and message text.
void quiet(const char*) {}

void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

// The point is copied into position, uvw and second alike, and the normal's z is set to 1.
ShadeVertex* vertex_add(float x, float y, float z)
{
    ShadeVertex* v = Shade_vertexlist_grow(Shade_scene.vertices, 1);
    if (!v)
        fail("no memory for the scene");
    const float p[3] = {x, y, z};
    for (int a = 0; a < 3; ++a)
        v->position[a] = v->uvw[a] = v->second[a] = p[a];
    v->normal[2] = 1;
    return v;
}

// The triangle has its right angle at (x, y), with legs of length size along x and y, all at
// height z. Its vertex indices are the list count taken before the three vertices are added.
void triangle_add(float x, float y, float z, float size, ShadeSurface* surface)
{
    const int first = Shade_scene.vertices->count;
    vertex_add(x, y, z);
    vertex_add(x + size, y, z);
    vertex_add(x, y + size, z);
    ShadeTriangle* t = Shade_trianglelist_grow(Shade_scene.triangles, 1);
    if (!t)
        fail("no memory for the scene");
    for (int k = 0; k < 3; ++k)
        t->vertex[k] = first + k;
    t->surface = surface;
}

// The scene, its light as the lighting asks, and the view: the eye 10 up,
// looking straight down over a 10 x 10 patch of ground.
void scene_make(Lighting lighting)
{
    Shade_error_printer_set(quiet);
    Shade_message_printer_set(quiet);
    if (!Shade_init() || !Shade_scene_init() || !Shade_parallel_setup())
        fail("scene set-up failed");
    ShadeSurface* surface = Shade_surface_lookup("Default", 0);
    Shade_surface_diffuse_set(surface, 0.8f, 0.7f, 0.5f);
    Shade_surface_ambient_set(surface, 0.1f, 0.1f, 0.1f);
    // The ground lies at z 0, with legs of 60 starting from (-20, -20).
    triangle_add(-20, -20, 0, 60, surface);
    bench_input::Sequence sequence;
    auto next = [&sequence] { return sequence.unit(); };
    for (int i = 0; i < kLeaves; ++i)
        triangle_add(next() * 12 - 6, next() * 12 - 6, 1 + next() * 3, 0.3f, surface);
    Shade_engine_arrays_set(Shade_scene.triangles, Shade_scene.vertices);
    ShadeLight* light = &Shade_scene.lights->items[0];
    // For ambient only, the light count is set to zero and the first light is destroyed, so no
    // light contributes.
    if (lighting == Lighting::Ambient) {
        Shade_scene.lights->count = 0;
        Shade_light_destroy(light);
    } else {
        Shade_light_direction_set(light, 0.3f, 0.2f, 1);
        light->flags |= SHADE_LIGHT_SHADOWS;
        if (lighting == Lighting::Soft) {
            light->samples = 16;
            light->disc_radius = 0.2f;
        }
    }
    // Shadows are enabled only for the hard and soft cases, matching the SHADE_LIGHT_SHADOWS flag
    // set above.
    Shade_scene.options.shadows_on = lighting != Lighting::Ambient;
    Shade_lights_project(Shade_scene.triangles, Shade_scene.vertices);
    float* ray = Shade_scene.ray_matrix;
    // i % 5 == 0 picks entries 0, 5, 10 and 15, the diagonal of a 4 × 4 matrix, which gives the
    // identity. The next line then halves the first two diagonal entries.
    for (int i = 0; i < 16; ++i)
        ray[i] = i % 5 == 0 ? 1.0f : 0.0f;
    ray[0] = ray[5] = 0.5f;
    Shade_scene.screen.work_size[0] = Shade_scene.screen.work_size[1] = kSide;
    ShadeState* s = Shade_state_first();
    s->ray_origin[2] = 10;
    // A one-entry soft shadow list is made only if the state has none yet.
    if (!s->soft_shadows)
        s->soft_shadows = Shade_proj_list_new(1);
}

void shade_all(benchmark::State& state, Lighting lighting)
{
    scene_make(lighting);
    ShadeState* s = Shade_state_first();
    uint32_t sum = 0;
    for (auto _ : state) {
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i) {
                // The triangle is reset to 1 before every pixel, so each pixel starts from the
                // same state whatever the previous one left.
                Shade_state_triangle_set(s, 1);
                s->pixel[0] = static_cast<float>(i) + 0.5f;
                s->pixel[1] = static_cast<float>(j) + 0.5f;
                Shade_pixel_shade(s);
                // Summing the pixel words, and passing the sum to DoNotOptimize, keeps the shading
                // from being dropped.
                sum += s->pixel_word;
            }
        benchmark::DoNotOptimize(sum);
    }
    // Items are iterations × 40,000 pixels.
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_AmbientOnly(benchmark::State& state)
{
    shade_all(state, Lighting::Ambient);
}
void BM_HardShadows(benchmark::State& state)
{
    shade_all(state, Lighting::Hard);
}
void BM_SoftShadows16(benchmark::State& state)
{
    shade_all(state, Lighting::Soft);
}
BENCHMARK(BM_AmbientOnly)->Apply(bench_ratio::repeated);
BENCHMARK(BM_HardShadows)->Apply(bench_ratio::repeated);
BENCHMARK(BM_SoftShadows16)->Apply(bench_ratio::repeated);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench_ratio::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double pixels = static_cast<double>(kSide) * kSide;
    // A missing name reads as 0, and that skips its line in the loop below.
    const double ambient = reporter.seconds["BM_AmbientOnly"];
    for (const char* name : {"BM_AmbientOnly", "BM_HardShadows", "BM_SoftShadows16"}) {
        const double s = reporter.seconds[name];
        if (s > 0 && ambient > 0)
            std::printf("%-18s %10.0f pixels per second, time ratio to ambient only %.2f\n", name, pixels / s,
                        s / ambient);
    }
    Shade_parallel_free();
    Shade_state_clear();
    return 0;
}
