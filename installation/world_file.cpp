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

namespace {

// What tells the two listing levels apart: a world lists subworlds, a
// universe lists worlds.
struct SubworldLevel {
    using Owner = FIG_World;
    using Child = FIG_SubWorld;
    static constexpr const char* kKind = "subworld";
    static constexpr const char* kRestoring = "RESTORING SUBWORLDS %s\n";
    static constexpr const char* kExtension = ".subworld";
    static Child* const* slots(const Owner* o) { return o->subworlds; }
    static Child* find(const Owner* o, const char* name) { return world_subworld_find(o, name); }
    static Owner* defaults() { return world_default(); }
    static Child* copy(Child* c) { return subworld_copy(c); }
    static Child* create(const Owner* o) { return subworld_create(o->figure); }
    static void add(Owner* o, Child* c) { world_subworld_add(o, c); }
    static Child* at(const Owner* o, int index) { return world_subworld(o, index); }
    static void free(Child* c) { subworld_free(c); }
    static int read(const char* path, Child* c) { return subworld_read_file(path, c); }
    static int write(const char* path, const Child* c) { return subworld_write_file(path, c); }
};

struct WorldLevel {
    using Owner = FIG_Universe;
    using Child = FIG_World;
    static constexpr const char* kKind = "world";
    static constexpr const char* kRestoring = "RESTORING WORLDS %s\n";
    static constexpr const char* kExtension = ".world";
    static Child* const* slots(const Owner* o) { return o->worlds; }
    static Child* find(const Owner* o, const char* name) { return universe_world_find(o, name); }
    static Owner* defaults() { return universe_default(); }
    static Child* copy(Child* c) { return world_copy(c); }
    static Child* create(const Owner* o) { return world_create(o->figure); }
    static void add(Owner* o, Child* c) { universe_world_add(o, c); }
    static Child* at(const Owner* o, int index) { return universe_world(o, index); }
    static void free(Child* c) { world_free(c); }
    static int read(const char* path, Child* c) { return world_read_file(path, c); }
    static int write(const char* path, const Child* c) { return world_write_file(path, c); }
};

// Each line names a child: found in the owner, copied from the default
// owner, or new (named by the line), numbered in file order; its file is
// read while every file before it was, and a child read that was not there
// is stored.
template <typename L>
int children_restore(const char* text, const char* dir, typename L::Owner* owner)
{
    if (!text || !owner)
        return 0;
    int result = 1;
    int counter = 0;
    for (const std::string& name : first_words(text)) {
        Report_out(L::kRestoring, name.c_str());
        typename L::Child* c = L::find(owner, name.c_str());
        const bool present = c != nullptr;
        if (present) {
            Report_err("FOUND %s\n", name.c_str());
        } else if (auto* d = owner != L::defaults() ? L::find(L::defaults(), name.c_str()) : nullptr) {
            c = L::copy(d);
        } else if ((c = L::create(owner))) {
            c->index = counter++;
            c->name = name; // the name it was saved under, or the next write renames its files
        }
        // A name that would lead out of the owner's directory fails the
        // line like a file that does not open.
        if (result == 1 && (!c || !FIG_file_name_usable(L::kKind, name.c_str()) ||
                            !L::read(level_file(dir, name, L::kExtension).c_str(), c)))
            result = 0;
        else if (result == 1 && !present)
            L::add(owner, c);
        if (!present && L::at(owner, c ? c->index : -1) != c)
            L::free(c);
    }
    return result;
}

template <typename L>
int listing_file_read(const char* path, typename L::Owner* owner, const char* kind)
{
    const auto text = listing_read(kind, path);
    if (!text)
        return 0;
    return children_restore<L>(text.get(), FIG_path_directory(path).c_str(), owner);
}

// A line per child in slot order, each child in "<dir><name>/<name><ext>".
template <typename L>
int children_write(FILE* file, const char* dir, const typename L::Owner* owner)
{
    if (!file || !owner)
        return 0;
    int result = 1;
    for (int i = 0; i < FIG_LEVEL_SLOTS; ++i) {
        const typename L::Child* c = L::slots(owner)[i];
        if (!c)
            continue;
        if (!FIG_file_name_usable(L::kKind, c->name.c_str())) {
            result = 0;
            continue;
        }
        std::fprintf(file, "%s\n", c->name.c_str());
        if (!SD_system_mkdir(level_dir(dir, c->name).c_str()) ||
            !L::write(level_file(dir, c->name, L::kExtension).c_str(), c))
            result = 0;
    }
    return result;
}

template <typename L>
int listing_file_write(const char* path, const typename L::Owner* owner)
{
    if (!owner)
        return 0;
    int result = 0;
    const int written = FIG_file_write(path, [&](FILE* f) {
        result = children_write<L>(f, FIG_path_directory(path).c_str(), owner);
    });
    return written && result;
}

} // namespace

int world_restore_subworlds(const char* text, const char* dir, FIG_World* world)
{
    return children_restore<SubworldLevel>(text, dir, world);
}

int world_read_file(const char* path, FIG_World* world)
{
    return listing_file_read<SubworldLevel>(path, world, "world");
}

int universe_restore_worlds(const char* text, const char* dir, FIG_Universe* universe)
{
    return children_restore<WorldLevel>(text, dir, universe);
}

int universe_read_file(const char* path, FIG_Universe* universe)
{
    return listing_file_read<WorldLevel>(path, universe, "universe");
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
    return children_write<SubworldLevel>(file, dir, world);
}

int world_write_file(const char* path, const FIG_World* world)
{
    return listing_file_write<SubworldLevel>(path, world);
}

int universe_write_worlds(FILE* file, const char* dir, const FIG_Universe* universe)
{
    return children_write<WorldLevel>(file, dir, universe);
}

int universe_write_file(const char* path, const FIG_Universe* universe)
{
    return listing_file_write<WorldLevel>(path, universe);
}
