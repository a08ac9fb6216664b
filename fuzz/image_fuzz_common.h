#pragma once
// Shared by the image readers' fuzz bodies: the input becomes the content of
// an in-memory file that the readers open by path, and messages are muted.
#include "image/image.h"
#include "image/sgi_image.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace image_fuzz {

inline void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

inline void quiet(const char*) {}

// A path whose file holds exactly the given bytes (one in-memory file per
// process, rewritten for every input); empty when it can't be made.
inline std::string file_with(const uint8_t* data, size_t size)
{
    static int fd = memfd_create("sylvo-image-fuzz", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0)
        return {};
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0)
            return {};
        done += static_cast<size_t>(n);
    }
    Image_message_hook = quiet;
    iset_message_hook(quiet);
    return "/proc/self/fd/" + std::to_string(fd);
}

// What every successful whole-image load must leave.
inline void check_loaded(const Image* image, int channels)
{
    check(image->width > 0 && image->height > 0 && image->rows_kept == image->height);
    check(image->channels == channels);
    check(image->read_stream == nullptr);
    if (channels > 0)
        check(image->pixels != nullptr);
}

} // namespace image_fuzz
