#pragma once
// Fuzz body of the SGI reader, shared by the libFuzzer target and the corpus
// replay test: the input is the file, loaded whole and read row by row
// through the library (which also takes 2-byte samples).
#include "fuzz/image_fuzz_common.h"
#include "image/image_file.h"
#include "image/sgi_image.h"

#include <vector>

inline int sgi_fuzz_one(const uint8_t* data, size_t size)
{
    using namespace image_fuzz;
    const std::string path = file_with(data, size);
    if (path.empty())
        return 0;
    Image* image = Image_new();
    if (Image_load_rgb(image, path.c_str())) {
        check(image->width > 0 && image->height > 0 && image->pixels != nullptr);
        check(image->channels >= 1 && image->channels <= 4);
    } else {
        check(image->pixels == nullptr);
    }
    Image_free(image);

    SgiImage* sgi = iopen(path.c_str(), "r");
    if (sgi) {
        std::vector<uint16_t> row(sgi->xsize + 1u);
        for (unsigned z = 0; z < sgi->zsize && z < 5; ++z)
            for (unsigned y = 0; y < sgi->ysize && y < 64; ++y) {
                int n = getrow(sgi, row.data(), y, z);
                check(n == -1 || n == sgi->xsize);
            }
        check(getrow(sgi, row.data(), sgi->ysize, 0) == -1 || sgi->dim == 1);
        iclose(sgi);
    }
    return 0;
}
