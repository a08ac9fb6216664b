/*
 * Gathers the triangles under a pixel's screen position into the state's hit list, sorts them and
 * blends their shaded colours over the background. Two walks fill the list: one over the engine's
 * whole triangle list from index 1 on, one backwards over the triangles of the screen-grid cell
 * under the pixel. Both go through gather, which tests triangles carrying the given flags against
 * the eye ray in the scene and every other triangle against its projected box and barycentric
 * weights. Combining shades the hits front to back until one lets no light through, then folds the
 * kept layers back to front.
 */
#include "render/shade_transparency.h"

#include "image/image.h"
#include "render/shade_emission.h"
#include "render/shade_grid.h"
#include "render/shade_pixel.h"
#include "render/shade_projection.h"
#include "render/shade_scene.h"
#include "render/shade_state.h"
#include "render/shade_surface.h"
#include "render/shade_texture_eval.h"
#include "runtime/matrix.h"

#include <algorithm>
#include <vector>

namespace {

enum { kHitListStart = 100 };

// Makes the list on first use with room for kHitListStart entries, then resets its count so that
// every walk starts empty; false when it cannot be made, and the walks then report 0 hits.
bool hits_ready(ShadeState* s)
{
    if (!s->hits)
        s->hits = Shade_vertex_order_new(kHitListStart);
    if (!s->hits)
        return false;
    s->hits->count = 0;
    return true;
}

// A triangle cut by the near plane (or behind it): the eye ray against the
// triangle in the scene, its hit's screen depth kept above -1.
bool hit_3d(const ShadeState* s, const ShadeTriangle& t, float* depth)
{
    const ShadeVertex* v = Shade_engine.vertices->items;
    const float* p0 = v[t.vertex[0]].position;
    float e1[3], e2[3];
    V3_sub(e1, v[t.vertex[1]].position, p0);
    V3_sub(e2, v[t.vertex[2]].position, p0);
    double hit[3];
    // Only a positive third component of the hit counts, and NaN fails that test too; the first
    // two components weight e1 and e2 to rebuild the point below.
    if (!Shade_ray_triangle_hit(hit, p0, e1, e2, s->ray_origin, s->view_direction) || !(hit[2] > 0))
        return false;
    float point[3], screen[3];
    for (int a = 0; a < 3; ++a)
        point[a] = static_cast<float>(p0[a] + hit[0] * e1[a] + hit[1] * e2[a]);
    M4_transform_point_project(screen, Shade_scene.view_projection, point);
    *depth = screen[2];
    // The depth is written even when it is -1 or less, but such a point is not a hit.
    return screen[2] > -1.0f;
}

// Any other triangle: the screen position in its projected box and
// triangle, its depth on the plane of its projected vertices.
bool hit_2d(ShadeState* s, const ShadeTriangle& t, float* depth)
{
    const float x = s->screen[0], y = s->screen[1];
    // box[0..1] is the lower corner and box[2..3] the upper one; points on its border pass.
    if (x < t.box[0] || x > t.box[2] || y < t.box[1] || y > t.box[3])
        return false;
    const float* p0 = Shade_engine.vertices->items[t.vertex[0]].projected;
    if (!Shade_proj_entry_barycentric(s, p0, t.edge1, t.edge2, s->screen))
        return false;
    *depth = static_cast<float>(p0[2] + s->hit_weight[0] * t.edge1[2] + s->hit_weight[1] * t.edge2[2]);
    return true;
}

// Adds triangle k when the ray meets it; false when the list cannot grow.
bool gather(ShadeState* s, int k, uint16_t in_3d)
{
    const ShadeTriangle& t = Shade_engine.triangles->items[k];
    // Returning true skips the shadow-only triangle but lets the walk go on.
    if (t.flags & SHADE_TRI_SHADOW_OBJECT)
        return true;
    float depth;
    const bool hit = (t.flags & in_3d) ? hit_3d(s, t, &depth) : hit_2d(s, t, &depth);
    // A miss counts as success; only a push that cannot grow the list stops the walk.
    return !hit || Shade_hit_list_push(s->hits, k, depth);
}

bool keeps_alpha()
{
    return (Shade_engine.output_kind & (IMAGE_SGI | IMAGE_CAZ | IMAGE_CAZN)) != 0;
}

struct Layer {
    float colour[3];
    float transparency[3];
};

// Shades the hits from `first` on, as far as light gets through, and folds
// them back to front over colour. Iterative: a pixel may lie behind
// thousands of transparent triangles.
void combine(ShadeState* s, int first, float* colour, bool alpha_kept)
{
    const ShadeVertexOrder* hits = s->hits;
    const uint32_t mode = static_cast<uint32_t>(Shade_scene.options.transp_mode);
    std::vector<Layer> layers;
    for (int i = first; i < hits->count; ++i) {
        // The transparent flag is cleared before shading so that each hit's own shading decides
        // whether light passes it.
        Shade_state_triangle_set(s, hits->items[i].index);
        s->flags &= ~SHADE_STATE_TRANSPARENT;
        Shade_surface_shade(s);
        // Only when combining starts at hit 0 does the nearest hit lower the state's depth and set
        // its focus.
        if (i == 0) {
            s->depth = std::min(s->depth, Shade_depth_of_point(s->point));
            if (Shade_scene.focus.on)
                s->focus = Shade_focus_value(s->point);
        }
        Layer layer;
        std::copy(s->colour, s->colour + 3, layer.colour);
        std::copy(s->transparency, s->transparency + 3, layer.transparency);
        layers.push_back(layer);
        // The hit that stops light is still pushed before the break, so it is the back layer of
        // the fold.
        const bool through = (s->flags & SHADE_STATE_TRANSPARENT) || (s->surface->flags & mode & SHADE_SURFACE_TRANSP);
        if (!through)
            break;
    }
    for (int k = static_cast<int>(layers.size()) - 1; k >= 0; --k) {
        const Layer& l = layers[static_cast<size_t>(k)];
        const float* t = l.transparency;
        const float mean = (t[0] + t[1] + t[2]) / 3.0f;
        // The alpha case applies only when the kept layers reach the last hit of the list: its
        // colour replaces the background and its mean transparency becomes the alpha.
        if (alpha_kept && first + k == hits->count - 1) {
            std::copy(l.colour, l.colour + 3, colour);
            colour[3] = mean;
        } else {
            // Example with transparency 0.25 in a channel: the result is 0.75 of the layer's
            // colour plus 0.25 of what lies behind it, and alpha is multiplied by the mean
            // transparency.
            for (int i = 0; i < 3; ++i)
                colour[i] = (1.0f - t[i]) * l.colour[i] + t[i] * colour[i];
            colour[3] = mean * colour[3];
        }
    }
}

} // namespace

int Shade_transparency_walk(ShadeState* s)
{
    if (!hits_ready(s))
        return 0;
    const ShadeTriangleList* triangles = Shade_engine.triangles;
    // Triangle 0 is never gathered; a failed push stops the walk and keeps the hits found so far.
    for (int k = 1; triangles && k < triangles->count; ++k)
        if (!gather(s, k, SHADE_TRI_HIDDEN | SHADE_TRI_CLIPPED))
            break;
    return s->hits->count;
}

int Shade_transparency_walk_grid(ShadeState* s)
{
    if (!hits_ready(s))
        return 0;
    const ShadeGrid* grid = Shade_scene.screen.grid;
    const ShadeIndexList* cell =
        grid ? Shade_grid_cell(grid, static_cast<int>(s->pixel[0]), static_cast<int>(s->pixel[1])) : nullptr;
    // Only the clipped flag selects the 3D test here, whereas the full walk also sends hidden
    // triangles there.
    for (int k = cell ? cell->count - 1 : -1; k >= 0; --k)
        if (!gather(s, cell->items[k], SHADE_TRI_CLIPPED))
            break;
    return s->hits->count;
}

int Shade_transparency_combine(ShadeState* s)
{
    float colour[4];
    Shade_background_color(colour, s->screen[0], s->screen[1], s);
    // When there are no hits, the background with alpha 1 is the result.
    colour[3] = 1.0f;
    Shade_vertex_order_sort(s->hits);
    if (s->hits && s->hits->count > 0) {
        // The inverse form never hands the farthest hit to the alpha channel, whatever the output
        // kind.
        if (Shade_scene.options.invtransp)
            Shade_transparency_combine_inverse(s, 0, colour);
        else
            Shade_transparency_combine_front(s, 0, colour);
    }
    std::copy(colour, colour + 4, s->colour);
    return 1;
}

void Shade_transparency_combine_front(ShadeState* s, int first, float* colour)
{
    combine(s, first, colour, keeps_alpha());
}

void Shade_transparency_combine_inverse(ShadeState* s, int first, float* colour)
{
    combine(s, first, colour, false);
}
