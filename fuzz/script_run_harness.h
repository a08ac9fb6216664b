#pragma once
// Compiles arbitrary text as a Script program and, when it compiles, runs
// its statements and then each of its functions once, all under one count
// of steps, as a rebuild does; then frees the environment.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/script_compile.h"
#include "model/script_eval.h"

inline int script_run_fuzz_one(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    SD_ScriptEnv* env = SD_scriptenv_new();
    if (!env)
        return 0;
    if (!SD_script_text_compile(env, text.c_str())) {
        float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        SD_script_steps_hold(1);
        SD_script_run(env, matrix, nullptr, nullptr);
        for (int i = 0; env->functions && i < env->functions->count; ++i)
            SD_script_call(env, &env->functions->children[i], matrix, nullptr, nullptr);
        SD_script_steps_hold(0);
    }
    SD_scriptenv_free(env);
    return 0;
}
