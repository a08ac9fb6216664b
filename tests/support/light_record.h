#pragma once
// A light record as the view's OpenGL lights take it: the GL light number
// and a tagged list (see view/gl_lights.h), named "Lamp".
#include "runtime/display_material.h"

#include <cstring>
#include <initializer_list>

namespace sylvo_test {

inline MaterialEntry light_record(int number, std::initializer_list<float> list)
{
    MaterialEntry r{};
    std::strcpy(r.name, "Lamp");
    r.number = number;
    int i = 0;
    for (float v : list)
        r.list[i++] = v;
    return r;
}

} // namespace sylvo_test
