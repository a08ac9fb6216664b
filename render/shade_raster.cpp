/*
 * Scan-converts the projected triangles into an index image. Each triangle, or its fan after
 * near-plane clipping, is filled with edge functions over its clamped pixel box. Screen depth is
 * interpolated and the nearest is kept per pixel in Target, beside the image.
 * Shade_index_image_make projects vertices and sets up triangles first, because drawing reads
 * their projected positions and clip flags. It then draws triangles in rising number, so a strict
 * depth test leaves ties with the lower number.
 */
#include "render/shade_raster.h"

#include "image/image.h"
#include "image/image_file.h"
#include "render/shade_projection.h"
#include "render/shade_scene.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The largest triangle number 24 bits can hold; triangles numbered above it are not drawn.
constexpr uint32_t kMaxNumber = 0xFFFFFF;

struct Point {
    double x, y, z; // pixels, pixels, screen depth
};

struct Target {
    Image* image;
    std::vector<float> depth;
    int width, height;
};

// Twice the signed area of p, q and the point: positive when the point lies left of p to q, that
// is counter-clockwise with y up.
double edge(const Point& p, const Point& q, double x, double y)
{
    return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
}

// With the triangle counter-clockwise (y up): left edges run downward, top
// edges run leftward. A centre exactly on such an edge is inside.
bool top_left(const Point& p, const Point& q)
{
    return q.y < p.y || (q.y == p.y && q.x < p.x);
}

bool inside(double w, const Point& p, const Point& q)
{
    return w > 0 || (w == 0 && top_left(p, q));
}

void triangle_fill(Target* t, Point a, Point b, Point c, uint32_t number)
{
    double area = edge(a, b, c.x, c.y);
    // A zero, NaN or infinite area draws nothing.
    if (!(std::fabs(area) > 0) || !std::isfinite(area))
        return;
    // A clockwise triangle gets b and c swapped, so both faces fill with the same inside test.
    if (area < 0) {
        std::swap(b, c);
        area = -area;
    }
    const double lo_x = std::min({a.x, b.x, c.x}), hi_x = std::max({a.x, b.x, c.x});
    const double lo_y = std::min({a.y, b.y, c.y}), hi_y = std::max({a.y, b.y, c.y});
    // Limited on both sides: a corner far off the picture is no pixel index.
    const int x0 = static_cast<int>(std::clamp(std::ceil(lo_x - 0.5), 0.0, static_cast<double>(t->width)));
    // Pixel x has its centre at x + 0.5: lo_x 2.3 gives x0 = ceil(1.8) = 2, and hi_x 2.4 gives x1
    // = floor(1.9) = 1, so the loop is empty when no centre is covered.
    const int x1 = static_cast<int>(std::clamp(std::floor(hi_x - 0.5), -1.0, t->width - 1.0));
    const int y0 = static_cast<int>(std::clamp(std::ceil(lo_y - 0.5), 0.0, static_cast<double>(t->height)));
    const int y1 = static_cast<int>(std::clamp(std::floor(hi_y - 0.5), -1.0, t->height - 1.0));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // The three weights sum to area, so dividing by it interpolates the vertex depths.
            const double wa = edge(b, c, px, py), wb = edge(c, a, px, py), wc = edge(a, b, px, py);
            if (!inside(wa, b, c) || !inside(wb, c, a) || !inside(wc, a, b))
                continue;
            const float z = static_cast<float>((wa * a.z + wb * b.z + wc * c.z) / area);
            float& nearest = t->depth[static_cast<size_t>(y) * t->width + x];
            // Strictly less: triangles arrive in rising number, so an equal depth keeps the lower
            // number.
            if (z < nearest) {
                nearest = z;
                t->image->pixels[static_cast<size_t>(y) * t->width + x] = number;
            }
        }
}

Point to_pixels(const float* p, int width, int height)
{
    // -1 .. 1 maps to 0 .. width and 0 .. height; y = -1 becomes row 0, the bottom.
    return {(p[0] + 1.0) * 0.5 * width, (p[1] + 1.0) * 0.5 * height, p[2]};
}

// The triangle, or its part in front of the near plane as a fan.
void triangle_draw(Target* t, const ShadeTriangle& tri, const ShadeVertexList* vertices, uint32_t number)
{
    const ShadeVertex* v[3] = {&vertices->items[tri.vertex[0]], &vertices->items[tri.vertex[1]],
                               &vertices->items[tri.vertex[2]]};
    float polygon[4][3];
    int n = 3;
    if (tri.flags & SHADE_TRI_CLIPPED) {
        double depth[3];
        for (int i = 0; i < 3; ++i)
            depth[i] = Shade_camera_depth(v[i]->position);
        // n is 0, 3 or 4; with 0 the fan loop below draws nothing.
        n = Shade_triangle_near_clip(v, depth, Shade_scene.camera.near_plane, polygon);
    } else {
        for (int i = 0; i < 3; ++i)
            std::copy(v[i]->projected, v[i]->projected + 3, polygon[i]);
    }
    for (int k = 1; k + 1 < n; ++k)
        triangle_fill(t, to_pixels(polygon[0], t->width, t->height), to_pixels(polygon[k], t->width, t->height),
                      to_pixels(polygon[k + 1], t->width, t->height), number);
}

} // namespace

Image* Shade_index_image_make(ShadeTriangleList* triangles, ShadeVertexList* vertices, int width, int height)
{
    if (width < 1 || height < 1 || !triangles || !vertices)
        return nullptr;
    Image* image = Image_new();
    if (!image || !Image_size_set(image, width, height)) {
        Image_free(image);
        return nullptr;
    }
    Image_set_flags(image, IMAGE_PPM | IMAGE_PPM_P6);
    Target t{image, {}, width, height};
    // Infinite depth lets any finite depth win first; pixel value 0 means no triangle.
    t.depth.assign(static_cast<size_t>(width) * height, INFINITY);
    std::fill(image->pixels, image->pixels + static_cast<size_t>(width) * height, 0u);
    // Must come before drawing: triangle_draw reads the projected positions and near-plane marks
    // these two calls compute.
    Shade_vertices_project(vertices);
    Shade_triangles_setup(triangles, vertices);
    // Starts at 1, so no triangle writes the value 0 kept for empty pixels.
    for (int k = 1; k < triangles->count && static_cast<uint32_t>(k) <= kMaxNumber; ++k) {
        const ShadeTriangle& tri = triangles->items[k];
        if (tri.flags & (SHADE_TRI_HIDDEN | SHADE_TRI_SHADOW_OBJECT))
            continue;
        triangle_draw(&t, tri, vertices, static_cast<uint32_t>(k));
    }
    return image;
}

Image* Shade_index_buffer_render(cro_object*, GLKamera*, ShadeTriangleList* triangles, ShadeVertexList* vertices)
{
    // root and view are not read; the size comes from the scene's working screen size.
    const int* size = Shade_scene.screen.work_size;
    return Shade_index_image_make(triangles, vertices, size[0], size[1]);
}

int Shade_index_buffer_write(cro_object* root, GLKamera* view, ShadeTriangleList* triangles,
                             ShadeVertexList* vertices, const char* file)
{
    Image* image = Shade_index_buffer_render(root, view, triangles, vertices);
    // 1 only when the image was made, a name was given and the write succeeded.
    const int written = image && file && Image_write(image, file);
    Image_free(image);
    return written ? 1 : 0;
}
