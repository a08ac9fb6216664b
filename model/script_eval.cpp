/*
 * Evaluates compiled Script node trees to float results by recursing through SD_script_eval, which
 * checks nesting depth and a shared step budget before Eval::run dispatches on the node type.
 * Names resolve through the environment's parameters, then the shared globals' parameters, then
 * the environment's variables. Transform nodes rewrite the caller's matrix in place, and string
 * nodes resolve "struct.param" references through the resolver given to
 * SD_script_ref_resolver_set, against the model handed to SD_script_run or SD_script_call. The
 * step counter is file-wide state, reset at each top-level evaluation unless SD_script_steps_hold
 * keeps one budget across calls.
 */
#include "model/script_eval.h"

#include <climits>
#include <cstring>
#include <string>

#include "model/value_line.h"
#include "model/param.h"
#include "report/report.h"
#include "runtime/formula.h"
#include "runtime/matrix.h"

namespace {

// Model for string references, replaced by each SD_script_run or SD_script_call before it
// evaluates anything.
SD_StructTable* g_model = nullptr;
SD_ScriptRefFn g_ref_resolver = nullptr;
// Current nesting of SD_script_eval; 0 marks a top-level evaluation, where the step counter may be
// reset.
int g_depth = 0;
long g_steps = 0;
// Count of open SD_script_steps_hold(1) calls; while nonzero, top-level evaluations do not reset
// the step counter.
int g_hold = 0;
// Keeps the stop message to one per reset of the step counter.
bool g_stop_reported = false;

void steps_reset()
{
    g_steps = 0;
    g_stop_reported = false;
}

bool out_of_steps()
{
    // Stays true until the next reset, because SD_script_eval pins the counter at the limit plus
    // one.
    return g_steps > SD_SCRIPT_STEPS_MAX;
}

// Deepest chain of nested evaluations (function calls included); a program
// that recurses further gets 0 instead of exhausting the stack.
constexpr int k_eval_depth_max = 2000;

struct Found {
    // The table is kept with the entry so that element() can resize the array in its own table.
    SD_ValueTable* table = nullptr;
    SD_Value* entry = nullptr;
};

Found lookup(SD_ScriptEnv* env, const char* name)
{
    // Order gives shadowing: a local parameter hides a global one, which hides an undeclared
    // variable of the same name.
    SD_ValueTable* tables[3] = {env->parameters, SD_script_globals()->parameters, env->variables};
    for (SD_ValueTable* t : tables) {
        SD_Value* e = SD_valuetable_find(t, name);
        if (e)
            return {t, e};
    }
    Report_err("Variable '%s' undefined !!!\n", name);
    return {};
}

// The element `index` of the array named by the node, grown when the index
// lies beyond it. Null after the message when that fails.
SD_Value* element(SD_ScriptEnv* env, const char* name, float index_value)
{
    Found f = lookup(env, name);
    if (!f.entry)
        return nullptr;
    // A scalar entry (count 0) counts as a one-element array: index 3 on it gives count 1, so it
    // is resized to 4 entries and e + 3 is returned.
    int32_t index = model_int_from_float(index_value);
    if (index < 0 || index >= SD_VALUE_ARRAY_MAX) {
        Report_err("Grow index %d of variable '%s' fails !!!\n", index, name);
        return nullptr;
    }
    SD_Value* e = f.entry;
    int count = e->count > 0 ? e->count : 1;
    if (index >= count) {
        // The resized entry is used from the returned pointer, since the table may have moved it.
        e = SD_valuetable_resize(f.table, e, index + 1);
        if (!e) {
            Report_err("Grow index %d of variable '%s' fails !!!\n", index, name);
            return nullptr;
        }
    }
    return e + index;
}

// (v - min) / (max - min); a value without extent has position 0.
float reference_position(float v, float min, float max)
{
    // Example: v 5 in 0..10 gives 0.5; an empty or inverted range gives 0.
    return max - min > 0 ? (v - min) / (max - min) : 0.0f;
}

float string_reference(const char* text)
{
    if (!text || !g_model)
        return 0.0f;
    std::string ref = text;
    // Splits at the last dot, so "a.b.c" names struct "a.b" and parameter "c"; text without a dot,
    // a null text or no model gives 0.
    size_t dot = ref.rfind('.');
    if (dot == std::string::npos)
        return 0.0f;
    std::string node = ref.substr(0, dot);
    std::string param = ref.substr(dot + 1);
    void* value = nullptr;
    int kind = 0;
    // With no resolver set, every reference is reported as an undefined struct.
    int found = g_ref_resolver
                    ? g_ref_resolver(g_model, node.c_str(), param.c_str(), &value, &kind)
                    : SD_SCRIPT_REF_NO_STRUCT;
    if (found == SD_SCRIPT_REF_NO_STRUCT) {
        Report_out("struct '%s' undefined\n", node.c_str());
        return 0.0f;
    }
    if (found != SD_SCRIPT_REF_FOUND || !value) {
        Report_out("struct '%s' parameter '%s' undefined\n", node.c_str(), param.c_str());
        return 0.0f;
    }
    switch (kind) {
    case SD_KIND_IVALUE: {
        auto* v = static_cast<const IValue*>(value);
        // Integer values are shifted by 0.25 first: value 2 in 0..4 gives 2.25 / 4 = 0.5625.
        return reference_position(static_cast<float>(v->value) + 0.25f, static_cast<float>(v->min),
                                  static_cast<float>(v->max));
    }
    case SD_KIND_FVALUE: {
        auto* v = static_cast<const FValue*>(value);
        return reference_position(v->value, v->min, v->max);
    }
    case SD_KIND_RANGE: {
        auto* r = static_cast<const Range*>(value);
        // A range is placed by its begin against the begin limits.
        return reference_position(r->begin, r->begin_min, r->begin_max);
    }
    default:
        Report_out("struct '%s' parameter '%s' undefined\n", node.c_str(), param.c_str());
        return 0.0f;
    }
}

struct Eval {
    SD_ScriptEnv* env;
    float* matrix;
    void* context;

    // Children go back through SD_script_eval so each one is counted against the depth and step
    // limits.
    float arg(SD_ScriptNode* node, int i) { return SD_script_eval(env, &node->children[i], matrix, context); }

    float body(SD_ScriptNode* node)
    {
        // Evaluates all children in order and returns the last result, 0 when there are none.
        float v = 0.0f;
        for (int i = 0; i < node->count; i++)
            v = arg(node, i);
        return v;
    }

    // Pairs of variable and value, the value given to set.
    template <class Set>
    float pairs(SD_ScriptNode* node, Set set)
    {
        float v = 0.0f;
        // (set a 1 b 2) sets a to 1 and b to 2 and returns 2; a trailing odd child is ignored. An
        // undefined name stops with 0, leaving earlier pairs set.
        for (int i = 0; i + 1 < node->count; i += 2) {
            v = arg(node, i + 1);
            Found f = lookup(env, node->children[i].name);
            if (!f.entry)
                return 0.0f;
            set(f.entry, v);
        }
        return v;
    }

    // Triples of variable, index and value.
    template <class Set>
    float triples(SD_ScriptNode* node, Set set)
    {
        float v = 0.0f;
        // The index and the value are evaluated before the element is resolved; an incomplete
        // trailing triple is ignored.
        for (int i = 0; i + 2 < node->count; i += 3) {
            float index = arg(node, i + 1);
            v = arg(node, i + 2);
            SD_Value* e = element(env, node->children[i].name, index);
            if (!e)
                return 0.0f;
            set(e, v);
        }
        return v;
    }

    // Chained comparison of each argument with the one before it.
    template <class Cmp>
    float chain(SD_ScriptNode* node, Cmp cmp)
    {
        // (lt 1 2 3) gives 1; (lt 1 3 2) gives 0 without evaluating later arguments. With one
        // argument the result is 1.
        if (node->count == 0)
            return 1.0f;
        float a = arg(node, 0);
        for (int i = 1; i < node->count; i++) {
            float b = arg(node, i);
            if (!cmp(a, b))
                return 0.0f;
            a = b;
        }
        return 1.0f;
    }

    void transform(int type, float x, float y, float z)
    {
        if (!matrix)
            return;
        M4 src;
        // The matrix routines take separate destination and source, so the current matrix is
        // copied first; a null matrix leaves the transform with no effect.
        std::memcpy(src, matrix, sizeof src);
        switch (type) {
        case SD_SN_TRANSLATE: M4_translate(matrix, src, x, y, z); break;
        case SD_SN_ROTATE: M4_rotate_xyz_post(matrix, src, x, y, z); break;
        case SD_SN_SCALE: M4_scale(matrix, src, x, y, z); break;
        case SD_SN_RTRANSLATE: M4_translate_local(matrix, src, x, y, z); break;
        case SD_SN_RROTATE: M4_rotate_xyz(matrix, src, x, y, z); break;
        case SD_SN_RSCALE: M4_scale_from(matrix, src, x, y, z); break;
        default: break;
        }
    }

    float run(SD_ScriptNode* node);
};

float Eval::run(SD_ScriptNode* node)
{
    const int n = node->count;
    switch (node->type) {
    case SD_SN_SET:
        return pairs(node, [](SD_Value* e, float v) { e->current = v; });
    case SD_SN_ASSIGN:
        return pairs(node, [](SD_Value* e, float v) { SD_value_assign(e, v, v); });
    case SD_SN_GOAL:
        return pairs(node, [](SD_Value* e, float v) { SD_value_set_goal(e, v, v); });
    case SD_SN_PRED:
    // pred decrements then yields the new value, succ yields the old value then increments: with a
    // at 5, (pred a) gives 4, (succ a) gives 5 and leaves a at 6. Several names return the last
    // one's value.
    case SD_SN_SUCC: {
        float v = 0.0f;
        for (int i = 0; i < n; i++) {
            Found f = lookup(env, node->children[i].name);
            if (!f.entry)
                return 0.0f;
            if (node->type == SD_SN_PRED) {
                f.entry->current -= 1.0f;
                v = f.entry->current;
            } else {
                v = f.entry->current;
                f.entry->current += 1.0f;
            }
        }
        return v;
    }
    case SD_SN_PLUS: {
        float v = 0.0f;
        for (int i = 0; i < n; i++)
            v += arg(node, i);
        return v;
    }
    case SD_SN_MINUS:
    case SD_SN_DIV:
    case SD_SN_MOD: {
        if (n == 0)
            return 0.0f;
        // A left fold: (minus 10 3 2) gives 5; one argument is returned as is, not negated.
        float v = arg(node, 0);
        for (int i = 1; i < n; i++) {
            float b = arg(node, i);
            if (node->type == SD_SN_MINUS)
                v -= b;
            else if (node->type == SD_SN_DIV)
                v /= b;
            else
                v = static_cast<float>(SF_mod(v, b));
        }
        return v;
    }
    case SD_SN_MULT: {
        // An empty product is 1, as an empty sum is 0.
        float v = 1.0f;
        for (int i = 0; i < n; i++)
            v *= arg(node, i);
        return v;
    }
    case SD_SN_VARIABLE: {
        Found f = lookup(env, node->name);
        return f.entry ? f.entry->current : 0.0f;
    }
    case SD_SN_GETN: {
        if (n < 1)
            return 0.0f;
        Found f = lookup(env, node->children[0].name);
        return f.entry ? SD_value_normalized(f.entry) : 0.0f;
    }
    case SD_SN_NUMBER:
        return node->number;
    case SD_SN_CALL: {
        // The function is looked up by name among the defun nodes on every call; no arguments are
        // passed, and an unknown name gives 0.
        SD_ScriptNode* fn = SD_scriptnode_find(env->functions, node->name);
        return fn ? body(fn) : 0.0f;
    }
    case SD_SN_FORMULA:
        // The formula receives the first argument, or 0 without one.
        return static_cast<float>(SF_func_eval(n > 0 ? arg(node, 0) : 0.0f, node->formula));
    case SD_SN_IF:
        if (n < 2)
            return 0.0f;
        // Only the chosen branch is evaluated; a missing else branch gives 0.
        if (arg(node, 0) != 0.0f)
            return arg(node, 1);
        return n > 2 ? arg(node, 2) : 0.0f;
    case SD_SN_WHILE: {
        float v = 0.0f;
        if (n < 2)
            return 0.0f;
        // A condition that never turns 0 still ends, since every evaluation returns 0 once the
        // step budget is spent.
        while (arg(node, 0) != 0.0f)
            v = arg(node, 1);
        return v;
    }
    case SD_SN_FOR: {
        float v = 0.0f;
        if (n < 4)
            return 0.0f;
        // Children are init, condition, step and body, run as in a C for loop; the result is the
        // body's last value.
        for (arg(node, 0); arg(node, 1) != 0.0f; arg(node, 2))
            v = arg(node, 3);
        return v;
    }
    case SD_SN_ITERATE: {
        float v = 0.0f;
        double counter = 0;
        while (!out_of_steps()) {
            // Runs while the global "Number" is positive, setting SF_iter to the pass number:
            // Number 3 runs the body with SF_iter 1, 2 and 3 and leaves Number at 0.
            SD_Value* number = SD_valuetable_find(SD_script_globals()->parameters, "Number");
            if (!number || !(number->current > 0.0f))
                break;
            SF_iter = ++counter;
            for (int i = 0; i < n; i++)
                v = arg(node, i);
            // Looked up again because the body may grow the globals' table and move the entry.
            number = SD_valuetable_find(SD_script_globals()->parameters, "Number");
            if (number)
                number->current -= 1.0f;
        }
        return v;
    }
    case SD_SN_EXEC:
    case SD_SN_DEFUN:
        return body(node);
    case SD_SN_EQ: {
        if (n == 0)
            return 1.0f;
        float a = arg(node, 0);
        // Every argument is compared with the first, not with its neighbour.
        for (int i = 1; i < n; i++)
            if (arg(node, i) != a)
                return 0.0f;
        return 1.0f;
    }
    case SD_SN_NE: return chain(node, [](float a, float b) { return a != b; });
    case SD_SN_LT: return chain(node, [](float a, float b) { return a < b; });
    case SD_SN_GT: return chain(node, [](float a, float b) { return a > b; });
    case SD_SN_LE: return chain(node, [](float a, float b) { return a <= b; });
    case SD_SN_GE: return chain(node, [](float a, float b) { return a >= b; });
    case SD_SN_AND:
        // Stops at the first zero; with no arguments and gives 1 and or gives 0.
        for (int i = 0; i < n; i++)
            if (arg(node, i) == 0.0f)
                return 0.0f;
        return 1.0f;
    case SD_SN_OR:
        for (int i = 0; i < n; i++)
            if (arg(node, i) != 0.0f)
                return 1.0f;
        return 0.0f;
    case SD_SN_NOT:
        return n > 0 && arg(node, 0) == 0.0f ? 1.0f : 0.0f;
    case SD_SN_TRANSLATE:
    case SD_SN_ROTATE:
    case SD_SN_SCALE:
    case SD_SN_RTRANSLATE:
    case SD_SN_RROTATE:
    case SD_SN_RSCALE: {
        float x, y, z;
        // Scale forms accept one uniform factor; otherwise three are needed, further arguments are
        // not evaluated, and fewer leave the matrix unchanged and give 0.
        if (n == 1 && (node->type == SD_SN_SCALE || node->type == SD_SN_RSCALE)) {
            x = y = z = arg(node, 0);
        } else if (n >= 3) {
            x = arg(node, 0);
            y = arg(node, 1);
            z = arg(node, 2);
        } else {
            return 0.0f;
        }
        transform(node->type, x, y, z);
        return z;
    }
    case SD_SN_GETEL:
    case SD_SN_GETNEL: {
        if (n < 1)
            return 0.0f;
        // The array is named by the node itself and indexed by its first child, growing the array
        // when the index lies beyond it.
        SD_Value* e = element(env, node->name, arg(node, 0));
        if (!e)
            return 0.0f;
        return node->type == SD_SN_GETEL ? e->current : SD_value_normalized(e);
    }
    case SD_SN_SETEL:
        return triples(node, [](SD_Value* e, float v) { e->current = v; });
    case SD_SN_ASSIGNEL:
        return triples(node, [](SD_Value* e, float v) { SD_value_assign(e, v, v); });
    case SD_SN_GOALEL:
        return triples(node, [](SD_Value* e, float v) { SD_value_set_goal(e, v, v); });
    case SD_SN_GLOBAL:
        // The global function receives its user value and the whole evaluation context; a node
        // without one gives 0.
        return node->fn ? node->fn(node->user, env, node, matrix, context) : 0.0f;
    case SD_SN_DUMP: {
        float v = 0.0f;
        for (int i = 0; i < n; i++) {
            v = arg(node, i);
            Report_out("%g ", static_cast<double>(v));
        }
        Report_out("\n");
        return v;
    }
    case SD_SN_ITER:
        // Reads the formula runtime's counters: SF_iter is set by iterate.
        return static_cast<float>(SF_iter);
    case SD_SN_REC:
        return static_cast<float>(SF_rec);
    case SD_SN_STRING:
        return string_reference(node->text);
    default:
        Report_out("invalid token: %d\n", node->type);
        return 0.0f;
    }
}

} // namespace

void SD_script_ref_resolver_set(SD_ScriptRefFn fn)
{
    g_ref_resolver = fn;
}

void SD_script_steps_hold(int on)
{
    // Only the outermost hold resets the counter; releasing never takes the count below 0.
    if (on) {
        if (g_hold++ == 0)
            steps_reset();
    } else if (g_hold > 0) {
        --g_hold;
    }
}

int SD_script_stopped()
{
    // 1 once the step budget is spent, until the next reset.
    return out_of_steps() ? 1 : 0;
}

float SD_script_eval(SD_ScriptEnv* env, SD_ScriptNode* node, float* matrix, void* context)
{
    // A null argument or too deep a nesting yields 0 without counting a step.
    if (!env || !node || g_depth >= k_eval_depth_max)
        return 0.0f;
    if (g_depth == 0 && !g_hold)
        steps_reset();
    // Loops end once their conditions yield 0: a runaway program stops here.
    if (++g_steps > SD_SCRIPT_STEPS_MAX) {
        // Pinning at the limit plus one keeps further calls from pushing the counter on.
        g_steps = SD_SCRIPT_STEPS_MAX + 1;
        if (!g_stop_reported)
            Report_err("Script stopped after %ld steps !!!\n", SD_SCRIPT_STEPS_MAX);
        g_stop_reported = true;
        return 0.0f;
    }
    // Depth is raised around the dispatch so nested calls skip the top-level reset.
    g_depth++;
    Eval e{env, matrix, context};
    float v = e.run(node);
    g_depth--;
    return v;
}

void SD_script_run(SD_ScriptEnv* env, float* matrix, void* context, SD_StructTable* model)
{
    // The model is recorded even when the call returns early.
    g_model = model;
    if (!env || !SD_script_globals() || !env->program)
        return;
    // The program's forms stay in place while they run: nothing appends to it.
    for (int i = 0; i < env->program->count; i++)
        SD_script_eval(env, &env->program->children[i], matrix, context);
}

float SD_script_call(SD_ScriptEnv* env, SD_ScriptNode* node, float* matrix, void* context,
                     SD_StructTable* model)
{
    g_model = model;
    if (!env || !SD_script_globals())
        return 0.0f;
    // Evaluates one node, such as a single defun body, with the same limits as a full run.
    return SD_script_eval(env, node, matrix, context);
}
