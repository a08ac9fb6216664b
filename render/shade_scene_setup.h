#pragma once
// Setting up the renderer's scene records for a conversion of the scene
// graph, and looking records up by name and pass: the exporters' scene
// reset with its default light and "Default" surface, default lights taken
// from the OpenGL view's lights, and the surface lookups.
#include "render/shade_scene.h"

struct MaterialEntry;

// Frees lights, surfaces, textures, patterns and images, makes empty lists,
// one directional light and the surface "Default". 0 on a failed
// allocation ("can't create light\n", "can't create surface\n").
int Shade_scene_init();
// Both light lists made anew, with one scene light for every OpenGL light
// the view has given a list (colour from its diffuse, second colour from
// its ambient, direction toward its position). 1, or 0 when a light cannot
// be added ("can't create light\n").
int Shade_lights_default();

// The surface of that name whose pass mask admits the pass, from the named
// list and then the surfaces made from the material table; null when none.
ShadeSurface* Shade_surface_lookup(const char* name, int pass);
// In one sorted surface list: mask 0 looks for pass 0 (any surface of the
// name), else for each set pass bit from the lowest up; the first found wins.
ShadeSurface* Shade_surface_lookup_pass(const ShadeSurfaceList* list, const char* name, unsigned mask);
// The surface of that name for the pass, or the "Default" surface when
// there is none: what a triangle takes for a name the scene does not know.
ShadeSurface* Shade_surface_lookup_default(const char* name, int pass);
// The same, then the surfaces made from node materials.
ShadeSurface* Shade_surface_lookup_gl(const char* name, int pass);
// The surface made from this node material, or null.
ShadeSurface* Shade_surface_gl_find(const MaterialEntry* material);
// A new named texture at the end of the list.
ShadeTexture* Shade_texture_add(ShadeTextureList* list, const char* name);
// Replaces the material surfaces by one surface per display material
// (built-in, then user colours), named "S" and the material's name and
// sorted by name. 0 when memory runs out (no material surfaces then).
int Shade_surface_list_from_materials();
