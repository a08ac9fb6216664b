#pragma once
// Opening and closing the installation's text files for writing, with the
// messages a user sees when that fails: a file whose bytes did not all reach
// the disk is a failure, not a success.
#include "installation/c_numeric.h"

#include <cstdio>

// The file opened for writing, or null after "can't open file '%s'".
FILE* FIG_file_create(const char* path);
// Closes the file: 1, or 0 after "can't write file '%s'" when a write or
// the close failed.
int FIG_file_close(FILE* file, const char* path);

// Whether a name may become a file or directory name inside the directory
// it is meant for: not empty, no '/', not starting with '.' (which also
// keeps "." and ".." out). Else "can't use <kind> name '<name>' as a file
// name" on the error stream.
bool FIG_file_name_usable(const char* kind, const char* name);

// Writes the file through body(file), its numbers in the "C" locale: 1, or
// 0 after one of the messages above.
template <typename Body>
int FIG_file_write(const char* path, Body body)
{
    FILE* f = FIG_file_create(path);
    if (!f)
        return 0;
    {
        CNumericScope c_numbers;
        body(f);
    }
    return FIG_file_close(f, path);
}
