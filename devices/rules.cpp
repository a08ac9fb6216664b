/*
 * Parses node rule scripts into timer declarations and event handlers, compiles each handler text
 * into statements (verb, target, formula), and runs them when an event is dispatched.
 * SD_rules_parse_node reads the script's declarations into fresh event and timer tables, then
 * compiles each event's text through SD_rules_parse_event. All parsing goes through the shared
 * tokenizer, opened on a string inside a TextReaderScope. At run time SD_rules_handler fills a
 * single file-scope RuleContext, which SD_rule_run_event and the formula variable callback
 * SD_formula_var_value read. SD_collision_dispatch exposes the collision record during its
 * dispatch, and SD_rules_forget clears the context when a quality record is freed.
 */
#include "devices/rules.h"

#include "devices/mapping.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/param_follow.h"
#include "report/report.h"
#include "runtime/formula.h"
#include "runtime/memory.h"
#include "runtime/text_reader.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The current evaluation context. The event's name and a collision's values
// are copied: the records handed to the dispatch do not outlive it.
struct RuleContext {
    SD_Struct* node;
    SD_QualityRecord* record;
    char event[SD_EVENT_NAME_SIZE];
    // collision is set only when the event string is the collision record's own name, "Collision".
    int collision; // the event is a collision record's
    float normal[3];
    float distance;
};
// The handler resets the context for every event, and a nested handler replaces it.
RuleContext context;

// The collision record being dispatched, if any.
const SD_CollisionEvent* dispatching = nullptr;

// This deleter frees texts from the Text_* reader with Mem_free on every return path.
struct OwnedText {
    void operator()(char* p) const { Mem_free(p); }
};
using TextPtr = std::unique_ptr<char, OwnedText>;

// Returns 0, leaving dst untouched, when the name and its NUL do not fit in size bytes.
int copy_name(char* dst, size_t size, const std::string& name)
{
    if (name.size() >= size)
        return 0;
    std::memcpy(dst, name.c_str(), name.size() + 1);
    return 1;
}

// Only the capitalised and the all-lower-case spellings are accepted; "SET" gives 0, which callers
// report as an unknown command.
int verb_of(const char* w)
{
    static const struct {
        const char* upper;
        const char* lower;
        int verb;
    } verbs[] = {
        {"Set", "set", SD_RULE_SET},       {"Goal", "goal", SD_RULE_GOAL}, {"Speed", "speed", SD_RULE_SPEED},
        {"Accel", "accel", SD_RULE_ACCEL}, {"Echo", "echo", SD_RULE_ECHO},
    };
    for (const auto& v : verbs)
        if (std::strcmp(w, v.upper) == 0 || std::strcmp(w, v.lower) == 0)
            return v.verb;
    return 0;
}

// The formula up to the next ";", parsed with references; null after its message.
SF_func* read_formula(const std::string& first)
{
    TextPtr text(Text_until_get(';'));
    const char* t = text.get();
    // Text made only of blanks counts as a missing formula. A parse failure is reported with the
    // statement's first word.
    if (!t || !*(t + std::strspn(t, " \t\r\n"))) {
        Report_err("missing rvalue\n");
        return nullptr;
    }
    SF_func* f = SF_func_new();
    const char* end = nullptr;
    if (!f || !SF_func_parse_refs(f, t, &end)) {
        Report_out("rvalue: parsing error at '%s'\n", first.c_str());
        SF_func_free(f);
        return nullptr;
    }
    return f;
}

SD_RuleStatement* append_statement(SD_RuleProgram* p)
{
    // Grows by one statement and zeroes it, so an unfilled slot holds a null formula.
    auto* grown = static_cast<SD_RuleStatement*>(Mem_realloc(p->statements, sizeof(SD_RuleStatement) * (p->count + 1)));
    if (!grown)
        return nullptr;
    p->statements = grown;
    SD_RuleStatement* s = &grown[p->count++];
    std::memset(s, 0, sizeof *s);
    return s;
}

// The place head (offset, kind, owner flags) of a parameter record.
template <class Param>
SD_ParamPlace place_of(const Param* v)
{
    return {v->offset, v->kind, v->owner_flags};
}

// Looks a parameter target up in the fvalue, ivalue and range lists.
int find_param_place(SD_Struct* node, const char* name, SD_ParamPlace* out)
{
    // Search order is float values, then int values, then ranges. A name found in a list whose
    // address cannot be resolved falls through to the next list.
    SD_Mapping* m = node->mapping;
    if (!m)
        return 0;
    if (SD_Access* a = SD_access_list_find(m->fvalues, name))
        if (FValue* v = SD_access_fvalue_addr(node, a))
            return *out = place_of(v), 1;
    if (SD_Access* a = SD_access_list_find(m->ivalues, name))
        if (IValue* v = SD_access_ivalue_addr(node, a))
            return *out = place_of(v), 1;
    if (SD_Access* a = SD_access_list_find(m->ranges, name))
        if (Range* v = SD_access_range_addr(node, a))
            return *out = place_of(v), 1;
    return 0;
}

// A formula's value as a float; values beyond the float range saturate.
float to_float(double v)
{
    // For example, 1e39 gives +infinity instead of an out-of-range conversion. NaN passes through
    // unchanged, since both comparisons are false for it.
    if (v > FLT_MAX)
        return HUGE_VALF;
    if (v < -FLT_MAX)
        return -HUGE_VALF;
    return static_cast<float>(v);
}

float normalised(float value, float min, float max)
{
    // For example, 5 in [0, 10] gives 0.5. A zero or negative span gives 0.
    float span = max - min;
    return span > 0 ? (value - min) / span : 0.0f;
}

// "Prefix" followed by one separator: the rest; null when t has another start.
const char* after_prefix(const char* t, const char* prefix)
{
    size_t n = std::strlen(prefix);
    if (std::strncmp(t, prefix, n) != 0)
        return nullptr;
    // Whatever character follows the prefix is skipped, so "Quality:Calm" gives "Calm" and a bare
    // "Quality" gives an empty name.
    return t[n] ? t + n + 1 : t + n;
}

void run_param(const SD_RuleStatement* s, float r)
{
    void* p = SD_node_param_at(context.node, &s->place);
    if (!p)
        return;
    // The result is clamped to [-1, 1] before use. A range takes the same value for both ends, and
    // its speed takes one value.
    r = std::clamp(r, -1.0f, 1.0f);
    switch (s->place.kind) {
    case SD_KIND_FVALUE: {
        auto* v = static_cast<FValue*>(p);
        if (s->verb == SD_RULE_SET)
            SD_fvalue_set_normalised(v, r);
        else if (s->verb == SD_RULE_GOAL)
            SD_fvalue_set_goal(v, r);
        else if (s->verb == SD_RULE_SPEED)
            SD_fvalue_set_speed(v, r);
        else if (s->verb == SD_RULE_ACCEL)
            SD_fvalue_set_accel(v, r);
        break;
    }
    case SD_KIND_IVALUE: {
        auto* v = static_cast<IValue*>(p);
        if (s->verb == SD_RULE_SET)
            SD_ivalue_set_normalised(v, r);
        else if (s->verb == SD_RULE_GOAL)
            SD_ivalue_set_goal(v, r);
        else if (s->verb == SD_RULE_SPEED)
            SD_ivalue_set_speed(v, r);
        else if (s->verb == SD_RULE_ACCEL)
            SD_ivalue_set_accel(v, r);
        break;
    }
    case SD_KIND_RANGE: {
        auto* v = static_cast<Range*>(p);
        if (s->verb == SD_RULE_SET)
            SD_range_set_normalised(v, r, r);
        else if (s->verb == SD_RULE_GOAL)
            SD_range_set_goal(v, r, r);
        else if (s->verb == SD_RULE_SPEED)
            SD_range_set_speed(v, r);
        else if (s->verb == SD_RULE_ACCEL)
            SD_range_set_accel(v, r, r);
        break;
    }
    default:
        break;
    }
}

int parse_timer_declaration(SD_QualityRecord* record)
{
    // Expects ": name [step [period]] ;". A number is read only when it begins with a digit, so
    // ".5" or "-1" is not taken as a step.
    if (Text_char_get() != ':') {
        Report_err("missing ':'\n");
        return 0;
    }
    std::string name = Text_word_get();
    if (name.empty()) {
        Report_err("missing lvalue\n");
        return 0;
    }
    SD_TimerEntry t{};
    // The name is checked in a local entry before a table slot is appended for it.
    if (!copy_name(t.name, sizeof t.name, name)) {
        Report_err("Line %d: timer name too long: '%s'\n", Text_line_number(), name.c_str());
        return 0;
    }
    SD_TimerEntry* e = SD_timertable_append(record->timers);
    if (!e)
        return 0;
    std::memcpy(e->name, t.name, sizeof t.name);
    if (std::isdigit(static_cast<unsigned char>(Text_char_peek()))) {
        e->step = Text_float_get();
        if (std::isdigit(static_cast<unsigned char>(Text_char_peek())))
            e->period = Text_float_get();
    }
    if (Text_char_get() != ';') {
        Report_err("missing ';'\n");
        return 0;
    }
    return 1;
}

int parse_event_declaration(SD_QualityRecord* record)
{
    // Expects "( Collision | Timer[:name] | Spot ) text". A named timer event gets the name
    // "Timer:name"; other events keep the kind word.
    if (Text_char_get() != '(') {
        Report_err("Line %d: missing '('\n", Text_line_number());
        return 0;
    }
    std::string word = Text_word_get();
    SD_EventEntry e{};
    if (!SD_event_kind_parse(&e, word.c_str())) {
        Report_err("Line %d: unknown event '%s'\n", Text_line_number(), word.c_str());
        return 0;
    }
    if (word == "Timer" && Text_char_peek() == ':') {
        Text_char_get();
        std::string name = std::string("Timer:") + Text_word_get();
        if (!copy_name(e.name, sizeof e.name, name)) {
            Report_err("Line %d: event name too long: '%s'\n", Text_line_number(), name.c_str());
            return 0;
        }
    }
    if (Text_char_get() != ')') {
        Report_err("Line %d: missing ')'\n", Text_line_number());
        return 0;
    }
    // The entry takes ownership of the block text through release().
    TextPtr text(Text_block_text_get());
    if (!text) {
        Report_err("Line %d: missing 'text'\n", Text_line_number());
        return 0;
    }
    SD_EventEntry* slot = SD_eventtable_append(record->events);
    if (!slot)
        return 0;
    *slot = e;
    slot->text = text.release();
    return 1;
}

// Opens the tokenizer on a rule text inside a TextReaderScope. Only "#"
// starts a comment, so that "%" stays the formulas' operator; a string's
// last line is read only when a line follows it.
int open_text(const char* text)
{
    // The two newlines appended ensure the text's last line is read.
    Text_hash_comments_set(1);
    return Text_string_open((std::string(text ? text : "") + "\n\n").c_str());
}

} // namespace

SD_RuleProgram* SD_ruleprogram_new()
{
    auto* p = static_cast<SD_RuleProgram*>(Mem_calloc(1, sizeof(SD_RuleProgram)));
    if (!p)
        return nullptr;
    p->statements = static_cast<SD_RuleStatement*>(Mem_calloc(1, sizeof(SD_RuleStatement)));
    if (!p->statements) {
        Mem_free(p);
        return nullptr;
    }
    return p;
}

void SD_ruleprogram_free(SD_RuleProgram* program)
{
    if (!program)
        return;
    for (int i = 0; i < program->count; ++i)
        SF_func_free(program->statements[i].formula);
    Mem_free(program->statements);
    Mem_free(program);
}

// Returns the node count however many nodes failed to parse. Null slots are skipped.
int SD_scene_compile_rules(SD_Scene* scene)
{
    if (!scene || !scene->model)
        return 0;
    SD_StructTable* model = scene->model;
    for (int i = 0; i < model->count; ++i)
        if (model->nodes[i])
            SD_rules_parse_node(model->nodes[i]);
    return model->count;
}

int SD_rules_parse_node(SD_Struct* node)
{
    // A node without a quality record fails. A node without a script succeeds and leaves its
    // tables as they were.
    if (!node || !node->quality)
        return 0;
    if (!node->script)
        return 1;
    SD_QualityRecord* r = node->quality;
    // Re-parsing replaces the tables, dropping earlier events and timers.
    SD_eventtable_free(r->events);
    SD_timertable_free(r->timers);
    r->events = SD_eventtable_new();
    r->timers = SD_timertable_new();
    if (!r->events || !r->timers)
        return 0;
    {
        // The rule text may be compiled while a model file is being read.
        TextReaderScope scope;
        if (!scope.ok() || !open_text(node->script))
            return 0;
        int ok = 1;
        // Text_word_peek leaves the word in place; the declaration parser consumes it itself.
        for (Text_token_seek(); ok && !Text_eof(); Text_token_seek()) {
            std::string word = Text_word_peek();
            if (word.empty()) {
                const char* rest = Text_position();
                Report_err("Line %d: unknown command:  %s\n", Text_line_number(), rest ? rest : "");
                ok = 0;
            } else if (!SD_rules_parse_declaration(r, node, word.c_str())) {
                Report_err("Line %d: unknown command:  %s\n", Text_line_number(), word.c_str());
                ok = 0;
            }
        }
        // A tokenizer error also counts as failure.
        if (ok && Text_failed())
            ok = 0;
        Text_string_close();
        if (!ok)
            return 0;
    }
    // Event texts are compiled only after the script string is closed, because each compile opens
    // its own string.
    for (int i = 0; i < r->events->count; ++i)
        if (!SD_rules_parse_event(&r->events->entries[i], node))
            return 0;
    return 1;
}

int SD_rules_parse_declaration(SD_QualityRecord* record, SD_Struct* /*node*/, const char* word)
{
    if (!record || !word)
        return 0;
    std::string w = word;
    // Once "Declare" is consumed, only "Timer" declares anything. Any other word returns 1 and
    // parsing resumes at the next token.
    if (w == "Declare" || w == "declare") {
        Text_word_get();
        // Only timers are declared; any other word ends the declaration.
        if (std::strcmp(Text_word_get(), "Timer") != 0)
            return 1;
        return parse_timer_declaration(record);
    }
    if (w == "on" || w == "On") {
        Text_word_get();
        return parse_event_declaration(record);
    }
    return 0;
}

int SD_event_kind_parse(SD_EventEntry* entry, const char* word)
{
    if (!entry || !word)
        return 0;
    // Only these three kinds are known. The entry's name is set to the kind word, and all three
    // run SD_rules_handler.
    if (std::strcmp(word, "Collision") != 0 && std::strcmp(word, "Timer") != 0 && std::strcmp(word, "Spot") != 0)
        return 0;
    copy_name(entry->name, sizeof entry->name, word);
    entry->handler = SD_rules_handler;
    return 1;
}

int SD_rules_parse_event(SD_EventEntry* entry, SD_Struct* node)
{
    if (!entry || !node)
        return 0;
    // Any previous program of the entry is discarded before it is compiled again.
    SD_ruleprogram_free(entry->program);
    entry->program = SD_ruleprogram_new();
    if (!entry->program)
        return 0;
    TextReaderScope scope;
    if (!scope.ok() || !open_text(entry->text))
        return 0;
    int ok = 1;
    for (Text_token_seek(); ok && !Text_eof(); Text_token_seek()) {
        std::string word = Text_word_peek();
        if (word.empty()) {
            const char* rest = Text_position();
            Report_err("unknown command:  %s\n", rest ? rest : "");
            ok = 0;
        } else if (!rvalue(entry, node, word.c_str())) {
            ok = 0;
        }
    }
    if (ok && Text_failed())
        ok = 0;
    Text_string_close();
    return ok;
}

int rvalue(SD_EventEntry* entry, SD_Struct* node, const char* word)
{
    // Statements have the form "Verb Target:Part = formula;" or "Echo formula;". For "Quality" and
    // "Timer" targets, the stored name is Part alone, so "Set Quality:Calm = 1;" targets "Calm".
    // Any other target keeps "Target:Part" as a parameter name.
    if (!entry || !entry->program || !node || !word)
        return 0;
    std::string first = word;
    int verb = verb_of(word);
    if (!verb) {
        Report_err("unknown command:  %s\n", first.c_str());
        return 0;
    }
    Text_word_get();
    SD_RuleStatement s{};
    s.verb = static_cast<int16_t>(verb);
    s.target_kind = SD_RULE_TARGET_UNPARSED;
    if (verb != SD_RULE_ECHO) {
        std::string target = Text_word_get();
        if (target.empty()) {
            Report_err("missing lvalue\n");
            return 0;
        }
        std::string name;
        if (target == "Quality")
            s.target_kind = SD_RULE_TARGET_QUALITY;
        else if (target == "Timer")
            s.target_kind = SD_RULE_TARGET_TIMER;
        else {
            s.target_kind = SD_RULE_TARGET_PARAM;
            name = target + ":";
        }
        if (Text_char_get() != ':') {
            Report_err("missing ':'\n");
            return 0;
        }
        std::string part = Text_word_get();
        if (part.empty()) {
            Report_err("missing lvalue\n");
            return 0;
        }
        name += part;
        if (!copy_name(s.target, sizeof s.target, name)) {
            Report_err("lvalue too long: '%s'\n", name.c_str());
            return 0;
        }
        // A parameter's place is resolved at compile time, so running the statement needs no name
        // lookup, and an unknown name fails the compile.
        if (s.target_kind == SD_RULE_TARGET_PARAM && !find_param_place(node, s.target, &s.place)) {
            Report_err("undefined parameter for lvalue: '%s'\n", s.target);
            return 0;
        }
        if (Text_char_get() != '=') {
            Report_err("missing '='\n");
            return 0;
        }
    }
    s.formula = read_formula(first);
    if (!s.formula)
        return 0;
    // If the append fails the formula is freed, so the program holds only complete statements.
    SD_RuleStatement* slot = append_statement(entry->program);
    if (!slot) {
        SF_func_free(s.formula);
        return 0;
    }
    *slot = s;
    return 1;
}

int SD_rule_run_event(SD_RuleStatement* s)
{
    if (!s)
        return 0;
    // Every path returns 0. Echo prints the formula's result together with the event name.
    if (s->verb == SD_RULE_ECHO) {
        Report_out("Event: '%s' result: %g\n", context.event, SF_func_eval(0, s->formula));
        return 0;
    }
    if (!s->formula)
        return 0;
    float r = to_float(SF_func_eval(0, s->formula));
    if (s->target_kind == SD_RULE_TARGET_QUALITY) {
        SD_Quality* q = SD_quality_find(context.record, s->target);
        if (!q) {
            Report_out("can't access Quality '%s'\n", s->target);
            return 0;
        }
        // A value that is no number would leave the quality undefined.
        if (!std::isnan(r))
            SD_fvalue_set_normalised(&q->value, std::clamp(r, 0.0f, 1.0f));
    } else if (s->target_kind == SD_RULE_TARGET_TIMER) {
        SD_TimerEntry* t = context.record ? SD_timertable_find(context.record->timers, s->target) : nullptr;
        if (!t) {
            Report_out("can't access Timer '%s'\n", s->target);
            return 0;
        }
        t->value = r;
    } else if (s->target_kind == SD_RULE_TARGET_PARAM && !std::isnan(r)) {
        run_param(s, r);
    }
    return 0;
}

void SD_rules_handler(SD_Struct* node, const char* event, SD_EventEntry* entry)
{
    SD_QualityRecord* record = node ? node->quality : nullptr;
    if (!record || !entry)
        return;
    // Resetting the context ensures that a collision's values never carry over into a later event.
    context = RuleContext{};
    context.node = node;
    context.record = record;
    if (event)
        std::snprintf(context.event, sizeof context.event, "%s", event);
    // The pointers are compared as well as the text, so only the record being dispatched fills the
    // collision fields.
    if (dispatching && event == dispatching->name && std::strcmp(event, "Collision") == 0) {
        context.collision = 1;
        std::memcpy(context.normal, dispatching->normal, sizeof context.normal);
        context.distance = dispatching->distance;
    }
    // Statements run in program order, so a later formula reads what an earlier statement wrote.
    if (SD_RuleProgram* p = entry->program)
        for (int i = 0; i < p->count; ++i)
            SD_rule_run_event(&p->statements[i]);
}

int SD_collision_dispatch(SD_Struct* node, const SD_CollisionEvent* collision)
{
    if (!collision)
        return 0;
    // The outer record is saved and restored, so a dispatch nested inside another gets its outer
    // collision back.
    const SD_CollisionEvent* outer = dispatching;
    dispatching = collision;
    int ran = SD_event_dispatch(SD_node_events(node), node, collision->name);
    dispatching = outer;
    return ran;
}

double SD_formula_var_value(const char* t)
{
    // Without an active context every variable reads 0. Names starting with "Quality", "Collision"
    // or "Timer" are read from the context; any other name is looked up as a mapping parameter.
    if (!t || !context.node || !context.record)
        return 0;
    if (const char* name = after_prefix(t, "Quality")) {
        SD_Quality* q = SD_quality_find(context.record, name);
        return q ? q->value.value : 0;
    }
    if (const char* part = after_prefix(t, "Collision")) {
        // Collision variables read 0 outside a collision event, and an unknown part also reads 0.
        if (!context.collision)
            return 0;
        if (std::strcmp(part, "NormalX") == 0)
            return context.normal[0];
        if (std::strcmp(part, "NormalY") == 0)
            return context.normal[1];
        if (std::strcmp(part, "NormalZ") == 0)
            return context.normal[2];
        if (std::strcmp(part, "Distance") == 0)
            return context.distance;
        return 0;
    }
    if (const char* name = after_prefix(t, "Timer")) {
        SD_TimerEntry* e = SD_timertable_find(context.record->timers, name);
        return e ? e->value : 0;
    }
    SD_Struct* node = context.node;
    SD_Mapping* m = node->mapping;
    if (!m)
        return 0;
    if (SD_Access* a = SD_access_list_find(m->fvalues, t))
        if (FValue* v = SD_access_fvalue_addr(node, a))
            return normalised(v->value, v->min, v->max);
    // An int value is shifted by 0.25 before scaling; for example, 3 in [0, 4] gives 3.25 / 4 =
    // 0.8125.
    if (SD_Access* a = SD_access_list_find(m->ivalues, t))
        if (IValue* v = SD_access_ivalue_addr(node, a))
            return normalised(v->value + 0.25f, static_cast<float>(v->min), static_cast<float>(v->max));
    if (SD_Access* a = SD_access_list_find(m->ranges, t))
        if (Range* v = SD_access_range_addr(node, a))
            return normalised(v->begin, v->begin_min, v->begin_max);
    return 0;
}

void SD_rules_forget(const SD_QualityRecord* record)
{
    // The context is cleared only if it holds this very record.
    if (record && context.record == record)
        context = RuleContext{};
}
