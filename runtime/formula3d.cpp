// Formulas of x, y and z.
#include "runtime/formula3d.h"

#include "runtime/formula_tree.h"

SF3D_func_list* SF3D_func_list_current = nullptr;

namespace {

// Leaves read x, y or z by kind; kind 5 is y here, not a reference, since three-variable formulas
// parse without references; other leaf kinds give 0.
struct PointEnv {
    double x, y, z;
    double leaf(const SF_node* n) const
    {
        switch (n->kind) {
        case SF_NODE_X:
            return x;
        case SF3D_NODE_Y:
            return y;
        case SF3D_NODE_Z:
            return z;
        default:
            return 0.0;
        }
    }
    bool builtin(const SF_node*, double*) const { return false; }
    // A named call evaluates the called three-variable formula at the same point.
    double named(const SF_node* n) const
    {
        return SF3D_func_eval(x, y, z, sf_list_find(SF3D_func_list_current, n->name));
    }
};

struct ProgramEnv {
    const double* vars;
    const SF_context* ctx;
    // References read as 0; the three-variable parse mode gives programs none to resolve.
    double reference(const char*) const { return 0.0; }
    double named(const char* name) const
    {
        // vars holds x, y and z in that order, as SF3D_func_eval fills it.
        return SF3D_func_eval(vars[0], vars[1], vars[2], sf_list_find(SF3D_func_list_current, name));
    }
};

} // namespace

int SF3D_is_builtin(const char* name)
{
    // Uses the three-variable mode's own token set, not SF_keyword_token, so names known only to
    // one-variable formulas do not count here.
    return sf_mode_token(name, SF_PARSE_XYZ) != 0 || sf_list_find(SF3D_func_list_current, name) != nullptr;
}

SF3D_func* SF3D_func_new()
{
    return sf_func_new<SF3D_func>();
}

void SF3D_func_free(SF3D_func* f)
{
    sf_func_free(f);
}

SF3D_func* SF3D_func_copy(const SF3D_func* f)
{
    return sf_func_copy(f);
}

int SF3D_func_parse(SF3D_func* f, const char* text, const char** end)
{
    return sf_func_parse(f, text, end, SF_PARSE_XYZ);
}

double SF3D_func_eval(double x, double y, double z, SF3D_func* f)
{
    if (!f)
        return 0.0;
    // The variables live on the stack for this one run only.
    if (f->program) {
        const double vars[3] = {x, y, z};
        return sf_program_run(f->program, ProgramEnv{vars, nullptr});
    }
    return SF3D_func_walk(x, y, z, f);
}

double SF3D_func_walk(double x, double y, double z, SF3D_func* f)
{
    if (!f)
        return 0.0;
    // The three-variable walk takes no context.
    return sf_eval(f->tree, PointEnv{x, y, z});
}

SF3D_func_list* SF3D_func_list_new()
{
    return sf_list_new<SF3D_func_list>();
}

int SF3D_func_list_append(SF3D_func_list* list, SF3D_func* f)
{
    return sf_list_append(list, f);
}

void SF3D_func_list_free(SF3D_func_list* list)
{
    sf_list_free(list);
}

int SF3D_func_name_set(SF3D_func* f, const char* name)
{
    return sf_func_name_set(f, name);
}
