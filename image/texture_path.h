#pragma once
// The texture search path (built once from the environment), the gzip
// program that unpacks compressed images, and small file-name utilities.
#include <cstddef>

struct TexturePathNode {
    char directory[200];
    TexturePathNode* next;
};

// Builds the search path from SYLVO_ROOT, SYLVO_HOME, SYLVO_TEXTURE_DIR,
// SYLVO_TEXTURE_PATH and ZUMO_TEXTURE_PATH; "." when none gives a directory.
void TexturePathInit();
int TexturePath_add(const char* directory);
void TexturePath_free(TexturePathNode* list);
void TexturePath_clear();
const TexturePathNode* TexturePath_first();

// The path of an existing file for a texture name (a shared buffer, valid
// until the next call), or the name itself when none exists. One "%d",
// "%3d" or "%03d" in the name is replaced by the current frame number.
const char* TextureFind(const char* name);
// The name after the first search directory that begins it at a '/'
// boundary, or the whole name.
const char* Texture_path_strip(const char* name);
// The directory (with '/') in which TextureFind found the name, or null.
const char* TextureDirFind(const char* name);
// The name with its frame conversion replaced by frame; false when the
// result would not fit a path buffer.
bool Texture_frame_expand(const char* name, long frame, char* out, size_t size);

// Where TextureFind takes the current frame from. The animation's frame
// lives above the image files, so its owner installs the source; without
// one the frame is 0.
typedef double (*Texture_frame_source_fn)();
void Texture_frame_source_set(Texture_frame_source_fn source);

// gzip: SYLVO_GZIP, else fixed places and HOME. Looked up on first need.
void GzipFind();
void GzipPathSet(const char* path);
const char* GzipPathGet();

// Unpacks a compressed file with gzip into a new private temporary file.
// The file is removed when the copy goes out of scope.
class GzipTempCopy {
public:
    GzipTempCopy() = default;
    GzipTempCopy(const GzipTempCopy&) = delete;
    GzipTempCopy& operator=(const GzipTempCopy&) = delete;
    ~GzipTempCopy() { remove(); }
    // 1 when the whole file was unpacked, else 0 after a message.
    int make(const char* compressed);
    const char* path() const { return path_; }
    void remove();

private:
    char path_[300] = {};
};

// File-name utilities.
void File_extension_replace(char* name, const char* old_extension, const char* new_extension);
int IsModelFile(const char* name);
char* Model_file_extension_strip(char* name);
char* File_directory_cut(char* path);
int String_has_suffix(const char* text, const char* suffix);
int File_has_suffix(const char* text, const char* suffix);
int String_has_prefix(const char* text, const char* prefix);
