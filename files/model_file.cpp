/*
 * Reads a scene from a model text file or string, and writes it, or parts of it, back in the same
 * format. A read opens the input, sets the version to 90, and takes the optional Version and
 * Background lines. It then reads either the Model block or a bare body, whose loop takes model
 * settings, Dynamics, SubTrigger and Struct blocks. Each Struct is built through model_read_block
 * with read_struct_keyword and added by the Root rules. Rules, scripts and file reloads follow
 * only a successful read. Writing runs version, background, header, each Struct, then the trailer
 * that closes the Model block.
 */
#include "files/model_file.h"

#include "devices/bit_set.h"
#include "devices/filter.h"
#include "devices/mapping.h"
#include "devices/name_cell.h"
#include "devices/quality.h"
#include "devices/rules.h"
#include "files/behaviour_blocks.h"
#include "files/block_read.h"
#include "files/component_blocks.h"
#include "files/primitive_blocks.h"
#include "image/regular_file.h"
#include "model/model_format.h"
#include "model/node.h"
#include "model/node_table.h"
#include "model/param_follow.h"
#include "model/primitive.h"
#include "model/type_record.h"
#include "model/value_line.h"
#include "report/report.h"
#include "runtime/decimal.h"
#include "runtime/text_reader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Opaque black. model_read_background resets to this value on every read, so a file without a
// Background line gets it.
SD_Background g_background = {0, 0, 0, 255};

bool same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// What the reader of one Struct block notes for the messages that can only
// be given once the whole body is read: whether the block named its node,
// and every Children and Leafs entry with its line.
struct NameLink {
    std::string name;
    int line;
};
// named and links are collected while one block is read, and model_read_body uses them only after
// the block has ended.
struct StructNotes {
    bool named = false;
    std::vector<NameLink> links;
};
// Null outside a Struct read, so read_name and read_namelist then note nothing. model_read_body
// points it at each block's notes and restores the previous value afterwards.
StructNotes* g_struct_notes = nullptr;

// --------------------------------------------------------------- model body

// The model-wide settings that are a keyword alone or with one value.
int read_model_setting(SD_StructTable* model, const std::string& word)
{
    if (word == "KeyGesture" || word == "PuppetKeyFile" || word == "ShadeEnvSelect") {
        // A text too long for its field leaves the setting as it was.
        const std::string text = model_read_string();
        if (word == "KeyGesture")
            SD_nodes_set_key_gesture(model, text.c_str());
        else if (word == "PuppetKeyFile")
            SD_nodes_set_puppet_key_file(model, text.c_str());
        else
            SD_nodes_set_env_select(model, text.c_str());
        return 1;
    }
    // The comma expressions store the value and then return 1.
    if (word == "TransitionTime")
        return model->transition_time = Text_float_finite_get(model->transition_time), 1;
    if (word == "MutationSpeed")
        return model->mutation_speed = Text_float_finite_get(model->mutation_speed), 1;
    if (word == "MutationAbsSpeed")
        return model->mutation_abs_speed = Text_float_finite_get(model->mutation_abs_speed), 1;
    // A bare keyword can only set these flags. The header writer emits the keyword only for a set
    // flag, so a round trip keeps them.
    if (word == "MutationAbs")
        return model->mutation_abs = 1;
    if (word == "PuppetVisible")
        return model->puppet_visible = 1;
    if (word == "PuppetShadowVisible")
        return model->puppet_shadow_visible = 1;
    // model_read_body calls this only for top keywords other than Model, Struct, Dynamics and
    // SubTrigger, and every one of those reaches a branch above.
    return 0;
}

int read_sub_trigger(SD_StructTable* model)
{
    int ok = 0;
    // The filters are read before any cell exists, so a failed list leaves the model unchanged.
    SD_FilterList* list = model_read_filters(&ok);
    if (!ok)
        return 0;
    // The name cell is made on the first SubTrigger only. A later SubTrigger replaces the earlier
    // filter list, which is freed first.
    if (!model->sub_trigger && !(model->sub_trigger = SD_namecell_new())) {
        SD_filterlist_free(list);
        return 0;
    }
    SD_filterlist_free(model->sub_trigger->filters);
    model->sub_trigger->filters = list;
    return 1;
}

// Adds a node read from the body (its Struct began at line) by the Root
// rules; 0 when it cannot be kept, with a message when the model is full.
// Whether the node was kept is left in *kept.
int add_read_node(SD_Scene* scene, SD_Struct* node, int line, bool* kept)
{
    *kept = false;
    // A Simple Root is dropped and reported as success with kept false, so the scene's own Root
    // remains. Any other Root, even one that is not a camera, replaces it.
    if (same(node->name, "Root")) {
        if (same(node->type_name, "Simple")) {
            SD_node_free(node);
            return 1;
        }
        if (node->type_code != SD_TYPE_CAMERA)
            Report_err("Line %d: Root is a %s, not a Camera: the view keeps its own camera\n", line,
                       node->type_name);
        SD_scene_remove_node(scene, "Root");
    }
    // SD_scene_add_node gives 1 when the node was added, 2 when the name is taken and 0 otherwise.
    // Only 0 stops the read; a duplicate is freed and reading goes on.
    const int added = SD_scene_add_node(scene, node);
    if (added == 2)
        Report_err("Line %d: a node named %s comes earlier, this one is left out\n", line, node->name);
    else if (added == 0 && SD_nodes_full(scene->model))
        Report_err("Line %d: a model holds at most %d nodes !!!\n", line, SD_NODES_MAX_NODES);
    if (added != 1)
        SD_node_free(node); // a name taken already: the model keeps the first
    *kept = added == 1;
    return added != 0;
}

// Children and Leafs entries that name no node of the body: the rebuild
// passes them by, so the user is told where they stand.
void tell_missing_links(const SD_Scene* scene, const std::vector<NameLink>& links)
{
    // Checked only after the whole body, so a link to a Struct further down the file still counts.
    for (const NameLink& link : links)
        if (!SD_scene_find_node(scene, link.name.c_str()))
            Report_err("Line %d: no node named %s\n", link.line, link.name.c_str());
}

// ------------------------------------------------------------------- Struct

int read_name(SD_Struct* node, bool group)
{
    // A name of 30 characters or more leaves the old one, and so does none:
    // a node without a name could not be linked or saved.
    const std::string text = model_read_string();
    // An empty Name keeps the old name. An empty Export_GroupName is still passed to the setter.
    if (!group && text.empty())
        return 1;
    if (group) {
        SD_node_set_group_name(node, text.c_str());
    } else if (SD_node_set_name(node, text.c_str()) && g_struct_notes) {
        g_struct_notes->named = true;
    }
    return 1;
}

// Comment and Script: a quoted text with escapes.
int read_text(SD_Struct* node, bool script)
{
    char* text = Text_quoted_get();
    if (!text)
        return 0;
    // Escapes are undone in place, before the text is handed to the node.
    model_unescape(text);
    const int ok = script ? SD_node_set_script(node, text) : SD_node_set_comment(node, text);
    std::free(text);
    return ok;
}

// A word after the keyword picks one of the values; another word is left for
// the block, which then fails on it.
int read_choice(uint8_t* field, const char* const* words, int count)
{
    // The word is only peeked at, and taken only when it matches. 'Photo_Dir Y' stores 1, while
    // 'Culling' followed by 'Name' leaves culling unchanged and returns 1.
    const std::string word = Text_word_peek();
    for (int i = 0; i < count; ++i)
        if (word == words[i]) {
            Text_word_get();
            *field = static_cast<uint8_t>(i);
            return 1;
        }
    return 1;
}

// The stored field is the index into these arrays. Culling is written only for 1 and 2, Photo_Dir
// only up to 3 and Photo_Mode only up to 1.
const char* const kCulling[] = {"", "On", "Off"};
const char* const kPhotoDir[] = {"X", "Y", "Z", "Origin"};
const char* const kPhotoMode[] = {"Vector", "Plane"};

int read_bounds(SD_Struct* node)
{
    // The bounding volume record is made on first use and is then filled in place.
    if (!node->bounds && !(node->bounds = SD_bvol_new()))
        return 0;
    return model_read_bvol(node->bounds);
}

int read_mutinfo(SD_Struct* node)
{
    // The whole mutation record is replaced. Since the writer puts Disappear after
    // Struct_Mut_Info, the Disappear level lands in the newly read record.
    SD_MutInfo* m = model_read_mutinfo();
    if (!m)
        return 0;
    SD_free(node->mutation);
    node->mutation = m;
    return 1;
}

int read_disappear(SD_Struct* node)
{
    if (!node->mutation && !(node->mutation = SD_mutinfo_new()))
        return 0;
    // The whole state is set to 4, and the writer emits Disappear whenever bit 4 is set.
    node->mutation->state = 4;
    node->mutation->level = Text_float_finite_get(node->mutation->level);
    return 1;
}

int read_switch(SD_Struct* node)
{
    // A null set is stored too, and the keyword still counts as read.
    SD_BitSet* set = model_read_bitset();
    SD_bitset_free(node->switches);
    node->switches = set;
    return 1;
}

int read_transform(SD_Struct* node)
{
    SD_Transform* t = model_read_transform();
    if (!t)
        return 0;
    SD_node_set_transform(node, t);
    return 1;
}

// The kind a Struct block starts as, until its component says otherwise.
const char* const kReadKind = "Simple";

// A Struct keyword of a node whose transform and primitive may still be
// pending. Of the keywords only the mapping's settings and the mind reach
// them (through the mapping); the others read records of their own, and
// Transform and Primitive replace them.
int read_struct_keyword(SD_Struct* node, const char* keyword)
{
    const bool pending = !node->primitive || !node->transform;
    // Defaults are made here only when one of the two is missing and the keyword is AccessInfo or
    // Mind.
    if (pending && (same(keyword, "AccessInfo") || same(keyword, "Mind")) && !SD_node_add_defaults(node, kReadKind))
        return 0;
    return model_read_struct(node, keyword);
}

int read_primitive(SD_Struct* node)
{
    SD_Primitive* p = model_read_primitive_block();
    if (!p)
        return 0;
    SD_node_set_primitive(node, p);
    return 1;
}

int read_namelist(SD_Struct* node, bool leafs)
{
    std::vector<int> lines;
    SD_NameList* list = model_read_namelist(&lines);
    if (!list)
        return 0;
    if (g_struct_notes) {
        // The nth line number goes with the nth non-empty slot. The loop stops as soon as the
        // recorded lines run out.
        size_t k = 0;
        for (int i = 0; i < list->used && k < lines.size(); ++i)
            if (const SD_NameEntry* e = list->slots[i])
                g_struct_notes->links.push_back({e->name, lines[k++]});
    }
    return leafs ? SD_node_set_leafs(node, list) : SD_node_set_children(node, list);
}

// Keywords of the node's dynamics: the number becomes the value.
FValue* dynamics_value(SD_Struct* node, const char* keyword)
{
    // Returns null for any other keyword. The dynamics reader is registered for exactly these
    // four, so it never receives null.
    return same(keyword, "Mass")           ? &node->mass[0]
           : same(keyword, "MassPosition") ? &node->mass_position[0]
           : same(keyword, "Stiffness")    ? &node->stiffness[0]
           : same(keyword, "Daempfung")    ? &node->daempfung[0]
                                           : nullptr;
}

// The flags written as the bare keyword.
bool read_flag(SD_Struct* node, const char* keyword)
{
    if (same(keyword, "ShadowObj"))
        return node->shadow_obj = 1, true;
    struct Flag {
        const char* keyword;
        uint8_t* field;
        uint8_t value;
    } const flags[] = {
        {"Group", &node->group, 1},     {"Hide", &node->hide, 1},           {"Unit", &node->unit, 1},
        {"Reference", &node->reference, 1}, {"DynRef", &node->reference, 2}, {"Fork_Process", &node->fork_process, 1},
    };
    for (const Flag& f : flags)
        if (same(keyword, f.keyword)) {
            *f.field = f.value;
            return true;
        }
    // DynLink stores 4 rather than 1.
    if (same(keyword, "DynLink"))
        return node->dyn_link = 4, true;
    return false;
}

void write_flag(FILE* f, const char* keyword, int on)
{
    if (on)
        std::fprintf(f, "%s\n", keyword);
}

// The version and background lines, then the header, as every whole-model
// writer starts.
int write_start(const SD_Scene* scene, FILE* f)
{
    model_write_version(f);
    model_write_background(f);
    return model_write_header(scene, f);
}

FILE* open_for_writing(const char* path)
{
    // A null path opens nothing and is reported with the message for ENOENT.
    FILE* f = path ? std::fopen(path, "w") : nullptr;
    if (!f)
        Report_err("can't open %s: %s !!!\n", path ? path : "", File_error_text(path ? errno : ENOENT));
    return f;
}

int close_written(FILE* f, int ok)
{
    // Data still buffered is written at fclose, so a failing close turns the result into 0.
    if (std::fclose(f) != 0)
        ok = 0;
    return ok;
}

// A line the tokenizer could not hold cuts the input short: the read fails,
// as it does when a reader refused part of it (with its own message).
int check_not_cut_short(int ok)
{
    // Text_failed is checked first, so a line too long is reported with its line number even when
    // a reader refused part of the input.
    if (Text_failed()) {
        Report_out("Line %d: line too long !!!\n", Text_line_number());
        return 0;
    }
    return Text_refused() ? 0 : ok;
}

// Steps 2 to 4 of every file read on the open input; closes it.
int read_open_input(SD_Scene* scene, bool file)
{
    // 90 stays in effect when the input has no Version line; phiball_prepare depends on that
    // value.
    model_read_version_number = 90;
    model_read_version();
    model_read_background();
    const int ok = check_not_cut_short(model_read_model(scene));
    // Trailing text is reported only after a successful read.
    if (ok)
        model_read_tell_trailing_text();
    // The input is closed on both paths, before the result is looked at.
    if (file)
        Text_close();
    else
        Text_string_close();
    if (!ok)
        return 0;
    // Rules are compiled, scripts reset and files reloaded only once the read has succeeded.
    SD_scene_compile_rules(scene);
    SD_scene_reset_scripts(scene);
    SD_nodes_reload_files(scene->model);
    return 1;
}

bool open_file(const char* path)
{
    if (!Text_file_exists(path) || !Text_open(path)) {
        Report_err("can't open %s: %s !!!\n", path ? path : "", File_error_text(errno));
        return false;
    }
    return true;
}

SD_Scene* read_new_scene(bool file, const char* source)
{
    if (file ? !open_file(source) : !Text_string_open(source))
        return nullptr;
    SD_Scene* scene = SD_scene_new();
    if (!scene) {
        // The input is closed here because read_open_input, which would close it, is never
        // reached.
        file ? Text_close() : Text_string_close();
        return nullptr;
    }
    if (!read_open_input(scene, file)) {
        SD_scene_free(scene);
        return nullptr;
    }
    return scene;
}

} // namespace

// ------------------------------------------------------------------- reading

SD_Background* model_background() { return &g_background; }

void model_read_version()
{
    if (!same(Text_word_peek(), "Version"))
        return;
    // The version is optional, and its keyword is consumed only when present.
    Text_word_get();
    const int major = Text_int_get();
    // Whatever single character follows the major number is skipped.
    Text_char_get(); // the point
    const int minor = Text_int_get();
    // A version beyond any real one stays within the integer's range.
    const long long version = major * 100LL + minor;
    model_read_version_number = static_cast<int>(std::clamp<long long>(version, INT_MIN, INT_MAX));
}

void model_read_background()
{
    g_background = {0, 0, 0, 255};
    if (!same(Text_word_peek(), "Background"))
        return;
    Text_word_get();
    // Red and green are read as comma-separated items. Alpha is read only when a comma follows
    // blue, so 'Background 10, 20, 30' keeps alpha 255.
    g_background.red = static_cast<int16_t>(Text_int_item_get());
    g_background.green = static_cast<int16_t>(Text_int_item_get());
    g_background.blue = static_cast<int16_t>(Text_int_get());
    if (Text_char_peek() == ',') {
        Text_char_get();
        g_background.alpha = static_cast<int16_t>(Text_int_get());
    }
}

void model_read_preamble()
{
    model_read_version();
    model_read_background();
}

bool model_is_top_keyword(const char* word)
{
    // These are the words that may open an entry of the body. model_read_body stops at any other
    // word.
    static const char* const words[] = {
        "Model",          "Struct",        "Dynamics",      "SubTrigger",       "KeyGesture",
        "PuppetKeyFile",  "ShadeEnvSelect", "TransitionTime", "MutationSpeed",   "MutationAbsSpeed",
        "PuppetVisible",  "PuppetShadowVisible", "MutationAbs",
    };
    if (!word)
        return false;
    for (const char* w : words)
        if (same(word, w))
            return true;
    return false;
}

int model_read_model(SD_Scene* scene)
{
    if (!scene)
        return 0;
    // Without a Model keyword the body is read bare, with no braces.
    if (!same(Text_word_peek(), "Model"))
        return model_read_body(scene);
    Text_word_get();
    if (Text_char_peek() != '{') {
        // The Model block without its "{" says its "}" is missing.
        Report_out("%s\nLine %d: missing '}' !!!\n", Text_position(), Text_line_number());
        return 0;
    }
    Text_char_get();
    // The body has to be followed by the block's closing brace, which SD_block_close checks.
    return model_read_body(scene) && SD_block_close();
}

int model_read_body(SD_Scene* scene)
{
    if (!scene)
        return 0;
    SD_StructTable* model = scene->model;
    // Holds only the links of nodes that were kept, so links of dropped or duplicate nodes draw no
    // messages.
    std::vector<NameLink> links; // of the nodes kept
    while (!Text_eof()) {
        const std::string word = Text_word_peek();
        // An unknown word ends the body. The Model close check, or the later trailing-text
        // message, then deals with it.
        if (word.empty() || !model_is_top_keyword(word.c_str()))
            break;
        if (word == "Dynamics") {
            Text_word_get();
            if (!model_read_dynamics(scene))
                return 0;
            continue;
        }
        if (word == "SubTrigger") {
            Text_word_get();
            if (!read_sub_trigger(model))
                return 0;
            continue;
        }
        if (word != "Model" && word != "Struct") {
            Text_word_get();
            read_model_setting(model, word);
            continue;
        }
        // The line is taken before the block is read, so messages name the line where the Struct
        // starts.
        const int line = Text_line_number();
        StructNotes notes;
        // The outer pointer is saved and restored, so a read nested inside this one does not lose
        // the outer block's notes.
        StructNotes* outer = g_struct_notes;
        g_struct_notes = &notes;
        SD_Struct* node = model_read_struct_block();
        g_struct_notes = outer;
        bool kept = false;
        if (node && !notes.named)
            Report_err("Line %d: Struct without Name, read as %s\n", line, node->name);
        // A missing node, or a node the scene cannot take, ends the whole read with 0.
        if (!node || !add_read_node(scene, node, line, &kept))
            return 0;
        if (kept)
            links.insert(links.end(), notes.links.begin(), notes.links.end());
    }
    // A Root is added when the body gave none, including the case where a Simple Root was dropped.
    if (!SD_scene_find_node(scene, "Root") && !SD_scene_add_root(scene))
        return 0;
    tell_missing_links(scene, links);
    return 1;
}

SD_Struct* model_read_struct_block()
{
    if (same(Text_word_peek(), "Struct"))
        Text_word_get();
    // Most blocks carry a Transform and a Primitive: the default ones are
    // made only for those that do not, or before a keyword that reaches them.
    SD_Struct* node = SD_node_create_bare(kReadKind, "Default");
    if (!node)
        return nullptr;
    // Defaults are added after the block only for whatever the block did not supply.
    if (!model_read_block(node, read_struct_keyword) || !SD_node_add_defaults(node, kReadKind)) {
        SD_node_free(node);
        return nullptr;
    }
    // Camera and Kamera are renamed to Root, so add_read_node applies the Root rules to them.
    if (same(node->name, "Camera") || same(node->name, "Kamera"))
        SD_node_set_name(node, "Root");
    return node;
}

int model_read_struct(SD_Struct* node, const char* keyword)
{
    if (!node || !keyword)
        return 0;
    // Component keywords are tried before the table below.
    if (model_is_component_keyword(keyword))
        return model_read_node_component(node, keyword);
    // A keyword of none of these stays unread, so that its message names its line.
    typedef int (*Reader)(SD_Struct* node, const char* keyword);
    struct Entry {
        const char* keyword;
        Reader read;
    };
    static const Reader flag = [](SD_Struct* n, const char* k) { return read_flag(n, k) ? 1 : 0; };
    static const Reader dynamics = [](SD_Struct* n, const char* k) {
        FValue* v = dynamics_value(n, k);
        // This lambda is registered only for the four keywords that dynamics_value knows, so v is
        // never null here.
        return v->value = Text_float_finite_get(v->value), 1;
    };
    static const Reader name = [](SD_Struct* n, const char* k) { return read_name(n, same(k, "Export_GroupName")); };
    static const Reader text = [](SD_Struct* n, const char* k) { return read_text(n, same(k, "Script")); };
    static const Reader names = [](SD_Struct* n, const char* k) { return read_namelist(n, same(k, "Leafs")); };
    static const Entry entries[] = {
        {"Name", name},
        {"Export_GroupName", name},
        {"ShadowObj", flag},
        {"Group", flag},
        {"Hide", flag},
        {"Unit", flag},
        {"Reference", flag},
        {"DynRef", flag},
        {"Fork_Process", flag},
        {"DynLink", flag},
        {"Mass", dynamics},
        {"MassPosition", dynamics},
        {"Stiffness", dynamics},
        {"Daempfung", dynamics},
        {"Culling", [](SD_Struct* n, const char*) { return read_choice(&n->culling, kCulling, 3); }},
        {"Photo_Dir", [](SD_Struct* n, const char*) { return read_choice(&n->photo_dir, kPhotoDir, 4); }},
        {"Photo_Mode", [](SD_Struct* n, const char*) { return read_choice(&n->photo_mode, kPhotoMode, 2); }},
        {"CullRadius", [](SD_Struct* n, const char*) { return model_read_fvalue(&n->cull_radius[0]), 1; }},
        {"CullPos", [](SD_Struct* n, const char*) { return model_read_fvec3_saved(&n->cull_pos[0]), 1; }},
        {"MR_Resolution", [](SD_Struct* n, const char*) { return n->mr_resolution = Text_float_finite_get(n->mr_resolution), 1; }},
        {"KeyTime", [](SD_Struct* n, const char*) { return n->key_time = Text_float_finite_get(n->key_time), 1; }},
        {"Quant", [](SD_Struct* n, const char*) { return n->quant.value = Text_int_get(), 1; }},
        {"Quantisation", [](SD_Struct* n, const char*) { return n->quantisation = Text_float_finite_get(n->quantisation), 1; }},
        {"Comment", text},
        {"Script", text},
        {"Bounding_Volume", [](SD_Struct* n, const char*) { return read_bounds(n); }},
        {"Recursion", [](SD_Struct* n, const char*) { return model_read_ivalue(&n->recursion[0]), 1; }},
        {"Photo",
         [](SD_Struct* n, const char*) {
             model_read_fvalue(&n->photo[0]);
             // min is forced to -1 after each read, whatever the file gave.
             n->photo[0].min = -1;
             return 1;
         }},
        {"Existence", [](SD_Struct* n, const char*) { return model_read_parameter(&n->existence); }},
        {"Children", names},
        {"Leafs", names},
        {"Switch", [](SD_Struct* n, const char*) { return read_switch(n); }},
        {"Struct_Mut_Info", [](SD_Struct* n, const char*) { return read_mutinfo(n); }},
        {"Disappear", [](SD_Struct* n, const char*) { return read_disappear(n); }},
        {"Age", [](SD_Struct* n, const char*) { return n->age = Text_int_get(), 1; }},
        {"GeneId", [](SD_Struct* n, const char*) { return n->gene_id = static_cast<int16_t>(Text_int_get()), 1; }},
        {"Transform", [](SD_Struct* n, const char*) { return read_transform(n); }},
        {"Primitive", [](SD_Struct* n, const char*) { return read_primitive(n); }},
        {"AccessInfo", [](SD_Struct* n, const char*) { return model_read_accessinfo(n); }},
        {"Mind", [](SD_Struct* n, const char*) { return model_read_mind(n); }},
    };
    // The index is built once, on the first call, because it is a function-local static.
    static NameIndex index = model_keyword_index(entries);
    const Entry* e = model_keyword_entry(&index, entries, keyword);
    if (!e)
        return 0;
    // The keyword is consumed only once it is known, so each reader starts at its value.
    Text_word_get();
    return e->read(node, keyword);
}

int model_read(SD_Scene* scene, const char* path)
{
    if (!scene || !open_file(path))
        return 0;
    return read_open_input(scene, true);
}

void model_read_tell_trailing_text()
{
    // A brace too many closes the model early: what follows is not read.
    Text_token_seek();
    // Nothing is reported after a tokenizer failure, which check_not_cut_short already reports.
    if (!Text_eof() && !Text_failed()) {
        const char* rest = Text_position();
        Report_err("Line %d: text after the end ignored: %s\n", Text_line_number(), rest ? rest : "");
    }
}

SD_Scene* model_read_file(const char* path) { return read_new_scene(true, path); }

SD_Scene* model_read_text(const char* text)
{
    if (!text)
        return nullptr;
    // The tokenizer hands out a string's last line only when a line follows.
    const std::string padded = std::string(text) + "\n\n";
    return read_new_scene(false, padded.c_str());
}

// ------------------------------------------------------------------- writing

void model_write_version(FILE* f)
{
    char version[16];
    // The format leaves two places for the minor part, padded with a space, so 105 becomes '1. 5'.
    // The string ends in a newline and fprintf adds another, so an empty line follows.
    std::snprintf(version, sizeof version, "%d.%2d\n", MODEL_WRITE_VERSION / 100, MODEL_WRITE_VERSION % 100);
    std::fprintf(f, "%s %s\n", "Version", version);
}

void model_write_background(FILE* f)
{
    const SD_Background& b = g_background;
    // The background is written only when a colour channel is nonzero. Black is left out and reads
    // back as the reset default.
    if (b.red || b.green || b.blue)
        std::fprintf(f, "Background %d, %d, %d\n", b.red, b.green, b.blue);
}

void model_write_preamble(FILE* f)
{
    model_write_version(f);
    model_write_background(f);
}

int model_write_header(const SD_Scene* scene, FILE* f)
{
    if (!scene || !scene->model || !f)
        return 0;
    const SD_StructTable* m = scene->model;
    std::fprintf(f, "\nModel {\n");
    if (m->key_gesture[0])
        std::fprintf(f, "KeyGesture \"%s\"\n", m->key_gesture);
    if (m->puppet_key_file[0])
        std::fprintf(f, "PuppetKeyFile \"%s\"\n", m->puppet_key_file);
    if (m->shade_env_select[0])
        std::fprintf(f, "ShadeEnvSelect \"%s\"\n", m->shade_env_select);
    // TransitionTime is left out when it is 0 or 4.
    if (m->transition_time != 0 && m->transition_time != 4)
        std::fprintf(f, "TransitionTime %s\n", decimal_float_text(m->transition_time).text);
    if (m->mutation_speed != 1)
        std::fprintf(f, "MutationSpeed %s\n", decimal_float_text(m->mutation_speed).text);
    if (m->mutation_abs_speed != 0)
        std::fprintf(f, "MutationAbsSpeed %s\n", decimal_float_text(m->mutation_abs_speed).text);
    write_flag(f, "MutationAbs", m->mutation_abs);
    write_flag(f, "PuppetVisible", m->puppet_visible);
    write_flag(f, "PuppetShadowVisible", m->puppet_shadow_visible);
    int ok = 1;
    // SubTrigger is written only when the cell's list has a first filter.
    if (m->sub_trigger && SD_filterlist_first(m->sub_trigger->filters)) {
        std::fprintf(f, "SubTrigger ");
        ok = model_write_filters(m->sub_trigger->filters, f);
    }
    // Dynamics are skipped when writing the filters failed.
    ok = ok && model_write_dynamics(scene, f);
    std::fprintf(f, "\n");
    return ok;
}

int model_write_struct(SD_Struct* node, FILE* f)
{
    if (!node || !f)
        return 0;
    std::fprintf(f, "Struct {\n");
    if (node->name[0])
        std::fprintf(f, "Name \"%s\"\n", node->name);
    // An empty group name is not written, and neither is Default.
    if (node->group_name[0] && !same(node->group_name, "Default"))
        std::fprintf(f, "Export_GroupName \"%s\"\n", node->group_name);
    write_flag(f, "ShadowObj", node->shadow_obj);
    write_flag(f, "Group", node->group);
    write_flag(f, "Hide", node->hide);
    write_flag(f, "Unit", node->unit);
    if (node->reference)
        std::fprintf(f, "%s\n", node->reference == 2 ? "DynRef" : "Reference");
    write_flag(f, "Fork_Process", node->fork_process);
    if (node->culling == 1 || node->culling == 2)
        std::fprintf(f, "Culling %s\n", kCulling[node->culling]);
    model_write_fvalue("CullRadius", &node->cull_radius[0], f);
    model_write_fvec3("CullPos", &node->cull_pos[0], f);
    if (node->mr_resolution != -1)
        std::fprintf(f, "MR_Resolution %s\n", decimal_float_text(node->mr_resolution).text);
    if (node->key_time >= 0)
        std::fprintf(f, "KeyTime %s\n", decimal_float_text(node->key_time).text);
    if (node->quant.value != -1)
        std::fprintf(f, "Quant %d\n", node->quant.value);
    if (node->quantisation != -1)
        std::fprintf(f, "Quantisation %s\n", decimal_float_text(node->quantisation).text);
    if (node->photo_dir <= 3)
        std::fprintf(f, "Photo_Dir %s\n", kPhotoDir[node->photo_dir]);
    if (node->photo_mode <= 1)
        std::fprintf(f, "Photo_Mode %s\n", kPhotoMode[node->photo_mode]);
    if (node->comment) {
        std::fprintf(f, "Comment \"");
        model_write_escaped(f, node->comment);
        std::fprintf(f, "\"\n");
    }
    // A bounding volume without a shape is not written.
    if (node->bounds && node->bounds->shape && !model_write_bvol(node->bounds, f, "Bounding_Volume"))
        return 0;
    if (node->script) {
        std::fprintf(f, "Script \"");
        model_write_escaped(f, node->script);
        std::fprintf(f, "\"\n");
    }
    // A recursion of 1 is not written.
    if (node->recursion[0].value != 1)
        std::fprintf(f, "Recursion   %d\n", node->recursion[0].value);
    model_write_fvalue("Photo ", &node->photo[0], f);
    model_write_parameter("Existence  ", &node->existence, f);
    model_write_namelist(node->children, "Children", f);
    model_write_namelist(node->leafs, "Leafs", f);
    if (!model_write_bitset(node->switches, f, "Switch") || !model_write_mutinfo(node->mutation, f))
        return 0;
    if (node->mutation && (node->mutation->state & 4))
        std::fprintf(f, "Disappear %s\n", decimal_float_text(node->mutation->level).text);
    if (node->age)
        std::fprintf(f, "Age %d\n", node->age);
    if (node->gene_id)
        std::fprintf(f, "GeneId %d\n", node->gene_id);
    if (!model_write_transform(node->transform, f, "Transform") ||
        !model_write_primitive(node->primitive, f, "Primitive"))
        return 0;
    // Simple nodes have no component block.
    if (node->type_code != SD_node_type_code("Simple") && !model_write_component(node, f))
        return 0;
    if (!model_write_accessinfo(node->mapping, f) || !model_write_mind(node, f, "Mind"))
        return 0;
    std::fprintf(f, "}\n\n");
    return 1;
}

int model_write_trailer(const SD_Scene*, FILE* f)
{
    if (!f)
        return 0;
    // This closes the Model block that model_write_header opened.
    std::fprintf(f, "}\n\n\n");
    return 1;
}

int model_write(const SD_Scene* scene, FILE* f)
{
    int ok = model_write_header(scene, f);
    if (!ok)
        return 0;
    const SD_StructTable* m = scene->model;
    // Empty slots are skipped. The loop stops at the first failed node, but the trailer is still
    // written.
    for (int32_t i = 0; ok && i < m->count; ++i)
        if (m->nodes[i])
            ok = model_write_struct(m->nodes[i], f);
    return model_write_trailer(scene, f) && ok;
}

int model_write_document(const SD_Scene* scene, FILE* f)
{
    if (!f)
        return 0;
    model_write_preamble(f);
    return model_write(scene, f);
}

int model_save(const SD_Scene* scene, const char* path)
{
    FILE* f = open_for_writing(path);
    if (!f)
        return 0;
    // close_written is reached on every path after the open, so the file is always closed.
    return close_written(f, model_write_document(scene, f));
}

int model_save_part(SD_Scene* scene, const char* name, const char* path)
{
    FILE* f = open_for_writing(path);
    if (!f)
        return 0;
    // write_start writes the version, the background and the header.
    int ok = write_start(scene, f);
    if (ok) {
        SD_StructTable* m = scene->model;
        SD_nodes_clear_marks(m);
        // The marks are cleared first, so only the named node's subtree is marked now.
        SD_nodes_mark_subtree(m, name);
        for (int32_t i = 0; ok && i < m->count; ++i) {
            SD_Struct* n = m->nodes[i];
            // Root and Instance are left out even when they are inside the marked subtree.
            if (n && (n->marks & SD_MARK_SUBTREE) && !same(n->name, "Root") && !same(n->name, "Instance"))
                ok = model_write_struct(n, f);
        }
        ok = model_write_trailer(scene, f) && ok;
    }
    return close_written(f, ok);
}

int model_save_tree(SD_Struct* node, const char* path)
{
    FILE* f = open_for_writing(path);
    if (!f)
        return 0;
    model_write_preamble(f);
    std::fprintf(f, "\n");
    // Name lists are turned off while the lone Struct is written, then restored to the previous
    // value. The file has no Model header or trailer.
    const int lists = model_namelists_enabled;
    model_namelists_enabled = 0;
    const int ok = model_write_struct(node, f);
    model_namelists_enabled = lists;
    std::fprintf(f, "\n\n");
    return close_written(f, ok);
}
