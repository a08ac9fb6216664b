/*
 * Allocates, deep-copies and releases quality records, their quality lists and goal lists.
 * Provides name lookup that treats "~Name" and "Name" apart. Compiles the goals into a program
 * keyed by parameter place and blends that program into a node's followers. Handles the per-step
 * update of values and the handing down of values across a model. Every array grows one element at
 * a time through append_zeroed and Mem_realloc, so a growth may move it and leave stale any
 * pointer into it. SD_quality_pass handles hand-down origins first, writes their values into the
 * nodes they reach, and then steps every node it did not reach.
 */
#include "devices/quality.h"

#include "devices/events.h"
#include "devices/rules.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/param_follow.h"
#include "runtime/memory.h"

#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// Appends one zeroed element to a (made, count, array) list; null when the
// array cannot grow (the list is then unchanged).
template <class T>
T* append_zeroed(int32_t& made, int32_t& count, T*& array)
{
    // The array grows to count + 1 elements. On failure the old array is still valid and both
    // counts stay unchanged. On success made and count each rise by one.
    T* grown = static_cast<T*>(Mem_realloc(array, sizeof(T) * (count + 1)));
    if (!grown)
        return nullptr;
    array = grown;
    T* e = &array[count++];
    std::memset(e, 0, sizeof(T));
    ++made;
    return e;
}

// Splits a quality name into its plain flag and the name after the "~".
const char* strip_tilde(const char* name, int* plain)
{
    *plain = name[0] != '~';
    return *plain ? name : name + 1;
}

int name_fits(const char* name)
{
    // The bare name must leave room for the NUL: 81 characters fit, 82 do not.
    return std::strlen(name) < SD_QUALITY_NAME_SIZE;
}

void goallist_free(SD_GoalList* list)
{
    if (!list)
        return;
    Mem_free(list->goals);
    Mem_free(list);
}

SD_GoalList* goallist_copy(const SD_GoalList* list)
{
    // Copying a null list yields a new empty list. A failure while copying returns null.
    SD_GoalList* c = SD_goallist_new();
    if (!c || !list)
        return c;
    if (list->count > 0) {
        auto* goals = static_cast<SD_Goal*>(Mem_malloc(sizeof(SD_Goal) * list->count));
        if (!goals) {
            goallist_free(c);
            return nullptr;
        }
        std::memcpy(goals, list->goals, sizeof(SD_Goal) * list->count);
        // The single zeroed slot that SD_goallist_new made is replaced by the copied array. Goals
        // are copied byte for byte.
        Mem_free(c->goals);
        c->goals = goals;
    }
    c->made = list->made;
    c->count = list->count;
    return c;
}

// Releases an entry's goals and values; the entry is then zero.
void quality_release(SD_Quality* q)
{
    // Freeing first and then zeroing leaves used at 0 and every pointer null, so the entry reads
    // as free.
    goallist_free(q->goals);
    SD_fvalue_free(&q->value);
    SD_fvalue_free(&q->second);
    std::memset(q, 0, sizeof *q);
}

// A live entry with fresh values, no goals and no name.
void quality_reset(SD_Quality* q)
{
    // After the reset the name is empty. Both values are fresh defaults bound to this entry as
    // their owner.
    quality_release(q);
    q->used = 1;
    q->plain = 1;
    q->value = SD_fvalue_default(0, 0, 1);
    SD_fvalue_init(&q->value, q, SD_OWNER_QUALITY);
    q->second = SD_fvalue_default(0, 0, 1);
    SD_fvalue_init(&q->second, q, SD_OWNER_QUALITY);
}

void program_free(SD_GoalProgram* p)
{
    if (!p)
        return;
    for (int i = 0; i < p->count; ++i)
        Mem_free(p->entries[i].pairs);
    Mem_free(p->entries);
    Mem_free(p);
}

int same_place(const SD_ParamPlace& a, const SD_ParamPlace& b)
{
    return a.kind == b.kind && a.offset == b.offset && a.owner_flags == b.owner_flags;
}

// Only the plain quality counts; "~Normal" is an ordinary quality.
int is_normal(const SD_Quality* q)
{
    return q && q->plain && std::strcmp(q->name, "Normal") == 0;
}

// Step 1 to 5 of the blend for one follower of a parameter (side 0: the
// value or a range's begin, 1: a range's end).
SD_Follower blend_side(const SD_GoalProgramEntry& e, int side)
{
    // The base starts at the entry's last goal, or at the plain "Normal" goal if there is one.
    // Pairs with both sides blend the "~" goal toward the plain goal, weighted by the plain
    // quality's value. Their mean becomes the new base, and each blend is also added to out.
    // Worked example: one full pair giving b1, plus one lone quality giving b2 (blended from base
    // = b1), returns (b1 + b2) / 2.
    auto of = [side](const SD_Goal* g) { return side ? &g->end_follower : &g->follower; };
    SD_Follower base = *of(&e.goal);
    for (int i = 0; i < e.pair_count; ++i)
        if (is_normal(e.pairs[i].plain) && e.pairs[i].plain_goal) {
            base = *of(e.pairs[i].plain_goal);
            break;
        }
    SD_Follower out{};
    SD_Follower sum{};
    int k = 0;
    for (int i = 0; i < e.pair_count; ++i) {
        const SD_GoalPair& p = e.pairs[i];
        // A pair missing either side, or either goal, is left to the one-sided loop below.
        if (!p.tilde || !p.plain || !p.tilde_goal || !p.plain_goal)
            continue;
        SD_Follower b{};
        SD_follower_blend(&b, of(p.tilde_goal), of(p.plain_goal), p.plain->value.value);
        SD_follower_add(&out, &out, &b);
        SD_follower_add(&sum, &sum, &b);
        ++k;
    }
    if (k) {
        SD_follower_scale(&sum, 1.0f / k);
        base = sum;
    }
    int n = k;
    for (int i = 0; i < e.pair_count; ++i) {
        const SD_GoalPair& p = e.pairs[i];
        const SD_Quality* q = p.tilde ? p.tilde : p.plain;
        const SD_Goal* g = p.tilde ? p.tilde_goal : p.plain_goal;
        // Pairs that have both sides were already counted. "Normal" only sets the base and adds no
        // share of its own.
        if ((p.tilde && p.plain) || !q || !g || is_normal(q))
            continue;
        SD_Follower b{};
        SD_follower_blend(&b, &base, of(g), q->value.value);
        SD_follower_add(&out, &out, &b);
        ++n;
    }
    // With no pairs and no qualities, the base itself becomes the follower.
    if (!n)
        return base;
    SD_follower_scale(&out, 1.0f / n);
    return out;
}

} // namespace

// The new record is all zero: no list, no program, no tables and flags 0.
SD_QualityRecord* SD_quality_new()
{
    return static_cast<SD_QualityRecord*>(Mem_calloc(1, sizeof(SD_QualityRecord)));
}

SD_QualityRecord* SD_quality_copy(const SD_QualityRecord* record)
{
    if (!record)
        return nullptr;
    SD_QualityRecord* c = SD_quality_new();
    if (!c)
        return nullptr;
    c->flags = record->flags;
    // The list is copied only when the source has one. A failed copy or compile frees the partial
    // record, so the caller gets null and nothing leaks.
    if (record->qualities && (!(c->qualities = SD_qualitylist_copy(record->qualities)) || !SD_quality_compile(c))) {
        SD_quality_free(c);
        return nullptr;
    }
    return c;
}

void SD_quality_free(SD_QualityRecord* record)
{
    if (!record)
        return;
    // The rule context is dropped first if it refers to this record, so that later formula lookups
    // cannot reach freed memory.
    SD_rules_forget(record);
    SD_qualitylist_free(record->qualities);
    program_free(record->program);
    SD_eventtable_free(record->events);
    SD_timertable_free(record->timers);
    Mem_free(record);
}

void SD_quality_clear_refs(SD_QualityRecord* record)
{
    if (!record)
        return;
    // After this, SD_quality_free releases only the record itself.
    record->qualities = nullptr;
    record->program = nullptr;
    record->events = nullptr;
    record->timers = nullptr;
}

SD_QualityList* SD_qualitylist_new()
{
    auto* list = static_cast<SD_QualityList*>(Mem_calloc(1, sizeof(SD_QualityList)));
    if (!list)
        return nullptr;
    // Room for one entry exists from the start, while count stays 0.
    list->entries = static_cast<SD_Quality*>(Mem_calloc(1, sizeof(SD_Quality)));
    if (!list->entries) {
        Mem_free(list);
        return nullptr;
    }
    return list;
}

void SD_qualitylist_free(SD_QualityList* list)
{
    if (!list)
        return;
    for (int i = 0; i < list->count; ++i)
        quality_release(&list->entries[i]);
    Mem_free(list->entries);
    Mem_free(list);
}

SD_QualityList* SD_qualitylist_copy(const SD_QualityList* list)
{
    if (!list)
        return nullptr;
    SD_QualityList* c = SD_qualitylist_new();
    if (!c)
        return nullptr;
    for (int i = 0; i < list->count; ++i) {
        // Entries are appended one by one, rather than copied as an array, so that each copy owns
        // its own values and goal list.
        SD_Quality* q = append_zeroed(c->made, c->count, c->entries);
        if (!q) {
            SD_qualitylist_free(c);
            return nullptr;
        }
        const SD_Quality& s = list->entries[i];
        std::memcpy(q->name, s.name, sizeof q->name);
        q->plain = s.plain;
        q->used = s.used;
        // Zeroed values take the source's settings and their own copies of
        // its formula and samples.
        int ok = SD_fvalue_copy(&q->value, &s.value) && SD_fvalue_copy(&q->second, &s.second);
        if (ok && s.goals)
            ok = (q->goals = goallist_copy(s.goals)) != nullptr;
        if (!ok) {
            SD_qualitylist_free(c);
            return nullptr;
        }
    }
    // made is taken over from the source rather than from the number of entries appended.
    c->made = list->made;
    return c;
}

SD_Quality* SD_qualitylist_find(const SD_QualityList* list, const char* name)
{
    if (!list || !name)
        return nullptr;
    int plain;
    const char* bare = strip_tilde(name, &plain);
    for (int i = 0; i < list->count; ++i) {
        SD_Quality* q = &list->entries[i];
        // The plain flag must match as well, so a search for "Calm" never returns "~Calm". Free
        // entries are ignored.
        if (q->used && q->plain == plain && std::strcmp(q->name, bare) == 0)
            return q;
    }
    return nullptr;
}

SD_Quality* SD_quality_find(const SD_QualityRecord* record, const char* name)
{
    return record ? SD_qualitylist_find(record->qualities, name) : nullptr;
}

SD_Quality* SD_qualitylist_get(SD_QualityList* list, const char* name)
{
    if (!list || !name)
        return nullptr;
    int plain;
    // The length is checked before anything in the list changes.
    if (!name_fits(strip_tilde(name, &plain)))
        return nullptr;
    SD_Quality* q = SD_qualitylist_find(list, name);
    // Reuse order is: the entry with the same name, else the first free entry, else a new one.
    // Even a found entry is reset below, losing its goals and values.
    for (int i = 0; !q && i < list->count; ++i)
        if (!list->entries[i].used)
            q = &list->entries[i];
    if (!q && !(q = append_zeroed(list->made, list->count, list->entries)))
        return nullptr;
    quality_reset(q);
    // The full name is passed so that SD_quality_set_name strips the "~" and sets plain once more.
    SD_quality_set_name(q, name);
    return q;
}

int SD_quality_set_name(SD_Quality* q, const char* name)
{
    if (!q)
        return 0;
    if (!name) {
        quality_reset(q);
        return 1;
    }
    int plain;
    const char* bare = strip_tilde(name, &plain);
    if (!name_fits(bare))
        return 0;
    q->plain = static_cast<uint8_t>(plain);
    // memmove is used because bare may lie inside q->name itself, for example when an entry is
    // renamed to its own name.
    std::memmove(q->name, bare, std::strlen(bare) + 1);
    if (is_normal(q))
        SD_fvalue_set_displaced(&q->value, 1.0f);
    return 1;
}

SD_GoalList* SD_goallist_new()
{
    auto* list = static_cast<SD_GoalList*>(Mem_calloc(1, sizeof(SD_GoalList)));
    if (!list)
        return nullptr;
    // As with quality lists, one zeroed goal slot exists at creation while count is 0.
    list->goals = static_cast<SD_Goal*>(Mem_calloc(1, sizeof(SD_Goal)));
    if (!list->goals) {
        Mem_free(list);
        return nullptr;
    }
    return list;
}

SD_Goal* SD_qualities_add(SD_GoalList* list)
{
    return list ? append_zeroed(list->made, list->count, list->goals) : nullptr;
}

int SD_quality_compile(SD_QualityRecord* record)
{
    if (!record)
        return 0;
    // The old program is freed first, so a failed rebuild leaves the record with no program.
    program_free(record->program);
    record->program = nullptr;
    if (!record->qualities)
        return 1;
    auto* p = static_cast<SD_GoalProgram*>(Mem_calloc(1, sizeof(SD_GoalProgram)));
    if (!p)
        return 0;
    SD_QualityList* list = record->qualities;
    for (int qi = 0; qi < list->count; ++qi) {
        SD_Quality* q = &list->entries[qi];
        // Free entries and entries without goals add nothing to the program.
        if (!q->used || !q->goals)
            continue;
        for (int gi = 0; gi < q->goals->count; ++gi) {
            SD_Goal* g = &q->goals->goals[gi];
            SD_GoalProgramEntry* e = nullptr;
            // Entries are keyed by place (kind, offset and owner flags), so goals from several
            // qualities for one parameter gather in one entry.
            for (int i = 0; i < p->count && !e; ++i)
                if (same_place(p->entries[i].goal.place, g->place))
                    e = &p->entries[i];
            if (!e && !(e = append_zeroed(p->made, p->count, p->entries))) {
                program_free(p);
                return 0;
            }
            SD_GoalPair* pair = nullptr;
            // Pairs match on the bare name only, so the goals of "Calm" and "~Calm" for one
            // parameter share a pair and fill its opposite sides.
            for (int i = 0; i < e->pair_count && !pair; ++i) {
                SD_GoalPair* c = &e->pairs[i];
                if ((c->tilde && std::strcmp(c->tilde->name, q->name) == 0) ||
                    (c->plain && std::strcmp(c->plain->name, q->name) == 0))
                    pair = c;
            }
            // Program entries keep no made count, so a throwaway counter stands in for
            // append_zeroed.
            int32_t made = 0;
            if (!pair && !(pair = append_zeroed(made, e->pair_count, e->pairs))) {
                program_free(p);
                return 0;
            }
            if (q->plain) {
                pair->plain = q;
                pair->plain_goal = g;
            } else {
                pair->tilde = q;
                pair->tilde_goal = g;
            }
            // The entry's goal is overwritten each time, so it ends as the last goal met in list
            // order.
            e->goal = *g;
        }
    }
    // The program holds pointers into the quality entries and their goal arrays.
    record->program = p;
    return 1;
}

void SD_quality_eval_program(SD_QualityRecord* record, SD_Struct* node)
{
    if (!record || !record->program || !node)
        return;
    for (int i = 0; i < record->program->count; ++i) {
        const SD_GoalProgramEntry& e = record->program->entries[i];
        // A place the node cannot resolve is skipped. Kinds other than the three handled below are
        // ignored.
        void* param = SD_node_param_at(node, &e.goal.place);
        if (!param)
            continue;
        switch (e.goal.place.kind) {
        case SD_KIND_FVALUE:
            static_cast<FValue*>(param)->follower = blend_side(e, 0);
            break;
        case SD_KIND_IVALUE:
            static_cast<IValue*>(param)->follower = blend_side(e, 0);
            break;
        case SD_KIND_RANGE:
            static_cast<Range*>(param)->begin_follower = blend_side(e, 0);
            static_cast<Range*>(param)->end_follower = blend_side(e, 1);
            break;
        default:
            break;
        }
    }
}

void SD_quality_node_step(SD_Struct* node)
{
    SD_QualityRecord* r = node ? node->quality : nullptr;
    if (!r)
        return;
    // Timers tick before the quality values take their follower step.
    SD_timers_tick(r->timers, node);
    if (SD_QualityList* list = r->qualities)
        for (int i = 0; i < list->count; ++i)
            if (list->entries[i].used)
                SD_fvalue_follow(&list->entries[i].value);
}

namespace {

int hands_down(const SD_Struct* n)
{
    // A null node, or a node without a quality record, never hands down.
    return n && n->quality && (n->quality->flags & SD_QUALITY_HAND_DOWN);
}

// The names a node links to: Children, and the type list of Horn, Tree and MetaMesh.
void linked_names(SD_Struct* n, std::vector<const char*>& out)
{
    out.clear();
    auto take = [&out](const SD_NameList* l) {
        if (l)
            for (int i = 0; i < l->used; ++i)
                if (l->slots[i])
                    out.push_back(l->slots[i]->name);
    };
    // Children come first. Only Horn, Tree and MetaMesh add their type list. Empty slots are
    // skipped.
    take(n->children);
    if (n->type_code == SD_TYPE_HORN || n->type_code == SD_TYPE_TREE || n->type_code == SD_TYPE_METAMESH)
        take(SD_node_type_list(n));
}

void write_values(const SD_Struct* from, SD_Struct* to)
{
    // The caller passes the hand-down origin, which has a quality record. Only qualities that the
    // target already has, matched by plain flag and name, receive the value; none are created.
    const SD_QualityList* src = from->quality->qualities;
    if (!src || !to->quality)
        return;
    for (int i = 0; i < src->count; ++i) {
        const SD_Quality& q = src->entries[i];
        if (!q.used)
            continue;
        SD_Quality* t = nullptr;
        if (SD_QualityList* dst = to->quality->qualities)
            for (int k = 0; k < dst->count && !t; ++k)
                if (dst->entries[k].used && dst->entries[k].plain == q.plain && std::strcmp(dst->entries[k].name, q.name) == 0)
                    t = &dst->entries[k];
        if (t)
            SD_fvalue_set_displaced(&t->value, q.value.value);
    }
}

} // namespace

void SD_quality_pass(SD_StructTable* model)
{
    if (!model)
        return;
    // The table position of each node indexes marked[].
    std::unordered_map<const SD_Struct*, int> index;
    for (int i = 0; i < model->count; ++i)
        if (model->nodes[i])
            index[model->nodes[i]] = i;
    std::vector<char> marked(model->count, 0);
    std::vector<const char*> names;
    for (int i = 0; i < model->count; ++i) {
        SD_Struct* origin = model->nodes[i];
        if (!hands_down(origin))
            continue;
        // Marking the origin means it is stepped here and not again in the final loop.
        marked[i] = 1;
        SD_quality_node_step(origin);
        // Depth first over the links, without recursion.
        std::vector<SD_Struct*> todo{origin};
        while (!todo.empty()) {
            SD_Struct* from = todo.back();
            todo.pop_back();
            linked_names(from, names);
            for (const char* name : names) {
                SD_Struct* to = SD_nodes_find(model, name);
                auto it = to ? index.find(to) : index.end();
                // Names with no node, nodes already reached and other origins are skipped. A node
                // reachable from two origins keeps the first origin's values. Values always come
                // from the origin, never from an intermediate node.
                if (it == index.end() || marked[it->second] || hands_down(to))
                    continue;
                marked[it->second] = 1;
                write_values(origin, to);
                // With SD_QUALITY_DIRECT the walk stops at the first level of links.
                if (!(origin->quality->flags & SD_QUALITY_DIRECT))
                    todo.push_back(to);
            }
        }
    }
    // Nodes that received handed-down values are marked, so they take no follower step in this
    // pass.
    for (int i = 0; i < model->count; ++i)
        if (model->nodes[i] && !marked[i])
            SD_quality_node_step(model->nodes[i]);
}
