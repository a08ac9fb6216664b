#pragma once
// Opening the files that a user or a model file names (meshes and their
// materials, model, animation, curve, colour and script files, textures):
// only regular files are read. A FIFO would block the reader for ever, a
// device such as /dev/zero never ends and a directory holds no bytes.
// Symbolic links are followed, so a link to a regular file is read as it.
//
// The opening functions take the kind from the open descriptor, so a name
// that changes between the check and the open cannot slip through; they
// never block on a FIFO. On refusal errno says why (EISDIR for a directory,
// EINVAL for any other kind of file) and the caller gives its own message.
#include <cstdio>
#include <string>

// 1 when path names a regular file (after links), else 0.
int File_is_regular(const char* path);

// A read-only descriptor of a regular file, closed on exec; -1 on refusal.
int File_open_regular(const char* path);

// The same as a stream; mode is a read mode ("r" or "rb"). Null on refusal.
FILE* File_fopen_regular(const char* path, const char* mode);

// The whole content of a regular file; 0 on refusal or a read error.
int File_read_regular(const char* path, std::string* bytes);

// Why an open failed, for the user's message: the system's text for the
// error number, and "not a regular file" for the refusal of a FIFO, a
// device or a socket (EINVAL above).
const char* File_error_text(int error);
