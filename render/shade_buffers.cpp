/*
 * Renders a light's shadow or luminance buffer by sampling a grid over the bounding box of the
 * light's projected scene and asking the projection code for the nearest hit at each cell centre.
 * A single path, buffer_make, serves both kinds: BufferKind picks the messages, image flags and
 * file extension, and the shadow kind stops after storing the depth. The file drivers first
 * prepare the engine: textures, light names, a triangle check and the projections. They then walk
 * the scene lights followed by the default lights, stopping at the first light that fails. The
 * by-name lookups share that walk and take the first matching light.
 */
#include "render/shade_buffers.h"

#include "image/image.h"
#include "image/image_file.h"
#include "render/shade_light.h"
#include "render/shade_projection.h"
#include "render/shade_scene.h"
#include "render/shade_state.h"
#include "render/shade_texture_eval.h"
#include "report/report.h"
#include "runtime/matrix.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Depths above this count as hits. When no triangle blocks, the projection answers a lower value,
// and in a luminance buffer such a pixel goes black with a zero normal.
constexpr float kHitFloor = -1e19f;

enum class Buffer { Luminance, Shadow };

// Per-kind constants: printf formats for the progress and failure messages, the flags handed to
// Image_set_flags, and the extension buffer_write uses.
struct BufferKind {
    const char* processing; // "Processing ... for Light %s\n"
    unsigned image_kind;
    const char* extension;
    const char* failing; // "Processing ... %s fails !!!\n"
};

// Both records are function statics, so the returned reference stays valid for the life of the
// program.
const BufferKind& kind_of(Buffer b)
{
    static const BufferKind luminance = {"Processing Luminance Buffer for Light %s\n", IMAGE_CAZN, "cazn",
                                         "Processing Lum Buffer %s fails !!!\n"};
    static const BufferKind shadow = {"Processing Shadow Buffer for Light %s\n", IMAGE_ZBF, "zbf",
                                      "Processing Shadow Buffer %s fails !!!\n"};
    return b == Buffer::Luminance ? luminance : shadow;
}

// A null name reads as empty, which buffer_write treats as a light to skip.
const char* name_of(const ShadeLight* light)
{
    return light->name ? light->name : "";
}

// The colour and light-space normal of the hit triangle at its hit weights.
void luminance_pixel(Image* image, int i, int j, ShadeState* state, const ShadeLight* light, int triangle)
{
    // Loads the triangle's surface, texture and hit weights into the state; the colour starts as
    // the surface's diffuse, or black when there is no surface.
    Shade_state_triangle_set(state, triangle);
    float c[3] = {0, 0, 0};
    if (state->surface)
        std::memcpy(c, state->surface->diffuse, sizeof c);
    // Texturing needs the hit point and UV. The two stored weights and their complement are the
    // three vertex weights, e.g. 0.2 and 0.3 give 0.5 for the third vertex.
    if (state->texture) {
        const double w1 = state->hit_weight[0], w2 = state->hit_weight[1];
        Shade_state_point_set(state, w1, w2);
        Shade_state_uv_set(state, w1, w2, 1.0 - w1 - w2);
        Shade_textures_apply(state, state->texture, SHADE_TEX_DIFFUSE, c);
    }
    int rgb[3];
    // Each channel is clamped to [0,1] and scaled to 0..255 with truncation: 0.5 gives 127, 1.7
    // gives 255 and a negative value gives 0.
    for (int k = 0; k < 3; ++k)
        rgb[k] = static_cast<int>(255.0f * (c[k] > 0.0f ? std::min(c[k], 1.0f) : 0.0f)); // NaN gives 0
    Image_pixel_set(image, i, j, rgb[0], rgb[1], rgb[2]);
    float n[3];
    // The face normal is taken into light space and negated when its z is positive, so every
    // stored normal has z <= 0 whichever way the triangle faces.
    M4_transform_vector_to(n, light->matrix, state->face_normal);
    if (n[2] > 0)
        for (float& v : n)
            v = -v;
    Image_normal_set(image, i, j, n);
}

// Needs a shading state and creates the parallel states when none exist yet. A zero width or
// height falls back to the light's lum_size or shadow_size pair for that kind.
Image* buffer_make(ShadeLight* light, int width, int height, Buffer b)
{
    const BufferKind& k = kind_of(b);
    Report_out(k.processing, name_of(light));
    ShadeState* state = Shade_state_first();
    if (!state && Shade_parallel_setup())
        state = Shade_state_first();
    const int* size = b == Buffer::Luminance ? light->lum_size : light->shadow_size;
    if (width == 0)
        width = size[0];
    if (height == 0)
        height = size[1];
    Image* image = Image_new();
    if (!image || !state) {
        Report_out("Image_new() fails !!!\n");
        Image_free(image);
        return nullptr;
    }
    Image_set_flags(image, k.image_kind);
    if (!Image_size_set(image, width, height)) {
        Report_out("Image_size_set( %d, %d ) fails !!!\n", width, height);
        Image_free(image);
        return nullptr;
    }
    float lo[3], hi[3];
    // The grid spans the x-y extent of the light's projected scene; without a box there is nothing
    // to sample, and the image is released.
    if (!Shade_proj_list_bounding_box(light->projection, lo, hi)) {
        Report_out("Image_bounding_box_get() fails !!!\n");
        Image_free(image);
        return nullptr;
    }
    Image_bounding_box_set(image, lo, hi);
    const float origin[3] = {0, 0, 0};
    Image_origin_set(image, origin);
    const float none[3] = {0, 0, 0};
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            // Samples at cell centres: with width 4 and x from 0 to 8, column 0 samples x=1 and
            // column 3 samples x=7.
            const float x = lo[0] + (i + 0.5f) / width * (hi[0] - lo[0]);
            const float y = lo[1] + (j + 0.5f) / height * (hi[1] - lo[1]);
            // Shade_proj_nearest_hit writes the hit triangle here and returns the depth value,
            // which both kinds store.
            int triangle = 0;
            const float depth = Shade_proj_nearest_hit(state, light, x, y, &triangle);
            Image_depth_set(image, i, j, depth);
            // A shadow buffer keeps only depths; colour, normal and alpha are written for
            // luminance buffers alone.
            if (b == Buffer::Shadow)
                continue;
            if (depth > kHitFloor) {
                luminance_pixel(image, i, j, state, light, triangle);
            } else {
                Image_pixel_set(image, i, j, 0, 0, 0);
                Image_normal_set(image, i, j, none);
            }
            // Every luminance pixel is opaque, hit or not.
            Image_alpha_set(image, i, j, 1.0);
        }
    return image;
}

// A light's name as a file name in the directory: a name that would leave
// it (a '/', "." or "..") is no file name.
bool file_name_of(const ShadeLight* light, const char* directory, const char* extension, std::string* path)
{
    const std::string name = name_of(light);
    if (name.find('/') != std::string::npos || name == "." || name == "..") {
        Report_out("light name '%s' is no file name !!!\n", name.c_str());
        return false;
    }
    *path = std::string(directory ? directory : ".") + "/" + name + "." + extension;
    // With light "sun", directory "out" and extension "zbf" the path is "out/sun.zbf"; a null
    // directory gives "./sun.zbf".
    return true;
}

// Lights lacking the shadow or the directional flag, or lacking a name, are skipped with 1, and an
// unusable name answers 0. A buffer that cannot be made is reported but still answers 1, so the
// driver goes on; only a failed Image_write or a bad name stops it.
int buffer_write(ShadeLight* light, const char* directory, int width, int height, Buffer b)
{
    if (!(light->flags & SHADE_LIGHT_SHADOWS) || !(light->flags & SHADE_LIGHT_DIRECTIONAL) || !*name_of(light))
        return 1;
    const BufferKind& k = kind_of(b);
    std::string path;
    if (!file_name_of(light, directory, k.extension, &path))
        return 0;
    Image* image = buffer_make(light, width, height, b);
    if (!image) {
        Report_out(k.failing, path.c_str());
        return 1;
    }
    Report_out("writing '%s'\n", path.c_str());
    const int written = Image_write(image, path.c_str());
    Image_free(image);
    return written ? 1 : 0;
}

// Visits the scene lights, then the default lights; either list may be null. Returns the first
// light for which fn is true, or null when there is none.
template <typename Fn>
ShadeLight* each_light_until(Fn&& fn)
{
    for (ShadeLightList* lights : {Shade_scene.lights, Shade_scene.deflights})
        for (int i = 0; lights && i < lights->count; ++i)
            if (fn(&lights->items[i]))
                return &lights->items[i];
    return nullptr;
}

ShadeLight* light_named(const char* name)
{
    // A null name matches nothing, and unnamed lights never match.
    return each_light_until([name](ShadeLight* l) { return name && l->name && std::strcmp(l->name, name) == 0; });
}

// Textures prepared, light names resolved, triangles checked, the scene
// projected into the screen and every light's space.
bool engine_prepare()
{
    // The triangles are checked against the vertices before anything is set or projected, and a
    // failed check stops the preparation so no buffer is written.
    Shade_textures_prepare();
    Shade_surfaces_resolve_lights();
    ShadeTriangleList* triangles = Shade_scene.triangles;
    ShadeVertexList* vertices = Shade_scene.vertices;
    if (!Shade_triangles_check(triangles, vertices))
        return false;
    Shade_engine_arrays_set(triangles, vertices);
    Shade_vertices_project(vertices);
    Shade_triangles_setup(triangles, vertices);
    Shade_lights_project(triangles, vertices);
    return true;
}

int buffers_write(const char* directory, int width, int height, Buffer b)
{
    // When setup_mark is -1, Shade_parallel_setup runs first, and its failure ends the call with
    // 0.
    if (Shade_engine.setup_mark == -1 && !Shade_parallel_setup())
        return 0;
    if (!engine_prepare())
        return 0;
    // Stops at the first light whose write answers 0; finding such a light makes the whole call
    // answer 0.
    return each_light_until([&](ShadeLight* l) { return !buffer_write(l, directory, width, height, b); }) ? 0 : 1;
}

// Runs no parallel setup of its own; buffer_make does that when no state exists yet.
Image* buffer_by_name(const char* name, int width, int height, Buffer b)
{
    if (!engine_prepare())
        return nullptr;
    ShadeLight* light = light_named(name);
    return light ? buffer_make(light, width, height, b) : nullptr;
}

} // namespace

Image* Shade_lum_buffer_make(ShadeLight* light, int width, int height)
{
    return buffer_make(light, width, height, Buffer::Luminance);
}

Image* Shade_shadow_buffer_make(ShadeLight* light, int width, int height)
{
    return buffer_make(light, width, height, Buffer::Shadow);
}

int Shade_lum_buffer_write(ShadeLight* light, const char* directory, int width, int height)
{
    return buffer_write(light, directory, width, height, Buffer::Luminance);
}

int Shade_shadow_buffer_write(ShadeLight* light, const char* directory, int width, int height)
{
    return buffer_write(light, directory, width, height, Buffer::Shadow);
}

int Shade_lum_buffers_write(void*, const char* directory, int width, int height)
{
    return buffers_write(directory, width, height, Buffer::Luminance);
}

int Shade_shadow_buffers_write(void*, const char* directory, int width, int height)
{
    return buffers_write(directory, width, height, Buffer::Shadow);
}

Image* Shade_lum_buffer_make_by_name(void*, const char* light_name, int width, int height)
{
    return buffer_by_name(light_name, width, height, Buffer::Luminance);
}

Image* Shade_shadow_buffer_make_by_name(void*, const char* light_name, int width, int height)
{
    return buffer_by_name(light_name, width, height, Buffer::Shadow);
}

// The outcome of Shade_light_lumbuffer_add is not checked, so a found light always answers 1; the
// shadow variant passes on its add's answer.
int Shade_lum_buffer_file_add_by_name(const char* light_name, const char* file)
{
    ShadeLight* light = light_named(light_name);
    if (!light)
        return 0;
    Shade_light_lumbuffer_add(light, file);
    return 1;
}

int Shade_shadow_buffer_file_add_by_name(const char* light_name, const char* file)
{
    ShadeLight* light = light_named(light_name);
    return light ? Shade_light_shadowbuffer_add(light, file) : 0;
}
