#pragma once
// The installation's text files are written with '.' decimals whatever
// locale the program runs in: while a CNumericScope lives, this thread
// formats numbers in the "C" locale. (Reading is locale-blind already.)
#include <clocale>
#include <locale.h>

class CNumericScope {
public:
    CNumericScope()
    {
        static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
        if (c_locale)
            saved_ = uselocale(c_locale);
    }
    ~CNumericScope()
    {
        if (saved_)
            uselocale(saved_);
    }
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

private:
    locale_t saved_ = static_cast<locale_t>(0);
};
