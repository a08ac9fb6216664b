#pragma once
// Parameter value lines of the model file: how an IValue, FValue, Range or
// triple of FValues is written after its keyword and read back, with the
// "Mutation" part carrying its follower settings, name lists and quoted
// texts with escapes. Readers work at the tokenizer's position.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "model/param.h"

struct SD_FuncTable;
struct SD_NameList;

// An integer taken from a number: truncated toward zero, limited to the
// int32 range; NaN gives 0.
int32_t model_int_from_float(double x);

// The built-in function table that shaping-function names are looked up in.
// Made on first use unless start-up installed its own.
SD_FuncTable* model_function_table();
void model_function_table_set(SD_FuncTable* table);

int model_write_parameter(const char* keyword, const Range* r, FILE* f);
int model_read_parameter(Range* r);

int model_write_fvalue(const char* keyword, const FValue* v, FILE* f);
int model_write_fvalue_body(const FValue* v, FILE* f);
int model_read_fvalue(FValue* v);

int model_write_ivalue(const char* keyword, const IValue* v, FILE* f);
int model_write_ivalue_body(const IValue* v, FILE* f);
int model_read_ivalue(IValue* v);

int model_write_fvec3(const char* keyword, const SD_FVec3* v, FILE* f);
int model_read_fvec3(SD_FVec3* v);
// Reads a triple, then copies it into the saved triple that follows it (v + 1).
int model_read_fvec3_saved(SD_FVec3* v);

// The Mutation part: written when the follower's speed is not 0.
int model_write_follower(const SD_Follower* fo, FILE* f);
int model_write_mutation(const SD_Follower* fo, FILE* f);
// 0 without consuming anything when the next word is not "Mutation".
int model_read_mutation(SD_Follower* fo);

int model_write_namelist(SD_NameList* list, const char* keyword, FILE* f);
// lines, when given, receives the line of every name kept, in list order.
SD_NameList* model_read_namelist(std::vector<int>* lines = nullptr);

// Quoted texts: the caller writes the surrounding quotes.
void model_write_escaped(FILE* f, const char* text);
// Turns the escapes back in place.
void model_unescape(char* text);
