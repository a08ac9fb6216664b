/*
 * Walks a cro_object tree and issues immediate-mode GL for every visible object, in a plain walk
 * or a textured walk chosen by VIEW_SHOW_TEXTURES. One file-wide DrawState holds the pass's flags,
 * the current visibility and transparency, the culling matrix and the frustum planes. Each child
 * is drawn between save() and restore(), so material, visibility and transparency changes stay
 * inside its subtree. DrawViewPass sets up culling from a view, or hands a sorted blended pass to
 * the triangle list, while DrawTreeFlags draws with culling off. The pass entry points return
 * whether any transparent material or alpha-blended texture was met.
 */
#include "view/draw_tree.h"

#include "runtime/cull_sphere.h"
#include "runtime/display_material.h"
#include "runtime/draw_counter.h"
#include "runtime/gfx.h"
#include "runtime/gl_material.h"
#include "runtime/gl_texture.h"
#include "runtime/matrix.h"
#include "runtime/mesh.h"
#include "runtime/mesh_import.h"
#include "runtime/node_transform.h"
#include "runtime/primitive.h"
#include "runtime/scene_registry.h"
#include "runtime/texture_cache.h"
#include "view/gl_lights.h"
#include "view/triangle_list_draw.h"
#include "geometry/scene_walk.h"
#include "geometry/triangle_list.h"
#include "geometry/tube_geometry.h"
#include "view/view_bridge.h"
#include "view/view_projection.h"
#include "view/view_record.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

// RGBA bytes for the mask-mode fill and edge lines; the next array colours the vertex points.
const uint8_t DRAW_MASK_COLOUR[4] = {170, 255, 170, 170};
const uint8_t DRAW_VERTEX_COLOUR[4] = {255, 170, 204, 255};

namespace {

struct DrawState {
    cro_object* root;
    // Copied from GFX_flags_get when a walk resets, after the entry point has stored them with
    // GFX_flags_set.
    uint32_t flags;
    bool visible;
    bool transparent;
    // Set during a walk and never restored per subtree, so it accumulates over the whole pass.
    bool any_transparent;
    bool texture_blended;
    // Null outside DrawViewPass; while null, view masks, view-node projections and lights are all
    // skipped.
    GLKamera* pass_view;
    bool culling;
    // The current culling transform: base_cull, or base_cull times a scene reference's placement
    // inside that reference.
    float cull[16];
    float base_cull[16];      // the pass's view transform
    float base_modelview[16]; // the modelview at the start of the pass
    const float* placement;   // of the scene reference being drawn, or NULL
    // Four plane normals of three floats each, filled by ViewPerspective and tested in CullBox.
    float planes[12];
    float projection[16];
};

// Every function here shares this one state, so one walk must finish before another begins.
DrawState g;

// What every object restores when its subtree is done.
struct Saved {
    bool transparent;
    bool texture_blended;
    bool visible;
    MaterialEntry* material;
};

Saved save() { return {g.transparent, g.texture_blended, g.visible, Material_current()}; }

// The material is set again only when the subtree left a different one current, which avoids a
// redundant Material_set.
void restore(const Saved& s)
{
    g.transparent = s.transparent;
    g.texture_blended = s.texture_blended;
    g.visible = s.visible;
    if (Material_current() != s.material)
        Material_set(s.material);
}

double depth_of(const float* p)
{
    // The second output component of g.cull, which the culling code treats as depth, with zero or
    // less meaning behind. With the identity cull the depth of a point is simply its y.
    return p[0] * g.cull[1] + p[1] * g.cull[5] + p[2] * g.cull[9] + g.cull[13];
}

double x_of(const float* p)
{
    return p[0] * g.cull[0] + p[1] * g.cull[4] + p[2] * g.cull[8] + g.cull[12];
}

double z_of(const float* p)
{
    return p[0] * g.cull[2] + p[1] * g.cull[6] + p[2] * g.cull[10] + g.cull[14];
}

void apply_material()
{
    // GL is only told about a material when one is current and differs from the one GL last
    // applied.
    MaterialEntry* m = Material_current();
    if (m && m != GLMaterialApplied())
        GLUseMaterial(m);
}

// The selected texture into GL when another one is bound: selecting only
// names it, and the frame's start and end unbind every texture.
void apply_texture()
{
    TextureEntry* e = Texture_current();
    if (e != GLTextureBound())
        GLBindTexture(e);
}

// Needs both g.culling, which only DrawViewPass sets, and VIEW_CULLING in the flags.
bool culling_on() { return g.culling && (g.flags & VIEW_CULLING); }

// Face culling starts disabled; objects turn it on through their render flags in gfx_state.
void reset_state(cro_object* obj)
{
    g.root = cro_root_get(obj);
    Texture_mode_low_set(0);
    g.transparent = false;
    g.any_transparent = false;
    g.texture_blended = false;
    DrawTriangleCount = 0;
    g.flags = static_cast<uint32_t>(GFX_flags_get());
    g.visible = true;
    glDisable(GL_CULL_FACE);
}

// Steps 1.1 to 1.3 of both traversals: view mask, material, face culling.
void gfx_state(cro_object* obj)
{
    GFX_ext* gfx = GFX_get(obj);
    // The view mask is only tested for cullable objects during a view pass. View number 3, for
    // example, reads bit 3 of the object's mask, and hidden objects still show when
    // DRAW_SHOW_HIDDEN is set.
    if ((obj->kind & CRO_KIND_CULL) && g.pass_view) {
        const int bit = g.pass_view->view_number & 31;
        const bool in_view = (DrawViewMask(obj) >> bit) & 1;
        const bool shown = (g.flags & DRAW_SHOW_HIDDEN) || !(gfx && (gfx->render_flags & GFX_HIDDEN));
        g.visible = in_view && shown;
    }
    if (!gfx)
        return;
    // An object material is considered transparent when its alpha is below 1, and that also marks
    // the pass. A material the same as the current one leaves the inherited transparency in place.
    if (gfx->material && gfx->material != Material_current()) {
        g.transparent = gfx->material->list[MAT_ALPHA] < 1.0f;
        if (g.transparent)
            g.any_transparent = true;
        Material_set(gfx->material);
    } else if (!gfx->material && gfx->draw_material &&
               (!Material_current_name() || std::strcmp(gfx->draw_material, Material_current_name()) != 0)) {
        // A material chosen by name is treated as opaque and is only selected when the name
        // differs from the current one.
        g.transparent = false;
        Material_select(gfx->draw_material);
    }
    // Face culling changes only when the object asks for it and mask mode is off; with both bits
    // set, culling of back faces is chosen.
    if ((gfx->render_flags & (GFX_CULL_BACK | GFX_CULL_NONE)) && !(g.flags & VIEW_MASK_MODE)) {
        if (gfx->render_flags & GFX_CULL_BACK)
            glEnable(GL_CULL_FACE);
        else
            glDisable(GL_CULL_FACE);
    }
}

// Whether this object draws in this transparency pass.
bool in_this_pass(bool transparent)
{
    // With neither pass flag set everything draws. With only DRAW_PASS_OPAQUE set, for example,
    // transparent objects are skipped.
    if (!(g.flags & (DRAW_PASS_OPAQUE | DRAW_PASS_BLENDED)))
        return true;
    return transparent ? (g.flags & DRAW_PASS_BLENDED) != 0 : (g.flags & DRAW_PASS_OPAQUE) != 0;
}

void draw_import(cro_object* obj, double su, double sv, double ou, double ov)
{
    // Not culled when the texture mode has GFX_CULL_NONE. The mesh then draws under the node's
    // world matrix, pushed and popped around the call.
    if (culling_on() && !(Texture_mode_get() & GFX_CULL_NONE) && CullImport(obj))
        return;
    apply_material();
    float m[16];
    NodeWorldMatrix(obj, m);
    glPushMatrix();
    glMultMatrixf(m);
    Mesh_draw(reinterpret_cast<ImportObject*>(obj), su, sv, ou, ov);
    glPopMatrix();
}

bool child_culled(cro_object* child)
{
    if (!culling_on())
        return false;
    if ((child->kind & CRO_KIND_PRIMITIVE) && CullPrimitive(child))
        return true;
    return (child->kind & CRO_KIND_SD) && CullComponent(child);
}

void draw_node(cro_object* obj);

// A scene reference draws its target's children where it shows them: the
// modelview and the culling matrix take the placement for their subtree.
void draw_reference(cro_object* obj, void (*draw)(cro_object*))
{
    SceneObject* scene = SceneGet(obj);
    if (!scene || !(scene->reg_flags & REG_REFERENCE))
        return;
    cro_object* target = SceneTargetInRoot(obj);
    if (!target || !SceneLock(target))
        return;
    float place[16];
    // The carried placement is passed in so nested references compose their placements.
    SceneReferencePlacement(obj, target, g.placement, place);
    const float* carried = g.placement;
    float saved_cull[16];
    M4_copy(saved_cull, g.cull);
    // Built from the pass's base rather than the current cull, because place already holds the
    // full placement.
    M4_mult(g.cull, g.base_cull, place);
    g.placement = place;
    glPushMatrix();
    // The modelview restarts from the pass's initial matrix, so the placement replaces whatever
    // transform surrounded the reference rather than adding to it.
    glLoadMatrixf(g.base_modelview);
    glMultMatrixf(place);
    for (int i = 0; i < target->child_count; ++i) {
        cro_object* c = target->children[i].child;
        if (c && !child_culled(c)) {
            const Saved s = save();
            draw(c);
            restore(s);
        }
    }
    glPopMatrix();
    g.placement = carried;
    // Undone in reverse after the children, so siblings of the reference are culled as before.
    M4_copy(g.cull, saved_cull);
    SceneUnlock(target);
}

void draw_children(cro_object* obj, void (*draw)(cro_object*))
{
    // Only REG_SOURCE objects lock themselves; if the lock fails, none of the children are drawn.
    const bool locks = SceneGet(obj) && (SceneGet(obj)->reg_flags & REG_SOURCE);
    if (locks && !SceneLock(obj))
        return;
    for (int i = 0; i < obj->child_count; ++i) {
        cro_object* c = obj->children[i].child;
        if (!c || child_culled(c))
            continue;
        const Saved s = save();
        draw(c);
        restore(s);
    }
    if (locks)
        SceneUnlock(obj);
}

// Steps 2 to 4: scenes, view nodes, lights.
void other_object(cro_object* obj, void (*draw)(cro_object*))
{
    if (obj->kind & CRO_KIND_SCENE)
        draw_reference(obj, draw);
    // View nodes load the pass view's projection, and lights and light models are applied only
    // during a view pass.
    if ((obj->kind & CRO_KIND_GLVIEW) && g.pass_view) {
        ViewMakeCurrent(g.pass_view);
        ViewLoadProjection(g.pass_view);
    }
    if (g.pass_view && (obj->kind & CRO_KIND_GLLIGHT))
        LightApply(LightRecordOf(obj));
    if (g.pass_view && (obj->kind & CRO_KIND_GLLIGHTMODEL))
        LightModelApply(LightRecordOf(obj));
}

// Own geometry first, then scenes, views and lights, then the children.
void draw_node(cro_object* obj)
{
    const Saved entry = save();
    if (obj->kind & CRO_KIND_GFX) {
        gfx_state(obj);
        if (g.visible && in_this_pass(g.transparent)) {
            if (obj->kind & CRO_KIND_IMPORT)
                draw_import(obj, 1, 1, 0, 0);
            // Every ring of the object's points is drawn, imports included, after the import mesh
            // itself.
            PointsEachRing(obj, [](TubeRing* ring) { DrawPointMesh(ring); });
        }
    }
    other_object(obj, draw_node);
    draw_children(obj, draw_node);
    // Loaded again after the subtree, so whatever follows the view node sees the pass view's
    // projection regardless of what the children set.
    if ((obj->kind & CRO_KIND_GLVIEW) && g.pass_view) {
        ViewMakeCurrent(g.pass_view);
        ViewLoadProjection(g.pass_view);
    }
    restore(entry);
}

// ------------------------------------------------------------- textured

struct TexArgs {
    // t is the running t coordinate along the rings; the others scale s and t and offset s. The
    // struct is passed by value, so each subtree advances its own copy.
    double t, s_scale, t_scale, s_offset;
};
// Carries a TexArgs into node_textured, whose signature has to match the void(cro_object*)
// callback that other_object and draw_reference take.
TexArgs g_tex;

void gfx_textured(cro_object* obj, TexArgs a);
void node_textured(cro_object* obj);
void select_texture(GFX_ext* gfx, TexArgs* a);

// The children of a textured object; after each one the object's own
// texture (gfx's, when given) is selected again.
void textured_children(cro_object* obj, TexArgs a, GFX_ext* gfx)
{
    for (int i = 0; i < obj->child_count; ++i) {
        cro_object* c = obj->children[i].child;
        if (!c || child_culled(c) || ((c->kind & CRO_KIND_BRUSH) && culling_on() && CullBrush(c)))
            continue;
        const Saved s = save();
        // Set before every child because the callback reads its arguments from here, not from a
        // parameter.
        g_tex = a;
        node_textured(c);
        restore(s);
        const char* now = Texture_current_name();
        const char* mine = gfx ? gfx->texture : nullptr;
        // A child that left another texture selected has the object's own one selected again.
        // Changes select_texture makes to a then apply to the later siblings.
        if (mine && (!now || std::strcmp(now, mine) != 0))
            select_texture(gfx, &a);
    }
}

void node_textured(cro_object* obj)
{
    const TexArgs a = g_tex;
    // GFX objects are handled completely by gfx_textured, which walks their children and restores
    // their state itself.
    if (obj->kind & CRO_KIND_GFX) {
        gfx_textured(obj, a);
        return;
    }
    const Saved entry = save();
    other_object(obj, node_textured);
    textured_children(obj, a, nullptr);
    restore(entry);
}

// Selects the object's texture; the texture matrix follows mode 0x20.
void select_texture(GFX_ext* gfx, TexArgs* a)
{
    const int old_mode = Texture_mode_get();
    // The new texture mode comes from the object's render flags, and the old mode decides whether
    // the texture matrix needs a reset.
    Texture_mode_set(gfx->render_flags);
    if (Texture_select(gfx->material_name, gfx->texture)) {
        glMatrixMode(GL_TEXTURE);
        // The matrix is reset only when the old mode may have left a scale in it; otherwise
        // glScaled assumes it is still identity.
        if (old_mode & TEXTURE_MODE_GEN_LINEAR)
            glLoadIdentity();
        if (Texture_mode_get() & TEXTURE_MODE_GEN_LINEAR)
            glScaled(a->s_scale, a->t_scale, 1);
        glMatrixMode(GL_MODELVIEW);
        TextureEntry* e = Texture_current();
        // Textures with 2 or 4 channels carry alpha. GFX_TEX_ALPHA blends them and marks the pass
        // transparent; otherwise an alpha test at 0.5 cuts them out.
        if (e && (e->channels == 2 || e->channels == 4)) {
            if (Texture_mode_get() & GFX_TEX_ALPHA) {
                glAlphaFunc(GL_ALWAYS, 0);
                g.texture_blended = true;
                g.any_transparent = true;
            } else {
                glEnable(GL_ALPHA_TEST);
                glAlphaFunc(GL_GREATER, 0.5f);
                g.texture_blended = false;
            }
            // For alpha textures t restarts at the negative t shift and s takes the s shift;
            // GFX_TEX_RESET below restarts t for any texture.
            a->t = -gfx->tex_shift_t;
            a->s_offset = gfx->tex_shift_s;
        }
    }
    if (Texture_mode_get() & GFX_TEX_RESET)
        a->t = -gfx->tex_shift_t;
}

void gfx_textured(cro_object* obj, TexArgs a)
{
    const Saved entry = save();
    const char* entry_texture = Texture_current_name();
    gfx_state(obj);
    GFX_ext* gfx = GFX_get(obj);
    if (gfx && gfx->texture) {
        // A zero scale keeps the inherited value; a tex_scale_s of 4 gives s_scale 0.25.
        if (gfx->tex_scale_s != 0)
            a.s_scale = 1.0 / gfx->tex_scale_s;
        if (gfx->tex_scale_t != 0)
            a.t_scale = 1.0 / gfx->tex_scale_t;
        const char* current = Texture_current_name();
        if (!current || std::strcmp(current, gfx->texture) != 0)
            select_texture(gfx, &a);
    }
    // Primitive texture divisions shrink the t step: 4 divisions turn a t_scale of 1 into 0.25.
    if ((obj->kind & CRO_KIND_PRIMITIVE) && PrimitiveTextureDivisions(obj) != 0)
        a.t_scale /= PrimitiveTextureDivisions(obj);
    // An alpha-blended texture counts as transparent when choosing the pass.
    if (g.visible && in_this_pass(g.transparent || g.texture_blended)) {
        if (obj->kind & CRO_KIND_BRUSH) {
            apply_material();
            apply_texture();
        } else {
            // Each ring spans t_scale times its weight in t, and t only moves on for non-empty
            // rings. With t 0, t_scale 0.5 and weights 1 and 2, the rings cover 0 to 0.5 and 0.5
            // to 1.5.
            PointsEachRing(obj, [&a](TubeRing* ring) {
                DrawMeshTextured(ring, a.t, a.s_scale, a.t_scale * ring->weight, a.s_offset);
                if (ring->count > 0)
                    a.t += a.t_scale * ring->weight;
            });
            if (obj->kind & CRO_KIND_IMPORT) {
                apply_texture();
                draw_import(obj, a.s_scale, a.t_scale, a.s_offset, a.t);
            }
        }
    }
    // The children get a after the rings, so their t continues from where this object's rings
    // ended.
    other_object(obj, node_textured);
    textured_children(obj, a, gfx);
    restore(entry);
    const char* now = Texture_current_name();
    // The texture that was current on entry is selected again by name when it changed. Pointer
    // equality is checked first so that two nulls count as unchanged.
    if (entry_texture != now && (!entry_texture || !now || std::strcmp(entry_texture, now) != 0)) {
        if (entry_texture)
            Texture_select(nullptr, entry_texture);
        else
            Texture_select(nullptr, nullptr);
    }
}

// --------------------------------------------------------------- meshes

bool triangle_culled(const TubePoint* v, const TubeTriangle& tri)
{
    // A triangle is culled only when all three vertices lie behind, at a depth below zero.
    if (!g.culling || !(g.flags & VIEW_CULLING))
        return false;
    return depth_of(v->world) < 0 && depth_of(tri.b->world) < 0 && depth_of(tri.c->world) < 0;
}

const float* normal_of(const TubePoint* p, const TubeTriangle& tri)
{
    // Flat-shaded points use the face normal instead of their own.
    return (p->shade_flags & TUBE_POINT_FLAT) ? tri.normal : p->normal;
}

// Mask mode, normals, edges and vertices; true when mask mode drew the ring.
bool mesh_extras(TubeRing* ring)
{
    if (g.flags & VIEW_MASK_MODE) {
        // Lighting is switched off for the flat colour and put back only if it had been on. Mask
        // mode draws every triangle unculled and counts each one.
        const GLboolean lit = glIsEnabled(GL_LIGHTING);
        glDisable(GL_LIGHTING);
        glColor4ubv(DRAW_MASK_COLOUR);
        glBegin(GL_TRIANGLES);
        for (int i = 0; i < ring->count; ++i) {
            TubePoint* v = &ring->points[i];
            for (int k = 0; k < v->triangle_count; ++k) {
                glVertex3fv(v->world);
                glVertex3fv(v->triangles[k].b->world);
                glVertex3fv(v->triangles[k].c->world);
                ++DrawTriangleCount;
            }
        }
        glEnd();
        if (lit)
            glEnable(GL_LIGHTING);
        return true;
    }
    if (g.flags & VIEW_SHOW_NORMALS) {
        glLineWidth(1);
        for (int i = 0; i < ring->count; ++i) {
            const TubePoint& p = ring->points[i];
            glBegin(GL_LINE_STRIP);
            glVertex3fv(p.world);
            // Each normal is drawn at its own length from the point.
            glVertex3f(p.world[0] + p.normal[0], p.world[1] + p.normal[1], p.world[2] + p.normal[2]);
            glEnd();
        }
    }
    if (g.flags & (VIEW_SHOW_EDGES | VIEW_SHOW_POINTS)) {
        const GLboolean lit = glIsEnabled(GL_LIGHTING);
        glDisable(GL_LIGHTING);
        if (g.flags & VIEW_SHOW_EDGES) {
            glLineWidth(1);
            glColor4ubv(DRAW_MASK_COLOUR);
            for (int i = 0; i < ring->count; ++i) {
                TubePoint* v = &ring->points[i];
                for (int k = 0; k < v->triangle_count; ++k) {
                    glBegin(GL_LINE_LOOP);
                    glVertex3fv(v->world);
                    glVertex3fv(v->triangles[k].b->world);
                    glVertex3fv(v->triangles[k].c->world);
                    glEnd();
                }
            }
        }
        if (g.flags & VIEW_SHOW_POINTS) {
            glPointSize(3);
            glColor4ubv(DRAW_VERTEX_COLOUR);
            glBegin(GL_POINTS);
            for (int i = 0; i < ring->count; ++i)
                glVertex3fv(ring->points[i].world);
            glEnd();
        }
        if (lit)
            glEnable(GL_LIGHTING);
    }
    // Edges and points are overlays; returning false lets the faces still be drawn.
    return false;
}

} // namespace

// ------------------------------------------------------------- interface

uint16_t DrawViewMask(const cro_object* obj)
{
    // Objects without view masks count as visible in all 16 views.
    if (!(obj->kind & CRO_KIND_SD))
        return 0xffff;
    return reinterpret_cast<const ComponentCullObject*>(obj)->view_mask;
}

void DrawViewMaskSet(cro_object* obj, uint16_t mask)
{
    // Objects without a mask field ignore the call.
    if (obj->kind & CRO_KIND_SD)
        reinterpret_cast<ComponentCullObject*>(obj)->view_mask = mask;
}

void DrawPointMesh(TubeRing* ring)
{
    if (!g.visible || !ring || ring->count <= 0)
        return;
    // Nothing is drawn when mask mode has already drawn the ring or VIEW_SHOW_FACES is off. Each
    // point owns its triangles, whose other corners are b and c.
    if (mesh_extras(ring) || !(g.flags & VIEW_SHOW_FACES))
        return;
    apply_material();
    const MaterialEntry* m = Material_current();
    const bool flat = g.flags & VIEW_SHADE_FLAT;
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < ring->count; ++i) {
        TubePoint* v = &ring->points[i];
        for (int k = 0; k < v->triangle_count; ++k) {
            const TubeTriangle& tri = v->triangles[k];
            if (triangle_culled(v, tri))
                continue;
            // Flat shading sends the material colour and face normal once per triangle; smooth
            // shading sends a normal per vertex.
            if (flat) {
                if (m)
                    glColor4ubv(m->rgba);
                glNormal3fv(tri.normal);
                glVertex3fv(v->world);
                glVertex3fv(tri.b->world);
                glVertex3fv(tri.c->world);
            } else {
                glNormal3fv(normal_of(v, tri));
                glVertex3fv(v->world);
                glNormal3fv(normal_of(tri.b, tri));
                glVertex3fv(tri.b->world);
                glNormal3fv(normal_of(tri.c, tri));
                glVertex3fv(tri.c->world);
            }
        }
    }
    glEnd();
}

void DrawMeshTextured(TubeRing* ring, double t, double s_scale, double t_step, double s_offset)
{
    if (!g.visible || !ring || ring->count <= 0)
        return;
    if (mesh_extras(ring) || !(g.flags & VIEW_SHOW_FACES))
        return;
    const bool flat = g.flags & VIEW_SHADE_FLAT;
    // Unlike DrawPointMesh, nothing is drawn unless flat or smooth shading is set.
    if (!flat && !(g.flags & VIEW_SHADE_SMOOTH))
        return;
    apply_material();
    apply_texture();
    const MaterialEntry* m = Material_current();
    const int n = ring->count;
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < n; ++i) {
        TubePoint* v = &ring->points[i];
        const TubePoint* next = &ring->points[(i + 1) % n];
        for (int k = 0; k < v->triangle_count; ++k) {
            const TubeTriangle& tri = v->triangles[k];
            if (triangle_culled(v, tri))
                continue;
            const TubePoint* b = tri.b;
            const TubePoint* c = tri.c;
            // s is the point's t times s_scale minus the offset: with s_scale 2, offset 0.5 and
            // point t 0.75, s is 1. Corner b sits one step further in t.
            double sv = s_scale * v->t - s_offset, tv = t;
            double sb = s_scale * b->t - s_offset, tb = t + t_step;
            double sc = s_scale * c->t - s_offset, tc;
            // Around a closing point the seam's s restarts at -s_offset, so the wrap-around
            // triangle does not stretch back across the texture.
            if (b->ring_flags & TUBE_POINT_CLOSING) {
                if (c != next)
                    sc = -s_offset;
                if (i == 0 && n > 1)
                    sv = -s_offset;
            }
            // A corner that is the next point on the same ring shares this ring's t; any other
            // corner lies one step on.
            if (c == next) {
                tc = t;
                if (v->ring_flags & TUBE_POINT_CLOSING)
                    sc = -s_offset;
            } else {
                tc = t + t_step;
            }
            if (flat) {
                if (m)
                    glColor4ubv(m->rgba);
                glNormal3fv(tri.normal);
            }
            if (!flat)
                glNormal3fv(normal_of(v, tri));
            // Vertices go out in v, c, b order, the reverse of DrawPointMesh's v, b, c.
            glTexCoord2d(sv, tv);
            glVertex3fv(v->world);
            if (!flat)
                glNormal3fv(normal_of(c, tri));
            glTexCoord2d(sc, tc);
            glVertex3fv(c->world);
            if (!flat)
                glNormal3fv(normal_of(b, tri));
            glTexCoord2d(sb, tb);
            glVertex3fv(b->world);
        }
    }
    glEnd();
}

// Returns 1 when the sphere can be skipped. A centre at or behind depth 0 is culled only when no
// axis reaches past zero: at depth -3, axis extents 1, 2 and 2.5 cull it, and an extent of 4 keeps
// it.
int CullBox(const CullSphere* s)
{
    if (!s)
        return 0;
    const double depth = depth_of(s->centre);
    if (depth <= 0) {
        for (int i = 0; i < 3; ++i) {
            const float* axis = s->axes + 3 * i;
            const double d = axis[0] * g.cull[1] + axis[1] * g.cull[5] + axis[2] * g.cull[9];
            if (depth + std::fabs(d) > 0)
                return 0;
        }
        return 1;
    }
    if (!g.culling)
        return 0;
    // The radius is scaled by the length of the cull matrix's first column, and the sphere is
    // culled when its signed distance to any of the four planes exceeds that.
    const double r = V3_length(g.cull) * s->radius;
    const double x = x_of(s->centre), z = z_of(s->centre);
    for (int i = 0; i < 4; ++i) {
        const float* n = g.planes + 3 * i;
        if (x * n[0] + depth * n[1] + z * n[2] > r)
            return 1;
    }
    return 0;
}

int CullPrimitive(cro_object* obj) { return CullBox(CullSphereGet(obj)); }
int CullImport(cro_object* obj) { return CullBox(CullSphereGet(obj)); }

int CullComponent(cro_object* obj)
{
    const CullSphere* s = CullSphereGet(obj);
    // A zero radius or a centre in front is never culled.
    if (!s || s->radius == 0)
        return 0;
    const double depth = depth_of(s->centre);
    if (depth > 0)
        return 0;
    double largest = 0;
    for (int i = 0; i < 3; ++i) {
        const float* axis = s->axes + 3 * i;
        largest = std::fmax(largest, std::fabs(axis[0] * g.cull[1] + axis[1] * g.cull[5] + axis[2] * g.cull[9]));
    }
    // Culled only when the largest axis extent, scaled by the radius, cannot reach depth 0: depth
    // -5, radius 2 and extent 2 give -1, so it is culled.
    return depth + s->radius * largest < 0;
}

int CullBrush(cro_object* obj)
{
    float world[16];
    NodeWorldMatrix(obj, world);
    // Only the node's world position is tested, so a brush at or behind depth 0 is culled whatever
    // its size.
    return depth_of(world + 12) <= 0;
}

// The "Default" material with no texture, pushed into GL at once.
void DrawResetDefaults()
{
    Material_select("Default");
    Texture_select(nullptr, nullptr);
    GLUseMaterial(Material_current());
}

// A plain walk without DrawResetDefaults, so whatever material and texture are current stay in
// effect.
void DrawTreeSetup(cro_object* obj)
{
    reset_state(obj);
    draw_node(obj);
}

void DrawTreePlain(cro_object* obj)
{
    DrawResetDefaults();
    DrawTreeSetup(obj);
}

void DrawTreeTextured(cro_object* obj)
{
    DrawResetDefaults();
    reset_state(obj);
    // The walk starts with an identity texture matrix, zero texture modes, t 0, unit scales and no
    // s offset.
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    Texture_mode_set(0);
    Texture_mode_low_set(0);
    g_tex = {0, 1, 1, 0};
    node_textured(obj);
}

void DrawTreeFlags(cro_object* obj, uint32_t flags)
{
    // Outside a view pass: no view, identity culling matrices, and VIEW_CULLING removed from the
    // stored flags, so culling_on stays false.
    g.pass_view = nullptr;
    g.culling = false;
    M4_copy(g.cull, M4_identity);
    M4_copy(g.base_cull, M4_identity);
    glGetFloatv(GL_MODELVIEW_MATRIX, g.base_modelview);
    g.placement = nullptr;
    GFX_flags_set(obj, static_cast<int>(flags & ~VIEW_CULLING));
    if (flags & VIEW_SHOW_TEXTURES)
        DrawTreeTextured(obj);
    else
        DrawTreePlain(obj);
}

void DrawTreeWithFlags(cro_object* obj, uint32_t flags)
{
    Material_select("Default");
    // The flags are stored with VIEW_CULLING for DrawTree, then again without it by DrawTreeFlags.
    GFX_flags_set(obj, static_cast<int>(flags));
    DrawTree(obj);
    DrawTreeFlags(obj, flags);
}

int DrawViewPass(cro_object* root, uint32_t flags, GLKamera* view)
{
    g.transparent = false;
    g.any_transparent = false;
    // A sorted blended pass goes through the triangle list, prepared only once. If no list
    // results, the sort bits are dropped and the tree walk below draws instead.
    if ((flags & (DRAW_PASS_SORT_SHARED | DRAW_PASS_SORT_DEPTH)) && (flags & DRAW_PASS_BLENDED)) {
        GFX_flags_set(root, static_cast<int>(flags));
        if (!TriangleListIsPrepared())
            TriangleListPrepare(root);
        if (TriangleListGet()) {
            TriangleListDraw(root);
            return TriangleListAnyTransparent();
        }
        flags &= ~(DRAW_PASS_SORT_SHARED | DRAW_PASS_SORT_DEPTH);
    }
    GFX_flags_set(root, static_cast<int>(flags | VIEW_TREE_PASS));
    g.pass_view = view;
    // The view matrix becomes both the cull and the base that scene references multiply their
    // placements onto.
    ViewMatrix(view, g.cull);
    M4_copy(g.base_cull, g.cull);
    glGetFloatv(GL_MODELVIEW_MATRIX, g.base_modelview);
    g.placement = nullptr;
    std::memcpy(g.projection, view->projection, sizeof g.projection);
    ViewPerspective(view, g.planes);
    g.culling = true;
    if (flags & VIEW_SHOW_TEXTURES) {
        // The textured walk is told which stereo eye this view renders.
        GFX_stereo_eye_set(root, view->eye_index);
        DrawTreeTextured(root);
    } else {
        DrawTreePlain(root);
    }
    // Cleared so that draw and cull calls made after the pass do not use this view or its culling.
    g.pass_view = nullptr;
    g.culling = false;
    return g.any_transparent;
}
