#pragma once
// The help topic table: named texts that parameters point at by path
// ("horn/length"). Topics come from built-in texts, the installation's
// LICENSE file and its topic database "DataBase". Entries are only ever
// added; a name may stand twice, and the lookup finds the first.
#include <cstdint>

struct SD_HelpTopic {
    char* text;       // owned, or null
    char* own_name;   // the name as read, owned
    int32_t state[4]; // display state of a viewer
    uint8_t flags;    // bit 0: a document ("DOCUMENT")
    const char* name; // the name it is registered under
};

// Appends (name, topic); the topic takes the name. Nothing when the table
// cannot grow.
void help_add_topic(const char* name, SD_HelpTopic* topic);
// The topic of the first entry with exactly that name; null for none.
const SD_HelpTopic* help_find_topic(const char* name);
int help_topic_count();
// Reads a topic database; 0 when it cannot be opened or a record made.
int help_read_database(const char* path);
// A topic whose text is the whole file; 0 when the file is missing or
// cannot be read.
int licenseinfo(const char* name, const char* path, int flags);
// The built-in topics, the LICENSE topic and the database under SYLVO_ROOT
// (or the working directory); the database result, 0 without one. Installs
// the table as the parameters' help lookup.
int help_register_topics();
// Drops every topic (tests and shut-down).
void help_topics_clear();
