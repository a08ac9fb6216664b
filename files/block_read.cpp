#include "files/block_read.h"

#include "runtime/text_reader.h"

std::string model_read_string() { return std::string(Text_string_get()); }
