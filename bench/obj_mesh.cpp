// Loading a generated OBJ file of one million triangles (a 500 x 1000 quad
// grid written as triangles with positions, texture coordinates and
// normals); prints the read rate in MB/s beside a plain hand-written parse of
// the same file that keeps only positions and faces.
#include "runtime/mesh.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A grid of 500 by 1000 quads has 501 x 1001 = 501,501 vertices and 2 x 500,000 = 1,000,000
// triangles.
constexpr int kCols = 500;
constexpr int kRows = 1000;

bool write_grid(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    std::fprintf(f, "# generated grid, %d triangles\no grid\n", 2 * kCols * kRows);
    // Positions are written row by row. The texture and normal lists below follow the same order
    // and count, so one index serves all three.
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
            // OBJ indices start at 1. For r = 0 and c = 0 this gives a = 1, b = 2, d = 502 and e =
            // 503, so the quad splits into triangles 1-2-503 and 1-503-502.
            int a = r * (kCols + 1) + c + 1, b = a + 1, d = a + kCols + 1, e = d + 1;
            std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, e, e, e);
            std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, e, e, e, d, d, d);
        }
    // The fclose result is checked because buffered write errors can surface only on close.
    return std::fclose(f) == 0;
}

// The floor: the file read in large blocks, "v" lines to floats and "f"
// lines to position indices, everything else skipped.
void plain_line(const char* p, const char* eol, std::vector<float>& positions, std::vector<int>& corners, int* faces)
{
    // Requiring a space after 'v' skips the "vt" and "vn" lines.
    if (eol - p > 2 && p[0] == 'v' && p[1] == ' ') {
        const char* q = p + 2;
        for (int k = 0; k < 3; ++k) {
            while (q < eol && *q == ' ')
                ++q;
            float v = 0;
            // If the parse fails, from_chars leaves v at 0 and ptr at q, so a bad number still
            // pushes a value.
            q = std::from_chars(q, eol, v).ptr;
            positions.push_back(v);
        }
    } else if (eol - p > 2 && p[0] == 'f' && p[1] == ' ') {
        const char* q = p + 2;
        while (q < eol) {
            while (q < eol && *q == ' ')
                ++q;
            int index = 0;
            const char* stop = std::from_chars(q, eol, index).ptr;
            if (stop == q)
                break;
            // Convert to 0-based indices.
            corners.push_back(index - 1);
            q = stop;
            // Skip the "/t/n" part of the corner.
            while (q < eol && *q != ' ')
                ++q; // the texture and normal indices
        }
        // Any "f " line counts as one face, whatever its number of corners.
        ++*faces;
    }
}

int plain_parse(const std::string& path, std::vector<float>& positions, std::vector<int>& corners)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    // The file is read in 1 MiB blocks.
    std::vector<char> block(1 << 20);
    size_t kept = 0; // bytes of an unfinished line at the front of block
    int faces = 0;
    for (;;) {
        // New data goes after the unfinished line kept from the previous block.
        size_t got = std::fread(block.data() + kept, 1, block.size() - kept, f);
        size_t filled = kept + got;
        const char* p = block.data();
        const char* end = p + filled;
        for (;;) {
            const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            // With no newline left, the rest is a partial line. It is parsed here only at end of
            // file, when got is 0; otherwise it is kept for the next block.
            if (!eol) {
                if (!got && p < end) // the last line has no line end
                    plain_line(p, end, positions, corners, &faces);
                break;
            }
            plain_line(p, eol, positions, corners, &faces);
            p = eol + 1;
        }
        if (!got)
            break;
        // Move the unfinished tail to the front so the next fread completes it.
        kept = static_cast<size_t>(end - p);
        std::memmove(block.data(), p, kept);
    }
    std::fclose(f);
    return faces;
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
    // Sizes are in MiB, 1024 x 1024 bytes, although the printout says MB.
    const double mb = static_cast<double>(st.st_size) / (1024.0 * 1024.0);
    double best = 1e30;
    int faces = 0;
    // Only the Mesh_read call is timed; allocation and freeing of the mesh fall outside it.
    for (int run = 0; run < 3; ++run) {
        Mesh* m = Mesh_new();
        auto t0 = std::chrono::steady_clock::now();
        int ok = Mesh_read(m, path.c_str(), 1, 0);
        auto t1 = std::chrono::steady_clock::now();
        faces = ok ? m->faces->count : 0;
        Mesh_free(m);
        // A failed read leaves faces at 0, which the check after the loops reports.
        if (!ok)
            break;
        double s = std::chrono::duration<double>(t1 - t0).count();
        if (s < best)
            best = s;
    }
    double plain_best = 1e30;
    int plain_faces = 0;
    for (int run = 0; run < 3; ++run) {
        // The vectors are made fresh each run, so their growth counts in the plain time.
        std::vector<float> positions;
        std::vector<int> corners;
        auto t0 = std::chrono::steady_clock::now();
        plain_faces = plain_parse(path, positions, corners);
        auto t1 = std::chrono::steady_clock::now();
        plain_best = std::min(plain_best, std::chrono::duration<double>(t1 - t0).count());
    }
    std::remove(path.c_str());
    rmdir(dir);
    // Both parsers must find exactly 1,000,000 triangles for the rates to be comparable.
    if (faces != 2 * kCols * kRows || plain_faces != faces) {
        std::fprintf(stderr, "OBJ load failed (%d triangles, plain parse %d)\n", faces, plain_faces);
        return 1;
    }
    // A ratio above 1 means the importer is slower than the plain parse.
    std::printf("obj_mesh: %d triangles, %.1f MB in %.3f s: %.1f MB/s; plain v/f parse %.3f s: %.1f MB/s; "
                "time ratio importer/plain %.2f (best of 3)\n",
                faces, mb, best, mb / best, plain_best, mb / plain_best, best / plain_best);
    return 0;
}
