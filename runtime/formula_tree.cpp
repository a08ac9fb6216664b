// The formula parser and the tree operations shared by both formula kinds.
#include "runtime/formula_tree.h"

#include "runtime/decimal.h"
#include "runtime/formula3d.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <locale.h>

// Frees children before the node itself; a null node does nothing. The recursion goes as deep as
// the tree, which the parser keeps within SF_DEPTH_MAX.
void sf_node_free(SF_node* n)
{
    if (!n)
        return;
    sf_node_free(n->left);
    sf_node_free(n->right);
    sf_node_free(n->argument);
    Mem_free(n->name);
    Mem_free(n);
}

// Once *ok is 0, every later call returns null without allocating. A failure anywhere therefore
// stops the rest of the copy, and each level frees its partial node.
SF_node* sf_node_copy(const SF_node* n, int* ok)
{
    if (!n || !*ok)
        return nullptr;
    auto* c = static_cast<SF_node*>(Mem_malloc(sizeof(SF_node)));
    if (!c) {
        *ok = 0;
        return nullptr;
    }
    *c = *n;
    // The child and name pointers are cleared before anything can fail, so sf_node_free(c) never
    // reaches the original's children or name.
    c->left = c->right = c->argument = nullptr;
    c->name = nullptr;
    if (n->name && !(c->name = Mem_strdup(n->name)))
        *ok = 0;
    // The children are still visited after a failed name copy, but they return null at once
    // because *ok is already 0.
    c->left = sf_node_copy(n->left, ok);
    c->right = sf_node_copy(n->right, ok);
    c->argument = sf_node_copy(n->argument, ok);
    if (!*ok) {
        sf_node_free(c);
        return nullptr;
    }
    return c;
}

int sf_mode_token(const char* name, SF_parse_mode mode)
{
    int token = SF_keyword_token(name);
    // Formulas of x, y and z lack "rad" and the inverse hyperbolic functions.
    if (mode == SF_PARSE_XYZ && (token == 6 || (token >= 25 && token <= 27)))
        return 0;
    return token;
}

namespace {

bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Binding strength; ' ' (a whole expression) binds least.
int binding(char op)
{
    switch (op) {
    case '+':
    case '-':
        return 1;
    case '*':
    case '/':
    case '%':
        return 2;
    case '^':
        return 3;
    default:
        return 0;
    }
}

bool is_operator(char c)
{
    return c == '+' || c == '-' || c == '*' || c == '/' || c == '%' || c == '^';
}

// An operand or expression: its tree (null when empty) and the tree's depth.
struct Piece {
    SF_node* node;
    int depth;
};

struct Parser {
    const char* p;
    SF_parse_mode mode;
    // Only the first failure position is kept; later failures while unwinding leave it unchanged.
    const char* fail_at = nullptr;
    int nesting = 0;

    bool failed() const { return fail_at != nullptr; }

    // Records the failure, frees the given subtree and returns an empty piece. Every caller checks
    // failed() and returns at once, so the whole recursion unwinds.
    Piece fail(const char* where, SF_node* garbage = nullptr)
    {
        if (!fail_at)
            fail_at = where;
        sf_node_free(garbage);
        return {nullptr, 0};
    }

    void skip_blanks()
    {
        while (*p == ' ' || *p == '\t')
            ++p;
    }

    SF_node* node_new(uint8_t kind)
    {
        auto* n = static_cast<SF_node*>(Mem_calloc(1, sizeof(SF_node)));
        if (n)
            n->kind = kind;
        return n;
    }

    // (left op right); consumes both pieces, also on failure.
    Piece combine(Piece left, char op, Piece right, const char* where)
    {
        // The new node is one deeper than its deeper side, e.g. depths 1 and 2 give 3. Exceeding
        // SF_DEPTH_MAX fails instead of building the node.
        int depth = 1 + std::max(left.depth, right.depth);
        SF_node* n = depth > SF_DEPTH_MAX ? nullptr : node_new(SF_NODE_OPERATOR);
        if (!n) {
            sf_node_free(left.node);
            return fail(where, right.node);
        }
        n->left = left.node;
        n->right = right.node;
        n->op = SF_operator_function(op);
        return {n, depth};
    }

    // Length of the name starting at q.
    static int name_length(const char* q)
    {
        const char* s = q;
        while (is_letter(*q))
            ++q;
        return static_cast<int>(q - s);
    }

    // A lone variable letter: not followed by a letter, digit or '_'.
    uint8_t variable_kind(const char* q) const
    {
        // A letter counts as a variable only when it stands alone, so "xy" or "x2" is read as a
        // name. Outside the XYZ mode, 'y' and 'z' are read as names.
        if (is_letter(q[1]) || is_digit(q[1]))
            return 0;
        if (*q == 'x')
            return SF_NODE_X;
        if (mode == SF_PARSE_XYZ && *q == 'y')
            return SF3D_NODE_Y;
        if (mode == SF_PARSE_XYZ && *q == 'z')
            return SF3D_NODE_Z;
        return 0;
    }

    Piece number()
    {
        SF_node* n = node_new(SF_NODE_CONSTANT);
        if (!n)
            return fail(p);
        const char* end = decimal_span_end(p);
        n->value = decimal_value(p, end);
        p = end;
        return {n, 1};
    }

    Piece name_operand()
    {
        const char* start = p;
        int len = name_length(p);
        // This check must come before the copy into the fixed buffer, which holds SF_NAME_MAX
        // characters plus the terminator.
        if (len > SF_NAME_MAX)
            return fail(start);
        char name[SF_NAME_MAX + 1];
        std::memcpy(name, p, static_cast<size_t>(len));
        name[len] = '\0';
        p += len;
        skip_blanks();

        // Blanks may surround the colon but are not kept, e.g. "ab : cd" is stored as "ab:cd". The
        // joined text must also fit SF_NAME_MAX.
        if (mode == SF_PARSE_X_REFS && *p == ':') {
            ++p;
            skip_blanks();
            int len2 = name_length(p);
            if (len2 == 0)
                return fail(p);
            if (len2 > SF_NAME_MAX || len + 1 + len2 > SF_NAME_MAX)
                return fail(start);
            SF_node* n = node_new(SF_NODE_REFERENCE);
            // The extra two bytes hold the colon and the terminator.
            char* text = n ? static_cast<char*>(Mem_malloc(static_cast<size_t>(len + len2 + 2))) : nullptr;
            if (!text)
                return fail(start, n);
            std::memcpy(text, name, static_cast<size_t>(len));
            text[len] = ':';
            std::memcpy(text + len + 1, p, static_cast<size_t>(len2));
            text[len + 1 + len2] = '\0';
            n->name = text;
            p += len2;
            return {n, 1};
        }

        // The name must be a built-in of the mode's list and be followed by '(' (after blanks). An
        // empty argument such as "sin()" is accepted and leaves the argument null.
        bool callable = mode == SF_PARSE_XYZ ? SF3D_is_builtin(name) : SF_is_builtin(name);
        if (!callable)
            return fail(p);
        if (*p != '(')
            return fail(p);
        ++p;
        Piece arg = expression(' ');
        if (failed())
            return arg;
        skip_blanks();
        if (*p != ')')
            return fail(p, arg.node);
        ++p;
        // Token 0 means the name is not a built-in here, including the names sf_mode_token drops
        // in the XYZ mode. Such a call becomes a named node that keeps its own copy of the name.
        int token = sf_mode_token(name, mode);
        SF_node* n = arg.depth + 1 > SF_DEPTH_MAX ? nullptr : node_new(token ? SF_NODE_BUILTIN : SF_NODE_NAMED);
        if (n && !token && !(n->name = Mem_strdup(name))) {
            Mem_free(n);
            n = nullptr;
        }
        if (!n)
            return fail(p, arg.node);
        n->token = static_cast<uint8_t>(token);
        n->argument = arg.node;
        return {n, arg.depth + 1};
    }

    Piece operand(char caller, char* last)
    {
        char c = *p;
        // Returns an empty piece when no operand starts here (end of text, ')' or an operator),
        // leaving the caller to decide.
        if (uint8_t kind = variable_kind(p)) {
            ++p;
            SF_node* n = node_new(kind);
            if (!n)
                return fail(p);
            return {n, 1};
        }
        if (is_digit(c) || c == '.')
            return number();
        if (is_letter(c))
            return name_operand();
        if (c == '(') {
            ++p;
            Piece inner = expression(' ');
            if (failed())
                return inner;
            skip_blanks();
            if (*p != ')')
                return fail(p, inner.node);
            ++p;
            return inner;
        }
        if (c == '-') {
            // Unary minus: 0 - (what follows, read at this level).
            ++p;
            // The negated part is read at the caller's binding, so it stops where the caller's
            // operand would stop. Setting last to '-' makes the enclosing loop treat what follows
            // as coming after a subtraction. Example: "2*-3+4" gives 2*(0-3), and "+4" is left to
            // the outer level.
            Piece inner = expression(caller);
            if (failed())
                return inner;
            if (!inner.node)
                return fail(p);
            SF_node* zero = node_new(SF_NODE_CONSTANT);
            if (!zero)
                return fail(p, inner.node);
            *last = '-';
            return combine({zero, 1}, '-', inner, p);
        }
        return {nullptr, 0};
    }

    Piece expression(char caller)
    {
        struct Depth {
            int& n;
            explicit Depth(int& d) : n(d) { ++n; }
            ~Depth() { --n; }
        } guard(nesting);
        // Counts nested expression calls (parentheses, operators and arguments) so that very deep
        // input fails instead of recursing without bound. The guard's destructor undoes the count
        // on every return.
        if (nesting > SF_DEPTH_MAX)
            return fail(p);

        skip_blanks();
        if (!*p)
            return {nullptr, 0};
        char last = caller;
        Piece left = operand(caller, &last);
        if (failed())
            return left;
        for (;;) {
            skip_blanks();
            char op = *p;
            if (!is_operator(op))
                break;
            // Equal bindings stop the loop, so operators group to the left. Example: "1-2+3" is
            // (1-2)+3, and "1+2*3-4" is (1+(2*3))-4.
            if (!(binding(op) > binding(caller) || binding(op) > binding(last)))
                break; // the caller takes it
            ++p;
            Piece right = expression(op);
            if (failed())
                return fail(p, left.node);
            // A missing right operand, as in "1+", fails at the current position.
            if (!right.node)
                return fail(p, left.node);
            left = combine(left, op, right, p);
            if (failed())
                return left;
            last = op;
        }
        return left;
    }
};

} // namespace

int sf_tree_parse(const char* text, SF_parse_mode mode, SF_node** tree, const char** end)
{
    Parser ps{text, mode};
    Piece whole = ps.expression(' ');
    if (!ps.failed()) {
        ps.skip_blanks();
        // Text left over after the expression, or no expression at all, is a failure. For "1)"
        // parsing stops at ')'.
        if (*ps.p || !whole.node)
            ps.fail(ps.p, whole.node);
    }
    if (end)
        *end = ps.failed() ? ps.fail_at : ps.p;
    if (ps.failed()) {
        *tree = nullptr;
        return 0;
    }
    *tree = whole.node;
    return 1;
}
