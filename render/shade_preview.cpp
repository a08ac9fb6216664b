/*
 * Draws renderer triangles into the current OpenGL context in the style set by the global drawing
 * flags, and lays the depth-of-field focal plane over the picture. Both public triangle entry
 * points gather their corner pointers into arrays and share one drawing routine. That routine
 * picks a face mode (flat first, then smooth, then mask), then adds edges and vertex dots with
 * lighting off. The triangle-list entry only selects the "Default" material and counts triangles.
 * The focal-plane quad is built from the scene's focus settings and sent through the same triangle
 * routine with blending on, so the drawing flags shape it too.
 */
#include "render/shade_preview.h"

#include "render/shade_scene.h"
#include "runtime/display_material.h"
#include "runtime/draw_counter.h"
#include "runtime/gfx.h"
#include "runtime/gl_material.h"
#include "runtime/gl_texture.h"

#include <GL/gl.h>

namespace {

// Fixed RGBA bytes: the first colours unlit edges and mask-mode faces, the second colours vertex
// dots.
constexpr GLubyte kEdgeColour[4] = {170, 255, 170, 170};
constexpr GLubyte kVertexColour[4] = {255, 170, 204, 255};

enum : int {
    DRAW_POINTS = 0x1,
    DRAW_EDGES = 0x2,
    DRAW_FACES = 0x4,
    DRAW_MASK = 0x80,
    DRAW_FLAT = 0x100,
    DRAW_SMOOTH = 0x200,
};

// Lighting off for what is drawn in a fixed colour, and back on after.
class Unlit {
public:
    // Remembers whether lighting was on, so the destructor restores exactly that state; copying is
    // deleted so the restore happens once.
    Unlit() : lit_(glIsEnabled(GL_LIGHTING)) { glDisable(GL_LIGHTING); }
    ~Unlit()
    {
        if (lit_)
            glEnable(GL_LIGHTING);
    }
    Unlit(const Unlit&) = delete;
    Unlit& operator=(const Unlit&) = delete;

private:
    GLboolean lit_;
};

// Leaves the GL colour unchanged when no material is current.
void material_colour()
{
    if (const MaterialEntry* m = Material_current())
        glColor4ubv(m->rgba);
}

// The corners with their normals and, when given, texture coordinates.
void corners(GLenum mode, const float* const* p, const float* const* n, const float* const* t)
{
    glBegin(mode);
    for (int i = 0; i < 3; ++i) {
        // A null normal leaves OpenGL's current normal in force, so a normal given only at the
        // first corner applies to all three corners.
        if (n[i])
            glNormal3fv(n[i]);
        if (t)
            glTexCoord2fv(t[i]);
        glVertex3fv(p[i]);
    }
    glEnd();
}

void triangle_out(const float* const* p, const float* const* normals, const float* const* t)
{
    const int flags = GFX_flags_get();
    // Textured faces go out as a three-corner GL_POLYGON, untextured ones as GL_TRIANGLES.
    const GLenum fill = t ? GL_POLYGON : GL_TRIANGLES;
    if (flags & DRAW_FACES) {
        // When several bits are set, flat wins over smooth and smooth over mask; with DRAW_FACES
        // but none of the three, no face is drawn.
        if (flags & DRAW_FLAT) {
            // Only the face normal is sent; the other two corners keep it as the current normal.
            const float* flat[3] = {normals[0], nullptr, nullptr};
            material_colour();
            corners(fill, p, flat, t);
        } else if (flags & DRAW_SMOOTH) {
            corners(fill, p, normals, t);
        } else if (flags & DRAW_MASK) {
            // Only mask-mode faces add to the counter here.
            ++DrawTriangleCount;
            Unlit unlit;
            const float* none[3] = {nullptr, nullptr, nullptr};
            glColor4ubv(kEdgeColour);
            corners(GL_TRIANGLES, p, none, nullptr);
        }
    }
    if (flags & (DRAW_EDGES | DRAW_POINTS)) {
        Unlit unlit;
        if (flags & DRAW_EDGES) {
            glLineWidth(1.0f);
            glColor4ubv(kEdgeColour);
            if (t) {
                glBegin(GL_LINE_LOOP);
                for (int i = 0; i < 3; ++i)
                    glVertex3fv(p[i]);
                glEnd();
            } else {
                // Untextured edges go out as three separate two-point strips, textured ones as one
                // closed loop.
                for (int i = 0; i < 3; ++i) {
                    glBegin(GL_LINE_STRIP);
                    glVertex3fv(p[i]);
                    glVertex3fv(p[(i + 1) % 3]);
                    glEnd();
                }
            }
        }
        if (flags & DRAW_POINTS) {
            // A vertex is a square dot as wide as the marker lines were meant to be.
            glPointSize(7.0f);
            glColor4ubv(kVertexColour);
            glBegin(GL_POINTS);
            for (int i = 0; i < 3; ++i)
                glVertex3fv(p[i]);
            glEnd();
            // The point size goes back to 1 so later point drawing is not enlarged.
            glPointSize(1.0f);
        }
    }
}

} // namespace

void GLTriangleOut(GLKamera*, const float* p0, const float* p1, const float* p2, const float* n0, const float* n1,
                   const float* n2)
{
    const float* p[3] = {p0, p1, p2};
    const float* n[3] = {n0, n1, n2};
    triangle_out(p, n, nullptr);
}

void GLTriangleOutTextured(GLKamera*, const float* p0, const float* p1, const float* p2, const float* n0,
                           const float* n1, const float* n2, const float* t0, const float* t1, const float* t2)
{
    const float* p[3] = {p0, p1, p2};
    const float* n[3] = {n0, n1, n2};
    const float* t[3] = {t0, t1, t2};
    triangle_out(p, n, t);
}

void Shade_gl_triangles_draw(GLKamera* view, cro_object* object)
{
    // The drawing flags are one word for every object and view.
    Shade_gl_triangles_draw_list(view, object, Shade_scene.triangles, Shade_scene.vertices);
}

void Shade_gl_triangles_draw_list(GLKamera*, cro_object*, ShadeTriangleList* triangles, ShadeVertexList* vertices)
{
    if (!triangles || !vertices)
        return;
    Material_select("Default");
    GLUseMaterial(Material_current());
    DrawTriangleCount = 0;
    // Slot 0 is not counted: a list with count 5 gives 4, and counts of 0 or 1 give 0.
    for (int i = 1; i < triangles->count; ++i)
        ++DrawTriangleCount;
}

void Shade_gl_depth_of_field_quad(GLKamera* view, int display_flags)
{
    const ShadeFocus& f = Shade_scene.focus;
    // A zero focus distance means there is no focal plane to draw.
    if (f.distance == 0.0f)
        return;
    float corner[4][3];
    const float sign[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    // Each corner lies at y = distance, offset by ±10000 along both focal axes; corner 0 is the
    // point at y = distance minus 10000 times (axis1 + axis2), so the square is 20000 wide.
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 3; ++i)
            corner[c][i] = (i == 1 ? f.distance : 0.0f) + 10000.0f * (sign[c][0] * f.axis1[i] + sign[c][1] * f.axis2[i]);
    glMatrixMode(GL_MODELVIEW);
    // The quad's corners are taken through the scene's view matrix on top of the current
    // modelview; the pop below restores it.
    glPushMatrix();
    glMultMatrixf(Shade_scene.view_matrix);
    Material_select("DepthOfField");
    GLUseMaterial(Material_current());
    GLBindTexture(nullptr);
    if (display_flags & 1)
        glReadBuffer(GL_BACK);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Triangles 0-1-2 and 0-2-3 cover the square and pass through the drawing flags like any other
    // triangle.
    GLTriangleOut(view, corner[0], corner[1], corner[2], f.normal, f.normal, f.normal);
    GLTriangleOut(view, corner[0], corner[2], corner[3], f.normal, f.normal, f.normal);
    glDisable(GL_BLEND);
    // The blend function returns to GL_ONE, GL_ZERO, under which plain drawing replaces pixels.
    glBlendFunc(GL_ONE, GL_ZERO);
    glPopMatrix();
}
