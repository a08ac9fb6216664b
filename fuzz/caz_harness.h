#pragma once
// Fuzz body of the CAZ, CAZN and ZBF readers, shared by the libFuzzer target
// and the corpus replay test: the input is the file, read as all three.
#include "fuzz/image_fuzz_common.h"
#include "image/image_file.h"
#include "image/image_rows.h"

inline int caz_fuzz_one(const uint8_t* data, size_t size)
{
    using namespace image_fuzz;
    const std::string path = file_with(data, size);
    if (path.empty())
        return 0;
    struct Reader {
        int (*load)(Image*, const char*);
        unsigned kind;
        int channels;
    } readers[] = {{Image_load_caz, IMAGE_CAZ, 4}, {Image_load_cazn, IMAGE_CAZN, 4}, {Image_load_zbf, IMAGE_ZBF, 0}};
    for (const auto& r : readers) {
        Image* image = Image_new();
        if (r.load(image, path.c_str())) {
            check_loaded(image, r.channels);
            check(image->depth != nullptr);
            check(r.kind != IMAGE_CAZN || image->normals != nullptr);
        }
        Image_free(image);

        Image* rows = Image_read_as(path.c_str(), "r", 1, r.kind);
        if (rows)
            for (int row = 0; row < rows->height && row < 64; ++row)
                Image_read_row(rows, row);
        Image_free(rows);
    }
    return 0;
}
