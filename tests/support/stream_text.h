#pragma once
// What a writer puts on a stdio stream, as a string.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace sylvo_test {

inline std::string stream_text(const std::function<void(FILE*)>& write)
{
    char* buf = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buf, &size);
    if (!f)
        return std::string();
    write(f);
    std::fclose(f);
    std::string out(buf, size);
    std::free(buf);
    return out;
}

} // namespace sylvo_test
