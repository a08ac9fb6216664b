#pragma once
// The Script language: a small prefix language of parenthesised forms,
// compiled once into a tree of nodes that the evaluator runs.
#include <cstdint>

#include "model/script_value.h"

struct SF_func;

// Node codes.
enum {
    SD_SN_SET = 1,
    SD_SN_ASSIGN = 2,
    SD_SN_GOAL = 3,
    SD_SN_PRED = 4,
    SD_SN_SUCC = 5,
    SD_SN_PLUS = 6,
    SD_SN_MINUS = 7,
    SD_SN_DIV = 8,
    SD_SN_MULT = 9,
    SD_SN_MOD = 10,
    SD_SN_VARIABLE = 11,
    SD_SN_GETN = 12,
    SD_SN_NUMBER = 13,
    SD_SN_CALL = 14,
    SD_SN_FORMULA = 15,
    SD_SN_IF = 16,
    SD_SN_WHILE = 17,
    SD_SN_FOR = 18,
    SD_SN_ITERATE = 19,
    SD_SN_EXEC = 20,
    SD_SN_EQ = 21,
    SD_SN_NE = 22,
    SD_SN_LT = 23,
    SD_SN_GT = 24,
    SD_SN_LE = 25,
    SD_SN_GE = 26,
    SD_SN_AND = 27,
    SD_SN_OR = 28,
    SD_SN_NOT = 29,
    SD_SN_TRANSLATE = 30,
    SD_SN_ROTATE = 31,
    SD_SN_SCALE = 32,
    SD_SN_RTRANSLATE = 33,
    SD_SN_RROTATE = 34,
    SD_SN_RSCALE = 35,
    SD_SN_DEFUN = 36,
    SD_SN_GETEL = 38,
    SD_SN_GETNEL = 39,
    SD_SN_SETEL = 40,
    SD_SN_ASSIGNEL = 41,
    SD_SN_GOALEL = 42,
    SD_SN_PREDEL = 43,
    SD_SN_SUCCEL = 44,
    SD_SN_GLOBAL = 45,
    SD_SN_DUMP = 46,
    SD_SN_ITER = 47,
    SD_SN_REC = 48,
    SD_SN_STRING = 49,
};

// Node names are at most 21 characters.
constexpr int SD_SCRIPT_NAME_SIZE = 22;

struct SD_ScriptNode {
    int16_t type;
    char name[SD_SCRIPT_NAME_SIZE];
    char* text;       // owned text of a string node
    float number;     // value of a number node
    SF_func* formula; // owned formula of a formula node
    SD_ScriptFn fn;   // global function (type 45)
    int32_t user;     // handed to the global function
    int32_t count;
    int32_t capacity;
    SD_ScriptNode* children; // held by value: arguments or body
};

struct SD_ScriptEnv {
    SD_ScriptNode* program;    // children: the top-level forms in order
    SD_ValueTable* parameters; // declared values
    SD_ValueTable* variables;  // values used without declaration (FValue)
    SD_ScriptNode* functions;  // children: the "defun" nodes
    int16_t automatic;         // 1 unless the program calls "segment" or "child"
};

SD_ScriptNode* SD_scriptnode_new();
void SD_scriptnode_clear(SD_ScriptNode* node);
void SD_scriptnode_release(SD_ScriptNode* node);
void SD_scriptnode_free(SD_ScriptNode* node);
SD_ScriptNode* SD_scriptnode_copy(const SD_ScriptNode* node);
// A new cleared child; pointers to earlier children may move. Null when the
// children array cannot grow.
SD_ScriptNode* SD_scriptnode_append(SD_ScriptNode* node);
SD_ScriptNode* SD_scriptnode_find(SD_ScriptNode* node, const char* name);

SD_ScriptEnv* SD_scriptenv_new();
void SD_scriptenv_free(SD_ScriptEnv* env);
SD_ScriptEnv* SD_scriptenv_copy(const SD_ScriptEnv* env);
int SD_scriptenv_interpolate(SD_ScriptEnv* env, SD_ScriptEnv* const* keys, const float* times,
                             int count, int n, int clamp);

// Null on success, else where compilation stopped (the text itself when it
// cannot be opened); null for a null environment or text.
const char* SD_script_text_compile(SD_ScriptEnv* env, const char* text);
// Compiles from the tokenizer's current input: 0 on success, 1 on failure.
int SD_script_parse(SD_ScriptEnv* env);
void SD_script_set_messages(int on);
void SD_script_set_unchecked(int on);
