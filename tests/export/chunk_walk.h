#pragma once
// Reads back the 3D Studio files the tests and the fuzz body write, apart
// from the writer's code: every chunk's length must be its 6-byte header
// plus what it holds (its own data and its children, which tile the rest
// exactly), the root's length the file size. The strict walk also holds
// each record list to the count in front of it; the loose one (files made
// by calls in any order, with announced counts that need not match) only
// holds the nesting. A walked file can be summarised into its materials and
// objects for the tests to compare.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace chunk_walk {

struct Chunk {
    uint16_t id = 0;
    size_t offset = 0;   // of the header
    uint32_t length = 0; // as stored (header included)
    std::string data;    // own data, before the children
    std::vector<Chunk> children;
};

struct Walk {
    bool ok = false;
    std::string error;
    Chunk root;
};

namespace detail {

inline uint32_t le(const std::string& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    return v;
}

inline bool is_container(uint16_t id)
{
    switch (id) {
    case 0x4D4D: case 0x3D3D: case 0xAFFF: case 0xA010: case 0xA020: case 0xA030: case 0xA040: case 0xA041:
    case 0xA050: case 0xA200: case 0x4000: case 0x4100: case 0x4120:
        return true;
    default:
        return false;
    }
}

// A zero-terminated name filling the whole span: its size, or npos.
inline size_t name_size(const std::string& b, size_t at, size_t end)
{
    for (size_t i = at; i < end; ++i)
        if (b[i] == '\0')
            return i + 1 - at;
    return std::string::npos;
}

struct Walker {
    const std::string& b;
    bool strict;
    std::string error;

    bool fail(const std::string& what, size_t at)
    {
        if (error.empty())
            error = what + " at " + std::to_string(at);
        return false;
    }

    // What a leaf must hold, given its parent's own data (for 0x4150).
    bool leaf_ok(const Chunk& c, const Chunk* parent)
    {
        const size_t n = c.data.size();
        auto count = [&] { return n >= 2 ? le(c.data, 0, 2) : 0u; };
        switch (c.id) {
        case 0x0002: case 0x3D3E: case 0x0100: return n == 4;
        case 0x0011: case 0x0012: return n == 3;
        case 0x0030: case 0xA100: case 0xA351: return n == 2;
        case 0xA081: return n == 0;
        case 0xA000: case 0xA300: return n > 0 && name_size(c.data, 0, n) == n;
        case 0x4110: return n >= 2 && (!strict || n == 2 + 12 * static_cast<size_t>(count()));
        case 0x4140: return n >= 2 && (!strict || n == 2 + 8 * static_cast<size_t>(count()));
        case 0x4130: {
            const size_t name = name_size(c.data, 0, n);
            if (name == std::string::npos || n < name + 2)
                return false;
            return !strict || n == name + 2 + 2 * static_cast<size_t>(le(c.data, name, 2));
        }
        case 0x4150:
            if (n % 4 != 0)
                return false;
            return !strict || !parent || parent->data.size() < 2 ||
                   n == 4 * static_cast<size_t>(le(parent->data, 0, 2));
        default:
            return false;
        }
    }

    // Children tiling [at, end) exactly.
    bool children(size_t at, size_t end, Chunk& parent)
    {
        while (at < end) {
            Chunk c;
            if (!chunk(at, end, &parent, c))
                return false;
            at += c.length;
            parent.children.push_back(std::move(c));
        }
        return true;
    }

    // Where the own data of a container ends: candidates in order.
    std::vector<size_t> data_ends(const Chunk& c, size_t body, size_t end)
    {
        if (c.id == 0x4000) {
            const size_t name = name_size(b, body, end);
            return name == std::string::npos ? std::vector<size_t>{} : std::vector<size_t>{body + name};
        }
        if (c.id != 0x4120)
            return {body};
        if (end - body < 2)
            return {};
        if (strict)
            return {body + 2 + 8 * static_cast<size_t>(le(b, body, 2))};
        std::vector<size_t> ends;
        for (size_t at = body + 2; at <= end; at += 8)
            ends.push_back(at);
        return ends;
    }

    bool chunk(size_t at, size_t end, const Chunk* parent, Chunk& c)
    {
        if (end - at < 6)
            return fail("chunk header cut off", at);
        c.id = static_cast<uint16_t>(le(b, at, 2));
        c.offset = at;
        c.length = le(b, at + 2, 4);
        if (c.length < 6 || c.length > end - at)
            return fail("length " + std::to_string(c.length) + " of chunk " + std::to_string(c.id) +
                            " outside its parent",
                        at);
        const size_t body = at + 6, stop = at + c.length;
        if (!is_container(c.id)) {
            c.data = b.substr(body, stop - body);
            return leaf_ok(c, parent) ? true : fail("content of chunk " + std::to_string(c.id), at);
        }
        for (size_t data_end : data_ends(c, body, stop)) {
            if (data_end > stop)
                break;
            Chunk trial; // its count only, while its children are tried
            trial.data = b.substr(body, std::min<size_t>(data_end - body, 2));
            const std::string before = error;
            if (children(data_end, stop, trial)) {
                c.children = std::move(trial.children);
                c.data = b.substr(body, data_end - body);
                return true;
            }
            if (!strict)
                error = before;
        }
        return fail("children of chunk " + std::to_string(c.id) + " do not fill it", at);
    }
};

} // namespace detail

// The file as a tree of 3DS chunks under one root whose length is the
// file size.
inline Walk walk_3ds(const std::string& bytes, bool strict = true)
{
    Walk w;
    detail::Walker walker{bytes, strict, {}};
    if (bytes.size() < 6 || detail::le(bytes, 2, 4) != bytes.size()) {
        w.error = "root length is not the file size";
        return w;
    }
    w.ok = walker.chunk(0, bytes.size(), nullptr, w.root);
    w.error = walker.error;
    return w;
}

// ------------------------------------------------------------ summary

struct Material {
    std::string name;
    uint8_t ambient[3] = {}, diffuse[3] = {}, specular[3] = {};
    int shininess = -1, strength = -1, transparency = -1;
    bool two_sided = false;
    std::string texture; // 0xA300, empty without a map
};

struct Object {
    std::string name;
    std::vector<float> xyz;        // three per vertex
    std::vector<float> uv;         // two per vertex
    std::vector<uint16_t> faces;   // three indices per face
    bool has_material = false;     // 0x4130 present
    std::string material;
    std::vector<uint16_t> material_faces;
    size_t smoothing = 0;          // 0x4150 entries
};

struct File {
    Walk walk;
    std::vector<Material> materials;
    std::vector<Object> objects;
};

namespace detail {

inline float f32(const std::string& b, size_t at)
{
    const uint32_t bits = le(b, at, 4);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

inline const Chunk* find(const Chunk& c, uint16_t id)
{
    for (const Chunk& k : c.children)
        if (k.id == id)
            return &k;
    return nullptr;
}

inline void colour(const Chunk& m, uint16_t id, uint8_t* out)
{
    if (const Chunk* c = find(m, id))
        if (const Chunk* rgb = find(*c, 0x0011))
            for (int i = 0; i < 3; ++i)
                out[i] = static_cast<uint8_t>(rgb->data[static_cast<size_t>(i)]);
}

inline int percent(const Chunk& m, uint16_t id)
{
    if (const Chunk* c = find(m, id))
        if (const Chunk* p = find(*c, 0x0030))
            return static_cast<int16_t>(le(p->data, 0, 2));
    return -1;
}

inline std::string text(const std::string& data)
{
    return std::string(data.c_str());
}

} // namespace detail

inline File read_3ds(const std::string& bytes, bool strict = true)
{
    using namespace detail;
    File f;
    f.walk = walk_3ds(bytes, strict);
    if (!f.walk.ok)
        return f;
    const Chunk* editor = find(f.walk.root, 0x3D3D);
    if (!editor)
        return f;
    for (const Chunk& c : editor->children) {
        if (c.id == 0xAFFF) {
            Material m;
            if (const Chunk* n = find(c, 0xA000))
                m.name = text(n->data);
            colour(c, 0xA010, m.ambient);
            colour(c, 0xA020, m.diffuse);
            colour(c, 0xA030, m.specular);
            m.shininess = percent(c, 0xA040);
            m.strength = percent(c, 0xA041);
            m.transparency = percent(c, 0xA050);
            m.two_sided = find(c, 0xA081) != nullptr;
            if (const Chunk* map = find(c, 0xA200))
                if (const Chunk* n = find(*map, 0xA300))
                    m.texture = text(n->data);
            f.materials.push_back(m);
        } else if (c.id == 0x4000) {
            Object o;
            o.name = text(c.data);
            const Chunk* mesh = find(c, 0x4100);
            if (mesh) {
                if (const Chunk* v = find(*mesh, 0x4110))
                    for (size_t at = 2; at + 4 <= v->data.size(); at += 4)
                        o.xyz.push_back(f32(v->data, at));
                if (const Chunk* t = find(*mesh, 0x4140))
                    for (size_t at = 2; at + 4 <= t->data.size(); at += 4)
                        o.uv.push_back(f32(t->data, at));
                if (const Chunk* fl = find(*mesh, 0x4120)) {
                    for (size_t at = 2; at + 8 <= fl->data.size(); at += 8)
                        for (size_t k = 0; k < 3; ++k)
                            o.faces.push_back(static_cast<uint16_t>(le(fl->data, at + 2 * k, 2)));
                    if (const Chunk* m = find(*fl, 0x4130)) {
                        o.has_material = true;
                        o.material = text(m->data);
                        for (size_t at = o.material.size() + 3; at + 2 <= m->data.size(); at += 2)
                            o.material_faces.push_back(static_cast<uint16_t>(le(m->data, at, 2)));
                    }
                    if (const Chunk* s = find(*fl, 0x4150))
                        o.smoothing = s->data.size() / 4;
                }
            }
            f.objects.push_back(o);
        }
    }
    return f;
}

} // namespace chunk_walk
