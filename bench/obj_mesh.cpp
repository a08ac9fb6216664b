// Loading a generated OBJ file of one million triangles (a 500 x 1000 quad
// grid written as triangles with positions, texture coordinates and
// normals); prints the read rate in MB/s.
#include "runtime/mesh.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kCols = 500;
constexpr int kRows = 1000;

bool write_grid(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    std::fprintf(f, "# generated grid, %d triangles\no grid\n", 2 * kCols * kRows);
    for (int r = 0; r <= kRows; ++r)
        for (int c = 0; c <= kCols; ++c)
            std::fprintf(f, "v %.6f %.6f %.6f\n", c * 0.01, 0.05 * ((c * 7 + r * 3) % 11), r * 0.01);
    for (int r = 0; r <= kRows; ++r)
        for (int c = 0; c <= kCols; ++c)
            std::fprintf(f, "vt %.6f %.6f\n", static_cast<double>(c) / kCols, static_cast<double>(r) / kRows);
    for (int r = 0; r <= kRows; ++r)
        for (int c = 0; c <= kCols; ++c)
            std::fprintf(f, "vn %.4f %.4f %.4f\n", 0.0, 1.0, 0.0);
    std::fprintf(f, "s 1\n");
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            int a = r * (kCols + 1) + c + 1, b = a + 1, d = a + kCols + 1, e = d + 1;
            std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, e, e, e);
            std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, e, e, e, d, d, d);
        }
    return std::fclose(f) == 0;
}

} // namespace

int main()
{
    char dir[] = "/tmp/sylvo-bench-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    const std::string path = std::string(dir) + "/grid.obj";
    if (!write_grid(path)) {
        std::fprintf(stderr, "can't write %s\n", path.c_str());
        return 1;
    }
    struct stat st {};
    stat(path.c_str(), &st);
    const double mb = static_cast<double>(st.st_size) / (1024.0 * 1024.0);
    double best = 1e30;
    int faces = 0;
    for (int run = 0; run < 3; ++run) {
        Mesh* m = Mesh_new();
        auto t0 = std::chrono::steady_clock::now();
        int ok = Mesh_read(m, path.c_str(), 1, 0);
        auto t1 = std::chrono::steady_clock::now();
        faces = ok ? m->faces->count : 0;
        Mesh_free(m);
        if (!ok)
            break;
        double s = std::chrono::duration<double>(t1 - t0).count();
        if (s < best)
            best = s;
    }
    std::remove(path.c_str());
    rmdir(dir);
    if (faces != 2 * kCols * kRows) {
        std::fprintf(stderr, "OBJ load failed (%d triangles)\n", faces);
        return 1;
    }
    std::printf("obj_mesh: %d triangles, %.1f MB in %.3f s: %.1f MB/s\n", faces, mb, best, mb / best);
    return 0;
}
