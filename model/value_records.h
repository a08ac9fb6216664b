#pragma once
// The component-type records made only of parameters, flags and name lists:
// Simple, Hydra, Wreath, MetaMesh, Instance and PhiBall. Each follows the
// family of model/type_record.h (init, new, free, copy, interpolate, set to a
// sample, take over); every operation accepts null and then does nothing or
// returns 0. Pairs: the parameter is member [0], member [1] is only carried.
#include "model/type_record.h"

#include <cstdint>

struct SD_Simple {
    char type_name[SD_TYPE_NAME_SIZE]; // "Simple"
};

struct SD_Hydra {
    char type_name[SD_TYPE_NAME_SIZE]; // "Hydra"
    Range fan[2];
    Range twist[2];
    Range spin[2];
    Range scale[2];
    Range trans[2];
    Range flap[2];
    FValue number[2]; // interpolated with clamp flag 1
};

struct SD_Wreath {
    char type_name[SD_TYPE_NAME_SIZE]; // "Wreath"
    FValue translation[2];             // the wreath radius
    FValue number[2];                  // interpolated with clamp flag 1
};

struct SD_MetaMesh {
    char type_name[SD_TYPE_NAME_SIZE]; // "MetaMesh"
    char edge[SD_TYPE_NAME_SIZE];      // read, never written
    SD_NameList* knots;                // owned: the member list
    IValue edge_points[2];
    FValue edge_radius[2];
};

struct SD_Instance {
    char type_name[SD_TYPE_NAME_SIZE]; // "Instance"
    FValue life[2];
    FValue barrier[2];                 // not interpolated
    FValue begin_rand_offset[2];
    FValue end_rand_offset[2];
    uint8_t loop;
    uint8_t repeat;
    uint8_t loop_func;                 // 0 LINEAR, 1 SINUS
    int8_t actual_life;
    uint8_t embed;
};

struct SD_PhiBall {
    char type_name[SD_TYPE_NAME_SIZE]; // "PhiBall"
    Range fan[2];
    Range scale[2];
    Range trans[2];                    // "Up" in the mapping catalogue
    Range angle[2];
    FValue radius[2];
    FValue number[2];                  // interpolated with clamp flag 1
    FValue influence[2];               // interpolated with clamp flag 1
    int16_t flag;                      // 1 from creation on
};

// Simple: the type name only; interpolate, set-sample and take-over return 1.
int SD_simple_init(SD_Simple* r);
SD_Simple* SD_simple_new();
int SD_simple_free(SD_Simple* r);
SD_Simple* SD_simple_copy(const SD_Simple* r);
int SD_simple_interpolate(SD_Simple* r, void* const* keys, const float* times, int count, int n, int clamp);
int SD_simple_set_sample(SD_Simple* r, int index);
int SD_simple_take_over(SD_Simple* source, void* const* targets, int count);

int SD_hydra_init(SD_Hydra* r);
// Refills the record from its defaults without stamping.
int SD_hydra_defaults(SD_Hydra* r);
SD_Hydra* SD_hydra_new();
int SD_hydra_free(SD_Hydra* r);
SD_Hydra* SD_hydra_copy(const SD_Hydra* r);
int SD_hydra_interpolate(SD_Hydra* r, void* const* keys, const float* times, int count, int n, int clamp);
int SD_hydra_set_sample(SD_Hydra* r, int index);
int SD_hydra_take_over(SD_Hydra* source, void* const* targets, int count);

int SD_wreath_init(SD_Wreath* r);
SD_Wreath* SD_wreath_new();
int SD_wreath_free(SD_Wreath* r);
SD_Wreath* SD_wreath_copy(const SD_Wreath* r);
int SD_wreath_interpolate(SD_Wreath* r, void* const* keys, const float* times, int count, int n, int clamp);
int SD_wreath_set_sample(SD_Wreath* r, int index);
int SD_wreath_take_over(SD_Wreath* source, void* const* targets, int count);
int SD_wreath_clear(SD_Wreath* r);

int SD_metamesh_init(SD_MetaMesh* r);
SD_MetaMesh* SD_metamesh_new();
int SD_metamesh_free(SD_MetaMesh* r);
SD_MetaMesh* SD_metamesh_copy(const SD_MetaMesh* r);
int SD_metamesh_interpolate(SD_MetaMesh* r, void* const* keys, const float* times, int count, int n, int clamp);
int SD_metamesh_set_sample(SD_MetaMesh* r, int index);
int SD_metamesh_take_over(SD_MetaMesh* source, void* const* targets, int count);
int SD_metamesh_clear(SD_MetaMesh* r);

int SD_instance_init(SD_Instance* r);
SD_Instance* SD_instance_new();
int SD_instance_free(SD_Instance* r);
SD_Instance* SD_instance_copy(const SD_Instance* r);
int SD_instance_interpolate(SD_Instance* r, void* const* keys, const float* times, int count, int n, int clamp);
int SD_instance_set_sample(SD_Instance* r, int index);
int SD_instance_take_over(SD_Instance* source, void* const* targets, int count);

int SD_phiball_init(SD_PhiBall* r);
SD_PhiBall* SD_phiball_new();
int SD_phiball_free(SD_PhiBall* r);
SD_PhiBall* SD_phiball_copy(const SD_PhiBall* r);
int SD_phiball_interpolate(SD_PhiBall* r, void* const* keys, const float* times, int count, int n, int clamp);
int SD_phiball_set_sample(SD_PhiBall* r, int index);
int SD_phiball_take_over(SD_PhiBall* source, void* const* targets, int count);
int SD_phiball_clear(SD_PhiBall* r);
