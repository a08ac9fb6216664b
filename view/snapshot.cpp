/*
 * Reads a view's colour or depth buffer into a newly allocated Image and writes it out.
 * ViewGrabImage is the one path to the GL buffer. The PPM, PAL and GIF writers grab through it,
 * change the image where their format needs it (depth words to colour, bilinear scaling to PAL
 * size) and then write. ImagePtr frees every intermediate image on every return.
 */
#include "view/snapshot.h"

#include "image/image.h"
#include "image/image_rows.h"
#include "view/gif_writer.h"
#include "view/view_bridge.h"
#include "view/view_record.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Deleter, so that each early return frees its image with Image_free.
struct ImageFree {
    void operator()(Image* image) const { Image_free(image); }
};
using ImagePtr = std::unique_ptr<Image, ImageFree>;

// A depth word becomes the pixel of its three most significant bytes,
// most significant first (red).
void depth_to_colour(Image* image)
{
    const size_t n = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t d = image->pixels[i];
        // For example, depth 0x12345678 becomes red 0x12, green 0x34 and blue 0x56 with opaque
        // alpha; the low byte is lost.
        image->pixels[i] = (d >> 24) | (((d >> 16) & 0xff) << 8) | (((d >> 8) & 0xff) << 16) | 0xff000000u;
    }
}

// Fills out from in by bilinear interpolation between pixel centres.
void scale_bilinear(const Image* in, Image* out)
{
    const int w = in->width, h = in->height, W = out->width, H = out->height;
    auto axis = [](int i, int from, int to, int* a, int* b, double* f) {
        // Source coordinate of the output pixel centre: from 640 to 768, x 0 maps to
        // 0.5*640/768-0.5 = -0.083, which is clamped to 0.
        double s = (i + 0.5) * from / to - 0.5;
        if (s < 0)
            s = 0;
        *a = static_cast<int>(s);
        *b = *a + 1 < from ? *a + 1 : *a;
        *f = s - *a;
    };
    for (int y = 0; y < H; ++y) {
        int y0, y1;
        double fy;
        axis(y, h, H, &y0, &y1, &fy);
        for (int x = 0; x < W; ++x) {
            int x0, x1;
            double fx;
            axis(x, w, W, &x0, &x1, &fx);
            const uint32_t p[4] = {Image_pixel_get(in, x0, y0), Image_pixel_get(in, x1, y0),
                                   Image_pixel_get(in, x0, y1), Image_pixel_get(in, x1, y1)};
            uint32_t result = 0;
            // Each of the four bytes is interpolated on its own, first along x in both rows, then
            // between the rows along y, and then rounded.
            for (int shift = 0; shift < 32; shift += 8) {
                auto c = [&](int k) { return static_cast<double>((p[k] >> shift) & 0xff); };
                const double top = c(0) + (c(1) - c(0)) * fx, bottom = c(2) + (c(3) - c(2)) * fx;
                result |= static_cast<uint32_t>(std::lround(top + (bottom - top) * fy)) << shift;
            }
            out->pixels[static_cast<size_t>(y) * W + x] = result;
        }
    }
}

} // namespace

Image* ViewGrabImage(GLKamera* view, int buffer)
{
    // Returns null before the context is ready or for an empty view, before anything is allocated.
    if (!view || !view->gl_ready || view->width < 1 || view->height < 1)
        return nullptr;
    ImagePtr image(Image_new());
    if (!image || !Image_size_set(image.get(), view->width, view->height))
        return nullptr;
    ViewMakeCurrent(view);
    // Rows of 4-byte pixels are always 4-aligned, so an alignment of 4 adds no padding between
    // rows.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (buffer == VIEW_BUFFER_DEPTH) {
        // glReadPixels writes width*height 4-byte values into pixels in both branches, so the
        // image is sized to the view first.
        glReadPixels(0, 0, view->width, view->height, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, image->pixels);
    } else {
        // A widget draws into its own framebuffer object, which has no
        // front, back or auxiliary buffers to choose from.
        GLint fbo = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &fbo);
        if (fbo == 0)
            glReadBuffer(static_cast<GLenum>(buffer));
        glReadPixels(0, 0, view->width, view->height, GL_RGBA, GL_UNSIGNED_BYTE, image->pixels);
    }
    // channels is 4 for a depth grab too; the words stay integers until depth_to_colour turns them
    // into pixels.
    image->channels = 4;
    return image.release();
}

Image* ViewGrabFront(GLKamera* view) { return ViewGrabImage(view, VIEW_BUFFER_FRONT); }

int ViewSavePPM(GLKamera* view, const char* path, int buffer)
{
    if (!path)
        return 0;
    ImagePtr image(ViewGrabImage(view, buffer));
    if (!image)
        return 0;
    if (buffer == VIEW_BUFFER_DEPTH)
        depth_to_colour(image.get());
    return Image_write_ppm(image.get(), path);
}

int ViewSavePPMFront(GLKamera* view, const char* path) { return ViewSavePPM(view, path, VIEW_BUFFER_FRONT); }
int ViewSavePPMAux(GLKamera* view, const char* path) { return ViewSavePPM(view, path, VIEW_BUFFER_AUX0); }
int ViewSavePPMDepth(GLKamera* view, const char* path) { return ViewSavePPM(view, path, VIEW_BUFFER_DEPTH); }

int ViewSavePAL(GLKamera* view, const char* path)
{
    if (!path)
        return 0;
    ImagePtr image(ViewGrabFront(view));
    if (!image)
        return 0;
    ImagePtr pal(Image_new());
    // The size is fixed whatever the view's aspect, so a view that is not 4:3 is stretched.
    if (!pal || !Image_size_set(pal.get(), VIEW_PAL_WIDTH, VIEW_PAL_HEIGHT))
        return 0;
    // Scaled here: no external program, no temporary file.
    scale_bilinear(image.get(), pal.get());
    return Image_write_ppm(pal.get(), path);
}

int ViewSaveNoFormatA(GLKamera*, const char*) { return 0; }
int ViewSaveNoFormatB(GLKamera*, const char*) { return 0; }

int GifWrite(GLKamera* view, FILE* file, int buffer)
{
    if (!file)
        return 0;
    ImagePtr image(ViewGrabImage(view, buffer));
    if (!image)
        return 0;
    return GifWriteImage(file, image.get());
}

int GifWriteFront(GLKamera* view, FILE* file) { return GifWrite(view, file, VIEW_BUFFER_FRONT); }

int ViewSaveGIF(GLKamera* view, const char* path)
{
    if (!path)
        return 0;
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return 0;
    const int ok = GifWriteFront(view, file);
    // The file is closed whether or not the write succeeded; a failed close also counts as failure
    // and removes the file.
    if (std::fclose(file) == 0 && ok)
        return 1;
    // No half-written picture under the name.
    std::remove(path);
    return 0;
}
