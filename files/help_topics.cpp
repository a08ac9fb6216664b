/*
 * Keeps one process-wide table of named help topics in a function-local static vector. The table
 * is filled from texts built here, from a license file read whole, and from a database file of
 * named blocks. Every topic enters through help_add_topic. That function appends the topic, points
 * its name at the string it was registered under, and installs help_find_topic as the parameters'
 * lookup. Once registered, a topic is owned by the table: help_topics_clear frees every topic,
 * empties the table and removes the lookup.
 */
#include "files/help_topics.h"

#include "devices/help_paths.h"
#include "model/node.h"
#include "report/report.h"
#include "runtime/memory.h"
#include "runtime/text_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// name is not owned. The callers in this file pass the topic's own_name, so the entry's name lives
// exactly as long as its topic.
struct Entry {
    const char* name;
    SD_HelpTopic* topic;
};

std::vector<Entry>& table()
{
    static std::vector<Entry> entries;
    return entries;
}

char* copy_text(const std::string& text) { return Mem_strdup(text.c_str()); }

SD_HelpTopic* topic_new(const char* name)
{
    auto* t = static_cast<SD_HelpTopic*>(Mem_calloc(1, sizeof(SD_HelpTopic)));
    if (!t)
        return nullptr;
    // A null name is allowed. The topic then has no own_name and its entry no name, and
    // help_find_topic passes over such entries.
    if (name && !(t->own_name = copy_text(name))) {
        Mem_free(t);
        return nullptr;
    }
    return t;
}

void topic_free(SD_HelpTopic* t)
{
    if (!t)
        return;
    Mem_free(t->text);
    Mem_free(t->own_name);
    Mem_free(t);
}

// Registers a topic with a copy of text; 0 when memory runs out.
int add_text_topic(const char* name, const std::string& text, int flags)
{
    SD_HelpTopic* t = topic_new(name);
    // topic_free accepts null, so a failed allocation and a failed text copy both end in the same
    // freeing call.
    if (!t || !(t->text = copy_text(text))) {
        topic_free(t);
        return 0;
    }
    t->flags = static_cast<uint8_t>(flags);
    help_add_topic(t->own_name, t);
    return 1;
}

std::string version_text()
{
    return std::string("\nThis is sylvo version ") + SD_core_version_suffix() +
           "\n"
           "\nSylvo grows plants and other organic forms from a hierarchy of"
           "\nprocedural components. Models are plain text files (.svr)."
           "\n";
}

std::string first_step_text()
{
    return std::string("\nFirst steps with sylvo") + SD_core_version_suffix() +
           "\n"
           "\nSet SYLVO_ROOT to the directory sylvo is installed in, for example"
           "\n    SYLVO_ROOT=/opt/sylvo"
           "\nFurther settings:"
           "\n    SYLVO_HOME=$HOME/sylvo            your models and textures"
           "\n    SYLVO_MODEL_FILTER=*.svr          the model file pattern"
           "\n    SYLVO_TEXTURE_DIR=$SYLVO_ROOT/textures"
           "\n    SYLVO_TEXTURE_FILTER=*.ppm        the texture file pattern"
           "\n    SYLVO_TEXTURE_PATH=$HOME/textures:/usr/share/textures"
           "\n";
}

const char kXResources[] =
    "\nWindow resources"
    "\n"
    "\nThe program's window resources are kept in the file %s."
    "\nMerge them into your resource database to change fonts and colours."
    "\n";

} // namespace

void help_add_topic(const char* name, SD_HelpTopic* topic)
{
    if (!topic)
        return;
    // push_back can throw when the vector cannot grow. In that case the topic gets no name and the
    // lookup is not installed.
    try {
        table().push_back(Entry{name, topic});
    } catch (...) {
        return; // the table cannot grow
    }
    topic->name = name;
    // The lookup is installed after every successful add, so it is set whenever the table holds at
    // least one entry.
    SD_help_lookup_set(help_find_topic);
}

const SD_HelpTopic* help_find_topic(const char* name)
{
    if (!name)
        return nullptr;
    for (const Entry& e : table())
        if (e.name && std::strcmp(e.name, name) == 0)
            return e.topic;
    return nullptr;
}

int help_topic_count() { return static_cast<int>(table().size()); }

void help_topics_clear()
{
    for (Entry& e : table())
        topic_free(e.topic);
    table().clear();
    // The lookup is unset so that it can no longer reach topics that were just freed.
    SD_help_lookup_set(nullptr);
}

int help_read_database(const char* path)
{
    TextReaderScope scope; // start-up may call it while another text is open
    if (!scope.ok() || !path || !Text_file_exists(path) || !Text_open(path))
        return 0;
    Text_continuation_set(0);
    int ok = 1;
    while (!Text_eof()) {
        const std::string name = Text_string_get();
        // An empty name ends the read, just as the end of the input does.
        if (name.empty())
            break;
        SD_HelpTopic* t = topic_new(name.c_str());
        if (!t) {
            Report_out("help: malloc-error !!!\n");
            ok = 0;
            break;
        }
        // When no '{' follows the name, one word is taken whatever it is, and only DOCUMENT sets
        // bit 0. So 'intro DOCUMENT {...}' becomes a document and 'intro {...}' does not.
        if (Text_char_peek() != '{' && std::strcmp(Text_word_get(), "DOCUMENT") == 0)
            t->flags |= 1;
        t->text = Text_block_get();
        // A topic whose block cannot be read is still added, with null text. Only a failed
        // topic_new makes the result 0.
        if (!t->text)
            Report_out("help: read-error !!!\n");
        help_add_topic(t->own_name, t);
    }
    Text_close();
    return ok;
}

int licenseinfo(const char* name, const char* path, int flags)
{
    if (!name || !path || !Text_file_exists(path))
        return 0;
    char* text = Text_file_slurp(path);
    if (!text) {
        Report_out("licenseinfo: read-error !!!\n");
        return 0;
    }
    // add_text_topic copies the text through std::string and Mem_strdup, so the slurped buffer can
    // be freed right after.
    const int ok = add_text_topic(name, text, flags);
    std::free(text);
    if (!ok)
        Report_out("licenseinfo: malloc-error !!!\n");
    return ok;
}

int help_register_topics()
{
    add_text_topic("help/firststep", first_step_text(), 0);
    add_text_topic("help/xresources", kXResources, 0);
    add_text_topic("help/onversion", version_text(), 0);
    const char* root = std::getenv("SYLVO_ROOT");
    std::string database = "DataBase";
    // A root that begins with '~' is treated as unset, and both files are then taken from the
    // working directory. With SYLVO_ROOT=/opt/sylvo they are /opt/sylvo/LICENSE and
    // /opt/sylvo/DataBase.
    if (root && root[0] != '~') {
        const std::string dir = root;
        const std::string license = dir + "/LICENSE";
        if (!licenseinfo("help/licenseinfo", license.c_str(), 0))
            Report_err("can't read LICENSE file '%s' !!!\n", license.c_str());
        database = dir + "/DataBase";
    } else {
        licenseinfo("help/licenseinfo", "LICENSE", 0);
    }
    // Without a database the result is 0, even though the built-in and license topics are already
    // in the table.
    if (!Text_file_exists(database.c_str()))
        return 0;
    return help_read_database(database.c_str());
}
