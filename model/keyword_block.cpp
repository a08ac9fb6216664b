/*
 * Reads brace-delimited keyword blocks from the shared text reader. SD_block_open and
 * SD_block_close take the braces. SD_keyword_block_read peeks each keyword and hands it to the
 * caller's item reader until '}' or end of input, and stops at the first item that does not give
 * SD_ITEM_READ.
 */
#include "model/keyword_block.h"

#include "report/report.h"
#include "runtime/text_reader.h"

#include <cstdio>
#include <string>

int SD_block_open()
{
    if (Text_char_peek() != '{') {
        Report_out("Line %d: missing '{' !!!\n", Text_line_number());
        return 0;
    }
    Text_char_get();
    return 1;
}

int SD_block_close()
{
    if (Text_char_peek() == '}') {
        Text_char_get();
        return 1;
    }
    Report_out("%s\n", Text_position());
    Report_out("Line %d: missing '}' !!!\n", Text_line_number());
    return 0;
}

int SD_keyword_block_read(int (*item)(void* context, const char* keyword), void* context)
{
    if (!SD_block_open())
        return 0;
    // At end of input the loop ends and SD_block_close reports the missing '}'.
    while (!Text_eof() && Text_char_peek() != '}') {
        // The word buffer changes with every getter: keep the keyword.
        const std::string word = Text_word_peek();
        if (word.empty()) {
            Report_err("Line %d: unknown command:  %s\n", Text_line_number(), Text_position());
            return 0;
        }
        const int r = item(context, word.c_str());
        if (r == SD_ITEM_UNKNOWN)
            Report_err("Line %d: unknown command:  %s\n", Text_line_number(), word.c_str());
        // Unknown keywords were reported just above and failed items report their own reason; both
        // end the block with 0 and leave the '}' unread.
        if (r != SD_ITEM_READ)
            return 0;
    }
    return SD_block_close();
}

void SD_keyword_read3(float* dst)
{
    dst[0] = Text_float_finite_item_get(dst[0]);
    dst[1] = Text_float_finite_item_get(dst[1]);
    dst[2] = Text_float_finite_item_get(dst[2]);
}
