/*
 * Unit tests for the text reader, which keeps one current input that every getter reads from. Each
 * test opens a string or a scratch file, calls getters and compares tokens, values, line numbers
 * and error output against a table of cases. A fixture closes both kinds of input and resets
 * hash-comment mode after each test, so no state carries into the next one. Later tests save and
 * restore that current state, so an inner read can run inside an outer one and leave it where it
 * was.
 */
#include "runtime/text_reader.h"

#include "tests/support/paths.h"
#include "tests/support/report_capture.h"
#include "tests/support/special_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The temporary stream is flushed and closed at the end of the full expression, so the file is
// complete before the path is returned. Binary mode writes '\r' and NUL bytes unchanged, and
// reusing a name overwrites the earlier file.
std::string write_file(const std::string& name, const std::string& content)
{
    std::string path = sylvo_test::scratch_dir() + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Every read ends with its input closed, so tests do not leak into each other.
struct TextFixture : ::testing::Test {
    // Both closes run because a test may leave either a file or a string open. Hash-comment mode
    // is reset as well, since it survives a new open: the state test shows it carrying into a
    // fresh reader.
    void TearDown() override
    {
        Text_close();
        Text_string_close();
        Text_hash_comments_set(0);
    }
};

// All blank-delimited tokens until the end of input.
std::vector<std::string> all_tokens()
{
    std::vector<std::string> out;
    // The guard stops after 1000 tokens, so a reader that never reports end of input fails the
    // comparison instead of hanging the test.
    for (int guard = 0; !Text_eof() && guard < 1000; ++guard)
        out.push_back(Text_token_get());
    return out;
}

using TextNumbers = TextFixture;

// Each case reads one int or float, then checks the token left behind. For example, "12.5" read as
// an int gives 12 and leaves ".5", and "exit" read as a float takes only the 'e' and leaves "xit".
// Out-of-range integers clamp: 99999999999 gives 2147483647, and -2147483649 gives -2147483648.
TEST_F(TextNumbers, IntegersAndNumbersReadTheirForms)
{
    struct Case {
        const char* text;
        bool as_float;
        double value;
        const char* next; // the token left behind, "" for none
    };
    const Case cases[] = {
        {"-12", false, -12, ""},
        {"+12", false, 12, ""},
        {"0x1F", false, 31, ""},
        {"0x1f", false, 31, ""},
        {"-0x10", false, -16, ""},
        {"-0x10", true, -16, ""},
        {"0d42", true, 42, ""},
        {"0i42", true, 42, ""},
        {"12.5", false, 12, ".5"},
        {"abc", true, 0, "abc"},
        {"abc", false, 0, "abc"},
        {".5", true, 0.5, ""},
        {"1.", true, 1, ""},
        {"1e-3", true, 0.001, ""},
        {"2.5E+2", true, 250, ""},
        {"-3.25,", true, -3.25, ","},
        {"7}", false, 7, "}"},
        // A leading exponent marker is taken, the rest of the word stays.
        {"exit", true, 0, "xit"},
        // Only decimal text counts: no infinities or hexadecimal floats.
        {"inf", true, 0, "inf"},
        {"0X10", true, 0, "X10"},
        {"99999999999", false, 2147483647, ""},
        {"-0x80000000", false, -2147483648.0, ""},
        // INT_MIN reads back as written; one further clamps like the top.
        {"-2147483648", false, -2147483648.0, ""},
        {"-2147483649", false, -2147483648.0, ""},
        {"-99999999999", false, -2147483648.0, ""},
        {"2147483648", false, 2147483647, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Every case text gets two trailing line ends, so its last line is an ended one.
        ASSERT_EQ(Text_string_open((std::string(c.text) + "\n\n").c_str()), 1);
        if (c.as_float)
            EXPECT_FLOAT_EQ(Text_float_get(), static_cast<float>(c.value));
        else
            EXPECT_EQ(Text_int_get(), static_cast<int>(c.value));
        // An empty expected token means nothing is left; at the end of input Text_token_get
        // returns "".
        EXPECT_STREQ(Text_token_get(), c.next);
        Text_string_close();
    }
}

// Each text holds 1, 2 and 3 with commas placed differently, including a leading and a doubled
// comma. The final "end" proves that no stray comma is left after the third item, because a word
// stops at punctuation.
TEST_F(TextNumbers, ItemsReadAlikeWithOrWithoutCommas)
{
    const char* texts[] = {"1, 2, 3", "1 2 3", "1,2,3", "1 ,2 , 3", "1,\n2,\n  3", ",1,,2,3,"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        ASSERT_EQ(Text_string_open((std::string(text) + "\nend\n\n").c_str()), 1);
        EXPECT_EQ(Text_int_item_get(), 1);
        EXPECT_FLOAT_EQ(Text_float_item_get(), 2.0f);
        EXPECT_EQ(Text_int_item_get(), 3);
        EXPECT_STREQ(Text_word_get(), "end");
        Text_string_close();
    }
}

// Readers that refuse a number a float cannot hold keep what the field had
// and say so with the line; numbers within range read as before.
TEST_F(TextNumbers, FiniteGettersRefuseWhatAFloatCannotHold)
{
    // The expected value 7.0f is the fallback passed to the getter, returned unchanged whenever
    // the number is refused. Four hundred nines exceeds even a double.
    struct Case {
        std::string text;
        float expected;
        const char* said;
    };
    const Case cases[] = {
        {"1.5", 1.5f, ""},
        {"-3.4e38", -3.4e38f, ""},
        {"1e39", 7.0f, "Line 2: number out of range, ignored !!!\n"},
        {"-1e308", 7.0f, "Line 2: number out of range, ignored !!!\n"},
        {std::string(400, '9'), 7.0f, "Line 2: number out of range, ignored !!!\n"},
    };
    for (const Case& c : cases) {
        for (bool item : {false, true}) {
            SCOPED_TRACE(c.text + (item ? " as an item" : ""));
            ASSERT_EQ(Text_string_open(("\n" + std::string(item ? ", " : "") + c.text + ", next\n\n").c_str()), 1);
            // The capture starts after the open, so err() holds only what the getter reports.
            sylvo_test::ReportCapture report;
            EXPECT_EQ(item ? Text_float_finite_item_get(7.0f) : Text_float_finite_get(7.0f), c.expected);
            EXPECT_EQ(report.err(), c.said);
            // The plain getter leaves the following comma unread, while the item getter consumes
            // it along with the number.
            if (!item) {
                EXPECT_STREQ(Text_token_get(), ",");
            }
            EXPECT_STREQ(Text_word_get(), "next");
            Text_string_close();
        }
    }
}

// Only TRUE, True, FALSE and False are accepted. Any other word gives 0 and stays unread for the
// next getter, so "true x" leaves "true".
TEST_F(TextNumbers, BoolTakesOnlyItsFourWords)
{
    struct Case {
        const char* text;
        int value;
        const char* next;
    };
    const Case cases[] = {
        {"TRUE x", 1, "x"},   {"True x", 1, "x"},       {"FALSE x", 0, "x"},
        {"False x", 0, "x"},  {"true x", 0, "true"},    {"false x", 0, "false"},
        {"1 x", 0, "1"},      {"TRUEish x", 0, "TRUEish"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(Text_string_open((std::string(c.text) + "\n\n").c_str()), 1);
        EXPECT_EQ(Text_bool_get(), c.value);
        EXPECT_STREQ(Text_word_get(), c.next);
        Text_string_close();
    }
}

using TextLines = TextFixture;

// With mode 0, lines starting with '#', '!' or '%' are comments, and so is a '#' after a token.
// With hash-comment mode set, '%' and '!' become plain tokens. Tokens break only at spaces and
// line ends, so a tab or '\r' stays inside a token.
TEST_F(TextLines, CommentsBlanksAndSeparators)
{
    struct Case {
        const char* text;
        int hash_comments;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"   # note\n \t \nword\n\n", 0, {"word"}},
        {"! bang\n% pct\n# hash\nx\n\n", 0, {"x"}},
        {"% 5\n! y\n\n", 1, {"%", "5", "!", "y"}},
        {"a # trailing comment\nb\n\n", 0, {"a", "b"}},
        {"a\tb c\n\n", 0, {"a\tb", "c"}},          // tabs belong to a token
        {"a\rb c\n\n", 0, {"a\rb", "c"}},          // and so do '\r' and the like
        {"a\n\n\n\n   \nb\n\n", 0, {"a", "b"}},
        {"", 0, {}},
        {"\n\n\n", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The mode is set for each case in turn; the fixture clears it after the test.
        Text_hash_comments_set(c.hash_comments);
        ASSERT_EQ(Text_string_open(c.text), 1);
        EXPECT_EQ(all_tokens(), c.tokens);
        Text_string_close();
    }
}

// Text_word_get stops at the first character that is not a word character and leaves it for
// Text_char_peek. For words, '\r' and '\f' end the line and drop the rest of it, unlike the token
// case above, where '\r' stays inside the token.
TEST_F(TextLines, WordsStopAtCommentCharactersAndPunctuation)
{
    struct Case {
        const char* text;
        std::vector<std::string> words; // Text_word_get until an empty word
        const char* rest;                // Text_char_peek afterwards as a string
    };
    const Case cases[] = {
        {"a#b\n\n", {"a"}, ""},              // '#b' is then a comment
        {"name_1 {\n\n", {"name_1"}, "{"},
        {"\"quoted\"\n\n", {}, "\""},
        {"x.y\n\n", {"x"}, "."},
        {"a\rjunk\nb\n\n", {"a", "b"}, ""},       // '\r' ends the line
        {"a\fjunk\n\vb\nc\n\n", {"a", "c"}, ""}, // a line starting with '\v' is dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(Text_string_open(c.text), 1);
        std::vector<std::string> words;
        // The loop stops at the first empty word, which comes either at the end of input or at a
        // non-word character.
        for (std::string w; !(w = Text_word_get()).empty();)
            words.push_back(w);
        EXPECT_EQ(words, c.words);
        // The peeked character is wrapped in a two-character string, so a '\0' at the end compares
        // equal to "".
        char rest[2] = {Text_char_peek(), 0};
        EXPECT_STREQ(rest, c.rest);
        Text_string_close();
    }
}

// Blank lines between tokens are skipped in both kinds of input. The table checks that an unended
// last line still yields its tokens, whether it comes from a string or a file.
TEST_F(TextLines, LastLineOfStringsAndFiles)
{
    struct Case {
        const char* text;
        bool file;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"a\n", false, {"a"}},           // a string's last line counts with or without a line end
        {"a\n\n", false, {"a"}},
        {"a\nb", false, {"a", "b"}},
        {"a", false, {"a"}},
        {"a\n\n\nb c", false, {"a", "b", "c"}},
        {"a\n}", true, {"a", "}"}},      // a file's last line counts without a line end
        {"a\n}\n", true, {"a", "}"}},
        {"a\n}\n\n\n", true, {"a", "}"}},
        {"}", true, {"}"}},
        {"", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.file) {
            // Every file case writes the same name, overwriting the previous case's content.
            ASSERT_EQ(Text_open(write_file("last.txt", c.text).c_str()), 1);
            EXPECT_EQ(all_tokens(), c.tokens);
            Text_close();
        } else {
            ASSERT_EQ(Text_string_open(c.text), 1);
            EXPECT_EQ(all_tokens(), c.tokens);
            Text_string_close();
        }
    }
}

// With continuation on, a backslash at the end of a file line joins the next line with no space
// between them: "a\", "b\", "c" become "abc". Continuation is set after the open, so it applies
// only to lines read afterwards.
TEST_F(TextLines, ContinuationJoinsFileLinesAndCountsThem)
{
    struct Case {
        const char* text;
        int continuation; // after the open
        std::vector<std::string> tokens;
        int last_line; // line number once the last token is current
    };
    const Case cases[] = {
        {"name value \\\nmore\nnext\n", 1, {"name", "value", "more", "next"}, 3},
        {"a\\\nb\\\nc\n", 1, {"abc"}, 3},
        {"x\na\\\nb\n", 0, {"x", "a\\", "b"}, 3}, // the first line is read at the open
        {"a \\", 1, {"a"}, 1}, // a backslash on the last line joins nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(Text_open(write_file("cont.txt", c.text).c_str()), 1);
        Text_continuation_set(c.continuation);
        std::vector<std::string> tokens;
        int line = 0;
        // The line number is sampled before each take, so the last sample is the line of the last
        // token. For "abc" that is 3, because joining advances the count over all three physical
        // lines.
        while (!Text_eof()) {
            line = Text_line_number();
            tokens.push_back(Text_token_get());
        }
        EXPECT_EQ(tokens, c.tokens);
        EXPECT_EQ(line, c.last_line);
        Text_close();
    }
    // String input never joins.
    ASSERT_EQ(Text_string_open("a \\\nb\n\n"), 1);
    // In string input the backslash stays as a token of its own.
    EXPECT_EQ(all_tokens(), (std::vector<std::string>{"a", "\\", "b"}));
}

TEST_F(TextLines, LineNumbersCountPhysicalLines)
{
    ASSERT_EQ(Text_open(write_file("lines.txt", "# head\n\nfirst\n   \n  ! c\nsecond third\n").c_str()), 1);
    EXPECT_EQ(Text_line_number(), 3);
    EXPECT_STREQ(Text_word_get(), "first");
    EXPECT_EQ(Text_line_number(), 6);
    EXPECT_STREQ(Text_position(), "second third");
    Text_line_skip(); // drops the rest of the line
    EXPECT_TRUE(Text_eof());
    Text_close();

    // A string counts its lines the same way, its unended last line too.
    ASSERT_EQ(Text_string_open("first\n\n! c\nsecond"), 1);
    EXPECT_EQ(Text_line_number(), 1);
    EXPECT_STREQ(Text_word_get(), "first");
    EXPECT_EQ(Text_line_number(), 4);
    EXPECT_STREQ(Text_word_get(), "second");
    EXPECT_TRUE(Text_eof());
    Text_string_close();
}

// Each getter is called past the end and checked for its empty result: '\0', "", 0, 0.0f or
// nullptr.
TEST_F(TextLines, EveryGetterGivesItsEmptyResultAtTheEnd)
{
    ASSERT_EQ(Text_string_open("only\n"), 1);
    EXPECT_STREQ(Text_word_get(), "only");
    EXPECT_TRUE(Text_eof());
    EXPECT_EQ(Text_char_peek(), '\0');
    EXPECT_EQ(Text_char_get(), '\0');
    EXPECT_STREQ(Text_word_peek(), "");
    EXPECT_STREQ(Text_word_get(), "");
    EXPECT_STREQ(Text_token_get(), "");
    EXPECT_EQ(Text_int_get(), 0);
    EXPECT_EQ(Text_int_item_get(), 0);
    EXPECT_EQ(Text_float_get(), 0.0f);
    EXPECT_EQ(Text_float_item_get(), 0.0f);
    EXPECT_EQ(Text_bool_get(), 0);
    EXPECT_STREQ(Text_string_get(), "");
    EXPECT_STREQ(Text_string_token_get(), "");
    EXPECT_STREQ(Text_string_expand_get(), "");
    // Text_quoted_get still returns an allocated empty string at the end, which the caller must
    // free. The until and block getters return nullptr instead.
    char* q = Text_quoted_get();
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q, "");
    std::free(q);
    EXPECT_EQ(Text_until_get('}'), nullptr);
    EXPECT_EQ(Text_until_text_get('}'), nullptr);
    EXPECT_EQ(Text_block_text_get(), nullptr);
    EXPECT_EQ(Text_block_get(), nullptr);
    // Text_line_next returns 0 when no line remains.
    EXPECT_EQ(Text_line_next(), 0);
}

// A failed open writes the path and the system error text to stderr and keeps errno, then leaves
// the reader at end of input so that later getters return "".
TEST_F(TextLines, OpenFailuresReportAndLeaveNothingToRead)
{
    std::string missing = sylvo_test::scratch_dir() + "/missing.svr";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Text_open(missing.c_str()), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "can't open '" + missing + "': No such file or directory\n");
    EXPECT_EQ(errno, ENOENT) << "the reason stays for the caller's own message";
    EXPECT_TRUE(Text_eof());
    EXPECT_STREQ(Text_word_get(), "");

    ::testing::internal::CaptureStderr();
    // A null string is refused with its own message, and nothing is opened.
    EXPECT_EQ(Text_string_open(nullptr), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "got NULL text !!!\n");
    EXPECT_TRUE(Text_eof());

    // The kept name is cut to 500 characters.
    std::string long_name(700, 'n');
    ::testing::internal::CaptureStderr();
    // A 700-character name fails to open, and the message shows only its first 500 characters.
    EXPECT_EQ(Text_open(long_name.c_str()), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "can't open '" + long_name.substr(0, 500) + "': File name too long\n");
}

// Model, curve, colour and script files are read only from regular files:
// a FIFO would block the reader and /dev/zero never ends.
TEST_F(TextLines, OnlyRegularFilesAreOpened)
{
    // The list holds /dev/zero plus every special file the helper creates. Each must be refused by
    // both Text_open and Text_file_slurp.
    std::string dir = sylvo_test::scratch_dir();
    std::vector<std::string> paths = {"/dev/zero"};
    for (const auto& c : sylvo_test::special_cases())
        paths.push_back(sylvo_test::special_file(dir, c.label, c.kind));
    for (const auto& path : paths) {
        ASSERT_FALSE(path.empty());
        sylvo_test::Watchdog watchdog;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Text_open(path.c_str()), 0) << path;
        // A directory reports the system text "Is a directory", and every other kind reports "not
        // a regular file". The case is told apart by "directory" appearing in the path.
        const bool directory = path.find("directory") != std::string::npos;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "can't open '" + path + "': " + (directory ? "Is a directory" : "not a regular file") + "\n");
        EXPECT_TRUE(Text_eof());
        EXPECT_EQ(Text_file_slurp(path.c_str()), nullptr) << path;
    }
    // A symbolic link to a regular file is followed, so the existence check, the open and the
    // slurp all succeed through it.
    std::string real = write_file("real.svr", "first word\n");
    std::string link = dir + "/link.svr";
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    EXPECT_EQ(Text_file_exists(link.c_str()), 1);
    ASSERT_EQ(Text_open(link.c_str()), 1);
    EXPECT_STREQ(Text_word_get(), "first");
    char* whole = Text_file_slurp(link.c_str());
    ASSERT_NE(whole, nullptr);
    EXPECT_STREQ(whole, "first word\n");
    std::free(whole);
}

TEST_F(TextLines, OverlongLineFailsTheReadAndTheProgramGoesOn)
{
    struct Case {
        std::string text;
        bool file;
    };
    std::string huge(600000, 'x');
    std::string joined = std::string(300000, 'a') + "\\\n" + std::string(300000, 'b') + "\n";
    // The cases are one line far too long, two halves that fit alone but not once joined by
    // continuation, the same long line in a string, and 499,998 characters plus a line end. All of
    // them fail.
    const Case cases[] = {
        {"first\n" + huge + "\nlast\n", true},
        {"first\n" + joined + "last\n", true},
        {"first\n" + huge + "\nlast\n\n", false},
        {"first\n" + std::string(499998, 'y') + "\nlast\n", true}, // with its line end: 499,999 bytes
    };
    for (const Case& c : cases) {
        if (c.file)
            ASSERT_EQ(Text_open(write_file("long.txt", c.text).c_str()), 1);
        else
            ASSERT_EQ(Text_string_open(c.text.c_str()), 1);
        // The open itself succeeds, because the reader has only loaded "first" so far.
        EXPECT_EQ(Text_failed(), 0);
        // Taking "first" moves on to the next line, which does not fit.
        ::testing::internal::CaptureStderr();
        EXPECT_STREQ(Text_word_get(), "first");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "parser buffer overflow !!!\n");
        EXPECT_TRUE(Text_eof());
        // After the failure Text_failed reports 1 and every getter gives its end-of-input result.
        EXPECT_EQ(Text_failed(), 1);
        EXPECT_STREQ(Text_word_get(), "");
        // Both closes run because a case may be a file or a string; the fixture relies on closing
        // an unopened input as well.
        Text_close();
        Text_string_close();
    }
    // The longest line that fits is read whole, and a new open clears the failure.
    std::string fits(499997, 'z');
    // Here 499,997 characters plus the line end make 499,998 bytes, which fits. The limit
    // therefore lies between 499,998 and 499,999 bytes.
    ASSERT_EQ(Text_open(write_file("fits.txt", fits + "\nlast\n").c_str()), 1);
    EXPECT_EQ(Text_failed(), 0);
    // The line fits, but the token taken from it is cut to TEXT_WORD_SIZE - 1 characters. "last"
    // follows next, so the rest of the long token was consumed.
    EXPECT_EQ(std::strlen(Text_token_get()), static_cast<size_t>(TEXT_WORD_SIZE - 1)); // result bounded
    EXPECT_STREQ(Text_word_get(), "last");
}

using TextStrings = TextFixture;

TEST_F(TextStrings, OneLineQuotedStrings)
{
    struct Case {
        const char* text;
        bool token; // Text_string_token_get instead of Text_string_get
        const char* value;
        const char* next;
    };
    // Text_string_get returns text between double quotes on one line, keeping escapes and comment
    // characters verbatim. An unterminated string stops at the line end, and a backslash just
    // before that line end is dropped. Without quotes, Text_string_get returns only the leading
    // word ("plain"), while Text_string_token_get returns the whole token ("plain(x)").
    const Case cases[] = {
        {"\"ab\\\"cd\" x", false, "ab\\\"cd", "x"}, // escapes are kept, not interpreted
        {"\"a b\" c", true, "a b", "c"},
        {"\"a # b ! c\" d", false, "a # b ! c", "d"},
        {"\"unterminated\nnext", false, "unterminated", "next"},
        {"\"ends in backslash\\\nnext", false, "ends in backslash", "next"},
        {"\"\" x", false, "", "x"},
        {"plain(x) y", false, "plain", "(x)"},
        {"plain(x) y", true, "plain(x)", "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(Text_string_open((std::string(c.text) + "\n\n").c_str()), 1);
        EXPECT_STREQ(c.token ? Text_string_token_get() : Text_string_get(), c.value);
        EXPECT_STREQ(Text_token_get(), c.next);
        Text_string_close();
    }
}

TEST_F(TextStrings, QuotedStringLengthLimit)
{
    struct Case {
        size_t length;
        bool kept;
    };
    // A 9,997-character string is kept, and 9,998 or more gives "". Either way the string is
    // consumed, so "after" comes next.
    const Case cases[] = {{9997, true}, {9998, false}, {20000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string body(c.length, 's');
        ASSERT_EQ(Text_string_open(("\"" + body + "\" after\n\n").c_str()), 1);
        EXPECT_EQ(std::string(Text_string_get()), c.kept ? body : std::string());
        EXPECT_STREQ(Text_word_get(), "after"); // the whole string is consumed either way
        Text_string_close();
    }
    // Words longer than the word buffer are cut, and consumed whole.
    std::string word(15000, 'w');
    ASSERT_EQ(Text_string_open((word + " after\n\n").c_str()), 1);
    // A 15,000-character word is cut to TEXT_WORD_SIZE - 1 characters, and the next word still
    // begins at "after".
    EXPECT_EQ(std::string(Text_word_get()), word.substr(0, TEXT_WORD_SIZE - 1));
    EXPECT_STREQ(Text_word_get(), "after");
}

TEST_F(TextStrings, QuotedOverSeveralLines)
{
    struct Case {
        const char* text;
        const char* value;
        const char* next;
    };
    // Text_quoted_get joins lines without adding a line end. It keeps each later line's leading
    // blanks and any comment characters inside the quotes, and an open quote runs to the end of
    // input. Unquoted input yields a single word.
    const Case cases[] = {
        {"\"one\n  two # not a comment\nthree\" rest", "one  two # not a commentthree", "rest"},
        {"\"single\" rest", "single", "rest"},
        {"word rest", "word", "rest"},
        {"\"open\nto the end", "opento the end", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(Text_open(write_file("quoted.txt", std::string(c.text) + "\n").c_str()), 1);
        char* q = Text_quoted_get();
        ASSERT_NE(q, nullptr);
        EXPECT_STREQ(q, c.value);
        std::free(q);
        EXPECT_STREQ(Text_token_get(), c.next);
        Text_close();
    }
}

TEST_F(TextStrings, EnvironmentReferencesExpand)
{
    setenv("SYLVO_TEXT_DIR", "/data/tex", 1);
    unsetenv("SYLVO_TEXT_UNSET");
    struct Case {
        const char* text;
        std::string value;
    };
    // $NAME is replaced by its value, and an unset name expands to nothing. A '$' followed by a
    // space is dropped while the space stays, so "cost $ 5 $" becomes "cost  5 ". Without quotes
    // the word is empty, because '$' is not a word character.
    const Case cases[] = {
        {"\"$SYLVO_TEXT_DIR/wood.ppm\"", "/data/tex/wood.ppm"},
        {"\"a $SYLVO_TEXT_UNSET b\"", "a  b"},
        {"\"cost $ 5 $\"", "cost  5 "},
        {"$SYLVO_TEXT_DIR", ""}, // not quoted: the word is empty at '$'
        {"\"$SYLVO_TEXT_DIR$SYLVO_TEXT_DIR\"", "/data/tex/data/tex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(Text_string_open((std::string(c.text) + "\n\n").c_str()), 1);
        EXPECT_EQ(std::string(Text_string_expand_get()), c.value);
        Text_string_close();
    }
    // A name is at most 99 characters; long values are cut to the buffer.
    std::string name(120, 'N');
    // The variable is set under the first 99 characters of the name. The input spells out 120, and
    // the 21 extra characters do not appear in the result "short!".
    setenv(name.substr(0, 99).c_str(), "short", 1);
    ASSERT_EQ(Text_string_open(("\"$" + name + "!\"\n\n").c_str()), 1);
    EXPECT_STREQ(Text_string_expand_get(), "short!");
    Text_string_close();
    setenv("SYLVO_TEXT_HUGE", std::string(50000, 'h').c_str(), 1);
    ASSERT_EQ(Text_string_open("\"$SYLVO_TEXT_HUGE$SYLVO_TEXT_HUGE\"\n\n"), 1);
    // Two 50,000-character values are cut together to TEXT_EXPANDED_SIZE - 1 characters.
    EXPECT_EQ(std::strlen(Text_string_expand_get()), static_cast<size_t>(TEXT_EXPANDED_SIZE - 1));
}

using TextBlocks = TextFixture;

TEST_F(TextBlocks, BlockAndUntilText)
{
    struct Case {
        const char* text;
        int getter; // 0 block text, 1 until text (';'), 2 until (';')
        const char* value; // null: no result
        const char* next;
    };
    // Text_block_text_get needs '{' as the next character. It drops the blanks after the brace and
    // returns the text before '}' followed by three added line ends: "{ a\n b }" gives "a\n b
    // \n\n\n", and "{}" gives just "\n\n\n". Without a brace it returns nullptr and leaves "word"
    // unread. Text_until_get returns the text before ';', keeping line ends, and consumes the ';'.
    const Case cases[] = {
        {"{\n}\nnext", 0, "\n\n\n", "next"},
        {"{ a\n b }\nnext", 0, "a\n b \n\n\n", "next"},
        {"{ x = 1; # c\n  y }", 0, "x = 1; # c\n  y \n\n\n", ""},
        {"{}", 0, "\n\n\n", ""},
        {"word {\n}", 0, nullptr, "word"},
        {"a b; c", 2, "a b", "c"},
        {"a\nb ;", 2, "a\nb ", ""},
        {"; c", 2, "", "c"},
        {"a\nb\n\n;", 1, "a\nb\n\n\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(Text_string_open((std::string(c.text) + "\n\n").c_str()), 1);
        char* v = c.getter == 0 ? Text_block_text_get() : c.getter == 1 ? Text_until_text_get(';') : Text_until_get(';');
        if (c.value) {
            ASSERT_NE(v, nullptr);
            EXPECT_STREQ(v, c.value);
        } else {
            EXPECT_EQ(v, nullptr);
        }
        // Results are allocated, and free also accepts the nullptr cases.
        std::free(v);
        EXPECT_STREQ(Text_token_get(), c.next);
        Text_string_close();
    }
}

TEST_F(TextBlocks, LineBlocksKeepTheirLines)
{
    struct Case {
        const char* text;
        const char* value;
        const char* next;
    };
    // Text_block_get works on lines. It keeps the text after '{' unless that text is a comment,
    // keeps '#' lines inside the block, and ends only at a line holding just '}'. A '}' inside a
    // line does not end the block. The lines are joined with '\n' and no line end is added; an
    // unclosed block runs to the end of input.
    const Case cases[] = {
        {"{\n line one\n  # kept\n inner } text\n}\nafter\n", " line one\n  # kept\n inner } text", "after"},
        {"{ first\nsecond\n  }\nafter\n", " first\nsecond", "after"},
        {"{ # only a comment\nbody\n}\n", "body", ""},
        {"{\n}\n", "", ""},
        {"{\nno end\n", "no end", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(Text_open(write_file("block.txt", c.text).c_str()), 1);
        // Continuation is turned off so that a backslash at a line end cannot join block lines.
        Text_continuation_set(0);
        char* v = Text_block_get();
        ASSERT_NE(v, nullptr);
        EXPECT_STREQ(v, c.value);
        std::free(v);
        EXPECT_STREQ(Text_token_get(), c.next);
        Text_close();
    }
}

TEST_F(TextBlocks, MatricesWriteAndReadBack)
{
    const float cases[][16] = {
        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
        {0.5f, -1.25f, 2, 0, 3, 4, 5.75f, 0, -6, 7, 8, 0, 10.5f, -20, 30, 1},
        {1e-05f, 123456, -0.001f, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
    };
    std::string dir = sylvo_test::scratch_dir();
    // Each matrix is written and read back from the same file with exact float comparison. The
    // values are chosen to print and parse without loss, and "after" shows the reader consumed
    // exactly the matrix text.
    for (const auto& m : cases) {
        std::string path = dir + "/m.txt";
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        Text_matrix_write(m, f);
        std::fprintf(f, "after\n");
        std::fclose(f);
        ASSERT_EQ(Text_open(path.c_str()), 1);
        float back[16];
        Text_matrix_get(back);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(back[i], m[i]) << i;
        EXPECT_STREQ(Text_word_get(), "after");
        Text_close();
    }
    // Text line i lists m[i], m[4+i], m[8+i], m[12+i]: the translation ends lines 1 to 3.
    std::string path = dir + "/t.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    Text_matrix_write(cases[1], f);
    std::fclose(f);
    char* text = Text_file_slurp(path.c_str());
    ASSERT_NE(text, nullptr);
    // The first three lines each end with ", ", and the last line has no comma.
    EXPECT_STREQ(text, "0.5, 3, -6, 10.5, \n-1.25, 4, 7, -20, \n2, 5.75, 8, 30, \n0, 0, 0, 1\n");
    std::free(text);
}

using TextState = TextFixture;

TEST_F(TextState, InnerReadLeavesTheOuterReadWhereItWas)
{
    ASSERT_EQ(Text_open(write_file("outer.txt", "Model {\n  name \"first\"\n  size 3\n}\n").c_str()), 1);
    EXPECT_STREQ(Text_word_get(), "Model");
    EXPECT_EQ(Text_char_get(), '{');
    EXPECT_STREQ(Text_word_get(), "name");
    Text_hash_comments_set(1);
    {
        // The scope gives a fresh reader at end of input and brings the outer one back when it
        // ends. Hash-comment mode passes into the scope, and the outer value 1 returns afterwards
        // even though the inner read set 0.
        TextReaderScope scope;
        ASSERT_TRUE(scope.ok());
        EXPECT_TRUE(Text_eof());
        EXPECT_EQ(Text_reader->hash_comments, 1); // the comment mode carries over
        Text_hash_comments_set(0);
        ASSERT_EQ(Text_string_open("inner 1 2\n% comment\nline\n\n"), 1);
        EXPECT_EQ(all_tokens(), (std::vector<std::string>{"inner", "1", "2", "line"}));
        // Once the last token is taken and the input is used up, the count stands at 4.
        EXPECT_EQ(Text_line_number(), 4);
        // The inner reader forgets to close: the restore does it.
    }
    EXPECT_EQ(Text_reader->hash_comments, 1);
    Text_hash_comments_set(0);
    EXPECT_EQ(Text_line_number(), 2);
    EXPECT_STREQ(Text_string_get(), "first");
    EXPECT_STREQ(Text_word_get(), "size");
    EXPECT_EQ(Text_int_get(), 3);
    EXPECT_EQ(Text_char_get(), '}');
    EXPECT_TRUE(Text_eof());

    // Nesting two deep and back.
    ASSERT_EQ(Text_string_open("a b c\n\n"), 1);
    EXPECT_STREQ(Text_word_get(), "a");
    // Text_state_save keeps the current reader and starts a fresh one. The two saves are restored
    // innermost first: s2 brings back "x y", which is closed before s1 brings back "a b c".
    TextReaderSaved* s1 = Text_state_save();
    ASSERT_EQ(Text_string_open("x y\n\n"), 1);
    EXPECT_STREQ(Text_word_get(), "x");
    TextReaderSaved* s2 = Text_state_save();
    ASSERT_EQ(Text_open(write_file("deep.txt", "deep\n").c_str()), 1);
    EXPECT_STREQ(Text_word_get(), "deep");
    Text_state_restore(s2);
    EXPECT_STREQ(Text_word_get(), "y");
    Text_string_close();
    Text_state_restore(s1);
    EXPECT_STREQ(Text_word_get(), "b");

    // Inner reads in series, each starting from a clean tokenizer.
    for (int i = 0; i < 3; ++i) {
        TextReaderScope scope;
        EXPECT_TRUE(Text_eof());
        EXPECT_EQ(Text_line_number(), 0);
        EXPECT_STREQ(Text_position(), "");
        ASSERT_EQ(Text_string_open("x\n\n"), 1);
        EXPECT_STREQ(Text_word_get(), "x");
        Text_string_close();
    }
    EXPECT_STREQ(Text_word_get(), "c");
}

TEST(TextFiles, HelpersAnswerByName)
{
    // The content holds an embedded NUL. The memcmp covers 19 bytes, the 18 file bytes plus the
    // terminating NUL, so the slurp must return every byte and end the result with a NUL.
    std::string path = write_file("slurp.txt", std::string("line one\nline\0two\n", 18));
    char* all = Text_file_slurp(path.c_str());
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(std::memcmp(all, "line one\nline\0two\n", 19), 0);
    std::free(all);
    EXPECT_EQ(Text_file_slurp((path + ".none").c_str()), nullptr);
    EXPECT_EQ(Text_file_exists(path.c_str()), 1);
    EXPECT_EQ(Text_file_exists((path + ".none").c_str()), 0);

    struct GzCase {
        const char* name;
        int gz;
    };
    // A name counts as gzip only when it ends in lowercase ".gz", even when that is the whole
    // name. "gz" without the dot, ".GZ" and ".gzip" do not count.
    const GzCase gz[] = {{"a.svr.gz", 1}, {"a.gz", 1}, {"a.gz.svr", 0}, {"a.GZ", 0}, {"gz", 0}, {"a.gzip", 0}, {".gz", 1}};
    for (const GzCase& c : gz)
        EXPECT_EQ(Text_name_is_gz(c.name), c.gz) << c.name;

    const char number_chars[] = "0123456789+-.";
    for (int c = -128; c < 256; ++c) {
        // The c > 0 test is needed because strchr finds the terminating NUL when c is 0. Number
        // characters are the digits plus '+', '-' and '.', and word characters are ASCII letters,
        // digits and '_', checked over every value from -128 to 255.
        bool number = c > 0 && std::strchr(number_chars, c);
        bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        EXPECT_EQ(Text_is_number_char(c), number ? 1 : 0) << c;
        EXPECT_EQ(Text_is_word_char(c), word ? 1 : 0) << c;
    }
}

} // namespace
