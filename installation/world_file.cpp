// Universe, world and subworld files: one name a line, each naming the
// directory and file of the level below ("<dir><name>/<name>.world",
// "<dir><name>/<name>.subworld") or a controller's ".ctrl" file beside the
// subworld file.
#include "installation/controller_sets.h"
#include "installation/file_write.h"
#include "installation/world.h"
#include "report/report.h"

#include "runtime/text_reader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// The first word of every line that has one.
std::vector<std::string> first_words(const char* text)
{
    std::vector<std::string> words;
    for (const char* p = text; *p;) {
        const char* end = std::strchr(p, '\n');
        if (!end)
            end = p + std::strlen(p);
        const char* q = p;
        while (q < end && (*q == ' ' || *q == '\t' || *q == '\r'))
            ++q;
        const char* start = q;
        while (q < end && *q != ' ' && *q != '\t' && *q != '\r')
            ++q;
        if (q > start)
            words.emplace_back(start, q);
        p = *end ? end + 1 : end;
    }
    return words;
}

// The whole text of a listing file; null after "Unable to open <kind> <path>".
std::unique_ptr<char, decltype(&std::free)> listing_read(const char* kind, const char* path)
{
    std::unique_ptr<char, decltype(&std::free)> text(path ? Text_file_slurp(path) : nullptr, std::free);
    if (!text)
        Report_out("Unable to open %s %s\n", kind, path ? path : "(null)");
    return text;
}

// "<dir><name>" and "<dir><name>/<name><extension>".
std::string level_dir(const char* dir, const std::string& name)
{
    return std::string(dir ? dir : "") + name;
}

std::string level_file(const char* dir, const std::string& name, const char* extension)
{
    return level_dir(dir, name) + "/" + name + extension;
}

// One controller of a subworld file: reused, copied from the default
// subworld or new; read from its file and set up; stored when new.
int controller_restore(const std::string& name, const char* dir, FIG_SubWorld* s, bool reading)
{
    FIG_Controller* c = controller_find_by_name(s, name.c_str());
    const bool present = c != nullptr;
    if (present) {
        Report_err("FOUND %s\n", name.c_str());
    } else if (FIG_Controller* d = controller_find_by_name(subworld_default(), name.c_str())) {
        c = controller_copy(d);
    } else {
        c = controller_new();
    }
    if (!c)
        return 0;
    const int read = reading && controller_find_file(dir, name.c_str(), c);
    controller_setup(c);
    if (!present) {
        if (read)
            controller_add(s, c);
        if (subworld_controller(s, c->id) != c)
            controller_free(c); // not kept: an id outside the table, or a failed read
    }
    return read;
}

} // namespace

std::string FIG_path_directory(const char* path)
{
    const char* slash = path ? std::strrchr(path, '/') : nullptr;
    return slash ? std::string(path, slash + 1) : std::string();
}

int SD_system_mkdir(const char* path)
{
    if (path && ::mkdir(path, 0777) == 0)
        return 1;
    struct stat st;
    if (path && errno == EEXIST && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode))
        return 1;
    Report_err("can't create directory '%s'\n", path ? path : "(null)");
    return 0;
}

// ---------------------------------------------------------------- reading

int subworld_restore_controllers(const char* text, const char* dir, FIG_SubWorld* subworld)
{
    if (!text || !subworld)
        return 0;
    int result = 1;
    for (const std::string& name : first_words(text))
        if (!controller_restore(name, dir, subworld, result == 1))
            result = 0;
    return result;
}

int subworld_read_file(const char* path, FIG_SubWorld* subworld)
{
    const auto text = listing_read("subworld", path);
    if (!text)
        return 0;
    return subworld_restore_controllers(text.get(), FIG_path_directory(path).c_str(), subworld);
}

int world_restore_subworlds(const char* text, const char* dir, FIG_World* world)
{
    if (!text || !world)
        return 0;
    int result = 1;
    int counter = 0;
    for (const std::string& name : first_words(text)) {
        Report_out("RESTORING SUBWORLDS %s\n", name.c_str());
        FIG_SubWorld* s = world_subworld_find(world, name.c_str());
        const bool present = s != nullptr;
        if (present) {
            Report_err("FOUND %s\n", name.c_str());
        } else if (FIG_SubWorld* d = world != world_default() ? world_subworld_find(world_default(), name.c_str())
                                                                : nullptr) {
            s = subworld_copy(d);
        } else if ((s = subworld_create(world->figure))) {
            s->index = counter++;
        }
        // A name that would lead out of the world's directory fails the
        // line like a file that does not open.
        if (result == 1 &&
            (!s || !FIG_file_name_usable("subworld", name.c_str()) ||
             !subworld_read_file(level_file(dir, name, ".subworld").c_str(), s)))
            result = 0;
        else if (result == 1 && !present)
            world_subworld_add(world, s);
        if (!present && world_subworld(world, s ? s->index : -1) != s)
            subworld_free(s);
    }
    return result;
}

int world_read_file(const char* path, FIG_World* world)
{
    const auto text = listing_read("world", path);
    if (!text)
        return 0;
    return world_restore_subworlds(text.get(), FIG_path_directory(path).c_str(), world);
}

int universe_restore_worlds(const char* text, const char* dir, FIG_Universe* universe)
{
    if (!text || !universe)
        return 0;
    int result = 1;
    int counter = 0;
    for (const std::string& name : first_words(text)) {
        Report_out("RESTORING WORLDS %s\n", name.c_str());
        FIG_World* w = universe_world_find(universe, name.c_str());
        const bool present = w != nullptr;
        if (present) {
            Report_err("FOUND %s\n", name.c_str());
        } else if (FIG_World* d = universe != universe_default() ? universe_world_find(universe_default(), name.c_str())
                                                                   : nullptr) {
            w = world_copy(d);
        } else if ((w = world_create(universe->figure))) {
            w->index = counter++;
        }
        if (result == 1 &&
            (!w || !FIG_file_name_usable("world", name.c_str()) ||
             !world_read_file(level_file(dir, name, ".world").c_str(), w)))
            result = 0;
        else if (result == 1 && !present)
            universe_world_add(universe, w);
        if (!present && universe_world(universe, w ? w->index : -1) != w)
            world_free(w);
    }
    return result;
}

int universe_read_file(const char* path, FIG_Universe* universe)
{
    const auto text = listing_read("universe", path);
    if (!text)
        return 0;
    return universe_restore_worlds(text.get(), FIG_path_directory(path).c_str(), universe);
}

// ---------------------------------------------------------------- writing

int subworld_write_file(const char* path, const FIG_SubWorld* subworld)
{
    if (!subworld)
        return 0;
    const std::string dir = FIG_path_directory(path);
    int controllers = 1;
    const int listed = FIG_file_write(path, [&](FILE* f) {
        for (const FIG_Controller* c : subworld->controllers) {
            if (!c)
                continue;
            if (!FIG_file_name_usable("controller", c->name.c_str())) {
                controllers = 0;
                continue;
            }
            std::fprintf(f, "%s\n", c->name.c_str());
            if (!controller_write_file(dir.c_str(), c->name.c_str(), c))
                controllers = 0;
        }
    });
    return listed && controllers;
}

int world_write_subworlds(FILE* file, const char* dir, const FIG_World* world)
{
    if (!file || !world)
        return 0;
    int result = 1;
    for (const FIG_SubWorld* s : world->subworlds) {
        if (!s)
            continue;
        if (!FIG_file_name_usable("subworld", s->name.c_str())) {
            result = 0;
            continue;
        }
        std::fprintf(file, "%s\n", s->name.c_str());
        if (!SD_system_mkdir(level_dir(dir, s->name).c_str()) ||
            !subworld_write_file(level_file(dir, s->name, ".subworld").c_str(), s))
            result = 0;
    }
    return result;
}

int world_write_file(const char* path, const FIG_World* world)
{
    if (!world)
        return 0;
    int result = 0;
    const int written = FIG_file_write(path, [&](FILE* f) {
        result = world_write_subworlds(f, FIG_path_directory(path).c_str(), world);
    });
    return written && result;
}

int universe_write_worlds(FILE* file, const char* dir, const FIG_Universe* universe)
{
    if (!file || !universe)
        return 0;
    int result = 1;
    for (const FIG_World* w : universe->worlds) {
        if (!w)
            continue;
        if (!FIG_file_name_usable("world", w->name.c_str())) {
            result = 0;
            continue;
        }
        std::fprintf(file, "%s\n", w->name.c_str());
        if (!SD_system_mkdir(level_dir(dir, w->name).c_str()) ||
            !world_write_file(level_file(dir, w->name, ".world").c_str(), w))
            result = 0;
    }
    return result;
}

int universe_write_file(const char* path, const FIG_Universe* universe)
{
    if (!universe)
        return 0;
    int result = 0;
    const int written = FIG_file_write(path, [&](FILE* f) {
        result = universe_write_worlds(f, FIG_path_directory(path).c_str(), universe);
    });
    return written && result;
}
