/*
 * Copies a display material's colours and shininess into OpenGL's front-and-back material and
 * remembers the last entry applied.
 */
#include "runtime/gl_material.h"

#include "runtime/display_material.h"

#include <GL/gl.h>

namespace {
MaterialEntry* g_applied = nullptr;
}

void GLUseMaterial(MaterialEntry* m)
{
    if (!m)
        return;
    const float* l = m->list;
    const float alpha = l[MAT_ALPHA];
    const struct {
        GLenum what;
        int at;
    } colours[] = {
        {GL_EMISSION, MAT_EMISSION},
        {GL_AMBIENT, MAT_AMBIENT},
        {GL_DIFFUSE, MAT_DIFFUSE},
        {GL_SPECULAR, MAT_SPECULAR},
    };
    for (const auto& c : colours) {
        // Each colour is three floats starting at its index, and the one alpha is the fourth
        // component of all four.
        const GLfloat v[4] = {l[c.at], l[c.at + 1], l[c.at + 2], alpha};
        glMaterialfv(GL_FRONT_AND_BACK, c.what, v);
    }
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, l[MAT_SHININESS]);
    g_applied = m;
}

MaterialEntry* GLMaterialApplied()
{
    return g_applied;
}
