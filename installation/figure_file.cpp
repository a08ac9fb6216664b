#include "installation/figure_file.h"

#include "installation/figure_internal.h"
#include "installation/figure_key.h"
#include "installation/figure_walk.h"
#include "installation/file_write.h"
#include "installation/text_numbers.h"
#include "report/report.h"

#include "model/keyword_block.h"
#include "runtime/text_reader.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// ------------------------------------------------------------------ writing

void write_name_fields(FILE* f, const FIG_Node* node)
{
    std::fprintf(f, "\tName \"%s\"\n", node->name);
    std::fprintf(f, "\tID    %d\n", node->id);
    if (node->parent_name[0])
        std::fprintf(f, "\tParent \"%s\"\n", node->parent_name);
}

void write_transform(FILE* f, const FIG_Node* node)
{
    float degrees[3];
    FIG_tsf_rotation(node, degrees);
    std::fprintf(f, "\t%s {\n", "TSF");
    std::fprintf(f, "\t\tInitTranslation %g\n", FIG_tsf_length(node));
    std::fprintf(f, "\t\tInitRotation    %g, %g, %g\n", degrees[0], degrees[1], degrees[2]);
    std::fprintf(f, "\t}\n");
}

void write_dof(FILE* f, const FIG_Node* node)
{
    std::fprintf(f, "\t%s {\n", "DOF");
    std::fprintf(f, "\t\tAxis %d\n", FIG_joint_axis(node));
    std::fprintf(f, "\t\tMin  %g\n", FIG_joint_min(node));
    std::fprintf(f, "\t\tMax  %g\n", FIG_joint_max(node));
    std::fprintf(f, "\t\tInitValue %g\n", FIG_joint_init(node));
    std::fprintf(f, "\t\tValue %g\n", FIG_joint_value(node));
    std::fprintf(f, "\t}\n");
}

void write_geom(FILE* f, const FIG_Node* node)
{
    std::fprintf(f, "\t%s {\n", "GEOM");
    std::fprintf(f, "\t\tFilename \"%s\"\n", FIG_geom_file(node));
    std::fprintf(f, "\t}\n");
}

void write_tracker(FILE* f, const FIG_Node* node)
{
    std::fprintf(f, "\t%s {\n", "TRACKER");
    std::fprintf(f, "\t\tTrackerID %d\n", FIG_tracker_id(node));
    std::fprintf(f, "\t}\n");
}

void write_key(FILE* f, const FIG_Node* node)
{
    std::fprintf(f, "\tTime %g\n", FIG_key_time(node));
    std::fprintf(f, "\tGesture \"%s\"\n", FIG_key_gesture(node));
}

void write_block(FILE* f, const FIG_Node* node)
{
    std::fprintf(f, "NODE %s {\n", FIG_node_kind_name(node));
    switch (node->kind) {
    case FIG_KEY:
        write_key(f, node);
        break;
    case FIG_KEYSEQ:
        break;
    default:
        write_name_fields(f, node);
        if (FIG_node_is_tsf(node))
            write_transform(f, node);
        if (node->kind == FIG_JOINT)
            write_dof(f, node);
        else if (node->kind == FIG_GEOM)
            write_geom(f, node);
        else if (node->kind == FIG_TRACKER)
            write_tracker(f, node);
        break;
    }
    std::fprintf(f, "}\n\n");
}

// A sequence goes on with its keys, every other node with its children.
void write_tree(FILE* f, FIG_Node* top)
{
    std::vector<FIG_Node*> stack {top};
    while (!stack.empty()) {
        FIG_Node* node = stack.back();
        stack.pop_back();
        if (node->kind != FIG_CAMERA)
            write_block(f, node);
        if (node->kind == FIG_KEYSEQ) {
            const FIG_KeyList* keys = reinterpret_cast<FIG_Keyseq*>(node)->keys;
            for (int32_t i = keys ? keys->count - 1 : -1; i >= 0; --i)
                if (keys->items[i])
                    stack.push_back(keys->items[i]);
        } else {
            FIG_walk_push_children(stack, node);
        }
    }
}

// ------------------------------------------------------------------ reading

// One node being read. A field that cannot be stored whole marks it bad: the
// block is still read to its end, so that the next node starts in step, and
// the node is dropped then.
struct NodeRead {
    FIG_Node* node;
    bool bad;
};

void name_too_long(NodeRead* r)
{
    Report_err("Line %d: name too long\n", Text_line_number());
    r->bad = true;
}

// A number that a joint can hold without turning its matrices into NaN. A
// word in its place ("nan", "inf") is told and read past like a number out
// of range: the node is dropped and the next one reads.
float finite_get(NodeRead* r, const char* keyword)
{
    float v = 0.0f;
    if (!Text_setting_float_get(keyword, &v))
        r->bad = true;
    return v;
}

int int16_get(NodeRead* r, const char* keyword)
{
    int v = 0;
    if (!Text_setting_int16_get(keyword, &v))
        r->bad = true;
    return v;
}

void name_fields_read(NodeRead* r)
{
    for (;;) {
        const std::string word = Text_word_peek();
        if (word == "Name") {
            Text_word_get();
            if (!FIG_node_set_name(r->node, Text_string_get()))
                name_too_long(r);
        } else if (word == "ID") {
            Text_word_get();
            FIG_node_id_set(r->node, int16_get(r, "ID"));
        } else if (word == "Parent") {
            Text_word_get();
            if (!FIG_node_parent_name_set(r->node, Text_string_get()))
                name_too_long(r);
        } else {
            return;
        }
    }
}

int transform_item(void* context, const char* keyword)
{
    auto* r = static_cast<NodeRead*>(context);
    if (std::strcmp(keyword, "InitTranslation") == 0) {
        Text_word_get();
        FIG_tsf_length_set(r->node, finite_get(r, keyword));
        return SD_ITEM_READ;
    }
    if (std::strcmp(keyword, "InitRotation") == 0) {
        Text_word_get();
        float degrees[3];
        for (float& d : degrees)
            d = finite_get(r, keyword);
        FIG_tsf_rotation_set(r->node, degrees);
        return SD_ITEM_READ;
    }
    return SD_ITEM_UNKNOWN;
}

int dof_item(void* context, const char* keyword)
{
    auto* r = static_cast<NodeRead*>(context);
    FIG_Node* n = r->node;
    const std::string word = keyword;
    if (word != "Axis" && word != "Min" && word != "Max" && word != "InitValue" && word != "Value")
        return SD_ITEM_UNKNOWN;
    Text_word_get();
    if (word == "Axis") {
        FIG_joint_axis_set(n, int16_get(r, keyword));
    } else {
        const float v = finite_get(r, keyword);
        if (word == "Min")
            FIG_joint_min_set(n, v);
        else if (word == "Max")
            FIG_joint_max_set(n, v);
        else if (word == "Value")
            FIG_joint_value_set(n, v);
        else {
            FIG_joint_init_set(n, v);
            FIG_joint_of(n)->value = FIG_joint_of(n)->init_value;
        }
    }
    return SD_ITEM_READ;
}

int geom_item(void* context, const char* keyword)
{
    auto* r = static_cast<NodeRead*>(context);
    if (std::strcmp(keyword, "Filename") != 0)
        return SD_ITEM_UNKNOWN;
    Text_word_get();
    if (!FIG_geom_file_set(r->node, Text_string_get()))
        name_too_long(r);
    return SD_ITEM_READ;
}

int tracker_item(void* context, const char* keyword)
{
    auto* r = static_cast<NodeRead*>(context);
    if (std::strcmp(keyword, "TrackerID") != 0)
        return SD_ITEM_UNKNOWN;
    Text_word_get();
    FIG_tracker_id_set(r->node, int16_get(r, keyword));
    return SD_ITEM_READ;
}

// Sections in any order until another word or a section that fails.
void sections_read(NodeRead* r, const char* own, int (*item)(void*, const char*))
{
    for (;;) {
        const std::string word = Text_word_peek();
        int (*reader)(void*, const char*) = nullptr;
        if (word == "TSF")
            reader = transform_item;
        else if (own && word == own)
            reader = item;
        else
            return;
        Text_word_get();
        if (!SD_keyword_block_read(reader, r))
            return;
    }
}

void key_fields_read(NodeRead* r)
{
    for (;;) {
        const std::string word = Text_word_peek();
        if (word == "Time") {
            Text_word_get();
            FIG_key_time_set(r->node, finite_get(r, "Time"));
        } else if (word == "Gesture") {
            Text_word_get();
            if (!FIG_key_gesture_set(r->node, Text_string_get()))
                name_too_long(r);
        } else {
            return;
        }
    }
}

void fields_read(NodeRead* r)
{
    switch (r->node->kind) {
    case FIG_KEY:
        key_fields_read(r);
        return;
    case FIG_KEYSEQ:
        return;
    case FIG_TSF:
        name_fields_read(r);
        sections_read(r, nullptr, nullptr);
        return;
    case FIG_JOINT:
        name_fields_read(r);
        sections_read(r, "DOF", dof_item);
        return;
    case FIG_GEOM:
        name_fields_read(r);
        sections_read(r, "GEOM", geom_item);
        return;
    case FIG_TRACKER:
        name_fields_read(r);
        sections_read(r, "TRACKER", tracker_item);
        return;
    default:
        name_fields_read(r);
        return;
    }
}

// Reads past the block of a node whose kind is not known, to its matching
// '}' (quoted names taken whole), so that the nodes after it read. False,
// after the message, when the input ends first.
bool block_skip()
{
    int depth = 0;
    for (;;) {
        const char c = Text_char_peek();
        if (Text_eof()) {
            Report_out("Line %d: missing '}' !!!\n", Text_line_number());
            return false;
        }
        if (c == '"') {
            Text_string_get();
            continue;
        }
        Text_char_get();
        if (c == '{')
            ++depth;
        else if (c == '}' && --depth == 0)
            return true;
    }
}

// The node after "NODE"; null (reported) when it cannot be read.
FIG_Node* node_read()
{
    const int line = Text_line_number();
    const std::string kind_name = Text_string_get();
    const int kind = FIG_node_kind_parse(kind_name.c_str());
    if (!kind && Text_char_peek() == '{') {
        Report_err("Line %d: unknown node kind '%s', skipped !!!\n", line, kind_name.c_str());
        block_skip();
        return nullptr;
    }
    if (!SD_block_open())
        return nullptr;
    NodeRead r {kind ? FIG_node_new_of_kind(kind) : nullptr, false};
    if (r.node)
        fields_read(&r);
    if (!SD_block_close() || r.bad) {
        FIG_node_delete(r.node);
        return nullptr;
    }
    return r.node;
}

// The names of the root's tree, so that each node finds its parent without
// a walk of the tree: the file's parents are looked up once a node. A name
// the tree holds twice is found by the walk, which takes the first in
// pre-order.
struct TreeNames {
    std::unordered_map<std::string, FIG_Node*> first;
    std::unordered_set<std::string> repeated;

    void restart(FIG_Node* root)
    {
        first.clear();
        repeated.clear();
        first.emplace(root->name, root);
    }
    FIG_Node* find(FIG_Node* root, const char* name) const
    {
        if (repeated.count(name))
            return FIG_find_by_name(root, name);
        const auto at = first.find(name);
        return at == first.end() ? nullptr : at->second;
    }
    // Attaches node under parent; a name new to the tree needs no search of
    // the siblings.
    bool attach(FIG_Node* parent, FIG_Node* node)
    {
        const bool known = first.count(node->name) > 0;
        if (!(known ? FIG_node_add_child(parent, node) : FIG_node_add_child_new_name(parent, node)))
            return false;
        if (known)
            repeated.insert(node->name);
        else
            first.emplace(node->name, node);
        return true;
    }
};

// What the reading has built so far. Nodes that nothing holds yet are kept
// in loose until the end, where all but the result are deleted.
struct FileRead {
    FIG_Node* seq = nullptr;
    FIG_Node* key = nullptr;
    FIG_Node* root = nullptr;
    TreeNames names; // of root's tree
    std::vector<FIG_Node*> loose;

    FIG_Node* result() const { return seq ? seq : key ? key : root; }
    // Deletes what nothing holds, except the result.
    void loose_release()
    {
        for (FIG_Node* node : loose)
            if (node != result())
                FIG_node_delete(node);
        loose.clear();
    }
};

void node_place(FileRead& f, FIG_Node* node)
{
    if (node->kind == FIG_KEYSEQ) {
        if (f.seq)
            f.loose.push_back(f.seq);
        f.seq = node;
    } else if (node->kind == FIG_KEY) {
        f.key = node;
        f.root = nullptr;
        if (!f.seq || !FIG_keyseq_add_key(f.seq, node))
            f.loose.push_back(node);
    } else if (!f.root) {
        f.root = node;
        f.names.restart(node);
        if (!f.key || !FIG_node_add_child(f.key, node))
            f.loose.push_back(node);
    } else if (node->parent_name[0]) {
        FIG_Node* parent = f.names.find(f.root, node->parent_name);
        if (!parent)
            Report_err("can't find node '%s'\n", node->parent_name);
        else if (!f.names.attach(parent, node))
            Report_err("can't attach node '%s'\n", node->name);
        if (!node->parent)
            FIG_node_delete(node);
    } else {
        FIG_node_delete(node); // nothing to hang it under
    }
}

void geometry_open(FIG_Node* tree)
{
    FIG_walk(tree, [](FIG_Node* node) {
        if (node->kind == FIG_GEOM)
            FIG_geom_open(node, FIG_geom_file(node));
    });
}

} // namespace

int SD_figure_write(FIG_Node* node, const char* path)
{
    if (!node || !path)
        return 0;
    return FIG_file_write(path, [&](FILE* f) {
        std::fprintf(f, "\n");
        write_tree(f, node);
        std::fprintf(f, "\n\n\n");
    });
}

FIG_Node* SD_figure_load(const char* path)
{
    if (!path)
        return nullptr;
    FileRead f;
    {
        TextReaderScope scope; // a figure may be read in the middle of another read
        if (!scope.ok() || !Text_open(path))
            return nullptr;
        while (std::strcmp(Text_word_peek(), "NODE") == 0) {
            Text_word_get();
            if (FIG_Node* node = node_read())
                node_place(f, node);
        }
        f.loose_release();
        if (Text_failed()) { // a line too long for the tokenizer cut the file short
            FIG_node_delete(f.result());
            return nullptr;
        }
        Text_close();
    }
    FIG_Node* result = f.result();
    if (f.seq) {
        for (FIG_Node* key = FIG_keyseq_first_key(f.seq); key; key = FIG_keyseq_next_key(f.seq))
            geometry_open(FIG_key_figure(key));
    } else {
        geometry_open(result);
    }
    return result;
}
