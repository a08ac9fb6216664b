/*
 * Compiles script text into a tree of SD_ScriptNode held in an SD_ScriptEnv, reading tokens
 * through the shared Text_* reader. A program is parameter declarations followed by parenthesised
 * blocks. Each form is a built-in keyword, a global function or a function already defined with
 * defun, followed by nested forms, quoted formulas, strings, numbers, PI, iter, rec or variable
 * names. Unknown variable names become FValue variables of the environment. SD_script_text_compile
 * opens the text as a string on the reader, parking any outer read, and returns where compiling
 * stopped.
 */
#include "model/script_compile.h"

#include <cstring>
#include <optional>
#include <string>

#include "report/report.h"
#include "runtime/formula.h"
#include "runtime/memory.h"
#include "runtime/text_reader.h"

namespace {

// Created on the first call to SD_script_globals and kept for the run. Its functions supply the
// global forms, and its parameters are searched as variables.
SD_ScriptEnv* g_globals = nullptr;
// While 0, no errors are reported and argument counts are not checked.
int g_messages = 1;
// Skips the argument check of the next form whose check runs, innermost first. checks resets it.
int g_unchecked = 0;

// Deepest nesting of forms a program may have; deeper texts are refused so
// that compiling, copying and running them stays within the stack.
constexpr int k_depth_max = 200;

constexpr float k_pi = 3.14159274f;

struct Keyword {
    const char* name;
    int code;
};

// Several spellings share one code, and "(" names the block form, whose forms follow as its
// arguments. A name absent from this table gets code 0.
const Keyword k_keywords[] = {
    {"set", SD_SN_SET},         {"assign", SD_SN_ASSIGN},     {"goal", SD_SN_GOAL},
    {"--", SD_SN_PRED},         {"pred", SD_SN_PRED},         {"++", SD_SN_SUCC},
    {"succ", SD_SN_SUCC},       {"+", SD_SN_PLUS},            {"plus", SD_SN_PLUS},
    {"-", SD_SN_MINUS},         {"minus", SD_SN_MINUS},       {"/", SD_SN_DIV},
    {"div", SD_SN_DIV},         {"*", SD_SN_MULT},            {"mult", SD_SN_MULT},
    {"%", SD_SN_MOD},           {"mod", SD_SN_MOD},           {"getn", SD_SN_GETN},
    {"call", SD_SN_CALL},       {"term", SD_SN_FORMULA},      {"?", SD_SN_IF},
    {"cond", SD_SN_IF},         {"if", SD_SN_IF},             {"while", SD_SN_WHILE},
    {"for", SD_SN_FOR},         {"iterate", SD_SN_ITERATE},   {"exec", SD_SN_EXEC},
    {"(", SD_SN_EXEC},          {"=", SD_SN_EQ},              {"eq", SD_SN_EQ},
    {"<>", SD_SN_NE},           {"!=", SD_SN_NE},             {"<", SD_SN_LT},
    {"le", SD_SN_LT},           {">", SD_SN_GT},              {"gt", SD_SN_GT},
    {"<=", SD_SN_LE},           {"leq", SD_SN_LE},            {">=", SD_SN_GE},
    {"gtq", SD_SN_GE},          {"and", SD_SN_AND},           {"or", SD_SN_OR},
    {"!", SD_SN_NOT},           {"not", SD_SN_NOT},           {"translate", SD_SN_TRANSLATE},
    {"ltranslate", SD_SN_TRANSLATE}, {"rotate", SD_SN_ROTATE}, {"lrotate", SD_SN_ROTATE},
    {"scale", SD_SN_SCALE},     {"lscale", SD_SN_SCALE},      {"rtranslate", SD_SN_RTRANSLATE},
    {"rrotate", SD_SN_RROTATE}, {"rscale", SD_SN_RSCALE},     {"defun", SD_SN_DEFUN},
    {"getel", SD_SN_GETEL},     {"getnel", SD_SN_GETNEL},     {"setel", SD_SN_SETEL},
    {"assignel", SD_SN_ASSIGNEL}, {"goalel", SD_SN_GOALEL},   {"predel", SD_SN_PREDEL},
    {"succel", SD_SN_SUCCEL},   {"dump", SD_SN_DUMP},         {"iter", SD_SN_ITER},
    {"rec", SD_SN_REC},
};

int keyword_code(const std::string& word)
{
    for (const auto& k : k_keywords)
        if (word == k.name)
            return k.code;
    return 0;
}

bool is_operator_char(char c)
{
    // The terminator is excluded first because strchr would find it in the set.
    return c && std::strchr("!%(*+-/<=>?", c) != nullptr;
}

// The keyword at the position: a word or an operator of one or two characters.
std::string peek_keyword()
{
    char c = Text_char_peek();
    if (Text_is_word_char(static_cast<unsigned char>(c)))
        return Text_word_peek();
    if (!is_operator_char(c))
        return std::string();
    std::string op(1, c);
    const char* pos = Text_position();
    // Two characters form one keyword when the reader stands at c and the next character is one of
    // + - = >, as in "<=", "<>", "!=", "++" and "--". "(" is never joined.
    if (c != '(' && pos && pos[0] == c && pos[1] && std::strchr("+-=>", pos[1]))
        op += pos[1];
    return op;
}

// Advances past a keyword that peek_keyword gave: a word as one token, an operator one character
// at a time.
void take_keyword(const std::string& keyword)
{
    if (keyword == "(")
        return; // the block's first form follows it
    if (Text_is_word_char(static_cast<unsigned char>(keyword[0]))) {
        Text_word_get();
        return;
    }
    for (size_t i = 0; i < keyword.size(); i++)
        Text_char_get();
}

void unknown_command(const char* what)
{
    if (g_messages)
        Report_err("Line %d: unknown command:  %s\n", Text_line_number(), what);
}

void rest_unknown()
{
    const char* rest = Text_position();
    unknown_command(rest ? rest : "");
}

bool variable_known(SD_ScriptEnv* env, const char* name)
{
    // Searched in this order: the environment's parameters, the global parameters, then the
    // environment's own variables.
    return SD_valuetable_find(env->parameters, name) ||
           SD_valuetable_find(SD_script_globals()->parameters, name) ||
           SD_valuetable_find(env->variables, name);
}

// Makes sure a variable of that name exists: an unknown one becomes an
// FValue of `variables`. False when the name does not fit.
bool ensure_variable(SD_ScriptEnv* env, const char* name)
{
    // Empty names are refused, as are names that do not fit.
    if (!SD_value_name_fits(name) || !name[0])
        return false;
    if (variable_known(env, name))
        return true;
    SD_Value* e = SD_valuetable_append(env->variables, 1);
    if (!e)
        return false;
    SD_value_set_name(e, name);
    SD_valuetable_set_type(env->variables, e, SD_VALUE_FVALUE);
    return true;
}

struct Compiler {
    SD_ScriptEnv* env;
    // Nesting of the forms being compiled, kept under k_depth_max.
    int depth = 0;

    bool form(SD_ScriptNode* node);
    bool arguments(SD_ScriptNode* node);
    bool formula(SD_ScriptNode* node, const char* keyword);
    bool checks(SD_ScriptNode* node, const std::string& keyword);
};

// The text up to the next single quote, parsed into the node's formula.
bool Compiler::formula(SD_ScriptNode* node, const char* keyword)
{
    Text_char_get(); // the opening quote
    // The text up to the closing quote is parsed. On error the report shows where the parse
    // stopped, and the node keeps its earlier formula; on success that formula is freed and
    // replaced.
    char* text = Text_until_get('\'');
    SF_func* f = SF_func_new();
    if (!f) {
        std::free(text);
        return false;
    }
    const char* end = nullptr;
    bool ok = text && SF_func_parse(f, text, &end);
    if (!ok) {
        if (g_messages)
            Report_err("Line %d: %s: parse error ->%s\n", Text_line_number(), keyword,
                         end ? end : "");
        SF_func_free(f);
        std::free(text);
        return false;
    }
    std::free(text);
    SF_func_free(node->formula);
    node->formula = f;
    return true;
}

bool Compiler::arguments(SD_ScriptNode* node)
{
    // Arguments run until ')' or '\0', which is left unread for the caller. A nested form must end
    // in ')', and that ')' is consumed here.
    while (!Text_eof() && !Text_failed()) {
        char c = Text_char_peek();
        if (c == ')' || c == '\0')
            return true;
        SD_ScriptNode* child = SD_scriptnode_append(node);
        if (!child)
            return false;
        if (c == '(') {
            Text_char_get();
            if (!form(child))
                return false;
            if (Text_char_peek() != ')') {
                rest_unknown();
                return false;
            }
            Text_char_get();
            continue;
        }
        if (c == '\'') {
            child->type = SD_SN_FORMULA;
            if (!formula(child, "term"))
                return false;
            continue;
        }
        if (c == '"') {
            child->type = SD_SN_STRING;
            const char* s = Text_string_get();
            size_t n = std::strlen(s);
            // The string is copied into memory the node owns, which SD_scriptnode_release frees.
            child->text = static_cast<char*>(Mem_malloc(n + 1));
            if (!child->text)
                return false;
            std::memcpy(child->text, s, n + 1);
            continue;
        }
        std::string word = Text_word_peek();
        // PI, M_PI, iter and rec are tested before numbers and variables, so these words are never
        // taken as variable names.
        if (word == "PI" || word == "M_PI") {
            Text_word_get();
            child->type = SD_SN_NUMBER;
            child->number = k_pi;
            continue;
        }
        if (word == "iter" || word == "rec") {
            Text_word_get();
            child->type = word == "iter" ? SD_SN_ITER : SD_SN_REC;
            continue;
        }
        if (Text_is_number_char(static_cast<unsigned char>(c))) {
            const char* before = Text_position();
            int line = Text_line_number();
            child->type = SD_SN_NUMBER;
            // The node's current number is passed as the fallback value. If neither position nor
            // line moved, nothing was read, and going on would meet the same character forever.
            child->number = Text_float_finite_get(child->number);
            if (Text_position() == before && Text_line_number() == line)
                return false; // nothing that reads as a number
            continue;
        }
        if (!word.empty()) {
            // An unknown word becomes a new FValue variable of the environment, so any word can
            // serve as a variable.
            if (!ensure_variable(env, word.c_str()))
                return false;
            Text_word_get();
            child->type = SD_SN_VARIABLE;
            std::strcpy(child->name, word.c_str());
            continue;
        }
        return false;
    }
    return true;
}

bool Compiler::checks(SD_ScriptNode* node, const std::string& keyword)
{
    // With messages off or the one-shot skip set, the form passes and the skip is spent.
    if (!g_messages || g_unchecked) {
        g_unchecked = 0;
        return true;
    }
    int line = Text_line_number();
    int n = node->count;
    auto is_var = [&](int i) { return node->children[i].type == SD_SN_VARIABLE; };
    auto count_error = [&]() {
        Report_err("Line %d: %s: argument number mismatch\n", line, keyword.c_str());
        return false;
    };
    auto var_error = [&]() {
        Report_err("Line %d: %s: first argument must be variable\n", line, keyword.c_str());
        return false;
    };
    // Types not listed here, calls and globals among them, pass unchecked.
    switch (node->type) {
    case SD_SN_SET:
    case SD_SN_ASSIGN:
    case SD_SN_GOAL:
        // set, assign and goal take pairs of variable and value. "(set a 1 b 2)" has 4 arguments
        // and passes, while "(set a 1 b)" fails. All three report themselves as set.
        if (n % 2) {
            Report_err("Line %d: set: argument number mismatch\n", line);
            return false;
        }
        for (int i = 0; i < n; i += 2)
            if (!is_var(i)) {
                Report_err("Line %d: set: first argument must be variable\n", line);
                return false;
            }
        return true;
    case SD_SN_SETEL:
    case SD_SN_ASSIGNEL:
    case SD_SN_GOALEL:
        // The element forms take triples whose first member is a variable.
        if (n % 3)
            return count_error();
        for (int i = 0; i < n; i += 3)
            if (!is_var(i))
                return var_error();
        return true;
    case SD_SN_PRED:
    case SD_SN_SUCC:
    case SD_SN_PREDEL:
    case SD_SN_SUCCEL:
        for (int i = 0; i < n; i++)
            if (!is_var(i))
                return var_error();
        return true;
    case SD_SN_GETN:
        if (n != 1)
            return count_error();
        return is_var(0) ? true : var_error();
    case SD_SN_FORMULA:
    case SD_SN_NOT:
    case SD_SN_GETEL:
    case SD_SN_GETNEL:
        return n == 1 ? true : count_error();
    case SD_SN_IF:
        return n == 2 || n == 3 ? true : count_error();
    case SD_SN_WHILE:
        return n == 2 ? true : count_error();
    case SD_SN_FOR:
        return n == 4 ? true : count_error();
    case SD_SN_TRANSLATE:
    case SD_SN_ROTATE:
    case SD_SN_RTRANSLATE:
    case SD_SN_RROTATE:
        return n == 3 ? true : count_error();
    case SD_SN_SCALE:
    case SD_SN_RSCALE:
        return n == 1 || n == 3 ? true : count_error();
    case SD_SN_ITER:
    case SD_SN_REC:
        return n == 0 ? true : count_error();
    default:
        return true;
    }
}

// Compiles one form into node: its keyword, then its arguments.
bool Compiler::form(SD_ScriptNode* node)
{
    std::string keyword = peek_keyword();
    if (keyword.empty()) {
        rest_unknown();
        return false;
    }
    // Checked before depth grows, so depth never exceeds k_depth_max.
    if (depth >= k_depth_max) {
        unknown_command(keyword.c_str());
        return false;
    }
    depth++;
    bool ok = [&]() {
        int code = keyword_code(keyword);
        take_keyword(keyword);
        SD_ScriptEnv* globals = SD_script_globals();
        // When the keyword is not a built-in, a global of type SD_SN_GLOBAL lends its name, fn and
        // user. Otherwise a function already in env->functions becomes a call by name. Because
        // defun sets the node's name before compiling its body, a function can call itself, but a
        // call to one defined later in the text fails.
        if (code == 0) {
            SD_ScriptNode* global = SD_scriptnode_find(globals->functions, keyword.c_str());
            if (global && global->type == SD_SN_GLOBAL) {
                node->type = SD_SN_GLOBAL;
                std::strcpy(node->name, global->name);
                node->fn = global->fn;
                node->user = global->user;
                // A segment or child global turns off env->automatic, which SD_script_parse sets
                // to 1 before compiling.
                if (keyword == "segment" || keyword == "child")
                    env->automatic = 0;
            } else if (SD_scriptnode_find(env->functions, keyword.c_str())) {
                node->type = SD_SN_CALL;
                std::strcpy(node->name, keyword.c_str());
            } else {
                return false;
            }
        } else {
            node->type = static_cast<int16_t>(code);
        }
        switch (node->type) {
        case SD_SN_CALL:
            // Only the call spelling reads the function name from the text; for a bare name it was
            // set above.
            if (keyword == "call") {
                std::string name = Text_word_get();
                if (name.size() >= static_cast<size_t>(SD_SCRIPT_NAME_SIZE) ||
                    !SD_scriptnode_find(env->functions, name.c_str())) {
                    if (g_messages)
                        Report_err("Line %d: %s: undefined function '%s'\n",
                                     Text_line_number(), keyword.c_str(), name.c_str());
                    return false;
                }
                std::strcpy(node->name, name.c_str());
            }
            break;
        case SD_SN_DEFUN: {
            std::string name = Text_word_get();
            if (name.empty() || name.size() >= static_cast<size_t>(SD_SCRIPT_NAME_SIZE))
                return false;
            std::strcpy(node->name, name.c_str());
            break;
        }
        case SD_SN_GETEL:
        case SD_SN_GETNEL: {
            std::string name = Text_word_get();
            if (!ensure_variable(env, name.c_str()))
                return false;
            std::strcpy(node->name, name.c_str());
            break;
        }
        case SD_SN_FORMULA:
            if (Text_char_peek() != '\'') {
                if (g_messages)
                    Report_err("Line %d: missing '''\n", Text_line_number());
                return false;
            }
            if (!formula(node, keyword.c_str()))
                return false;
            break;
        default: break;
        }
        // Arguments come before checks, so nested forms are checked before the form that holds
        // them.
        if (!arguments(node))
            return false;
        return checks(node, keyword);
    }();
    depth--;
    // Every enclosing form reports itself as it unwinds, so one error gives a chain of messages,
    // innermost first.
    if (!ok)
        unknown_command(keyword.c_str());
    return ok;
}

// A declaration: kind, name, optional [n], ';'.
bool declaration(SD_ScriptEnv* env)
{
    // A kind other than ivalue, fvalue or range (in either spelling) fails. So does a missing ']'
    // or ';' or a count outside 1..SD_VALUE_ARRAY_MAX, and each failure reports the kind as an
    // unknown command.
    std::string kind = Text_word_peek();
    int type = (kind == "ivalue" || kind == "IValue")   ? SD_VALUE_IVALUE
               : (kind == "fvalue" || kind == "FValue") ? SD_VALUE_FVALUE
               : (kind == "range" || kind == "Range")   ? SD_VALUE_RANGE
                                                        : 0;
    auto fail = [&]() {
        unknown_command(kind.c_str());
        return false;
    };
    if (!type)
        return fail();
    Text_word_get();
    std::string name = Text_string_get();
    if (!SD_value_name_fits(name.c_str()))
        return fail();
    int n = 1;
    if (Text_char_peek() == '[') {
        Text_char_get();
        n = Text_int_get();
        if (Text_char_peek() != ']')
            return fail();
        Text_char_get();
        if (n < 1 || n > SD_VALUE_ARRAY_MAX)
            return fail();
    }
    if (Text_char_peek() != ';')
        return fail();
    Text_char_get();
    // A name already declared keeps its entries, so a second [n] is ignored and only its type may
    // change.
    SD_Value* e = SD_valuetable_find(env->parameters, name.c_str());
    if (!e) {
        e = SD_valuetable_append(env->parameters, n);
        if (!e)
            return fail();
        for (int k = 0; k < n; k++)
            SD_value_set_name(e + k, name.c_str());
    }
    if (e->type != type)
        SD_valuetable_set_type(env->parameters, e, type);
    return true;
}

bool parse_program(SD_ScriptEnv* env)
{
    Compiler c{env};
    // Declarations are read while the next token is a word. The blocks begin at the first '('.
    while (!Text_eof() && !Text_failed() && Text_word_peek()[0])
        if (!declaration(env))
            return false;
    while (!Text_failed() && Text_char_peek() == '(') {
        Text_char_get();
        for (;;) {
            std::string keyword = peek_keyword();
            if (keyword.empty())
                break;
            // defun forms go to env->functions and every other form to env->program. Nodes
            // compiled before a failure stay in env.
            SD_ScriptNode* parent = keyword == "defun" ? env->functions : env->program;
            SD_ScriptNode* node = SD_scriptnode_append(parent);
            if (!node || !c.form(node))
                return false;
        }
        if (Text_char_peek() != ')') {
            rest_unknown();
            return false;
        }
        Text_char_get();
    }
    // Reading ends at the first character that is not '(', and success depends only on the reader
    // not having failed.
    return !Text_failed();
}

// Where the tokenizer stands, as a pointer into the compiled text.
const char* position_in(const char* text)
{
    // Maps the reader's line and column back to a pointer into text, clamped to its end, which is
    // also the answer at end of input. The line is found by counting newlines. The raw line's
    // leading blanks are then added to the offset within the reader's line buffer.
    const char* end = text + std::strlen(text);
    const TextReader* r = Text_reader;
    if (!r || Text_eof())
        return end;
    int line = Text_line_number();
    const char* p = text;
    for (int i = 1; i < line && p < end; i++) {
        const char* nl = std::strchr(p, '\n');
        p = nl ? nl + 1 : end;
    }
    long column = 0;
    while (r->raw[column] == ' ' || r->raw[column] == '\t')
        column++;
    if (r->pos && r->pos >= r->line && r->pos < r->line + TEXT_LINE_SIZE)
        column += r->pos - r->line;
    if (column > end - p)
        return end;
    return p + column;
}

} // namespace

// ---- nodes -------------------------------------------------------------------

SD_ScriptNode* SD_scriptnode_new()
{
    return static_cast<SD_ScriptNode*>(Mem_calloc(1, sizeof(SD_ScriptNode)));
}

void SD_scriptnode_clear(SD_ScriptNode* node)
{
    // Zeroes without releasing anything, for fresh child slots that realloc leaves uninitialised.
    if (node)
        std::memset(node, 0, sizeof *node);
}

// Releases the formula, text and children recursively, keeping the node's own storage, name and
// type.
void SD_scriptnode_release(SD_ScriptNode* node)
{
    if (!node)
        return;
    SF_func_free(node->formula);
    node->formula = nullptr;
    Mem_free(node->text);
    node->text = nullptr;
    for (int i = 0; i < node->count; i++)
        SD_scriptnode_release(&node->children[i]);
    Mem_free(node->children);
    node->children = nullptr;
    node->count = 0;
    node->capacity = 0;
}

void SD_scriptnode_free(SD_ScriptNode* node)
{
    SD_scriptnode_release(node);
    Mem_free(node);
}

namespace {
bool copy_into(SD_ScriptNode* dst, const SD_ScriptNode* src)
{
    // The byte copy brings the name, type and scalars. The owned pointers are reset at once, so a
    // failure midway leaves dst releasable without touching src's parts.
    std::memcpy(dst, src, sizeof *dst);
    dst->text = nullptr;
    dst->formula = nullptr;
    dst->children = nullptr;
    dst->count = 0;
    dst->capacity = 0;
    if (src->text) {
        size_t n = std::strlen(src->text);
        dst->text = static_cast<char*>(Mem_malloc(n + 1));
        if (!dst->text)
            return false;
        std::memcpy(dst->text, src->text, n + 1);
    }
    if (src->formula) {
        dst->formula = SF_func_copy(src->formula);
        if (!dst->formula)
            return false;
    }
    if (src->count > 0) {
        dst->children = static_cast<SD_ScriptNode*>(Mem_calloc(src->count, sizeof(SD_ScriptNode)));
        if (!dst->children)
            return false;
        dst->capacity = src->count;
        for (int i = 0; i < src->count; i++) {
            // count rises before each child copy, so a release frees exactly the children begun.
            // The zeroed array keeps a half-made child releasable.
            dst->count = i + 1;
            if (!copy_into(&dst->children[i], &src->children[i]))
                return false;
        }
    }
    return true;
}
} // namespace

SD_ScriptNode* SD_scriptnode_copy(const SD_ScriptNode* node)
{
    if (!node)
        return nullptr;
    SD_ScriptNode* copy = SD_scriptnode_new();
    if (!copy)
        return nullptr;
    if (!copy_into(copy, node)) {
        SD_scriptnode_free(copy);
        return nullptr;
    }
    return copy;
}

SD_ScriptNode* SD_scriptnode_append(SD_ScriptNode* node)
{
    if (!node)
        return nullptr;
    if (node->count >= node->capacity) {
        // Capacity grows 1, 4, 7, 10 and so on. Children live by value in one array, so a pointer
        // from an earlier append or find may move on the next append to the same node.
        int capacity = node->capacity == 0 ? 1 : node->capacity + 3;
        auto* children = static_cast<SD_ScriptNode*>(
            Mem_realloc(node->children, static_cast<size_t>(capacity) * sizeof(SD_ScriptNode)));
        if (!children)
            return nullptr;
        node->children = children;
        node->capacity = capacity;
    }
    SD_ScriptNode* child = &node->children[node->count++];
    SD_scriptnode_clear(child);
    return child;
}

// Only direct children are searched, and the first matching name wins.
SD_ScriptNode* SD_scriptnode_find(SD_ScriptNode* node, const char* name)
{
    if (!node || !name)
        return nullptr;
    for (int i = 0; i < node->count; i++)
        if (std::strcmp(node->children[i].name, name) == 0)
            return &node->children[i];
    return nullptr;
}

// ---- environments ------------------------------------------------------------

SD_ScriptEnv* SD_scriptenv_new()
{
    auto* env = static_cast<SD_ScriptEnv*>(Mem_calloc(1, sizeof(SD_ScriptEnv)));
    if (!env)
        return nullptr;
    env->program = SD_scriptnode_new();
    env->functions = SD_scriptnode_new();
    env->parameters = SD_valuetable_new();
    env->variables = SD_valuetable_new();
    if (!env->program || !env->functions || !env->parameters || !env->variables) {
        SD_scriptenv_free(env);
        return nullptr;
    }
    return env;
}

void SD_scriptenv_free(SD_ScriptEnv* env)
{
    if (!env)
        return;
    SD_scriptnode_free(env->program);
    SD_scriptnode_free(env->functions);
    SD_valuetable_free(env->parameters);
    SD_valuetable_free(env->variables);
    Mem_free(env);
}

SD_ScriptEnv* SD_scriptenv_copy(const SD_ScriptEnv* env)
{
    if (!env)
        return nullptr;
    auto* copy = static_cast<SD_ScriptEnv*>(Mem_calloc(1, sizeof(SD_ScriptEnv)));
    if (!copy)
        return nullptr;
    copy->program = SD_scriptnode_copy(env->program);
    copy->functions = SD_scriptnode_copy(env->functions);
    copy->parameters = SD_valuetable_copy(env->parameters);
    copy->variables = SD_valuetable_copy(env->variables);
    copy->automatic = env->automatic;
    // A failed part frees the whole copy.
    if (!copy->program || !copy->functions || !copy->parameters || !copy->variables) {
        SD_scriptenv_free(copy);
        return nullptr;
    }
    return copy;
}

int SD_scriptenv_interpolate(SD_ScriptEnv* env, SD_ScriptEnv* const* keys, const float* times,
                             int count, int n, int clamp)
{
    if (!env || !keys || count < 1)
        return 0;
    // The string serves only as storage for count table pointers. Only the parameter tables are
    // interpolated, and a null key gives 0 before anything changes.
    std::string storage(count * sizeof(SD_ValueTable*), '\0');
    auto** tables = reinterpret_cast<SD_ValueTable**>(storage.data());
    for (int k = 0; k < count; k++) {
        if (!keys[k])
            return 0;
        tables[k] = keys[k]->parameters;
    }
    return SD_valuetable_interpolate(env->parameters, tables, times, count, n, clamp);
}

SD_ScriptEnv* SD_script_globals()
{
    // When creating the globals fails, null is returned and the next call tries again.
    if (!g_globals)
        g_globals = SD_scriptenv_new();
    return g_globals;
}

// ---- compiling ---------------------------------------------------------------

int SD_script_parse(SD_ScriptEnv* env)
{
    // 0 means compiled and 1 failed. A null environment or missing globals count as failure.
    if (!env || !SD_script_globals())
        return 1;
    env->automatic = 1;
    return parse_program(env) ? 0 : 1;
}

const char* SD_script_text_compile(SD_ScriptEnv* env, const char* text)
{
    if (!env || !text)
        return nullptr;
    // Park an outer read (a model file being read) while the script's own
    // text is tokenized; with nothing open there is nothing to keep.
    std::optional<TextReaderScope> scope;
    if (Text_reader->file || Text_reader->text) {
        scope.emplace();
        // When the outer read cannot be parked, the whole text is returned as the stop point.
        if (!scope->ok())
            return text;
    }
    // A string's last line is read only when a line follows it.
    std::string source = std::string(text) + "\n\n";
    // Hash comments are switched on for the script, and the caller's setting is restored on every
    // exit.
    int comments = Text_reader->hash_comments;
    Text_hash_comments_set(1);
    if (!Text_string_open(source.c_str())) {
        Text_hash_comments_set(comments);
        return text;
    }
    const char* stop = nullptr;
    // On success null is returned. On failure the result points into text where the reader stood,
    // clamped to text's length because the two appended newlines are not part of it.
    if (SD_script_parse(env) != 0) {
        const char* at = position_in(source.c_str());
        size_t offset = static_cast<size_t>(at - source.c_str());
        size_t length = std::strlen(text);
        stop = text + (offset < length ? offset : length);
    }
    Text_string_close();
    Text_hash_comments_set(comments);
    return stop;
}

void SD_script_set_messages(int on)
{
    g_messages = on ? 1 : 0;
}

void SD_script_set_unchecked(int on)
{
    g_unchecked = on ? 1 : 0;
}
