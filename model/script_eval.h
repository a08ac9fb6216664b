#pragma once
// Runs compiled Script programs: every node yields a float.
#include "model/script_compile.h"

struct SD_StructTable;

// Resolves a string reference "node.parameter" in the current model table:
// stores the parameter's address and kind code (1 IValue, 2 FValue,
// 5 Range). The mapping subsystem installs the resolver.
enum {
    SD_SCRIPT_REF_NO_STRUCT = 0,
    SD_SCRIPT_REF_NO_PARAM = 1,
    SD_SCRIPT_REF_FOUND = 2,
};
typedef int (*SD_ScriptRefFn)(SD_StructTable* model, const char* node, const char* param,
                              void** value, int* kind);
void SD_script_ref_resolver_set(SD_ScriptRefFn fn);

// Evaluation steps one run may take: a program that loops longer stops
// (every further step yields 0) after one message. Each outermost
// evaluation starts afresh unless a hold is on, which makes all runs
// until the hold ends share one count (holds nest).
constexpr long SD_SCRIPT_STEPS_MAX = 2000000;
void SD_script_steps_hold(int on);
// 1 once the count of the current run is used up.
int SD_script_stopped();

void SD_script_run(SD_ScriptEnv* env, float* matrix, void* context, SD_StructTable* model);
float SD_script_call(SD_ScriptEnv* env, SD_ScriptNode* node, float* matrix, void* context,
                     SD_StructTable* model);
float SD_script_eval(SD_ScriptEnv* env, SD_ScriptNode* node, float* matrix, void* context);
