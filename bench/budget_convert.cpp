// The scene's triangle budget against a desktop's memory: examples whose
// every primitive asks for the finest resolution ("Resolution { 1000000, 0,
// 1000000 }", built at the clamp) converted to OBJ by the program, and a
// tube that fills the budget (a Horn of 300 segments with rings of the most
// points a ring holds) converted to OBJ and to DXF, the format that needs
// the most memory, each once. Reported per run: the time, the peak resident
// memory, the exit status, the triangles written (OBJ) and the nodes the
// budget refused. A model at the budget must convert well inside 4 GB of
// address space.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const char* const kModels[] = {"horn", "revo", "tree6", "wreath"};

const char* const kTube = "Version 0.93\nModel {\nStruct {\nName \"Root\"\nChildren {\n  \"tube\"\n}\nCamera {\n}\n}\n"
                          "Struct {\nName \"tube\"\nHorn {\nSegments { 300, 1, 500 }\n}\nPrimitive {\nType \"Tube\"\n"
                          "Points 32767\n}\n}\n}\n";

struct Run {
    int status = -1;
    long peak_kb = 0;
    double seconds = 0;
    long faces = 0;
    std::string refused;
};

std::map<std::string, Run> g_runs;
std::string g_dir;

std::string text_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The example with the finest resolution asked of every primitive.
std::string finest(const std::string& text)
{
    std::string out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out += line + "\n";
        if (line == "Primitive {")
            out += "Resolution { 1000000, 0, 1000000 }\n";
    }
    return out;
}

Run convert(const std::string& model, const char* format)
{
    Run r;
    const std::string err = model + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string option = std::string("-") + format;
    char* argv[] = {const_cast<char*>("sylvo"), const_cast<char*>(option.c_str()), const_cast<char*>(model.c_str()),
                    nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, SYLVO_PROGRAM, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return r;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.peak_kb = usage.ru_maxrss;
    std::ifstream obj(model + ".obj");
    for (std::string line; std::getline(obj, line);)
        r.faces += line.rfind("f ", 0) == 0;
    std::istringstream said(text_of(err));
    for (std::string line; std::getline(said, line);)
        if (line.find("not built") != std::string::npos)
            r.refused += line.substr(0, line.find(':')) + " ";
    for (const char* tail : {".obj", ".mtl", ".dxf", ".err"})
        std::remove((model + tail).c_str());
    return r;
}

void BM_Convert(benchmark::State& state, const std::string& name, const char* format)
{
    for (auto _ : state) {
        const Run r = convert(g_dir + "/" + name + ".svr", format);
        if (r.status != 0)
            state.SkipWithError("the conversion failed");
        g_runs[name + " -" + format] = r;
    }
}

void add(const std::string& name, const char* format)
{
    benchmark::RegisterBenchmark(("BM_Convert/" + name + "/" + format).c_str(),
                                 [name, format](benchmark::State& s) { BM_Convert(s, name, format); })
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    g_dir = std::filesystem::temp_directory_path().string() + "/sylvo-budget-" + std::to_string(getpid());
    std::filesystem::create_directories(g_dir);
    for (const char* name : kModels) {
        const std::string text = text_of(std::string(SYLVO_SOURCE_DIR) + "/examples/" + name + ".svr");
        if (text.empty())
            return 1;
        std::ofstream(g_dir + "/" + name + ".svr") << finest(text);
        add(name, "obj");
    }
    std::ofstream(g_dir + "/tube.svr") << kTube;
    add("tube", "obj");
    add("tube", "dxf");
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& [name, r] : g_runs)
        std::printf("sylvo %s: exit %d, %.1f s, peak %.0f MB, %ld triangles, refused: %s\n",
                    name.c_str(), r.status, r.seconds, r.peak_kb / 1024.0, r.faces,
                    r.refused.empty() ? "none" : r.refused.c_str());
    std::filesystem::remove_all(g_dir);
    return 0;
}
