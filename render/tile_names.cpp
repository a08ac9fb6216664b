/*
 * Builds tile file names by putting a tile number into a base name: before a .ppm extension (kept
 * along with a .Z or .gz after it), or else at the end of the name. TileFileNames fills a
 * null-terminated array for a columns-by-rows grid; TileFileName gives one name for a square
 * n-by-n grid. Both number the tiles so that the last row gets the lowest numbers.
 */
#include "render/tile_names.h"

#include "report/report.h"
#include "runtime/memory.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool starts_with(const char* s, const char* prefix)
{
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// Where a ".ppm" extension starts, or null when the name has none.
const char* ppm_extension(const char* name)
{
    const char* ext = std::strrchr(name, '.');
    if (!ext)
        return nullptr;
    // Example "a.ppm.gz": strrchr finds ".gz", and four characters back lies ".ppm.gz", so the
    // extension starts there. The length test keeps that step inside the name.
    if ((starts_with(ext, ".Z") || starts_with(ext, ".gz")) && ext - name >= 4) {
        const char* inner = ext - 4;
        if (starts_with(inner, ".ppm.Z") || starts_with(inner, ".ppm.gz"))
            ext = inner;
    }
    // Any extension beginning with ".ppm" counts.
    return starts_with(ext, ".ppm") ? ext : nullptr;
}

char* tile_name(const char* name, int k)
{
    std::string out;
    const std::string number = "." + std::to_string(k);
    if (const char* ext = ppm_extension(name))
        out.append(name, static_cast<size_t>(ext - name)).append(number).append(ext);
    else
        out.append(name).append(number);
    return Mem_strdup(out.c_str());
}

} // namespace

char* TileFileName(const GLKamera*, int column, int row, int n, const char* name)
{
    // Example with n = 3: column 0 of row 2 is tile 1, and column 0 of row 0 is tile 7.
    return tile_name(name, column + (n - row - 1) * n + 1);
}

char** TileFileNames(const GLKamera* view, int columns, int rows, const char* name)
{
    // A non-positive dimension yields an array holding only its null terminator.
    const int count = columns > 0 && rows > 0 ? columns * rows : 0;
    auto** names = static_cast<char**>(Mem_calloc(static_cast<size_t>(count) + 1, sizeof(char*)));
    if (!names) {
        Report_out("can't alloc tile-names !!!\n");
        return nullptr;
    }
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < columns; ++i) {
            char* s = tile_name(name, i + (rows - r - 1) * columns + 1);
            if (!s) {
                Report_out("can't alloc tile-names !!!\n");
                // Slots not yet filled are still null from Mem_calloc, so the free stops there and
                // releases only the names made so far.
                TileFileNamesFree(view, names);
                return nullptr;
            }
            names[r * columns + i] = s;
        }
    }
    return names;
}

void TileFileNamesFree(const GLKamera*, char** names)
{
    if (!names)
        return;
    for (char** p = names; *p; ++p)
        Mem_free(*p);
    Mem_free(names);
}
