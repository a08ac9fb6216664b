#include "export/export_file.h"

#include "report/report.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string directory_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path ends at through its chain of links (a link that names
// nothing yet ends at the name it gives).
std::string link_end(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        std::string to(static_cast<size_t>(PATH_MAX), '\0');
        const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
        if (n <= 0 || static_cast<size_t>(n) >= to.size())
            break;
        to.resize(static_cast<size_t>(n));
        path = to[0] == '/' ? to : directory_of(path) + "/" + to;
    }
    return path;
}

// The stream form's functions over its descriptor.
ssize_t sink_write(void* cookie, const char* data, size_t n)
{
    auto* sink = static_cast<ExportFile::Sink*>(cookie);
    size_t done = 0;
    while (done < n) {
        const ssize_t k = ::write(sink->fd, data + done, n - done);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0) {
            if (!sink->error)
                sink->error = k < 0 ? errno : EIO;
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        done += static_cast<size_t>(k);
    }
    return static_cast<ssize_t>(done);
}

int sink_seek(void* cookie, off64_t* offset, int whence)
{
    const off64_t at = ::lseek64(static_cast<ExportFile::Sink*>(cookie)->fd, *offset, whence);
    if (at < 0)
        return -1;
    *offset = at;
    return 0;
}

int sink_close(void* cookie)
{
    auto* sink = static_cast<ExportFile::Sink*>(cookie);
    const int closed = ::close(sink->fd);
    if (closed != 0 && !sink->error)
        sink->error = errno;
    sink->fd = -1;
    return closed;
}

// The permission bits a file made by fopen(path, "w") would get.
mode_t new_file_mode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

ExportFile::~ExportFile()
{
    discard();
}

void ExportFile::report(const char* what, int error)
{
    message_ = std::string("can't ") + what + " '" + target_ + "': " + std::strerror(error) + " !!!\n";
    Report_err("%s", message_.c_str());
}

void ExportFile::discard()
{
    if (stream_)
        std::fclose(stream_);
    stream_ = nullptr;
    if (held_ >= 0)
        ::close(held_);
    held_ = -1;
    if (temporary_)
        ::unlink(write_path_.c_str());
    temporary_ = false;
}

bool ExportFile::open_stream(int fd)
{
    sink_ = Sink{fd, 0};
    static const cookie_io_functions_t functions = {nullptr, sink_write, sink_seek, sink_close};
    stream_ = ::fopencookie(&sink_, "w", functions);
    if (stream_)
        return true;
    const int error = errno;
    ::close(fd);
    sink_.fd = -1;
    report("open", error);
    discard();
    return false;
}

void ExportFile::fail(bool opening, int error)
{
    report(opening ? "open" : "write", error ? error : EIO);
    discard();
    finished_ = false;
}

bool ExportFile::open(const char* target, bool stream)
{
    discard();
    finished_ = false;
    message_.clear();
    target_ = target ? target : "";
    if (target_.empty()) {
        report("open", ENOENT);
        return false;
    }
    final_ = link_end(target_);
    write_path_ = target_;
    struct stat st;
    const bool exists = ::stat(final_.c_str(), &st) == 0;
    int fd = -1;
    if (!exists || S_ISREG(st.st_mode)) {
        std::string name = directory_of(final_) + "/." + name_of(final_) + ".XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) {
            temporary_ = true;
            write_path_ = name;
            if (exists) {
                // The new file takes the old one's place with its owner and
                // permissions (an owner we may not give stays ours).
                const int owned = ::fchown(fd, st.st_uid, st.st_gid);
                (void)owned;
                ::fchmod(fd, st.st_mode & 07777);
            } else {
                ::fchmod(fd, new_file_mode());
            }
        }
    }
    if (temporary_) {
        if (stream)
            return open_stream(fd);
        // Kept open only to put the writer's file on disk at the finish.
        held_ = fd;
        return true;
    }
    // Written where it stands: a device, a FIFO, or a directory that takes
    // no file of ours.
    if (stream) {
        const int direct = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (direct < 0) {
            report("open", errno);
            return false;
        }
        return open_stream(direct);
    }
    // The writer opens it; whether it can is known here, without waiting
    // for a reader of a FIFO and without cutting what is there.
    const int probe = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (probe < 0) {
        report("open", errno);
        return false;
    }
    ::close(probe);
    return true;
}

bool ExportFile::finish(bool ok, int error)
{
    if (stream_) {
        const bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_);
        if (ok && flushed && !sink_.error)
            ok = put_on_disk(sink_.fd, error);
        const bool closed = std::fclose(stream_) == 0;
        stream_ = nullptr;
        if (!flushed || !closed || sink_.error) {
            ok = false;
            error = sink_.error ? sink_.error : EIO;
        }
    } else if (held_ >= 0) {
        if (ok)
            ok = put_on_disk(held_, error);
        ::close(held_);
        held_ = -1;
    }
    finished_ = ok;
    if (ok)
        return true;
    if (error)
        fail(false, error);
    discard();
    return false;
}

bool ExportFile::put_on_disk(int fd, int& error)
{
    // The new file is on disk before it takes the earlier one's place: a
    // power cut after the rename finds the old file or the new one whole,
    // never an empty one. A file written where it stands is not renamed.
    if (!temporary_ || ::fsync(fd) == 0)
        return true;
    error = errno;
    return false;
}

bool ExportFile::replace()
{
    if (!finished_)
        return false;
    if (!temporary_)
        return true;
    if (std::rename(write_path_.c_str(), final_.c_str()) != 0) {
        report("write", errno);
        discard();
        return false;
    }
    temporary_ = false;
    // The rename itself is on disk once its directory is. The file is in
    // place by now: a directory that cannot be flushed (some file systems
    // take no fsync of one) does not make the write a failure.
    const int dir = ::open(directory_of(final_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
