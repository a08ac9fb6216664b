/*
 * Turns texture cache entries into OpenGL textures. GLTextureUpload loads an entry's image,
 * rescales it to power-of-two sides within the driver limit and sends it to a texture object made
 * on demand. GLBindTexture binds that object and sets coordinate generation from the global
 * texture mode. g_bound holds the entry last bound, and GLTextureRelease checks it before
 * deleting.
 */
#include "runtime/gl_texture.h"

#include "image/image.h"
#include "runtime/texture_cache.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace {

TextureEntry* g_bound = nullptr;

// Texture sides stay 16-bit numbers even where OpenGL would allow more.
constexpr int kSideMax = 16384;

// Gives the driver limit, or 16384 when the query gives nothing positive or more than that: a
// reported 8192 stays 8192, and 32768 becomes 16384.
int side_limit()
{
    GLint max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    return max > 0 && max < kSideMax ? max : kSideMax;
}

// Finds the smallest power of two reaching n, capped at limit: 300 gives 512, 1 gives 1, and 20000
// under a 16384 limit gives 16384, so oversized images shrink.
int power_of_two_at_least(int n, int limit)
{
    int p = 1;
    while (p < n && p < limit)
        p *= 2;
    return p;
}

void generation_set(GLenum mode)
{
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, static_cast<GLint>(mode));
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, static_cast<GLint>(mode));
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
}

// e's texture object; a new one when it has none yet or its context is
// gone (the name is no texture in the current one).
GLuint texture_object(TextureEntry* e)
{
    if (!e->gl_texture || !glIsTexture(e->gl_texture)) {
        GLuint name = 0;
        glGenTextures(1, &name);
        e->gl_texture = name;
    }
    return e->gl_texture;
}

} // namespace

void GLBindTexture(TextureEntry* e)
{
    if (!e) {
        glDisable(GL_TEXTURE_2D);
        g_bound = nullptr;
        return;
    }
    glBindTexture(GL_TEXTURE_2D, e->gl_texture);
    const int mode = Texture_mode_get();
    if (mode & TEXTURE_MODE_GEN_SPHERE) {
        generation_set(GL_SPHERE_MAP);
    } else if (mode & TEXTURE_MODE_GEN_LINEAR) {
        // With object-plane generation, s = y + z and t = x + z of the vertex's object
        // coordinates.
        static const GLfloat s_plane[4] = {0, 1, 1, 0};
        static const GLfloat t_plane[4] = {1, 0, 1, 0};
        glTexGenfv(GL_S, GL_OBJECT_PLANE, s_plane);
        glTexGenfv(GL_T, GL_OBJECT_PLANE, t_plane);
        generation_set(GL_OBJECT_LINEAR);
    } else if (mode & (TEXTURE_MODE_GEN_NONE | TEXTURE_MODE_UVW)) {
        // Coordinates generated for an object drawn before would replace
        // the mesh's own.
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
    }
    glEnable(GL_TEXTURE_2D);
    g_bound = e;
}

TextureEntry* GLTextureBound()
{
    return g_bound;
}

// Applies to the texture object currently bound, so GLTextureUpload binds before calling it.
int GLTextureParamsDefault()
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    return 1;
}

int GLTextureUpload(TextureEntry* e)
{
    Image* img = Texture_load(e->name);
    if (!img || !img->pixels || img->width <= 0 || img->height <= 0) {
        e->pixels = nullptr;
        return 0;
    }
    e->pixels = img->pixels;
    e->width = img->width;
    e->height = img->height;
    e->channels = img->channels;
    const int limit = side_limit();
    const int w = power_of_two_at_least(img->width, limit);
    const int h = power_of_two_at_least(img->height, limit);
    // Rescaling happens only when a side differs from its target: 300x200 becomes 512x256, and
    // 256x256 is sent as it is.
    if (w != img->width || h != img->height) {
        // One 32-bit word per RGBA pixel, with the product taken in size_t.
        auto* scaled = static_cast<uint32_t*>(Image_calloc(static_cast<size_t>(w) * static_cast<size_t>(h), sizeof(uint32_t)));
        if (!scaled)
            return 0;
        // Rows of RGBA bytes are whole words: any alignment reads them alike.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gluScaleImage(GL_RGBA, img->width, img->height, GL_UNSIGNED_BYTE, img->pixels, w, h, GL_UNSIGNED_BYTE, scaled);
        // The image takes the scaled plane in place of the loaded one, so its size fields keep
        // matching its pixels.
        Image_release(img->pixels);
        img->pixels = scaled;
        img->width = static_cast<int16_t>(w);
        img->height = static_cast<int16_t>(h);
        img->rows_kept = static_cast<int16_t>(h);
        e->pixels = scaled;
        e->width = img->width;
        e->height = img->height;
    }
    e->mode = static_cast<int16_t>(Texture_mode_get() & TEXTURE_MODE_ENTRY_MASK);
    glBindTexture(GL_TEXTURE_2D, texture_object(e));
    GLTextureParamsDefault();
    glTexImage2D(GL_TEXTURE_2D, 0, 4, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, e->pixels);
    return 1;
}

void GLTextureRelease(TextureEntry* e)
{
    if (!e || !e->gl_texture)
        return;
    // Unbinding first turns 2D texturing off and clears g_bound, so g_bound never names an entry
    // whose texture is gone.
    if (g_bound == e)
        GLBindTexture(nullptr);
    glDeleteTextures(1, &e->gl_texture);
    // A zero name makes texture_object create a fresh one on the next upload.
    e->gl_texture = 0;
}

int GLTextureBind(TextureEntry* e)
{
    // Every call reloads and resends the image, and the upload result does not change the return
    // value.
    GLTextureUpload(e);
    GLBindTexture(e);
    return 1;
}
