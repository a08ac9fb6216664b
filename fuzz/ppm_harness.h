#pragma once
// Fuzz body of the PPM reader, shared by the libFuzzer target and the
// corpus replay test: the input is the file.
#include "fuzz/image_fuzz_common.h"
#include "image/image_file.h"
#include "image/image_rows.h"

inline int ppm_fuzz_one(const uint8_t* data, size_t size)
{
    using namespace image_fuzz;
    const std::string path = file_with(data, size);
    if (path.empty())
        return 0;
    Image* image = Image_new();
    if (Image_load_ppm(image, path.c_str()))
        check_loaded(image, 3);
    else
        check(image->pixels == nullptr);
    Image_free(image);

    // Row by row with one row kept, bottom row first (seeks for binary
    // files, refused for ASCII ones).
    Image* rows = Image_open_ppm(path.c_str(), "r", 1);
    if (rows) {
        check(rows->rows_kept == 1);
        for (int row = 0; row < rows->height && row < 64; ++row)
            Image_read_row_ppm(rows, row);
        Image_read_row_ppm(rows, rows->height);
        Image_read_row_ppm(rows, -1);
    }
    Image_free(rows);
    return 0;
}
