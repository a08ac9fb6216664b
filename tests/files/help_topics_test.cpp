// The help topic table: lookups, the topic database, the LICENSE topic and
// the registration under SYLVO_ROOT.
#include "files/help_topics.h"

#include "devices/help_paths.h"
#include "model/param.h"
#include "runtime/memory.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

// Clearing the global table before and after each test, and dropping SYLVO_ROOT afterwards, keeps
// one test's topics and root out of the next.
class HelpTopicsTest : public testing::Test {
protected:
    void SetUp() override { help_topics_clear(); }
    void TearDown() override
    {
        help_topics_clear();
        unsetenv("SYLVO_ROOT");
    }
};

// If the open fails, the ASSERT records a failure and returns from this helper only, and the
// calling test goes on.
void write_file(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

// Only the text is set here. The name stays zeroed until help_add_topic fills it, as the duplicate
// test shows.
SD_HelpTopic* topic(const char* text)
{
    auto* t = static_cast<SD_HelpTopic*>(Mem_calloc(1, sizeof(SD_HelpTopic)));
    t->text = Mem_strdup(text);
    return t;
}

// Adding a name twice keeps both entries and lookup returns the earlier one. Names match
// case-sensitively, and a null name finds nothing.
TEST_F(HelpTopicsTest, DuplicatesKeepBothAndTheFirstIsFound)
{
    EXPECT_EQ(help_find_topic("a"), nullptr);
    EXPECT_EQ(help_find_topic(nullptr), nullptr);
    SD_HelpTopic* first = topic("one");
    SD_HelpTopic* second = topic("two");
    help_add_topic("a", first);
    help_add_topic("a", second);
    EXPECT_EQ(help_topic_count(), 2);
    EXPECT_EQ(help_find_topic("a"), first);
    EXPECT_STREQ(second->name, "a");
    EXPECT_EQ(help_find_topic("A"), nullptr);
    // Parameters find their topics through the table.
    FValue v{};
    EXPECT_EQ(SD_fvalue_help_set(&v, "a"), first);
}

TEST_F(HelpTopicsTest, Database)
{
    const std::string path = sylvo_test::scratch_dir() + "/DataBase";
    // There are four entries: a quoted name with a body, a bare name followed by DOCUMENT (which
    // gives flags 1), a quoted name with no braces, and a body whose only line starts with #.
    write_file(path, "\"stuff/points\" {\nThe points\n  of a curve.\n}\n"
                     "document DOCUMENT {\nA document.\n}\n"
                     "\"stuff/empty\"\n"
                     "\"stuff/last\" {\n# kept as text\n}\n");
    testing::internal::CaptureStdout();
    // A read error is printed on stdout, yet the call returns 1 and all four entries are kept.
    EXPECT_EQ(help_read_database(path.c_str()), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("help: read-error !!!"), std::string::npos) << out;
    EXPECT_EQ(help_topic_count(), 4);
    const SD_HelpTopic* points = help_find_topic("stuff/points");
    ASSERT_NE(points, nullptr);
    // The brace lines and the last newline are dropped, while inner line breaks and indentation
    // stay.
    EXPECT_STREQ(points->text, "The points\n  of a curve.");
    EXPECT_EQ(points->flags, 0);
    const SD_HelpTopic* doc = help_find_topic("document");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->flags, 1);
    const SD_HelpTopic* empty = help_find_topic("stuff/empty");
    ASSERT_NE(empty, nullptr);
    // A name without a body gets a null text, not an empty string.
    EXPECT_EQ(empty->text, nullptr);
    EXPECT_NE(help_find_topic("stuff/last"), nullptr);

    EXPECT_EQ(help_read_database((path + ".missing").c_str()), 0);
}

TEST_F(HelpTopicsTest, LicenseTopic)
{
    const std::string dir = sylvo_test::scratch_dir();
    write_file(dir + "/LICENSE", "Free to use.\n");
    // The whole file becomes the topic text, trailing newline included, and the third argument 1
    // appears as its flags. A missing file returns 0 and adds nothing.
    EXPECT_EQ(licenseinfo("help/licenseinfo", (dir + "/LICENSE").c_str(), 1), 1);
    const SD_HelpTopic* t = help_find_topic("help/licenseinfo");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->text, "Free to use.\n");
    EXPECT_EQ(t->flags, 1);
    EXPECT_EQ(licenseinfo("x", (dir + "/NONE").c_str(), 0), 0);
    EXPECT_EQ(help_topic_count(), 1);
}

// With SYLVO_ROOT set, DataBase is read from that directory. The built-in help topics are added
// even though LICENSE is missing there.
TEST_F(HelpTopicsTest, RegistrationUnderTheRoot)
{
    const std::string root = sylvo_test::scratch_dir();
    write_file(root + "/DataBase", "\"horn/length\" {\nHow long.\n}\n");
    setenv("SYLVO_ROOT", root.c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(help_register_topics(), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    // No LICENSE there: said, and the rest still registered.
    EXPECT_NE(err.find("can't read LICENSE file '" + root + "/LICENSE' !!!"), std::string::npos) << err;
    EXPECT_NE(help_find_topic("horn/length"), nullptr);
    const SD_HelpTopic* version = help_find_topic("help/onversion");
    ASSERT_NE(version, nullptr);
    // An rfind from position 0 tests that the text starts with this line.
    EXPECT_EQ(std::string(version->text).rfind("\nThis is sylvo version -Core\n", 0), 0u);
    const SD_HelpTopic* first = help_find_topic("help/firststep");
    ASSERT_NE(first, nullptr);
    for (const char* name : {"SYLVO_ROOT", "SYLVO_HOME", "SYLVO_MODEL_FILTER", "SYLVO_TEXTURE_DIR",
                             "SYLVO_TEXTURE_FILTER", "SYLVO_TEXTURE_PATH"})
        EXPECT_NE(std::string(first->text).find(name), std::string::npos) << name;
    EXPECT_NE(std::string(help_find_topic("help/xresources")->text).find("%s"), std::string::npos);
    EXPECT_EQ(help_find_topic("help/licenseinfo"), nullptr);
}

// A root starting with ~ is treated as no root: DataBase and LICENSE come from the working
// directory, and nothing is printed to stderr.
TEST_F(HelpTopicsTest, ARootStartingWithTildeIsLikeNone)
{
    const std::string cwd = sylvo_test::scratch_dir();
    write_file(cwd + "/DataBase", "here {\nFrom the working directory.\n}\n");
    write_file(cwd + "/LICENSE", "Local licence.\n");
    // getcwd with a null buffer allocates the path, which is freed below. The old directory is
    // restored before the checks, since a failed ASSERT would return without restoring it.
    char* old = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    setenv("SYLVO_ROOT", ("~" + cwd).c_str(), 1);
    testing::internal::CaptureStderr();
    const int result = help_register_topics();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(chdir(old), 0);
    std::free(old);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(err, "");
    EXPECT_NE(help_find_topic("here"), nullptr);
    ASSERT_NE(help_find_topic("help/licenseinfo"), nullptr);
    EXPECT_STREQ(help_find_topic("help/licenseinfo")->text, "Local licence.\n");

    // Without a database the result is 0.
    help_topics_clear();
    unsetenv("SYLVO_ROOT");
    setenv("SYLVO_ROOT", "~/nowhere", 1);
    const std::string empty = sylvo_test::scratch_dir() + "/empty";
    ASSERT_TRUE(std::filesystem::create_directories(empty));
    old = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(empty.c_str()), 0);
    // With no DataBase in the empty directory the result is 0, yet three topics are still
    // registered.
    const int none = help_register_topics();
    ASSERT_EQ(chdir(old), 0);
    std::free(old);
    EXPECT_EQ(none, 0);
    EXPECT_EQ(help_topic_count(), 3);
}

} // namespace
