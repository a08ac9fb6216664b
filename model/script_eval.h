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

void SD_script_run(SD_ScriptEnv* env, float* matrix, void* context, SD_StructTable* model);
float SD_script_call(SD_ScriptEnv* env, SD_ScriptNode* node, float* matrix, void* context,
                     SD_StructTable* model);
float SD_script_eval(SD_ScriptEnv* env, SD_ScriptNode* node, float* matrix, void* context);
