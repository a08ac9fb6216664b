// Formulas of x: lifecycle, parsing entries, evaluation, the keyword table
// and the reference resolver.
#include "runtime/formula.h"

#include "runtime/formula_tree.h"

SF_func_list* SF_func_list_current = nullptr;

namespace {

// The default resolver: every reference reads as 0 until SF_ref_resolver_set installs another.
double no_reference(const char*)
{
    return 0.0;
}

// Shared by tree walks and by programs, so one installed resolver serves both; it is never null,
// which lets the leaf readers call it unchecked.
SF_ref_resolver_fn g_resolver = no_reference;

// A callable name and its built-in token; several names may share one token, e.g. "PHI" and "phi"
// both give 4, "ftime" and "ltime" both give 7.
struct Keyword {
    const char* name;
    int token;
};

// The forty callable names; token 28 has none.
constexpr Keyword kKeywords[] = {
    {"sin", 1},     {"cos", 2},     {"rnd", 3},     {"PHI", 4},     {"phi", 4},
    {"PI", 5},      {"pi", 5},      {"rad", 6},     {"ftime", 7},   {"ltime", 7},
    {"rec", 8},     {"iter", 9},    {"chdrn", 10},  {"rndabs", 11}, {"abs", 12},
    {"sqr", 13},    {"sqrt", 14},   {"log", 15},    {"exp", 16},    {"exp2", 17},
    {"tan", 18},    {"asin", 19},   {"acos", 20},   {"atan", 21},   {"sinh", 22},
    {"cosh", 23},   {"tanh", 24},   {"asinh", 25},  {"acosh", 26},  {"atanh", 27},
    {"ceil", 29},   {"floor", 30},  {"clamp", 31},  {"smooth", 32}, {"fntime", 33},
    {"lntime", 33}, {"time", 34},   {"frame", 35},  {"pass", 36},   {"frames", 37},
};

double op_add(double l, double r) { return l + r; }
double op_sub(double l, double r) { return l - r; }
double op_mul(double l, double r) { return l * r; }
// A zero divisor gives 0 instead of an infinity or NaN; SF_mod keeps the same rule.
double op_div(double l, double r) { return r == 0.0 ? 0.0 : l / r; }
double op_pow(double l, double r) { return std::pow(l, r); }

// The environment for a walk without context: leaves of kind x read x, references go through the
// resolver, any other leaf kind gives 0; it answers no built-in itself, and a named call evaluates
// the called formula at the same x.
struct PlainEnv {
    double x;
    double leaf(const SF_node* n) const
    {
        if (n->kind == SF_NODE_X)
            return x;
        if (n->kind == SF_NODE_REFERENCE)
            return g_resolver(n->name);
        return 0.0;
    }
    bool builtin(const SF_node*, double*) const { return false; }
    // When the lookup yields no formula, SF_func_eval gives 0 for it.
    double named(const SF_node* n) const { return SF_func_eval(x, sf_list_find(SF_func_list_current, n->name)); }
};

// Adds a context: tokens 9 (iter), 8 (rec) and 33 (fntime/lntime) read the context's fields
// instead of the globals, and named calls pass the same context on.
struct ContextEnv : PlainEnv {
    const SF_context* ctx;
    bool builtin(const SF_node* n, double* v) const
    {
        // These read the context and leave their argument alone.
        switch (n->token) {
        case 9:
            *v = ctx->iter;
            return true;
        case 8:
            *v = ctx->rec;
            return true;
        case 33:
            *v = ctx->time;
            return true;
        default:
            return false;
        }
    }
    double named(const SF_node* n) const
    {
        return SF_func_eval_ctx(x, sf_list_find(SF_func_list_current, n->name), ctx);
    }
};

// What a program of x reads besides its constants.
struct ProgramEnv {
    const double* vars;
    const SF_context* ctx;
    double reference(const char* ref) const { return g_resolver(ref); }
    double named(const char* name) const
    {
        // vars[0] is x, as SF_func_eval and SF_func_eval_ctx fill it.
        return SF_func_eval_ctx(vars[0], sf_list_find(SF_func_list_current, name), ctx);
    }
};

} // namespace

// A linear scan of the forty names; a null name gives 0, the same answer as for a word that is not
// a keyword.
int SF_keyword_token(const char* name)
{
    if (!name)
        return 0;
    for (const Keyword& k : kKeywords)
        if (std::strcmp(k.name, name) == 0)
            return k.token;
    return 0;
}

int SF_is_builtin(const char* name)
{
    // A name counts if it is a keyword or is found in the current named-function list.
    return SF_keyword_token(name) != 0 || sf_list_find(SF_func_list_current, name) != nullptr;
}

// The program builder maps an operator node's function back to its character by calling this, so
// each character must keep its own distinct function.
SF_op_fn SF_operator_function(int c)
{
    switch (c) {
    case '+':
        return op_add;
    case '-':
        return op_sub;
    case '*':
        return op_mul;
    case '/':
        return op_div;
    case '%':
        return SF_mod;
    case '^':
        return op_pow;
    default:
        return nullptr;
    }
}

void SF_ref_resolver_set(SF_ref_resolver_fn fn)
{
    // Null puts the default back, so g_resolver is never null.
    g_resolver = fn ? fn : no_reference;
}

SF_func* SF_func_new()
{
    return sf_func_new<SF_func>();
}

void SF_func_free(SF_func* f)
{
    sf_func_free(f);
}

SF_func* SF_func_copy(const SF_func* f)
{
    return sf_func_copy(f);
}

int SF_func_parse(SF_func* f, const char* text, const char** end)
{
    // Parses in the plain x mode, where reference texts are not accepted.
    return sf_func_parse(f, text, end, SF_PARSE_X);
}

int SF_func_parse_refs(SF_func* f, const char* text, const char** end)
{
    // The same parser in the mode that also accepts reference texts.
    return sf_func_parse(f, text, end, SF_PARSE_X_REFS);
}

double SF_func_eval(double x, SF_func* f)
{
    if (!f)
        return 0.0;
    // The prepared program is preferred; it runs with no context.
    if (f->program)
        return sf_program_run(f->program, ProgramEnv{&x, nullptr});
    return sf_eval(f->tree, PlainEnv{x});
}

double SF_func_eval_ctx(double x, SF_func* f, const SF_context* ctx)
{
    if (!f)
        return 0.0;
    if (f->program)
        return sf_program_run(f->program, ProgramEnv{&x, ctx});
    // Without a program, the tree walk is used; it handles a null ctx itself.
    return SF_func_walk(x, f, ctx);
}

double SF_func_walk(double x, SF_func* f, const SF_context* ctx)
{
    if (!f)
        return 0.0;
    // No context: the same walk SF_func_eval uses, with the context-free environment.
    if (!ctx)
        return sf_eval(f->tree, PlainEnv{x});
    ContextEnv env;
    env.x = x;
    env.ctx = ctx;
    return sf_eval(f->tree, env);
}

SF_func_list* SF_func_list_new()
{
    return sf_list_new<SF_func_list>();
}

int SF_func_list_append(SF_func_list* list, SF_func* f)
{
    return sf_list_append(list, f);
}

void SF_func_list_free(SF_func_list* list)
{
    sf_list_free(list);
}

int SF_func_name_set(SF_func* f, const char* name)
{
    return sf_func_name_set(f, name);
}
