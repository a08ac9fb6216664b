#pragma once
// Hydra and Wreath: distributors that place numbered copies of the node's
// primitive, each with the node's children rebuilt below it with the copy
// number as instance number. A Wreath sets its copies at equal angles on a
// circle; a Hydra fans them out with six ranges (fan, twist, spin, scale,
// distance, flap) that vary from copy to copy, twist and spin growing
// quadratically. Copies are numbered from 1, also where a Hydra copy of
// scale 0 is left out.
//
// Life: all objects live for one rebuild; the blocks are consumed by the
// class functions. The bases do all their work in their class function.
#include "runtime/object.h"

struct SD_Struct;

// Block of both kinds' generators: {node, frame}.
void* SD_hydra_params_new(SD_Struct* node, int value, int frame);

void hydra_distribute(cro_object* obj, SD_Struct* node, int frame);
void wreath_distribute(cro_object* obj, SD_Struct* node, int frame);

int HydraBase(cro_object* obj, int value, cro_object* parent, void* param);
int HydraChild(cro_object* obj, int value, cro_object* parent, void* param);
int WreathBase(cro_object* obj, int value, cro_object* parent, void* param);
int WreathChild(cro_object* obj, int value, cro_object* parent, void* param);
