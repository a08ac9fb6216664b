// OpenGL drawing of imported meshes.
#include "runtime/display_material.h"
#include "runtime/gfx.h"
#include "runtime/mesh.h"
#include "runtime/mesh_import.h"
#include "runtime/draw_counter.h"
#include "runtime/gl_material.h"

#include <GL/gl.h>

#include <initializer_list>

namespace {

// Global drawing flags read here.
constexpr int kEdges = 0x2;
// Bits of the word from GFX_flags_get. kFaces gates both filled passes. Flat is tested before
// smooth, so a word with both bits set draws flat.
constexpr int kFaces = 0x4;
constexpr int kNormals = 0x8;
constexpr int kPlainColour = 0x80;
constexpr int kFlat = 0x100;
constexpr int kSmooth = 0x200;
constexpr int kTextured = 0x200000;

// RGBA bytes. The wire colour is both the outline colour and the fill colour of the plain-colour
// pass.
const GLubyte kWireColour[4] = {170, 255, 170, 170};
const GLubyte kNormalColour[4] = {255, 153, 85, 255};
// Corners go out in this order.
const int kCornerOrder[3] = {0, 2, 1};

// Binds one face to the vertex array of its mesh. The face's indices select entries of v.
// normal(k) gives the corner's own normal only when corner_normals is set, else the face normal
// for every corner.
struct FaceDraw {
    const MeshVertex* v;
    const MeshFace* f;

    const float* position(int k) const { return v[f->vertex[k]].position; }
    const float* normal(int k) const { return f->corner_normals ? v[f->normal[k]].normal : f->face_normal; }
};

// Flat faces take the rgba of the material GLMaterialApplied reports. Nothing is set when no
// material is applied.
void material_colour()
{
    if (const MaterialEntry* m = GLMaterialApplied())
        glColor4ubv(m->rgba);
}

// Texture coordinate of corner k under the scale (su, sv) and offset (ou, ov).
void texcoord_of(const FaceDraw& d, int k, double su, double sv, double ou, double ov, float out[2])
{
    const MeshFace* f = d.f;
    // With the identity transform the stored coordinate goes out unchanged. A corner with no
    // texcoord index uses x and y of its position instead.
    if (su == 1.0 && sv == 1.0 && ou == 0.0 && ov == 0.0) {
        const float* t = f->texcoord[k] ? d.v[f->texcoord[k]].texcoord : d.position(k);
        out[0] = t[0];
        out[1] = t[1];
        return;
    }
    // Otherwise u = su * t0 - ou and v = sv * t1 - ov; e.g. su 2, ou 0.5, t0 0.25 gives u 0.
    const float* t = f->texcoord[0] ? d.v[f->texcoord[k]].texcoord : d.position(k);
    out[0] = static_cast<float>(su * t[0] - ou);
    out[1] = static_cast<float>(sv * t[1] - ov);
}

void draw_textured(const FaceDraw& d, int w, double su, double sv, double ou, double ov)
{
    if (!(w & kFaces))
        return;
    float tc[2];
    // Flat sends one normal for the whole polygon: corner 0's, or the face normal when corners
    // lack normals. Smooth sends each corner's normal before its vertex.
    if (w & kFlat) {
        material_colour();
        glBegin(GL_POLYGON);
        glNormal3fv(d.normal(0));
        for (int k : kCornerOrder) {
            texcoord_of(d, k, su, sv, ou, ov, tc);
            glTexCoord2fv(tc);
            glVertex3fv(d.position(k));
        }
        glEnd();
    } else if (w & kSmooth) {
        glBegin(GL_POLYGON);
        for (int k : kCornerOrder) {
            glNormal3fv(d.normal(k));
            texcoord_of(d, k, su, sv, ou, ov, tc);
            glTexCoord2fv(tc);
            glVertex3fv(d.position(k));
        }
        glEnd();
    }
}

void draw_plain(const FaceDraw& d, int w)
{
    if (!(w & kFaces))
        return;
    if (w & kFlat) {
        material_colour();
        glBegin(GL_TRIANGLES);
        glNormal3fv(d.normal(0));
        for (int k : kCornerOrder)
            glVertex3fv(d.position(k));
        glEnd();
    } else if (w & kSmooth) {
        glBegin(GL_TRIANGLES);
        for (int k : kCornerOrder) {
            glNormal3fv(d.normal(k));
            glVertex3fv(d.position(k));
        }
        glEnd();
    } else if (w & kPlainColour) {
        ++DrawTriangleCount;
        glColor4ubv(kWireColour);
        glBegin(GL_TRIANGLES);
        for (int k : kCornerOrder)
            glVertex3fv(d.position(k));
        glEnd();
    }
}

void draw_outline(const FaceDraw& d, bool textured)
{
    // Lighting is switched off so outlines keep the wire colour, and it is re-enabled only if it
    // was on before.
    GLboolean lit = glIsEnabled(GL_LIGHTING);
    glDisable(GL_LIGHTING);
    glLineWidth(1.0f);
    glColor4ubv(kWireColour);
    // Both branches trace the same three edges; the strip closes the triangle by repeating corner
    // 0.
    if (textured) {
        glBegin(GL_LINE_LOOP);
        for (int k = 0; k < 3; ++k)
            glVertex3fv(d.position(k));
    } else {
        glBegin(GL_LINE_STRIP);
        for (int k : {0, 2, 1, 0})
            glVertex3fv(d.position(k));
    }
    glEnd();
    if (lit)
        glEnable(GL_LIGHTING);
}

// Draws one line per corner from the position to position + normal, so the normal's length sets
// the line's length.
void draw_normals(const Mesh* mesh)
{
    const MeshVertex* v = mesh->vertices->items;
    glLineWidth(1.0f);
    glColor4ubv(kNormalColour);
    for (int32_t i = 0; i < mesh->faces->count; ++i) {
        const MeshFace& f = mesh->faces->items[i];
        for (int k = 0; k < 3; ++k) {
            const float* p = v[f.vertex[k]].position;
            const float* n = v[f.normal[k]].normal;
            float tip[3] = {p[0] + n[0], p[1] + n[1], p[2] + n[2]};
            glBegin(GL_LINE_STRIP);
            glVertex3fv(p);
            glVertex3fv(tip);
            glEnd();
        }
    }
}

} // namespace

void Mesh_draw(ImportObject* obj, double su, double sv, double ou, double ov)
{
    if (!obj)
        return;
    // The private copy wins over the shared cached mesh, as in Import_face_count.
    Mesh* mesh = obj->own_mesh ? obj->own_mesh : obj->mesh;
    if (!mesh || !mesh->vertices || !mesh->faces)
        return;
    int w = GFX_flags_get();
    MeshMaterialList* materials = mesh->materials;
    MaterialEntry* current = Material_current();
    // Each draw rewrites the modulated list in place, each entry being the file material times the
    // current display material. The equal-length check keeps the face indices valid in either
    // list.
    if (obj->modulate_material && materials && current && mesh->modulated_materials &&
        mesh->modulated_materials->count == materials->count) {
        for (int32_t i = 0; i < materials->count; ++i)
            Material_multiply(mesh->modulated_materials->items[i], materials->items[i], current);
        materials = mesh->modulated_materials;
    }
    const int32_t material_count = materials ? materials->count : 0;
    const bool textured = (w & kTextured) != 0;
    FaceDraw d{mesh->vertices->items, nullptr};
    for (int32_t i = 0; i < mesh->faces->count; ++i) {
        d.f = &mesh->faces->items[i];
        // Material 0 or an index past the list leaves the applied material as it is. GLUseMaterial
        // is issued only on a change, so a run of faces with one material costs one call.
        int m = d.f->material;
        if (m > 0 && m <= material_count && materials->items[m - 1] != GLMaterialApplied())
            GLUseMaterial(materials->items[m - 1]);
        if (textured)
            draw_textured(d, w, su, sv, ou, ov);
        else
            draw_plain(d, w);
        if (w & kEdges)
            draw_outline(d, textured);
    }
    // Normals are drawn in a single pass after all faces.
    if (w & kNormals)
        draw_normals(mesh);
}
