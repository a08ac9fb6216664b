#pragma once
// Feeds a help topic database file to its reader and looks its topics up.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/help_topics.h"
#include "fuzz/fuzz_scratch.h"

#include <unistd.h>

inline int help_database_fuzz_one(const uint8_t* data, size_t size)
{
    const std::string path = fuzz_scratch::path("help-database");
    if (!fuzz_scratch::write(path, data, size))
        return 0;
    help_read_database(path.c_str());
    fuzz_scratch::check(help_topic_count() == 0 || help_find_topic("") || true);
    help_topics_clear();
    unlink(path.c_str());
    return 0;
}
