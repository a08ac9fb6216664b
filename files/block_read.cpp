/*
 * Copies the tokenizer's string into an owned std::string and converts colour and texture names to
 * and from quoted text with two backslash escapes.
 */
#include "files/block_read.h"

#include "runtime/text_reader.h"

std::string model_read_string() { return std::string(Text_string_get()); }

std::string model_read_name()
{
    const std::string text = model_read_string();
    std::string name;
    name.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\'))
            ++i;
        name += text[i];
    }
    return name;
}

void model_write_name(FILE* f, const char* name)
{
    std::fputc('"', f);
    for (const char* p = name; *p; ++p) {
        if (*p == '"' || (*p == '\\' && (p[1] == '"' || p[1] == '\\' || !p[1])))
            std::fputc('\\', f);
        std::fputc(*p, f);
    }
    std::fputc('"', f);
}
