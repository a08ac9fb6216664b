#pragma once
// Handles over a node's primitive and a Horn record, for the primitive tab,
// the colour editor and the Horn editor. Colours are read and written
// through MaterialColorRef over the primitive's material.
#include "facade/handle.h"

#include <cstdint>
#include <string>

struct SD_Primitive;
struct SD_Horn;

class svPrimitive : public svHandle<SD_Primitive> {
public:
    using svHandle::svHandle;

    // Kind by its palette index (no change when equal) or by name.
    int setType(int index) const;
    int setTypeByName(const char* name) const;

    // Whether n points per ring may be set for the named component: each
    // point of a ring makes at least two triangles, and the count must keep
    // them within the scene's triangle budget before its arrays are made.
    // When not, *why holds the line to show.
    static bool pointCountFits(double n, const char* component, std::string* why);

    float* ambient() const;
    float* diffuse() const;
    float* specular() const;
    float* emission() const;
    void setAmbient(const float* rgb) const;
    void setDiffuse(const float* rgb) const;
    void setSpecular(const float* rgb) const;
    void setEmission(const float* rgb) const;

    float shininess() const;
    void setShininess(float s) const;

    // "Default" stores an empty colour name.
    void setColorName(const char* name) const;

    // The Use_GFXColor word, stored as 0 or 1.
    bool flag() const;
    void setFlag(bool on) const;

    // Profile display: 0 off, 1 applied (per-point sizes filled), 2 in 3D.
    int pointMode() const;
    void setPointMode(int mode) const;
};

class svHorn : public svHandle<SD_Horn> {
public:
    using svHandle::svHandle;

    // 0 plain, 1 smooth, 2 spline, read from the mode word.
    int curvatureType() const;
    // With a current key sequence the named Horn node of every key changes,
    // else this record alone; types outside 0..2 change nothing.
    void setCurvatureType(int type, const char* node) const;
};
