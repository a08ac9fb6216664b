/*
 * Opens and reads only regular files, following links. File_open_regular checks the kind by name
 * before opening, then opens without blocking, checks the descriptor's kind again and clears
 * O_NONBLOCK. File_fopen_regular and File_read_regular are built on it, and File_is_regular checks
 * by name alone. Each refusal leaves its reason in errno for File_error_text.
 */
#include "image/regular_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int refusal(mode_t mode)
{
    // Directories get EISDIR; every other kind gets EINVAL.
    return S_ISDIR(mode) ? EISDIR : EINVAL;
}

} // namespace

int File_is_regular(const char* path)
{
    struct stat st;
    return path && *path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

int File_open_regular(const char* path)
{
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    // Devices are not even opened: opening some of them has effects.
    struct stat st;
    if (::stat(path, &st) != 0)
        return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = refusal(st.st_mode);
        return -1;
    }
    // The name may have changed since: the descriptor's kind decides, and
    // O_NONBLOCK keeps a FIFO put there meanwhile from blocking the open.
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // why holds the first failure so that errno can be restored after close.
    int why = 0;
    int flags;
    // Once the descriptor is known to be regular, O_NONBLOCK is cleared so that later reads block
    // as usual; failing to clear it is also a refusal.
    if (::fstat(fd, &st) != 0)
        why = errno;
    else if (!S_ISREG(st.st_mode))
        why = refusal(st.st_mode);
    else if ((flags = ::fcntl(fd, F_GETFL)) < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        why = errno;
    if (why) {
        ::close(fd);
        errno = why;
        return -1;
    }
    return fd;
}

int File_read_regular(const char* path, std::string* bytes)
{
    FILE* in = File_fopen_regular(path, "rb");
    if (!in || !bytes) {
        if (in)
            std::fclose(in);
        return 0;
    }
    bytes->clear();
    struct stat st;
    if (::fstat(fileno(in), &st) == 0 && st.st_size > 0)
        bytes->reserve(static_cast<size_t>(st.st_size));
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        bytes->append(chunk, got);
    // fread returns 0 both at end of file and on error; ferror tells the two apart.
    bool ok = !std::ferror(in);
    std::fclose(in);
    return ok ? 1 : 0;
}

FILE* File_fopen_regular(const char* path, const char* mode)
{
    // Only read modes pass: the mode must start with r and contain no +.
    if (!mode || mode[0] != 'r' || std::strchr(mode, '+')) {
        errno = EINVAL;
        return nullptr;
    }
    int fd = File_open_regular(path);
    if (fd < 0)
        return nullptr;
    FILE* f = ::fdopen(fd, mode);
    if (!f) {
        int why = errno;
        ::close(fd);
        errno = why;
    }
    return f;
}

const char* File_error_text(int error)
{
    return error == EINVAL ? "not a regular file" : std::strerror(error);
}
