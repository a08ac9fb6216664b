// A whole render: an example tree (examples/tree6.svr) opened as the user
// opens it, its scene graph generated, at 640 x 480 under one directional
// light with hard shadows, written as a PPM; beside writing a one-colour
// PPM of the same size and POV-Ray (one thread, +WT1) rendering the same
// triangles with the same camera and light. Prints pixels per second per
// core for each and the time ratios.
#include "bench/rebuild_loop.h"
#include "facade/sv_global.h"
#include "generate/state.h"
#include "image/image.h"
#include "image/image_file.h"
#include "render/shade_convert.h"
#include "render/shade_render.h"
#include "render/shade_report.h"
#include "render/shade_scene.h"
#include "render/shade_scene_setup.h"
#include "render/shade_state.h"
#include "runtime/object.h"
#include "view/sylv_window.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment is handed on to povray through posix_spawnp.
extern char** environ;

namespace {

constexpr int kWidth = 640, kHeight = 480;

// Renderer text reaches stderr only when SHADE_BENCH_VERBOSE is set.
void quiet(const char* t) { if (std::getenv("SHADE_BENCH_VERBOSE")) std::fputs(t, stderr); }

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The function runs fn three times and keeps the shortest wall time. Any failed run returns -1 at
// once, and main treats that as a failure because it checks for times at or below zero.
template <typename Fn>
double best_of_three(Fn&& fn)
{
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        const double start = now();
        if (!fn())
            return -1;
        best = std::min(best, now() - start);
    }
    return best;
}

// The model generated as the program generates it: the file read into the
// queue, then one rebuild and geometry pass of the current scene's graph.
// Null when the file does not read or makes no triangles.
cro_object* model_graph(const std::string& path)
{
    // The model needs initialization, the file loaded into the queue, and a current scene, or
    // nothing is built.
    if (!svGlobal::initialize() || !svGlobal::loadQueue(path.c_str()) || !SD_global->scene)
        return nullptr;
    cro_object* root = bench_graph_root(SD_global->scene);
    BenchQuietOutput quiet;
    // The root is kept only when the pass reports a positive count, and is freed otherwise, so a
    // null return never leaks the graph.
    if (bench_graph_pass(root) > 0)
        return root;
    bench_graph_free(root);
    return nullptr;
}

// The camera frames the sphere around the triangles' box, looking at its
// centre from the front right and a little above (z is up).
void camera_frame()
{
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    const ShadeVertex* v = Shade_scene.vertices->items;
    // The loop counts triangles from index 1, as pov_write does and as main's total subtracts one
    // for.
    for (int k = 1; k < Shade_scene.triangles->count; ++k)
        for (int i : Shade_scene.triangles->items[k].vertex)
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], v[i].position[a]);
                hi[a] = std::max(hi[a], v[i].position[a]);
            }
    const float centre[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    // The radius is half the box diagonal, which gives the sphere that holds the whole box.
    const float radius = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]) / 2;
    constexpr float kFov = 60; // vertical, degrees
    // With a 60 degree field, sin 30° = 0.5, so the eye sits 2.1 radii from the centre, which fits
    // the sphere with a 5% margin.
    const float distance = 1.05f * radius / std::sin(kFov * static_cast<float>(M_PI) / 360);
    const float dir[3] = {0.5f, -0.8f, 0.33f};
    // The direction is normalised by its length, which is about 0.999 here. This puts the eye at
    // exactly distance along +x, -y and +z from the centre.
    const float len = std::hypot(dir[0], dir[1], dir[2]);
    Shade_eye_set(centre[0] + distance * dir[0] / len, centre[1] + distance * dir[1] / len,
                  centre[2] + distance * dir[2] / len);
    Shade_lookp_set(centre[0], centre[1], centre[2]);
    Shade_up_set(0, 0, 1);
    Shade_fov_set(kFov);
}

// The scene: the tree converted, a camera framing it, one sun with shadows.
void scene_make(cro_object* root)
{
    Shade_error_printer_set(quiet);
    Shade_message_printer_set(quiet);
    // Any set-up failure ends the program.
    if (!Shade_init() || !Shade_scene_init() || !Shade_scene_prepare(root, nullptr)) {
        std::fputs("shade_render: scene set-up failed\n", stderr);
        std::exit(1);
    }
    camera_frame();
    Shade_screen_size_set(kWidth, kHeight);
    ShadeLight* sun = &Shade_scene.lights->items[0];
    Shade_light_direction_set(sun, 0.3f, -0.4f, 1);
    sun->flags |= SHADE_LIGHT_SHADOWS;
}

// The same triangles, camera and light as a POV-Ray scene.
bool pov_write(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    const ShadeCamera& c = Shade_scene.camera;
    std::fprintf(f, "#version 3.7;\nglobal_settings { assumed_gamma 1.0 }\n");
    // POV-Ray's angle is horizontal, so the vertical 60° is widened by the 640/480 aspect:
    // 2·atan(tan 30° × 1.333) ≈ 75.2°. The right vector carries the same 1.333.
    std::fprintf(f, "camera { perspective location <%g,%g,%g> look_at <%g,%g,%g> sky <0,0,1> up <0,0,1> "
                    "right <%g,0,0> angle %g }\n",
                 c.eye[0], c.eye[1], c.eye[2], c.lookp[0], c.lookp[1], c.lookp[2],
                 static_cast<double>(kWidth) / kHeight, 2 * std::atan(std::tan(c.fov * M_PI / 360) * kWidth / kHeight) * 180 / M_PI);
    // The parallel light points from (300, -400, 1000) at the origin, which is 1000 times the sun
    // direction (0.3, -0.4, 1) set in scene_make.
    std::fprintf(f, "light_source { <300,-400,1000> color rgb 1 parallel point_at <0,0,0> }\nmesh {\n");
    const ShadeVertex* v = Shade_scene.vertices->items;
    for (int k = 1; k < Shade_scene.triangles->count; ++k) {
        const ShadeTriangle& t = Shade_scene.triangles->items[k];
        std::fprintf(f, "triangle {");
        for (int i = 0; i < 3; ++i) {
            const float* p = v[t.vertex[i]].position;
            std::fprintf(f, "%s<%g,%g,%g>", i ? "," : "", p[0], p[1], p[2]);
        }
        std::fprintf(f, "}\n");
    }
    std::fprintf(f, "pigment { rgb 1 } finish { ambient 0.1 diffuse 0.9 } }\n");
    // The fclose result shows whether the buffered writes reached the file.
    return std::fclose(f) == 0;
}

// The command is looked up on PATH, with its stdout and stderr sent to /dev/null. The function
// returns true only when the spawn worked, the wait returned that child, and the child exited with
// status 0.
bool run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    char dir[] = "/tmp/sylvo-bench-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    const std::string ours = std::string(dir) + "/render.ppm", plain = std::string(dir) + "/plain.ppm",
                      pov = std::string(dir) + "/scene.pov", theirs = std::string(dir) + "/pov.ppm";
    const std::string model = std::string(SYLVO_SOURCE_DIR) + "/examples/tree6.svr";
    cro_object* root = model_graph(model);
    if (!root) {
        std::fprintf(stderr, "shade_render: %s did not open or made no triangles\n", model.c_str());
        return 1;
    }
    scene_make(root);
    // One is subtracted because the triangle loops start at index 1.
    const int triangles = Shade_scene.triangles->count - 1;
    GLKamera* view = CameraNewClosed(nullptr);
    // Only a return of 1 from Shade_render counts as success.
    const double t_render = best_of_three([&] { return Shade_render(root, view, nullptr, ours.c_str()) == 1; });

    Image* image = Image_new();
    Image_set_flags(image, IMAGE_PPM | IMAGE_PPM_P6);
    Image_size_set(image, kWidth, kHeight);
    // All 307,200 pixels get the same colour, so this times the PPM write alone.
    std::fill(image->pixels, image->pixels + kWidth * kHeight, 0xFF336699u);
    const double t_plain = best_of_three([&] { return Image_write(image, plain.c_str()) == 1; });
    Image_free(image);

    const bool pov_ok = pov_write(pov);
    // If the POV file could not be written, the time is -1 and the report prints "not run".
    const double t_pov =
        pov_ok ? best_of_three([&] {
            // povray runs on one worker thread at 640 × 480, reading scene.pov and writing
            // pov.ppm.
            return run({"povray", "+I" + pov, "+O" + theirs, "+FP", "-D", "-V", "+WT1", "+W" + std::to_string(kWidth),
                        "+H" + std::to_string(kHeight)});
        })
               : -1;
    // The scratch files and directory are removed before the results are checked, so a failure
    // exit leaves none behind.
    for (const std::string& p : {ours, plain, pov, theirs})
        std::remove(p.c_str());
    rmdir(dir);
    Shade_parallel_free();
    Shade_state_clear();
    bench_graph_free(root);
    // A failed render or plain write ends with status 1, while a povray failure only prints "not
    // run".
    if (t_render <= 0 || t_plain <= 0) {
        std::fputs("shade_render: a render or the plain write failed\n", stderr);
        return 1;
    }
    // There are 640 × 480 = 307,200 pixels, and each rate is that divided by the best of three
    // seconds.
    const double pixels = static_cast<double>(kWidth) * kHeight;
    std::printf("shade_render: examples/tree6.svr, %d triangles at %dx%d, one light with hard shadows "
                "(best of 3, one core)\n",
                triangles, kWidth, kHeight);
    std::printf("  render           %.3f s  %10.0f pixels/s per core\n", t_render, pixels / t_render);
    std::printf("  one-colour PPM   %.3f s  %10.0f pixels/s, time ratio render/write %.1f\n", t_plain, pixels / t_plain,
                t_render / t_plain);
    if (t_pov > 0)
        std::printf("  povray +WT1      %.3f s  %10.0f pixels/s per core, time ratio render/povray %.3f\n", t_pov,
                    pixels / t_pov, t_render / t_pov);
    else
        std::printf("  povray +WT1      not run\n");
    return 0;
}
