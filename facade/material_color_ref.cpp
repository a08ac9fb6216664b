/*
 * Each accessor addresses the material's entry list at a MAT_ place through at(). Each setter
 * copies three floats through store(), and alpha goes through SD_material_set_alpha.
 */
#include "facade/material_color_ref.h"

#include "model/material.h"

float* MaterialColorRef::at(int place) const
{
    // Without a material every getter gives null. The place is used as an index with no range
    // check.
    return material_ ? &material_->entry.list[place] : nullptr;
}

void MaterialColorRef::store(int place, const float* rgb) const
{
    float* c = at(place);
    // A null material or a null source makes the setter do nothing, so no colour is half written.
    if (!c || !rgb)
        return;
    c[0] = rgb[0];
    c[1] = rgb[1];
    c[2] = rgb[2];
}

float* MaterialColorRef::ambient() const { return at(MAT_AMBIENT); }
float* MaterialColorRef::diffuse() const { return at(MAT_DIFFUSE); }
float* MaterialColorRef::specular() const { return at(MAT_SPECULAR); }
float* MaterialColorRef::emission() const { return at(MAT_EMISSION); }
float* MaterialColorRef::shininess() const { return at(MAT_SHININESS); }

void MaterialColorRef::setAmbient(const float* rgb) const { store(MAT_AMBIENT, rgb); }
void MaterialColorRef::setDiffuse(const float* rgb) const { store(MAT_DIFFUSE, rgb); }
void MaterialColorRef::setSpecular(const float* rgb) const { store(MAT_SPECULAR, rgb); }
void MaterialColorRef::setEmission(const float* rgb) const { store(MAT_EMISSION, rgb); }

void MaterialColorRef::setValue(float alpha) const
{
    if (material_)
        SD_material_set_alpha(material_, alpha);
}
