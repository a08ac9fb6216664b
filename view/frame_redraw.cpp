/*
 * Draws one frame of a GLKamera view and decides when frames are drawn. ViewRedraw clears the
 * buffers, sets the lights and the projection stack, draws the pivot axes, axis-lock circles and
 * grids, then hands the object tree to DrawViewPass in one pass or two (opaque, then blended).
 * After that, skeleton_pass and gizmo_pass walk the tree again with world matrices built by
 * walk_world, the overlay hook runs, the buffers swap and the request bits are cleared.
 * ViewUpdate, ViewPaint and KameraRedraw route redraw requests into ViewRedraw. Labels use the
 * font display lists whose base GLFontBaseSet stores.
 */
#include "view/frame_redraw.h"

#include "runtime/attractor.h"
#include "runtime/formula.h"
#include "runtime/gl_texture.h"
#include "runtime/matrix.h"
#include "runtime/meta_mesh.h"
#include "runtime/placement.h"
#include "runtime/point_list.h"
#include "runtime/scene_registry.h"
#include "view/draw_tree.h"
#include "view/gl_lights.h"
#include "view/sylv_window.h"
#include "geometry/triangle_list.h"
#include "view/view_bridge.h"
#include "view/view_projection.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <vector>

// RGB float colours of the axes and lock circles; in skeleton frames the X axis uses the frame
// colour instead.
const float VIEW_AXIS_X_COLOUR[3] = {0.0f, 0.4f, 1.0f};
const float VIEW_AXIS_Y_COLOUR[3] = {1.0f, 0.2f, 0.2f};
const float VIEW_AXIS_Z_COLOUR[3] = {1.0f, 1.0f, 0.0f};
const float VIEW_FRAME_X_COLOUR[3] = {0.2f, 1.0f, 0.2f};
const uint8_t VIEW_GRID_COLOUR[4] = {128, 255, 128, 255};

namespace {

// RGBA byte colours of skeleton lines, path segments, path points and attractor spheres.
constexpr uint8_t kSkeletonColour[4] = {255, 170, 119, 255};
constexpr uint8_t kPathLineColour[4] = {68, 255, 85, 255};
constexpr uint8_t kPathPointColour[4] = {255, 204, 170, 255};
constexpr uint8_t kAttractorColour[4] = {255, 1, 1, 255};

// The view last passed to ViewUpdate, stored before the readiness check, so ViewUpdatingView
// returns it even when that update drew nothing.
GLKamera* g_updating_view = nullptr;
int g_font_base = 0;

// Switches lighting off for line work and back on when it was on.
class LightingOff {
public:
    // The state is read before lighting is disabled, so a nested guard sees lighting already off
    // and leaves it off; only the outermost guard switches it back on.
    LightingOff() : was_on_(glIsEnabled(GL_LIGHTING))
    {
        glDisable(GL_LIGHTING);
    }
    ~LightingOff()
    {
        if (was_on_)
            glEnable(GL_LIGHTING);
    }

private:
    GLboolean was_on_;
};

// A 24-vertex loop of radius r in the z = 0 plane, starting at (0, r); 24 steps of 0.2617994 rad
// add up to about 6.2832, one full turn.
void axis_lock_circle(double width, double r, const float* colour)
{
    LightingOff off;
    glLineWidth(static_cast<GLfloat>(width));
    glColor3fv(colour);
    glBegin(GL_LINE_LOOP);
    for (int k = 0; k < 24; ++k) {
        const double t = k * 0.2617994;
        glVertex3d(r * std::sin(t), r * std::cos(t), 0.0);
    }
    glEnd();
}

// Six rings at t = kπ/7 for each of the three axes; ring k has radius r·sin t and lies at −r·cos t
// along its axis (k = 1: radius about 0.43r at −0.90r). Each ring is drawn as 12 separate 30°
// two-point strips.
void wire_sphere(const uint8_t* colour, double r)
{
    LightingOff off;
    glLineWidth(2);
    glColor4ubv(colour);
    for (int k = 1; k <= 6; ++k) {
        const double t = k * M_PI / 7;
        const double ring = r * std::sin(t), d = -r * std::cos(t);
        for (int axis = 0; axis < 3; ++axis) {
            for (int s = 0; s < 12; ++s) {
                glBegin(GL_LINE_STRIP);
                for (int e = 0; e < 2; ++e) {
                    const double a = (s + e) * M_PI / 6;
                    double p[3];
                    p[axis] = d;
                    p[(axis + 1) % 3] = ring * std::sin(a);
                    p[(axis + 2) % 3] = ring * std::cos(a);
                    glVertex3dv(p);
                }
                glEnd();
            }
        }
    }
}

// A cone of 13 lines from the apex (0, 0, 0.5) to a rim of radius r at z = −0.5 (the first and
// last lines coincide), then four loops that shrink from r to r/4 as z rises from −0.5 to 0.25.
void lamp_gizmo(const uint8_t* colour, double r)
{
    LightingOff off;
    glLineWidth(2);
    glColor4ubv(colour);
    glBegin(GL_LINES);
    for (int k = 0; k <= 12; ++k) {
        const double a = k * M_PI / 6;
        glVertex3d(0, 0, 0.5);
        glVertex3d(r * std::sin(a), r * std::cos(a), -0.5);
    }
    glEnd();
    const double z[4] = {-0.5, -0.25, 0, 0.25};
    const double scale[4] = {1, 0.75, 0.5, 0.25};
    for (int i = 0; i < 4; ++i) {
        glBegin(GL_LINE_LOOP);
        for (int k = 1; k <= 12; ++k) {
            const double a = k * M_PI / 6;
            glVertex3d(r * scale[i] * std::sin(a), r * scale[i] * std::cos(a), z[i]);
        }
        glEnd();
    }
}

// Walks the tree with world matrices: fn(object, world, parent world).
template <typename Fn>
void walk_world(cro_object* root, Fn&& fn)
{
    // The stack follows the traversal depth: identity at the bottom, each world matrix is the top
    // times the object's own matrix and is pushed on entry and popped on leave. So fn's parent
    // argument is the enclosing object's world matrix, or identity at the root.
    std::vector<std::vector<float>> stack;
    std::vector<float> identity(M4_identity, M4_identity + 16);
    stack.push_back(identity);
    cro_walk(
        root,
        [&](cro_object* o) {
            std::vector<float> world(16);
            M4_mult(world.data(), stack.back().data(), o->matrix);
            fn(o, world.data(), stack.back().data());
            stack.push_back(std::move(world));
            return true;
        },
        [&](cro_object*) { stack.pop_back(); });
}

void dot(const float* p)
{
    // A zero-length strip from p to itself, 8 pixels wide, marks the point; the width stays at 8,
    // so callers reset it afterwards.
    glLineWidth(8);
    glColor4ubv(kPathPointColour);
    glBegin(GL_LINE_STRIP);
    glVertex3fv(p);
    glVertex3fv(p);
    glEnd();
}

// Lines run from the parent's origin (world elements 12–14) to each object's origin. Frames are
// drawn in the object's world space, with each axis scaled by 1.5 over the length of the matching
// column of the parent matrix, or by 1.5 when that length is 0.
void skeleton_pass(cro_object* root, uint32_t flags)
{
    LightingOff off;
    walk_world(root, [flags](cro_object* o, const float* world, const float* parent) {
        glLineWidth(1);
        glColor4ubv(kSkeletonColour);
        glBegin(GL_LINE_STRIP);
        glVertex3fv(parent + 12);
        glVertex3fv(world + 12);
        glEnd();
        if (flags & VIEW_SHOW_FRAMES) {
            glPushMatrix();
            glMultMatrixf(world);
            float s[3];
            for (int i = 0; i < 3; ++i) {
                const double len = V3_length(parent + 4 * i);
                s[i] = static_cast<float>(len > 0 ? 1.5 / len : 1.5);
            }
            glScalef(s[0], s[1], s[2]);
            DrawAxes(1, 1, VIEW_FRAME_X_COLOUR, VIEW_AXIS_Y_COLOUR, VIEW_AXIS_Z_COLOUR);
            glPopMatrix();
        }
        // Path data is read only from objects whose kind has the CRO_KIND_CM bit.
        CM_ext* cm = (o->kind & CRO_KIND_CM) ? CM_get(o) : nullptr;
        if ((flags & VIEW_SHOW_PATHS) && cm && cm->path1.source.count > 0) {
            glPushMatrix();
            glMultMatrixf(parent);
            const PointList* path = &cm->path1.source;
            // Each point of the first path gets a dot and a segment to the next; the last point is
            // dotted after the loop, which count > 0 makes valid. Both paths are drawn in the
            // parent's world space.
            for (int i = 0; i + 1 < path->count; ++i) {
                dot(path->points[i]);
                glLineWidth(1);
                glColor4ubv(kPathLineColour);
                glBegin(GL_LINE_STRIP);
                glVertex3fv(path->points[i]);
                glVertex3fv(path->points[i + 1]);
                glEnd();
            }
            dot(path->points[path->count - 1]);
            const PointList& second = cm->path2.source;
            // The second path gets dots only, and its last point gets none.
            for (int i = 0; i + 1 < second.count; ++i)
                dot(second.points[i]);
            // Undoes the 8-pixel width that dot leaves behind.
            glLineWidth(1);
            glPopMatrix();
        }
    });
}

void gizmo_pass(cro_object* root, uint32_t flags)
{
    // Shared across the whole walk, so each meta-ball gets the next colour, wrapping modulo 256:
    // the first is (29, 37, 255), the second (58, 74, 255).
    uint8_t red = 0, green = 0;
    walk_world(root, [&](cro_object* o, const float* world, const float*) {
        // An object gets at most one gizmo, checked in this order: meta-ball, then attractor, then
        // light.
        if ((flags & (VIEW_SHOW_BALLS | VIEW_SHOW_BALLS_SMALL)) && cro_is_a(o, "AG|GFX|MMBall")) {
            red = static_cast<uint8_t>(red + 29);
            green = static_cast<uint8_t>(green + 37);
            const uint8_t colour[4] = {red, green, 255, 255};
            float axis[3];
            const float z[3] = {0, 0, 1};
            M4_transform_vector(axis, world, z);
            // The radius follows the length of the world z axis, so it scales with the object.
            // Only the translation is applied below, so the sphere is never rotated.
            double r = MMBallGetFactor(o) * V3_length(axis);
            if (flags & VIEW_SHOW_BALLS_SMALL)
                r /= 3;
            glPushMatrix();
            glTranslatef(world[12], world[13], world[14]);
            wire_sphere(colour, r);
            glPopMatrix();
        } else if ((flags & VIEW_SHOW_ATTRACTORS) && AttractorIs(o)) {
            const auto* a = reinterpret_cast<const AttractorObject*>(o);
            glPushMatrix();
            glMultMatrixf(world);
            // The large sphere has radius 0.5 in object space. Because the offset is applied after
            // the half scale, the small sphere sits at 0.5 × offset with radius 0.5 × 0.1 = 0.05.
            glScalef(0.5f, 0.5f, 0.5f);
            wire_sphere(kAttractorColour, 1);
            glTranslatef(a->offset[0], a->offset[1], a->offset[2]);
            glScalef(0.1f, 0.1f, 0.1f);
            wire_sphere(kAttractorColour, 1);
            glPopMatrix();
        } else if ((flags & VIEW_SHOW_LIGHTS) && (o->kind & CRO_KIND_GLLIGHT)) {
            const MaterialEntry* light = LightRecordOf(o);
            const float* l = light->list;
            // Components 1–3 of the light record become the colour bytes, with alpha 0. The world
            // matrix is not used for lights.
            const uint8_t colour[4] = {static_cast<uint8_t>(l[1] * 255), static_cast<uint8_t>(l[2] * 255),
                                       static_cast<uint8_t>(l[3] * 255), 0};
            const float* position = l + 13; // after diffuse, ambient and spot direction
            glPushMatrix();
            // A non-zero w marks a positional light, drawn as a sphere at the negated position. A
            // w of 0 marks a directional light, drawn as a lamp rotated to the direction and
            // pushed back five units along it, with a line toward the origin.
            if (position[3] != 0) {
                glTranslatef(-position[0], -position[1], -position[2]);
                wire_sphere(colour, 0.5);
                glRasterPos3f(0, 0, 0);
                GL_text_draw(light->name);
            } else {
                float m[16];
                M4_from_direction(m, position);
                glMultMatrixf(m);
                glTranslatef(-5 * position[0], -5 * position[1], -5 * position[2]);
                lamp_gizmo(colour, 0.5);
                glRasterPos3f(0, 0, 0);
                GL_text_draw(light->name);
                // lamp_gizmo's own guard has already switched lighting back on, so the line needs
                // a guard of its own.
                LightingOff off;
                glBegin(GL_LINE_STRIP);
                glVertex3f(-5 * position[0], -5 * position[1], -5 * position[2]);
                glVertex3f(0, 0, 0);
                glEnd();
            }
            glPopMatrix();
        }
    });
}

} // namespace

// ------------------------------------------------------------------ labels

void GLFontBaseSet(int base) { g_font_base = base; }

void GL_text_draw(const char* text)
{
    // With no font base, or null text, nothing is drawn.
    if (!g_font_base || !text)
        return;
    // Each byte is a display-list index added to the font base; the list base is pushed and
    // popped, so callers' list state stays unchanged. Text is drawn at the current raster
    // position.
    glPushAttrib(GL_LIST_BIT);
    glListBase(static_cast<GLuint>(g_font_base));
    glCallLists(static_cast<GLsizei>(std::strlen(text)), GL_UNSIGNED_BYTE, text);
    glPopAttrib();
}

// ------------------------------------------------------------ axes and grid

void DrawAxes(double length, double width, const float* cx, const float* cy, const float* cz)
{
    // Each axis gets its positive half at the given width, its negative half at width 1 in the
    // same colour, and a label 0.5 past its end. The line width is left at 1.
    LightingOff off;
    const float* colours[3] = {cx, cy, cz};
    const char* names[3] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis) {
        double p[3] = {0, 0, 0};
        glLineWidth(static_cast<GLfloat>(width));
        glColor3fv(colours[axis]);
        glBegin(GL_LINE_STRIP);
        glVertex3dv(p);
        p[axis] = length;
        glVertex3dv(p);
        glEnd();
        glLineWidth(1);
        glBegin(GL_LINE_STRIP);
        p[axis] = 0;
        glVertex3dv(p);
        p[axis] = -length;
        glVertex3dv(p);
        glEnd();
        p[axis] = length + 0.5;
        glRasterPos3dv(p);
        GL_text_draw(names[axis]);
    }
}

void ViewDrawGridLines(const ViewGrid* grid, int s, int l, int multiple, double width)
{
    // A negative size or a spacing ≤ 0 draws nothing.
    if (grid->size < 0 || grid->spacing <= 0)
        return;
    glColor4ubv(VIEW_GRID_COLOUR);
    glLineWidth(static_cast<GLfloat>(width));
    double p[3];
    for (int i = 0; i < 3; ++i)
        p[i] = SF_floor_multiple(grid->origin[i], grid->spacing);
    // Lines are offset along s by k·d on both sides of the snapped origin, while k·d ≤ size, and
    // span ±size along l. For spacing 1, size 10 and multiple 5: d = 5 and offsets 0, 5, 10, 0,
    // −5, −10, so offset 0 is drawn twice.
    const double d = static_cast<double>(grid->spacing) * multiple;
    const double size = grid->size;
    auto line = [&](double offset) {
        double a[3] = {p[0], p[1], p[2]};
        double b[3] = {p[0], p[1], p[2]};
        a[s] += offset;
        b[s] += offset;
        a[l] -= size;
        b[l] += size;
        glBegin(GL_LINES);
        glVertex3dv(a);
        glVertex3dv(b);
        glEnd();
    };
    for (int k = 0; k * d <= size; ++k)
        line(k * d);
    for (int k = 0; -k * d >= -size; ++k)
        line(-k * d);
}

void ViewDrawGrids(GLKamera* view)
{
    const ViewGrid* grid = view->grid;
    if (!grid)
        return;
    LightingOff off;
    // Rows hold {plane bit, first axis, second axis}: bit 1 selects axes y and z, bit 2 selects x
    // and z, bit 4 selects x and y. Each chosen plane gets both line families at every spacing
    // (width 1) and at every fifth spacing (width 2).
    const int planes[3][3] = {{1, 1, 2}, {2, 0, 2}, {4, 0, 1}};
    for (const auto& plane : planes) {
        if (!(grid->planes & plane[0]))
            continue;
        const int a = plane[1], b = plane[2];
        ViewDrawGridLines(grid, a, b, 1, 1);
        ViewDrawGridLines(grid, b, a, 1, 1);
        ViewDrawGridLines(grid, a, b, 5, 2);
        ViewDrawGridLines(grid, b, a, 5, 2);
    }
}

// ------------------------------------------------------------------- frame

int ViewRedraw(GLKamera* view)
{
    // A widget draws only inside its paintGL: ask for a paint, keep the
    // request bits for it.
    if (view->widget && !ViewGetNoWidgets() && !sylvWindowIsPainting(view->widget))
        return ViewSwapBuffers(view);

    // The current camera's flags choose shading and mask mode, but the tree is drawn with this
    // view's own display_flags.
    const GLKamera* camera = ViewCurrentCamera() ? ViewCurrentCamera() : view;
    glShadeModel((camera->display_flags & VIEW_SHADE_SMOOTH) ? GL_SMOOTH : GL_FLAT);
    ViewMakeCurrent(view);
    if (camera->display_flags & VIEW_MASK_MODE) {
        glClearColor(0, 0, 0, 0);
    } else {
        // The background is packed with red in the low byte and alpha in the high byte; 0xff336699
        // gives red 0x99, green 0x66, blue 0x33, alpha 1. Without a preset it is transparent
        // black.
        const uint32_t bg = view->preset ? view->preset->background : 0;
        glClearColor((bg & 0xff) / 255.0f, ((bg >> 8) & 0xff) / 255.0f, ((bg >> 16) & 0xff) / 255.0f,
                     ((bg >> 24) & 0xff) / 255.0f);
    }
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDepthMask(GL_TRUE);

    if (view->lights_off)
        GLLightsOff();
    else
        GLLightsDefault();

    // The projection stack holds projection × camera offset × view base matrix. The modelview push
    // here is matched by the pop at the end, so the pivot translation does not outlive the frame.
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(view->projection);
    glTranslatef(view->camera_offset[0], view->camera_offset[1], view->camera_offset[2]);
    glMultMatrixf(view->base.matrix);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();

    const float* pivot = view->pivot_offset;
    // The pivot marker is drawn before the move to the pivot, and only when the pivot is away from
    // the origin.
    if ((pivot[0] != 0 || pivot[1] != 0 || pivot[2] != 0) && view->show_axes)
        DrawAxes(2, 2, VIEW_AXIS_X_COLOUR, VIEW_AXIS_Y_COLOUR, VIEW_AXIS_Z_COLOUR);
    glTranslatef(pivot[0], pivot[1], pivot[2]);
    // Unbinding the texture keeps the axes and grid untextured.
    GLBindTexture(nullptr);

    if (view->show_axes) {
        DrawAxes(10, 3, VIEW_AXIS_X_COLOUR, VIEW_AXIS_Y_COLOUR, VIEW_AXIS_Z_COLOUR);
        // The circle is drawn in the x–y plane. X lock rotates it 90° about y and Y lock 90° about
        // x, so each circle lies perpendicular to its own axis; radius 5.
        const struct {
            int bit;
            const float* colour;
            float angle, x, y;
        } locks[] = {{VIEW_LOCK_X, VIEW_AXIS_X_COLOUR, 90, 0, 1},
                     {VIEW_LOCK_Y, VIEW_AXIS_Y_COLOUR, 90, 1, 0},
                     {VIEW_LOCK_Z, VIEW_AXIS_Z_COLOUR, 0, 0, 0}};
        for (const auto& lock : locks) {
            if (!(view->axis_lock & lock.bit))
                continue;
            glPushMatrix();
            if (lock.angle != 0)
                glRotatef(lock.angle, lock.x, lock.y, 0);
            axis_lock_circle(1, 5, lock.colour);
            glPopMatrix();
        }
    }
    ViewDrawGrids(view);

    cro_object* root = cro_root_get(&view->base);
    RegistryRootSet(root, root);
    glEnable(GL_LIGHTING);

    const uint32_t flags = view->display_flags;
    // Mode 0 draws the tree once. Otherwise the opaque pass writes depth first; the blended pass
    // then runs with depth writes off, so transparent surfaces are still tested against opaque
    // ones but do not hide one another.
    if (view->transparency_mode == 0) {
        DrawViewPass(root, flags, view);
    } else {
        DrawViewPass(root, flags | DRAW_PASS_OPAQUE, view);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        uint32_t blended = flags | DRAW_PASS_BLENDED;
        if (view->transparency_mode & (TRIANGLE_SORT_SHARED | TRIANGLE_SORT_DEPTH)) {
            float modelview[16];
            ViewModelviewMatrix(view, modelview);
            // The sort view is refreshed only when the view has changed. When both sort bits are
            // set, depth sorting wins.
            if (view->redraw_flags & VIEW_CHANGED)
                TriangleListSetView(view, modelview);
            blended |= (view->transparency_mode & TRIANGLE_SORT_DEPTH) ? DRAW_PASS_SORT_DEPTH : DRAW_PASS_SORT_SHARED;
        }
        DrawViewPass(root, blended, view);
        // Restores plain replacement so later drawing is not blended.
        glBlendFunc(GL_ONE, GL_ZERO);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }
    // Keeps the skeleton, gizmos and overlay untextured.
    GLBindTexture(nullptr);

    if (flags & (VIEW_SHOW_SKELETON | VIEW_SHOW_PATHS | VIEW_SHOW_FRAMES))
        skeleton_pass(root, flags);
    if (flags & (VIEW_SHOW_BALLS | VIEW_SHOW_BALLS_SMALL | VIEW_SHOW_ATTRACTORS | 0x2000 | VIEW_SHOW_LIGHTS))
        gizmo_pass(root, flags);
    if (view->overlay_hook)
        view->overlay_hook();

    glPopMatrix();
    glFlush();
    ViewSwapBuffers(view);
    // Only the requested and changed bits are cleared, so a forced redraw repeats at every
    // ViewRedrawIfRequested until that bit is cleared elsewhere.
    view->redraw_flags &= static_cast<uint16_t>(~(VIEW_REDRAW_REQUESTED | VIEW_CHANGED));
    return 1;
}

int ViewRedrawIfRequested(GLKamera* view)
{
    // Returns 0 without drawing when neither the requested nor the forced bit is set.
    if (view->redraw_flags & (VIEW_REDRAW_REQUESTED | VIEW_REDRAW_FORCED))
        return ViewRedraw(view);
    return 0;
}

void ViewClearChangedFlags(GLKamera* view) { view->redraw_flags &= 0xfbbc; }

GLKamera* ViewUpdatingView() { return g_updating_view; }

int ViewUpdate(GLKamera* view)
{
    // Becoming the current camera and resetting the mouse mode happen even before GL is ready.
    g_updating_view = view;
    ViewSetCurrentCamera(view);
    view->mouse_mode = 0;
    if (!view->gl_ready)
        return 0;
    // Returns 1 when nothing was requested.
    int result = 1;
    if (view->redraw_flags & VIEW_REDRAW_REQUESTED)
        result = ViewRedraw(view);
    // The after-update bit becomes a request only after this update's draw, so that redraw waits
    // for the next update.
    if (view->redraw_flags & VIEW_REDRAW_AFTER_UPDATE) {
        view->redraw_flags &= static_cast<uint16_t>(~VIEW_REDRAW_AFTER_UPDATE);
        view->redraw_flags |= VIEW_REDRAW_REQUESTED;
    }
    return result;
}

void KameraRedraw(cro_object* obj)
{
    // Sets the request bit so the update always draws once GL is ready; realize installs this as
    // the draw callback.
    auto* view = reinterpret_cast<GLKamera*>(obj);
    view->redraw_flags |= VIEW_REDRAW_REQUESTED;
    ViewUpdate(view);
}

void KameraRealize(cro_object* obj)
{
    auto* view = reinterpret_cast<GLKamera*>(obj);
    // With windows disabled, the visit callback is still cleared but no window is opened and no
    // draw callback is installed.
    const int enabled = ViewGetWindowsEnabled();
    if (enabled) {
        ViewResetMatrices(view);
        ViewOpenWindow(view);
        ViewRealizeWidget(view);
    }
    cro_visit_set(obj, nullptr);
    if (enabled)
        view->draw_callback = KameraRedraw;
}

// ---------------------------------------------------------- widget's hooks

void ViewPaint(GLKamera* view)
{
    // Same path as KameraRedraw, used by the widget's paint hook.
    view->redraw_flags |= VIEW_REDRAW_REQUESTED;
    ViewUpdate(view);
}

void ViewResizeGL(GLKamera* view, int w, int h)
{
    ViewSetCurrentCamera(view);
    // The whole window: a viewport of w - 1 by h - 1 would leave the last
    // column and row undrawn.
    glViewport(0, 0, w, h);
    // Sizes are stored as 16 bits. The aspect treats a height of 0 as 1: 640 × 480 gives 1.3333.
    view->width = static_cast<uint16_t>(w);
    view->height = static_cast<uint16_t>(h);
    view->aspect = static_cast<float>(static_cast<double>(w) / (h > 0 ? h : 1));
    ViewProjectionUpdate(view);
}

void ViewInitGL(GLKamera* view)
{
    ViewSetCurrentCamera(view);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDepthMask(GL_TRUE);
    glDepthRange(0, 50);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    ViewProjectionUpdate(view);
    // From here on, ViewUpdate draws instead of returning 0.
    view->gl_ready = 1;
    ViewSetSize(view, view->width, view->height);
}
