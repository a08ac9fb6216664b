#pragma once
// World and Instance. A World object carries two vector fields, light and
// gravitation, that Trees and the tropism pass built below it bend their
// segments with; it is the current World while its children are rebuilt,
// so a nested World shadows the outer one for its own subtree. An Instance
// builds the "Root" of the current unit's entity of its own name below
// itself, played at a local time that runs from the birth of the enclosing
// embedded child, with a life span, random offsets, looping and easing. A
// life span of 0 or below keeps the entity at its end.
//
// Bernstein fields take their coefficients from the object's table, which
// generation leaves at zero: such a field returns its coordinate.
//
// Life: all objects live for one rebuild; an Instance's kept life span
// lives in the age entry of its embedding child (generate/embedded_age.h).
#include "runtime/object.h"

struct SD_Struct;
struct SD_Instance;
struct SD_FormulaField;

typedef double (*WorldFieldFn)(double x, double y, double z, const void* arg);

struct WorldField {
    WorldFieldFn fn[3];
    const void* arg[3];
    float coefficients[3][2][16]; // per axis two layers of 4 x 4
};

struct WorldObject {
    cro_object base;
    SD_Struct* node;
    int instance;
    int frame;
    WorldField light;
    WorldField gravitation;
    float light_strength;
    float gravitation_strength;
};

struct InstanceObject {
    cro_object base;
    SD_Struct* node;
    int instance;
    int frame;
    float local_time;
};

cro_object* world_current();
// The field on one axis (0 x, 1 y, 2 z) at a point.
double world_field_value(const WorldField* field, int axis, double x, double y, double z);
// Sets a field up from its block: formulas, or Bernstein over the table.
void world_field_setup(WorldField* field, const SD_FormulaField* block);

// Local time of an Instance at time t since its begin with life span L
// (limited to 1): 0 when it is not born yet (t < 0), else 1 with *out set.
int instance_local_time(const SD_Instance* r, double t, double life, double* out);

int WorldBase(cro_object* obj, int value, cro_object* parent, void* param);
int SWorld(cro_object* obj, int value, cro_object* parent, void* param);
int InstanceBase(cro_object* obj, int value, cro_object* parent, void* param);
