/*
 * Tests the regular-file gate. Every path that is not a regular file or a link to one must be
 * refused by File_is_regular, File_open_regular, File_fopen_regular and File_read_regular; that
 * covers a device, a missing path, an empty path and each special file from sylvo_test.
 * File_open_regular must set errno to ENOENT, EINVAL or EISDIR. Each case runs under a
 * sylvo_test::Watchdog. Regular files and links to them must read in full, NUL bytes included, and
 * File_fopen_regular must refuse every mode that writes.
 */
#include "image/regular_file.h"

#include "tests/image/image_test_util.h"
#include "tests/support/paths.h"
#include "tests/support/special_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

TEST(RegularFile, AnythingButARegularFileIsRefusedWithoutBlocking)
{
    std::string dir = sylvo_test::scratch_dir();
    struct Case {
        std::string path;
        int error;
    };
    std::vector<Case> cases = {{"/dev/zero", EINVAL}, {dir + "/missing", ENOENT}, {"", ENOENT}};
    for (const auto& c : sylvo_test::special_cases()) {
        using sylvo_test::SpecialKind;
        // Directories and links to directories must fail with EISDIR; every other special kind
        // fails with EINVAL.
        bool directory = c.kind == SpecialKind::Directory || c.kind == SpecialKind::LinkToDirectory;
        cases.push_back({sylvo_test::special_file(dir, c.label, c.kind), directory ? EISDIR : EINVAL});
    }
    for (const auto& c : cases) {
        sylvo_test::Watchdog watchdog;
        EXPECT_EQ(File_is_regular(c.path.c_str()), 0) << c.path;
        errno = 0;
        EXPECT_EQ(File_open_regular(c.path.c_str()), -1) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
        EXPECT_EQ(File_fopen_regular(c.path.c_str(), "r"), nullptr) << c.path;
        std::string bytes = "kept";
        // The output string starts non-empty; only the return value 0 is checked.
        EXPECT_EQ(File_read_regular(c.path.c_str(), &bytes), 0) << c.path;
    }
    EXPECT_EQ(File_is_regular(nullptr), 0);
    EXPECT_EQ(File_open_regular(nullptr), -1);
}

TEST(RegularFile, RegularFilesAndLinksToThemAreRead)
{
    std::string dir = sylvo_test::scratch_dir();
    std::string real = dir + "/real.txt";
    // 19 bytes with a NUL inside, so the read must not stop at the NUL.
    image_test::write_bytes(real, std::string("two\nlines\0and a NUL", 19));
    std::string link = dir + "/link.txt";
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    for (const std::string& path : {real, link}) {
        EXPECT_EQ(File_is_regular(path.c_str()), 1);
        std::string bytes;
        ASSERT_EQ(File_read_regular(path.c_str(), &bytes), 1);
        EXPECT_EQ(bytes, std::string("two\nlines\0and a NUL", 19));
        FILE* f = File_fopen_regular(path.c_str(), "r");
        ASSERT_NE(f, nullptr);
        char line[16] = {};
        EXPECT_STREQ(std::fgets(line, sizeof line, f), "two\n");
        std::fclose(f);
    }
    // Only for reading: a mode that writes is refused.
    for (const char* mode : {"w", "a", "r+", "rb+"}) {
        errno = 0;
        EXPECT_EQ(File_fopen_regular(real.c_str(), mode), nullptr) << mode;
        EXPECT_EQ(errno, EINVAL) << mode;
    }
    // The refused write modes must leave the file untouched: it is still 19 bytes, so "w" did not
    // truncate it.
    EXPECT_EQ(image_test::read_bytes(real).size(), 19u);
}

} // namespace
