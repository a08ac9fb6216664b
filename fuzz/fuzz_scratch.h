#pragma once
// Helpers of fuzz bodies: a failed check stops the run where it happened,
// readers that take a file name get the input as a scratch file, and
// programs of calls read their arguments from the input.
#include "runtime/text_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace fuzz_scratch {

inline void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// A file name of this process under TMPDIR, one per tag.
inline std::string path(const char* tag)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/sylvo-" + tag + "-fuzz-" + std::to_string(getpid()) + ".txt";
}

inline bool write(const std::string& file, const void* data, size_t size)
{
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f)
        return false;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    return true;
}

// Arguments of the calls a fuzz input stands for, read from its bytes;
// past its end every read gives zeros.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool done() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t u32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | byte();
        return v;
    }
    float f32()
    {
        const uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    std::string text()
    {
        std::string s;
        for (int n = byte() % 24; n > 0; --n)
            s.push_back(static_cast<char>(byte()));
        return s;
    }
};

// Runs read(path) on the input as a scratch file in the middle of another
// read, which must go on where it was; the reader must give 0 or 1.
template <typename Read>
void read_inside_another(const char* tag, const uint8_t* data, size_t size, Read read)
{
    const std::string in = path(tag);
    if (!write(in, data, size))
        return;
    check(Text_string_open("outer words\n\n") == 1);
    check(std::strcmp(Text_word_get(), "outer") == 0);
    const int r = read(in.c_str());
    check(r == 0 || r == 1);
    check(std::strcmp(Text_word_peek(), "words") == 0);
    Text_string_close();
    std::remove(in.c_str());
}

} // namespace fuzz_scratch
