#pragma once
// Compiles arbitrary text as a Script program, then copies and frees the
// environment it built.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/script_compile.h"

inline int script_compile_fuzz_one(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    SD_ScriptEnv* env = SD_scriptenv_new();
    if (!env)
        return 0;
    SD_script_text_compile(env, text.c_str());
    SD_ScriptEnv* copy = SD_scriptenv_copy(env);
    SD_scriptenv_free(copy);
    SD_scriptenv_free(env);
    return 0;
}
