#pragma once
// Script objects: the graph a Script component's program builds in every
// rebuild. A program that calls `segment` or `child` itself runs once in
// manual mode, where the script functions `primitiv`, `segment`, `child`
// and `component` add objects below the context's current object. Any
// other program runs in automatic mode: a chain of Number segments that
// each call the program's own function `segment` and carry a child that
// calls its function `child`; without a `segment` function only the
// children are built.
//
// Variants follow the node's primitive kind: tube (a ring of points per
// segment), area (a line of points) or compound (the primitive is built
// below each segment).
//
// Life: every object lives for one rebuild; the context that the program
// and the script functions share lives in the ScriptBase object. Blocks
// are consumed by the classes (a block that cannot be allocated ends the
// program with exit code 2). The chain of an automatic build is cut to
// SD_SCRIPT_SEGMENT_LIMIT segments, and one build adds at most
// SD_SCRIPT_OBJECT_LIMIT objects through the script functions, nested at
// most SD_SCRIPT_NESTING_LIMIT deep, each with one message; the program's
// evaluation steps are counted over the whole build (model/script_eval.h).
#include "runtime/object.h"

#include <cstdint>

struct SD_Struct;
struct SD_Script;

constexpr int SD_SCRIPT_SEGMENT_LIMIT = 2000;
constexpr int SD_SCRIPT_OBJECT_LIMIT = 2000;
constexpr int SD_SCRIPT_NESTING_LIMIT = 400;

// What a run of the program and the script functions read and change.
struct SD_ScriptContext {
    SD_Struct* node;     // the Script node
    cro_object* current; // where new objects go and what statements act on
    float matrix[16];    // built by primitiv
    int16_t pending;     // 1: the next primitive object takes the matrix
    uint16_t counter;    // number of the next segment, child or component
    int32_t frame;
};

// Registers primitiv, segment, child and component with the script
// language (once at start-up, before programs are compiled).
void script_register_functions();
// The globals a run reads, the piter of the current build, then the
// refreshed value table.
void script_set_globals(SD_Script* script);

// The classes. ScriptBase takes an SD_BuildParams block.
int ScriptBase(cro_object* obj, int value, cro_object* parent, void* param);
int ManualScriptBaseC(cro_object* obj, int value, cro_object* parent, void* param);
int ManualScriptBaseT(cro_object* obj, int value, cro_object* parent, void* param);
int ManualScriptBaseA(cro_object* obj, int value, cro_object* parent, void* param);
int ManualScriptSegC(cro_object* obj, int value, cro_object* parent, void* param);
int ManualScriptSegT(cro_object* obj, int value, cro_object* parent, void* param);
int ManualScriptSegA(cro_object* obj, int value, cro_object* parent, void* param);
int ManualCPrimitiv(cro_object* obj, int value, cro_object* parent, void* param);
int ManualScriptChild(cro_object* obj, int value, cro_object* parent, void* param);
int ManualScriptComponent(cro_object* obj, int value, cro_object* parent, void* param);
int AutoScriptBaseC(cro_object* obj, int value, cro_object* parent, void* param);
int AutoScriptSegC(cro_object* obj, int value, cro_object* parent, void* param);
int AutoCPrimitiv(cro_object* obj, int value, cro_object* parent, void* param);
int AutoScriptBaseT(cro_object* obj, int value, cro_object* parent, void* param);
int AutoScriptSegT(cro_object* obj, int value, cro_object* parent, void* param);
int AutoScriptBaseA(cro_object* obj, int value, cro_object* parent, void* param);
int AutoScriptSegA(cro_object* obj, int value, cro_object* parent, void* param);
int AutoScriptChild(cro_object* obj, int value, cro_object* parent, void* param);
int AutoCChildPrimitiv(cro_object* obj, int value, cro_object* parent, void* param);
