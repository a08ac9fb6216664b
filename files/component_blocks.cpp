// Dispatch of the component blocks by kind, the three-variable formula
// reader and the steps every block shares.
#include "files/component_blocks.h"

#include "files/component_block_io.h"
#include "model/camera_record.h"
#include "model/deform_records.h"
#include "model/horn_record.h"
#include "model/leaf_records.h"
#include "model/mesh_records.h"
#include "model/node.h"
#include "model/revo_record.h"
#include "model/script_record.h"
#include "model/tree_record.h"
#include "model/value_line.h"
#include "runtime/decimal.h"
#include "runtime/name_index.h"
#include "model/value_records.h"
#include "report/report.h"
#include "runtime/formula3d.h"
#include "runtime/point_list.h"

#include <cstring>
#include <string>

namespace component_io {

// Trailing blanks of the written form are ignored, so "Radius " matches the keyword "Radius"; a
// keyword with a trailing blank of its own never matches, since the lengths must then be equal.
bool names(const char* keyword, const char* written)
{
    size_t n = std::strlen(written);
    while (n > 0 && written[n - 1] == ' ')
        --n;
    return std::strlen(keyword) == n && std::strncmp(keyword, written, n) == 0;
}

namespace {

// The offset comes from a ValueLine table and must be that of a field of type T in the record the
// table was built for; nothing here checks it.
template <class T>
T* at(void* record, size_t offset)
{
    return reinterpret_cast<T*>(static_cast<char*>(record) + offset);
}

template <class T>
const T* at(const void* record, size_t offset)
{
    return reinterpret_cast<const T*>(static_cast<const char*>(record) + offset);
}

} // namespace

const FValue* fvalue_of(const void* record, const ValueLine& line)
{
    return at<FValue>(record, line.offset);
}

// Dispatches on the line's syntax to the matching writer; a kind outside the enum writes nothing
// and yields 0.
int write_value_line(const void* record, const ValueLine& line, FILE* f)
{
    switch (line.kind) {
    case LINE_FVALUE: return model_write_fvalue(line.written, at<FValue>(record, line.offset), f);
    case LINE_RANGE: return model_write_parameter(line.written, at<Range>(record, line.offset), f);
    case LINE_FVEC3:
    case LINE_FVEC3_SAVED: return model_write_fvec3(line.written, at<SD_FVec3>(record, line.offset), f);
    case LINE_IVALUE: return model_write_ivalue(line.written, at<IValue>(record, line.offset), f);
    }
    return 0;
}

// The results of the single lines are not looked at, so the table reports 1 even when a line
// fails.
int write_value_lines(const void* record, const ValueLine* lines, int count, FILE* f)
{
    for (int i = 0; i < count; ++i)
        write_value_line(record, lines[i], f);
    return 1;
}

// Lines are tried in table order and the first written form that matches wins; a keyword is taken
// only on a match, so a -1 leaves the tokenizer at the keyword for the caller's other handlers.
int read_value_line(void* record, const ValueLine* lines, int count, const char* keyword)
{
    for (int i = 0; i < count; ++i) {
        const ValueLine& line = lines[i];
        if (!names(keyword, line.written))
            continue;
        // Handlers are given the keyword before it has been taken, so it must be taken here before
        // the value getters read what follows it.
        take_keyword();
        switch (line.kind) {
        case LINE_FVALUE: model_read_fvalue(at<FValue>(record, line.offset)); return 1;
        // Only range lines pass on a failure; the other kinds always report 1.
        case LINE_RANGE: return model_read_parameter(at<Range>(record, line.offset));
        case LINE_FVEC3: model_read_fvec3(at<SD_FVec3>(record, line.offset)); return 1;
        case LINE_FVEC3_SAVED: model_read_fvec3_saved(at<SD_FVec3>(record, line.offset)); return 1;
        case LINE_IVALUE: model_read_ivalue(at<IValue>(record, line.offset)); return 1;
        }
    }
    return -1;
}

void write_block_open(const char* keyword, FILE* f)
{
    std::fprintf(f, "%s {\n", keyword);
}

void write_block_close(FILE* f)
{
    std::fputs("}\n\n", f);
}

void take_keyword()
{
    Text_word_get();
}

bool take(const char* keyword, const char* name)
{
    if (std::strcmp(keyword, name) != 0)
        return false;
    take_keyword();
    return true;
}

// On success the count mirrors the number of points read: five knots set count->value to 5. When
// no list is installed, the function returns before the count is touched.
int read_control_points(SD_ControlPoints* set, IValue* count)
{
    if (!Points_install_with_rest(Points_read(true), &set->points, &set->rest))
        return 0;
    count->value = set->points->count;
    return 1;
}

namespace {

// What was read replaces what *slot held; 0 (unchanged) when nothing was.
template <class L>
int replace(L** slot, L* read, void (*release)(L*))
{
    if (!read)
        return 0;
    release(*slot);
    *slot = read;
    return 1;
}

} // namespace

int read_point_list(PointList** slot)
{
    return replace(slot, Points_read(true), Points_free);
}

int read_name_list(SD_NameList** slot)
{
    return replace(slot, model_read_namelist(), SD_namelist_free);
}

int write_spline(const SD_ControlPoints* knots, FILE* f)
{
    // Characteristic is written before Knots, and read_spline accepts the two in either order.
    write_number("Characteristic ", knots->curve.value, f);
    return Points_write(knots->points, "Knots", f);
}

int read_spline(const char* keyword, SD_ControlPoints* knots, IValue* count)
{
    if (take(keyword, "Characteristic")) {
        knots->curve.value = Text_float_finite_get(knots->curve.value);
        return 1;
    }
    if (take(keyword, "Knots"))
        return read_control_points(knots, count);
    return -1;
}

// The limit counts the terminator: a field of 8 bytes takes at most 7 characters, and a string of
// 8 or more leaves the field as it was.
void read_text_field(char* field, size_t size)
{
    const char* text = Text_string_get();
    if (std::strlen(text) < size)
        std::memcpy(field, text, std::strlen(text) + 1);
}

void write_number(const char* written, float value, FILE* f)
{
    std::fprintf(f, "%s%s\n", written, decimal_float_text(value).text);
}

// Only float value lines produce output; range, triple and integer lines of the same table are
// skipped.
void write_numbers(const void* record, const ValueLine* lines, int count, FILE* f)
{
    for (int i = 0; i < count; ++i)
        if (lines[i].kind == LINE_FVALUE)
            write_number(lines[i].written, fvalue_of(record, lines[i])->value, f);
}

// The word is only peeked at first, so a different next word is not consumed; read_block ignores
// the result and goes on to read the braces either way.
bool take_block_word(const char* word, const char* alias)
{
    const char* next = Text_word_peek();
    if (std::strcmp(next, word) == 0 || (alias && std::strcmp(next, alias) == 0)) {
        Text_word_get();
        return true;
    }
    return false;
}

} // namespace component_io

// ------------------------------------------------------------------ dispatch

namespace {

// One kind's block: the words that start it, its type code and its reader
// and writer seen through untyped records.
struct ComponentBlock {
    const char* word;
    // Null when the block has no second word.
    const char* alias;
    // Matched against the code of a node's type name when the node is written.
    int code;
    // Reads the whole block after its word and returns the new record, or null.
    void* (*read)();
    int (*write)(void* record, FILE* f);
};

// Adapters that let one table hold the readers and writers of different record types; the cast
// back is valid only because each entry pairs T with that type's own functions.
template <class T, int (*Write)(T*, FILE*)>
int write_untyped(void* record, FILE* f)
{
    return Write(static_cast<T*>(record), f);
}

template <class T, T* (*Read)()>
void* read_untyped()
{
    return Read();
}

// Builds an entry from the kind suffix: the kind horn pairs model_read_horn_block with
// model_write_horn.
#define COMPONENT_BLOCK(word, alias, code, T, kind)                                                          \
    {                                                                                                    \
        word, alias, code, read_untyped<T, model_read_##kind##_block>, write_untyped<T, model_write_##kind> \
    }

// Each type code appears in one entry only, so block_of_type finds at most one block per code.
const ComponentBlock kBlocks[] = {
    COMPONENT_BLOCK("Horn", nullptr, SD_TYPE_HORN, SD_Horn, horn),
    COMPONENT_BLOCK("Hydra", nullptr, SD_TYPE_HYDRA, SD_Hydra, hydra),
    COMPONENT_BLOCK("Wreath", nullptr, SD_TYPE_WREATH, SD_Wreath, wreath),
    COMPONENT_BLOCK("MetaMesh", nullptr, SD_TYPE_METAMESH, SD_MetaMesh, metamesh),
    COMPONENT_BLOCK("FFD", nullptr, SD_TYPE_FFD, SD_FFD, ffd),
    COMPONENT_BLOCK("HyperPatch", nullptr, SD_TYPE_HYPERPATCH, SD_HyperPatch, hpatch),
    COMPONENT_BLOCK("World", nullptr, SD_TYPE_WORLD, SD_World, world),
    COMPONENT_BLOCK("Instance", nullptr, SD_TYPE_INSTANCE, SD_Instance, instance),
    COMPONENT_BLOCK("Tree", nullptr, SD_TYPE_TREE, SD_Tree, tree),
    COMPONENT_BLOCK("PhiBall", nullptr, SD_TYPE_PHIBALL, SD_PhiBall, phiball),
    COMPONENT_BLOCK("Leaf_Heart", nullptr, SD_TYPE_LEAF_HEART, SD_Leaf_Heart, leafheart),
    COMPONENT_BLOCK("Leaf", nullptr, SD_TYPE_LEAF, SD_Leaf, leaf),
    COMPONENT_BLOCK("Revo", nullptr, SD_TYPE_REVO, SD_Revo, revo),
    COMPONENT_BLOCK("Import", nullptr, SD_TYPE_IMPORT, SD_Import, import),
    COMPONENT_BLOCK("Prune", nullptr, SD_TYPE_PRUNE, SD_Prune, prune),
    COMPONENT_BLOCK("ScriptObject", nullptr, SD_TYPE_SCRIPT, SD_Script, script),
    COMPONENT_BLOCK("Camera", "Kamera", SD_TYPE_CAMERA, SD_Camera, camera),
};

#undef COMPONENT_BLOCK

const ComponentBlock* block_of_keyword(const char* word)
{
    if (!word)
        return nullptr;
    // Asked for every keyword of every Struct block: an index of the words
    // and aliases (slot 2b the word of block b, 2b + 1 its alias) answers as
    // the scan of the blocks in order.
    constexpr int32_t count = 2 * int32_t(sizeof kBlocks / sizeof kBlocks[0]);
    // Odd slots give aliases: slot 5 is the null alias of block 2 (Wreath), and slot 33 is Kamera,
    // the alias of block 16 (Camera), so at / 2 maps either slot back to its block.
    static const auto name_of = [](int32_t s) { return s % 2 ? kBlocks[s / 2].alias : kBlocks[s / 2].word; };
    // Built on the first call and kept in the static local for every later lookup.
    static NameIndex index = NameIndex_of_table(count, name_of);
    const int32_t at = NameIndex_find(&index, word, count, name_of);
    return at >= 0 ? &kBlocks[at / 2] : nullptr;
}

const ComponentBlock* block_of_type(const char* type_name)
{
    // A node typed "Kamera" is a Camera all the same.
    const int code = std::strcmp(type_name, "Kamera") == 0 ? SD_TYPE_CAMERA : SD_type_code(type_name);
    for (const ComponentBlock& b : kBlocks)
        if (b.code == code)
            return &b;
    return nullptr;
}

} // namespace

// A null node or file fails with 0; a node whose type has no block, or that has no type record,
// writes nothing and still reports 1.
int model_write_component(SD_Struct* node, FILE* f)
{
    if (!node || !f)
        return 0;
    const ComponentBlock* b = block_of_type(node->type_name);
    if (!b || !node->type_record)
        return 1;
    return b->write(node->type_record, f);
}

int model_is_component_keyword(const char* word)
{
    return block_of_keyword(word) ? 1 : 0;
}

void* model_read_component(const char* keyword)
{
    const ComponentBlock* b = block_of_keyword(keyword);
    return b ? b->read() : nullptr;
}

int model_read_node_component(SD_Struct* node, const char* keyword)
{
    if (!node)
        return 0;
    void* record = model_read_component(keyword);
    if (!record)
        return 0;
    // A record the node does not accept is freed here, so it is not leaked, and the call reports
    // 0.
    if (!SD_node_set_typerec(node, record)) {
        SD_typerec_free(record);
        return 0;
    }
    return 1;
}

// The text NULL stands for no formula and yields null without any report; a failed allocation or
// parse also yields null but is reported, so the result alone does not tell these cases apart.
SF3D_func* model_read_formula3d()
{
    const std::string text = Text_string_get();
    if (text == "NULL")
        return nullptr;
    SF3D_func* f = SF3D_func_new();
    if (!f) {
        Report_text(REPORT_ERR, "SF3D_func_new() fails !!!\n");
        return nullptr;
    }
    const char* end = nullptr;
    // end is set by the parser; if it is still null, the message shows an empty tail.
    if (!SF3D_func_parse(f, text.c_str(), &end)) {
        Report_err("Parsing Function ERROR: ->%s ", end ? end : "");
        SF3D_func_free(f);
        return nullptr;
    }
    return f;
}
