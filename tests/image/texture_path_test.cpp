/*
 * Tests texture lookup and file-name helpers: a search path built from five environment variables,
 * name lookup in that path including frame-numbered names, prefix stripping, locating and running
 * gzip, and small suffix and directory utilities. The search path and the environment are global
 * state shared by every test, so each test that depends on the path first rebuilds it through
 * search_path, which sets or unsets the variables and then re-reads the list. The gzip tests also
 * change the working directory, TMPDIR and HOME.
 */
#include "image/texture_path.h"

#include "tests/image/image_test_util.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace image_test;

namespace {

// The position of each name matches the position of its value in search_path's argument and in
// Case::env, so {"/r", "/r"} sets both ROOT and HOME.
const char* kVars[] = {"SYLVO_ROOT", "SYLVO_HOME", "SYLVO_TEXTURE_DIR", "SYLVO_TEXTURE_PATH", "ZUMO_TEXTURE_PATH"};

// Sets the texture variables (null: unset) and rebuilds the search path.
std::vector<std::string> search_path(const std::vector<const char*>& values)
{
    // Variables past the end of values are unset, so search_path({}) clears all five and gives the
    // default list.
    for (size_t i = 0; i < std::size(kVars); ++i) {
        const char* v = i < values.size() ? values[i] : nullptr;
        if (v)
            setenv(kVars[i], v, 1);
        else
            unsetenv(kVars[i]);
    }
    // The list is read only after the clear, so it reflects the environment just set rather than
    // an earlier build.
    TexturePath_clear();
    std::vector<std::string> dirs;
    for (const TexturePathNode* n = TexturePath_first(); n; n = n->next)
        dirs.push_back(n->directory);
    return dirs;
}

using Dirs = std::vector<std::string>;

// Worked case: ROOT "/opt/x" with PATH "/a::/b/" yields the root, the root plus "/textures", then
// the PATH parts in reverse with the empty part dropped and the trailing slash removed. ROOT and
// HOME both "/r" give one entry, an empty PATH gives an empty list, and the last variable set
// alone still yields only ".".
TEST(TexturePath, BuiltFromTheEnvironmentInOrder)
{
    struct Case {
        std::vector<const char*> env; // ROOT, HOME, DIR, PATH, ZUMO
        Dirs dirs;
    } cases[] = {
        {{}, {"."}},
        {{"/opt/x", nullptr, nullptr, "/a::/b/"}, {"/opt/x", "/opt/x/textures", "/b", "/a"}},
        {{nullptr, nullptr, nullptr, ""}, {}},
        {{nullptr, nullptr, nullptr, nullptr, "/z"}, {"."}},
        {{"/r", "/r", "/d/"}, {"/r", "/r/textures", "/d"}},
        {{nullptr, nullptr, nullptr, "a:b:c", "y:z"}, {"c", "b", "a", "z", "y"}},
        {{nullptr, nullptr, "/"}, {"/"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(search_path(c.env), c.dirs);
    // The default list is ".", so after the two adds the expected list is "." then "/extra". A
    // repeat add returns 1 without adding a second entry; a 250-character name and null both
    // return 0.
    search_path({});
    EXPECT_EQ(TexturePath_add("/extra/"), 1);
    EXPECT_EQ(TexturePath_add("/extra"), 1); // already present
    EXPECT_EQ(TexturePath_add(std::string(250, 'd').c_str()), 0);
    EXPECT_EQ(TexturePath_add(nullptr), 0);
    Dirs dirs;
    for (const TexturePathNode* n = TexturePath_first(); n; n = n->next)
        dirs.push_back(n->directory);
    EXPECT_EQ(dirs, (Dirs{".", "/extra"}));
}

TEST(TexturePath, FindsAsGivenThenInEachDirectory)
{
    std::string a = sylvo_test::scratch_dir(), b = sylvo_test::scratch_dir();
    write_bytes(b + "/leaf.ppm", "x");
    write_bytes(a + "/leaf.ppm", "x");
    write_bytes(b + "/only_b.ppm", "x");
    write_bytes(a + "/bark000.ppm", "x");
    write_bytes(a + "/100%.ppm", "x");
    // a is listed before b in PATH, and the reversal puts b first, so leaf.ppm, which both
    // directories hold, is expected from b.
    search_path({nullptr, nullptr, nullptr, (a + ":" + b).c_str()});
    EXPECT_EQ(std::string(TextureFind("leaf.ppm")), b + "/leaf.ppm"); // last part first
    EXPECT_EQ(std::string(TextureFind("only_b.ppm")), b + "/only_b.ppm");
    EXPECT_EQ(std::string(TextureFind((a + "/leaf.ppm").c_str())), a + "/leaf.ppm");
    const char* missing = "missing.ppm";
    // Compared as pointers: a name not found is expected back as the very same pointer.
    EXPECT_EQ(TextureFind(missing), missing); // the very name
    // Before a frame source is installed the frame is 0, so the pattern expands to bark000.ppm,
    // which only a holds.
    EXPECT_EQ(std::string(TextureFind("bark%03d.ppm")), a + "/bark000.ppm");
    write_bytes(b + "/bark012.ppm", "x");
    // The animation installs the frame source; here the test is the animation.
    Texture_frame_source_set([] { return 12.7; }); // the integer part picks the frame
    EXPECT_EQ(std::string(TextureFind("bark%03d.ppm")), b + "/bark012.ppm");
    Texture_frame_source_set(nullptr);
    // "100%.ppm" holds no integer conversion, so it is looked up as written.
    EXPECT_EQ(std::string(TextureFind("100%.ppm")), a + "/100%.ppm");
    // The directory is returned with its trailing slash kept.
    EXPECT_EQ(std::string(TextureDirFind("only_b.ppm")), b + "/");
    EXPECT_EQ(TextureDirFind("missing.ppm"), nullptr);
    EXPECT_EQ(TextureFind(nullptr), nullptr);
}

// Only the first conversion of the %d family, with flags and width, is filled in; other %
// sequences, and a width as large as 9999, are left untouched. With an 8-byte buffer,
// "bark001.ppm" needs 12 bytes, so the call returns false.
TEST(TexturePath, FramePatternIsOneIntegerConversion)
{
    struct Case {
        const char* name;
        long frame;
        const char* expanded;
    } cases[] = {
        {"bark%03d.ppm", 12, "bark012.ppm"},
        {"bark%d.ppm", 12, "bark12.ppm"},
        {"bark%4d.ppm", 7, "bark   7.ppm"},
        {"plain.ppm", 12, "plain.ppm"},
        {"a%sb%n%x%%.ppm", 3, "a%sb%n%x%%.ppm"}, // never a format
        {"%d_%d.ppm", 5, "5_%d.ppm"},             // only the first conversion
        {"50%-off%02d.ppm", 4, "50%-off04.ppm"},
        {"%9999d", 1, "%9999d"},
    };
    for (const auto& c : cases) {
        char out[300];
        ASSERT_TRUE(Texture_frame_expand(c.name, c.frame, out, sizeof out)) << c.name;
        EXPECT_STREQ(out, c.expanded);
    }
    char small[8];
    EXPECT_FALSE(Texture_frame_expand("bark%03d.ppm", 1, small, sizeof small));
}

// The path is /opt/x, /opt/x/textures, /tex. The first case keeps "textures/" in the result, so
// the root entry, listed first, wins over the longer entry; "/opt/xy" is kept whole because the
// character after "/opt/x" is not a slash.
TEST(TexturePath, StripOnlyAtADirectoryBoundary)
{
    search_path({"/opt/x", nullptr, nullptr, "/tex"});
    struct Case {
        const char* name;
        const char* stripped;
    } cases[] = {
        {"/opt/x/textures/a.ppm", "textures/a.ppm"},
        {"/tex/a.ppm", "a.ppm"},
        {"/textures/a.ppm", "/textures/a.ppm"},
        {"/opt/xy/a.ppm", "/opt/xy/a.ppm"},
        {"a.ppm", "a.ppm"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(Texture_path_strip(c.name), c.stripped);
    search_path({nullptr, nullptr, "/"});
    EXPECT_STREQ(Texture_path_strip("/a.ppm"), "a.ppm");
}

TEST(GzipLookup, EnvironmentFixedPlacesAndNeverTheCurrentDirectory)
{
    std::string dir = sylvo_test::scratch_dir();
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // Moving into the scratch directory places an executable ./gzip in the current directory,
    // which the lookup is expected to pass over.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    write_bytes(dir + "/gzip", "#!/bin/sh\n");
    chmod((dir + "/gzip").c_str(), 0755);

    setenv("SYLVO_GZIP", "/some/where/gzip", 1);
    GzipFind();
    EXPECT_STREQ(GzipPathGet(), "/some/where/gzip");

    unsetenv("SYLVO_GZIP");
    setenv("HOME", dir.c_str(), 1);
    // Clearing the stored path makes the next GzipFind search again instead of keeping the
    // SYLVO_GZIP value.
    GzipPathSet(nullptr);
    EXPECT_EQ(GzipPathGet(), nullptr);
    GzipFind();
    ASSERT_NE(GzipPathGet(), nullptr);
    EXPECT_EQ(GzipPathGet()[0], '/'); // one of the fixed places, not ./gzip
    EXPECT_STRNE(GzipPathGet(), "gzip");
    ASSERT_EQ(chdir(here), 0);
}

TEST(GzipLookup, UnpacksIntoAPrivateFileThatIsRemoved)
{
    // The leading dash and the space check that the name reaches gzip as a file name; the "--" in
    // the gzip call below serves the same end.
    std::string dir = sylvo_test::scratch_dir() + "/-odd dir name";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::string plain = dir + "/-data.txt";
    write_bytes(plain, "hello, texture\n");
    std::string status;
    ASSERT_EQ(run_program({"gzip", "-f", "--", plain}), 0);
    std::string tmp = sylvo_test::scratch_dir();
    // TMPDIR points at a fresh scratch directory so the copy's location can be checked and any
    // leftovers found at the end.
    setenv("TMPDIR", tmp.c_str(), 1);
    unsetenv("SYLVO_GZIP");
    GzipFind();
    std::string made;
    {
        // The copy lives only inside this block; the check after it expects its file to be gone
        // once the object is destroyed.
        GzipTempCopy copy;
        ASSERT_EQ(copy.make((plain + ".gz").c_str()), 1);
        made = copy.path();
        EXPECT_EQ(made.rfind(tmp, 0), 0u);
        EXPECT_EQ(read_bytes(made), "hello, texture\n");
        struct stat st;
        ASSERT_EQ(stat(made.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u); // private
    }
    EXPECT_NE(access(made.c_str(), F_OK), 0);

    MessageCapture messages;
    std::string gz = read_bytes(plain + ".gz");
    // Cutting the archive short makes unpacking fail; the test expects a return of 0, an empty
    // path, the message, and no unpack file left in TMPDIR, which the empty output from find in
    // status shows.
    write_bytes(dir + "/broken.gz", gz.substr(0, gz.size() - 6));
    GzipTempCopy bad;
    EXPECT_EQ(bad.make((dir + "/broken.gz").c_str()), 0);
    EXPECT_STREQ(bad.path(), "");
    EXPECT_NE(messages.str().find("can't unpack"), std::string::npos);
    EXPECT_EQ(run_program({"find", tmp, "-name", "sylvo-unpack-*"}, &status), 0);
    EXPECT_EQ(status, "");
}

TEST(FileNames, Utilities)
{
    char name[64] = "tree.obj";
    // The same call replaces an existing ".obj" and appends ".mtl" to a name without it.
    File_extension_replace(name, ".obj", ".mtl");
    EXPECT_STREQ(name, "tree.mtl");
    std::strcpy(name, "tree");
    File_extension_replace(name, ".obj", ".mtl");
    EXPECT_STREQ(name, "tree.mtl");

    struct Case {
        const char* name;
        int model;
        const char* stripped;
    } cases[] = {{"a.svr", 1, "a"}, {"a.svr.gz", 1, "a"}, {"a.svrx", 0, nullptr}, {"svr", 0, nullptr}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsModelFile(c.name), c.model);
        std::strcpy(name, c.name);
        char* r = Model_file_extension_strip(name);
        EXPECT_EQ(r != nullptr, c.stripped != nullptr);
        if (c.stripped) {
            EXPECT_STREQ(name, c.stripped);
        }
    }
    EXPECT_EQ(IsModelFile(nullptr), 0);
    // The cut keeps the trailing slash and returns null when the name holds no slash.
    std::strcpy(name, "/a/b/c.ppm");
    EXPECT_NE(File_directory_cut(name), nullptr);
    EXPECT_STREQ(name, "/a/b/");
    std::strcpy(name, "c.ppm");
    EXPECT_EQ(File_directory_cut(name), nullptr);
    EXPECT_EQ(String_has_suffix("a.PPM", ".ppm"), 0);
    EXPECT_EQ(File_has_suffix("a.ppm", ".ppm"), 1);
    EXPECT_EQ(String_has_prefix("/tex/a", "/tex"), 1);
    EXPECT_EQ(String_has_prefix("/te", "/tex"), 0);
}

} // namespace
