#pragma once
// Formulas of x, y and z: the formula language without references, with
// y and z as further variables (node kinds 5 and 6) and a smaller set of
// callable names.
#include "runtime/formula.h"

enum : uint8_t {
    SF3D_NODE_Y = 5,
    SF3D_NODE_Z = 6,
};

struct SF3D_func {
    SF_node* tree;
    char* text;
    char* name;
    SF_program* program; // as in SF_func
};

struct SF3D_func_list {
    int32_t capacity;
    int32_t count;
    SF3D_func** items;
};

// The list whose names three-variable formulas may call; null by default.
extern SF3D_func_list* SF3D_func_list_current;

SF3D_func* SF3D_func_new();
void SF3D_func_free(SF3D_func* f);
SF3D_func* SF3D_func_copy(const SF3D_func* f);
// As SF_func_parse, over x, y and z.
int SF3D_func_parse(SF3D_func* f, const char* text, const char** end = nullptr);
double SF3D_func_eval(double x, double y, double z, SF3D_func* f);
// The same by walking the tree (see SF_func_walk).
double SF3D_func_walk(double x, double y, double z, SF3D_func* f);
// 1 for the thirty-six callable names or a name in SF3D_func_list_current.
int SF3D_is_builtin(const char* name);

SF3D_func_list* SF3D_func_list_new();
int SF3D_func_list_append(SF3D_func_list* list, SF3D_func* f);
void SF3D_func_list_free(SF3D_func_list* list);
int SF3D_func_name_set(SF3D_func* f, const char* name);
