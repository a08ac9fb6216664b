// The program itself with the scene's triangle budget set from its first
// argument, the rest of the command line as the program takes it: what the
// budget promises of memory is checked at a scale a sanitized build
// converts in seconds. At its end it says its peak resident memory
// ("peak resident memory: <n> kB" on the error stream): the kernel's
// account of a finished child counts what its parent held when it was
// started, a test's memory with the program's.
#include "app/program.h"
#include "generate/rebuild.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

long peak_resident_kb()
{
    long kb = -1;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "VmHWM:", 6) == 0)
                kb = std::atol(line + 6);
        std::fclose(status);
    }
    return kb;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    SD_triangle_budget_set(std::atoll(argv[1]));
    argv[1] = argv[0];
    const int code = programMain(argc - 1, argv + 1);
    std::fprintf(stderr, "peak resident memory: %ld kB\n", peak_resident_kb());
    return code;
}
