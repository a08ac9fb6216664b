#pragma once
// Colour lists: three curves of (key, channel value) that map a key to a
// colour by straight lines between the points, with the last result cached.
// A colour list is the three-channel curve record of runtime/point_list.h:
// its name is the file it is read from, `single` marks a grey list whose
// first curve serves all three channels. The cache holds the colour of
// the last key evaluated; a new list, an added entry and a read forget it.
//
// Files come in two forms: "Points" blocks (one for a grey list, or three
// joined by "Points" words), which replace the curves, or lines of
// "key[:|,] r g b[,]" whose values may be formulas or "0x" bytes, which add
// to the curves.
#include "runtime/point_list.h"

using ShadeColorList = Curve3;

ShadeColorList* Shade_colorlist_new(); // null when memory runs out
void Shade_colorlist_free(ShadeColorList* list);
// Inserts (key, channel) into each curve, keeping it sorted by key; an
// equal key is replaced.
void Shade_colorlist_add(ShadeColorList* list, float key, const float* rgb);
void Shade_colorlist_eval(ShadeColorList* list, float key, float* rgb);
// Reads the list's file. Runs inside its own tokenizer scope, so a list
// read in the middle of a scene text leaves that text's reading intact.
int Shade_colorlist_read(ShadeColorList* list);
// Writes the list's file in the line form.
int Shade_colorlist_write(const ShadeColorList* list);
