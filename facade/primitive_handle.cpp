/*
 * Implements handles over a primitive and a Horn record held in p_. They cover kind changes, the
 * triangle-budget check for per-ring point counts, and colour access through a MaterialColorRef
 * built on each call. They also cover the graphics-colour and profile-display bits, and the Horn
 * curvature mode. With a key sequence, the curvature mode is set on the named Horn node of every
 * key instead of this record.
 */
#include "facade/primitive_handle.h"

#include "facade/material_color_ref.h"
#include "generate/rebuild.h"
#include "generate/state.h"
#include "model/horn_record.h"
#include "model/key.h"
#include "model/keyseq_edit.h"
#include "model/primitive.h"

#include <cstdio>

namespace {

// A null primitive gives a ref over a null material.
MaterialColorRef colors(SD_Primitive* p)
{
    return MaterialColorRef(p ? p->material : nullptr);
}

} // namespace

int svPrimitive::setType(int index) const
{
    if (!p_)
        return 0;
    // An equal index answers 1 without calling the model.
    if (p_->kind_index == index)
        return 1;
    return SD_primitive_set_kind_index(p_, index);
}

int svPrimitive::setTypeByName(const char* name) const { return SD_primitive_set_type(p_, name); }

bool svPrimitive::pointCountFits(double n, const char* component, std::string* why)
{
    // The check counts two triangles per point; the message is built only when why is given.
    if (SD_triangle_budget_holds(n, 2))
        return true;
    if (why) {
        char line[200];
        std::snprintf(line, sizeof line,
                      "'%s': %.0f points would pass the scene's limit of %lld triangles, not set !!!",
                      component ? component : "", n, SD_triangle_budget());
        *why = line;
    }
    return false;
}

float* svPrimitive::ambient() const { return colors(p_).ambient(); }
float* svPrimitive::diffuse() const { return colors(p_).diffuse(); }
float* svPrimitive::specular() const { return colors(p_).specular(); }
float* svPrimitive::emission() const { return colors(p_).emission(); }
void svPrimitive::setAmbient(const float* rgb) const { colors(p_).setAmbient(rgb); }
void svPrimitive::setDiffuse(const float* rgb) const { colors(p_).setDiffuse(rgb); }
void svPrimitive::setSpecular(const float* rgb) const { colors(p_).setSpecular(rgb); }
void svPrimitive::setEmission(const float* rgb) const { colors(p_).setEmission(rgb); }

float svPrimitive::shininess() const
{
    const float* s = colors(p_).shininess();
    // Returns 0 when there is no shininess slot.
    return s ? *s : 0.0f;
}

void svPrimitive::setShininess(float s) const
{
    if (float* place = colors(p_).shininess())
        *place = s;
}

void svPrimitive::setColorName(const char* name) const { SD_primitive_set_color(p_, name); }

bool svPrimitive::flag() const { return p_ && p_->use_gfx_color != 0; }

void svPrimitive::setFlag(bool on) const
{
    if (p_)
        p_->use_gfx_color = on ? 1 : 0;
}

int svPrimitive::pointMode() const
{
    if (!p_)
        return 0;
    // The 3D bit wins when both bits are set.
    if (p_->profile_flags & SD_PROFILE_APPLY_3D)
        return 2;
    return p_->profile_flags & SD_PROFILE_APPLY;
}

void svPrimitive::setPointMode(int mode) const
{
    if (!p_)
        return;
    // Both bits are cleared first, so the modes exclude each other and any other mode value turns
    // the display off.
    p_->profile_flags &= ~(SD_PROFILE_APPLY | SD_PROFILE_APPLY_3D);
    if (mode == 1) {
        p_->profile_flags |= SD_PROFILE_APPLY;
        SD_primitive_point_sizes(p_);
    } else if (mode == 2) {
        p_->profile_flags |= SD_PROFILE_APPLY_3D;
    }
}

int svHorn::curvatureType() const
{
    if (!p_)
        return 0;
    // Plain is checked first, so it wins over the spline bit.
    if (p_->mode & SD_HORN_PLAIN)
        return 0;
    return (p_->mode & SD_HORN_SPLINE) ? 2 : 1;
}

void svHorn::setCurvatureType(int type, const char* node) const
{
    if (type < 0 || type > 2)
        return;
    // Without a sequence only this record changes. With one, p_ is not used and the node is looked
    // up in the first key's model, so a null or unknown name changes nothing.
    SD_KeySequence* seq = SD_global ? SD_global->keySequence : nullptr;
    if (!seq) {
        SD_horn_set_mode(p_, type);
        return;
    }
    // Every key's Horn of that name, so that the keys stay alike.
    SD_Key* first = SD_keyseq_key_at(seq, 0);
    SD_Struct* horn = first && first->scene && node ? SD_nodes_find(first->scene->model, node) : nullptr;
    if (horn)
        SD_keyseq_horn_set_mode(seq, horn, type);
}
