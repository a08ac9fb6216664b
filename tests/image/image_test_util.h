#pragma once
// Helpers shared by the image tests: byte files, message capture and running
// external programs with an argument vector.
#include "image/image.h"
#include "image/sgi_image.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace image_test {

inline void write_bytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Collects the messages of the image module and the SGI library while alive.
struct MessageCapture {
    static std::string& text()
    {
        static std::string t;
        return t;
    }
    static void hook(const char* m) { text() += m; }
    Image_message_fn old;
    MessageCapture() : old(Image_message_hook)
    {
        text().clear();
        Image_message_hook = hook;
        iset_message_hook(hook);
    }
    ~MessageCapture()
    {
        Image_message_hook = old;
        iset_message_hook(nullptr);
    }
    const std::string& str() const { return text(); }
};

struct ImageDeleter {
    void operator()(Image* i) const { Image_free(i); }
};
using ImagePtr = std::unique_ptr<Image, ImageDeleter>;

// Runs a program found on PATH with an argument vector (no shell); returns
// its exit status (-1 when it could not run) and its standard output (and
// error output too when merge_errors is set).
inline int run_program(const std::vector<std::string>& args, std::string* out = nullptr, bool merge_errors = false)
{
    int pipefd[2];
    if (::pipe(pipefd) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    if (merge_errors)
        posix_spawn_file_actions_adddup2(&actions, pipefd[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    posix_spawn_file_actions_addclose(&actions, pipefd[1]);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipefd[1]);
    std::string text;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            text.append(buf, static_cast<size_t>(n));
    ::close(pipefd[0]);
    if (rc != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
        ;
    if (out)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The pixels of an image as ImageMagick's "rgba:-" gives them: top row
// first, bytes R, G, B, A.
inline std::string image_rgba_top_down(const Image* image)
{
    std::string bytes;
    for (int y = image->height - 1; y >= 0; --y)
        for (int x = 0; x < image->width; ++x) {
            uint32_t p = image->pixels[static_cast<size_t>(y) * image->width + x];
            bytes += static_cast<char>(p & 0xFF);
            bytes += static_cast<char>((p >> 8) & 0xFF);
            bytes += static_cast<char>((p >> 16) & 0xFF);
            bytes += static_cast<char>((p >> 24) & 0xFF);
        }
    return bytes;
}

} // namespace image_test
