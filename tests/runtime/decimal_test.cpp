// Every number the tokenizer meets in its tests and its fuzz corpus, read by
// the decimal reader and by the C library's strtod: the same bits.
#include "runtime/decimal.h"
#include "runtime/text_reader.h"

#include "tests/support/decimal_comma.h"
#include "tests/support/fuzz_corpus.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <locale.h>
#include <string>
#include <vector>

namespace {

double strtod_c(const std::string& text)
{
    static locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    return strtod_l(text.c_str(), nullptr, c_locale);
}

bool same_bits(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Reads the span that starts at every position of text (a sign included,
// as the tokenizer passes it after a first sign); returns the count of
// spans with a digit.
int compare_every_span(const std::string& text)
{
    int numbers = 0;
    const char* s = text.c_str();
    for (size_t i = 0; i < text.size(); ++i) {
        const char* start = s + i;
        const char* end = decimal_span_end(*start == '+' || *start == '-' ? start + 1 : start);
        if (end == start)
            continue;
        std::string span(start, end);
        double expected = strtod_c(span);
        double got = decimal_value(start, end);
        if (!same_bits(got, expected))
            ADD_FAILURE() << "'" << span << "': " << got << " instead of " << expected;
        if (span.find_first_of("0123456789") != std::string::npos)
            ++numbers;
    }
    return numbers;
}

std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Decimal, NumbersOfTheTokenizerTestsReadAsStrtodReadsThem)
{
    std::string text = file_text(sylvo_test::source_path("tests/runtime/text_reader_test.cpp"));
    ASSERT_FALSE(text.empty());
    EXPECT_GT(compare_every_span(text), 100);
}

TEST(Decimal, NumbersOfTheTokenizerCorpusReadAsStrtodReadsThem)
{
    int numbers = 0;
    int replayed = sylvo_test::replay_corpus("text_reader", [&](const uint8_t* data, size_t size) {
        std::string text(reinterpret_cast<const char*>(data), size);
        text.resize(std::strlen(text.c_str()));
        numbers += compare_every_span(text);
    });
    EXPECT_GT(replayed, 0);
    EXPECT_GT(numbers, 0);
}

// The forms at the edges: no digits, a second sign, bare exponents, the
// limits of the range, halfway cases and very long digit strings.
TEST(Decimal, EdgeFormsReadAsStrtodReadsThem)
{
    const std::string cases[] = {
        ".", "1.", ".5", "1e", "1e+", "1E-", "e5", ".e1", "1.e5", "+2.5", "-2.5", "+-1", "-0", "0.0",
        "00001.2500", "1e308", "1.7976931348623157e308", "1.7976931348623159e308", "1e309", "1e400",
        "4.9406564584124654e-324", "2.4703282292062327e-324", "2.4703282292062328e-324", "1e-320",
        "2.2250738585072011e-308", "1e-400", "9007199254740993", "9007199254740995",
        "0.1", "0.30000000000000004", "3.4028235677973366e38", "123456789012345678901234567890e-10",
        std::string(800, '9'), "0." + std::string(400, '0') + "1", "1" + std::string(30, '0') + "e-30",
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(c);
        const char* end = decimal_span_end(c[0] == '+' || c[0] == '-' ? c.c_str() + 1 : c.c_str());
        std::string span(c.c_str(), end);
        EXPECT_TRUE(same_bits(decimal_value(c.c_str(), end), strtod_c(span)));
    }
}

// Through the tokenizer: a float is the library's double, signed, narrowed.
TEST(Decimal, TokenizerFloatsAreTheLibraryValueNarrowed)
{
    const char* const numbers[] = {"0.1", "-0.1", "1e-3", "2.5E+2", "16777217", "3.4028236e38",
                                   "1e-46", ".75", "5.", "-7e2", "0.333333333333333333333"};
    std::string text;
    for (const char* n : numbers)
        text += std::string(n) + " ";
    text += "\n\n";
    ASSERT_EQ(Text_string_open(text.c_str()), 1);
    for (const char* n : numbers) {
        SCOPED_TRACE(n);
        float expected = static_cast<float>(strtod_c(n));
        float got = Text_float_get();
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << got << " instead of " << expected;
    }
    Text_string_close();
}

// Digits of the mantissa without the zeros that only place the point.
size_t significant_digits(const std::string& text)
{
    std::string digits;
    for (char c : text.substr(0, text.find('e')))
        if (c >= '0' && c <= '9')
            digits += c;
    digits.erase(0, digits.find_first_not_of('0'));
    digits.erase(digits.find_last_not_of('0') + 1);
    return digits.size();
}

// What a writer gives a float: the old six digits where they read back,
// else the shortest text that does.
TEST(Decimal, FloatTextIsShortAndReadsBack)
{
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0.1f, "0.1"},
        {1.5f, "1.5"},
        {-2.25f, "-2.25"},
        {1000000.0f, "1e+06"},
        {0.0f, "0"},
        {-0.0f, "-0"},
        {0.1234567f, "0.1234567"},
        {1e-7f, "1e-07"},
        {3.4e38f, "3.4e+38"},
        {16777216.0f, "16777216"},
        {1.0f / 3.0f, "0.33333334"},
        {0.123457f, "0.123457"},
        {-123456.7f, "-123456.7"},
        {1.4e-45f, "1.4013e-45"},
        {3.4028235e38f, "3.4028235e+38"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(decimal_float_text(c.value).text, c.text);
    }
    // The infinities and NaN keep what "%g" makes of them.
    EXPECT_STREQ(decimal_float_text(INFINITY).text, "inf");
    EXPECT_STREQ(decimal_float_text(-INFINITY).text, "-inf");
}

// Floats of every size, read back by the tokenizer as the model reader
// does: the same bits, and never more than nine digits.
TEST(Decimal, FloatTextOfAnyFloatReadsBackBitIdentical)
{
    uint32_t state = 12345;
    std::string text;
    std::vector<float> values;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1664525u + 1013904223u;
        uint32_t bits = state;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (!std::isfinite(f))
            continue;
        values.push_back(f);
        const std::string t = decimal_float_text(f).text;
        if (significant_digits(t) > 9)
            ADD_FAILURE() << t;
        text += t + "\n";
    }
    text += "\n\n";
    ASSERT_EQ(Text_string_open(text.c_str()), 1);
    for (float f : values) {
        const float back = Text_float_get();
        if (std::memcmp(&back, &f, sizeof f) != 0) {
            ADD_FAILURE() << decimal_float_text(f).text << " reads back as " << back;
            break;
        }
    }
    Text_string_close();
}

// A value read from a text of six digits or fewer is written as "%g" wrote
// it: files that held such values come out byte-identical.
TEST(Decimal, FloatTextOfSixDigitsIsThePrintfText)
{
    uint32_t state = 777;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1664525u + 1013904223u;
        const int digits = 1 + static_cast<int>(state % 6);
        const int exponent = static_cast<int>((state >> 8) % 77) - 38;
        char text[40];
        std::snprintf(text, sizeof text, "%.*e", digits - 1, (state >> 3) % 1000003 / 1000003.0 * 9 + 1);
        std::string written = std::string(text, std::strchr(text, 'e')) + "e" + std::to_string(exponent);
        const float f = static_cast<float>(decimal_value(written.c_str(), written.c_str() + written.size()));
        if (!std::isnormal(f))
            continue;
        char expected[40];
        std::snprintf(expected, sizeof expected, "%g", static_cast<double>(f));
        if (std::strcmp(decimal_float_text(f).text, expected) != 0) {
            ADD_FAILURE() << written << ": " << decimal_float_text(f).text << " instead of " << expected;
            break;
        }
    }
}

// A user's locale with a decimal comma changes no text a writer gives.
TEST(Decimal, FloatTextKeepsItsPointInAnyLocale)
{
    std::string six, more;
    if (!sylvo_test::in_decimal_comma_locale([&] {
            six = decimal_float_text(1.5f).text;
            more = decimal_float_text(0.1234567f).text;
        }))
        GTEST_SKIP() << "no decimal-comma locale can be made here";
    EXPECT_EQ(six, "1.5");
    EXPECT_EQ(more, "0.1234567");
}

} // namespace
