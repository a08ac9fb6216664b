// Turning a formula tree into its program.
#include "runtime/formula_program.h"

#include "runtime/formula3d.h"
#include "runtime/formula_tree.h"
#include "runtime/memory.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

// Built-ins whose value depends on nothing but their argument.
bool is_pure(int token)
{
    // These must run at evaluation time: random draws advance the shared state, variables change
    // between runs, and the guarded ones may print a warning.
    switch (token) {
    case 3: case 11:                     // random numbers
    case 7: case 8: case 9: case 10:     // animation variables
    case 33: case 34: case 35: case 36: case 37:
    case 14: case 15: case 19: case 20:  // guarded: may warn
        return false;
    default:
        return true;
    }
}

// A guarded built-in whose argument lies where it gives a value silently.
bool guarded_quiet(int token, double a)
{
    // Lets a guarded call with a constant argument be folded when it will not warn; e.g. sqrt(4)
    // folds to 2, sqrt(-1) stays a call so its warning still prints at run time.
    switch (token) {
    case 14:
    case 15:
        return a >= 0;
    case 19:
    case 20:
        return a >= -1 && a <= 1;
    default:
        return false;
    }
}

// Built-ins whose value a context supplies instead, the argument unevaluated.
bool context_token(int token)
{
    // The same three tokens ContextEnv::builtin answers from a context.
    return token == 8 || token == 9 || token == 33;
}

// What a sub-expression became: a constant or a variable (nothing emitted
// yet: reading them has no effect, so the parent may place them), or code
// that leaves its value in the accumulator.
struct Operand {
    // CONST and VAR carry value or var for the parent to place; CODE means instructions were
    // already emitted.
    enum Kind { CONST, VAR, CODE } kind;
    double value;
    uint8_t var;
};

// Builds the instruction list from the tree. depth counts values the emitted code leaves pending
// and max_depth becomes the program's stack size; ok turns false on an operator it cannot encode,
// after which every further build gives 0 and the program is dropped.
struct Builder {
    explicit Builder(bool three_d_) : three_d(three_d_) {}
    bool three_d;
    bool ok = true;
    std::vector<SF_insn> code;
    int depth = 0;
    int max_depth = 0;

    void emit(uint8_t c, uint8_t arg = 0, double k = 0.0)
    {
        SF_insn in{};
        in.code = c;
        in.arg = arg;
        in.k = k;
        code.push_back(in);
    }

    // Each value the code leaves pending adds one; a stack-form operation takes one back.
    void push()
    {
        max_depth = std::max(max_depth, ++depth);
    }

    // Emits a pending operand: its value goes to the accumulator.
    void materialize(const Operand& o)
    {
        // A CODE operand is already emitted, so nothing is added for it.
        if (o.kind == Operand::CONST) {
            emit(SF_OP_CONST, 0, o.value);
            push();
        } else if (o.kind == Operand::VAR) {
            emit(SF_OP_VAR, o.var);
            push();
        }
    }

    // The index among the six operator characters, or -1 when the function is none of them.
    static int operation_of(SF_op_fn op)
    {
        static const char kOps[] = {'+', '-', '*', '/', '%', '^'};
        for (int i = 0; i < 6; ++i)
            if (SF_operator_function(kOps[i]) == op)
                return i;
        return -1;
    }

    Operand leaf(const SF_node* n)
    {
        if (n->kind == SF_NODE_X)
            return {Operand::VAR, 0.0, 0};
        // y and z are variables only for three-variable formulas, at indices 1 and 2, matching the
        // order of vars.
        if (three_d && (n->kind == SF3D_NODE_Y || n->kind == SF3D_NODE_Z))
            return {Operand::VAR, 0.0, static_cast<uint8_t>(n->kind == SF3D_NODE_Y ? 1 : 2)};
        // A reference calls the resolver, so it is emitted at once as code instead of being left
        // pending like a plain read.
        if (!three_d && n->kind == SF_NODE_REFERENCE) {
            emit(SF_OP_REF);
            code.back().name = n->name;
            push();
            return {Operand::CODE, 0.0, 0};
        }
        // Any other leaf becomes constant 0, as the tree walks give.
        return {Operand::CONST, 0.0, 0};
    }

    Operand arithmetic(const SF_node* n)
    {
        // An operator node without an operation counts as constant 0.
        if (!n->op)
            return {Operand::CONST, 0.0, 0};
        int operation = operation_of(n->op);
        if (operation < 0) {
            ok = false;
            return {Operand::CONST, 0.0, 0};
        }
        // The right operand first, as the tree walk has it.
        Operand r = build(n->right);
        Operand l = build(n->left);
        // Two constants fold with the node's own function; e.g. 2 * 3 becomes the constant 6.
        if (l.kind == Operand::CONST && r.kind == Operand::CONST)
            return {Operand::CONST, n->op(l.value, r.value), 0};
        auto op = static_cast<uint8_t>(operation);
        if (l.kind != Operand::CODE && r.kind != Operand::CODE) {
            // Two plain reads: one instruction.
            if (l.kind == Operand::VAR && r.kind == Operand::VAR) {
                // Both operands are variables: the left index goes in arg, the right in jump.
                emit(sf_arith_code(op, SF_FORM_VAR_VAR), l.var);
                code.back().jump = r.var;
            } else if (l.kind == Operand::VAR) {
                emit(sf_arith_code(op, SF_FORM_VAR_CONST), l.var, r.value);
            } else {
                // Here the right side is the variable (in arg) and the left the constant (in k).
                emit(sf_arith_code(op, SF_FORM_CONST_VAR), r.var, l.value);
            }
            push();
        } else if (l.kind == Operand::CODE && r.kind == Operand::CODE) {
            // Both values are pending: the stack form combines them into one, so depth drops by
            // one.
            emit(sf_arith_code(op, SF_FORM_STACK));
            --depth;
        } else if (r.kind != Operand::CODE && (l.kind == Operand::CODE || r.kind == Operand::CONST)) {
            materialize(l);
            if (r.kind == Operand::CONST)
                emit(sf_arith_code(op, SF_FORM_RIGHT_CONST), 0, r.value);
            else
                emit(sf_arith_code(op, SF_FORM_RIGHT_VAR), r.var);
        } else {
            // Here the right side is code, and the pending left is applied as an immediate.
            materialize(r);
            if (l.kind == Operand::CONST)
                emit(sf_arith_code(op, SF_FORM_LEFT_CONST), 0, l.value);
            else
                emit(sf_arith_code(op, SF_FORM_LEFT_VAR), l.var);
        }
        return {Operand::CODE, 0.0, 0};
    }

    Operand builtin(const SF_node* n)
    {
        int token = n->token;
        // Such a token becomes constant 0, and its argument is not built.
        if (sf_token_ignores_argument(token))
            return {Operand::CONST, 0.0, 0};
        // The context instruction must precede the argument's code; its place is kept so its jump
        // can be patched once the call's end is known.
        size_t context_at = code.size();
        bool with_context = !three_d && context_token(token);
        if (with_context)
            emit(SF_OP_CONTEXT, static_cast<uint8_t>(token));
        Operand a = build(n->argument);
        // Folds only a call with no context and a constant argument whose value is repeatable and
        // silent.
        if (!with_context && a.kind == Operand::CONST && (is_pure(token) || guarded_quiet(token, a.value)))
            return {Operand::CONST, sf_builtin_value(token, a.value), 0};
        materialize(a);
        // Tokens without a built-in all give 0, as token 0 does.
        emit(static_cast<uint8_t>(SF_OP_CALL + (token <= 37 ? token : 0)));
        if (with_context)
            code[context_at].jump = static_cast<int32_t>(code.size());
        return {Operand::CODE, 0.0, 0};
    }

    Operand build(const SF_node* n)
    {
        if (!n || !ok)
            return {Operand::CONST, 0.0, 0};
        switch (n->kind) {
        case SF_NODE_OPERATOR:
            return arithmetic(n);
        case SF_NODE_CONSTANT:
            return {Operand::CONST, n->value, 0};
        case SF_NODE_BUILTIN:
            return builtin(n);
        case SF_NODE_NAMED:
            // The argument of a named call is never evaluated.
            emit(SF_OP_NAMED);
            code.back().name = n->name;
            push();
            return {Operand::CODE, 0.0, 0};
        default:
            return leaf(n);
        }
    }
};

} // namespace

// Null for an empty tree, an encoding failure or an allocation failure; callers then walk the
// tree.
SF_program* sf_program_build(const SF_node* tree, int three_d)
{
    if (!tree)
        return nullptr;
    Builder b(three_d != 0);
    try {
        // The final materialize leaves even a bare constant or variable in the accumulator before
        // the end instruction.
        b.materialize(b.build(tree));
        b.emit(SF_OP_END);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!b.ok)
        return nullptr;
    // The program already holds one instruction inline, so one fewer is added; the end instruction
    // ensures code is never empty, so the subtraction cannot wrap.
    size_t bytes = sizeof(SF_program) + sizeof(SF_insn) * (b.code.size() - 1);
    auto* p = static_cast<SF_program*>(Mem_malloc(bytes));
    if (!p)
        return nullptr;
    p->count = static_cast<int32_t>(b.code.size());
    // The deepest pending count seen while building is the stack the run needs.
    p->stack = b.max_depth;
    std::copy(b.code.begin(), b.code.end(), p->code);
    return p;
}

void sf_program_free(SF_program* p)
{
    // Pairs with the Mem_malloc in sf_program_build.
    Mem_free(p);
}
