#pragma once
// What formulas of x and formulas of x, y and z share: the parser, the tree
// walk, copying and freeing trees, and the function-list operations. Only
// runtime/formula*.cpp include this.
#include "runtime/formula.h"
#include "runtime/formula3d.h"
#include "runtime/formula_program.h"
#include "runtime/memory.h"

#include <cmath>
#include <cstring>
#include <type_traits>

enum SF_parse_mode {
    SF_PARSE_X,       // formulas of x
    SF_PARSE_X_REFS,  // formulas of x with "name:name" references
    SF_PARSE_XYZ,     // formulas of x, y and z
};

void sf_node_free(SF_node* n);
// Deep copy; *ok becomes 0 when an allocation failed (the result is then null).
SF_node* sf_node_copy(const SF_node* n, int* ok);

// Parses text into a tree. Returns 1 and the tree, or 0 (tree null). *end is
// where parsing stopped.
int sf_tree_parse(const char* text, SF_parse_mode mode, SF_node** tree, const char** end);

// Token of a built-in name usable in the given mode, 0 when the name is not one.
int sf_mode_token(const char* name, SF_parse_mode mode);

// Tokens whose argument is not evaluated at all.
inline bool sf_token_ignores_argument(int token)
{
    return token >= 25 && token <= 28;
}

// The tree walk. Env supplies the leaves that differ between the languages:
//   double leaf(const SF_node*)            variables and references
//   bool builtin(const SF_node*, double*)  built-ins it overrides (true when it did)
//   double named(const SF_node*)           named calls
template <class Env>
double sf_eval(const SF_node* n, const Env& env)
{
    if (!n)
        return 0.0;
    switch (n->kind) {
    case SF_NODE_OPERATOR: {
        if (!n->op)
            return 0.0;
        // The right operand first: the order of random draws depends on it.
        double r = sf_eval(n->right, env);
        double l = sf_eval(n->left, env);
        return n->op(l, r);
    }
    case SF_NODE_CONSTANT:
        return n->value;
    case SF_NODE_BUILTIN: {
        double v;
        if (env.builtin(n, &v))
            return v;
        if (sf_token_ignores_argument(n->token))
            return 0.0;
        return sf_builtin_value(n->token, sf_eval(n->argument, env));
    }
    case SF_NODE_NAMED:
        return env.named(n);
    default:
        return env.leaf(n);
    }
}

// ---- the formula record families (SF_func, SF3D_func) share their lifecycle ----

template <class F>
F* sf_func_new()
{
    return static_cast<F*>(Mem_calloc(1, sizeof(F)));
}

// 1 for the record family of formulas of x, y and z.
template <class F>
constexpr int sf_three_d()
{
    return std::is_same_v<F, SF3D_func> ? 1 : 0;
}

template <class F>
void sf_tree_set(F* f, SF_node* tree)
{
    sf_program_free(f->program);
    sf_node_free(f->tree);
    f->tree = tree;
    f->program = sf_program_build(tree, sf_three_d<F>());
}

template <class F>
void sf_func_clear(F* f)
{
    sf_tree_set(f, nullptr);
    Mem_free(f->text);
    f->text = nullptr;
}

template <class F>
void sf_func_free(F* f)
{
    if (!f)
        return;
    sf_func_clear(f);
    Mem_free(f->name);
    Mem_free(f);
}

template <class F>
F* sf_func_copy(const F* f)
{
    if (!f)
        return nullptr;
    F* c = sf_func_new<F>();
    if (!c)
        return nullptr;
    int ok = 1;
    if (f->text && !(c->text = Mem_strdup(f->text)))
        ok = 0;
    if (ok)
        sf_tree_set(c, sf_node_copy(f->tree, &ok));
    if (!ok) {
        sf_func_free(c);
        return nullptr;
    }
    return c;
}

template <class F>
int sf_func_parse(F* f, const char* text, const char** end, SF_parse_mode mode)
{
    if (end)
        *end = text;
    if (!f || !text)
        return 0;
    // The text may be f's own copy (a re-parse): parse it before freeing it.
    char* old_text = f->text;
    bool same = text == old_text;
    f->text = nullptr;
    sf_tree_set(f, nullptr);
    char* copy = same ? old_text : Mem_strdup(text);
    SF_node* tree = nullptr;
    int ok = sf_tree_parse(text, mode, &tree, end) && copy;
    if (!same)
        Mem_free(old_text);
    if (!ok) {
        sf_node_free(tree);
        Mem_free(copy);
        if (same && end)
            *end = nullptr; // the text it pointed into is gone
        return 0;
    }
    sf_tree_set(f, tree);
    f->text = copy;
    return 1;
}

template <class F>
int sf_func_name_set(F* f, const char* name)
{
    if (!f)
        return 0;
    char* copy = name ? Mem_strdup(name) : nullptr;
    if (name && !copy)
        return 0;
    Mem_free(f->name);
    f->name = copy;
    return 1;
}

template <class L>
L* sf_list_new()
{
    return static_cast<L*>(Mem_calloc(1, sizeof(L)));
}

template <class L, class F>
int sf_list_append(L* list, F* f)
{
    if (!list || !f)
        return 0;
    if (list->count >= list->capacity) {
        int32_t cap = list->capacity + 4;
        auto** items = static_cast<F**>(Mem_realloc(list->items, sizeof(F*) * static_cast<size_t>(cap)));
        if (!items)
            return 0;
        for (int32_t i = list->capacity; i < cap; ++i)
            items[i] = nullptr;
        list->items = items;
        list->capacity = cap;
    }
    list->items[list->count++] = f;
    return 1;
}

template <class L>
void sf_list_free(L* list)
{
    if (!list)
        return;
    for (int32_t i = 0; i < list->count; ++i)
        sf_func_free(list->items[i]);
    Mem_free(list->items);
    Mem_free(list);
}

template <class L>
auto sf_list_find(const L* list, const char* name) -> std::remove_reference_t<decltype(list->items[0])>
{
    if (!list || !name)
        return nullptr;
    for (int32_t i = 0; i < list->count; ++i) {
        auto* f = list->items[i];
        if (f && f->name && std::strcmp(f->name, name) == 0)
            return f;
    }
    return nullptr;
}
