#pragma once
// RangeFunction: the link between a range editor and the shaping function
// of a parameter record: its formula (owned by the record), evaluator and
// mode word. A function is a built-in entry of the function table (by name:
// "sin", "ceil", "id", ...) or a formula of x typed by the user.
//
// Applying a table entry frees the record's formula and takes the entry's
// evaluator and mode word (no formula). A formula that parses goes into the
// record as a copy of its own, with the formula evaluator and mode word 2;
// the caller's formula stays the caller's. RangeFunctionClamped also clamps
// the Range's begin and end into their bounds after every apply and moves
// its followers there.
//
// The function table is the model files' own (model_function_table), made
// on first use and never freed; a name found there means the same function
// in the editor and in a file.
#include "model/name_table.h"
#include "model/param.h"

#include <string>

struct SF_func;

class RangeFunction {
public:
    // The three fields of a record's function block.
    RangeFunction(SF_func** formula, SD_ShapeFn* evaluator, int16_t* mode);
    virtual ~RangeFunction() = default;
    RangeFunction(const RangeFunction&) = delete;
    RangeFunction& operator=(const RangeFunction&) = delete;

    // The table's entry count, and the name of entry `index`; null outside.
    static int count();
    static const char* name(int index);

    // The first table name of the record's evaluator ("id" for none); for
    // an evaluator the table lacks, the formula's own text, else "NULL".
    std::string functionName() const;

    // Takes the entry's evaluator and mode word, and a copy of formula
    // (null: none) in place of the record's formula.
    virtual void apply(const SD_FuncEntry& entry, const SF_func* formula = nullptr);

    // A table name (exact, "PHI" read as "phi") applies that entry; any other
    // text is parsed as a formula of x and applied when the whole text
    // parses. Returns "" when applied; for a text that does not parse the
    // record stays as it was and the message is "Parsing ERROR: " + the text
    // before where parsing stopped + "???" + the rest + " ".
    std::string setCustomFunction(const std::string& text);
    // setCustomFunction would apply the text: a table name, or a formula
    // that parses whole.
    static bool accepts(const std::string& text);

protected:
    SF_func** formula_;
    SD_ShapeFn* evaluator_;
    int16_t* mode_;
};

class RangeFunctionClamped : public RangeFunction {
public:
    explicit RangeFunctionClamped(Range* range);
    void apply(const SD_FuncEntry& entry, const SF_func* formula = nullptr) override;

private:
    Range* range_;
};
