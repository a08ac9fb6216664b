/*
 * Reads an LWO byte string back into a File of chunks, tags and layers. walk_lwo runs a Walker,
 * which checks the FORM header and then steps over the top-level chunks in order. Each chunk goes
 * to content(), which reads its payload with a Reader bounded to that payload. Geometry chunks are
 * added to the most recent layer, and PTAG and VMAD checks count only what earlier chunks
 * supplied. The first error message, with its byte offset, is kept, and the walk stops there.
 * nested() and sub() let tests look inside CLIP, SURF and deeper sub-chunks.
 */
#pragma once
// Reads back the LightWave files the tests and the fuzz bodies write, apart
// from the writer's code: the FORM's length is the file size - 8, every
// chunk and sub-chunk length is even and inside its parent, and the record
// lists fill their chunks exactly. The strict walk also holds PTAG tag
// indices below the TAGS count and VMAP, VMAD and POLS indices below the
// layer's point count (VMAD and PTAG polygons below its polygon count); the
// loose one (files made by calls in any order) only the structure. A walked
// file is summarised into its tags, layers, clips and surfaces.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace iff_walk {

// One chunk or sub-chunk; offset is where its header starts in the walked bytes, and data is a
// copy of its payload.
struct Chunk {
    std::string id;
    size_t offset = 0;   // of the header
    uint32_t length = 0; // as stored (payload only)
    std::string data;    // the payload
    // Filled only for CLIP and SURF by content(); nested() returns its list directly.
    std::vector<Chunk> subs; // CLIP and SURF: their sub-chunks
};

// One VMAP or VMAD record; only the first two dimensions are kept as u and v, and any further ones
// are read and dropped.
struct Entry {
    uint32_t point = 0, polygon = 0; // VMAD: both; VMAP: point
    float u = 0, v = 0;
};

// One per LAYR chunk, or the implicit first layer; later PNTS, VMAP, VMAD, BBOX, POLS and PTAG
// chunks add to it.
struct Layer {
    int number = -1;
    std::string name;
    int parent = -1;
    // Flat x, y, z triples, so the point count that indices are checked against is size / 3.
    std::vector<float> xyz;
    std::vector<Entry> vmap;
    bool has_bbox = false;
    float bbox[6] = {};
    std::vector<std::vector<uint32_t>> polygons;
    std::vector<Entry> vmad;
    std::vector<std::pair<uint32_t, uint16_t>> ptag; // polygon, tag
    // Incremented per chunk; VMAP chunks add nothing to vmad_chunks.
    int pols_chunks = 0, vmad_chunks = 0, ptag_chunks = 0;
};

// ok is set only when the walk reaches the end of the bytes; error holds the first failure
// otherwise.
struct File {
    bool ok = false;
    std::string error;
    std::string type;
    std::vector<Chunk> chunks; // in file order
    std::vector<std::string> tags;
    std::vector<Layer> layers;
    // Pointers into chunks, valid while this File and its chunks vector are unchanged.
    std::vector<const Chunk*> clips() const { return all("CLIP"); }
    std::vector<const Chunk*> surfaces() const { return all("SURF"); }
    std::vector<const Chunk*> all(const char* id) const
    {
        std::vector<const Chunk*> found;
        for (const Chunk& c : chunks)
            if (c.id == id)
                found.push_back(&c);
        return found;
    }
};

// Reading inside one chunk's payload.
struct Reader {
    // at and end are absolute offsets into b. Every read checks left() first, so at never passes
    // end, and ok stays false once a read fails, making later reads return 0 or an empty string.
    const std::string& b;
    size_t at, end;
    bool ok = true;
    bool left(size_t n) const { return ok && end - at >= n; }
    // Big-endian unsigned read of 2 or 4 bytes; bytes 00 0C give 12.
    uint32_t be(int bytes)
    {
        if (!left(static_cast<size_t>(bytes))) {
            ok = false;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | static_cast<uint8_t>(b[at++]);
        return v;
    }
    float f4()
    {
        // The bits are copied with memcpy so they can be taken as a 32-bit float.
        const uint32_t bits = be(4);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // Variable-length index: a first byte other than 0xFF means two bytes (00 05 gives 5), 0xFF
    // means four bytes with the top byte masked off (FF 01 02 03 gives 0x010203, 66051).
    uint32_t vx()
    {
        if (!left(2)) {
            ok = false;
            return 0;
        }
        if (static_cast<uint8_t>(b[at]) != 0xFF)
            return be(2);
        return be(4) & 0x00FFFFFF;
    }
    std::string s0()
    {
        // The search runs over the whole of b, so the check below rejects a terminator found past
        // this chunk's end.
        const size_t zero = b.find('\0', at);
        if (!ok || zero == std::string::npos || zero >= end) {
            ok = false;
            return {};
        }
        std::string s = b.substr(at, zero - at);
        // The string and its zero are padded to an even size: "ab" takes 3 + 1 = 4 bytes, "abc"
        // takes 4 + 0 = 4.
        const size_t size = s.size() + 1 + (s.size() + 1) % 2;
        if (!left(size)) {
            ok = false;
            return {};
        }
        at += size;
        return s;
    }
    std::string id()
    {
        if (!left(4)) {
            ok = false;
            return {};
        }
        at += 4;
        return b.substr(at - 4, 4);
    }
    // True only when the payload was consumed exactly, which is how trailing bytes in a chunk are
    // rejected.
    bool done() const { return ok && at == end; }
};

namespace detail {

struct Walker {
    const std::string& b;
    bool strict;
    File f;

    // Returns false so callers can return it directly.
    bool fail(const std::string& what, size_t at)
    {
        if (f.error.empty())
            f.error = what + " at " + std::to_string(at);
        return false;
    }

    Layer& layer()
    {
        if (f.layers.empty())
            f.layers.emplace_back(); // points before any LAYR: layer 0
        return f.layers.back();
    }

    // In loose mode every index passes; strict mode fails when value >= count.
    bool below(uint32_t value, size_t count, const char* what, size_t at)
    {
        return !strict || value < count ? true : fail(std::string(what) + " index " + std::to_string(value), at);
    }

    // Sub-chunks with 16-bit even lengths filling [at, end) exactly.
    bool subs(size_t at, size_t end, Chunk& c)
    {
        // Each sub-chunk has a 6-byte header: a 4-byte id and a 16-bit big-endian length. They are
        // appended to c.subs.
        while (at < end) {
            if (end - at < 6)
                return fail("sub-chunk header cut off in " + c.id, at);
            Chunk s;
            s.id = b.substr(at, 4);
            s.offset = at;
            s.length = static_cast<uint32_t>(static_cast<uint8_t>(b[at + 4]) << 8 | static_cast<uint8_t>(b[at + 5]));
            // end - at >= 6 was checked, so this subtraction does not wrap; odd lengths are
            // refused so no pad byte needs skipping.
            if (s.length % 2 != 0 || s.length > end - at - 6)
                return fail("length of sub-chunk " + s.id + " in " + c.id, at);
            s.data = b.substr(at + 6, s.length);
            at += 6 + s.length;
            c.subs.push_back(std::move(s));
        }
        return true;
    }

    bool content(Chunk& c)
    {
        // The payload starts after the 8-byte header, and the Reader cannot read past it into the
        // next chunk. Unknown ids fall through to the final return true unchecked.
        const size_t body = c.offset + 8, end = body + c.length;
        Reader r{b, body, end};
        if (c.id == "TAGS") {
            while (r.ok && r.at < end)
                f.tags.push_back(r.s0());
            return r.done() ? true : fail("TAGS strings", c.offset);
        }
        if (c.id == "LAYR") {
            Layer l;
            l.number = static_cast<int>(r.be(2));
            // A 16-bit field and then three floats are read and discarded; the parent is read only
            // if two bytes remain after the name.
            r.be(2);
            for (int i = 0; i < 3; ++i)
                r.f4();
            l.name = r.s0();
            if (r.left(2))
                l.parent = static_cast<int>(r.be(2));
            if (!r.done())
                return fail("LAYR content", c.offset);
            f.layers.push_back(l);
            return true;
        }
        if (c.id == "PNTS") {
            // Twelve bytes per point (three floats): a 36-byte PNTS adds 3 points. Several PNTS
            // chunks accumulate in one layer.
            if (c.length % 12 != 0)
                return fail("PNTS length", c.offset);
            Layer& l = layer();
            while (r.ok && r.at < end)
                l.xyz.push_back(r.f4());
            return true;
        }
        if (c.id == "VMAP" || c.id == "VMAD") {
            const bool vmad = c.id == "VMAD";
            // A 4-byte type id, a 16-bit dimension and a name come before the entries.
            r.id();
            const uint32_t dim = r.be(2);
            r.s0();
            Layer& l = layer();
            while (r.ok && r.at < end) {
                Entry e;
                e.point = r.vx();
                if (vmad)
                    e.polygon = r.vx();
                for (uint32_t k = 0; k < dim; ++k) {
                    const float x = r.f4();
                    if (k == 0)
                        e.u = x;
                    else if (k == 1)
                        e.v = x;
                }
                // A cut-off entry ends the loop, and done() then reports it.
                if (!r.ok)
                    break;
                // Points are counted from PNTS chunks already read, so in strict mode PNTS must
                // come first; VMAD polygons likewise need an earlier POLS.
                if (!below(e.point, l.xyz.size() / 3, c.id.c_str(), c.offset) ||
                    (vmad && !below(e.polygon, l.polygons.size(), "VMAD polygon", c.offset)))
                    return false;
                (vmad ? l.vmad : l.vmap).push_back(e);
            }
            l.vmad_chunks += vmad ? 1 : 0;
            return r.done() ? true : fail(c.id + " entries", c.offset);
        }
        if (c.id == "BBOX") {
            // Six floats of 4 bytes; a later BBOX in the same layer overwrites the first.
            if (c.length != 24)
                return fail("BBOX length", c.offset);
            Layer& l = layer();
            l.has_bbox = true;
            for (float& x : l.bbox)
                x = r.f4();
            return true;
        }
        if (c.id == "POLS") {
            r.id();
            Layer& l = layer();
            ++l.pols_chunks;
            while (r.ok && r.at < end) {
                // The low 10 bits are the vertex count and the upper 6 are dropped: 0x0403 gives 3
                // vertices.
                const uint32_t n = r.be(2) & 0x3FF;
                std::vector<uint32_t> p;
                for (uint32_t k = 0; k < n && r.ok; ++k) {
                    p.push_back(r.vx());
                    if (r.ok && !below(p.back(), l.xyz.size() / 3, "POLS", c.offset))
                        return false;
                }
                // A polygon cut off mid-way is still stored, but done() then fails the chunk.
                l.polygons.push_back(p);
            }
            return r.done() ? true : fail("POLS polygons", c.offset);
        }
        if (c.id == "PTAG") {
            r.id();
            Layer& l = layer();
            ++l.ptag_chunks;
            while (r.ok && r.at < end) {
                const uint32_t polygon = r.vx();
                const uint32_t tag = r.be(2);
                if (!r.ok)
                    break;
                // The tag must be below the TAGS count read so far, so strict mode needs TAGS
                // before PTAG.
                if (!below(polygon, l.polygons.size(), "PTAG polygon", c.offset) ||
                    !below(tag, f.tags.size(), "PTAG tag", c.offset))
                    return false;
                l.ptag.emplace_back(polygon, static_cast<uint16_t>(tag));
            }
            return r.done() ? true : fail("PTAG entries", c.offset);
        }
        if (c.id == "CLIP") {
            // A 4-byte value is skipped before the sub-chunks.
            r.be(4);
            return r.ok && subs(r.at, end, c);
        }
        if (c.id == "SURF") {
            // Two strings come before the sub-chunks.
            r.s0();
            r.s0();
            return r.ok ? subs(r.at, end, c) : fail("SURF names", c.offset);
        }
        return true;
    }

    void walk()
    {
        if (b.size() < 12 || b.compare(0, 4, "FORM") != 0)
            return void(fail("no FORM", 0));
        Reader head{b, 4, 8};
        // The stored length counts everything after the first 8 bytes: a 100-byte file stores 92.
        if (head.be(4) != b.size() - 8)
            return void(fail("FORM length is not the file size - 8", 4));
        f.type = b.substr(8, 4);
        size_t at = 12;
        while (at < b.size()) {
            if (b.size() - at < 8)
                return void(fail("chunk header cut off", at));
            Chunk c;
            c.id = b.substr(at, 4);
            c.offset = at;
            Reader len{b, at + 4, at + 8};
            c.length = len.be(4);
            // Odd lengths are refused, so the next header is always at at + 8 + length with no pad
            // byte.
            if (c.length % 2 != 0 || c.length > b.size() - at - 8)
                return void(fail("length of chunk " + c.id, at));
            c.data = b.substr(at + 8, c.length);
            if (!content(c))
                return;
            at += 8 + c.length;
            f.chunks.push_back(std::move(c));
        }
        f.ok = true;
    }
};

} // namespace detail

inline File walk_lwo(const std::string& bytes, bool strict = true)
{
    // Loose mode keeps every structural check and drops only the index-range checks in below().
    detail::Walker w{bytes, strict, {}};
    w.walk();
    return w.f;
}

// The sub-chunks in data after its first skip bytes (a BLOK's, an IMAP's
// after its ordinal); empty when they do not fill it exactly.
inline std::vector<Chunk> nested(const std::string& data, size_t skip = 0)
{
    detail::Walker w{data, true, {}};
    Chunk c;
    // A skip beyond the data, or sub-chunks that do not fill it exactly, give an empty list, the
    // same as data with no sub-chunks.
    if (skip > data.size() || !w.subs(skip, data.size(), c))
        return {};
    return c.subs;
}

// The sub-chunk of that id (the n-th of them), or NULL.
inline const Chunk* sub(const Chunk& c, const char* id, int n = 0)
{
    // n counts down on each matching id, so n = 1 returns the second match; a negative n never
    // matches.
    for (const Chunk& s : c.subs)
        if (s.id == id && n-- == 0)
            return &s;
    return nullptr;
}

} // namespace iff_walk
