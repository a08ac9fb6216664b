#pragma once
// The rule language of a node's rule text ("Script" in the model file):
// timer declarations and event handlers whose statements evaluate formulas
// and write the results into the node's qualities, timers or parameters.
//
//   Declare Timer: tick 0.25 2;
//   on (Collision) { Set Quality: Happy = Collision:Distance; Speed Horn: Length = 0.3; }
//
// Compiling replaces the event and timer tables of the node's quality
// record. A handler runs with the node, its quality record and the event
// as the current context, which formulas read through SD_formula_var_value
// (the formula language's resolver of "a:b" references) and which stays
// until the next event or until that quality record is freed.
#include "devices/events.h"
#include "devices/quality.h"

#include <cstdint>

struct SD_Struct;
struct SD_Scene;
struct SF_func;

// Statement verbs.
enum {
    SD_RULE_SET = 2,
    SD_RULE_GOAL = 4,
    SD_RULE_SPEED = 8,
    SD_RULE_ACCEL = 16,
    SD_RULE_ECHO = 64,
};

// Statement targets.
enum {
    SD_RULE_TARGET_UNPARSED = 4,
    SD_RULE_TARGET_QUALITY = 8,
    SD_RULE_TARGET_PARAM = 16,
    SD_RULE_TARGET_TIMER = 32,
};

enum { SD_RULE_TARGET_SIZE = 80 };

struct SD_RuleStatement {
    int16_t verb;
    char target[SD_RULE_TARGET_SIZE]; // quality or timer name, or "Prefix:Name" as written
    int16_t target_kind;
    SD_ParamPlace place; // a parameter target's place in the node
    SF_func* formula;    // owned
};

struct SD_RuleProgram {
    int32_t count;
    SD_RuleStatement* statements; // owned; room for one at creation
};

// A collision as the collision step hands it over: the text "Collision",
// then the collision normal and distance, and the node met.
struct SD_CollisionEvent {
    char name[SD_EVENT_NAME_SIZE];
    float normal[3];
    float distance;
    SD_Struct* other;
};

SD_RuleProgram* SD_ruleprogram_new();
void SD_ruleprogram_free(SD_RuleProgram* program);

// Compiles the rule text of every node of the scene's model; the number of
// slots of the model. Failures are reported and skipped.
int SD_scene_compile_rules(SD_Scene* scene);
// 1 when the node's rule text compiled (or it has none: the tables stay).
int SD_rules_parse_node(SD_Struct* node);
// One declaration starting at the current token.
int SD_rules_parse_declaration(SD_QualityRecord* record, SD_Struct* node, const char* word);
// Name and handler for "Collision", "Timer" and "Spot"; 0 for other words.
int SD_event_kind_parse(SD_EventEntry* entry, const char* word);
// Compiles the entry's text into its program.
int SD_rules_parse_event(SD_EventEntry* entry, SD_Struct* node);
// Parses one statement at the current token and appends it.
int rvalue(SD_EventEntry* entry, SD_Struct* node, const char* word);
// Runs one statement in the current context; 0.
int SD_rule_run_event(SD_RuleStatement* statement);
// The handler of every compiled entry.
void SD_rules_handler(SD_Struct* node, const char* event, SD_EventEntry* entry);

// Dispatches a collision to the node's entries named "Collision";
// formulas read its normal and distance while they run.
int SD_collision_dispatch(SD_Struct* node, const SD_CollisionEvent* collision);

// The formula resolver: "Quality:x", "Collision:NormalX|NormalY|NormalZ|
// Distance", "Timer:x" or an access name of the current node; 0 for anything
// unknown or without a current node.
double SD_formula_var_value(const char* ref);
// Drops the current context when it is that record's (it is being freed).
void SD_rules_forget(const SD_QualityRecord* record);
