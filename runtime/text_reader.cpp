/*
 * Reads a file or an in-memory string and hands out words, tokens, numbers, quoted strings and
 * braced blocks from it, all through one global current state, Text_reader. File bytes pass
 * through the state's block buffer into raw via take_line, with backslash-ended lines joined.
 * Text_line_next then skips blank and comment lines and trims the next one into line, and pos
 * walks along that line. Every getter first calls Text_token_seek and calls it again after taking
 * its piece, so pos always stands on the next token and callers may peek and take in any order.
 * Text_state_save swaps in a fresh state carved from one allocation together with its buffers;
 * Text_state_restore closes that state, keeps one for reuse and reinstates the parked one.
 */
#include "runtime/text_reader.h"

#include "image/regular_file.h"
#include "report/report.h"
#include "runtime/decimal.h"
#include "runtime/memory.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// The first state's buffers are plain static arrays: no allocation per line.
char g_raw[TEXT_LINE_SIZE];
char g_word[TEXT_WORD_SIZE];
char g_expanded[TEXT_EXPANDED_SIZE];
char g_block[TEXT_BLOCK_SIZE];

// Until an open, line and pos point at the zero-filled raw buffer, so any getter sees an empty
// line and, with ended set, returns its empty result.
TextReader g_first = {
    .input_kind = 1,
    .continuation = 1,
    .hash_comments = 0,
    .ended = 1, // nothing open yet
    .failed = 0,
    .refused = 0,
    .file = nullptr,
    .file_name = {},
    .text = nullptr,
    .text_pos = nullptr,
    .pos = g_raw,
    .line_number = 0,
    .raw = g_raw,
    .raw_length = 0,
    .line = g_raw,
    .word = g_word,
    .expanded = g_expanded,
    .block = g_block,
    .block_pos = 0,
    .block_end = 0,
};

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

inline bool is_white(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline bool is_word(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_';
}

// The test is made on the first character after blanks, wherever a seek stops. So "abc!x" gives
// the word "abc", and the seek after it treats "!x" as a comment.
inline bool is_comment(const TextReader* t, char c)
{
    if (t->hash_comments)
        return c == '#';
    return c == '!' || c == '#' || c == '%';
}

// Blanks, then a comment that runs to the line end.
inline char* skip_blanks_comment(const TextReader* t, char* p)
{
    while (is_blank(*p))
        ++p;
    if (is_comment(t, *p))
        p += std::strlen(p);
    return p;
}

// The input cannot go on: the caller sees the end of input and Text_failed.
void overflow(TextReader* t)
{
    Report_text(REPORT_ERR, "parser buffer overflow !!!\n");
    t->ended = 1;
    t->failed = 1;
    t->raw[0] = '\0';
    t->raw_length = 0;
}

// Copies the file's next bytes to dst, up to and with the next line end, at
// most cap bytes, and ends them with a NUL. Returns the length up to the
// first NUL, or -1 when the file had no byte left.
long take_line(TextReader* t, char* dst, size_t cap)
{
    size_t n = 0;
    while (n < cap) {
        // Refills block once every byte has been taken. A null file reads as zero bytes, which
        // ends the line here.
        if (t->block_pos == t->block_end) {
            t->block_pos = 0;
            t->block_end = t->file ? std::fread(t->block, 1, TEXT_BLOCK_SIZE, t->file) : 0;
            if (!t->block_end)
                break;
        }
        const char* src = t->block + t->block_pos;
        // Limited to the room left in dst, so a line longer than cap is cut and its remainder
        // stays in block for the next call.
        size_t avail = std::min(t->block_end - t->block_pos, cap - n);
        const auto* nl = static_cast<const char*>(std::memchr(src, '\n', avail));
        size_t take = nl ? static_cast<size_t>(nl - src) + 1 : avail;
        std::memcpy(dst + n, src, take);
        n += take;
        t->block_pos += take;
        if (nl)
            break;
    }
    // dst needs cap + 1 bytes for this NUL, which is why callers pass one less than their buffer
    // size.
    dst[n] = '\0';
    if (!n)
        return -1;
    // A NUL byte ends the line's text, as for any C string.
    const auto* nul = static_cast<const char*>(std::memchr(dst, '\0', n));
    // When the line held a NUL byte, the bytes after it were still taken from the file but fall
    // outside the returned length.
    return static_cast<long>(nul ? static_cast<size_t>(nul - dst) : n);
}

// One physical line of a file into raw, backslash-ended lines joined.
void read_file_line(TextReader* t)
{
    char* raw = t->raw;
    // A line that fills all TEXT_LINE_SIZE - 1 bytes, newline included, cannot be told apart from
    // a cut one, so the check below treats it as overflow.
    long got = take_line(t, raw, TEXT_LINE_SIZE - 1);
    // Counted before the end check, so the call that finds the end also adds one.
    ++t->line_number;
    if (got < 0) {
        t->ended = 1;
        raw[0] = '\0';
        t->raw_length = 0;
        return;
    }
    auto len = static_cast<size_t>(got);
    if (len >= TEXT_LINE_SIZE - 1)
        return overflow(t);
    if (len && raw[len - 1] == '\n')
        raw[--len] = '\0';
    // Each joined line adds to line_number. For example, "a \" followed by "b" yields raw "a b",
    // with line_number up by 2. The room passed to take_line shrinks by len, which keeps the
    // joined total inside raw.
    while (t->continuation && len && raw[len - 1] == '\\') {
        raw[--len] = '\0';
        // A backslash on the last line joins nothing; the line stands as it is.
        got = take_line(t, raw + len, TEXT_LINE_SIZE - len - 1);
        if (got < 0)
            break;
        ++t->line_number;
        len += static_cast<size_t>(got);
        if (len >= TEXT_LINE_SIZE - 1)
            return overflow(t);
        if (len && raw[len - 1] == '\n')
            raw[--len] = '\0';
    }
    t->raw_length = len;
}

// One line of the string input into raw. As for a file, the input ends
// only when a line is asked for and nothing is left, so the last line is
// delivered whether or not a line end follows it.
void read_string_line(TextReader* t)
{
    const char* s = t->text_pos;
    if (!s || !*s) {
        t->ended = 1;
        t->raw[0] = '\0';
        t->raw_length = 0;
        return;
    }
    size_t n = 0;
    // Stops at TEXT_LINE_SIZE - 1 characters. Because taken also counts the newline, a line of
    // TEXT_LINE_SIZE - 2 characters followed by '\n' reaches the overflow limit too.
    while (n < TEXT_LINE_SIZE - 1 && s[n] && s[n] != '\n')
        ++n;
    std::memcpy(t->raw, s, n);
    t->raw[n] = '\0';
    t->raw_length = n;
    size_t taken = n + (s[n] == '\n' ? 1 : 0);
    t->text_pos += taken;
    if (taken >= TEXT_LINE_SIZE - 1)
        return overflow(t);
    // Only delivered lines are counted here; an overflow or the end adds nothing.
    ++t->line_number;
}

void read_physical(TextReader* t)
{
    // Once ended, every read yields an empty raw without touching the file or the string.
    if (t->ended) {
        t->raw[0] = '\0';
        t->raw_length = 0;
        return;
    }
    if (t->input_kind == 1)
        read_file_line(t);
    else
        read_string_line(t);
}

// The next physical line as the current line, only trailing blanks removed
// (the multi-line getters keep leading blanks and comment characters).
void read_line_keep(TextReader* t)
{
    read_physical(t);
    size_t n = t->raw_length;
    while (n && is_blank(t->raw[n - 1]))
        --n;
    // Unlike Text_line_next, blank and comment lines come back as empty or unchanged current
    // lines, so multi-line strings keep them.
    t->raw[n] = '\0';
    t->line = t->raw;
    t->pos = t->line;
}

// Returns a malloc copy that the caller frees, or null when allocation fails.
char* dup_string(const std::string& s)
{
    auto* out = static_cast<char*>(std::malloc(s.size() + 1));
    if (!out)
        return nullptr;
    std::memcpy(out, s.data(), s.size());
    out[s.size()] = '\0';
    return out;
}

// Longer pieces are cut to TEXT_WORD_SIZE - 1 characters without notice, while the caller still
// moves pos past the whole piece.
char* word_set(TextReader* t, const char* src, size_t n)
{
    if (n > TEXT_WORD_SIZE - 1)
        n = TEXT_WORD_SIZE - 1;
    std::memcpy(t->word, src, n);
    t->word[n] = '\0';
    return t->word;
}

char* word_empty(TextReader* t)
{
    t->word[0] = '\0';
    return t->word;
}

// Scans a quoted piece from p (just after the opening quote or at the start
// of a continued line) to the closing quote or the line end. Escapes are kept
// with their backslash; a backslash before the line end is dropped. Returns
// the end of the scan; *out gets the piece unless it exceeds the limit.
const char* quoted_piece(const char* p, char* out, size_t* n_out, bool* too_long)
{
    size_t n = 0;
    *too_long = false;
    // Characters past TEXT_QUOTED_MAX are dropped and flagged. out must hold TEXT_QUOTED_MAX + 1
    // bytes, which the word buffer does.
    auto put = [&](char c) {
        if (n < TEXT_QUOTED_MAX)
            out[n++] = c;
        else
            *too_long = true;
    };
    while (*p && *p != '"') {
        if (*p == '\\') {
            // The backslash and the character after it are kept as a pair and scanning goes on, so
            // \" does not close the string.
            if (p[1]) {
                put(p[0]);
                put(p[1]);
                p += 2;
            } else {
                ++p;
            }
        } else {
            put(*p++);
        }
    }
    // An over-long piece yields an empty result, not a truncated one.
    out[*too_long ? 0 : n] = '\0';
    *n_out = *too_long ? 0 : n;
    return p;
}

// Unquoted input gives a word or a token. A quoted string is scanned only on the current line, so
// an unclosed quote ends at the line end, and an over-long one comes back empty.
char* string_one_line(bool token)
{
    TextReader* t = Text_reader;
    Text_token_seek();
    if (t->ended)
        return word_empty(t);
    if (*t->pos != '"')
        return token ? Text_token_get() : Text_word_get();
    size_t n;
    bool too_long;
    const char* end = quoted_piece(t->pos + 1, t->word, &n, &too_long);
    t->pos = const_cast<char*>(end);
    // The closing quote is skipped only when it is present; at the line end the seek moves on to
    // the next line.
    if (*t->pos == '"')
        ++t->pos;
    Text_token_seek();
    return t->word;
}

int int_clamp(long v)
{
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

} // namespace

// Starts at g_first; only Text_state_save and Text_state_restore swap it.
TextReader* Text_reader = &g_first;

namespace {
// One parked state block is kept for reuse: inner reads come in series.
TextReader* g_spare = nullptr;
} // namespace

// Holds the state that was current at the save, for restore to reinstate.
struct TextReaderSaved {
    TextReader* outer;
};

int Text_open(const char* name)
{
    TextReader* t = Text_reader;
    // Every open resets continuation to 1, so Text_continuation_set must follow the open.
    // hash_comments is left as it was.
    t->continuation = 1;
    if (!name)
        name = "";
    // strncpy leaves no NUL when the name fills TEXT_NAME_MAX, hence the next line.
    std::strncpy(t->file_name, name, TEXT_NAME_MAX);
    t->file_name[TEXT_NAME_MAX] = '\0';
    t->line_number = 0;
    if (t->file) { // left open by a reader that did not close it
        std::fclose(t->file);
        t->file = nullptr;
    }
    // Bytes read ahead from an earlier file are dropped so that the new file starts clean.
    t->block_pos = t->block_end = 0;
    FILE* f = File_fopen_regular(name, "r");
    if (!f) {
        // The caller may name the reason again: errno outlives the message.
        const int why = errno;
        Report_err("can't open '%s': %s\n", t->file_name, File_error_text(why));
        errno = why;
        t->ended = 1;
        t->raw[0] = '\0';
        t->raw_length = 0;
        t->line = t->pos = t->raw;
        return 0;
    }
    t->file = f;
    t->input_kind = 1;
    // failed and refused are cleared only by a successful open.
    t->ended = 0;
    t->failed = 0;
    t->refused = 0;
    // Loads the first non-blank, non-comment line and puts pos on its first token.
    Text_line_next();
    Text_token_seek();
    return 1;
}

int Text_string_open(const char* text)
{
    TextReader* t = Text_reader;
    t->continuation = 1;
    t->line_number = 0;
    // On failure, ended is set and any earlier string copy stays in text; a later open,
    // Text_string_close or restore frees it.
    if (!text) {
        Report_text(REPORT_ERR, "got NULL text !!!\n");
        t->ended = 1;
        return 0;
    }
    size_t n = std::strlen(text);
    auto* copy = static_cast<char*>(std::malloc(n + 1));
    if (!copy) {
        Report_text(REPORT_ERR, "can't copy text !!!\n");
        t->ended = 1;
        return 0;
    }
    std::memcpy(copy, text, n + 1);
    // Frees the copy left by an earlier string open on this state.
    std::free(t->text);
    t->text = copy;
    t->text_pos = copy;
    t->input_kind = 0;
    t->ended = 0;
    t->failed = 0;
    t->refused = 0;
    Text_line_next();
    Text_token_seek();
    return 1;
}

void Text_close()
{
    TextReader* t = Text_reader;
    // A string input is closed with Text_string_close instead.
    if (t->input_kind != 1)
        return;
    if (t->file) {
        std::fclose(t->file);
        t->file = nullptr;
    }
    t->ended = 1;
}

void Text_string_close()
{
    TextReader* t = Text_reader;
    std::free(t->text);
    t->text = nullptr;
    t->text_pos = nullptr;
    // The copy is always freed, but the input is only marked ended when a string input is current.
    if (t->input_kind == 0)
        t->ended = 1;
}

int Text_eof() { return Text_reader->ended; }

void Text_continuation_set(int on) { Text_reader->continuation = on; }

void Text_hash_comments_set(int on) { Text_reader->hash_comments = on; }

int Text_file_exists(const char* name)
{
    // Asked without opening: opening a FIFO would wait for a writer.
    if (!name || !*name) {
        errno = ENOENT;
        return 0;
    }
    return ::access(name, R_OK) == 0 ? 1 : 0;
}

char* Text_file_slurp(const char* name)
{
    std::string data;
    // Null for a null name or a failed read; dup_string adds null on allocation failure.
    if (!name || !File_read_regular(name, &data))
        return nullptr;
    return dup_string(data);
}

int Text_name_is_gz(const char* name)
{
    if (!name)
        return 0;
    // Only the last '.' counts, with exact case: "a.tar.gz" gives 1, while "a.gz.bak" and "a.GZ"
    // give 0.
    const char* dot = std::strrchr(name, '.');
    return dot && std::strcmp(dot, ".gz") == 0 ? 1 : 0;
}

int Text_is_number_char(int c) { return is_digit(static_cast<char>(c)) || c == '+' || c == '-' || c == '.'; }

// Codes outside 0..127 are refused before narrowing to char.
int Text_is_word_char(int c) { return c >= 0 && c < 128 && is_word(static_cast<char>(c)); }

TextReaderSaved* Text_state_save()
{
    // One block: the state record followed by its buffers. Only the record
    // and the buffers' first bytes need clearing; the rest is written before
    // it is read.
    const size_t bytes = sizeof(TextReader) + TEXT_LINE_SIZE + TEXT_WORD_SIZE + TEXT_EXPANDED_SIZE + TEXT_BLOCK_SIZE;
    // The spare was allocated with the same byte count, so it fits. Taking it empties g_spare, so
    // it is never handed out twice.
    auto* inner = g_spare ? g_spare : static_cast<TextReader*>(Mem_malloc(bytes));
    g_spare = nullptr;
    auto* saved = static_cast<TextReaderSaved*>(Mem_calloc(1, sizeof(TextReaderSaved)));
    if (!inner || !saved) {
        Mem_free(inner);
        Mem_free(saved);
        return nullptr;
    }
    std::memset(inner, 0, sizeof(TextReader));
    // The buffers follow the record in the order raw, word, expanded, block, using the sizes from
    // bytes above.
    char* buffers = reinterpret_cast<char*>(inner + 1);
    inner->raw = buffers;
    inner->line = inner->raw;
    inner->word = inner->raw + TEXT_LINE_SIZE;
    inner->expanded = inner->word + TEXT_WORD_SIZE;
    inner->block = inner->expanded + TEXT_EXPANDED_SIZE;
    inner->raw[0] = inner->word[0] = inner->expanded[0] = '\0';
    inner->input_kind = 1;
    inner->continuation = 1;
    // Only the comment mode carries over into the inner state; ended stays set until an open.
    inner->hash_comments = Text_reader->hash_comments;
    inner->ended = 1;
    inner->pos = inner->line;
    saved->outer = Text_reader;
    Text_reader = inner;
    return saved;
}

void Text_state_restore(TextReaderSaved* saved)
{
    if (!saved)
        return;
    TextReader* inner = Text_reader;
    // Restores must come in reverse order of saves, since only the state current now is closed and
    // freed.
    if (inner != saved->outer) {
        if (inner->file)
            std::fclose(inner->file);
        std::free(inner->text);
        // The first freed inner state becomes the spare and any later one is freed; g_first is
        // never released.
        if (inner != &g_first && !g_spare)
            g_spare = inner; // kept for the next inner read
        else if (inner != &g_first)
            Mem_free(inner);
    }
    Text_reader = saved->outer;
    Mem_free(saved);
}

int Text_line_next()
{
    TextReader* t = Text_reader;
    // Once ended, this only empties the line and returns 0.
    if (t->ended) {
        t->raw[0] = '\0';
        t->raw_length = 0;
        t->line = t->pos = t->raw;
        return 0;
    }
    for (;;) {
        read_physical(t);
        char* p = t->raw;
        while (is_blank(*p))
            ++p;
        // A line whose first non-blank character starts a comment counts as empty, so "   # x" is
        // skipped like a blank line.
        size_t n = is_comment(t, *p) ? 0 : t->raw_length - static_cast<size_t>(p - t->raw);
        while (n && is_blank(p[n - 1]))
            --n;
        p[n] = '\0';
        t->line = p;
        // Loops until it finds a non-empty line or the end; it returns 1 only for a line.
        if (t->ended || n)
            break;
    }
    t->pos = t->line;
    return t->ended ? 0 : 1;
}

void Text_token_seek()
{
    TextReader* t = Text_reader;
    t->pos = skip_blanks_comment(t, t->pos);
    if (t->ended)
        return;
    // Any whitespace that is not blank, such as '\r' or '\f', drops the rest of the line. For
    // example, the '\r' left at the end of a CRLF line moves the read to the next line.
    while (is_white(*t->pos) || !*t->pos) {
        Text_line_next();
        t->pos = skip_blanks_comment(t, t->pos);
        if (t->ended)
            return;
    }
}

void Text_line_skip()
{
    // Drops the rest of the current line, then moves on to the next token.
    Text_line_next();
    Text_token_seek();
}

char Text_char_peek()
{
    Text_token_seek();
    return Text_reader->ended ? '\0' : *Text_reader->pos;
}

char Text_char_get()
{
    TextReader* t = Text_reader;
    Text_token_seek();
    if (t->ended)
        return '\0';
    // Takes any one character, even a quote or a comma.
    char c = *t->pos++;
    Text_token_seek();
    return c;
}

char* Text_word_peek()
{
    TextReader* t = Text_reader;
    Text_token_seek();
    if (t->ended)
        return word_empty(t);
    // pos is not moved. A character that is not a word character, such as '{', gives an empty
    // word.
    const char* p = t->pos;
    while (is_word(*p))
        ++p;
    return word_set(t, t->pos, static_cast<size_t>(p - t->pos));
}

char* Text_word_get()
{
    TextReader* t = Text_reader;
    Text_token_seek();
    if (t->ended)
        return word_empty(t);
    char* p = t->pos;
    // When the next character is not a word character, pos stays put and the word is empty, so a
    // loop on word_get alone would not advance.
    while (is_word(*p))
        ++p;
    word_set(t, t->pos, static_cast<size_t>(p - t->pos));
    t->pos = p;
    Text_token_seek();
    return t->word;
}

char* Text_token_get()
{
    TextReader* t = Text_reader;
    Text_token_seek();
    if (t->ended)
        return word_empty(t);
    char* p = t->pos;
    // Only a space ends a token: "a\tb" is one token, and comment characters inside it stay.
    while (*p && *p != ' ')
        ++p;
    word_set(t, t->pos, static_cast<size_t>(p - t->pos));
    t->pos = p;
    Text_token_seek();
    return t->word;
}

namespace {
// Seeks to a number and takes its optional sign; null at the end of input.
char* number_start(bool* negative)
{
    Text_token_seek();
    if (Text_reader->ended)
        return nullptr;
    char* p = Text_reader->pos;
    *negative = false;
    // The sign is taken here, and callers apply it after reading the digits.
    if (*p == '+' || *p == '-')
        *negative = *p++ == '-';
    return p;
}

// Digits after "0x" (or "0i"/"0d" with base 10), accumulated as value * base + digit.
template <typename T>
T digits_accumulate(char*& p, int base)
{
    T value = 0;
    // Stops at the first character that is not a digit of the base. No digits gives 0, with p left
    // just after the prefix. Unsigned sums wrap.
    for (int d; (d = base == 16 ? hex_value(*p) : (is_digit(*p) ? *p - '0' : -1)) >= 0; ++p)
        value = value * static_cast<T>(base) + static_cast<T>(d);
    return value;
}
} // namespace

int Text_int_get()
{
    bool negative;
    char* p = number_start(&negative);
    if (!p)
        return 0;
    unsigned value;
    // Only lowercase "0x" is hex. In "0X1" the digit 0 is read and pos is left on "X1".
    if (p[0] == '0' && p[1] == 'x') {
        p += 2;
        value = digits_accumulate<unsigned>(p, 16);
    } else {
        char* digits = p;
        while (is_digit(*p))
            ++p;
        long v;
        if (digits == p) // blanks or a second sign: as the library reads them
            v = std::strtol(digits, nullptr, 10);
        else if (std::from_chars(digits, p, v).ec != std::errc())
            v = LONG_MAX; // too many digits
        // After a minus one more fits: "-2147483648" is INT_MIN.
        const long top = negative ? -static_cast<long>(INT_MIN) : INT_MAX;
        // For "-2147483648", v = 2147483648 and top = 2147483648, so value is 2147483648u, which
        // negates to INT_MIN. For "3000000000", top is INT_MAX and the result is INT_MAX.
        value = v > INT_MAX ? static_cast<unsigned>(std::min(v, top)) : static_cast<unsigned>(int_clamp(v));
    }
    Text_reader->pos = p;
    Text_token_seek();
    // Wrapping arithmetic: "-0x80000000" and friends stay defined.
    return static_cast<int>(negative ? 0u - value : value);
}

namespace {
// A number between optional commas: "1, 2, 3", "1 2 3" and "1,2,3" read alike.
template <typename T>
T item_get(T (*number_get)())
{
    TextReader* t = Text_reader;
    Text_token_seek();
    if (t->ended)
        return T();
    // At most one comma is taken on each side. The trailing comma is taken without a seek after
    // it; the next getter seeks.
    if (*t->pos == ',') {
        ++t->pos;
        Text_token_seek();
    }
    T v = number_get();
    if (!t->ended && *t->pos == ',')
        ++t->pos;
    return v;
}
} // namespace

int Text_int_item_get() { return item_get(Text_int_get); }

float Text_float_get()
{
    bool negative;
    char* p = number_start(&negative);
    if (!p)
        return 0.0f;
    double value;
    if (p[0] == '0' && p[1] == 'x') {
        p += 2;
        // Hex digits build a whole number, so "0x1.5" reads 1 and leaves ".5".
        value = digits_accumulate<float>(p, 16);
    } else if (p[0] == '0' && (p[1] == 'i' || p[1] == 'd')) {
        p += 2;
        // The "0i" and "0d" prefixes read plain decimal integers as floats.
        value = digits_accumulate<float>(p, 10);
    } else {
        char* start = p;
        // A second sign stays inside the span and is left for decimal_value to interpret.
        if (*p == '+' || *p == '-')
            ++p;
        p = const_cast<char*>(decimal_span_end(p));
        value = decimal_value(start, p);
    }
    Text_reader->pos = p;
    Text_token_seek();
    // A double outside float range becomes infinite here; the finite getters below check for that.
    return static_cast<float>(negative ? -value : value);
}

float Text_float_item_get() { return item_get(Text_float_get); }

namespace {
float finite_or(float value, float keep, int line)
{
    if (std::isfinite(value))
        return value;
    Report_err("Line %d: number out of range, ignored !!!\n", line);
    return keep;
}
} // namespace

float Text_float_finite_get(float keep)
{
    // The line is taken before the read, because the read seeks onward, possibly to a later line,
    // and the message should name the number's own line.
    const int line = Text_line_number();
    return finite_or(Text_float_get(), keep, line);
}

float Text_float_finite_item_get(float keep)
{
    const int line = Text_line_number();
    return finite_or(Text_float_item_get(), keep, line);
}

int Text_bool_get()
{
    // Only these four spellings are recognized. "true" or "1" returns 0 and is left unread.
    const char* w = Text_word_peek();
    if (std::strcmp(w, "TRUE") == 0 || std::strcmp(w, "True") == 0) {
        Text_word_get();
        return 1;
    }
    if (std::strcmp(w, "FALSE") == 0 || std::strcmp(w, "False") == 0)
        Text_word_get();
    return 0;
}

char* Text_string_get() { return string_one_line(false); }

char* Text_string_token_get() { return string_one_line(true); }

char* Text_quoted_get()
{
    TextReader* t = Text_reader;
    Text_token_seek();
    // Always returns an owned string; at the end of input it is an empty one.
    if (t->ended)
        return dup_string(std::string());
    if (*t->pos != '"')
        return dup_string(Text_word_get());
    std::string result;
    ++t->pos;
    // Pieces from successive lines are appended with no newline between them: "ab on one line and
    // cd" on the next gives "abcd...". Each continued line keeps its leading blanks.
    while (!t->ended) {
        size_t n;
        bool too_long;
        const char* end = quoted_piece(t->pos, t->word, &n, &too_long);
        t->pos = const_cast<char*>(end);
        if (too_long)
            break; // the string ends with the over-long line
        result.append(t->word, n);
        if (*t->pos == '"')
            break;
        read_line_keep(t);
    }
    // word served as scratch space for the pieces and is cleared before returning.
    t->word[0] = '\0';
    if (!t->ended && *t->pos == '"')
        ++t->pos;
    Text_token_seek();
    return dup_string(result);
}

char* Text_string_expand_get()
{
    TextReader* t = Text_reader;
    // Each $NAME is replaced by that environment variable; an unset variable vanishes, and a '$'
    // not followed by a word character is dropped. With HOME=/h, "$HOME/x" gives "/h/x" and "a$-b"
    // gives "a-b".
    const char* s = Text_string_get();
    char* out = t->expanded;
    size_t n = 0;
    const size_t cap = TEXT_EXPANDED_SIZE - 1;
    auto put = [&](const char* src, size_t len) {
        // Output is cut at TEXT_EXPANDED_SIZE - 1 characters.
        if (len > cap - n)
            len = cap - n;
        std::memcpy(out + n, src, len);
        n += len;
    };
    while (*s) {
        if (*s != '$') {
            put(s++, 1);
            continue;
        }
        ++s;
        const char* name = s;
        while (is_word(*s))
            ++s;
        size_t len = static_cast<size_t>(s - name);
        if (!len)
            continue;
        char key[TEXT_ENV_NAME_MAX + 1];
        // Names are cut to TEXT_ENV_NAME_MAX characters for the lookup, but the whole name is
        // still skipped.
        if (len > TEXT_ENV_NAME_MAX)
            len = TEXT_ENV_NAME_MAX;
        std::memcpy(key, name, len);
        key[len] = '\0';
        if (const char* value = std::getenv(key))
            put(value, std::strlen(value));
    }
    out[n] = '\0';
    return out;
}

char* Text_until_get(char delimiter)
{
    TextReader* t = Text_reader;
    Text_token_seek();
    // Null at the end of input; otherwise the result is owned.
    if (t->ended)
        return nullptr;
    std::string result;
    while (!t->ended) {
        // Stops once the delimiter is the next non-blank character. Lines after the first are
        // taken raw, comment characters included.
        if (*t->pos == delimiter || *skip_blanks_comment(t, t->pos) == delimiter)
            break;
        // The text before the delimiter gets a newline; pos then rests on the delimiter, and the
        // next pass stops there.
        char* hit = std::strchr(t->pos, delimiter);
        if (hit) {
            result.append(t->pos, static_cast<size_t>(hit - t->pos));
            result += '\n';
            t->pos = hit;
        } else {
            result.append(t->pos);
            result += '\n';
            read_line_keep(t);
        }
    }
    // Takes the delimiter, or nothing at the end of input, then seeks on.
    Text_char_get();
    // The last newline is dropped only from results longer than one character. For example, "abc;"
    // gives "abc", and a lone "\n" stays as it is.
    if (result.size() > 1 && result.back() == '\n')
        result.pop_back();
    return dup_string(result);
}

namespace {
char* with_text_end(char* s)
{
    if (!s)
        return nullptr;
    std::string text(s);
    std::free(s);
    // All trailing newlines are replaced by exactly three: "a\n" becomes "a\n\n\n". The input
    // string is freed.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    text += "\n\n\n";
    return dup_string(text);
}
} // namespace

char* Text_until_text_get(char delimiter) { return with_text_end(Text_until_get(delimiter)); }

char* Text_block_text_get()
{
    TextReader* t = Text_reader;
    if (Text_char_peek() != '{')
        return nullptr;
    Text_token_seek();
    if (t->ended)
        return nullptr;
    // Steps past the '{' found by the peek.
    ++t->pos;
    return with_text_end(Text_until_get('}'));
}

char* Text_block_get()
{
    TextReader* t = Text_reader;
    if (Text_char_peek() != '{')
        return nullptr;
    Text_token_seek();
    if (t->ended)
        return nullptr;
    ++t->pos;
    // When only blanks or a comment follow '{', collection starts on the next line; otherwise the
    // rest of the '{' line is kept.
    if (!*skip_blanks_comment(t, t->pos))
        read_line_keep(t);
    std::string result;
    while (!t->ended) {
        // Ends at the line whose first non-blank character is '}'. Lines are kept whole, so "{\n
        // a\n b\n}" gives " a\n b".
        if (*skip_blanks_comment(t, t->pos) == '}')
            break;
        result.append(t->pos);
        result += '\n';
        read_line_keep(t);
    }
    Text_char_get();
    if (!result.empty())
        result.pop_back();
    return dup_string(result);
}

void Text_matrix_get(float* m)
{
    for (int k = 0; k < 16; ++k) {
        int row = k / 4, col = k % 4;
        // Values arrive row by row and are stored column by column: the second value read (k = 1)
        // goes to m[4].
        float* dst = &m[col * 4 + row];
        *dst = k < 15 ? Text_float_item_get() : Text_float_get();
        Text_token_seek();
    }
}

void Text_matrix_write(const float* m, FILE* file)
{
    for (int i = 0; i < 4; ++i) {
        // Row i of the column-major matrix, written as Text_matrix_get reads it back, with a comma
        // after every value but the last.
        std::fprintf(file, "%s, %s, %s, ", decimal_float_text(m[i]).text, decimal_float_text(m[4 + i]).text,
                     decimal_float_text(m[8 + i]).text);
        if (i < 3)
            std::fprintf(file, "%s, \n", decimal_float_text(m[12 + i]).text);
        else
            std::fprintf(file, "%s\n", decimal_float_text(m[12 + i]).text);
    }
}
