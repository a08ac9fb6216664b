/*
 * Reads and writes the behaviour sub-blocks of a model node or scene: Struct_Mut_Info, switch bit
 * sets, Mind quality lists with their goals, AccessInfo filter lists and Dynamics. Keyword
 * handlers take a context and a keyword and return nonzero when they read it, 0 when they do not
 * know it; model_read_block is given them to drive a braced block. Quality blocks and filter lists
 * are walked by hand because they hold quoted names or repeated Filter blocks. Goals are stored by
 * parameter offset and owner flags found through the node's mapping, so the mapping must match the
 * node when Mind is read or written. Writers leave out many fields that hold zero or a rest value.
 */
#include "files/behaviour_blocks.h"

#include "devices/bit_set.h"
#include "devices/filter.h"
#include "devices/mapping.h"
#include "devices/quality.h"
#include "files/block_read.h"
#include "model/model_format.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/param_follow.h"
#include "model/value_line.h"
#include "report/report.h"
#include "runtime/decimal.h"
#include "runtime/point_list.h"
#include "runtime/text_reader.h"

#include <cstring>
#include <string>

namespace {

bool same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// "Line %d: unknown command:  %s" naming the rest of the current line.
int fail_at_line()
{
    // Always returns 0, so callers can report and fail in one step.
    Report_err("Line %d: unknown command:  %s\n", Text_line_number(), Text_position());
    return 0;
}

// ------------------------------------------------------------ Struct_Mut_Info

int mutinfo_keyword(SD_MutInfo* m, const char* keyword)
{
    // Returns 1 when it took the keyword and its value, 0 for a keyword it does not know.
    if (same(keyword, "Trigger")) {
        Text_word_get();
        const int n = Text_int_get();
        // Stored narrowed while n decides the even case: Trigger 4 stores 4, clears the low three
        // state bits and zeroes level.
        m->trigger_mask = static_cast<int16_t>(n);
        if (n % 2 == 0) {
            // An even trigger index has no disappear time.
            m->state &= ~7;
            m->level = 0;
        }
        return 1;
    }
    if (same(keyword, "Trigger_Method")) {
        Text_word_get();
        // SD_mutinfo_set_trigger's result decides whether the keyword counts as read.
        return SD_mutinfo_set_trigger(m, Text_int_get());
    }
    if (same(keyword, "Flags")) {
        Text_word_get();
        // Flags read after Trigger overwrite the state bits an even trigger cleared, so keyword
        // order in the file matters.
        m->state = static_cast<int16_t>(Text_int_get());
        return 1;
    }
    if (same(keyword, "Acceleration")) {
        Text_word_get();
        m->step = Text_float_finite_get(m->step);
        return 1;
    }
    return 0;
}

// -------------------------------------------------------------------- filters

// A text keeps its old value when it does not fit its field.
void read_filter_text(char* field)
{
    const std::string text = model_read_string();
    // The strict less-than keeps room for the terminator: a text of SD_FILTER_NAME_SIZE - 1
    // characters fits, one of SD_FILTER_NAME_SIZE does not.
    if (text.size() < SD_FILTER_NAME_SIZE)
        std::memcpy(field, text.c_str(), text.size() + 1);
}

int filter_keyword(SD_Filter* fi, const char* keyword)
{
    // The short, float and text tables map keywords to fields; the keywords after them need their
    // own handling.
    struct Short {
        const char* keyword;
        int16_t* field;
    } const shorts[] = {
        {"Device", &fi->Device}, {"Dest", &fi->Dest}, {"Operator", &fi->Operator},
        {"HeapOperation", &fi->HeapOperation}, {"Map", &fi->Map}, {"Trigger", &fi->Trigger},
    };
    struct Float {
        const char* keyword;
        float* field;
    } const floats[] = {
        {"Period", &fi->Period},     {"Phase", &fi->Phase},       {"Active", &fi->Active},
        {"Energy_Gap", &fi->Energy_Gap}, {"Value", &fi->Value},   {"Offset_X", &fi->Offset_X},
        {"Offset_Y", &fi->Offset_Y}, {"Offset_Z", &fi->Offset_Z}, {"Scale_X", &fi->Scale_X},
        {"Scale_Y", &fi->Scale_Y},   {"Scale_Z", &fi->Scale_Z},
    };
    struct Text {
        const char* keyword;
        char* field;
    } const texts[] = {
        {"DeviceName", fi->DeviceName}, {"StructName", fi->StructName},
        {"AccessName", fi->AccessName}, {"SoundInfo", fi->SoundInfo},
    };
    for (const Short& s : shorts)
        if (same(keyword, s.keyword)) {
            Text_word_get();
            *s.field = static_cast<int16_t>(Text_int_get());
            return 1;
        }
    for (const Float& fl : floats)
        if (same(keyword, fl.keyword)) {
            Text_word_get();
            *fl.field = Text_float_finite_get(*fl.field);
            return 1;
        }
    for (const Text& t : texts)
        if (same(keyword, t.keyword)) {
            Text_word_get();
            read_filter_text(t.field);
            return 1;
        }
    if (same(keyword, "RangeMap")) {
        Text_word_get();
        const int n = Text_int_get();
        // Values of 2 and above are stored as 0: RangeMap 1 keeps 1, RangeMap 5 becomes 0,
        // negatives pass through.
        fi->RangeMap = static_cast<int16_t>(n >= 2 ? 0 : n);
        return 1;
    }
    if (same(keyword, "Display")) {
        Text_word_get();
        fi->Display = Text_int_get();
        return 1;
    }
    if (same(keyword, "TriggerActive")) {
        Text_word_get();
        // Takes no value and sets Trigger to 1, which write_filter writes back as TriggerActive.
        fi->Trigger = 1;
        return 1;
    }
    if (same(keyword, "Spline")) {
        Text_word_get();
        // The old spline is freed only after the new one reads; a failed read leaves it untouched
        // and fails the filter block.
        PointList* list = Points_read(true);
        if (!list)
            return 0;
        Points_free(fi->Spline);
        fi->Spline = list;
        return 1;
    }
    return 0;
}

void write_filter(const SD_Filter* fi, FILE* f)
{
    std::fprintf(f, "Filter {\n");
    std::fprintf(f, "Device %d\n", fi->Device);
    const struct {
        const char* keyword;
        const char* text;
    } texts[] = {
        {"DeviceName", fi->DeviceName}, {"StructName", fi->StructName},
        {"AccessName", fi->AccessName}, {"SoundInfo", fi->SoundInfo},
    };
    for (const auto& t : texts)
        if (t.text[0])
            std::fprintf(f, "%s \"%.*s\"\n", t.keyword, SD_FILTER_NAME_SIZE - 1, t.text);
    if (fi->RangeMap > 0)
        std::fprintf(f, "RangeMap %d\n", fi->RangeMap);
    std::fprintf(f, "Dest %d\n", fi->Dest);
    std::fprintf(f, "Operator %d\n", fi->Operator);
    std::fprintf(f, "HeapOperation %d\n", fi->HeapOperation);
    std::fprintf(f, "Map %d\n", fi->Map);
    if (fi->Spline)
        Points_write(fi->Spline, "Spline", f);
    const struct {
        const char* keyword;
        float value;
        float rest; // not written when equal
    } floats[] = {
        {"Period", fi->Period, 0},     {"Phase", fi->Phase, 0},       {"Active", fi->Active, 0},
        {"Energy_Gap", fi->Energy_Gap, 0}, {"Value", fi->Value, 0},
    };
    for (const auto& v : floats)
        if (v.value != v.rest)
            std::fprintf(f, "%s %s\n", v.keyword, decimal_float_text(v.value).text);
    if (fi->Display)
        std::fprintf(f, "Display %d\n", fi->Display);
    // Trigger 1 round-trips through TriggerActive; any other nonzero value, negative included, is
    // written as Trigger n.
    if (fi->Trigger == 1)
        std::fprintf(f, "TriggerActive\n");
    else if (fi->Trigger)
        std::fprintf(f, "Trigger %d\n", fi->Trigger);
    const struct {
        const char* keyword;
        float value;
        float rest;
    } placement[] = {
        {"Offset_X", fi->Offset_X, 0}, {"Offset_Y", fi->Offset_Y, 0}, {"Offset_Z", fi->Offset_Z, 0},
        {"Scale_X", fi->Scale_X, 1},   {"Scale_Y", fi->Scale_Y, 1},   {"Scale_Z", fi->Scale_Z, 1},
    };
    // Offsets are left out at 0 and scales at 1, so a filter with no placement writes none of
    // these lines.
    for (const auto& v : placement)
        if (v.value != v.rest)
            std::fprintf(f, "%s %s\n", v.keyword, decimal_float_text(v.value).text);
    std::fprintf(f, "}\n\n");
}

// ------------------------------------------------------------------------ Mind

struct QualityContext {
    // The node whose mapping resolves goal names and the quality goals are added to; quality is
    // null while Quality_List reads its Quality headers.
    SD_Struct* node;
    SD_Quality* quality;
};

template <class P>
void goal_from(SD_Goal* g, const P* p, const SD_Follower& begin, const SD_Follower& end)
{
    g->place.offset = p->offset;
    g->place.kind = p->kind;
    g->place.owner_flags = p->owner_flags;
    g->follower = begin;
    g->end_follower = end;
}

// A mapped parameter of the node by access name, as a new goal's place and
// followers; false when the mapping does not hold it.
bool find_goal_param(SD_Struct* node, const char* name, SD_Goal* g)
{
    struct Found {
        SD_Goal* goal;
    } found{g};
    auto fvalue = [](void* param, void* user, SD_Access*) {
        auto* v = static_cast<FValue*>(param);
        goal_from(static_cast<Found*>(user)->goal, v, v->follower, v->follower);
    };
    auto ivalue = [](void* param, void* user, SD_Access*) {
        auto* v = static_cast<IValue*>(param);
        goal_from(static_cast<Found*>(user)->goal, v, v->follower, v->follower);
    };
    auto range = [](void* param, void* user, SD_Access*) {
        auto* r = static_cast<Range*>(param);
        goal_from(static_cast<Found*>(user)->goal, r, r->begin_follower, r->end_follower);
    };
    // Kinds are tried as fvalue, ivalue, range; the first mapping holding the name wins, and only
    // a match fills the goal.
    return SD_mapping_with_fvalue(node, name, fvalue, &found) || SD_mapping_with_ivalue(node, name, ivalue, &found) ||
           SD_mapping_with_range(node, name, range, &found);
}

// A quoted parameter name, its Mutation part and the end follower's home
// and goal offset.
int read_goal(QualityContext* c)
{
    const std::string name = model_read_string();
    SD_Goal g{};
    if (!find_goal_param(c->node, name.c_str(), &g) || !model_read_mutation(&g.follower))
        return fail_at_line();
    if (Text_char_peek() == ',') {
        Text_char_get();
        // One number after a comma sets the end follower's home and base, kept in extra[0] as
        // well.
        g.end_follower.home = g.end_follower.base = g.extra[0] = Text_float_finite_get(g.extra[0]);
    }
    // From version 91 a second number, the stored offset, follows with its comma optional; in a
    // version 90 file it stays at the zero of g{}.
    if (model_read_version_number >= 91) {
        if (Text_char_peek() == ',')
            Text_char_get();
        g.end_follower.stored_offset = g.extra[1] = Text_float_finite_get(g.extra[1]);
    }
    SD_Quality* q = c->quality;
    // The goal list is made on the first goal, so a goalless quality keeps a null list, which
    // write_quality allows.
    if (!q->goals && !(q->goals = SD_goallist_new()))
        return 0;
    SD_Goal* slot = SD_qualities_add(q->goals);
    if (!slot)
        return 0;
    *slot = g;
    return 1;
}

int quality_keyword(QualityContext* c, const char* keyword)
{
    if (same(keyword, "Name")) {
        Text_word_get();
        // The comma operator makes Name always count as read, whatever SD_quality_set_name
        // returns.
        return SD_quality_set_name(c->quality, model_read_string().c_str()), 1;
    }
    if (same(keyword, "Disposition")) {
        Text_word_get();
        model_read_fvalue(&c->quality->value);
        return 1;
    }
    return 0;
}

// A Quality block: besides keywords it holds quoted parameter names, which
// the shared block rule would take for an empty word.
int read_quality(QualityContext* c)
{
    if (!SD_block_open())
        return 0;
    // A quote starts a goal line, anything else must be a keyword quality_keyword knows; end of
    // input stops the loop and leaves SD_block_close to judge.
    while (!Text_eof() && Text_char_peek() != '}') {
        if (Text_char_peek() == '"') {
            if (!read_goal(c))
                return 0;
            continue;
        }
        const std::string word = Text_word_peek();
        if (word.empty())
            return fail_at_line();
        if (!quality_keyword(c, word.c_str())) {
            Report_err("Line %d: unknown command:  %s\n", Text_line_number(), word.c_str());
            return 0;
        }
    }
    return SD_block_close();
}

int quality_list_keyword(QualityContext* c, const char* keyword)
{
    if (!same(keyword, "Quality"))
        return 0;
    Text_word_get();
    // A name SD_qualitylist_get cannot give fails the block.
    SD_Quality* q = SD_qualitylist_get(c->node->quality->qualities, model_read_string().c_str());
    if (!q)
        return 0;
    QualityContext inner{c->node, q};
    return read_quality(&inner);
}

int mind_keyword(SD_Struct* node, const char* keyword)
{
    SD_QualityRecord* record = node->quality;
    if (same(keyword, "Quality_List")) {
        Text_word_get();
        // The new list replaces the old before its block is read, so a failure inside leaves a
        // partly filled list in the record.
        SD_QualityList* list = SD_qualitylist_new();
        if (!list)
            return 0;
        SD_qualitylist_free(record->qualities);
        record->qualities = list;
        QualityContext c{node, nullptr};
        return model_read_block(&c, quality_list_keyword);
    }
    if (same(keyword, "Begin") || same(keyword, "End")) {
        Text_word_get();
        // Flags are ORed, so naming both keeps both; model_write_mind then writes only Begin.
        record->flags |= same(keyword, "Begin") ? SD_QUALITY_HAND_DOWN : SD_QUALITY_DIRECT;
        return 1;
    }
    return 0;
}

// The node's mapping made again from the node as it now stands.
int rebuild_mapping(SD_Struct* node)
{
    SD_mapping_free(node->mapping);
    // Filters hung on the old entries are not carried over to the new mapping.
    node->mapping = nullptr;
    return SD_node_mapping_create(node);
}

// The same, with the filter lists that AccessInfo gave the old mapping moved
// to the entries of the same name: Mind follows AccessInfo in a file.
int rebuild_mapping_keeping_filters(SD_Struct* node)
{
    SD_Mapping* old = node->mapping;
    node->mapping = nullptr;
    // On failure the old mapping is put back, leaving the node as it was.
    if (!SD_node_mapping_create(node)) {
        node->mapping = old;
        return 0;
    }
    for (int which = 0; old && which < 4; ++which) {
        SD_AccessList* from = SD_mapping_list(old, which);
        SD_AccessList* to = SD_mapping_list(node->mapping, which);
        for (int i = 0; from && i < from->count; ++i) {
            // Only entries with filters are looked up, and only same-named entries of the same
            // kind that still lack filters take them; a name gone from the node leaves its filters
            // with the old mapping.
            SD_Access* entry = from->entries[i].filters ? SD_access_list_find(to, from->entries[i].name) : nullptr;
            if (entry && !entry->filters) {
                entry->filters = from->entries[i].filters;
                // Cleared so the old mapping no longer refers to the moved list when it is freed.
                from->entries[i].filters = nullptr;
            }
        }
    }
    SD_mapping_free(old);
    return 1;
}

struct GoalWrite {
    const SD_Goal* goal;
    FILE* f;
};

template <class P>
void write_goal_line(const P* p, void* user, const SD_Access* entry, bool range)
{
    auto* w = static_cast<GoalWrite*>(user);
    const SD_Goal* g = w->goal;
    // Every mapped parameter is offered; only the one matching the goal's offset and owner flags
    // writes, so a goal whose parameter left the mapping writes nothing.
    if (p->offset != g->place.offset || p->owner_flags != g->place.owner_flags)
        return;
    std::fprintf(w->f, "\"%s\"  ", entry->name);
    model_write_mutation(&g->follower, w->f);
    // Ranges add the end follower's home and stored offset after commas, the two numbers read_goal
    // reads back.
    if (range)
        std::fprintf(w->f, ", %s, %s", decimal_float_text(g->end_follower.home).text,
                     decimal_float_text(g->end_follower.stored_offset).text);
    std::fputc('\n', w->f);
}

void write_quality(SD_Struct* node, const SD_Quality* q, FILE* f)
{
    // A quality that is not plain gets a leading '~' on its name.
    std::fprintf(f, "Quality \"%s%s\" {\n", q->plain ? "" : "~", q->name);
    model_write_fvalue("Disposition", &q->value, f);
    for (int i = 0; q->goals && i < q->goals->count; ++i) {
        GoalWrite w{&q->goals->goals[i], f};
        SD_mapping_each_fvalue(
            node, [](void* p, void* u, SD_Access* e) { write_goal_line(static_cast<FValue*>(p), u, e, false); }, &w);
        SD_mapping_each_ivalue(
            node, [](void* p, void* u, SD_Access* e) { write_goal_line(static_cast<IValue*>(p), u, e, false); }, &w);
        SD_mapping_each_range(
            node, [](void* p, void* u, SD_Access* e) { write_goal_line(static_cast<Range*>(p), u, e, true); }, &w);
    }
    std::fprintf(f, "}\n\n");
}

// ------------------------------------------------------------------ Dynamics

int dynamics_keyword(SD_Scene* scene, const char* keyword)
{
    // Gravity and Param take three items each; TimeDiff and Daempfung one float, Passes one int.
    FValue* triple = same(keyword, "Gravity") ? scene->gravity : same(keyword, "Param") ? scene->param : nullptr;
    if (triple) {
        Text_word_get();
        for (int i = 0; i < 3; ++i)
            triple[i].value = Text_float_finite_item_get(triple[i].value);
        return 1;
    }
    FValue* single = same(keyword, "TimeDiff") ? &scene->time_diff
                     : same(keyword, "Daempfung") ? &scene->daempfung
                                                  : nullptr;
    if (single) {
        Text_word_get();
        single->value = Text_float_finite_get(single->value);
        return 1;
    }
    if (same(keyword, "Passes")) {
        Text_word_get();
        scene->passes.value = Text_int_get();
        return 1;
    }
    return 0;
}

bool triple_differs(const FValue* a, const FValue* b)
{
    return a[0].value != b[0].value || a[1].value != b[1].value || a[2].value != b[2].value;
}

} // namespace

// ----------------------------------------------------------- Struct_Mut_Info

int model_write_mutinfo(const SD_MutInfo* m, FILE* f)
{
    if (!m || !f)
        return 0;
    // With trigger_mask -1 and no masked trigger-type bit set, nothing is written and the call
    // still succeeds.
    if (m->trigger_mask == -1 && !(m->trigger_type & 0x3fffe))
        return 1;
    std::fprintf(f, "Struct_Mut_Info {\n");
    // Widened as a signed value before printing in hex, so a mask of -2 prints 0xfffffffe.
    std::fprintf(f, "Trigger 0x%x\n", static_cast<unsigned>(static_cast<int32_t>(m->trigger_mask)));
    std::fprintf(f, "Trigger_Method 0x%x\n", static_cast<unsigned>(m->trigger_type & 0x3fffe));
    std::fprintf(f, "Acceleration %s\n", decimal_float_text(m->step).text);
    std::fprintf(f, "}\n");
    return 1;
}

SD_MutInfo* model_read_mutinfo()
{
    SD_MutInfo* m = SD_mutinfo_new();
    if (!m)
        return nullptr;
    // A failed block frees the new record, so nothing half read is returned.
    if (!model_read_block(m, mutinfo_keyword)) {
        SD_free(m);
        return nullptr;
    }
    return m;
}

// -------------------------------------------------------------------- Switch

int model_write_bitset(const SD_BitSet* set, FILE* f, const char* keyword)
{
    return SD_bitset_write(set, f, keyword);
}

SD_BitSet* model_read_bitset()
{
    SD_BitSet* set = nullptr;
    // On failure null is returned whatever set holds.
    return SD_bitset_read(&set) ? set : nullptr;
}

// ---------------------------------------------------------------------- Mind

int model_write_mind(SD_Struct* node, FILE* f, const char* keyword)
{
    if (!node || !f)
        return 0;
    const SD_QualityRecord* record = node->quality;
    // A node without a record or quality list writes nothing and succeeds.
    if (!record || !record->qualities)
        return 1;
    std::fprintf(f, "%s {\n", keyword);
    // Begin wins when both flags are set.
    if (record->flags & SD_QUALITY_HAND_DOWN)
        std::fprintf(f, "Begin\n");
    else if (record->flags & SD_QUALITY_DIRECT)
        std::fprintf(f, "End\n");
    const SD_QualityList* list = record->qualities;
    // A list without entries fails after the keyword and any Begin or End line are already
    // written.
    if (!list->entries)
        return 0;
    std::fprintf(f, "Quality_List {\n");
    for (int i = 0; i < list->count; ++i)
        if (list->entries[i].used)
            write_quality(node, &list->entries[i], f);
    std::fprintf(f, "}\n\n");
    std::fprintf(f, "}\n\n");
    return 1;
}

int model_read_mind(SD_Struct* node)
{
    if (!node)
        return 0;
    // Without a following '{' no record is created and the node keeps its quality record; the
    // result is SD_block_open's.
    if (Text_char_peek() != '{')
        return SD_block_open();
    SD_QualityRecord* record = SD_quality_new();
    if (!record)
        return 0;
    SD_quality_free(node->quality);
    node->quality = record;
    // Rebuilt before the Mind block is read so goal names resolve against the node as it now
    // stands.
    if (!rebuild_mapping_keeping_filters(node))
        return 0;
    if (!model_read_block(node, mind_keyword))
        return 0;
    return SD_quality_compile(record);
}

// ---------------------------------------------------------------- AccessInfo

int model_write_accessinfo(const SD_Mapping* mapping, FILE* f)
{
    if (!f)
        return 0;
    std::fprintf(f, "AccessInfo {\n");
    if (mapping) {
        // Only entries with filters are written, each as Access, its name and its filter block,
        // over the four lists in this order.
        const SD_AccessList* lists[] = {mapping->fvalues, mapping->ivalues, mapping->ranges, mapping->controlpoints};
        for (const SD_AccessList* list : lists)
            for (int i = 0; list && i < list->count; ++i) {
                const SD_Access& a = list->entries[i];
                if (!a.filters)
                    continue;
                std::fprintf(f, "Access \"%s\" ", a.name);
                if (!model_write_filters(a.filters, f))
                    return 0;
            }
    }
    std::fprintf(f, "}\n\n");
    return 1;
}

int model_read_accessinfo(SD_Struct* node)
{
    // A fresh mapping is built first, so names resolve against the node as it now stands.
    if (!node || !rebuild_mapping(node) || !SD_block_open())
        return 0;
    while (!Text_eof() && same(Text_word_peek(), "Access")) {
        Text_word_get();
        const std::string name = model_read_string();
        SD_Access* entry = SD_mapping_find_access(node->mapping, name.c_str());
        // An unknown access name fails the whole block.
        if (!entry) {
            Report_err("Line %d: unknown command:  %s\n", Text_line_number(), name.c_str());
            return 0;
        }
        int ok = 1;
        SD_FilterList* list = model_read_filters(&ok);
        // A damaged filter list fails the model rather than leave it half read.
        if (!ok)
            return 0;
        // The old list is replaced only after the new one reads in full; an empty block gives a
        // null list.
        SD_filterlist_free(entry->filters);
        entry->filters = list;
    }
    return SD_block_close();
}

// ------------------------------------------------------------- filter lists

int model_write_filters(const SD_FilterList* list, FILE* f)
{
    if (!f)
        return 0;
    std::fprintf(f, " {\n");
    for (int i = 0; list && i < list->count; ++i)
        if (list->filters[i].Device != 0)
            write_filter(&list->filters[i], f);
    std::fprintf(f, "}\n\n");
    return 1;
}

SD_FilterList* model_read_filters(int* ok)
{
    int dummy;
    if (!ok)
        ok = &dummy;
    *ok = 0;
    if (!SD_block_open())
        return nullptr;
    SD_FilterList* list = nullptr;
    auto fail = [&list]() -> SD_FilterList* {
        SD_filterlist_free(list);
        return nullptr;
    };
    while (!Text_eof() && Text_char_peek() != '}') {
        const std::string word = Text_word_peek();
        if (word != "Filter") {
            Report_err("Line %d: unknown command:  %s\n", Text_line_number(),
                         word.empty() ? Text_position() : word.c_str());
            return fail();
        }
        Text_word_get();
        // The list is made on the first Filter, so an empty block returns null.
        if (!list && !(list = SD_filterlist_new()))
            return nullptr;
        SD_Filter* slot = SD_filterlist_add(list);
        if (!slot || !model_read_block(slot, filter_keyword))
            return fail();
    }
    if (!SD_block_close())
        return fail();
    *ok = 1;
    return list;
}

// ------------------------------------------------------------------ Dynamics

int model_write_dynamics(const SD_Scene* scene, FILE* f)
{
    if (!scene || !f)
        return 0;
    // A fresh scene supplies the defaults each value is compared with; it is freed before anything
    // is written.
    SD_Scene* defaults = SD_scene_new();
    if (!defaults)
        return 0;
    const bool gravity = triple_differs(scene->gravity, defaults->gravity);
    const bool param = triple_differs(scene->param, defaults->param);
    const bool time_diff = scene->time_diff.value != defaults->time_diff.value;
    const bool daempfung = scene->daempfung.value != defaults->daempfung.value;
    const bool passes = scene->passes.value != defaults->passes.value;
    SD_scene_free(defaults);
    // When nothing differs no Dynamics block is written and the call succeeds.
    if (!(gravity || param || time_diff || daempfung || passes))
        return 1;
    std::fprintf(f, "Dynamics {\n");
    if (gravity)
        std::fprintf(f, "Gravity %s, %s, %s\n", decimal_float_text(scene->gravity[0].value).text,
                     decimal_float_text(scene->gravity[1].value).text,
                     decimal_float_text(scene->gravity[2].value).text);
    if (param)
        std::fprintf(f, "Param %s, %s, %s\n", decimal_float_text(scene->param[0].value).text,
                     decimal_float_text(scene->param[1].value).text, decimal_float_text(scene->param[2].value).text);
    if (time_diff)
        std::fprintf(f, "TimeDiff %s\n", decimal_float_text(scene->time_diff.value).text);
    if (daempfung)
        std::fprintf(f, "Daempfung %s\n", decimal_float_text(scene->daempfung.value).text);
    if (passes)
        std::fprintf(f, "Passes %d\n", scene->passes.value);
    std::fprintf(f, "}\n");
    return 1;
}

int model_read_dynamics(SD_Scene* scene)
{
    return scene ? model_read_block(scene, dynamics_keyword) : 0;
}
