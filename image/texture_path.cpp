/*
 * Keeps the texture search path, a list of directories built once from environment variables, and
 * finds texture files along it after putting the current animation frame into the name.
 * TextureFind, TexturePath_first and Texture_path_strip build the list on first use. Results go
 * back in static buffers that the next call overwrites. It also finds or is given a gzip program,
 * which GzipTempCopy runs with the compressed file on its standard input and a new temporary file
 * on its output. Small suffix and directory helpers edit file names in place.
 */
#include "image/texture_path.h"

#include "image/image.h"
#include "image/regular_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Head of the search list, searched front to back; each node is calloc'ed and freed by
// TexturePath_free.
TexturePathNode* g_path = nullptr;
bool g_path_built = false;
char g_found[300];
char g_found_dir[300];
char g_gzip[200];
// Set by GzipFind and GzipPathSet, so GzipPathGet searches at most once, even when nothing was
// found.
bool g_gzip_looked_up = false;

bool exists(const char* path)
{
    struct stat st;
    // Null and empty paths count as missing without a system call.
    return path && *path && ::stat(path, &st) == 0;
}

void ensure_path()
{
    // TexturePathInit sets the flag itself, so a path that gave no directory is not rebuilt on
    // every lookup.
    if (!g_path_built)
        TexturePathInit();
}

// Adds the ':'-separated parts of a list, last part first, empty parts skipped.
void add_list_reversed(const char* list)
{
    // All parts are gathered before any is added, so the path can be walked backwards. With "a::b"
    // the parts are "a", "" and "b", and b is added before a.
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = list;; ++p) {
        if (*p == ':' || *p == '\0') {
            parts.push_back(part);
            part.clear();
            if (!*p)
                break;
        } else {
            part += *p;
        }
    }
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        if (!it->empty())
            TexturePath_add(it->c_str());
}

const char* env_value(const char* name)
{
    const char* v = std::getenv(name);
    // An empty variable is treated like one that is not set.
    return v && *v ? v : nullptr;
}

Texture_frame_source_fn frame_source = nullptr;

long current_frame()
{
    double frame = frame_source ? frame_source() : 0.0;
    // A frame that is NaN, infinite or beyond 1e15 in size becomes 0, so the cast to long stays
    // defined.
    if (!std::isfinite(frame) || std::fabs(frame) > 1e15)
        return 0;
    // The cast truncates toward zero: 12.9 gives 12 and -1.5 gives -1.
    return static_cast<long>(frame);
}

// Length of a "%[0][width]d" conversion at text, or 0.
size_t conversion_length(const char* text, bool* zero, int* width)
{
    if (text[0] != '%')
        return 0;
    size_t i = 1;
    *zero = false;
    if (text[i] == '0') {
        *zero = true;
        ++i;
    }
    int w = 0;
    size_t digits = 0;
    // The width has at most three digits. "%1234d" fails at its fourth digit and is copied as
    // plain text.
    while (text[i] >= '0' && text[i] <= '9' && digits < 3) {
        w = w * 10 + (text[i] - '0');
        ++i;
        ++digits;
    }
    if (text[i] != 'd')
        return 0;
    *width = w;
    return i + 1;
}

} // namespace

void TexturePathInit()
{
    // Set first, so that directories added later through TexturePath_add stay and the list is not
    // built again.
    g_path_built = true;
    if (const char* root = env_value("SYLVO_ROOT")) {
        TexturePath_add(root);
        TexturePath_add((std::string(root) + "/textures").c_str());
    }
    if (const char* home = env_value("SYLVO_HOME"))
        TexturePath_add(home);
    if (const char* dir = env_value("SYLVO_TEXTURE_DIR"))
        TexturePath_add(dir);
    // Unlike the variables above, an empty SYLVO_TEXTURE_PATH counts as set. It adds nothing and
    // still keeps "." out.
    const char* list = std::getenv("SYLVO_TEXTURE_PATH");
    if (list) {
        add_list_reversed(list);
        if (const char* more = std::getenv("ZUMO_TEXTURE_PATH"))
            add_list_reversed(more);
    } else if (!g_path) {
        // "." is the fallback only when nothing, including earlier TexturePath_add calls, has put
        // a directory on the path.
        TexturePath_add(".");
    }
}

int TexturePath_add(const char* directory)
{
    if (!directory)
        return 0;
    size_t n = std::strlen(directory);
    // One trailing '/' is dropped, but "/" alone is kept. "tex/" and "tex" therefore count as the
    // same directory.
    if (n > 1 && directory[n - 1] == '/')
        --n;
    // The trimmed name plus its terminator has to fit the 200-byte field, so 199 characters is the
    // longest accepted.
    if (n >= sizeof(TexturePathNode::directory))
        return 0;
    TexturePathNode** tail = &g_path;
    for (TexturePathNode* node = g_path; node; node = node->next) {
        if (std::strlen(node->directory) == n && std::strncmp(node->directory, directory, n) == 0)
            return 1;
        tail = &node->next;
    }
    auto* node = static_cast<TexturePathNode*>(std::calloc(1, sizeof(TexturePathNode)));
    if (!node)
        return 0;
    std::memcpy(node->directory, directory, n);
    node->directory[n] = '\0';
    *tail = node;
    return 1;
}

void TexturePath_free(TexturePathNode* list)
{
    while (list) {
        TexturePathNode* next = list->next;
        std::free(list);
        list = next;
    }
}

void TexturePath_clear()
{
    TexturePath_free(g_path);
    // Clearing the flag makes the next lookup read the environment again.
    g_path = nullptr;
    g_path_built = false;
}

const TexturePathNode* TexturePath_first()
{
    ensure_path();
    return g_path;
}

bool Texture_frame_expand(const char* name, long frame, char* out, size_t size)
{
    std::string result;
    bool done = false;
    for (const char* p = name; *p;) {
        bool zero;
        int width;
        // Only the first valid conversion is replaced. "a%d_%d" with frame 5 gives "a5_%d".
        size_t len = done ? 0 : conversion_length(p, &zero, &width);
        if (len) {
            char number[64];
            // A width of 0, as in "%d", prints the number with no padding. "%03d" with frame 7
            // gives "007".
            std::snprintf(number, sizeof number, zero ? "%0*ld" : "%*ld", width, frame);
            result += number;
            p += len;
            done = true;
        } else {
            result += *p++;
        }
    }
    // out needs room for the terminator too, so a result of exactly size characters is refused.
    if (result.size() >= size)
        return false;
    std::memcpy(out, result.c_str(), result.size() + 1);
    return true;
}

void Texture_frame_source_set(Texture_frame_source_fn source)
{
    frame_source = source;
}

const char* TextureFind(const char* name)
{
    if (!name)
        return nullptr;
    ensure_path();
    char expanded[300];
    // A name whose expansion does not fit 300 bytes comes back as it is, without any search.
    if (!Texture_frame_expand(name, current_frame(), expanded, sizeof expanded))
        return name;
    // The expanded name is first tried as it stands, relative to the working directory or
    // absolute, and only then under each search directory.
    if (exists(expanded)) {
        std::memcpy(g_found, expanded, std::strlen(expanded) + 1);
        return g_found;
    }
    for (const TexturePathNode* node = g_path; node; node = node->next) {
        int n = std::snprintf(g_found, sizeof g_found, "%s/%s", node->directory, expanded);
        // A joined path that snprintf had to cut short is skipped, not tested.
        if (n > 0 && static_cast<size_t>(n) < sizeof g_found && exists(g_found))
            return g_found;
    }
    // The caller can tell that nothing was found because the result is the same pointer as the
    // argument.
    return name;
}

const char* Texture_path_strip(const char* name)
{
    if (!name)
        return name;
    ensure_path();
    for (const TexturePathNode* node = g_path; node; node = node->next) {
        size_t n = std::strlen(node->directory);
        if (n == 0 || std::strncmp(name, node->directory, n) != 0)
            continue;
        // Stored directories end in '/' only when they are "/" itself, so "/" strips "/a/b" to
        // "a/b".
        if (node->directory[n - 1] == '/')
            return name + n;
        // A match must end at a '/'. Directory "tex" strips "tex/w.png" to "w.png" but leaves
        // "texture/w.png" whole.
        if (name[n] == '/')
            return name + n + 1;
    }
    return name;
}

const char* TextureDirFind(const char* name)
{
    if (!name)
        return nullptr;
    const char* found = TextureFind(name);
    // Pointer equality with name is how TextureFind reports that no file was found.
    if (found == name || !exists(found))
        return nullptr;
    const char* slash = std::strrchr(found, '/');
    if (!slash)
        return nullptr;
    // The directory keeps its '/'. "tex/w.png" gives "tex/", and a match with no '/' at all gives
    // null.
    size_t n = static_cast<size_t>(slash - found) + 1;
    std::memcpy(g_found_dir, found, n);
    g_found_dir[n] = '\0';
    return g_found_dir;
}

void GzipFind()
{
    g_gzip_looked_up = true;
    if (const char* env = std::getenv("SYLVO_GZIP")) {
        // The variable is taken verbatim. If it is set but empty, g_gzip is empty and GzipPathGet
        // returns null.
        GzipPathSet(env);
        g_gzip_looked_up = true;
        return;
    }
    std::string candidates[] = {"/tools/bin/gzip", "/usr/local/bin/gzip", "/bin/gzip", "/usr/bin/gzip",
                                "/usr/sbin/gzip", "", ""};
    // Never the current directory: a gzip lying there would run with the
    // user's rights on every compressed texture.
    if (const char* home = env_value("HOME")) {
        candidates[5] = std::string(home) + "/bin/gzip";
        candidates[6] = std::string(home) + "/CAVE/bin/gzip";
    }
    // The first candidate that is an absolute path and executable wins. If none is, g_gzip keeps
    // what it held before.
    for (const auto& c : candidates) {
        if (!c.empty() && c[0] == '/' && ::access(c.c_str(), X_OK) == 0) {
            GzipPathSet(c.c_str());
            return;
        }
    }
}

void GzipPathSet(const char* path)
{
    g_gzip_looked_up = true;
    if (!path) {
        g_gzip[0] = '\0';
        return;
    }
    // A longer path is cut to 199 characters.
    std::snprintf(g_gzip, sizeof g_gzip, "%s", path);
}

const char* GzipPathGet()
{
    if (!g_gzip_looked_up)
        GzipFind();
    return g_gzip[0] ? g_gzip : nullptr;
}

// ---- decompression into a private temporary file ----

void GzipTempCopy::remove()
{
    if (path_[0]) {
        ::unlink(path_);
        // Clearing the name keeps a later remove or the destructor from unlinking a path twice.
        path_[0] = '\0';
    }
}

int GzipTempCopy::make(const char* compressed)
{
    // Any earlier copy is deleted before a new one is made.
    remove();
    const char* gzip = GzipPathGet();
    if (!gzip || !compressed) {
        Image_message("can't unpack '%s': no gzip program !!!\n", compressed ? compressed : "");
        return 0;
    }
    const char* tmp = std::getenv("TMPDIR");
    if (!tmp || tmp[0] != '/')
        tmp = "/tmp";
    // mkstemp replaces the six X's. If the template does not fit under TMPDIR, the fixed /tmp
    // template is used instead.
    int n = std::snprintf(path_, sizeof path_, "%s/sylvo-unpack-XXXXXX", tmp);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof path_) {
        path_[0] = '\0';
        std::snprintf(path_, sizeof path_, "/tmp/sylvo-unpack-XXXXXX");
    }
    // gzip reads the file from its standard input: it sees only what passed
    // the regular-file check, never a FIFO or device it would wait on.
    int in = File_open_regular(compressed);
    if (in < 0) {
        Image_message("can't open file '%s': %s !!!\n", compressed, File_error_text(errno));
        return 0;
    }
    // The input is opened first, so a file that cannot be read never leaves an empty temporary
    // behind.
    int fd = ::mkstemp(path_);
    if (fd < 0) {
        path_[0] = '\0';
        ::close(in);
        Image_message("can't create a temporary file for '%s' !!!\n", compressed);
        return 0;
    }
    // In the child, the input and the temporary file become standard input and output, and the
    // original descriptors are closed there.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    posix_spawn_file_actions_addclose(&actions, in);
    posix_spawn_file_actions_addclose(&actions, fd);
    // The arguments -d -c -f decompress to standard output and force gzip to write to a
    // non-terminal.
    char* argv[] = {const_cast<char*>(gzip), const_cast<char*>("-f"), const_cast<char*>("-d"), const_cast<char*>("-c"),
                    nullptr};
    pid_t pid = 0;
    // A bare program name is looked up on PATH, as a shell would; a name
    // with a '/' is taken as it is.
    int rc = std::strchr(gzip, '/') ? posix_spawn(&pid, gzip, &actions, nullptr, argv, environ)
                                    : posix_spawnp(&pid, gzip, &actions, nullptr, argv, environ);
    // The parent closes its copies right after the spawn, so the child holds the only open ends.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in);
    ::close(fd);
    int status = 0;
    if (rc == 0) {
        // Waiting is retried after EINTR, and any other wait error is treated as a failed unpack.
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) {
                status = -1;
                break;
            }
        }
    }
    // A spawn failure, a death by signal or a nonzero exit all delete the partly written temporary
    // file.
    if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Image_message("can't unpack '%s' with '%s' !!!\n", compressed, gzip);
        remove();
        return 0;
    }
    return 1;
}

// ---- file-name utilities ----

int String_has_suffix(const char* text, const char* suffix)
{
    if (!text || !suffix)
        return 0;
    size_t n = std::strlen(text), m = std::strlen(suffix);
    // An empty suffix matches every text.
    return n >= m && std::strcmp(text + n - m, suffix) == 0;
}

int File_has_suffix(const char* text, const char* suffix)
{
    return String_has_suffix(text, suffix);
}

int String_has_prefix(const char* text, const char* prefix)
{
    if (!text || !prefix)
        return 0;
    // An empty prefix matches every text.
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

void File_extension_replace(char* name, const char* old_extension, const char* new_extension)
{
    if (!name)
        return;
    if (old_extension && *old_extension && String_has_suffix(name, old_extension))
        name[std::strlen(name) - std::strlen(old_extension)] = '\0';
    if (new_extension)
        std::strcat(name, new_extension);
}

int IsModelFile(const char* name)
{
    return String_has_suffix(name, ".svr") || String_has_suffix(name, ".svr.gz");
}

char* Model_file_extension_strip(char* name)
{
    if (String_has_suffix(name, ".svr")) {
        // ".svr.gz" does not end in ".svr", so the order of the two tests does not change the
        // result.
        name[std::strlen(name) - 4] = '\0';
        return name;
    }
    if (String_has_suffix(name, ".svr.gz")) {
        name[std::strlen(name) - 7] = '\0';
        return name;
    }
    // Null means the name is not a model file name, and it is left as it was.
    return nullptr;
}

char* File_directory_cut(char* path)
{
    if (!path)
        return nullptr;
    char* slash = std::strrchr(path, '/');
    if (!slash)
        return nullptr;
    // The last '/' is kept. "a/b/c" becomes "a/b/" and "/x" becomes "/". A name with no '/' gives
    // null and is left as it was.
    slash[1] = '\0';
    return path;
}
