#pragma once
// Making a display material current in OpenGL.
struct MaterialEntry;

// Sets the OpenGL material of front and back faces from m's emission,
// ambient, diffuse and specular colours (each with m's alpha) and shininess,
// and remembers m as the material current in OpenGL. NULL does nothing.
void GLUseMaterial(MaterialEntry* m);

// The material last made current by GLUseMaterial (NULL before the first).
MaterialEntry* GLMaterialApplied();
