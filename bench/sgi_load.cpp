// Loading a 2048 x 2048 run-length encoded SGI texture: our reader against
// ImageMagick's; prints the time ratio.
#include "image/image.h"
#include "image/image_file.h"
#include "image/texture_readers.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// main sets this path before any benchmark runs, and both readers load the same file.
std::string g_path;

// Smooth ramps, a checker pattern and a band of noise: runs and literals.
bool write_texture(const std::string& path)
{
    Image* image = Image_new();
    Image_set_flags(image, IMAGE_SGI);
    if (!Image_size_set(image, 2048, 2048))
        return false;
    // The fixed seed makes the noise band, and so the file, the same on every run.
    std::mt19937 random(7);
    for (int y = 0; y < 2048; ++y)
        for (int x = 0; x < 2048; ++x) {
            // Red rises every 8 columns and green every 8 rows, each masked to a byte (x = 2047
            // gives 255). Blue switches on and off for each 64 × 64 checker cell.
            uint32_t r = static_cast<uint32_t>(x / 8) & 0xFF, g = static_cast<uint32_t>(y / 8) & 0xFF;
            uint32_t b = ((x / 64 + y / 64) & 1) ? 255 : 0;
            // Rows 1024 to 1279 get random red, which produces literal stretches in place of runs.
            if (y >= 1024 && y < 1280)
                r = random() & 0xFF;
            // Pixels are packed with red in the low byte, then green and blue, and opaque alpha in
            // the top byte.
            image->pixels[static_cast<size_t>(y) * 2048 + x] = r | g << 8 | b << 16 | 0xFF000000u;
        }
    int ok = Image_write(image, path.c_str());
    Image_free(image);
    return ok == 1;
}

void BM_OurReader(benchmark::State& state)
{
    for (auto _ : state) {
        Image* image = Image_new();
        if (!Image_load_rgb(image, g_path.c_str()))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(image->pixels);
        Image_free(image);
    }
}

void BM_ImageMagick(benchmark::State& state)
{
    // The reader prints a line per picture: keep it out of the report.
    std::fflush(stdout);
    // stdout is duplicated, pointed at /dev/null for the loop, and restored afterwards. The
    // flushes before each switch send already buffered text to the right place.
    int saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    for (auto _ : state) {
        Image* image = Image_new();
        if (!loadTextureMagick(image, g_path.c_str()))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(image->pixels);
        Image_free(image);
    }
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
}

class TimeCapture : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            // Names carry options ("BM_OurReader/min_time:1.000"): key by the function.
            std::string name = run.benchmark_name();
            // The time is in the benchmark's own unit, which is milliseconds here.
            times[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

BENCHMARK(BM_OurReader)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ImageMagick)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv)
{
    char dir[] = "/tmp/sylvo-bench-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    g_path = std::string(dir) + "/texture.rgb";
    if (!write_texture(g_path)) {
        std::fprintf(stderr, "can't write %s\n", g_path.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    TimeCapture reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The texture and its directory are removed only after every benchmark has run.
    unlink(g_path.c_str());
    rmdir(dir);
    // operator[] yields 0 for a benchmark that did not run, and that suppresses the ratio line.
    double ours = reporter.times["BM_OurReader"], theirs = reporter.times["BM_ImageMagick"];
    if (ours > 0 && theirs > 0)
        std::printf("2048x2048 RLE SGI: ours %.1f ms, ImageMagick %.1f ms, ImageMagick / ours = %.2f\n", ours, theirs,
                    theirs / ours);
    return 0;
}
