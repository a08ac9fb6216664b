/*
 * Parses and writes animation text through the one shared tokenizer. queue_read dispatches on the
 * first word to unit_read, which descends through entity_read, keyseq_read and
 * keyseq_read_keyframe; each reader builds a fresh record held by a unique_ptr until its parent
 * takes it. The whole-file readers open the input with open_input and reject a result if the
 * tokenizer failed or refused input. They close the tokenizer, and only then compile rules, reset
 * scripts and reload files. Writers emit keywords in the order the readers require, and the
 * instance-state readers and writers walk the same queue, unit and entity nesting.
 */
#include "files/animation_file.h"

#include "devices/heap.h"
#include "devices/keyseq_rules.h"
#include "devices/unit_rules.h"
#include "files/model_file.h"
#include "image/regular_file.h"
#include "model/key.h"
#include "model/keyword_block.h"
#include "model/keyseq_edit.h"
#include "model/model_format.h"
#include "model/node.h"
#include "model/primitive.h"
#include "model/unit.h"
#include "report/report.h"
#include "runtime/decimal.h"
#include "runtime/point_list.h"
#include "runtime/text_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Type code of the nodes whose heaps the instance-state writers and readers carry; every other
// node of the working model is passed over.
constexpr int INSTANCE_TYPE = 10;

// Deleters that let unique_ptr call the library's free function for each record type, so every
// early return frees what was built so far; release() hands the record over once its parent owns
// it.
struct KeyFree {
    void operator()(SD_Key* k) const { SD_key_free(k); }
};
struct SeqFree {
    void operator()(SD_KeySequence* s) const { SD_keyseq_free(s); }
};
struct EntityFree {
    void operator()(SD_Entity* e) const { SD_entity_free(e); }
};
struct UnitFree {
    void operator()(SD_Unit* u) const { SD_unit_free(u); }
};
struct QueueFree {
    void operator()(SD_UnitList* q) const { SD_unitlist_free(q); }
};
struct SceneFree {
    void operator()(SD_Scene* s) const { SD_scene_free(s); }
};
using KeyPtr = std::unique_ptr<SD_Key, KeyFree>;
using SeqPtr = std::unique_ptr<SD_KeySequence, SeqFree>;
using EntityPtr = std::unique_ptr<SD_Entity, EntityFree>;
using UnitPtr = std::unique_ptr<SD_Unit, UnitFree>;
using QueuePtr = std::unique_ptr<SD_UnitList, QueueFree>;
using ScenePtr = std::unique_ptr<SD_Scene, SceneFree>;

bool next_is(const char* word)
{
    // The word is peeked, not consumed, and a null peek at end of input counts as no match.
    const char* w = Text_word_peek();
    return w && std::strcmp(w, word) == 0;
}

bool next_is_model()
{
    const char* w = Text_word_peek();
    // The empty-word test comes before the lookup, so a position with no word, such as a brace or
    // quote next, never counts as a model.
    return w && *w && model_is_top_keyword(w);
}

// "{" after a block's name; the message shows the rest of the line.
bool open_brace()
{
    if (Text_char_peek() == '{') {
        Text_char_get();
        return true;
    }
    // Nothing is consumed on failure; Text_position() puts the text where the brace was expected
    // into the message.
    Report_out("Line %d: missing '{' : ->>%s!!!\n", Text_line_number(), Text_position());
    return false;
}

// A word no reader of this level takes.
void unknown_word()
{
    Report_err("Line %d: unknown command:  %s\n", Text_line_number(), Text_position());
}

bool close_brace()
{
    // A failed tokenizer is reported as a missing '}' even if a brace follows, so a block cannot
    // close over an earlier read error.
    if (!Text_failed() && Text_char_peek() == '}') {
        Text_char_get();
        return true;
    }
    Report_out("%s\n", Text_position());
    Report_out("Line %d: missing '}' !!!\n", Text_line_number());
    return false;
}

// Opens a file for reading and takes its Version and Background lines.
bool open_input(const char* path)
{
    if (!Text_file_exists(path) || !Text_open(path)) {
        Report_err("can't open %s: %s !!!\n", path ? path : "(null)", File_error_text(errno));
        return false;
    }
    // Set before the preamble so a file with no Version line reads as 90 and no version from an
    // earlier file carries over; version-dependent readers such as read_goal see it afterwards.
    model_read_version_number = 90;
    model_read_preamble();
    // Nothing to read is not a command the readers below could name.
    if (Text_eof()) {
        Report_err("empty file '%s' !!!\n", path);
        // Closed here because callers close the tokenizer only after open_input succeeds.
        Text_close();
        return false;
    }
    return true;
}

// A scene read from a model body at the tokenizer.
SD_Scene* read_scene()
{
    ScenePtr scene(SD_scene_new());
    // A successful model read still fails when the tokenizer has failed or refused input
    // meanwhile; ScenePtr frees the partial scene on each such exit.
    if (!scene || !model_read_model(scene.get()) || Text_failed() || Text_refused())
        return nullptr;
    return scene.release();
}

struct KeyFrameRead {
    SD_Key* key;
    bool has_model;
};

// Item callback for SD_keyword_block_read: Name and Time fill the key, a top-level model keyword
// reads a whole scene, and anything else goes back as SD_ITEM_UNKNOWN.
int keyframe_item(void* context, const char* keyword)
{
    auto* r = static_cast<KeyFrameRead*>(context);
    if (std::strcmp(keyword, "Name") == 0) {
        Text_word_get();
        // A name SD_key_set_name refuses fails the whole key frame.
        if (!SD_key_set_name(r->key, Text_string_get())) {
            Report_out("Line %d: key name too long !!!\n", Text_line_number());
            return SD_ITEM_FAILED;
        }
        return SD_ITEM_READ;
    }
    if (std::strcmp(keyword, "Time") == 0) {
        Text_word_get();
        r->key->time = Text_float_finite_get(r->key->time);
        return SD_ITEM_READ;
    }
    if (!model_is_top_keyword(keyword))
        return SD_ITEM_UNKNOWN;
    // A second model in the same KeyFrame replaces the first, whose scene is freed just below.
    ScenePtr scene(read_scene());
    if (!scene)
        return SD_ITEM_FAILED;
    // The key keeps this scene itself rather than a copy.
    SD_scene_free(r->key->scene);
    r->key->scene = scene.release();
    r->has_model = true;
    return SD_ITEM_READ;
}

} // namespace

SD_Key* keyseq_read_keyframe()
{
    // The KeyFrame word is optional, so reading can also start right at the block.
    if (next_is("KeyFrame"))
        Text_word_get();
    KeyPtr key(SD_key_new());
    if (!key)
        return nullptr;
    KeyFrameRead r{key.get(), false};
    // Taken before the block is read so the missing-model message names the line where the key
    // frame starts.
    const int line = Text_line_number();
    if (!SD_keyword_block_read(keyframe_item, &r))
        return nullptr;
    // Interpolation and selection need a scene in every key.
    if (!r.has_model) {
        Report_out("Line %d: KeyFrame without model !!!\n", line);
        return nullptr;
    }
    return key.release();
}

SD_KeySequence* keyseq_read()
{
    if (Text_failed())
        return nullptr;
    if (next_is_model()) {
        // A bare model: the same model at times 0 and 1.
        SeqPtr seq(SD_keyseq_new());
        KeyPtr first(SD_key_new());
        if (!seq || !first)
            return nullptr;
        // The first key owns the scene once it is stored, so a later failure frees it with the
        // key.
        first->scene = read_scene();
        if (!first->scene)
            return nullptr;
        KeyPtr second(SD_key_new());
        // The second key is given the first key's scene through SD_key_set_scene; the first keeps
        // the time SD_key_new gave it.
        if (!second || !SD_key_set_scene(second.get(), first->scene))
            return nullptr;
        second->time = 1.0f;
        // Each key is released only after SD_keyseq_add_key succeeds; on failure its KeyPtr still
        // owns it.
        if (!SD_keyseq_add_key(seq.get(), first.get()))
            return nullptr;
        first.release();
        if (!SD_keyseq_add_key(seq.get(), second.get()))
            return nullptr;
        second.release();
        return seq.release();
    }
    if (!next_is("KeySequence")) {
        unknown_word();
        return nullptr;
    }
    Text_word_get();
    SeqPtr seq(SD_keyseq_new());
    if (!seq)
        return nullptr;
    if (!SD_keyseq_set_name(seq.get(), Text_string_get())) {
        Report_out("Line %d: sequence name too long !!!\n", Text_line_number());
        return nullptr;
    }
    if (!open_brace())
        return nullptr;
    // Frames is optional and must come before the first KeyFrame; a block with no KeyFrame yields
    // an empty sequence.
    if (next_is("Frames")) {
        Text_word_get();
        seq->frames.value = Text_int_get();
    }
    while (next_is("KeyFrame")) {
        KeyPtr key(keyseq_read_keyframe());
        // One bad key frame discards the whole sequence built so far.
        if (!key || !SD_keyseq_add_key(seq.get(), key.get())) {
            Report_err("ERROR while reading !!!\n");
            return nullptr;
        }
        key.release();
    }
    if (!close_brace())
        return nullptr;
    return seq.release();
}

SD_Entity* entity_read()
{
    EntityPtr entity(SD_entity_new());
    if (!entity)
        return nullptr;
    if (next_is("Entity")) {
        Text_word_get();
        // The name is read only when a quote follows; otherwise the entity keeps whatever name
        // SD_entity_new gave it.
        if (Text_char_peek() == '"' && !SD_entity_set_name(entity.get(), Text_string_get())) {
            Report_out("Line %d: entity name too long !!!\n", Text_line_number());
            return nullptr;
        }
        if (Text_char_peek() != '{') {
            Report_out("Line %d: missing '{' !!!\n", Text_line_number());
            return nullptr;
        }
        Text_char_get();
        // Inside the braces comes exactly one key sequence or bare model, then the Entity's own
        // closing brace.
        SeqPtr seq(keyseq_read());
        if (!seq || !close_brace())
            return nullptr;
        SD_entity_set_keyseq(entity.get(), seq.release());
        return entity.release();
    }
    // A bare key sequence or model animates the whole model ("Root").
    SD_KeySequence* seq = keyseq_read();
    if (!seq)
        return nullptr;
    SD_entity_set_keyseq(entity.get(), seq);
    return entity.release();
}

SD_Unit* unit_read()
{
    if (Text_failed())
        return nullptr;
    UnitPtr unit(SD_unit_new());
    if (!unit)
        return nullptr;
    // Without a Unit block one entity is read and wrapped in a unit that takes its frame count
    // from the entity's sequence and its name from the entity's target.
    if (next_is_model() || next_is("KeySequence") || next_is("Entity")) {
        EntityPtr entity(entity_read());
        if (!entity)
            return nullptr;
        SD_Entity* e = entity.get();
        if (!SD_unit_add_entity(unit.get(), e))
            return nullptr;
        entity.release();
        SD_ivalue_replace(&unit->frames, &e->seq->frames);
        SD_unit_set_name(unit.get(), e->target);
        return unit.release();
    }
    if (!next_is("Unit")) {
        unknown_word();
        return nullptr;
    }
    Text_word_get();
    if (!SD_unit_set_name(unit.get(), Text_string_get())) {
        Report_out("Line %d: unit name too long !!!\n", Text_line_number());
        return nullptr;
    }
    if (!open_brace())
        return nullptr;
    // The keywords come only in this order, each optional.
    if (next_is("Frames")) {
        Text_word_get();
        unit->frames.value = Text_int_get();
    }
    if (next_is("Time")) {
        Text_word_get();
        // Time takes two items, start then end; Time 0.25, 0.75 gives the unit half the queue's
        // span, as queue_unit_frames uses it.
        unit->start = Text_float_finite_item_get(unit->start);
        unit->end = Text_float_finite_item_get(unit->end);
    }
    const struct {
        const char* keyword;
        uint16_t bit;
    } flags[] = {{"Animate_Camera", SD_UNIT_ANIMATE_CAMERA}, {"Active", SD_UNIT_ACTIVE}};
    // TRUE sets a flag's bit and FALSE clears it; a missing keyword leaves the bit as SD_unit_new
    // set it, and Animate_Camera must come before Active.
    for (const auto& f : flags) {
        if (!next_is(f.keyword))
            continue;
        Text_word_get();
        if (Text_bool_get())
            unit->flags |= f.bit;
        else
            unit->flags &= static_cast<uint16_t>(~f.bit);
    }
    if (next_is("Delay_Disappear")) {
        Text_word_get();
        // Delay_Disappear takes no value; its presence alone sets hold, which unit_write writes
        // back only when nonzero.
        unit->fader->hold = 1;
    }
    if (next_is("Alpha_Quality")) {
        Text_word_get();
        // Narrowed to int16_t, so numbers outside that range do not keep their value.
        unit->alpha_quality = static_cast<int16_t>(Text_int_get());
    }
    // Only Entity blocks may follow the header keywords; bare models and key sequences are taken
    // only in the single-entity form above.
    while (next_is("Entity")) {
        EntityPtr entity(entity_read());
        if (!entity || !SD_unit_add_entity(unit.get(), entity.get())) {
            Report_err("ERROR while reading  !!!\n");
            return nullptr;
        }
        entity.release();
    }
    if (!close_brace())
        return nullptr;
    return unit.release();
}

SD_UnitList* queue_read(const char* path)
{
    if (!path)
        return nullptr;
    // Allocated before the file is opened, so a failed open just frees the empty queue through
    // QueuePtr.
    QueuePtr queue(SD_unitlist_alloc());
    if (!queue || !open_input(path))
        return nullptr;
    bool ok = false;
    // Any single-unit form, down to a bare model, becomes a one-unit queue that inherits the
    // unit's frame count.
    if (next_is_model() || next_is("KeySequence") || next_is("Entity") || next_is("Unit")) {
        UnitPtr unit(unit_read());
        if (unit && SD_unitlist_add_unit(queue.get(), unit.get())) {
            SD_ivalue_replace(&queue->frames, &unit->frames);
            unit.release();
            ok = true;
        }
    } else if (next_is("Queue")) {
        Text_word_get();
        // ok chains each step, so a failure anywhere skips the rest but still reaches Text_close.
        ok = SD_unitlist_set_name(queue.get(), Text_string_get()) && open_brace();
        if (ok && next_is("Frames")) {
            Text_word_get();
            queue->frames.value = Text_int_get();
        }
        while (ok && next_is("Unit")) {
            UnitPtr unit(unit_read());
            if (!unit || !SD_unitlist_add_unit(queue.get(), unit.get())) {
                Report_err("ERROR while reading  %s !!!\n", path);
                ok = false;
                break;
            }
            unit.release();
        }
        ok = ok && close_brace();
    } else {
        unknown_word();
    }
    // A complete parse is still rejected if the tokenizer failed or refused input along the way.
    ok = ok && !Text_failed() && !Text_refused();
    // Trailing text is reported only for files that parsed, and before the tokenizer closes.
    if (ok)
        model_read_tell_trailing_text();
    Text_close();
    if (!ok)
        return nullptr;
    // Run only on a queue read in full, after the file is closed: rules compiled, scripts reset,
    // files reloaded, in that order.
    SD_unitlist_compile_rules(queue.get());
    SD_unitlist_reset_scripts(queue.get());
    SD_unitlist_reload_files(queue.get());
    return queue.release();
}

SD_KeySequence* keyseq_read_file(const char* path)
{
    if (!open_input(path))
        return nullptr;
    SD_KeySequence* seq = keyseq_read();
    // keyseq_read may return a sequence though the tokenizer has failed since; such a result is
    // freed rather than returned.
    if (seq && (Text_failed() || Text_refused())) {
        SD_keyseq_free(seq);
        seq = nullptr;
    }
    if (seq)
        model_read_tell_trailing_text();
    Text_close();
    if (seq) {
        SD_keyseq_compile_rules(seq);
        SD_keyseq_reset_scripts(seq);
        SD_keyseq_reload_files(seq);
    }
    return seq;
}

SD_Unit* unit_read_file(const char* path)
{
    if (!open_input(path))
        return nullptr;
    SD_Unit* unit = unit_read();
    if (unit && (Text_failed() || Text_refused())) {
        SD_unit_free(unit);
        unit = nullptr;
    }
    if (unit)
        model_read_tell_trailing_text();
    Text_close();
    if (unit) {
        SD_unit_compile_rules(unit);
        SD_unit_reset_scripts(unit);
        SD_unit_reload_files(unit);
    }
    return unit;
}

int keyseq_insert_file(SD_KeySequence* seq, const char* path)
{
    // Any form unit_read accepts works here, down to a bare model; the unit is freed when this
    // returns, after the merge.
    UnitPtr unit(unit_read_file(path));
    if (!unit)
        return 0;
    SD_Entity* first = SD_unit_first_entity(unit.get());
    if (!first || !first->seq)
        return 0;
    // The sequence's rules are compiled and its scripts reset before merging; the result is
    // SD_keyseq_merge_sequence's.
    SD_keyseq_compile_rules(first->seq);
    SD_keyseq_reset_scripts(first->seq);
    return SD_keyseq_merge_sequence(seq, first->seq);
}

// Writing.

namespace {

const char* truth(bool on) { return on ? "TRUE" : "FALSE"; }

FILE* open_output(const char* path)
{
    FILE* f = path ? std::fopen(path, "w") : nullptr;
    // With a null path errno says nothing, so ENOENT supplies the message text.
    if (!f)
        Report_err("can't open %s: %s !!!\n", path ? path : "(null)", File_error_text(path ? errno : ENOENT));
    return f;
}

// Writes a whole file: preamble, then the block; a failed write removes the
// file so that no half-written animation is left.
template <class Write>
int write_file(const char* path, Write&& write)
{
    FILE* f = open_output(path);
    if (!f)
        return 0;
    model_write_preamble(f);
    int ok = write(f);
    // fclose runs even after a failed write, and a failing close, such as a failed final flush,
    // also makes the result 0.
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

} // namespace

int keyseq_write_keyframe(SD_Key* key, FILE* f)
{
    // A key without a scene is not written, as the reader rejects a KeyFrame without a model.
    if (!key || !f || !key->scene)
        return 0;
    std::fprintf(f, "KeyFrame {\n");
    // An empty name is left out; the reader takes Name as optional.
    if (key->name[0])
        std::fprintf(f, "Name  \"%s\"\n", key->name);
    std::fprintf(f, "Time  %s\n", decimal_float_text(key->time).text);
    if (!model_write(key->scene, f))
        return 0;
    std::fprintf(f, "}\n\n");
    return 1;
}

int keyseq_write(SD_KeySequence* seq, FILE* f)
{
    if (!seq || !f)
        return 0;
    std::fprintf(f, "\nKeySequence  \"%s\" {\n\n", seq->name);
    std::fprintf(f, "Frames %d\n", seq->frames.value);
    // Null key slots are skipped; the first key that fails stops the sequence with the output
    // partly written.
    for (int i = 0; i < seq->count; ++i)
        if (seq->keys[i] && !keyseq_write_keyframe(seq->keys[i], f))
            return 0;
    std::fprintf(f, "\n}\n\n\n\n");
    return 1;
}

int entity_write(SD_Entity* entity, FILE* f)
{
    if (!entity || !f || !entity->seq)
        return 0;
    // The sequence follows the brace directly, the form entity_read expects; entities are always
    // written with the Entity keyword.
    std::fprintf(f, "\nEntity \"%s\" {", entity->target);
    if (!keyseq_write(entity->seq, f))
        return 0;
    std::fprintf(f, "}\n\n");
    return 1;
}

int unit_write(SD_Unit* unit, FILE* f)
{
    if (!unit || !f)
        return 0;
    std::fprintf(f, "\nUnit  \"%s\" {\n\n", unit->name);
    // Keywords go out in the fixed order unit_read requires: Frames, Time, Animate_Camera, Active,
    // Delay_Disappear, Alpha_Quality, then the Entity blocks.
    std::fprintf(f, "Frames %d\n", unit->frames.value);
    std::fprintf(f, "Time   %s, %s\n", decimal_float_text(unit->start).text, decimal_float_text(unit->end).text);
    std::fprintf(f, "Animate_Camera %s\n", truth(unit->flags & SD_UNIT_ANIMATE_CAMERA));
    std::fprintf(f, "Active %s\n", truth(unit->flags & SD_UNIT_ACTIVE));
    if (unit->fader && unit->fader->hold)
        std::fprintf(f, "Delay_Disappear\n");
    if (unit->alpha_quality)
        std::fprintf(f, "Alpha_Quality %d\n", unit->alpha_quality);
    for (int i = 0; i < unit->count; ++i)
        if (unit->entities[i] && !entity_write(unit->entities[i], f))
            return 0;
    std::fprintf(f, "\n}\n\n\n\n");
    return 1;
}

int queue_write_blocks(SD_UnitList* queue, FILE* f)
{
    if (!queue || !f)
        return 0;
    std::fprintf(f, "\nQueue  \"%s\" {\n\n", queue->name);
    std::fprintf(f, "Frames %d\n", queue->frames.value);
    for (int i = 0; i < queue->count; ++i)
        if (queue->units[i] && !unit_write(queue->units[i], f))
            return 0;
    std::fprintf(f, "\n}\n\n\n\n");
    return 1;
}

int queue_write(SD_UnitList* queue, const char* path)
{
    if (!queue)
        return 0;
    return write_file(path, [&](FILE* f) { return queue_write_blocks(queue, f); });
}

int unit_save(SD_Unit* unit, const char* path)
{
    if (!unit)
        return 0;
    return write_file(path, [&](FILE* f) { return unit_write(unit, f); });
}

int keyseq_save(SD_KeySequence* seq, const char* path)
{
    if (!seq)
        return 0;
    return write_file(path, [&](FILE* f) { return keyseq_write(seq, f); });
}

// Instance states.

namespace {

SD_StructTable* working_model(SD_Entity* entity)
{
    // Any missing link from the entity to its working key's scene gives no model, and the entity
    // then gets an empty body.
    if (!entity || !entity->seq || !entity->seq->work || !entity->seq->work->scene)
        return nullptr;
    return entity->seq->work->scene->model;
}

bool take_keyword(const char* keyword, const char* expected_name)
{
    if (!next_is(keyword)) {
        Report_out("missing keyword '%s'\n", keyword);
        return false;
    }
    Text_word_get();
    // A missing or differing name fails without a message.
    const char* name = Text_string_get();
    if (!name || std::strcmp(name, expected_name) != 0)
        return false;
    // Consumes the character after the name, the '{' in files the instance writers produce.
    Text_char_get();
    return true;
}

} // namespace

int entity_write_instances(SD_Entity* entity, FILE* f)
{
    if (!entity || !f)
        return 0;
    std::fprintf(f, "\nEntity \"%s\" {", entity->target);
    std::fprintf(f, "\n");
    if (SD_StructTable* model = working_model(entity)) {
        for (int i = 0; i < model->count; ++i) {
            SD_Struct* node = model->nodes[i];
            // Only INSTANCE_TYPE nodes are written, each as a quoted name and a braced heap, in
            // model order.
            if (!node || node->type_code != INSTANCE_TYPE)
                continue;
            std::fprintf(f, "\"%s\" {", node->name);
            if (!SD_heap_write(node->heap, f))
                return 0;
            std::fprintf(f, "}\n");
        }
    }
    std::fprintf(f, "\n}\n\n");
    return 1;
}

int unit_write_instances(SD_Unit* unit, FILE* f)
{
    if (!unit || !f)
        return 0;
    std::fprintf(f, "\nUnit \"%s\" {\n\n", unit->name);
    for (int i = 0; i < unit->count; ++i)
        if (unit->entities[i] && !entity_write_instances(unit->entities[i], f))
            return 0;
    std::fprintf(f, "\n}");
    return 1;
}

int queue_write_instances(SD_UnitList* queue, FILE* f)
{
    if (!queue || !f)
        return 0;
    std::fprintf(f, "\nQueue  \"%s\" {\n\n", queue->name);
    for (int i = 0; i < queue->count; ++i)
        if (queue->units[i] && !unit_write_instances(queue->units[i], f))
            return 0;
    std::fprintf(f, "\n}\n\n\n\n");
    return 1;
}

int entity_read_instances(SD_Entity* entity)
{
    if (!entity || !take_keyword("Entity", entity->target))
        return 0;
    if (SD_StructTable* model = working_model(entity)) {
        for (int i = 0; i < model->count; ++i) {
            SD_Struct* node = model->nodes[i];
            if (!node || node->type_code != INSTANCE_TYPE)
                continue;
            // Each instance node in model order tries the next quoted string; its heap is replaced
            // only when the names match and SD_heap_read succeeds, the old one freed after the new
            // one is in hand.
            const char* name = Text_string_get();
            if (!name || std::strcmp(name, node->name) != 0)
                continue;
            Text_char_get();
            SD_Heap* heap = SD_heap_read();
            if (!heap)
                return 0;
            SD_heap_free(node->heap);
            node->heap = heap;
            // Consumes the '}' after the heap; the one at 788 consumes the entity's own closing
            // brace.
            Text_char_get();
        }
    }
    Text_char_get();
    return 1;
}

int unit_read_instances(SD_Unit* unit)
{
    if (!unit || !take_keyword("Unit", unit->name))
        return 0;
    for (int i = 0; i < unit->count; ++i)
        if (unit->entities[i] && !entity_read_instances(unit->entities[i]))
            return 0;
    Text_char_get();
    return 1;
}

int queue_read_instances(SD_UnitList* queue)
{
    if (!queue || !take_keyword("Queue", queue->name))
        return 0;
    for (int i = 0; i < queue->count; ++i)
        if (queue->units[i] && !unit_read_instances(queue->units[i]))
            return 0;
    Text_char_get();
    return 1;
}

// Curve files.

namespace {

PointList* read_curve_file(const char* path, const char* keyword)
{
    // Unlike open_input, no preamble is read: the curve keyword must be the file's first word.
    if (!Text_file_exists(path) || !Text_open(path)) {
        Report_err("can't open %s: %s !!!\n", path ? path : "(null)", File_error_text(errno));
        return nullptr;
    }
    PointList* list = nullptr;
    if (next_is(keyword)) {
        Text_word_get();
        list = Points_read(true);
    } else {
        Report_err("missing keyword  <%s> !!!\n", keyword);
    }
    // A list read while the tokenizer failed or refused input is freed, so no partial curve is
    // returned.
    if (list && (Text_failed() || Text_refused())) {
        Points_free(list);
        list = nullptr;
    }
    Text_close();
    return list;
}

int write_curve_file(const PointList* points, const char* path, const char* keyword)
{
    if (!points)
        return 0;
    FILE* f = open_output(path);
    if (!f)
        return 0;
    std::fprintf(f, "\n");
    int ok = Points_write(points, keyword, f);
    std::fprintf(f, "\n\n");
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

} // namespace

int profil_read_file(SD_Primitive* primitive, const char* path)
{
    if (!primitive)
        return 0;
    // If installing fails, the point count and buffers below are left as they were.
    if (!Points_install_with_rest(read_curve_file(path, "Profil"), &primitive->profile, &primitive->profile_rest))
        return 0;
    // The point count is set to the new profile's size before the buffers are allocated.
    primitive->points[0].value = primitive->profile->count;
    return SD_primitive_alloc_point_buffers(primitive);
}

int profil_write_file(const SD_Primitive* primitive, const char* path)
{
    return primitive ? write_curve_file(primitive->profile, path, "Profil") : 0;
}

int points_read_file(PointList** held, const char* path)
{
    if (!held)
        return 0;
    PointList* list = read_curve_file(path, "Points");
    if (!list)
        return 0;
    // The held list is freed and replaced only after the new file reads; on failure *held is
    // unchanged.
    Points_free(*held);
    *held = list;
    return 1;
}

int points_write_file(const PointList* points, const char* path)
{
    return write_curve_file(points, path, "Points");
}

// Frame preparation.

int queue_unit_frames(const SD_UnitList* queue, const SD_Unit* unit)
{
    if (!queue || !unit)
        return 0;
    // Truncates toward zero: Frames 100 with Time 0.25, 0.75 gives 100 × 0.5 = 50, while Frames 3
    // with a span of 0.3 gives 0.9 and so 0.
    return static_cast<int>(static_cast<float>(queue->frames.value) * (unit->end - unit->start));
}

int queue_check_units(SD_UnitList* queue)
{
    if (!queue)
        return 0;
    for (int i = 0; i < queue->count; ++i) {
        SD_Unit* unit = queue->units[i];
        // queue_unit_frames gives 0 for a null unit, so empty slots and units without a positive
        // count are skipped.
        const int n = queue_unit_frames(queue, unit);
        if (n > 0 && !SD_unit_prepare_sequences(unit, n)) {
            Report_out("interpolating error\n");
            return 0;
        }
    }
    return 1;
}

void queue_set_frames(SD_UnitList* queue, int frames)
{
    if (!queue)
        return;
    queue->frames.value = frames;
    for (int i = 0; i < queue->count; ++i) {
        SD_Unit* unit = queue->units[i];
        if (!unit)
            continue;
        // The unit and every entity sequence in it get the same count that queue_check_units will
        // prepare them with.
        const int n = queue_unit_frames(queue, unit);
        unit->frames.value = n;
        for (int e = 0; e < unit->count; ++e)
            if (unit->entities[e] && unit->entities[e]->seq)
                unit->entities[e]->seq->frames.value = n;
    }
}
