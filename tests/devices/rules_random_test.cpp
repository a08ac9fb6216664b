// Random rule texts against a model of the language kept in this file: the
// texts compile exactly when they are sound, and a collision changes exactly
// the parameters, qualities and timers the generator predicts.
#include "devices/events.h"
#include "devices/mapping.h"
#include "devices/quality.h"
#include "devices/rules.h"
#include "model/param_follow.h"
#include "tests/devices/node_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using sylvo_test::NodeTest;

namespace {

// A catalogue parameter that statements can name, with its address inside the node and the SD_KIND
// constant that `take` was called with.
struct Target {
    std::string name; // "Prefix:Name" without blanks
    // The address comes from the SD_access_*_addr call for its kind, so `dump` and `apply` read
    // and write the parameter's bytes through it.
    void* param;
    int kind; // 1, 2, 5
};

// The catalogue targets a statement can name: one word after the prefix.
std::vector<Target> catalogue_targets(SD_Struct* node)
{
    // Targets are kept in the order they were found, and each name appears only once.
    std::vector<Target> out;
    // Scans one access list and adds its single-word names. A null list adds nothing.
    auto take = [&](SD_AccessList* list, int kind) {
        for (int i = 0; list && i < list->count; ++i) {
            // Blanks are dropped from the catalogue name, so "Horn : Length" becomes
            // "Horn:Length", the form the generator splits at ':'.
            std::string n;
            for (const char* p = list->entries[i].name; *p; ++p)
                if (*p != ' ')
                    n += *p;
            // A name counts only with a ':' and at least one character after it, and every other
            // character alphanumeric or '_'. For example, "Horn:Length" passes, while "Horn:" and
            // "Horn:a-b" are skipped.
            size_t colon = n.find(':');
            bool word = colon != std::string::npos && colon + 1 < n.size();
            for (size_t k = 0; word && k < n.size(); ++k)
                word = k == colon || std::isalnum(static_cast<unsigned char>(n[k])) || n[k] == '_';
            // Skipped names never reach the generator, so every planned target can be written as
            // prefix, ':' and one word.
            if (!word)
                continue;
            // The address accessor is chosen by kind. Any kind other than fvalue or ivalue goes to
            // the range accessor.
            void* p = kind == SD_KIND_FVALUE  ? static_cast<void*>(SD_access_fvalue_addr(node, &list->entries[i]))
                      : kind == SD_KIND_IVALUE ? static_cast<void*>(SD_access_ivalue_addr(node, &list->entries[i]))
                                               : static_cast<void*>(SD_access_range_addr(node, &list->entries[i]));
            // A name found earlier in the fvalue, ivalue, range order wins.
            bool seen = std::any_of(out.begin(), out.end(), [&](const Target& t) { return t.name == n; });
            // Entries whose accessor gives no address are left out, since the test could neither
            // dump nor predict them.
            if (p && !seen)
                out.push_back({n, p, kind});
        }
    };
    // This call order sets which kind wins a name shared between lists.
    take(node->mapping->fvalues, SD_KIND_FVALUE);
    take(node->mapping->ivalues, SD_KIND_IVALUE);
    take(node->mapping->ranges, SD_KIND_RANGE);
    return out;
}

// Byte size used to snapshot a parameter. Any kind other than fvalue or ivalue is sized as a
// Range.
size_t param_size(int kind)
{
    return kind == SD_KIND_FVALUE ? sizeof(FValue) : kind == SD_KIND_IVALUE ? sizeof(IValue) : sizeof(Range);
}

// Every parameter a rule can reach, every quality value and timer, by address.
std::map<const void*, std::vector<uint8_t>> dump(SD_Struct* node, const std::vector<Target>& targets)
{
    // Snapshots are keyed by address, so predicted and observed bytes for the same parameter can
    // be compared directly.
    std::map<const void*, std::vector<uint8_t>> out;
    // Copies n bytes at p. A second put of the same address replaces the first copy.
    auto put = [&out](const void* p, size_t n) {
        auto b = static_cast<const uint8_t*>(p);
        out[p] = std::vector<uint8_t>(b, b + n);
    };
    for (const Target& t : targets)
        put(t.param, param_size(t.kind));
    // The quality list is read without a null check, so callers must install it first, as the test
    // does before compiling.
    SD_QualityList* q = node->quality->qualities;
    for (int i = 0; i < q->count; ++i)
        put(&q->entries[i], sizeof(SD_Quality));
    SD_TimerTable* timers = node->quality->timers;
    for (int i = 0; timers && i < timers->count; ++i)
        put(&timers->entries[i], sizeof(SD_TimerEntry));
    // The node struct itself is snapshotted so the test can check that a collision leaves it
    // byte-for-byte unchanged.
    put(node, sizeof(SD_Struct));
    return out;
}

// One statement the generator wrote, as it should run.
struct Planned {
    // One of the SD_RULE_* verb values, with SD_RULE_ECHO for statements that only print.
    int verb;
    // The chosen target lives in exactly one of `target`, `quality` and `timer`; all three stay
    // unset for Echo.
    int target; // index into targets, or -1 for qualities and timers
    std::string quality, timer;
    // The formula's value before any clamping. The model clamps it per target when predicting.
    float r;
};

// All randomness comes from one engine seeded per run, so a seed reproduces the same text. Each
// pick advances the stream, so the order of calls matters.
class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    // Uniform in 0 .. n-1. n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    // Returns true for pick(100) values 0 .. percent-1. For example, chance(30) is true for 30 of
    // the 100 outcomes.
    bool chance(int percent) { return pick(100) < percent; }

    // Blanks between tokens; `needed` when two words meet.
    std::string blank(bool needed = false)
    {
        // If the empty blank is drawn and a separator is needed, one space is used instead, so two
        // words never merge.
        static const char* blanks[] = {"", " ", "  ", "\n", "\t", " \n  "};
        std::string b = blanks[pick(6)];
        return b.empty() && needed ? " " : b;
    }

    // A constant formula and its value: k / 8 written in one of a few forms.
    std::string formula(float* value)
    {
        // k runs from -20 to 20, so values lie between -2.5 and 2.5 in steps of 0.125. For
        // example, k = -3 gives "-3 / 8", "(-3)*0.125" or "-0.375000", all worth -0.375.
        int k = pick(41) - 20;
        *value = k / 8.0f;
        switch (pick(3)) {
        case 0: return std::to_string(k) + " / 8";
        case 1: return "(" + std::to_string(k) + ")*0.125";
        // std::to_string prints six decimals, which is exact because k / 8 never needs more than
        // three.
        default: return std::to_string(k / 8.0);
        }
    }

    std::mt19937 rng_;
};

// The capital or lowercase spelling of a verb. Any verb that is not Set, Goal, Speed or Accel is
// written as Echo.
const char* verb_word(int verb, bool lower)
{
    switch (verb) {
    case SD_RULE_SET: return lower ? "set" : "Set";
    case SD_RULE_GOAL: return lower ? "goal" : "Goal";
    case SD_RULE_SPEED: return lower ? "speed" : "Speed";
    case SD_RULE_ACCEL: return lower ? "accel" : "Accel";
    default: return lower ? "echo" : "Echo";
    }
}

// What the statement does to a copy of the parameter.
void apply(void* param, int kind, int verb, float r)
{
    // The model clamps the statement value to [-1, 1] before applying it. For example, a value of
    // 2.5 acts as 1.
    r = std::clamp(r, -1.0f, 1.0f);
    if (kind == SD_KIND_FVALUE) {
        auto* v = static_cast<FValue*>(param);
        // Any verb other than Set, Goal or Speed is applied as Accel. The prediction loop never
        // passes Echo here.
        verb == SD_RULE_SET     ? SD_fvalue_set_normalised(v, r)
        : verb == SD_RULE_GOAL  ? SD_fvalue_set_goal(v, r)
        : verb == SD_RULE_SPEED ? SD_fvalue_set_speed(v, r)
                                : SD_fvalue_set_accel(v, r);
    } else if (kind == SD_KIND_IVALUE) {
        auto* v = static_cast<IValue*>(param);
        verb == SD_RULE_SET     ? SD_ivalue_set_normalised(v, r)
        : verb == SD_RULE_GOAL  ? SD_ivalue_set_goal(v, r)
        : verb == SD_RULE_SPEED ? SD_ivalue_set_speed(v, r)
                                : SD_ivalue_set_accel(v, r);
    } else {
        auto* v = static_cast<Range*>(param);
        // For ranges, Set, Goal and Accel put r on both ends, while Speed takes a single value.
        verb == SD_RULE_SET     ? SD_range_set_normalised(v, r, r)
        : verb == SD_RULE_GOAL  ? SD_range_set_goal(v, r, r)
        : verb == SD_RULE_SPEED ? SD_range_set_speed(v, r)
                                : SD_range_set_accel(v, r, r);
    }
}

// Twelve node kinds, matching the g.pick(12) that chooses one per seed.
const char* const kinds[] = {"Horn", "Tree", "Leaf", "Leaf_Heart", "PhiBall", "Hydra",
                             "Wreath", "MetaMesh", "Camera", "Simple", "Script", "HyperPatch"};
const char* const qualities[] = {"Calm", "Joy", "Fear"}; // Fear is never made
const char* const timers[] = {"t0", "t1", "t2"};         // t2 is never declared

} // namespace

// Generates 300 seeded rule texts. Each must compile exactly when no break was written, and each
// that compiles must change on collision only the bytes the plan predicts.
TEST_F(NodeTest, RandomRuleTextsCompileAndRunAsPredicted)
{
    int sound_count = 0, broken_count = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        Generator g(seed);
        // Each seed gets a fresh node of a random kind, so parameter catalogues vary from run to
        // run.
        SD_Struct* node = SD_node_create(kinds[g.pick(12)], "n");
        ASSERT_NE(node, nullptr);
        // Only Calm and Joy exist on the node, so statements on Fear must change nothing.
        node->quality->qualities = SD_qualitylist_new();
        SD_qualitylist_get(node->quality->qualities, "Calm");
        SD_qualitylist_get(node->quality->qualities, "Joy");
        std::vector<Target> targets = catalogue_targets(node);
        // Needed because pick(targets.size()) requires at least one target.
        ASSERT_FALSE(targets.empty());

        // The rule text, and what a collision should do.
        std::string text;
        std::vector<Planned> plan;
        bool broken = g.chance(30);
        // The block to break, from 0 to 3, or -1 when the text stays sound.
        int breaking_block = broken ? g.pick(4) : -1; // the block that breaks
        // Kinds 0 and 1 break the block head. Kinds 2 to 8 break the block's last statement.
        int break_kind = g.pick(9);
        // The expected compile result depends on this flag, not on `broken`, because a break is
        // only recorded once it is actually written.
        bool broke = false;
        // t0 is always declared, so the timer table exists after every successful compile.
        text += g.blank() + "Declare" + g.blank(true) + "Timer" + g.blank() + ":" + g.blank() + "t0" + g.blank() + ";";
        if (g.chance(50))
            text += g.blank() + "declare" + g.blank(true) + "Timer:" + g.blank() + "t1" + g.blank(true) + "0.5" +
                    g.blank(true) + "2" + g.blank() + ";";
        // A declaration of something other than a timer, with no ';'. As the "Declare Other" case
        // in CompileOutcomes shows, it must still compile.
        if (g.chance(30))
            text += g.blank() + "Declare" + g.blank(true) + "Nothing" + g.blank(true);
        // No earlier token contains "t1", so finding it means t1 was declared.
        bool t1 = text.find("t1") != std::string::npos;
        for (int block = 0; block < 4; ++block) {
            // Block 3 always handles Spot. Only Collision blocks run when the collision is
            // dispatched below.
            const char* event = block == 3 ? "Spot" : g.chance(80) ? "Collision" : "Timer:t0";
            bool runs = std::strcmp(event, "Collision") == 0;
            bool breaks_here = block == breaking_block;
            std::string head = g.blank() + (g.chance(50) ? "on" : "On") + g.blank() + "(" + g.blank() + event + g.blank() + ")";
            // Break 0 names an unknown event; break 1 drops the parentheses around the event.
            if (breaks_here && break_kind == 0) {
                head = g.blank() + "on" + g.blank() + "(" + "Bump" + ")";
                broke = true;
            } else if (breaks_here && break_kind == 1) {
                head = g.blank() + "on" + g.blank(true) + event;
                broke = true;
            }
            text += head + g.blank() + "{";
            int statements = g.pick(4);
            for (int s = 0; s < statements; ++s) {
                // Only the last statement of the breaking block is spoiled, and only if its head
                // was not broken already.
                bool bad = breaks_here && !broke && s == statements - 1;
                float r = 0;
                std::string f = g.formula(&r);
                // Gives 2, 4, 8, 16 or 32. 32 is replaced by SD_RULE_ECHO, and the others are used
                // directly as verb values.
                int verb = 1 << (1 + g.pick(5)); // 2 .. 32; 32 stands for Echo
                if (verb == 32)
                    verb = SD_RULE_ECHO;
                // Breaks 2 to 5 rewrite the target part, which Echo statements do not have.
                if (bad && break_kind >= 2 && break_kind <= 5)
                    verb = SD_RULE_SET; // those breaks need a target
                bool lower = g.chance(30);
                std::string st = g.blank() + verb_word(verb, lower);
                Planned p{verb, -1, "", "", r};
                if (verb != SD_RULE_ECHO) {
                    // Values 0 and 1 pick a quality or a timer; 2 and 3 pick a catalogue
                    // parameter, so parameters are chosen half the time.
                    int which = g.pick(4);
                    std::string target, name;
                    if (which == 0) {
                        target = "Quality";
                        name = p.quality = qualities[g.pick(3)];
                    } else if (which == 1) {
                        target = "Timer";
                        name = p.timer = timers[g.pick(3)];
                        // The text still says t1, but since t1 is undeclared the plan records t2,
                        // which the model never writes, so no change is predicted.
                        if (p.timer == "t1" && !t1)
                            p.timer = "t2"; // undeclared here
                    } else {
                        p.target = g.pick(static_cast<int>(targets.size()));
                        const std::string& full = targets[p.target].name;
                        target = full.substr(0, full.find(':'));
                        name = full.substr(full.find(':') + 1);
                    }
                    st += g.blank(true) + target + g.blank() + ":" + g.blank() + name + g.blank() + "=";
                    // Breaks 2 to 5 produce an unknown command, a missing ':', a missing '=' and
                    // an undefined parameter, in that order.
                    if (bad && break_kind == 2)
                        st = g.blank() + "Jump" + g.blank(true) + "Quality:Calm=";
                    else if (bad && break_kind == 3)
                        st = g.blank() + "Set" + g.blank(true) + "Quality" + g.blank(true) + "Calm=";
                    else if (bad && break_kind == 4)
                        st = g.blank() + "Set" + g.blank(true) + "Quality:Calm" + g.blank(true);
                    else if (bad && break_kind == 5)
                        st = g.blank() + "Goal" + g.blank(true) + "Horn:Nope=";
                }
                // Break 6 leaves a dangling '+' after the formula. Break 7 turns the statement
                // into an Echo with no value, and break 8 into a bare ';'.
                st += g.blank(true) + f + (bad && break_kind == 6 ? " +" : "") + g.blank() + ";";
                if (bad && break_kind == 7)
                    st = g.blank() + "Echo" + g.blank() + ";";
                if (bad && break_kind == 8)
                    st = g.blank() + ";";
                if (bad && break_kind >= 2)
                    broke = true;
                text += st;
                // Statements from Timer:t0 and Spot blocks are written to the text but never
                // predicted, because only Collision blocks run.
                if (runs)
                    plan.push_back(p);
            }
            text += g.blank() + "}";
        }
        // Reached when the chosen block had no statements and the break was meant for a statement.
        // Appending an unclosed head breaks the text anyway.
        if (broken && !broke) {
            // The chosen block had no statement to break: break the end instead.
            text += g.blank() + "on" + g.blank() + "(Collision" + g.blank() + "{ }";
            broke = true;
        }
        // Carries the seed and the full text into every failure message, so a failing case can be
        // reproduced.
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + text);

        ASSERT_EQ(SD_node_set_script(node, text.c_str()), 1);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        int compiled = SD_rules_parse_node(node);
        std::string messages = testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
        // Compilation must fail exactly when a break was written.
        EXPECT_EQ(compiled, broke ? 0 : 1) << messages;
        if (!compiled) {
            EXPECT_FALSE(messages.empty());
            ++broken_count;
            SD_node_free(node);
            continue;
        }
        ++sound_count;

        // Predicted state: the statements applied in order to copies.
        std::map<const void*, std::vector<uint8_t>> expected = dump(node, targets);
        std::map<std::string, float> quality_values, timer_values;
        for (const Planned& p : plan) {
            if (p.verb == SD_RULE_ECHO)
                continue;
            if (p.target >= 0) {
                const Target& t = targets[p.target];
                std::vector<uint8_t>& bytes = expected[t.param];
                apply(bytes.data(), t.kind, p.verb, p.r);
            } else if (p.quality == "Calm" || p.quality == "Joy") {
                // Quality predictions are clamped to [0, 1], and the last write wins.
                quality_values[p.quality] = std::clamp(p.r, 0.0f, 1.0f);
            } else if (p.timer == "t0" || (p.timer == "t1" && t1)) {
                timer_values[p.timer] = p.r;
            }
        }
        auto before = dump(node, targets);
        SD_CollisionEvent ev{"Collision", {0, 0, 1}, 0.5f, nullptr};
        testing::internal::CaptureStdout();
        // Output from Echo statements is captured and discarded.
        SD_collision_dispatch(node, &ev);
        testing::internal::GetCapturedStdout();
        auto after = dump(node, targets);

        for (const Target& t : targets)
            EXPECT_EQ(after[t.param], expected[t.param]) << t.name;
        // The statements may change only what the targets point to, never the node struct itself.
        EXPECT_EQ(after[node], before[node]);
        SD_QualityList* q = node->quality->qualities;
        // A quality the plan never wrote must keep all its bytes. A written quality is checked by
        // its value only.
        for (int i = 0; i < q->count; ++i) {
            auto it = quality_values.find(q->entries[i].name);
            if (it == quality_values.end())
                EXPECT_EQ(after[&q->entries[i]], before[&q->entries[i]]) << q->entries[i].name;
            else
                EXPECT_FLOAT_EQ(q->entries[i].value.value, it->second) << q->entries[i].name;
        }
        // No null check is needed here: a successful compile has declared t0, so the timer table
        // exists.
        SD_TimerTable* tt = node->quality->timers;
        for (int i = 0; i < tt->count; ++i) {
            auto it = timer_values.find(tt->entries[i].name);
            if (it == timer_values.end())
                EXPECT_EQ(after[&tt->entries[i]], before[&tt->entries[i]]) << tt->entries[i].name;
            else
                EXPECT_FLOAT_EQ(tt->entries[i].value, it->second) << tt->entries[i].name;
        }
        SD_node_free(node);
    }
    // Both kinds of text were generated.
    EXPECT_GT(sound_count, 100);
    EXPECT_GT(broken_count, 30);
}
