/*
 * Checks under gtest that two loaded scenes match record by record. expect_same_models walks both
 * node tables slot by slot, requires their empty slots to line up, and passes each pair of nodes
 * to expect_same_nodes; it then compares gravity and passes. expect_same_nodes compares names,
 * text fields, link name lists, flags, the primitive with its material and profile, and the mapped
 * parameters. The mapped parameters are turned into text lines so that a mismatch shows up as a
 * readable vector diff.
 */
#pragma once
// Two models compared record by record: their nodes in table order with the
// node-level fields, links, primitive, and every parameter their mappings
// reach (the component records' values included), with name and value.
#include "devices/filter.h"
#include "devices/mapping.h"
#include "model/material.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/primitive.h"
#include "runtime/point_list.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace model_test {

// lines must point to a std::vector<std::string>; it arrives as void* because it is the user
// pointer of the mapping callbacks. Values use the stream's default precision of six significant
// digits, so two floats that differ only beyond that produce the same line.
inline void add_value_line(void* lines, const char* name, std::initializer_list<double> values)
{
    std::ostringstream s;
    s << name;
    for (double v : values)
        s << ' ' << v;
    static_cast<std::vector<std::string>*>(lines)->push_back(s.str());
}

// One line per mapped parameter: access name, then value, bounds and speed.
inline std::vector<std::string> mapped_values(SD_Struct* node)
{
    std::vector<std::string> lines;
    // The callbacks are captureless lambdas, so they convert to plain function pointers; &lines
    // comes back to them as u. All float lines come first, then int lines, then range lines, and
    // the vectors are compared in that order.
    SD_mapping_each_fvalue(
        node,
        [](void* p, void* u, SD_Access* e) {
            auto* v = static_cast<FValue*>(p);
            add_value_line(u, e->name, {v->value, v->min, v->max, v->follower.nominal_speed});
        },
        &lines);
    SD_mapping_each_ivalue(
        node,
        [](void* p, void* u, SD_Access* e) {
            auto* v = static_cast<IValue*>(p);
            // Ints are widened to double so that one formatter serves every kind of value.
            add_value_line(u, e->name, {double(v->value), double(v->min), double(v->max)});
        },
        &lines);
    SD_mapping_each_range(
        node,
        [](void* p, void* u, SD_Access* e) {
            auto* r = static_cast<Range*>(p);
            add_value_line(u, e->name, {r->begin, r->end, r->begin_min, r->begin_max});
        },
        &lines);
    return lines;
}

// A null list gives an empty vector, and null slots are skipped, so only the sequence of names is
// compared, not the slot positions.
inline std::vector<std::string> link_names(SD_NameList* list)
{
    std::vector<std::string> names;
    for (int i = 0; list && i < list->used; ++i)
        if (list->slots[i])
            names.emplace_back(list->slots[i]->name);
    return names;
}

// Counts the entries that have any filters across the four access lists, skipping null lists; only
// this count is compared, never the filters' contents.
inline int filter_count(const SD_Mapping* m)
{
    int n = 0;
    for (const SD_AccessList* l : {m->fvalues, m->ivalues, m->ranges, m->controlpoints})
        for (int i = 0; l && i < l->count; ++i)
            n += l->entries[i].filters ? 1 : 0;
    return n;
}

// Maps null to "", so a null text and an empty text compare as equal.
inline std::string text_or_empty(const char* s) { return s ? s : ""; }

inline void expect_same_nodes(SD_Struct* a, SD_Struct* b)
{
    SCOPED_TRACE(a->name);
    // EXPECT_STREQ counts two null names as equal.
    EXPECT_STREQ(a->name, b->name);
    EXPECT_STREQ(a->type_name, b->type_name);
    EXPECT_STREQ(a->group_name, b->group_name);
    EXPECT_EQ(text_or_empty(a->comment), text_or_empty(b->comment));
    EXPECT_EQ(text_or_empty(a->script), text_or_empty(b->script));
    EXPECT_EQ(link_names(a->children), link_names(b->children));
    EXPECT_EQ(link_names(a->leafs), link_names(b->leafs));
    EXPECT_EQ(link_names(SD_node_type_list(a)), link_names(SD_node_type_list(b)));
    EXPECT_EQ(a->hide, b->hide);
    EXPECT_EQ(a->culling, b->culling);
    EXPECT_EQ(a->photo_dir, b->photo_dir);
    EXPECT_EQ(a->recursion[0].value, b->recursion[0].value);
    EXPECT_EQ(a->existence.begin, b->existence.begin);
    EXPECT_EQ(a->existence.end, b->existence.end);
    EXPECT_EQ(a->age, b->age);
    // Both nodes must have a primitive, and both primitives a material; neither is checked for
    // null before use.
    const SD_Primitive* p = a->primitive;
    const SD_Primitive* q = b->primitive;
    EXPECT_STREQ(p->kind_name, q->kind_name);
    EXPECT_STREQ(p->color_name, q->color_name);
    EXPECT_EQ(p->color_entry, q->color_entry);
    EXPECT_STREQ(p->texture_name, q->texture_name);
    EXPECT_STREQ(p->texture_file, q->texture_file);
    // "TG_NONE" reads as the bit of mode none, a new primitive has no bit: the same.
    EXPECT_EQ(p->texture_mode & ~0x10, q->texture_mode & ~0x10);
    EXPECT_EQ(p->profile_flags, q->profile_flags);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(p->material->entry.list[i], q->material->entry.list[i]) << i;
    // ASSERT returns from this function on a mismatch, so a null profile is never dereferenced
    // below.
    ASSERT_EQ(p->profile != nullptr, q->profile != nullptr);
    if (p->profile) {
        // The counts must match before the loop, so that i stays within both point arrays.
        ASSERT_EQ(p->profile->count, q->profile->count);
        for (int i = 0; i < p->profile->count; ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(p->profile->points[i][k], q->profile->points[i][k]);
    }
    EXPECT_EQ(mapped_values(a), mapped_values(b));
    EXPECT_EQ(filter_count(a->mapping), filter_count(b->mapping));
}

inline void expect_same_models(const SD_Scene* a, const SD_Scene* b)
{
    // Asserted first, so that indexing b's table by a's count stays in bounds.
    ASSERT_EQ(a->model->count, b->model->count);
    for (int i = 0; i < a->model->count; ++i) {
        // One empty slot against a filled one stops the whole comparison here.
        ASSERT_EQ(a->model->nodes[i] != nullptr, b->model->nodes[i] != nullptr);
        if (a->model->nodes[i])
            expect_same_nodes(a->model->nodes[i], b->model->nodes[i]);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a->gravity[i].value, b->gravity[i].value);
    EXPECT_EQ(a->passes.value, b->passes.value);
}

} // namespace model_test
