#pragma once
// The prepared form of a formula: its tree flattened once, at parse and copy
// time, into a program in evaluation order, run by a loop with the value
// being computed kept in one accumulator and operands waiting on a small
// stack. Constant sub-expressions are folded; nothing that can differ
// between evaluations (variables, references, named calls, random numbers,
// animation variables, warnings of the guarded functions) is. The program
// gives exactly the value of the tree walk, random draws in the same order.
// A program belongs to one formula record and dies with its tree; only
// runtime/formula*.cpp include this.
#include "runtime/formula.h"

#include <cmath>
#include <cstdint>
#include <memory>

// Instruction codes. The arithmetic operations come in eight forms each:
// both operands computed (left in the accumulator, right on the stack); the
// right or left one a constant or a variable, the other in the accumulator;
// or both read directly (variable and constant, constant and variable, two
// variables) into a fresh accumulator.
enum SF_opcode : uint8_t {
    SF_OP_END,
    SF_OP_CONST,    // push; acc = k
    SF_OP_VAR,      // push; acc = variable
    SF_OP_REF,      // push; acc = reference value of name
    SF_OP_NAMED,    // push; acc = named formula at the same point
    SF_OP_CONTEXT,  // with a context: push; acc = context value; jump
    SF_OP_ARITH,    // first of 8 forms x 6 operations, in the order below
    SF_OP_CALL = SF_OP_ARITH + 48, // acc = built-in (code - SF_OP_CALL) of acc
    SF_OP_COUNT = SF_OP_CALL + 38,
};

enum : uint8_t {
    SF_FORM_STACK,
    SF_FORM_RIGHT_CONST,
    SF_FORM_LEFT_CONST,
    SF_FORM_RIGHT_VAR,
    SF_FORM_LEFT_VAR,
    SF_FORM_VAR_CONST,
    SF_FORM_CONST_VAR,
    SF_FORM_VAR_VAR,
};

enum : uint8_t { SF_ARITH_ADD, SF_ARITH_SUB, SF_ARITH_MUL, SF_ARITH_DIV, SF_ARITH_MOD, SF_ARITH_POW };

constexpr uint8_t sf_arith_code(uint8_t operation, uint8_t form)
{
    return static_cast<uint8_t>(SF_OP_ARITH + form * 6 + operation);
}

struct SF_insn {
    uint8_t code;
    uint8_t arg;    // variable index (0 x, 1 y, 2 z) or built-in token
    int32_t jump;   // context: index after the skipped argument; two variables: the right one
    union {
        double k;          // constant operand
        const char* name;  // reference text or called name (owned by the tree)
    };
};

struct SF_program {
    int32_t count;
    int32_t stack; // deepest stack the program needs
    SF_insn code[1];
};

// The program of a tree in the given parse mode; null for an empty tree or
// when memory runs out (the caller then walks the tree).
SF_program* sf_program_build(const SF_node* tree, int three_d);
void sf_program_free(SF_program* p);

// Value of a built-in whose argument has been evaluated to a.
double sf_builtin_value(int token, double a);

// Runs a program on a stack of at least prog->stack values. Env supplies:
//   const double* vars                 x, y, z
//   const SF_context* ctx              null when there is none
//   double reference(const char*)      reference values
//   double named(const char*)          named calls
// Each instruction jumps straight to the next one's code.
template <class Env>
double sf_program_exec(const SF_program* prog, const Env& env, double* sp)
{
#define SF_OPS_OF(F) &&F##_add, &&F##_sub, &&F##_mul, &&F##_div, &&F##_mod, &&F##_pow
    static const void* const kLabels[SF_OP_COUNT] = {
        &&op_end, &&op_const, &&op_var, &&op_ref, &&op_named, &&op_context,
        SF_OPS_OF(stack), SF_OPS_OF(right_const), SF_OPS_OF(left_const), SF_OPS_OF(right_var),
        SF_OPS_OF(left_var), SF_OPS_OF(var_const), SF_OPS_OF(const_var), SF_OPS_OF(var_var),
        &&call_other, &&call_sin, &&call_cos, &&call_other, &&call_other, &&call_pi, // 0-5
        &&call_other, &&call_other, &&call_other, &&call_other, &&call_other, &&call_other, // 6-11
        &&call_abs, &&call_sqr, &&call_other, &&call_other, &&call_other, &&call_other, // 12-17
        &&call_other, &&call_other, &&call_other, &&call_other, &&call_other, &&call_other, // 18-23
        &&call_other, &&call_other, &&call_other, &&call_other, &&call_other, &&call_ceil, // 24-29
        &&call_floor, &&call_clamp, &&call_smooth, &&call_other, &&call_other, &&call_other, // 30-35
        &&call_other, &&call_other, // 36-37
    };
#undef SF_OPS_OF
    const double* vars = env.vars;
    const SF_insn* code = prog->code;
    const SF_insn* i = code;
    double acc = 0.0;
#define SF_NEXT goto* kLabels[(++i)->code]
#define SF_OP(F, NAME, PRE, L, R, EXPR)                                                                      \
    F##_##NAME : {                                                                                            \
        PRE;                                                                                                  \
        double l = L;                                                                                         \
        double r = R;                                                                                         \
        acc = EXPR;                                                                                           \
        SF_NEXT;                                                                                              \
    }
#define SF_FORM(F, PRE, L, R)                                                                                 \
    SF_OP(F, add, PRE, L, R, l + r)                                                                           \
    SF_OP(F, sub, PRE, L, R, l - r)                                                                           \
    SF_OP(F, mul, PRE, L, R, l * r)                                                                           \
    SF_OP(F, div, PRE, L, R, r == 0.0 ? 0.0 : l / r)                                                          \
    SF_OP(F, mod, PRE, L, R, SF_mod(l, r))                                                                    \
    SF_OP(F, pow, PRE, L, R, std::pow(l, r))
#define SF_CALL(NAME, EXPR)                                                                                   \
    call_##NAME : acc = EXPR;                                                                                 \
    SF_NEXT;

    goto* kLabels[i->code];
op_end:
    return acc;
op_const:
    *sp++ = acc;
    acc = i->k;
    SF_NEXT;
op_var:
    *sp++ = acc;
    acc = vars[i->arg];
    SF_NEXT;
op_ref:
    *sp++ = acc;
    acc = env.reference(i->name);
    SF_NEXT;
op_named:
    *sp++ = acc;
    acc = env.named(i->name);
    SF_NEXT;
op_context:
    if (env.ctx) {
        *sp++ = acc;
        acc = i->arg == 9 ? env.ctx->iter : i->arg == 8 ? env.ctx->rec : env.ctx->time;
        i = code + i->jump - 1;
    }
    SF_NEXT;
    SF_FORM(stack, , acc, *--sp)
    SF_FORM(right_const, , acc, i->k)
    SF_FORM(left_const, , i->k, acc)
    SF_FORM(right_var, , acc, vars[i->arg])
    SF_FORM(left_var, , vars[i->arg], acc)
    SF_FORM(var_const, *sp++ = acc, vars[i->arg], i->k)
    SF_FORM(const_var, *sp++ = acc, i->k, vars[i->arg])
    SF_FORM(var_var, *sp++ = acc, vars[i->arg], vars[i->jump])
    SF_CALL(sin, std::sin(acc))
    SF_CALL(cos, std::cos(acc))
    SF_CALL(pi, SF_pi(acc))
    SF_CALL(abs, std::fabs(acc))
    SF_CALL(sqr, SF_sqr(acc))
    SF_CALL(ceil, std::ceil(acc))
    SF_CALL(floor, std::floor(acc))
    SF_CALL(clamp, SF_clamp(0, 1, acc))
    SF_CALL(smooth, SF_smooth(acc))
    SF_CALL(other, sf_builtin_value(i->code - SF_OP_CALL, acc))
#undef SF_CALL
#undef SF_FORM
#undef SF_OP
#undef SF_NEXT
}

template <class Env>
double sf_program_run(const SF_program* prog, const Env& env)
{
    constexpr int32_t kSmall = 32;
    if (prog->stack <= kSmall) {
        double stack[kSmall];
        return sf_program_exec(prog, env, stack);
    }
    std::unique_ptr<double[]> stack(new double[static_cast<size_t>(prog->stack)]);
    return sf_program_exec(prog, env, stack.get());
}
