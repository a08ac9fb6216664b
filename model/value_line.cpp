/*
 * Reads and writes the value lines of the model text format: ranges, float and integer values,
 * triples, name lists and quoted texts, plus the Mutation part that carries a value's follower.
 * Readers take tokens from the text reader at its current position through the Text_* calls, and
 * writers print numbers through decimal_float_text. A function reference goes through one function
 * table that is created on first use and shared by every reader and writer: "NULL" means none, a
 * table name copies that entry, and any other text is parsed as a formula. Which follower fields
 * appear on a line depends on the version number read and on the extended-mutation switch, so
 * readers and writers must agree on both.
 */
#include "model/value_line.h"

#include <climits>
#include <cstring>
#include <string>

#include "model/model_format.h"
#include "model/name_list.h"
#include "model/name_table.h"
#include "report/report.h"
#include "runtime/decimal.h"
#include "runtime/formula.h"
#include "runtime/text_reader.h"

namespace {

// Filled by model_function_table on first use; model_function_table_set stores the pointer it is
// given in its place.
SD_FuncTable* g_function_table = nullptr;

// Exact float comparison: only weights equal to SD_default_weights in all three places count as
// default, and in that case the writers omit the weight.
bool weights_default(const float w[3])
{
    return w[0] == SD_default_weights[0] && w[1] == SD_default_weights[1] &&
           w[2] == SD_default_weights[2];
}

// A line's value followed by a line end, after its keyword.
template <class V, class Body>
int write_value_line(const char* keyword, const V* v, FILE* f, Body body)
{
    // A null keyword, value or file writes nothing and returns 0; otherwise the line is the
    // keyword, then the body's text, then a newline.
    if (!keyword || !v || !f)
        return 0;
    std::fprintf(f, "%s", keyword);
    body(v, f);
    std::fputc('\n', f);
    return 1;
}

// Takes an opening brace at the position; true when there was one.
bool take_open_brace()
{
    if (Text_char_peek() != '{')
        return false;
    Text_char_get();
    return true;
}

// Name of a shaping function in the table: "id" for none, "undefined" when
// the table does not hold it.
const char* function_name(SD_ShapeFn fn)
{
    // Without a table, any set function is reported as "undefined" and a null one as "id"; the
    // writers compare against these two names.
    SD_FuncTable* table = model_function_table();
    if (!table)
        return fn ? "undefined" : "id";
    return SD_functable_name(table, fn);
}

bool formula_has_text(const SF_func* f)
{
    // True only when the formula exists and its text is non-empty; the writers check this before
    // quoting a formula's text.
    return f && f->text && f->text[0];
}

bool comma_follows()
{
    return Text_char_peek() == ',';
}

// Steps over a comma when one stands at the position.
void skip_comma()
{
    if (comma_follows())
        Text_char_get();
}

// A number, after an optional comma; a trailing comma is left for the caller.
// One a float cannot hold is refused with its line: the field keeps what it
// had (keep), so that no later step computes with an infinity.
float read_number(float keep)
{
    skip_comma();
    return Text_float_finite_get(keep);
}

// The text of a function reference: a quoted string at the position.
std::string read_function_text()
{
    return std::string(Text_string_get());
}

// Parses a formula; the messages say why it failed. Null on failure.
SF_func* parse_formula(const std::string& text)
{
    SF_func* f = SF_func_new();
    if (!f) {
        Report_text(REPORT_ERR, "SF_func_new() fails !!!\n");
        return nullptr;
    }
    const char* end = nullptr;
    if (!SF_func_parse(f, text.c_str(), &end)) {
        Report_err("Parsing Function ERROR: ->%s ", end ? end : "");
        SF_func_free(f);
        return nullptr;
    }
    return f;
}

// Only Failed stops a caller; None means "NULL" was read and the value's function and formula are
// left as they were.
enum class FuncRef { None, Table, Formula, Failed };

// A formula puts the range back to its defaults, keeping what identifies it
// and its own follower and weights.
void range_reset_for_formula(Range* r)
{
    // The snapshot must be taken before SD_range_free and the memset clear every field. Afterwards
    // only the offset, kind, owner flags, the three weight triples and the settings follower come
    // back; begin_max and end_max become 1 and func_code becomes 3.
    Range keep = *r;
    SD_range_free(r);
    std::memset(r, 0, sizeof *r);
    r->begin_max = 1;
    r->end_max = 1;
    r->func_code = 3;
    r->offset = keep.offset;
    r->kind = keep.kind;
    r->owner_flags = keep.owner_flags;
    std::memcpy(r->default_weights, keep.default_weights, sizeof r->default_weights);
    std::memcpy(r->begin_weights, keep.begin_weights, sizeof r->begin_weights);
    std::memcpy(r->end_weights, keep.end_weights, sizeof r->end_weights);
    r->settings_follower = keep.settings_follower;
}

void take_entry(const SD_FuncEntry* entry, FValue* v) { SD_functable_to_fvalue(entry, v); }
void take_entry(const SD_FuncEntry* entry, Range* r) { SD_functable_to_range(entry, r); }

void prepare_for_formula(FValue* v)
{
    SF_func_free(v->formula);
    v->formula = nullptr;
}
void prepare_for_formula(Range* r) { range_reset_for_formula(r); }

// Reads the function reference at a double quote: "NULL", a table name or
// a formula.
template <class P>
FuncRef read_function(P* p)
{
    std::string text = read_function_text();
    if (text == "NULL")
        return FuncRef::None;
    SD_FuncTable* table = model_function_table();
    const SD_FuncEntry* entry = table ? SD_functable_find(table, text.c_str()) : nullptr;
    // A table name takes precedence over parsing. The old formula is freed before the entry is
    // copied, so the value never holds both.
    if (entry) {
        SF_func_free(p->formula);
        p->formula = nullptr;
        take_entry(entry, p);
        return FuncRef::Table;
    }
    // A failed parse leaves the value untouched, because prepare_for_formula runs only after the
    // parse succeeds.
    SF_func* f = parse_formula(text);
    if (!f)
        return FuncRef::Failed;
    prepare_for_formula(p);
    p->formula = f;
    p->func = SF_func_eval;
    return FuncRef::Formula;
}

void write_extended(const SD_Follower* fo, FILE* f)
{
    std::fprintf(f, ", %s, %s, %s, %s, %d ", decimal_float_text(fo->offset).text, decimal_float_text(fo->length).text,
                 decimal_float_text(fo->progress).text, decimal_float_text(fo->spare).text, fo->direction);
}

void read_extended(SD_Follower* fo)
{
    fo->offset = read_number(fo->offset);
    fo->length = read_number(fo->length);
    fo->progress = read_number(fo->progress);
    fo->spare = read_number(fo->spare);
    fo->direction = static_cast<int16_t>(model_int_from_float(read_number(fo->direction)));
}

// Reads the rest of a float value after an opening brace was (or was not)
// consumed; `closing` says whether the closing brace is required here.
int read_fvalue_rest(FValue* v, bool closing)
{
    // The number is read first but stored only after the function reference, so a failed reference
    // returns 0 with v->value still holding its old value.
    float value = Text_float_finite_get(v->value);
    if (Text_char_peek() == '"' && read_function(v) == FuncRef::Failed)
        return 0;
    v->value = value;
    // Min and max come only as a pair after a comma, and the weight only after one more comma. For
    // example, "{ 5, 0, 10 }" sets value 5, min 0 and max 10 and keeps the weight.
    if (comma_follows()) {
        v->min = read_number(v->min);
        v->max = read_number(v->max);
        if (comma_follows())
            v->weights[0] = read_number(v->weights[0]);
    }
    SD_fvalue_normalise(v);
    model_read_mutation(&v->follower);
    if (closing) {
        // When a closing brace is required but missing, 0 is returned even though the fields read
        // so far have already been stored.
        if (Text_char_peek() != '}')
            return 0;
        Text_char_get();
    }
    return 1;
}

} // namespace

int32_t model_int_from_float(double x)
{
    // NaN fails x == x and gives 0. Values outside int32 clamp, so 3e9 gives INT_MAX. Other values
    // truncate toward zero, so -2.7 gives -2.
    if (!(x == x))
        return 0;
    if (x >= 2147483647.0)
        return INT_MAX;
    if (x <= -2147483648.0)
        return INT_MIN;
    return static_cast<int32_t>(x);
}

SD_FuncTable* model_function_table()
{
    // When creation returns null, null is passed on and the next call tries again.
    if (!g_function_table)
        g_function_table = SD_functable_create();
    return g_function_table;
}

void model_function_table_set(SD_FuncTable* table)
{
    g_function_table = table;
}

// ---- Mutation part -----------------------------------------------------------

int model_write_mutation(const SD_Follower* fo, FILE* f)
{
    // The six base numbers are always written in this order; the extended switch appends five more
    // after them.
    if (!fo || !f)
        return 0;
    std::fprintf(f, " Mutation %s, %s, %s, %s, %s, %s ", decimal_float_text(fo->nominal_speed).text,
                 decimal_float_text(fo->random).text, decimal_float_text(fo->accel).text,
                 decimal_float_text(fo->home).text, decimal_float_text(fo->stored_offset).text,
                 decimal_float_text(fo->goal_speed).text);
    if (model_extended_mutation)
        write_extended(fo, f);
    return 1;
}

int model_write_follower(const SD_Follower* fo, FILE* f)
{
    // A follower with zero nominal speed writes no Mutation part at all, and a later read then
    // leaves that follower as it was.
    if (!fo || fo->nominal_speed == 0)
        return 0;
    return model_write_mutation(fo, f);
}

int model_read_mutation(SD_Follower* fo)
{
    // The word is only peeked, so when it is absent nothing is consumed and 0 is returned.
    if (std::strcmp(Text_word_peek(), "Mutation") != 0)
        return 0;
    Text_word_get();
    // Speed and base are set from the nominal speed and home that were read, so the follower
    // restarts at these values.
    float speed = read_number(fo->nominal_speed);
    fo->nominal_speed = speed;
    fo->speed = speed;
    fo->random = read_number(fo->random);
    fo->accel = read_number(fo->accel);
    float home = read_number(fo->home);
    fo->home = home;
    fo->base = home;
    // Version 91 adds the stored offset, and versions above 91 add the goal speed only when a
    // comma follows. For example, a version 90 file gives four numbers here, while the writer
    // always prints six.
    if (model_read_version_number >= 91) {
        fo->stored_offset = read_number(fo->stored_offset);
        if (model_read_version_number > 91 && comma_follows())
            fo->goal_speed = read_number(fo->goal_speed);
    }
    if (model_extended_mutation)
        read_extended(fo);
    return 1;
}

// ---- Range line --------------------------------------------------------------

int model_write_parameter(const char* keyword, const Range* r, FILE* f)
{
    if (!keyword || !r || !f)
        return 0;
    // The layout is: keyword, begin, end, function, begin_min, begin_max, an optional weight, then
    // an optional Mutation part followed by the end follower's home and stored offset.
    std::fprintf(f, "%s ", keyword);
    std::fprintf(f, " %s, %s", decimal_float_text(r->begin).text, decimal_float_text(r->end).text);
    const char* name = function_name(r->func);
    // A table name, including "id", is quoted; otherwise the formula text is quoted when there is
    // any; otherwise NULL is written.
    if (std::strcmp(name, "undefined") != 0)
        std::fprintf(f, ",\"%s\"", name);
    else if (formula_has_text(r->formula))
        std::fprintf(f, ", \"%s\"", r->formula->text);
    else
        std::fputs(", NULL", f);
    std::fprintf(f, ", %s, %s", decimal_float_text(r->begin_min).text, decimal_float_text(r->begin_max).text);
    if (!weights_default(r->default_weights))
        std::fprintf(f, ", %s", decimal_float_text(r->default_weights[0]).text);
    // The settings follower holds every Mutation value a read gives the
    // range (the begin follower lacks acceleration and goal speed).
    if (r->begin_follower.nominal_speed != 0 || r->settings_follower.nominal_speed != 0) {
        model_write_mutation(&r->settings_follower, f);
        std::fprintf(f, ", %s", decimal_float_text(r->end_follower.home).text);
        std::fprintf(f, ", %s", decimal_float_text(r->end_follower.stored_offset).text);
        if (model_extended_mutation)
            write_extended(&r->end_follower, f);
    }
    std::fputc('\n', f);
    return 1;
}

int model_read_parameter(Range* r)
{
    if (!r)
        return 0;
    // Begin and end are held back and stored only after the function reference, because reading a
    // formula resets the range and would wipe them.
    float begin = read_number(r->begin);
    float end = read_number(r->end);
    bool comma = false;
    // The comma after end is consumed here. Without a function, it alone decides whether min and
    // max follow.
    if (comma_follows()) {
        Text_char_get();
        comma = true;
    }
    bool function = false;
    if (Text_char_peek() == '"') {
        if (read_function(r) == FuncRef::Failed)
            return 0;
        function = true;
    } else if (comma && std::strcmp(Text_word_peek(), "NULL") == 0) {
        // Written for a function that is neither in the table nor a formula.
        Text_word_get();
        function = true;
    }
    // After a function, one more comma is needed before min and max.
    if (function) {
        comma = comma_follows();
        if (comma)
            Text_char_get();
    }
    if (comma) {
        // Min and max set both the begin and end bounds, and the weight sets the first place of
        // all three weight triples.
        float min = Text_float_finite_get(r->begin_min);
        float max = read_number(r->begin_max);
        r->begin_min = r->end_min = min;
        r->begin_max = r->end_max = max;
        if (comma_follows()) {
            float w = read_number(r->default_weights[0]);
            r->default_weights[0] = r->begin_weights[0] = r->end_weights[0] = w;
        }
    }
    r->begin = begin;
    r->end = end;
    SD_range_normalise(r);

    SD_Follower* s = &r->settings_follower;
    // A line without a Mutation part returns 1 and leaves the begin and end followers unchanged.
    if (!model_read_mutation(s))
        return 1;
    SD_Follower* b = &r->begin_follower;
    SD_Follower* e = &r->end_follower;
    // Both followers share the base values of the settings follower. Only the begin follower takes
    // its extended fields; the end follower reads its own home, stored offset and extended values
    // from the numbers that follow.
    for (SD_Follower* x : {b, e}) {
        x->nominal_speed = s->nominal_speed;
        x->speed = s->speed;
        x->home = s->home;
        x->base = s->base;
        x->stored_offset = s->stored_offset;
        x->random = s->random;
    }
    b->offset = s->offset;
    b->length = s->length;
    b->progress = s->progress;
    b->spare = s->spare;
    b->direction = s->direction;
    if (comma_follows()) {
        float home = read_number(e->home);
        e->home = home;
        e->base = home;
    }
    // This uses the same version gate as the stored offset in model_read_mutation.
    if (model_read_version_number >= 91 && comma_follows()) {
        e->stored_offset = read_number(e->stored_offset);
        // The extended values follow only when they were written.
        if (model_extended_mutation || comma_follows())
            read_extended(e);
    }
    return 1;
}

// ---- float value -------------------------------------------------------------

int model_write_fvalue_body(const FValue* v, FILE* f)
{
    if (!v || !f)
        return 0;
    // The layout is "{ value "func", min, max[, weight] [Mutation ...]}", with no comma before the
    // function. "id" and undefined functions without formula text write nothing there.
    std::fprintf(f, " { %s", decimal_float_text(v->value).text);
    const char* name = function_name(v->func);
    if (std::strcmp(name, "id") != 0 && std::strcmp(name, "undefined") != 0)
        std::fprintf(f, " \"%s\"", name);
    else if (formula_has_text(v->formula))
        std::fprintf(f, " \"%s\"", v->formula->text);
    std::fprintf(f, ", %s, %s ", decimal_float_text(v->min).text, decimal_float_text(v->max).text);
    if (!weights_default(v->weights))
        std::fprintf(f, ", %s ", decimal_float_text(v->weights[0]).text);
    model_write_follower(&v->follower, f);
    std::fputc('}', f);
    return 1;
}

int model_write_fvalue(const char* keyword, const FValue* v, FILE* f)
{
    return write_value_line(keyword, v, f, model_write_fvalue_body);
}

int model_read_fvalue(FValue* v)
{
    if (!v)
        return 0;
    // The brace is optional, and the closing brace is required only when an opening brace was
    // taken.
    bool brace = take_open_brace();
    return read_fvalue_rest(v, brace);
}

// ---- integer value -----------------------------------------------------------

int model_write_ivalue_body(const IValue* v, FILE* f)
{
    if (!v || !f)
        return 0;
    // Integers are printed with %d, and the weight only when it differs from the default.
    if (weights_default(v->weights))
        std::fprintf(f, " { %d, %d, %d ", v->value, v->min, v->max);
    else
        std::fprintf(f, " { %d, %d, %d, %s ", v->value, v->min, v->max, decimal_float_text(v->weights[0]).text);
    model_write_follower(&v->follower, f);
    std::fputc('}', f);
    return 1;
}

int model_write_ivalue(const char* keyword, const IValue* v, FILE* f)
{
    return write_value_line(keyword, v, f, model_write_ivalue_body);
}

int model_read_ivalue(IValue* v)
{
    if (!v)
        return 0;
    bool brace = take_open_brace();
    // Each integer passes through a float and model_int_from_float, which clamps and truncates, so
    // 2.9 in the text stores 2.
    v->value = model_int_from_float(Text_float_finite_get(static_cast<float>(v->value)));
    if (comma_follows()) {
        v->min = model_int_from_float(read_number(static_cast<float>(v->min)));
        v->max = model_int_from_float(read_number(static_cast<float>(v->max)));
        if (comma_follows())
            v->weights[0] = read_number(v->weights[0]);
    }
    SD_ivalue_normalise(v);
    model_read_mutation(&v->follower);
    // Only a brace this line opened is closed here: a bare value must not
    // take the brace that ends the enclosing block.
    if (brace && Text_char_peek() == '}')
        Text_char_get();
    return 1;
}

// ---- triples -----------------------------------------------------------------

int model_write_fvec3(const char* keyword, const SD_FVec3* v, FILE* f)
{
    if (!keyword || !v || !f)
        return 0;
    // The three bodies each carry their own braces and are separated by ", ", matching the braced
    // form of model_read_fvec3.
    std::fprintf(f, "%s   ", keyword);
    model_write_fvalue_body(&v->x, f);
    std::fputs(", ", f);
    model_write_fvalue_body(&v->y, f);
    std::fputs(", ", f);
    model_write_fvalue_body(&v->z, f);
    std::fputc('\n', f);
    return 1;
}

int model_read_fvec3(SD_FVec3* v)
{
    if (!v)
        return 0;
    // Braced form: after the first '{', each body is read without its closing brace. Between
    // bodies the "}", "," and "{" are each taken only when present, and the final '}' is taken
    // after the loop.
    if (take_open_brace()) {
        FValue* members[3] = {&v->x, &v->y, &v->z};
        for (int i = 0; i < 3; i++) {
            if (i > 0) {
                // Between the bodies: "}", "," and "{".
                for (char c : {'}', ',', '{'})
                    if (Text_char_peek() == c)
                        Text_char_get();
            }
            read_fvalue_rest(members[i], false);
        }
        if (Text_char_peek() == '}')
            Text_char_get();
        return 1;
    }
    // Bare form: three plain numbers with optional commas, which set only the values.
    v->x.value = read_number(v->x.value);
    v->y.value = read_number(v->y.value);
    v->z.value = read_number(v->z.value);
    SD_fvalue_normalise(&v->x);
    SD_fvalue_normalise(&v->y);
    SD_fvalue_normalise(&v->z);
    return 1;
}

// v must point to at least two consecutive SD_FVec3. The triple that was read into v[0] is copied
// into v[1], which keeps its own offset and owner flags.
int model_read_fvec3_saved(SD_FVec3* v)
{
    if (!v)
        return 0;
    int ok = model_read_fvec3(v);
    FValue* from[3] = {&v->x, &v->y, &v->z};
    FValue* to[3] = {&v[1].x, &v[1].y, &v[1].z};
    for (int i = 0; i < 3; i++) {
        // The saved copy keeps its own place in the owner.
        int32_t offset = to[i]->offset;
        int16_t flags = to[i]->owner_flags;
        SD_fvalue_copy(to[i], from[i]);
        to[i]->offset = offset;
        to[i]->owner_flags = flags;
    }
    return ok;
}

// ---- name lists --------------------------------------------------------------

int model_write_namelist(SD_NameList* list, const char* keyword, FILE* f)
{
    // Returns 1 in every case. Nothing is written for null input, when name lists are switched
    // off, or when the list is empty.
    if (!list || !keyword || !f)
        return 1;
    if (!model_namelists_enabled || !SD_namelist_first(list))
        return 1;
    std::fprintf(f, "%s {\n", keyword);
    for (const char* n = SD_namelist_first(list); n; n = SD_namelist_next(list))
        std::fprintf(f, "  \"%s\"\n", n);
    std::fputs("}\n\n", f);
    return 1;
}

SD_NameList* model_read_namelist(std::vector<int>* lines)
{
    SD_NameList* list = SD_namelist_new();
    if (!list)
        return nullptr;
    if (Text_char_peek() != '{') {
        Report_out("Line %d: missing '{' !!!\n", Text_line_number());
        SD_namelist_free(list);
        return nullptr;
    }
    Text_char_get();
    // Quoted names are read until any other character appears. "Camera" and "Kamera" are dropped
    // without a line entry, so lines holds the line numbers of the kept names in list order.
    while (!Text_eof() && Text_char_peek() == '"') {
        const int line = Text_line_number();
        std::string name = Text_string_get();
        if (name != "Camera" && name != "Kamera") {
            if (lines)
                lines->push_back(line);
            // An overlong name is refused: the list fails rather than cut it.
            SD_NameEntry* entry = SD_nameentry_new(name.c_str());
            if (!entry || !SD_namelist_append(list, entry)) {
                SD_nameentry_free(entry);
                SD_namelist_free(list);
                return nullptr;
            }
        }
        // The commas between names are optional.
        skip_comma();
    }
    // Anything other than '}' after the names fails the whole list, frees it, and reports the rest
    // of the text and the line.
    if (Text_char_peek() != '}') {
        const char* rest = Text_position();
        Report_out("%s\n", rest ? rest : "");
        Report_out("Line %d: missing '}' !!!\n", Text_line_number());
        SD_namelist_free(list);
        return nullptr;
    }
    Text_char_get();
    return list;
}

// ---- quoted texts ------------------------------------------------------------

void model_write_escaped(FILE* f, const char* text)
{
    if (!f || !text)
        return;
    for (const char* p = text; *p; p++) {
        switch (*p) {
        // A newline is written as the two characters backslash and n, followed by a backslash and
        // a real line end.
        case '"': std::fputs("\\\"", f); break;
        case '\\': std::fputs("\\\\", f); break;
        case '\n': std::fputs("\\n\\\n", f); break;
        default: std::fputc(*p, f); break;
        }
    }
}

// Works in place: each step writes one character for one or two read, so the write position never
// passes the read position. Other backslashes stay as they are, so a backslash followed by t is
// kept unchanged.
void model_unescape(char* text)
{
    if (!text)
        return;
    char* out = text;
    for (const char* p = text; *p; p++) {
        if (*p == '\\' && (p[1] == '"' || p[1] == '\\')) {
            *out++ = *++p;
        } else if (*p == '\\' && p[1] == 'n') {
            *out++ = '\n';
            p++;
        } else {
            *out++ = *p;
        }
    }
    *out = '\0';
}
