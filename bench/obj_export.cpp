// The OBJ export of a generated scene of about a million triangles, in MB/s,
// beside two writers of the same text from the same captured stream: one
// with plain fprintf and one with std::to_chars. The three files must be
// byte-identical (the faster number formatting must give exactly "%g").
#include "bench/obj_text.h"
#include "export/export_run.h"
#include "export/obj_writer.h"
#include "runtime/object.h"
#include "tests/geometry/ring_forest.h"
#include "geometry/tube_geometry.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Best of three runs of write(file) in seconds.
template <typename Write>
double best_of_three(const std::string& path, Write&& write)
{
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        const double t = obj_text::timed_write(path, write);
        if (t < 0)
            return -1;
        best = std::min(best, t);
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
    const std::string written = bench_files::slurp(obj);
    const size_t body = written.find("\nv ") + 1;
    const std::string header = written.substr(0, body);
    const obj_text::Capture& cap = obj_text::capture(root);
    const double t_plain = best_of_three(plain, [&](FILE* f) { obj_text::write_fprintf(cap, f, header); });
    const double t_chars = best_of_three(chars, [&](FILE* f) { obj_text::write_to_chars(cap, f, header); });
    const bool same = bench_files::slurp(plain) == written && bench_files::slurp(chars) == written;
    const long faces = static_cast<long>(cap.ints.size() / 9);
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
