#pragma once
// Opening and closing the installation's text files for writing, with the
// messages a user sees when that fails: a file whose bytes did not all reach
// the disk is a failure, not a success.
#include <cstdio>

// The file opened for writing, or null after "can't open file '%s'".
FILE* FIG_file_create(const char* path);
// Closes the file: 1, or 0 after "can't write file '%s'" when a write or
// the close failed.
int FIG_file_close(FILE* file, const char* path);
