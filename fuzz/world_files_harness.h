#pragma once
// Fuzz body of the universe, world and subworld readers, shared by the
// libFuzzer target and the corpus replay test. The input is four texts
// separated by lines "%%": a universe file, a world file, a subworld file
// and a controller file. A scratch tree is laid out from them as the
// readers expect it (every world the universe file names holds the world
// file, and so on down, at most three names a level), then restored into a
// universe, whose slots must be consistent, and written back beside it.
#include "fuzz/fuzz_scratch.h"
#include "installation/world.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace world_files_fuzz {

inline std::vector<std::string> parts_of(const std::string& input)
{
    std::vector<std::string> parts(1);
    size_t at = 0;
    while (at <= input.size()) {
        size_t end = input.find('\n', at);
        const std::string line = input.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line == "%%" && parts.size() < 4)
            parts.emplace_back();
        else
            parts.back() += line + (end == std::string::npos ? "" : "\n");
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    parts.resize(4);
    return parts;
}

// The first words the readers would take as names, when they may name a
// file here; at most three.
inline std::vector<std::string> names_of(const std::string& text)
{
    std::vector<std::string> names;
    size_t at = 0;
    while (at < text.size() && names.size() < 3) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        size_t start = text.find_first_not_of(" \t\r", at);
        if (start < end) {
            const size_t stop = std::min(text.find_first_of(" \t\r", start), end);
            const std::string name = text.substr(start, stop - start);
            if (name[0] != '.' && name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
                name.size() < 100)
                names.push_back(name);
        }
        at = end + 1;
    }
    return names;
}

inline void put(const std::filesystem::path& file, const std::string& text)
{
    fuzz_scratch::write(file.string(), text.data(), text.size());
}

inline void check_slots(FIG_Universe* u)
{
    using fuzz_scratch::check;
    for (int i = 0; i < FIG_LEVEL_SLOTS; ++i) {
        FIG_World* w = universe_world(u, i);
        if (!w)
            continue;
        check(w->index == i && w->universe == u);
        for (int j = 0; j < FIG_LEVEL_SLOTS; ++j) {
            FIG_SubWorld* s = world_subworld(w, j);
            if (!s)
                continue;
            check(s->index == j && s->world == w);
            for (int k = 0; k < FIG_CONTROLLERS; ++k)
                if (FIG_Controller* c = s->controllers[k])
                    check(c->id == k && c->subworld == s);
        }
    }
}

} // namespace world_files_fuzz

inline int world_files_fuzz_one(const uint8_t* data, size_t size)
{
    namespace fs = std::filesystem;
    using namespace world_files_fuzz;
    using fuzz_scratch::check;
    std::string templ = fuzz_scratch::path("world");
    templ.replace(templ.size() - 4, 4, "-XXXXXX");
    if (!mkdtemp(templ.data()))
        return 0;
    const fs::path root = templ;
    const std::vector<std::string> parts = parts_of(std::string(reinterpret_cast<const char*>(data), size));
    std::error_code ignored;
    put(root / "u.universe", parts[0]);
    for (const std::string& w : names_of(parts[0])) {
        if (!fs::create_directory(root / w, ignored))
            continue;
        put(root / w / (w + ".world"), parts[1]);
        for (const std::string& s : names_of(parts[1])) {
            if (!fs::create_directory(root / w / s, ignored))
                continue;
            put(root / w / s / (s + ".subworld"), parts[2]);
            for (const std::string& c : names_of(parts[2]))
                put(root / w / s / (c + ".ctrl"), parts[3]);
        }
    }

    FIG_Node* figure = FIG_tsf_new();
    FIG_node_set_name(figure, "skel_root");
    FIG_Universe* universe = universe_create(figure);
    const int read = universe_read_file((root / "u.universe").c_str(), universe);
    check(read == 0 || read == 1);
    check_slots(universe);

    // Written back, the tree reads again with its slots in order.
    fs::create_directory(root / "back", ignored);
    if (universe_write_file((root / "back" / "back.universe").c_str(), universe)) {
        FIG_Universe* back = universe_create(figure);
        const int again = universe_read_file((root / "back" / "back.universe").c_str(), back);
        check(again == 0 || again == 1);
        check_slots(back);
        universe_free(back);
    }

    universe_free(universe);
    universe_default_reset();
    world_default_reset();
    subworld_default_reset();
    FIG_node_delete(figure);
    fs::remove_all(root, ignored);
    return 0;
}
