#pragma once
// Every line of a fuzz input as a text typed into a range editor's formula
// dialog, applied to a range whose values lie outside their bounds. A text
// that applies leaves a table function (no formula) or a formula of its own
// whose text is the text typed, shown back as the function's name, and both
// values inside their bounds; one that does not leaves the function as it
// was and says where parsing stopped. The record's formula is its own: it
// still evaluates after every formula that was parsed for it is gone.
// Returns false when one of these breaks (the fuzzer traps on it, the
// corpus test fails).
#include "editors/range_function.h"
#include "fuzz/fuzz_lines.h"
#include "model/name_table.h"
#include "model/param.h"
#include "model/value_line.h"
#include "runtime/formula.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace range_function_fuzz {

inline bool inside(const Range& r)
{
    return r.begin >= r.begin_min && r.begin <= r.begin_max && r.end >= r.end_min && r.end <= r.end_max;
}

inline bool check(Range& r, const std::string& typed)
{
    RangeFunctionClamped function(&r);
    const SD_ShapeFn evaluator = r.func;
    const SF_func* formula = r.formula;
    const int16_t mode = r.func_code;
    const std::string text(typed.c_str());
    const std::string message = function.setCustomFunction(typed);
    if (!message.empty()) {
        // "Parsing ERROR: " + before + "???" + after + " ", before + after = text
        const std::string head = "Parsing ERROR: ";
        if (message.compare(0, head.size(), head) != 0 || message.back() != ' ')
            return false;
        const std::string middle = message.substr(head.size(), message.size() - head.size() - 1);
        bool split = false;
        for (size_t at = middle.find("???"); at != std::string::npos; at = middle.find("???", at + 1))
            split = split || middle.substr(0, at) + middle.substr(at + 3) == text;
        return split && r.func == evaluator && r.formula == formula && r.func_code == mode;
    }
    if (!inside(r))
        return false;
    if (r.formula) {
        if (r.func != SF_func_eval || r.func_code != 2 || !r.formula->text || text != r.formula->text)
            return false;
        SF_func_eval(0.5, r.formula); // the record's own copy
        return function.functionName() == text;
    }
    const SD_FuncEntry* entry = SD_functable_find(model_function_table(), text.c_str());
    return entry && r.func == entry->function && r.func_code == entry->code;
}

inline bool run_one(const uint8_t* data, size_t size)
{
    Range r = SD_range_default(-5.0f, 5.0f, 0.0f, 1.0f);
    SD_range_init(&r, &r, 0);
    const bool good = fuzz_lines::each_line(std::string(reinterpret_cast<const char*>(data), size),
                                            [&](const std::string& line) {
                                                // Outside the bounds again for every line.
                                                r.begin = -5.0f;
                                                r.end = 5.0f;
                                                return check(r, line);
                                            });
    SD_range_free(&r);
    return good;
}

} // namespace range_function_fuzz
