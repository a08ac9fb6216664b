#include "model/name_table.h"

#include "report/report.h"
#include "runtime/display_material.h"
#include "runtime/text_reader.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const kDefaultRgbFiles[] = {
    "/usr/lib/X11/rgb.txt",
    // Where Debian keeps the same file.
    "/usr/share/X11/rgb.txt",
    "/etc/X11/rgb.txt",
};

// The rgb colour file to read: XCOLOR_DEF, else the first default place that
// opens, else (when asked) the first "rgb.txt" along LD_LIBRARY_PATH.
std::string rgb_file_choose(bool search_library_path)
{
    const char* env = std::getenv("XCOLOR_DEF");
    if (env && *env)
        return env;
    for (const char* p : kDefaultRgbFiles)
        if (Text_file_exists(p))
            return p;
    if (search_library_path) {
        char found[4096];
        if (SD_colorfile_search(std::getenv("LD_LIBRARY_PATH"), found, sizeof(found)))
            return found;
    }
    return std::string();
}

// Reads the rgb file that the tokenizer has open: every single-word colour
// name not starting with grey, gray or SGI is added as "X" + name, with
// itself as value (printed when verbose). 0 when a pair cannot be added.
int rgb_names_read(SD_NameTable* table, bool verbose)
{
    while (!Text_eof()) {
        Text_int_get();
        Text_int_get();
        Text_int_get();
        std::string candidate = std::string("X") + Text_word_get();
        if (candidate.size() == 1) {
            // No name where one belongs: skip the line rather than loop on it.
            if (Text_eof())
                break;
            Text_line_skip();
            continue;
        }
        bool drop = false;
        while (std::isalpha(static_cast<unsigned char>(Text_char_peek()))) {
            Text_word_get();
            drop = true;
        }
        const char* base = candidate.c_str() + 1;
        if (std::strncmp(base, "grey", 4) == 0 || std::strncmp(base, "gray", 4) == 0 || std::strncmp(base, "SGI", 3) == 0)
            drop = true;
        if (drop)
            continue;
        if (!SD_nametable_add_name(table, candidate.c_str()))
            return 0;
        if (verbose)
            Report_out("%s\n", candidate.c_str());
    }
    return 1;
}

void read_error(const char* path)
{
    Report_out("Error while reading color-table from file  <%s>\n", path);
}

// A line too long for the tokenizer cuts the file short: say so, and keep
// the names read before it (the colour names are not worth ending the
// program for, which a failed table would do).
void report_cut_short(const char* path)
{
    if (Text_failed())
        read_error(path);
}

// A pair that cannot be added fails the table: report, close, release.
SD_NameTable* table_fail(SD_NameTable* table, const char* path)
{
    read_error(path);
    Text_close();
    SD_nametable_free(table);
    return nullptr;
}

// Adds the names of the rgb file, if it opens; 0 (file still open) when a
// pair cannot be added.
int rgb_file_read(SD_NameTable* table, const std::string& rgb, bool verbose)
{
    if (rgb.empty() || !Text_file_exists(rgb.c_str()) || !Text_open(rgb.c_str()))
        return 1;
    if (verbose)
        Report_out("reading: %s\n", rgb.c_str());
    if (!rgb_names_read(table, verbose))
        return 0;
    report_cut_short(rgb.c_str());
    Text_close();
    return 1;
}

} // namespace

int SD_colorfile_search(const char* dirs, char* out, int out_size)
{
    if (!dirs || !*dirs || !out || out_size <= 0)
        return 0;
    const char* p = dirs;
    for (;;) {
        const char* end = std::strchr(p, ':');
        std::string dir(p, end ? size_t(end - p) : std::strlen(p));
        std::string candidate = dir + "/rgb.txt";
        if (Text_file_exists(candidate.c_str())) {
            std::snprintf(out, size_t(out_size), "%s", candidate.c_str());
            return 1;
        }
        if (!end)
            return 0;
        p = end + 1;
    }
}

SD_NameTable* SD_colortable_create()
{
    SD_NameTable* table = SD_nametable_new();
    if (!table)
        return nullptr;

    const char* pairs = std::getenv("SYLVO_COLOR_DEF");
    if (pairs && *pairs && Text_file_exists(pairs) && Text_open(pairs)) {
        if (SD_nametable_read_pairs(table) == 0)
            return table_fail(table, pairs);
        report_cut_short(pairs);
        Text_close();
    }

    std::string rgb = rgb_file_choose(true);
    if (!rgb_file_read(table, rgb, false))
        return table_fail(table, rgb.c_str());
    if (!rgb.empty())
        Material_colors_read(rgb.c_str());
    return table;
}

SD_NameTable* SD_colortable_read()
{
    SD_NameTable* table = SD_nametable_new();
    if (!table)
        return nullptr;
    std::string rgb = rgb_file_choose(false);
    if (!rgb_file_read(table, rgb, true))
        return table_fail(table, rgb.c_str());
    return table;
}
