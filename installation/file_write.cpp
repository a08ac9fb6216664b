/*
 * Opens, closes and checks the names of output files, reporting each failure through Report_err.
 */
#include "installation/file_write.h"

#include "report/report.h"

#include <cstring>

FILE* FIG_file_create(const char* path)
{
    FILE* f = path ? std::fopen(path, "w") : nullptr;
    if (!f)
        Report_err("can't open file '%s'\n", path ? path : "(null)");
    return f;
}

int FIG_file_close(FILE* file, const char* path)
{
    // The error flag is read before fclose because the stream must not be used after closing, and
    // a failed write counts as a failure even when the close succeeds.
    const bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed) {
        Report_err("can't write file '%s'\n", path);
        return 0;
    }
    return 1;
}

bool FIG_file_name_usable(const char* kind, const char* name)
{
    // Rejecting a leading '.' covers ".", ".." and hidden names.
    if (name && *name && name[0] != '.' && !std::strchr(name, '/'))
        return true;
    Report_err("can't use %s name '%s' as a file name\n", kind, name ? name : "(null)");
    return false;
}
