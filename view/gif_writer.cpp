/*
 * Writes an Image as a one-frame GIF89a. Each channel is cut to its top four bits, the first 256
 * distinct colours form the global table (padded to a power of two and gamma-corrected on output),
 * and each pixel becomes its exact or nearest table index. LzwEncoder hashes prefix/pixel pairs,
 * widens codes from code size + 1 bits up to 12, clears when the code table fills, and packs bytes
 * into length-prefixed sub-blocks.
 */
#include "view/gif_writer.h"

#include "image/image.h"
#include "report/report.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Process-wide; it changes only the palette bytes.
double g_gamma = 1.0;

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// The compressor of the GIF89a specification: open-addressing hash of
// (pixel, prefix) pairs, codes packed lowest bit first into 254-byte blocks.
class LzwEncoder {
public:
    LzwEncoder(FILE* out, int init_bits) : out_(out), init_bits_(init_bits)
    {
        n_bits_ = init_bits;
        maxcode_ = max_code(n_bits_);
        // For code size 3 the encoder gets 4 bits: clear code 8, end code 9, first free code 10,
        // widening once a code above 15 has been assigned.
        clear_code_ = 1 << (init_bits - 1);
        eof_code_ = clear_code_ + 1;
        free_ent_ = clear_code_ + 2;
    }

    template <typename Next>
    void compress(long count, Next&& next)
    {
        int hshift = 0;
        for (long f = kHashSize; f < 65536; f *= 2)
            ++hshift;
        // 5003 doubles four times before it reaches 65536, so hshift is 4.
        hshift = 8 - hshift;
        clear_hash();
        output(clear_code_);
        if (count <= 0) {
            output(eof_code_);
            return;
        }
        int ent = next();
        for (long n = 1; n < count; ++n) {
            const int c = next();
            const long fcode = (static_cast<long>(c) << kMaxBits) + ent;
            int i = (c << hshift) ^ ent;
            if (htab_[i] == fcode) {
                ent = codetab_[i];
                continue;
            }
            bool found = false;
            if (htab_[i] >= 0) {
                // On a collision, probing steps backward by kHashSize − i (or by 1 from slot 0),
                // wrapping around, until a match or an empty slot.
                const int disp = i == 0 ? 1 : kHashSize - i;
                do {
                    if ((i -= disp) < 0)
                        i += kHashSize;
                    if (htab_[i] == fcode) {
                        ent = codetab_[i];
                        found = true;
                        break;
                    }
                } while (htab_[i] >= 0);
            }
            if (found)
                continue;
            // No match: the prefix is emitted and the pair takes the next code. When the codes run
            // out, the hash is emptied and a clear code is sent instead.
            output(ent);
            if (free_ent_ < kMaxMaxCode) {
                codetab_[i] = static_cast<uint16_t>(free_ent_++);
                htab_[i] = fcode;
            } else {
                clear_hash();
                free_ent_ = clear_code_ + 2;
                clear_flag_ = true;
                output(clear_code_);
            }
            ent = c;
        }
        output(ent);
        output(eof_code_);
    }

private:
    static constexpr int kHashSize = 5003;
    static constexpr int kMaxBits = 12;
    static constexpr int kMaxMaxCode = 1 << kMaxBits;

    static int max_code(int bits) { return (1 << bits) - 1; }

    void clear_hash()
    {
        for (long& h : htab_)
            h = -1;
    }

    void output(int code)
    {
        // Keeps only the pending bits and ORs the new code above them, least significant bit
        // first.
        accum_ &= (1ul << bits_) - 1;
        accum_ |= static_cast<unsigned long>(code) << bits_;
        bits_ += n_bits_;
        while (bits_ >= 8) {
            byte_out(static_cast<uint8_t>(accum_ & 0xff));
            accum_ >>= 8;
            bits_ -= 8;
        }
        // After a clear code the width drops back to the initial one. Otherwise it grows by one
        // bit once free_ent_ passes maxcode_; at 12 bits maxcode_ is 4096, which free_ent_ never
        // exceeds.
        if (free_ent_ > maxcode_ || clear_flag_) {
            if (clear_flag_) {
                n_bits_ = init_bits_;
                maxcode_ = max_code(n_bits_);
                clear_flag_ = false;
            } else {
                ++n_bits_;
                maxcode_ = n_bits_ == kMaxBits ? kMaxMaxCode : max_code(n_bits_);
            }
        }
        // The end code pads the final partial byte, flushes the last sub-block and reports write
        // errors.
        if (code == eof_code_) {
            while (bits_ > 0) {
                byte_out(static_cast<uint8_t>(accum_ & 0xff));
                accum_ >>= 8;
                bits_ -= 8;
            }
            flush_packet();
            std::fflush(out_);
            if (std::ferror(out_))
                Report_out("error writing output file\n");
        }
    }

    void byte_out(uint8_t c)
    {
        packet_[packet_count_++] = c;
        // Sub-blocks hold at most 254 data bytes, each preceded by its count.
        if (packet_count_ >= 254)
            flush_packet();
    }

    void flush_packet()
    {
        if (packet_count_ <= 0)
            return;
        std::fputc(packet_count_, out_);
        std::fwrite(packet_, 1, static_cast<size_t>(packet_count_), out_);
        packet_count_ = 0;
    }

    FILE* out_;
    int init_bits_;
    int n_bits_;
    int maxcode_;
    int clear_code_;
    int eof_code_;
    int free_ent_;
    bool clear_flag_ = false;
    long htab_[kHashSize];
    uint16_t codetab_[kHashSize] = {};
    unsigned long accum_ = 0;
    int bits_ = 0;
    uint8_t packet_[256];
    int packet_count_ = 0;
};

void put16(FILE* f, int v)
{
    std::fputc(v & 0xff, f);
    std::fputc((v >> 8) & 0xff, f);
}

uint8_t gamma_byte(int c)
{
    if (c <= 0)
        return 0;
    if (c > 255)
        return 255;
    // At gamma 1 the table holds the quantised colours exactly.
    if (g_gamma == 1.0)
        return static_cast<uint8_t>(c);
    // Gamma 2 maps 128 to trunc(255 × √(128/255)) = 180.
    return static_cast<uint8_t>(std::trunc(255.0 * std::pow(c / 255.0, 1.0 / g_gamma)));
}

// Index of c in the table: the exact match, else the nearest by the sum of
// squared channel differences (the first of equal ones).
int colour_index(const std::vector<Rgb>& table, Rgb c)
{
    // Starts above the largest possible distance, 3 × 255² = 195075, so the first entry always
    // becomes a candidate.
    long best = 1000000;
    int best_index = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        const Rgb& t = table[i];
        if (t == c)
            return static_cast<int>(i);
        const long dr = t.r - c.r, dg = t.g - c.g, db = t.b - c.b;
        const long d = dr * dr + dg * dg + db * db;
        if (d < best) {
            best = d;
            best_index = static_cast<int>(i);
        }
    }
    return best_index;
}

} // namespace

void GifSetGamma(double gamma) { g_gamma = gamma; }
double GifGetGamma() { return g_gamma; }

int GifWriteImage(FILE* file, const Image* image)
{
    // Returns 0 for missing inputs, an empty image or allocation failure; write errors are only
    // reported and still return 1.
    if (!file || !image || !image->pixels || image->width < 1 || image->height < 1)
        return 0;
    const int w = image->width, h = image->height;
    std::vector<Rgb> rgb;
    std::vector<Rgb> table;
    try {
        rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        table.reserve(256);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    size_t k = 0;
    // The row at y = h − 1 is written first.
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t p = Image_pixel_get(image, x, y);
            // Red comes from the low byte. Masking with 0xf0 leaves at most 4096 colours; past
            // 256, the unlisted ones are mapped to their nearest entry.
            const Rgb c = {static_cast<uint8_t>(p & 0xf0), static_cast<uint8_t>((p >> 8) & 0xf0),
                           static_cast<uint8_t>((p >> 16) & 0xf0)};
            rgb[k++] = c;
            if (table.size() < 256 && std::find(table.begin(), table.end(), c) == table.end())
                table.push_back(c);
        }
    }
    int bits = 1;
    // Five colours give 3 bits and an 8-entry palette; one colour gives 1 bit, but the LZW code
    // size is at least 2.
    while ((1u << bits) < table.size())
        ++bits;
    const int code_size = bits < 2 ? 2 : bits;

    std::fwrite("GIF89a", 1, 6, file);
    put16(file, w);
    put16(file, h);
    // Global-table flag, colour resolution and table size, each stored as bits − 1.
    std::fputc(0x80 | ((bits - 1) << 4) | (bits - 1), file);
    std::fputc(0, file);
    std::fputc(0, file);
    for (int i = 0; i < (1 << bits); ++i) {
        const Rgb c = i < static_cast<int>(table.size()) ? table[static_cast<size_t>(i)] : Rgb{0, 0, 0};
        std::fputc(gamma_byte(c.r), file);
        std::fputc(gamma_byte(c.g), file);
        std::fputc(gamma_byte(c.b), file);
    }
    // Image descriptor: origin 0,0, full size, no local table, not interlaced; then the LZW
    // minimum code size.
    std::fputc(',', file);
    put16(file, 0);
    put16(file, 0);
    put16(file, w);
    put16(file, h);
    std::fputc(0, file);
    std::fputc(code_size, file);

    auto encoder = std::make_unique<LzwEncoder>(file, code_size + 1);
    size_t cursor = 0;
    encoder->compress(static_cast<long>(rgb.size()), [&] { return colour_index(table, rgb[cursor++]); });
    // The zero-length block ends the image data; ';' ends the file.
    std::fputc(0, file);
    std::fputc(';', file);
    return 1;
}
