#pragma once
// The one tokenizer behind every text format of the core.
//
// Readers are keyword loops over the getters below: peek at the next word,
// compare it, take it; peek for '{', take it; read the values; peek for '}'.
// After any getter the position stands on the next token. At the end of input
// every getter returns its empty result ('\0', 0, 0.0, "" or null).
//
// There is one current tokenizer state. A reader that has to read a second
// text while another is open (an imported mesh, a script compiled during a
// model read) brackets its work with Text_state_save / Text_state_restore, or
// with a TextReaderScope, so that the outer read goes on where it was.
#include <cstdio>

enum {
    TEXT_LINE_SIZE = 500000,   // raw line buffer
    TEXT_BLOCK_SIZE = 65536,   // file input read ahead
    TEXT_WORD_SIZE = 10000,    // word, token and one-line string results
    TEXT_QUOTED_MAX = 9997,    // longest one-line quoted string
    TEXT_EXPANDED_SIZE = 32768, // result of Text_string_expand_get
    TEXT_ENV_NAME_MAX = 99,    // longest environment reference name
    TEXT_NAME_MAX = 500,       // kept length of a file name
};

struct TextReader {
    int input_kind;    // 1 file, 0 string
    int continuation;  // join backslash-ended physical lines of files
    int hash_comments; // 1: only '#' starts a comment; 0: '!', '#' and '%'
    int ended;         // the input has no more lines
    int failed;        // the input was cut short (an over-long line)
    int refused;       // a reader refused what it read: the whole read fails
    FILE* file;
    char file_name[TEXT_NAME_MAX + 1];
    char* text;        // own copy of the string input
    char* text_pos;    // next unread character of that copy
    char* pos;         // next unread character of the line; callers read it
    int line_number;   // physical lines read since the open; callers read it
    char* raw;         // TEXT_LINE_SIZE: the physical line just read
    size_t raw_length; // its length up to the first NUL
    char* line;        // the current line, trimmed, inside raw
    char* word;        // TEXT_WORD_SIZE
    char* expanded;    // TEXT_EXPANDED_SIZE
    char* block;       // TEXT_BLOCK_SIZE: file bytes read but not yet taken
    size_t block_pos;  // next byte of block to take
    size_t block_end;  // bytes in block
};

// The current state. Read-only for callers: use the accessors below.
extern TextReader* Text_reader;

inline int Text_line_number() { return Text_reader->line_number; }
inline const char* Text_position() { return Text_reader->pos; }
// 1 when the current input ended early because a line did not fit the line
// buffer ("parser buffer overflow !!!"); a reader must then fail its read.
inline int Text_failed() { return Text_reader->failed; }
// A reader that finds its part of the input unusable, but can read on to
// the end as before (so that later messages still come), refuses the input:
// the file's reader then fails the whole read. Cleared by every open.
inline void Text_refuse() { Text_reader->refused = 1; }
inline int Text_refused() { return Text_reader->refused; }

// Input and state. Files are read only when they are regular files (links
// followed); Text_open refuses anything else with its can't-open message,
// which names the reason, and leaves errno set to it.
int Text_open(const char* name);
int Text_string_open(const char* text);
void Text_close();
void Text_string_close();
int Text_eof();
void Text_continuation_set(int on);
void Text_hash_comments_set(int on);
// 1 when the name exists and may be read; asked without opening it. On 0
// errno says why (ENOENT for no name).
int Text_file_exists(const char* name);
char* Text_file_slurp(const char* name); // owned by the caller (free); null unless a regular file
int Text_name_is_gz(const char* name);
int Text_is_number_char(int c);
int Text_is_word_char(int c);

// Parks the current state and leaves a fresh, closed tokenizer (the
// hash-comment mode carries over). Null when memory runs out; the current
// state is then untouched and no second input may be opened.
struct TextReaderSaved;
TextReaderSaved* Text_state_save();
// Closes what was opened since the save and reinstates the parked state.
void Text_state_restore(TextReaderSaved* saved);

// Lines
int Text_line_next();
void Text_token_seek();
void Text_line_skip();

// Getters. Results in the word and expanded buffers stay valid until the
// next getter; results marked "owned" are released by the caller with free.
char Text_char_peek();
char Text_char_get();
char* Text_word_peek();
char* Text_word_get();
char* Text_token_get();
int Text_int_get();
int Text_int_item_get();
float Text_float_get();
float Text_float_item_get();
// The same numbers for readers that refuse one a float cannot hold (1e39,
// a 400-digit number): it is read past, "Line %d: number out of range,
// ignored !!!" goes to the error stream and keep is returned, so that the
// field keeps what it had.
float Text_float_finite_get(float keep);
float Text_float_finite_item_get(float keep);
int Text_bool_get();
char* Text_string_get();
char* Text_string_token_get();
char* Text_quoted_get();                   // owned
char* Text_string_expand_get();
char* Text_until_get(char delimiter);      // owned
char* Text_until_text_get(char delimiter); // owned
char* Text_block_text_get();               // owned
char* Text_block_get();                    // owned
void Text_matrix_get(float* m);            // sixteen floats
void Text_matrix_write(const float* m, FILE* file);

// Keeps an outer read intact across an inner one.
class TextReaderScope {
public:
    TextReaderScope() : saved_(Text_state_save()) {}
    ~TextReaderScope()
    {
        if (saved_)
            Text_state_restore(saved_);
    }
    TextReaderScope(const TextReaderScope&) = delete;
    TextReaderScope& operator=(const TextReaderScope&) = delete;
    // False when the state could not be parked: do not open an input then.
    bool ok() const { return saved_ != nullptr; }

private:
    TextReaderSaved* saved_;
};
