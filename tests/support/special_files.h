#pragma once
// Names that are not regular files, for the readers that must refuse them:
// a FIFO (blocks whoever opens it), a directory, and symbolic links to a
// FIFO, a directory and the endless device /dev/zero. A watchdog turns a
// reader that blocks into a failed test instead of a stalled run.
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace sylvo_test {

enum class SpecialKind { Fifo, Directory, LinkToFifo, LinkToDirectory, LinkToDevice };

struct SpecialCase {
    SpecialKind kind;
    const char* label; // also a file name
};

inline const std::vector<SpecialCase>& special_cases()
{
    static const std::vector<SpecialCase> cases = {
        {SpecialKind::Fifo, "fifo"},
        {SpecialKind::Directory, "directory"},
        {SpecialKind::LinkToFifo, "link to fifo"},
        {SpecialKind::LinkToDirectory, "link to directory"},
        {SpecialKind::LinkToDevice, "link to dev-zero"},
    };
    return cases;
}

// Makes dir/name of the given kind (the targets of links go beside it);
// the path, or empty when the file system refuses.
inline std::string special_file(const std::string& dir, const std::string& name, SpecialKind kind)
{
    std::string path = dir + "/" + name;
    std::string aside = dir + "/target-of-" + name;
    bool ok = false;
    switch (kind) {
    case SpecialKind::Fifo: ok = ::mkfifo(path.c_str(), 0600) == 0; break;
    case SpecialKind::Directory: ok = ::mkdir(path.c_str(), 0700) == 0; break;
    case SpecialKind::LinkToFifo:
        ok = ::mkfifo(aside.c_str(), 0600) == 0 && ::symlink(aside.c_str(), path.c_str()) == 0;
        break;
    case SpecialKind::LinkToDirectory:
        ok = ::mkdir(aside.c_str(), 0700) == 0 && ::symlink(aside.c_str(), path.c_str()) == 0;
        break;
    case SpecialKind::LinkToDevice: ok = ::symlink("/dev/zero", path.c_str()) == 0; break;
    }
    return ok ? path : std::string();
}

// Ends the process (and so fails the test) when still alive after the
// given seconds: a reader that blocks on a FIFO or reads /dev/zero for ever.
struct Watchdog {
    explicit Watchdog(unsigned seconds = 10) { ::alarm(seconds); }
    ~Watchdog() { ::alarm(0); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
};

} // namespace sylvo_test
