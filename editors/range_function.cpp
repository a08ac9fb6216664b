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

} // namespace

RangeFunction::RangeFunction(SF_func** formula, SD_ShapeFn* evaluator, int16_t* mode)
    : formula_(formula), evaluator_(evaluator), mode_(mode)
{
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
    if (std::strcmp(known, "undefined") != 0)
        return known;
    const SF_func* f = *formula_;
    if (f && f->text && f->text[0])
        return f->text;
    return "NULL";
}

void RangeFunction::apply(const SD_FuncEntry& entry, const SF_func* formula)
{
    SF_func_free(*formula_);
    *formula_ = nullptr;
    *evaluator_ = entry.function;
    if (formula)
        *formula_ = SF_func_copy(formula);
    *mode_ = entry.code;
}

bool RangeFunction::accepts(const std::string& given)
{
    const std::string text(given.c_str());
    if (SD_functable_find(table(), text.c_str()))
        return true;
    SF_func* f = SF_func_new();
    if (!f)
        return false;
    const char* end = nullptr;
    const bool parsed = SF_func_parse(f, text.c_str(), &end) != 0;
    SF_func_free(f);
    return parsed;
}

std::string RangeFunction::setCustomFunction(const std::string& given)
{
    // The text as a C string sees it: up to an embedded NUL.
    const std::string text(given.c_str());
    if (const SD_FuncEntry* entry = SD_functable_find(table(), text.c_str())) {
        apply(*entry);
        return std::string();
    }
    SF_func* f = SF_func_new();
    if (!f) {
        Report_out("SF_func_new() fails !!!\n");
        return std::string();
    }
    const char* end = nullptr;
    if (SF_func_parse(f, text.c_str(), &end)) {
        apply(kFormulaEntry, f);
        SF_func_free(f);
        return std::string();
    }
    SF_func_free(f);
    size_t stop = text.size();
    if (end && end >= text.c_str() && end <= text.c_str() + text.size())
        stop = static_cast<size_t>(end - text.c_str());
    return "Parsing ERROR: " + text.substr(0, stop) + "???" + text.substr(stop) + " ";
}

RangeFunctionClamped::RangeFunctionClamped(Range* range)
    : RangeFunction(&range->formula, &range->func, &range->func_code), range_(range)
{
}

void RangeFunctionClamped::apply(const SD_FuncEntry& entry, const SF_func* formula)
{
    RangeFunction::apply(entry, formula);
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
