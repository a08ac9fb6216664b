// SGI headers that promise more than their file holds: the reader refuses
// them with its message before it allocates anything the bytes cannot fill.
#include "image/image.h"
#include "image/image_file.h"
#include "image/sgi_image.h"

#include "tests/image/image_test_util.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace image_test;

namespace {

// Records the largest request made through the image and SGI memory hooks
// while alive; requests above the ceiling fail instead of taking memory.
struct AllocationWatch {
    static constexpr size_t kCeiling = size_t{256} << 20;
    static size_t& largest()
    {
        static size_t n = 0;
        return n;
    }
    static void* zeroing(size_t count, size_t size)
    {
        size_t bytes = count * size;
        largest() = std::max(largest(), bytes);
        return bytes > kCeiling ? nullptr : std::calloc(count, size);
    }
    static void* plain(size_t bytes)
    {
        largest() = std::max(largest(), bytes);
        return bytes > kCeiling ? nullptr : std::malloc(bytes);
    }
    AllocationWatch()
    {
        largest() = 0;
        Image_memory_hooks_set(zeroing, plain, std::free);
    }
    ~AllocationWatch() { Image_memory_hooks_set(nullptr, nullptr, nullptr); }
};

std::string be16(unsigned v)
{
    return {static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)};
}

std::string be32(uint32_t v)
{
    return be16(v >> 16) + be16(v & 0xFFFF);
}

// A 512-byte header: storage byte, one byte per sample, dimension, sizes.
std::string header(unsigned storage, unsigned dim, unsigned x, unsigned y, unsigned z)
{
    std::string h = be16(SGI_MAGIC) + static_cast<char>(storage) + '\x01' + be16(dim) + be16(x) + be16(y) + be16(z);
    h.resize(SGI_HEADER_SIZE, '\0');
    return h;
}

// Run-length tables of n rows, every row at the same start and length.
std::string tables(size_t n, uint32_t start, uint32_t length)
{
    std::string t;
    for (size_t i = 0; i < n; ++i)
        t += be32(start);
    for (size_t i = 0; i < n; ++i)
        t += be32(length);
    return t;
}

TEST(SgiReadLimits, HeadersPromisingMoreThanTheFileAreRefusedBeforeAllocating)
{
    const unsigned V = 0, R = 1;
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        // Verbatim, every dimension, rows past the file.
        {"verbatim dim 1", header(V, 1, 20000, 32767, 1) + std::string(20000, '\x10'), "is truncated"},
        {"verbatim dim 2", header(V, 2, 20000, 32767, 1) + std::string(20000, '\x10'), "is truncated"},
        {"verbatim dim 3", header(V, 3, 20000, 32767, 3) + std::string(60000, '\x10'), "is truncated"},
        {"verbatim dim 3, one channel cut", header(V, 3, 64, 64, 3) + std::string(64 * 64 * 2, '\x10'),
         "is truncated"},
        // Run-length, every dimension, tables past the file.
        {"rle dim 1", header(R, 1, 32767, 32767, 1) + tables(16, 0, 0), "can't open"},
        {"rle dim 2", header(R, 2, 32767, 32767, 1) + tables(16, 0, 0), "can't open"},
        {"rle dim 3", header(R, 3, 32767, 32767, 4) + tables(16, 0, 0), "can't open"},
        // Run-length tables that fit, rows that start or end past the file.
        {"rle rows past the end", header(R, 2, 32767, 64, 1) + tables(64, 100000, 600), "is truncated"},
        {"rle rows running off the end", header(R, 2, 32767, 64, 1) + tables(64, 1024, 600), "is truncated"},
        // Storage neither verbatim nor run-length.
        {"storage 2", header(2, 3, 32767, 32767, 4), "storage type 2"},
        {"storage 0x80", header(0x80, 2, 32767, 32767, 1), "storage type 128"},
        {"storage 0xFF", header(0xFF, 1, 32767, 32767, 1), "storage type 255"},
        // Dimensions the format does not have.
        {"dim 0", header(V, 0, 16, 16, 1) + std::string(256, '\x10'), "dimension 0"},
        {"dim 4", header(V, 4, 16, 16, 1) + std::string(256, '\x10'), "dimension 4"},
    };
    std::string dir = sylvo_test::scratch_dir();
    for (const auto& c : cases) {
        std::string path = dir + "/hostile.rgb";
        write_bytes(path, c.bytes);
        MessageCapture messages;
        AllocationWatch watch;
        ImagePtr image(Image_new());
        EXPECT_EQ(Image_load_rgb(image.get(), path.c_str()), 0) << c.what;
        EXPECT_EQ(image->pixels, nullptr) << c.what;
        EXPECT_EQ(Image_rgb_read_pixels(path.c_str()), nullptr) << c.what;
        // The largest buffer is a row's scratch space, never the picture.
        EXPECT_LT(AllocationWatch::largest(), size_t{1} << 20) << c.what;
        EXPECT_NE(messages.str().find(c.message), std::string::npos) << c.what << ": " << messages.str();
    }
}

TEST(SgiReadLimits, OneRowImagesStillLoad)
{
    std::string dir = sylvo_test::scratch_dir();
    const uint16_t row[5] = {0, 60, 120, 180, 240};
    for (unsigned storage : {unsigned{SGI_TYPE_VERBATIM}, unsigned{SGI_TYPE_RLE}}) {
        std::string path = dir + "/row.rgb";
        SgiImage* out = iopen(path.c_str(), "w", storage | 1, 1, 5, 7, 3);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->dim, 1);
        ASSERT_EQ(putrow(out, row, 0, 0), 5);
        ASSERT_EQ(iclose(out), 0);

        AllocationWatch watch;
        ImagePtr image(Image_new());
        ASSERT_EQ(Image_load_rgb(image.get(), path.c_str()), 1) << storage;
        EXPECT_EQ(image->width, 5);
        EXPECT_EQ(image->height, 1);
        EXPECT_EQ(image->channels, 1);
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(image->pixels[x], row[x] * 0x010101u | 0xFF000000u) << x;
    }
    // A hand-made one-row file that declares its single row.
    std::string path = dir + "/hand.rgb";
    write_bytes(path, header(0, 1, 3, 1, 1) + "\x01\x02\x03");
    ImagePtr image(Image_new());
    ASSERT_EQ(Image_load_rgb(image.get(), path.c_str()), 1);
    EXPECT_EQ(image->pixels[2], 0xFF030303u);
}

} // namespace
