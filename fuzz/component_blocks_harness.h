#pragma once
// Reads arbitrary text as a component block: the block its first word
// starts, or else the kind the first byte picks. A record that was read is
// written, copied and freed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "files/component_blocks.h"
#include "model/model_format.h"
#include "model/node.h"
#include "runtime/text_reader.h"

inline int component_blocks_fuzz_one(const uint8_t* data, size_t size)
{
    static const char* const kKeywords[] = {
        "Horn", "Hydra", "Wreath", "MetaMesh", "FFD", "HyperPatch", "World", "Instance", "Tree",
        "PhiBall", "Leaf_Heart", "Leaf", "Revo", "Import", "Prune", "ScriptObject", "Camera", "Kamera",
    };
    constexpr size_t kCount = sizeof kKeywords / sizeof kKeywords[0];
    std::string text(reinterpret_cast<const char*>(data), size);
    text += "\n\n";
    const int saved_version = model_read_version_number;
    // Both sides of the version test: files with and without a Version line.
    model_read_version_number = size % 2 ? 93 : 90;
    if (!Text_string_open(text.c_str()))
        return 0;
    std::string keyword = Text_word_peek();
    if (!model_is_component_keyword(keyword.c_str()))
        keyword = kKeywords[size ? data[0] % kCount : 0];
    void* record = model_read_component(keyword.c_str());
    Text_string_close();
    if (record) {
        if (FILE* sink = std::fopen("/dev/null", "w")) {
            SD_Struct node{};
            std::snprintf(node.type_name, sizeof node.type_name, "%s", static_cast<const char*>(record));
            node.type_record = record;
            model_write_component(&node, sink);
            std::fclose(sink);
        }
        const SD_KindOps* ops = SD_kind_ops(SD_type_code(static_cast<const char*>(record)));
        if (ops)
            ops->release(ops->copy(record));
        SD_typerec_free(record);
    }
    model_read_version_number = saved_version;
    return 0;
}
