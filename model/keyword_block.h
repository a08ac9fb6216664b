#pragma once
// The keyword blocks of the model file's small records (materials, lights):
// '{', keyword lines in any order, '}', read through the tokenizer.

// What an item reader says of one keyword.
enum {
    SD_ITEM_FAILED = -1, // the keyword's own reading failed (and said why)
    SD_ITEM_UNKNOWN = 0, // not a keyword of this block
    SD_ITEM_READ = 1,
};

// Reads one block: the next character must be '{'; then, until the end of
// input or a '}', item(context, keyword) reads each keyword's line. Prints
// "Line %d: missing '{' !!!" / "Line %d: missing '}' !!!" on the standard
// output and "Line %d: unknown command:  %s" on the standard error stream.
// 1 when the block was read up to its '}', else 0.
int SD_keyword_block_read(int (*item)(void* context, const char* keyword), void* context);

// The two ends of a block, for readers with a loop of their own: '{' (or
// '}') at the position is taken and gives 1; else 0 after the message of
// SD_keyword_block_read.
int SD_block_open();
int SD_block_close();

// Reads three numbers, each optionally followed by a comma, into dst.
void SD_keyword_read3(float* dst);
