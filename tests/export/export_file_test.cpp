// The file an export writes replaces its target only when written whole:
// a failed write keeps the earlier file byte for byte and leaves no
// temporary file; a link keeps its link; devices are written where they
// stand; every failure names the file, what failed and why. A disk that
// cannot flush the new file fails the write.
#include "export/export_file.h"

#include "tests/export/obj_check.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/paths.h"
#include "tests/support/report_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <cerrno>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The error every fsync of this process answers with while set (0: the
// disk's own answer), as a disk that fails under the file does.
int g_flush_error = 0;

} // namespace

extern "C" int fsync(int fd)
{
    if (g_flush_error) {
        errno = g_flush_error;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

namespace fs = std::filesystem;
using export_test::slurp;

std::set<std::string> names_in(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// Writes text through an ExportFile of the given form: whether the target
// now holds it.
bool write(const std::string& target, const std::string& text, bool stream = true)
{
    ExportFile out;
    if (!out.open(target.c_str(), stream))
        return false;
    bool ok = true;
    if (stream) {
        ok = std::fwrite(text.data(), 1, text.size(), out.stream()) == text.size();
    } else {
        std::ofstream f(out.path(), std::ios::binary);
        f << text;
        f.close();
        ok = f.good();
    }
    return out.finish(ok, ok ? 0 : EFBIG) && out.replace();
}

class ExportFileTest : public testing::Test {
protected:
    std::string dir = sylvo_test::scratch_dir();
};

TEST_F(ExportFileTest, AFailedWriteKeepsTheEarlierFileAndLeavesNoTemporaryOne)
{
    const std::string target = dir + "/scene.ray";
    std::ofstream(target) << "earlier\n";
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const std::string big(64 * 1024, 'x');
    for (bool stream : {true, false}) {
        SCOPED_TRACE(stream ? "stream" : "path");
        sylvo_test::ReportCapture report;
        {
            sylvo_test::FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.ok());
            EXPECT_FALSE(write(target, big, stream));
        }
        EXPECT_EQ(slurp(target), "earlier\n");
        EXPECT_EQ(names_in(dir), std::set<std::string>{"scene.ray"});
        EXPECT_EQ(report.err(), "can't write '" + target + "': File too large !!!\n");
    }
    // Written whole, it takes the earlier file's place and permissions.
    EXPECT_TRUE(write(target, "later\n"));
    EXPECT_EQ(slurp(target), "later\n");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(names_in(dir), std::set<std::string>{"scene.ray"});
    // A writer that fails for a reason of its own (it said why) leaves the
    // file as it was, and nothing more is said.
    sylvo_test::ReportCapture report;
    ExportFile out;
    ASSERT_TRUE(out.open(target.c_str(), true));
    std::fputs("half", out.stream());
    EXPECT_FALSE(out.finish(false));
    EXPECT_FALSE(out.replace());
    EXPECT_EQ(report.err(), "");
    EXPECT_EQ(slurp(target), "later\n");
    EXPECT_EQ(names_in(dir), std::set<std::string>{"scene.ray"});
}

// The new file must be on disk before it takes the earlier one's place:
// when the disk cannot flush it, the earlier file stays and the write is
// told as failed.
TEST_F(ExportFileTest, AFlushTheDiskRefusesFailsTheWriteAndKeepsTheEarlierFile)
{
    const std::string target = dir + "/scene.ray";
    std::ofstream(target) << "earlier\n";
    for (bool stream : {true, false}) {
        SCOPED_TRACE(stream ? "stream" : "path");
        sylvo_test::ReportCapture report;
        g_flush_error = EIO;
        const bool written = write(target, "later\n", stream);
        g_flush_error = 0;
        EXPECT_FALSE(written);
        EXPECT_EQ(slurp(target), "earlier\n");
        EXPECT_EQ(names_in(dir), std::set<std::string>{"scene.ray"});
        EXPECT_EQ(report.err(), "can't write '" + target + "': Input/output error !!!\n");
    }
    EXPECT_TRUE(write(target, "later\n"));
    EXPECT_EQ(slurp(target), "later\n");
}

TEST_F(ExportFileTest, ALinkKeepsItsLinkAndTheFileItNamesIsReplaced)
{
    std::ofstream(dir + "/real.obj") << "old";
    fs::create_symlink("real.obj", dir + "/link.obj");
    EXPECT_TRUE(write(dir + "/link.obj", "new"));
    EXPECT_TRUE(fs::is_symlink(dir + "/link.obj"));
    EXPECT_EQ(slurp(dir + "/real.obj"), "new");
    // A link that names nothing yet makes the file it names.
    fs::create_symlink(dir + "/made.obj", dir + "/dangling.obj");
    EXPECT_TRUE(write(dir + "/dangling.obj", "made"));
    EXPECT_TRUE(fs::is_symlink(dir + "/dangling.obj"));
    EXPECT_EQ(slurp(dir + "/made.obj"), "made");
    // A new file gets the permissions any new file gets.
    EXPECT_TRUE(write(dir + "/fresh.obj", "fresh"));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fs::status(dir + "/fresh.obj").permissions() & fs::perms::all), 0666 & ~mask);
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"real.obj", "link.obj", "made.obj", "dangling.obj", "fresh.obj"}));
}

TEST_F(ExportFileTest, DevicesAreWrittenWhereTheyStandAndFailuresSayWhy)
{
    const std::string missing = "/nonexistent-dir/x.obj";
    const struct {
        std::string target;
        bool written;
        std::string said;
    } cases[] = {
        {"/dev/null", true, ""},
        {"/dev/full", false, "can't write '/dev/full': No space left on device !!!\n"},
        {missing, false, "can't open '" + missing + "': No such file or directory !!!\n"},
        {dir, false, "can't open '" + dir + "': Is a directory !!!\n"},
        {"", false, "can't open '': No such file or directory !!!\n"},
    };
    for (const auto& c : cases)
        for (bool stream : {true, false}) {
            SCOPED_TRACE(c.target + (stream ? " stream" : " path"));
            sylvo_test::ReportCapture report;
            ExportFile out;
            bool written = out.open(c.target.c_str(), stream);
            if (written && stream) {
                EXPECT_EQ(std::string(out.path()), c.target) << "written where it stands";
                std::fputs("text\n", out.stream());
                written = out.finish(true) && out.replace();
            } else if (written) {
                // The path form's writer opens the file itself and tells
                // what failed.
                FILE* f = std::fopen(out.path(), "w");
                ASSERT_NE(f, nullptr);
                const bool ok = std::fputs("text\n", f) >= 0 && std::fflush(f) == 0;
                const int error = ok ? 0 : errno;
                std::fclose(f);
                written = out.finish(ok, error) && out.replace();
            }
            EXPECT_EQ(written, c.written);
            EXPECT_EQ(report.err(), c.said);
            EXPECT_EQ(out.message(), c.said);
        }
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(names_in(dir).empty());
}

} // namespace
