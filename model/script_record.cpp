/*
 * Manages the lifetime of a Script record: creation with a fresh compiled environment, freeing,
 * copying, interpolation, sampling, take-over and clearing, plus setting, compiling and
 * initialising its program. The generic SD_record_* helpers handle the laid-out Number parameter
 * through the layout built in script(). The functions here add the three owned pointers: text, env
 * and saved. Recompiling and take-over both lift the parameter table out of the old environment,
 * build or copy a new one, and merge the lifted values back by name and array length, so user-set
 * values survive a program change.
 */
#include "model/script_record.h"

#include "model/script_compile.h"
#include "model/script_eval.h"
#include "model/script_value.h"
#include "model/key_records.h"
#include "runtime/formula.h"
#include "runtime/memory.h"

#include <cstddef>
#include <cstring>

namespace {

SD_ScriptTimeFn g_time_source = nullptr;

const SD_RecordLayout* script()
{
    // Built once, on first use: a record named "Script" whose Number pair is filled from
    // SD_fvalue_default(10, 1, 500).
    static const SD_Script defaults = [] {
        SD_Script r = SD_record_named<SD_Script>("Script");
        SD_pair_fill(r.number, SD_fvalue_default(10, 1, 500));
        return r;
    }();
    // The single slot describes Number as a clamped FValue pair that is adopted on take-over;
    // text, env and saved have no slots and are handled by hand below.
    static const SD_ParamSlot slots[] = {
        {SD_SLOT_FVALUE, offsetof(SD_Script, number), SD_SLOT_PAIR_CLAMPED, SD_TAKE_ADOPT},
    };
    static const SD_RecordLayout layout = SD_record_layout("Script", &defaults, slots);
    return &layout;
}

// Only nulls the three owned pointers and frees nothing; callers use it where the pointers must
// not be freed or shared.
void forget_owned(SD_Script* r)
{
    r->text = nullptr;
    r->env = nullptr;
    r->saved = nullptr;
}

// Source text with its empty last line.
char* source_copy(const char* text)
{
    // Worked cases: "a\n" (n 2) does not end in two newlines, so it becomes "a\n\n\n"; "a\n\n" is
    // copied as it is; "" becomes "\n\n".
    size_t n = std::strlen(text);
    bool ends_empty = n >= 2 && text[n - 2] == '\n' && text[n - 1] == '\n';
    size_t extra = ends_empty ? 0 : 2;
    auto* copy = static_cast<char*>(Mem_malloc(n + extra + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text, n);
    std::memcpy(copy + n, "\n\n", extra);
    copy[n + extra] = '\0';
    return copy;
}

float script_time()
{
    return g_time_source ? g_time_source() : 0.0f;
}

// Moves a table out of the environment: the caller owns it.
SD_ValueTable* detach_parameters(SD_ScriptEnv* env)
{
    if (!env)
        return nullptr;
    SD_ValueTable* t = env->parameters;
    env->parameters = nullptr;
    return t;
}

// The target takes the source's program and parameter settings, keeping
// its own parameter values.
int take_program(SD_Script* t, SD_Script* s)
{
    // The copied source decides the result unless the environment copy fails. The values to keep
    // are taken from t->saved if a rebuild left some there, and otherwise from t's current table.
    int ok = SD_script_take_source(t, s);
    SD_ValueTable* kept = t->saved;
    t->saved = nullptr;
    if (!kept)
        kept = detach_parameters(t->env);
    SD_ScriptEnv* env = s->env ? SD_scriptenv_copy(s->env) : nullptr;
    // Copying failed, so t keeps its old environment and the function returns 0.
    if (s->env && !env) {
        // Nothing replaced: the values go back where they were kept.
        if (t->env && !t->env->parameters)
            t->env->parameters = kept;
        else
            t->saved = kept;
        return 0;
    }
    // The old environment is freed after its table was lifted out. When s has no environment, t
    // ends up with none and the kept values are freed.
    SD_scriptenv_free(t->env);
    t->env = env;
    if (env) {
        // The kept values go into the copy by name and array length; the settings then come from
        // s's table by position.
        SD_valuetable_merge(env->parameters, kept);
        SD_valuetable_take_settings(env->parameters, s->env->parameters);
    }
    SD_valuetable_free(kept);
    return ok;
}

} // namespace

void SD_script_time_source_set(SD_ScriptTimeFn fn)
{
    g_time_source = fn;
}

int SD_script_init(SD_Script* r)
{
    // The record is made from the defaults first. The pointers are then nulled so that init starts
    // from a fresh environment only; it returns 0 when that environment cannot be made.
    if (!SD_record_init(script(), r))
        return 0;
    forget_owned(r);
    r->env = SD_scriptenv_new();
    return r->env ? 1 : 0;
}

SD_Script* SD_script_new()
{
    // Calloc gives zeroed owned pointers; if init fails, the half-made record is released through
    // SD_script_free.
    auto* r = static_cast<SD_Script*>(Mem_calloc(1, sizeof(SD_Script)));
    if (r && !SD_script_init(r)) {
        SD_script_free(r);
        return nullptr;
    }
    return r;
}

int SD_script_free(SD_Script* r)
{
    if (!r)
        return 0;
    Mem_free(r->text);
    SD_scriptenv_free(r->env);
    SD_valuetable_free(r->saved);
    return SD_record_release(script(), r);
}

SD_Script* SD_script_copy(const SD_Script* r)
{
    // The lambda returns false as soon as the environment, the kept values or the text cannot be
    // duplicated; SD_script_free is passed along for the failed copy.
    return SD_record_copy_with(script(), r, forget_owned, [](SD_Script* copy, const SD_Script* src) {
        if (src->env && !(copy->env = SD_scriptenv_copy(src->env)))
            return false;
        if (src->saved && !(copy->saved = SD_valuetable_copy(src->saved)))
            return false;
        return !src->text || (copy->text = Mem_strdup(src->text)) != nullptr;
    }, SD_script_free);
}

int SD_script_interpolate(SD_Script* r, void* const* keys, const float* times, int count, int n, int clamp)
{
    if (!r)
        return 0;
    // Number is interpolated by the generic helper; the environments gathered from the keys at
    // env's offset are then interpolated, and both results must be 1.
    int ok = SD_record_interpolate(script(), r, keys, times, count, n, clamp);
    if (!r->env)
        return ok;
    SD_KeyRecords<SD_ScriptEnv> envs(keys, static_cast<int>(offsetof(SD_Script, env)), count);
    if (!envs.ok())
        return 0;
    return ok & SD_scriptenv_interpolate(r->env, reinterpret_cast<SD_ScriptEnv* const*>(envs.owners()), times,
                                         count, n, clamp);
}

int SD_script_set_sample(SD_Script* r, int index)
{
    if (!r)
        return 0;
    int ok = SD_record_set_sample(script(), r, index);
    if (r->env)
        SD_valuetable_set_sample(r->env->parameters, index);
    return ok;
}

int SD_script_take_over(SD_Script* source, void* const* targets, int count)
{
    if (!source || !targets || count <= 0)
        return 0;
    // Arrays are edited through their first element: spread before handing on.
    if (source->env)
        SD_valuetable_spread(source->env->parameters);
    // take_program runs once for each target, so each target gets the source's program while
    // keeping its own values.
    return SD_record_take_over_with(script(), source, targets, count, take_program);
}

int SD_script_clear(SD_Script* r)
{
    if (!r)
        return 0;
    // The pointers are dropped before the generic clear and are not freed here.
    forget_owned(r);
    return SD_record_clear(script(), r);
}

int SD_script_set_source(SD_Script* r, const char* text)
{
    if (!r)
        return 0;
    char* copy = nullptr;
    // The old text is freed only after the new copy exists; a null text stores null.
    if (text && !(copy = source_copy(text)))
        return 0;
    Mem_free(r->text);
    r->text = copy;
    return 1;
}

int SD_script_take_source(SD_Script* r, const SD_Script* other)
{
    if (!r || !other)
        return 0;
    // The same pointer, or equal strings, counts as success with no copy. Unlike set_source, this
    // does not add "\n\n".
    if (r->text == other->text || (r->text && other->text && std::strcmp(r->text, other->text) == 0))
        return 1;
    char* copy = nullptr;
    if (other->text && !(copy = Mem_strdup(other->text)))
        return 0;
    Mem_free(r->text);
    r->text = copy;
    return 1;
}

void SD_script_set_globals(const SD_Script* r, float piter)
{
    SD_globals_set_fvalue(r->number[0].value, "Number");
    SD_globals_set_fvalue(piter, "piter");
    SD_globals_set_fvalue(static_cast<float>(SF_scene_time), "ftime");
    SD_globals_set_fvalue(script_time(), "time");
}

const char* SD_script_rebuild(SD_Script* r)
{
    if (!r)
        return nullptr;
    // Values already kept from an earlier rebuild win over the current table.
    if (!r->saved)
        r->saved = detach_parameters(r->env);
    SD_scriptenv_free(r->env);
    r->env = SD_scriptenv_new();
    // Without an environment, the whole text (or "") is returned as the error position; saved
    // stays set for the next try.
    if (!r->env)
        return r->text ? r->text : "";
    // The globals are written before compiling and running init, with piter 1.
    SD_script_set_globals(r, 1.0f);
    const char* error = SD_script_text_compile(r->env, r->text);
    // Saved values replace the new defaults only where name, array length and kind match; the rest
    // are discarded.
    SD_valuetable_merge(r->env->parameters, r->saved);
    SD_valuetable_free(r->saved);
    r->saved = nullptr;
    // init's result is ignored; only the compiler's error goes back.
    SD_script_run_init(r);
    return error;
}

int SD_script_run_init(SD_Script* r)
{
    if (!r || !r->env)
        return 0;
    SD_ScriptNode* init = SD_scriptnode_find(r->env->functions, "init");
    if (!init)
        return 1;
    // init runs with an identity 4x4 matrix and with null context and model.
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SD_script_call(r->env, init, matrix, nullptr, nullptr);
    return 1;
}
