/*
 * Builds the surface part of the LWO2 FORM. Lwo_surface_add records a material in the writer's
 * surface map by name, reads a named preset file once per path and takes a tag from the open TAGS
 * chunk. Lwo_surface_write then walks the map twice in name order. The first pass writes CLIP
 * chunks (copied from presets, or one still clip per distinct texture path plus an alpha clip
 * referring to it) and stores their numbers in each surface. The second pass writes SURF chunks,
 * copied from presets or built from the colours with image-map blocks using those numbers.
 */
#include "export/lwo_surface.h"

#include "export/chunk_output.h"
#include "export/lwo_preset.h"
#include "export/lwo_records.h"
#include "export/lwo_writer.h"

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace {

constexpr int kLength32 = 0;

// A sub-chunk of parent (16-bit length), filled by fill, closed again.
template <typename Fill>
void sub(ChunkNode* parent, const char* id, Fill&& fill)
{
    // When the child cannot be opened, fill is not run and nothing is closed.
    if (ChunkNode* c = parent->openChild(id, CHUNK_LENGTH_16)) {
        fill(c);
        parent->closeChild(id);
    }
}

// The same, presized to what fill writes.
template <typename Fill>
void presized(ChunkNode* parent, const char* id, uint32_t size, Fill&& fill)
{
    // size must equal what fill writes: COLR's 14 is three floats (12) plus a VX 0 in two bytes.
    if (ChunkNode* c = parent->openPresizedChild(id, CHUNK_LENGTH_16, size)) {
        fill(c);
        parent->closeChild(id);
    }
}

// A value with envelope 0: F4 then VX 0.
void enveloped(ChunkNode* parent, const char* id, float value)
{
    sub(parent, id, [value](ChunkNode* c) {
        c->writeFloat(value);
        c->writeVX(0);
    });
}

void enveloped3(ChunkNode* parent, const char* id, float value)
{
    // Three equal floats and envelope 0, the form the texture map's centre, size and rotation
    // take.
    sub(parent, id, [value](ChunkNode* c) {
        const float v[3] = {value, value, value};
        c->writeFloats(v);
        c->writeVX(0);
    });
}

void short_sub(ChunkNode* parent, const char* id, uint16_t value)
{
    sub(parent, id, [value](ChunkNode* c) { c->writeShort(value); });
}

// The luminance-like weighting of a colour, in double precision.
float weighted(const float* rgb)
{
    // Emission (1, 0, 0) gives 0.3; white gives 1.
    return static_cast<float>(0.3 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2]);
}

float from_bits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint32_t s0_size(const std::string& s)
{
    // "abc" takes 4 bytes, "abcd" 6.
    const auto n = static_cast<uint32_t>(s.size() + 1);
    return n + n % 2;
}

// Backslashes become slashes, and a drive path loses the slash right after
// its colon ("C:\maps\a.png" becomes "C:maps/a.png").
std::string converted_path(const char* path)
{
    std::string p = path ? path : "";
    for (char& c : p)
        if (c == '\\')
            c = '/';
    // Only the first colon is looked at, so "a:b" with no slash after it stays as it is; a NULL
    // path gives an empty string.
    const size_t colon = p.find(':');
    if (colon != std::string::npos && colon + 1 < p.size() && p[colon + 1] == '/')
        p.erase(colon + 1, 1);
    return p;
}

// 11 characters drawn from the chunk writers' generator: digits, then
// capitals, then small letters.
std::string clip_name()
{
    const double k = from_bits(0x3AF801F0); // the float nearest 62 / 32767
    std::string name;
    for (int i = 0; i < 11; ++i) {
        // v below 10 gives a digit, 10 to 35 a capital, 36 and up a small letter: v 12 gives 'C',
        // v 40 gives 'e'.
        const int v = static_cast<int>(std::floor(ChunkRandom_next() * k));
        name.push_back(static_cast<char>(v < 10 ? '0' + v : v < 36 ? 'A' + (v - 10) : 'a' + (v - 36)));
    }
    return name;
}

ChunkNode* open_in_form(LwoWriter* w, const char* id)
{
    // FORM-level chunks open only while the FORM reports no children; otherwise the clip or
    // surface is skipped.
    return w->form->hasChildren() ? nullptr : w->form->openChild(id, kLength32);
}

void write_clip(LwoWriter* w, uint32_t number, const char* path, uint32_t target)
{
    ChunkNode* clip = open_in_form(w, "CLIP");
    if (!clip)
        return;
    clip->writeInt(number);
    if (target != 0) {
        // XREF's 16 bytes: the 4-byte target, then 11 characters and a zero (12, already even).
        presized(clip, "XREF", 16, [target](ChunkNode* c) {
            c->writeInt(target);
            c->writeString(clip_name().c_str(), true);
        });
        presized(clip, "AMOD", 2, [](ChunkNode* c) { c->writeShort(2); });
    } else {
        const std::string still = converted_path(path);
        presized(clip, "STIL", s0_size(still), [&still](ChunkNode* c) { c->writeString(still.c_str(), true); });
    }
    w->form->closeChild("CLIP");
}

// An image-map block of the surface: the map of the clip on one channel.
void image_block(ChunkNode* surf, const char* channel, int clip, uint16_t opacity, bool negative)
{
    // The block holds the IMAP header, a texture map with neutral centre, size and rotation, the
    // projection, the clip number and the texture map named "texuv".
    sub(surf, "BLOK", [&](ChunkNode* block) {
        sub(block, "IMAP", [&](ChunkNode* head) {
            head->writeString("\x80", true); // the ordinal
            sub(head, "CHAN", [channel](ChunkNode* c) { c->writeId(channel); });
            // The opacity type comes from the caller: 3 for the specular alpha block, 0 for the
            // others.
            sub(head, "OPAC", [opacity](ChunkNode* c) {
                c->writeShort(opacity);
                c->writeFloat(1.0f);
                c->writeVX(0);
            });
            short_sub(head, "ENAB", 1);
            short_sub(head, "NEGA", negative ? 1 : 0);
            short_sub(head, "AXIS", 1);
        });
        sub(block, "TMAP", [](ChunkNode* t) {
            enveloped3(t, "CNTR", 0.0f);
            enveloped3(t, "SIZE", 1.0f);
            enveloped3(t, "ROTA", 0.0f);
            sub(t, "FALL", [](ChunkNode* c) {
                const float zero[3] = {0, 0, 0};
                c->writeShort(0);
                c->writeFloats(zero);
                c->writeVX(0);
            });
            sub(t, "OREF", [](ChunkNode* c) { c->writeString("(none)", true); });
            short_sub(t, "CSYS", 0);
        });
        short_sub(block, "PROJ", 5);
        sub(block, "IMAG", [clip](ChunkNode* c) { c->writeVX(static_cast<uint32_t>(clip)); });
        sub(block, "VMAP", [](ChunkNode* c) { c->writeString("texuv", true); });
    });
}

void write_surface(LwoWriter* w, const std::string& name, const LwoSurface& s, int applyBump)
{
    ChunkNode* surf = open_in_form(w, "SURF");
    if (!surf)
        return;
    surf->writeString(name.c_str(), true);
    surf->writeString("", true); // no source surface
    presized(surf, "COLR", 14, [&s](ChunkNode* c) {
        c->writeFloats(s.diffuse);
        c->writeVX(0);
    });
    // Ambient colour and shininess are not written. Diffuse and bump are fixed at 1, and
    // transparency is 1 - alpha (alpha 0.25 gives 0.75).
    enveloped(surf, "LUMI", weighted(s.emission));
    enveloped(surf, "DIFF", 1.0f);
    enveloped(surf, "SPEC", weighted(s.specular));
    enveloped(surf, "BUMP", 1.0f);
    enveloped(surf, "TRAN", 1.0f - s.alpha);
    short_sub(surf, "SIDE", s.singleSided ? 1 : 3);
    sub(surf, "SMAN", [](ChunkNode* c) { c->writeInt(0x404880E0); }); // 179.5 degrees
    // Image blocks are written only for a textured surface. The alpha blocks also need an alpha
    // clip, and the bump block reuses the colour clip.
    if (s.colorClip > 0) {
        image_block(surf, "COLR", s.colorClip, 0, false);
        if (s.alphaClip > 0) {
            if (Lwo_lc4d_mode) {
                sub(surf, "CALP", [](ChunkNode*) {});
            } else {
                image_block(surf, "SPEC", s.alphaClip, 3, false);
                image_block(surf, "TRAN", s.alphaClip, 0, true);
            }
        }
        if (applyBump)
            image_block(surf, "BUMP", s.colorClip, 0, false);
    }
    w->form->closeChild("SURF");
}

// Copies raw chunks of a preset into the FORM, only between its children.
void copy_raw(LwoWriter* w, const std::string& bytes)
{
    // The bytes go in verbatim, header included, and are dropped while the FORM reports children.
    if (!w->form->hasChildren())
        w->form->writeRaw(bytes.data(), bytes.size());
}

} // namespace

int16_t Lwo_surface_add(LwoWriter* w, const char* name, const float* ambient, const float* diffuse,
                        const float* specular, const float* emission, float alpha, float shininess,
                        const char* texture, int16_t singleSided, const char* preset, int alphaFlag)
{
    if (!w)
        return -1;
    const std::string key = name ? name : "";
    // Created on first use; a later call with the same name overwrites the entry's colours,
    // texture and flags. A NULL colour pointer gives zeros.
    LwoSurface& s = w->surfaces[key];
    auto copy3 = [](float* to, const float* from) {
        for (int i = 0; i < 3; ++i)
            to[i] = from ? from[i] : 0.0f;
    };
    copy3(s.ambient, ambient);
    copy3(s.diffuse, diffuse);
    copy3(s.specular, specular);
    copy3(s.emission, emission);
    s.alpha = alpha;
    s.shininess = shininess;
    s.texturePath = texture ? texture : "";
    s.singleSided = singleSided != 0;
    if (preset && *preset) {
        s.presetIndex = -1;
        // A preset path already read is reused. Only presets that were read successfully are kept,
        // so a failing file is tried again each time it is named.
        for (size_t i = 0; i < w->presets.size(); ++i)
            if (w->presets[i].path == preset)
                s.presetIndex = static_cast<int>(i);
        if (s.presetIndex < 0) {
            LwoPreset read;
            if (LwoPreset_read(preset, &read)) {
                w->presets.push_back(std::move(read));
                s.presetIndex = static_cast<int>(w->presets.size() - 1);
            }
        }
    }
    s.alphaWanted = alphaFlag != 0;
    // A preset surface is tagged with the name inside its SURF chunk, matching the chunk copied
    // later. Lwo_tag_add answers an existing name's index again, so surfaces sharing a preset
    // share its tag.
    const std::string tag = s.presetIndex >= 0 ? w->presets[static_cast<size_t>(s.presetIndex)].surfaceName : key;
    s.tag = Lwo_tag_add(w, tag.c_str());
    return s.tag;
}

void Lwo_surface_write(LwoWriter* w, int useAlpha, int applyBump)
{
    if (!w)
        return;
    // The clips: one per texture file (and its alpha clip), numbered from 1.
    uint32_t next = 1;
    std::map<std::string, std::pair<int, int>> by_path;
    std::set<int> presets_met;
    for (auto& [name, s] : w->surfaces) {
        if (s.presetIndex >= 0) {
            LwoPreset& p = w->presets[static_cast<size_t>(s.presetIndex)];
            // A preset's CLIP chunks are copied once per call, keeping their own numbers, and not
            // at all once its SURF has been written.
            if (!p.written && presets_met.insert(s.presetIndex).second)
                for (const auto& clip : p.clips)
                    copy_raw(w, clip.second);
            continue;
        }
        // Reset so a surface without texture gets no image blocks.
        s.colorClip = s.alphaClip = 0;
        if (s.texturePath.empty())
            continue;
        // Surfaces with the same texture path share the clips of whichever comes first by name. If
        // "a" wants alpha and "b" does not, both get colour clip 1 and alpha clip 2; the other way
        // round, both get alpha clip 0.
        auto known = by_path.find(s.texturePath);
        if (known != by_path.end()) {
            s.colorClip = known->second.first;
            s.alphaClip = known->second.second;
            continue;
        }
        s.colorClip = static_cast<int>(next++);
        write_clip(w, static_cast<uint32_t>(s.colorClip), s.texturePath.c_str(), 0);
        if (useAlpha && s.alphaWanted) {
            s.alphaClip = static_cast<int>(next++);
            write_clip(w, static_cast<uint32_t>(s.alphaClip), nullptr, static_cast<uint32_t>(s.colorClip));
        }
        by_path[s.texturePath] = {s.colorClip, s.alphaClip};
    }
    // The surfaces.
    for (auto& [name, s] : w->surfaces) {
        if (s.presetIndex >= 0) {
            LwoPreset& p = w->presets[static_cast<size_t>(s.presetIndex)];
            // written stays set across calls, so each preset's SURF enters the file once, however
            // many surfaces use it.
            if (!p.written) {
                copy_raw(w, p.surfaceChunk);
                p.written = true;
            }
            continue;
        }
        write_surface(w, name, s, applyBump);
    }
}

void Lwo_clip_write(LwoWriter* w, uint32_t clip, const char* path, uint32_t target)
{
    if (w)
        write_clip(w, clip, path, target);
}
