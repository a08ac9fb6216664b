#pragma once
// PhiBall: numbered copies of the node's primitive (each carrying the
// node's children) over a zone of a ball between the two Fan angles from
// +z, spaced so that each covers an equal share of the zone's area (or a
// share weighted by its scale, Influence), each turned about z by a full
// turn divided by Angle after its predecessor. Zones around a pole become a
// disc, zones of one angle a ring.
//
// Choices where the record leaves a hole: an Angle value of 0 makes no
// turn; weighted spacing falls back to even spacing when every scale is 0
// (or the weights add up to nothing).
//
// Life: all objects live for one rebuild; the base creates its children in
// its class function. iter, rec and chdrn keep the last copy's values.
#include "runtime/object.h"

struct SD_Struct;

// Block of the generator: {node, frame}.
void* SD_phiball_params_new(SD_Struct* node, int value, int frame);

void phiball_distribute(cro_object* base, SD_Struct* node, int frame);
void phiball_distribute_disc(cro_object* base, SD_Struct* node, int frame);
void phiball_distribute_ring(cro_object* base, SD_Struct* node, int frame);
void* phiball_child_params_new(SD_Struct* node, double elevation, double azimuth, double scale, double translation,
                               double d, double h, int number, int frame);
void phiball_quarter_turn(cro_object* child);

int PhiBallBase(cro_object* obj, int value, cro_object* parent, void* param);
int PhiBallChild(cro_object* obj, int value, cro_object* parent, void* param);
