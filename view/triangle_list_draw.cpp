/*
 * Draws the transparency triangle list with immediate-mode OpenGL, from the highest sorted index
 * down to 0. The material changes only when a record's material pointer differs from the last one
 * used. The texture is rebound only when the image name text changes, so runs of records that
 * share them cost no state changes. A record's placement matrix is pushed around that record's own
 * drawing only.
 */
#include "view/triangle_list_draw.h"

#include "geometry/triangle_list.h"

#include "runtime/display_material.h"
#include "runtime/gfx.h"
#include "runtime/gl_material.h"
#include "runtime/gl_texture.h"
#include "runtime/texture_cache.h"
#include "view/view_record.h"

#include <GL/gl.h>

#include <cstring>

namespace {

constexpr GLubyte kEdgeColour[4] = {170, 255, 170, 170};
constexpr GLubyte kMaskColour[4] = {170, 255, 170, 170};

// Names match when they are the same pointer, which covers two nulls, or when both are non-null
// with equal text. A null never matches a named image.
bool same_name(const char* a, const char* b)
{
    return a == b || (a && b && std::strcmp(a, b) == 0);
}

const float* corner_normal(const TriangleRecord& r, const TubePoint* p, int flags)
{
    // A point marked flat keeps the record's face normal even in smooth mode.
    if ((flags & VIEW_SHADE_SMOOTH) && !(p->shade_flags & TUBE_POINT_FLAT))
        return p->normal;
    return r.entry->normal;
}

// V, B, A: the order the rings' triangles are drawn in.
void corners_out(const TriangleRecord& r, int flags, bool textured)
{
    const TubePoint* pts[3] = {r.vertex, r.entry->c, r.entry->b};
    const int coord[3] = {0, 2, 1};
    for (int c = 0; c < 3; ++c) {
        glNormal3fv(corner_normal(r, pts[c], flags));
        if (textured)
            glTexCoord2fv(r.tex_coords[coord[c]]);
        glVertex3fv(pts[c]->world);
    }
}

void edges_out(const TriangleRecord& r, GLenum mode)
{
    glDisable(GL_LIGHTING);
    glColor4ubv(kEdgeColour);
    glBegin(mode);
    glVertex3fv(r.vertex->world);
    glVertex3fv(r.entry->c->world);
    glVertex3fv(r.entry->b->world);
    // The strip repeats the first vertex to close the outline; a loop closes itself.
    if (mode == GL_LINE_STRIP)
        glVertex3fv(r.vertex->world);
    glEnd();
    glEnable(GL_LIGHTING);
}

} // namespace

void TriangleListDraw(cro_object*)
{
    const TriangleList* list = TriangleListGet();
    if (!list)
        return;
    const int flags = GFX_flags_get();
    MaterialEntry* material = nullptr;
    const char* image = nullptr;
    bool have_texture = false;
    bool first = true;
    for (int k = list->count - 1; k >= 0; --k) {
        const TriangleRecord& r = *TriangleListSorted(k);
        if (r.material && r.material != material) {
            material = r.material;
            GLUseMaterial(material);
        }
        // first forces a texture decision on the first record, since a null image name would
        // otherwise match the starting null and leave the binding as found.
        if (first || !same_name(r.image_name, image)) {
            first = false;
            image = r.image_name;
            // Without a name, a non-negative select result and a current texture, the binding is
            // cleared with null.
            have_texture = image && Texture_select(r.texture_name, image) >= 0 && Texture_current();
            GLBindTexture(have_texture ? Texture_current() : nullptr);
        }
        if (r.placement) {
            glPushMatrix();
            glMultMatrixf(r.placement);
        }
        const bool flat = flags & VIEW_SHADE_FLAT;
        if (flags & VIEW_SHOW_FACES) {
            if (!have_texture && (flags & VIEW_MASK_MODE)) {
                glColor4ubv(kMaskColour);
            } else if (flat && material) {
                glColor4ubv(material->rgba);
            }
            glBegin(have_texture ? GL_POLYGON : GL_TRIANGLES);
            corners_out(r, flags, have_texture);
            glEnd();
        }
        if (flags & VIEW_SHOW_EDGES)
            edges_out(r, have_texture ? GL_LINE_LOOP : GL_LINE_STRIP);
        if (r.placement)
            glPopMatrix();
    }
}
