/*
 * Reads, names and applies the shaping function of a parameter record through pointers to its
 * formula, evaluator and mode fields. CustomText classifies a user text: it tries an exact table
 * lookup first, then parses a formula. setCustomFunction and accepts both use it. apply replaces
 * the record's function, and the clamped subclass then pulls the Range's begin and end back inside
 * their bounds.
 */
#include "editors/range_function.h"

#include "model/value_line.h"
#include "report/report.h"
#include "runtime/formula.h"

#include <cstring>

namespace {

// What a parsed formula applies: the formula evaluator and mode word 2.
const SD_FuncEntry kFormulaEntry = {0, -10, 10, SF_func_eval, "symbolic", 2};

const SD_FuncTable* table()
{
    return model_function_table();
}

// What a custom text names: a table entry, or else a formula that parses
// whole (owned by the reader); with neither, where the parse stopped.
struct CustomText {
    const SD_FuncEntry* entry = nullptr;
    SF_func* formula = nullptr;
    const char* end = nullptr;
    bool no_memory = false;

    explicit CustomText(const char* text)
    {
        // A table name is found before any parse, so a name never reaches the parser.
        if ((entry = SD_functable_find(table(), text)))
            return;
        if (!(formula = SF_func_new())) {
            no_memory = true;
            return;
        }
        // A failed parse frees the formula and leaves end at the stop point, which
        // setCustomFunction uses for its message.
        if (!SF_func_parse(formula, text, &end)) {
            SF_func_free(formula);
            formula = nullptr;
        }
    }
    ~CustomText() { SF_func_free(formula); }
    CustomText(const CustomText&) = delete;
    CustomText& operator=(const CustomText&) = delete;
    bool names() const { return entry || formula; }
};

} // namespace

RangeFunction::RangeFunction(SF_func** formula, SD_ShapeFn* evaluator, int16_t* mode)
    : formula_(formula), evaluator_(evaluator), mode_(mode)
{
    // Only touches the table, so it exists before the first lookup.
    table();
}

int RangeFunction::count()
{
    const SD_FuncTable* t = table();
    return t ? t->count : 0;
}

const char* RangeFunction::name(int index)
{
    const SD_FuncTable* t = table();
    if (!t || index < 0 || index >= t->count || !t->items[index])
        return nullptr;
    return t->items[index]->name;
}

std::string RangeFunction::functionName() const
{
    const char* known = SD_functable_name(table(), *evaluator_);
    // A table evaluator reports its table name. Otherwise a non-empty formula text is the name.
    if (std::strcmp(known, "undefined") != 0)
        return known;
    const SF_func* f = *formula_;
    if (f && f->text && f->text[0])
        return f->text;
    return "NULL";
}

void RangeFunction::apply(const SD_FuncEntry& entry, const SF_func* formula)
{
    // The old formula goes first and the field is reset, so a table entry leaves the record with
    // no formula.
    SF_func_free(*formula_);
    *formula_ = nullptr;
    *evaluator_ = entry.function;
    if (formula)
        *formula_ = SF_func_copy(formula);
    *mode_ = entry.code;
}

bool RangeFunction::accepts(const std::string& given)
{
    return CustomText(given.c_str()).names();
}

std::string RangeFunction::setCustomFunction(const std::string& given)
{
    // The text as a C string sees it: up to an embedded NUL.
    const std::string text(given.c_str());
    const CustomText custom(text.c_str());
    if (custom.entry) {
        apply(*custom.entry);
        return std::string();
    }
    if (custom.no_memory) {
        Report_out("SF_func_new() fails !!!\n");
        return std::string();
    }
    if (custom.formula) {
        apply(kFormulaEntry, custom.formula);
        return std::string();
    }
    size_t stop = text.size();
    if (custom.end && custom.end >= text.c_str() && custom.end <= text.c_str() + text.size())
        stop = static_cast<size_t>(custom.end - text.c_str());
    return "Parsing ERROR: " + text.substr(0, stop) + "???" + text.substr(stop) + " ";
}

RangeFunctionClamped::RangeFunctionClamped(Range* range)
    : RangeFunction(&range->formula, &range->func, &range->func_code), range_(range)
{
}

void RangeFunctionClamped::apply(const SD_FuncEntry& entry, const SF_func* formula)
{
    RangeFunction::apply(entry, formula);
    // Begin is clamped by the begin bounds and end by the end bounds. Example: begin 12 with
    // begin_max 10 becomes 10. SD_range_set then writes both values at once.
    float begin = range_->begin;
    if (begin < range_->begin_min)
        begin = range_->begin_min;
    if (begin > range_->begin_max)
        begin = range_->begin_max;
    float end = range_->end;
    if (end < range_->end_min)
        end = range_->end_min;
    if (end > range_->end_max)
        end = range_->end_max;
    SD_range_set(range_, begin, end);
}
