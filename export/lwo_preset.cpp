/*
 * Parses a LightWave surface preset held in memory. The outer FORM must be of type PST_. Its
 * top-level chunks are walked, and each PDAT chunk's embedded FORM is walked in turn, keeping
 * SURF, CLIP and ENVL chunks whole, header included, in the LwoPreset. Every length is compared
 * with the bytes still left before it is used, and any mismatch ends the parse with false.
 * LwoPreset_parse empties the result before and after a failed parse; LwoPreset_read loads a
 * regular file and hands its bytes to it.
 */
#include "export/lwo_preset.h"

#include "export/lwo_records.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>

namespace {

uint32_t be32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

uint16_t be16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

bool is_id(const uint8_t* p, const char* id)
{
    return std::memcmp(p, id, 4) == 0;
}

// The size of an S0 string at p (its characters, the zero, a pad to even),
// or 0 when it does not end inside n bytes.
size_t s0_size(const uint8_t* p, size_t n)
{
    const void* zero = std::memchr(p, 0, n);
    if (!zero)
        return 0;
    // The zero is counted: "ab" and its zero give 3, padded to 4, which fits when n is 4 or more;
    // with n 3 the answer is 0.
    const size_t size = static_cast<size_t>(static_cast<const uint8_t*>(zero) - p) + 1;
    return size + size % 2 <= n ? size + size % 2 : 0;
}

// Sub-chunks (4-byte id, 16-bit size, even) filling [p, p + n) exactly.
bool sub_chunks_fill(const uint8_t* p, size_t n)
{
    while (n > 0) {
        // Fewer than six leftover bytes cannot hold a header, so they fail, as do an odd size and
        // one reaching past the end. Example: n 10 holding one sub-chunk of size 4 fills exactly
        // and gives true.
        if (n < 6)
            return false;
        const size_t size = be16(p + 4);
        if (size % 2 != 0 || size > n - 6)
            return false;
        p += 6 + size;
        n -= 6 + size;
    }
    return true;
}

// A SURF payload: name, source, sub-chunks. Its name, or false.
bool surface_ok(const uint8_t* p, size_t n, std::string* name)
{
    const size_t first = s0_size(p, n);
    if (first == 0)
        return false;
    const size_t second = s0_size(p + first, n - first);
    if (second == 0 || !sub_chunks_fill(p + first + second, n - first - second))
        return false;
    *name = reinterpret_cast<const char*>(p);
    return true;
}

// The chunks of the embedded FORM; false when they do not add up.
bool read_embedded(const uint8_t* p, size_t n, LwoPreset* out)
{
    while (n > 0) {
        if (n < 8)
            return false;
        const uint32_t size = be32(p + 4);
        if (size > n - 8)
            return false;
        const uint8_t* payload = p + 8;
        const bool clip = is_id(p, "CLIP"), envelope = is_id(p, "ENVL"), surface = is_id(p, "SURF");
        if (clip || envelope || surface) {
            // Kept chunks must be even, and at least four bytes long because CLIP and ENVL begin
            // with their 32-bit number.
            if (size % 2 != 0 || size < 4)
                return false;
            const std::string whole(reinterpret_cast<const char*>(p), 8 + size);
            if (surface) {
                std::string name;
                if (!surface_ok(payload, size, &name))
                    return false;
                out->surfaceName = name;
                out->surfaceChunk = whole;
            } else if (clip) {
                if (!sub_chunks_fill(payload + 4, size - 4))
                    return false;
                // Keyed by the number in the first four payload bytes; a second chunk with the
                // same number replaces the first.
                out->clips[be32(payload)] = whole;
            } else {
                out->envelopes[be32(payload)] = whole;
            }
        }
        // An odd size gets its pad byte only when a byte is left after it: with n 13 and size 5
        // the step is 13 and the loop ends; with n 14 it is 14.
        const size_t step = 8 + static_cast<size_t>(size) + (size % 2 != 0 && size < n - 8 ? 1 : 0);
        p += step;
        n -= step;
    }
    return true;
}

// A PDAT payload: 4 bytes, the embedded FORM's size (its type counted),
// its type, then its chunks.
bool read_pdat(const uint8_t* p, size_t n, LwoPreset* out)
{
    if (n < 12)
        return false;
    const uint32_t size = be32(p + 4);
    // The first four payload bytes are not read. Size counts the four-byte type at offset 8, so
    // the chunks take size - 4 bytes from offset 12; testing size < 4 first keeps that subtraction
    // from wrapping.
    if (size < 4 || size - 4 > n - 12)
        return false;
    return read_embedded(p + 12, size - 4, out);
}

void clear(LwoPreset* out)
{
    out->surfaceName.clear();
    out->surfaceChunk.clear();
    out->clips.clear();
    out->envelopes.clear();
}

bool parse(const uint8_t* data, size_t size, LwoPreset* out)
{
    if (!data || size < 12 || !is_id(data, "FORM") || !is_id(data + 8, "PST_"))
        return false;
    const uint32_t form = be32(data + 4);
    if (form < 4 || form > size - 8)
        return false;
    const uint8_t* p = data + 12;
    size_t n = form - 4;
    while (n > 0) {
        if (n < 8)
            return false;
        const uint32_t chunk = be32(p + 4);
        if (chunk > n - 8)
            return false;
        // Other top-level chunks are stepped over; a PDAT that does not add up fails the whole
        // preset.
        if (is_id(p, "PDAT") && !read_pdat(p + 8, chunk, out))
            return false;
        const size_t step = 8 + static_cast<size_t>(chunk) + (chunk % 2 != 0 && chunk < n - 8 ? 1 : 0);
        p += step;
        n -= step;
    }
    return !out->surfaceName.empty();
}

} // namespace

int LwoPreset_parse(const uint8_t* data, size_t size, LwoPreset* out)
{
    if (!out)
        return 0;
    // Cleared first so a reused out keeps nothing of an earlier preset, and again on failure so
    // chunks kept before the error do not remain.
    clear(out);
    if (parse(data, size, out))
        return 1;
    clear(out);
    return 0;
}

int LwoPreset_read(const char* path, LwoPreset* out)
{
    if (!out)
        return 0;
    out->path = path ? path : "";
    clear(out);
    struct stat st {};
    if (!path || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A stream that failed without the end-of-file flag, such as one that could not be opened,
    // gives 0.
    if (!in.good() && !in.eof())
        return 0;
    return LwoPreset_parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
}
