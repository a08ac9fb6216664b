#pragma once
// Cross-section shaping: how the generators that sweep a cross-section
// (Horn, Tree, Leaf, Revo, Script and Simple's tube and area) shape the ring
// or line of points they have just made from the node's primitive: the
// point count for the current quality factor, the profile and flag options
// and the Displace range. All act on the points in the object's own frame.
#include "runtime/object.h"

struct SD_Struct;
struct SD_Primitive;

// Points at quality 1.0, else the quality resolution of the state's factor.
int primitive_resolution(const SD_Primitive* primitive);
// Flat, Simple_Triangulation, ApplyProfil (scale x and y by the samples) or
// ApplyProfil3D (positions from the profile), then the primitive transform.
void primitive_apply_ring_options(cro_object* obj, SD_Struct* node);
// The same for a line, a profile sample setting the point's y.
void primitive_apply_line_options(cro_object* obj, SD_Struct* node);
// Point i takes d = f(start + i (end - start) / n) of the Displace range:
// a ring scales by 1 + d, a line moves d along y.
void primitive_apply_displace(cro_object* obj, SD_Struct* node);
