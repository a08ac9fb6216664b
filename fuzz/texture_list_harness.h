#pragma once
// One fuzz input as a texture list: it must parse or fail with a message,
// and a list that parsed must read back the same after being written.
// Returns false when an invariant breaks.
#include "runtime/text_reader.h"
#include "runtime/texture_cache.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace texture_list_fuzz {

inline int parse_text(const std::string& text, std::vector<TextureListItem>* items)
{
    TextReaderScope scope;
    if (!scope.ok() || !Text_string_open(text.c_str()))
        return -1;
    int ok = Texture_list_parse(items);
    Text_string_close();
    return ok;
}

inline bool run_one(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(std::strlen(text.c_str())); // a C string ends at a NUL
    std::vector<TextureListItem> items;
    int ok = parse_text(text, &items);
    if (ok <= 0)
        return true;
    for (const TextureListItem& item : items) {
        if (item.name.empty() || item.name.size() > TEXT_QUOTED_MAX || item.mode != static_cast<int16_t>(item.mode))
            return false;
    }
    char* buf = nullptr;
    size_t length = 0;
    FILE* f = open_memstream(&buf, &length);
    if (!f)
        return true;
    Texture_list_items_write(f, items);
    std::fclose(f);
    std::string written(buf, length);
    std::free(buf);
    std::vector<TextureListItem> again;
    if (parse_text(written, &again) != 1 || again.size() != items.size())
        return false;
    for (size_t i = 0; i < items.size(); ++i) {
        if (again[i].name != items[i].name || again[i].mode != items[i].mode)
            return false;
    }
    return true;
}

} // namespace texture_list_fuzz
