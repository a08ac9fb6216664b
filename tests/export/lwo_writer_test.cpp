// The LightWave writer from its calls, byte for byte where the format is
// fixed: the empty file, texture-map heads and reservations, long indices,
// tags and polygon tags, clips with their drawn names, surfaces and their
// image blocks, the LC4D variant, path conversion, lists left short; every
// file walks whole.
#include "export/lwo_surface.h"
#include "export/lwo_writer.h"

#include "export/chunk_output.h"
#include "runtime/formula.h"
#include "tests/export/hex.h"
#include "tests/export/iff_walk.h"
#include "tests/export/obj_check.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using export_test::hex;
using export_test::slurp;

// Shared colour arguments for the surface and layer calls.
const float kGrey[3] = {0.5f, 0.5f, 0.5f};
const float kZero[3] = {0, 0, 0};

// Every call writes to the same scratch path, so each file replaces the last; the close must
// return 1 and LC4D mode must be off again afterwards.
std::string file_of(const std::function<void(LwoWriter*)>& fill, bool lc4d = false)
{
    const std::string path = sylvo_test::scratch_dir() + "/w.lwo";
    LwoWriter* w = lc4d ? Lwo_open_lc4d(path.c_str()) : Lwo_open(path.c_str());
    EXPECT_NE(w, nullptr);
    fill(w);
    EXPECT_EQ(lc4d ? Lwo_close_lc4d(w) : Lwo_close(w), 1);
    EXPECT_FALSE(Lwo_lc4d_mode);
    return slurp(path);
}

// Strict by default; the walk's error is printed on failure.
iff_walk::File walk(const std::string& bytes, bool strict = true)
{
    iff_walk::File f = iff_walk::walk_lwo(bytes, strict);
    EXPECT_TRUE(f.ok) << f.error;
    return f;
}

// The float's IEEE bits, most significant byte first, to build expected payloads.
std::string be_float(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    std::string s;
    for (int i = 3; i >= 0; --i)
        s.push_back(static_cast<char>(bits >> (8 * i)));
    return s;
}

// A layer of n points with their map entries.
void points(LwoWriter* w, uint32_t n, const char* map = "texuv")
{
    Lwo_layer_write(w, 0, kZero, "", -1);
    Lwo_points_begin(w, n);
    Lwo_vmap_begin(w, map, n);
    for (uint32_t i = 0; i < n; ++i) {
        const float p[3] = {static_cast<float>(i), 0, 0}, uv[2] = {0.25f, 0.75f};
        EXPECT_EQ(Lwo_point_add(w, p), static_cast<int>(i));
        Lwo_vmap_add(w, uv);
    }
    // Closed in the order the tests rely on: points, then the map.
    Lwo_points_end(w);
    Lwo_vmap_end(w);
}

// Fixed emission, specular and diffuse colours with an empty preset; only the name, texture, alpha
// and single-sided flag change between calls.
void surface(LwoWriter* w, const char* name, const char* texture = "", int alpha = 0, int16_t single = 0)
{
    const float emission[3] = {1.0f, 0.5f, 0.0f}, specular[3] = {0.2f, 0.4f, 0.6f}, diffuse[3] = {0.1f, 0.2f, 0.3f};
    Lwo_surface_add(w, name, kGrey, diffuse, specular, emission, 1.0f, 0.5f, texture, single, "", alpha);
}

// The clip names an export draws: the generator from 1234, each draw scaled
// by the float of bit pattern 0x3AF801F0.
std::vector<std::string> drawn_names(int count)
{
    // Draws names the way the test expects the writer to: state from 1234, 11 characters per name,
    // each character's index the floor of a step scaled by k into the 62-character alphabet; at()
    // throws if an index falls outside it.
    uint32_t state = 1234;
    const uint32_t bits = 0x3AF801F0;
    float k;
    std::memcpy(&k, &bits, 4);
    const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::vector<std::string> names;
    for (int n = 0; n < count; ++n) {
        std::string name;
        for (int i = 0; i < 11; ++i)
            name.push_back(alphabet.at(static_cast<size_t>(std::floor(SF_random_step(&state) * static_cast<double>(k)))));
        names.push_back(name);
    }
    return names;
}

TEST(LwoWriter, TheEmptyFileIs12Bytes)
{
    // Only the outer header with size 4 and the four-byte type; the LWO2 and LC4D files differ
    // only in that type.
    EXPECT_EQ(hex(file_of([](LwoWriter*) {})), "46 4F 52 4D 00 00 00 04 4C 57 4F 32");
    EXPECT_EQ(hex(file_of([](LwoWriter*) {}, true)), "46 4F 52 4D 00 00 00 04 4C 43 34 44");
    // LC4D closed, a plain open is LWO2 again.
    EXPECT_EQ(file_of([](LwoWriter*) {}).substr(8), "LWO2");
}

TEST(LwoWriter, TextureMapHeadsReserveWhatTheirEntriesTake)
{
    // Each entry is a 2-byte index and two floats, 10 bytes, so 3 entries take 30; the head is the
    // type, a 2-byte dimension and the NUL-ended name padded to even: "texuv" and "abcd" give 12,
    // "abcdef" gives 14.
    const struct {
        const char* name;
        uint32_t length; // for 3 entries
        const char* head;
    } cases[] = {
        {"texuv", 12 + 30, "54 58 55 56 00 02 74 65 78 75 76 00"},
        {"abcd", 12 + 30, "54 58 55 56 00 02 61 62 63 64 00 00"},
        {"abcdef", 14 + 30, "54 58 55 56 00 02 61 62 63 64 65 66 00 00"},
    };
    for (const auto& c : cases) {
        const iff_walk::File f = walk(file_of([&](LwoWriter* w) { points(w, 3, c.name); }));
        const auto maps = f.all("VMAP");
        ASSERT_EQ(maps.size(), 1u) << c.name;
        EXPECT_EQ(maps[0]->length, c.length) << c.name;
        EXPECT_EQ(hex(maps[0]->data.substr(0, c.length - 30)), c.head);
        ASSERT_EQ(f.layers.size(), 1u);
        ASSERT_EQ(f.layers[0].vmap.size(), 3u);
        // The last entry belongs to point 2 and keeps v = 0.75.
        EXPECT_EQ(f.layers[0].vmap[2].point, 2u);
        EXPECT_EQ(f.layers[0].vmap[2].v, 0.75f);
    }
}

TEST(LwoWriter, IndicesFrom0xFF00OnTakeFourBytes)
{
    // 0xFF01 points, so that index 0xFF00, the first one written long, exists.
    constexpr uint32_t n = 0xFF01;
    const iff_walk::File f = walk(file_of([](LwoWriter* w) {
        points(w, n);
        Lwo_polygons_begin(w);
        const uint32_t corners[3] = {0xFF00, 0, 1};
        EXPECT_EQ(Lwo_polygon_add(w, 3, corners, "s"), 0);
        Lwo_polygons_end(w);
        const float uv[2] = {0.5f, 1.0f};
        Lwo_vmad_uv_set(w, 0xFF00, uv);
        Lwo_vmad_corner_add(w, 0, 0xFF00);
        Lwo_vmad_write(w, "texuv");
    }));
    const iff_walk::Chunk& map = *f.all("VMAP")[0];
    // A 12-byte head, 0xFF00 entries of 10 bytes for indices 0 to 0xFEFF, then one 12-byte entry
    // for index 0xFF00.
    EXPECT_EQ(map.length, 12u + 0xFF00 * 10 + 12);
    const std::string entry = be_float(0.25f) + be_float(0.75f);
    // The last index below 0xFF00 still takes two bytes.
    EXPECT_EQ(hex(map.data.substr(12 + 0xFEFF * 10, 10)), "FE FF " + hex(entry)) << "entry 65279: 10 bytes";
    EXPECT_EQ(hex(map.data.substr(12 + 0xFF00 * 10, 12)), "FF 00 FF 00 " + hex(entry)) << "entry 65280: 12 bytes";
    // The corner 0xFF00 is written in four bytes while corners 0 and 1 stay at two.
    EXPECT_EQ(hex(f.all("POLS")[0]->data), "46 41 43 45 00 03 FF 00 FF 00 00 00 00 01");
    // After the 12-byte head, the point index in its four-byte form, the polygon index in two
    // bytes, then the u and v set above.
    EXPECT_EQ(hex(f.all("VMAD")[0]->data.substr(12)), "FF 00 FF 00 00 00 " + hex(be_float(0.5f) + be_float(1.0f)));
}

TEST(LwoWriter, TagsAreListedOnceAndPolygonsTaggedBySurface)
{
    const iff_walk::File f = walk(file_of([](LwoWriter* w) {
        // Tags added before the list is opened are refused.
        EXPECT_EQ(Lwo_tag_add(w, "early"), -1) << "no tag list open";
        Lwo_tags_begin(w);
        EXPECT_EQ(Lwo_tag_add(w, "a"), 0);
        EXPECT_EQ(Lwo_tag_add(w, "b"), 1);
        // A repeat returns the first index and adds no bytes.
        EXPECT_EQ(Lwo_tag_add(w, "a"), 0) << "a repeated tag writes nothing";
        // A surface registered while the tag list is open adds its name as the next tag, 2.
        surface(w, "bark");
        Lwo_tags_end(w);
        surface(w, "late"); // registered with no tag list open: no tag
        points(w, 3);
        Lwo_polygons_begin(w);
        const uint32_t corners[3] = {0, 1, 2};
        // Five polygons: one tagged surface, one plain tag, an untagged surface, a name never
        // registered, and no name at all.
        for (const char* s : {"bark", "a", "late", "never registered", static_cast<const char*>(nullptr)})
            Lwo_polygon_add(w, 3, corners, s);
        Lwo_polygons_end(w);
        Lwo_ptag_write(w);
        Lwo_surface_write(w, 1, 1);
    }));
    EXPECT_EQ(f.tags, (std::vector<std::string>{"a", "b", "bark"}));
    // "a" and "b" with their NULs take 2 bytes each and "bark" padded takes 6: 10.
    EXPECT_EQ(f.all("TAGS")[0]->length, 10u);
    ASSERT_EQ(f.layers.size(), 1u);
    // Polygons whose surface has no tag are left out.
    EXPECT_EQ(hex(f.all("PTAG")[0]->data), "53 55 52 46 00 00 00 02");
    // Surfaces met only by polygons are written with the defaults.
    std::vector<std::string> names;
    for (const iff_walk::Chunk* s : f.surfaces())
        names.push_back(s->data.c_str());
    // Every name a polygon used gets a surface, the null one as an empty name, and they come out
    // in this order.
    EXPECT_EQ(names, (std::vector<std::string>{"", "a", "bark", "late", "never registered"}));
    const iff_walk::Chunk& plain = *f.surfaces()[4];
    // The defaults: zero colour, diffuse 1, SIDE 3, and no image block.
    EXPECT_EQ(hex(iff_walk::sub(plain, "COLR")->data), "00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(hex(iff_walk::sub(plain, "DIFF")->data), hex(be_float(1)) + " 00 00");
    EXPECT_EQ(hex(iff_walk::sub(plain, "SIDE")->data), "00 03");
    EXPECT_EQ(iff_walk::sub(plain, "BLOK"), nullptr);
}

TEST(LwoWriter, SurfacesHoldTheirWeightedColoursAndSmoothing)
{
    const iff_walk::File f = walk(file_of([](LwoWriter* w) {
        Lwo_tags_begin(w);
        surface(w, "bark", "", 0, 1);
        Lwo_tags_end(w);
        Lwo_surface_write(w, 1, 1);
    }));
    ASSERT_EQ(f.surfaces().size(), 1u);
    const iff_walk::Chunk& s = *f.surfaces()[0];
    // "bark" with its NUL, padded to 6, then the empty two-byte source name.
    EXPECT_EQ(s.data.substr(0, 8), std::string("bark\0\0\0\0", 8)) << "name, empty source";
    std::vector<std::string> ids;
    for (const auto& c : s.subs)
        ids.push_back(c.id);
    // The sub-chunks come out in this fixed order.
    EXPECT_EQ(ids, (std::vector<std::string>{"COLR", "LUMI", "DIFF", "SPEC", "BUMP", "TRAN", "SIDE", "SMAN"}));
    // COLR carries the diffuse argument (0.1, 0.2, 0.3), not kGrey, followed by a zero envelope of
    // two bytes.
    EXPECT_EQ(hex(iff_walk::sub(s, "COLR")->data),
              hex(be_float(0.1f) + be_float(0.2f) + be_float(0.3f)) + " 00 00");
    // Luma weights 0.3, 0.59 and 0.11: emission (1, 0.5, 0) gives 0.3 + 0.295 = 0.595, and
    // specular (0.2, 0.4, 0.6) gives 0.06 + 0.236 + 0.066 = 0.362.
    const float lumi = static_cast<float>(0.3 * 1.0f + 0.59 * 0.5f + 0.11 * 0.0f);
    const float spec = static_cast<float>(0.3 * 0.2f + 0.59 * 0.4f + 0.11 * 0.6f);
    EXPECT_EQ(hex(iff_walk::sub(s, "LUMI")->data), hex(be_float(lumi)) + " 00 00");
    EXPECT_EQ(hex(iff_walk::sub(s, "SPEC")->data), hex(be_float(spec)) + " 00 00");
    // With alpha 0 the transparency stays zero.
    EXPECT_EQ(hex(iff_walk::sub(s, "TRAN")->data), "00 00 00 00 00 00");
    // The single-sided argument 1 gives SIDE 1 where the defaults give 3.
    EXPECT_EQ(hex(iff_walk::sub(s, "SIDE")->data), "00 01") << "single-sided";
    EXPECT_EQ(hex(iff_walk::sub(s, "SMAN")->data), "40 48 80 E0");
}

// The channel, image, opacity type and negation of each block of a surface.
std::vector<std::string> blocks(const iff_walk::Chunk& surface)
{
    // Summarises each BLOK as its channel plus the low bytes of OPAC, NEGA and its IMAG clip
    // index, prefixed "bad ordinal" unless the IMAP head starts with the bytes 0x80 0; a CALP is
    // listed with its length, and other sub-chunks are skipped.
    std::vector<std::string> found;
    for (const iff_walk::Chunk& b : surface.subs) {
        if (b.id == "CALP") {
            found.push_back("CALP " + std::to_string(b.length));
            continue;
        }
        if (b.id != "BLOK")
            continue;
        const std::vector<iff_walk::Chunk> parts = iff_walk::nested(b.data);
        if (parts.empty() || parts[0].id != "IMAP") {
            found.push_back("bad block");
            continue;
        }
        // The IMAP head's sub-chunks start after its 2-byte ordinal.
        const std::vector<iff_walk::Chunk> head = iff_walk::nested(parts[0].data, 2);
        std::string text = parts[0].data.substr(0, 2) == std::string("\x80\0", 2) ? "" : "bad ordinal ";
        for (const auto& h : head) {
            if (h.id == "CHAN")
                text += h.data;
            if (h.id == "OPAC")
                text += " opac " + std::to_string(static_cast<uint8_t>(h.data[1]));
            if (h.id == "NEGA")
                text += " nega " + std::to_string(static_cast<uint8_t>(h.data[1]));
        }
        for (const auto& p : parts)
            if (p.id == "IMAG")
                text += " image " + std::to_string(static_cast<uint8_t>(p.data[1]));
        found.push_back(text);
    }
    return found;
}

TEST(LwoWriter, ClipsAndAlphaClipsWithTheirDrawnNames)
{
    // Writes one surface "a" with a Windows-style texture path and alpha on, in the chosen format
    // and with the given surface-write flags.
    const auto run = [](bool lc4d, int use_alpha, int bump) {
        return walk(file_of(
            [&](LwoWriter* w) {
                Lwo_tags_begin(w);
                surface(w, "a", "C:\\maps\\bark.png", 1);
                Lwo_tags_end(w);
                Lwo_surface_write(w, use_alpha, bump);
            },
            lc4d));
    };
    // One alpha clip per export, so one drawn name is enough.
    const std::vector<std::string> names = drawn_names(1);
    for (bool lc4d : {false, true}) {
        SCOPED_TRACE(lc4d ? "LC4D" : "LWO2");
        const iff_walk::File f = run(lc4d, 1, 1);
        const auto clips = f.clips();
        ASSERT_EQ(clips.size(), 2u);
        EXPECT_EQ(hex(clips[0]->data.substr(0, 4)), "00 00 00 01");
        ASSERT_EQ(clips[0]->subs.size(), 1u);
        EXPECT_EQ(clips[0]->subs[0].id, "STIL");
        // Backslashes became slashes and the slash after the drive letter was dropped.
        EXPECT_EQ(clips[0]->subs[0].data, std::string("C:maps/bark.png\0", 16));
        EXPECT_EQ(hex(clips[1]->data.substr(0, 4)), "00 00 00 02");
        ASSERT_EQ(clips[1]->subs.size(), 2u);
        EXPECT_EQ(clips[1]->subs[0].id, "XREF");
        // The alpha clip refers to clip 1 under the drawn name, with AMOD 2.
        EXPECT_EQ(clips[1]->subs[0].data, std::string("\0\0\0\1", 4) + names[0] + '\0');
        EXPECT_EQ(clips[1]->subs[1].id, "AMOD");
        EXPECT_EQ(hex(clips[1]->subs[1].data), "00 02");
        // LC4D writes a CALP of length 0 in place of LWO2's SPEC and TRAN alpha blocks.
        const std::vector<std::string> expected =
            lc4d ? std::vector<std::string>{"COLR opac 0 nega 0 image 1", "CALP 0", "BUMP opac 0 nega 0 image 1"}
                 : std::vector<std::string>{"COLR opac 0 nega 0 image 1", "SPEC opac 3 nega 0 image 2",
                                            "TRAN opac 0 nega 1 image 2", "BUMP opac 0 nega 0 image 1"};
        EXPECT_EQ(blocks(*f.surfaces()[0]), expected);
    }
    // Every export draws the same names.
    EXPECT_EQ(run(false, 1, 1).clips()[1]->subs[0].data, std::string("\0\0\0\1", 4) + names[0] + '\0');
    // Without use-alpha no alpha clip and no alpha block; without bump no bump block.
    const iff_walk::File plain = run(false, 0, 0);
    EXPECT_EQ(plain.clips().size(), 1u);
    EXPECT_EQ(blocks(*plain.surfaces()[0]), std::vector<std::string>{"COLR opac 0 nega 0 image 1"});
}

TEST(LwoWriter, AnImageBlockListsItsPartsInOrder)
{
    const iff_walk::File f = walk(file_of([](LwoWriter* w) {
        Lwo_tags_begin(w);
        surface(w, "a", "bark.png");
        Lwo_tags_end(w);
        Lwo_surface_write(w, 0, 0);
    }));
    const iff_walk::Chunk* block = iff_walk::sub(*f.surfaces()[0], "BLOK");
    ASSERT_NE(block, nullptr);
    const std::vector<iff_walk::Chunk> parts = iff_walk::nested(block->data);
    std::vector<std::string> ids;
    for (const auto& p : parts)
        ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"IMAP", "TMAP", "PROJ", "IMAG", "VMAP"}));
    std::vector<std::string> head;
    for (const auto& h : iff_walk::nested(parts[0].data, 2))
        head.push_back(h.id + " " + hex(h.data));
    EXPECT_EQ(head, (std::vector<std::string>{"CHAN 43 4F 4C 52", "OPAC 00 00 3F 80 00 00 00 00", "ENAB 00 01",
                                              "NEGA 00 00", "AXIS 00 01"}));
    std::vector<std::string> tmap;
    for (const auto& t : iff_walk::nested(parts[1].data))
        tmap.push_back(t.id + " " + std::to_string(t.length));
    EXPECT_EQ(tmap, (std::vector<std::string>{"CNTR 14", "SIZE 14", "ROTA 14", "FALL 16", "OREF 8", "CSYS 2"}));
    EXPECT_EQ(hex(iff_walk::nested(parts[1].data)[1].data.substr(0, 4)), "3F 80 00 00");
    EXPECT_EQ(iff_walk::nested(parts[1].data)[4].data, std::string("(none)\0\0", 8));
    EXPECT_EQ(hex(parts[2].data), "00 05");
    EXPECT_EQ(hex(parts[3].data), "00 01");
    EXPECT_EQ(parts[4].data, std::string("texuv\0", 6));
}

TEST(LwoWriter, SurfacesOfOneTextureShareItsClips)
{
    // Surfaces come out as a, b, c although they are added c, b, a; a and b share x.png's clip,
    // and when a asks for alpha, b gets the same alpha clip 2 while y.png's colour clip moves to
    // 3.
    const struct {
        int alpha_of_first;
        std::vector<int> colour, alpha; // per surface a, b, c
    } cases[] = {
        {0, {1, 1, 2}, {0, 0, 0}},
        {1, {1, 1, 3}, {2, 2, 0}},
    };
    for (const auto& c : cases) {
        const iff_walk::File f = walk(file_of([&](LwoWriter* w) {
            Lwo_tags_begin(w);
            surface(w, "c", "y.png");
            surface(w, "b", "x.png");
            surface(w, "a", "x.png", c.alpha_of_first);
            Lwo_tags_end(w);
            Lwo_surface_write(w, 1, 0);
        }));
        EXPECT_EQ(f.clips().size(), c.alpha_of_first ? 3u : 2u);
        for (size_t i = 0; i < 3; ++i) {
            const std::vector<std::string> b = blocks(*f.surfaces()[i]);
            ASSERT_FALSE(b.empty());
            EXPECT_EQ(b[0], "COLR opac 0 nega 0 image " + std::to_string(c.colour[i])) << i;
            if (c.alpha[i])
                EXPECT_EQ(b.at(1), "SPEC opac 3 nega 0 image " + std::to_string(c.alpha[i])) << i;
            else
                EXPECT_EQ(b.size(), 1u) << i;
        }
    }
}

// Backslashes turn into slashes and a slash straight after "X:" is dropped; a colon elsewhere and
// Unix paths stay as they are.
TEST(LwoWriter, ClipPathsLoseBackslashesAndTheSlashAfterADrive)
{
    const struct {
        const char* path;
        const char* written;
    } cases[] = {
        {"C:\\maps\\bark.png", "C:maps/bark.png"},
        {"/home/u/maps/bark.png", "/home/u/maps/bark.png"},
        {"maps\\sub\\bark.png", "maps/sub/bark.png"},
        {"C:/bark.png", "C:bark.png"},
        {"a:b/c.png", "a:b/c.png"},
        {"bark.png", "bark.png"},
    };
    for (const auto& c : cases) {
        // Written directly as clip 7, with no reference flag.
        const iff_walk::File f = walk(file_of([&](LwoWriter* w) { Lwo_clip_write(w, 7, c.path, 0); }));
        ASSERT_EQ(f.clips().size(), 1u);
        EXPECT_EQ(hex(f.clips()[0]->data.substr(0, 4)), "00 00 00 07");
        EXPECT_EQ(std::string(f.clips()[0]->subs.at(0).data.c_str()), c.written);
    }
    // A reference clip on its own.
    const iff_walk::File f = walk(file_of([](LwoWriter* w) { Lwo_clip_write(w, 2, nullptr, 1); }));
    EXPECT_EQ(f.clips()[0]->subs.at(0).data, std::string("\0\0\0\1", 4) + drawn_names(1)[0] + '\0');
}

TEST(LwoWriter, ListsLeftShortAreFilledAndOverfullOnesRefused)
{
    // Three points are reserved and one is added; the file is closed either after ending both
    // lists or with them still open.
    for (bool close_early : {false, true}) {
        const iff_walk::File f = walk(file_of([&](LwoWriter* w) {
            Lwo_layer_write(w, 0, kZero, "", -1);
            Lwo_points_begin(w, 3);
            Lwo_vmap_begin(w, "texuv", 3);
            const float p[3] = {1, 2, 3}, uv[2] = {0.5f, 0.5f};
            EXPECT_EQ(Lwo_point_add(w, p), 0);
            Lwo_vmap_add(w, uv);
            if (close_early)
                return; // the close ends both
            Lwo_points_end(w);
            Lwo_vmap_end(w);
            Lwo_bbox_write(w, p, p);
        }));
        ASSERT_EQ(f.layers.size(), 1u);
        // The points never added are written as zeros, and their map entries are still present for
        // points 1 and 2.
        EXPECT_EQ(f.layers[0].xyz, (std::vector<float>{1, 2, 3, 0, 0, 0, 0, 0, 0}));
        ASSERT_EQ(f.layers[0].vmap.size(), 3u);
        EXPECT_EQ(f.layers[0].vmap[1].point, 1u);
        EXPECT_EQ(f.layers[0].vmap[2].point, 2u);
        // When the close comes early, the bounding box call is never reached.
        EXPECT_EQ(f.layers[0].has_bbox, !close_early);
    }
    walk(file_of([](LwoWriter* w) {
        // Past the single reservation, and after the list has ended, an add returns -1.
        Lwo_points_begin(w, 1);
        EXPECT_EQ(Lwo_point_add(w, kZero), 0);
        EXPECT_EQ(Lwo_point_add(w, kZero), -1) << "beyond the reservation";
        Lwo_points_end(w);
        EXPECT_EQ(Lwo_point_add(w, kZero), -1) << "no list open";
    }));
}

TEST(LwoWriter, ChunksOpenOnlyInTheirTurn)
{
    // Calls on a null writer do nothing: close gives 0 and the adds give -1.
    EXPECT_EQ(Lwo_close(nullptr), 0);
    Lwo_tags_begin(nullptr);
    EXPECT_EQ(Lwo_tag_add(nullptr, "a"), -1);
    EXPECT_EQ(Lwo_polygon_add(nullptr, 0, nullptr, nullptr), -1);
    Lwo_surface_write(nullptr, 1, 1);
    const iff_walk::File f = walk(file_of([](LwoWriter* w) {
        Lwo_tags_begin(w);
        Lwo_layer_write(w, 0, kZero, "refused", -1); // TAGS is open
        Lwo_polygons_begin(w);                       // refused too
        Lwo_points_begin(w, 2);                      // presized: refused beside an exclusive chunk
        Lwo_tags_end(w);
        Lwo_points_begin(w, 1);
        Lwo_polygons_begin(w); // refused beside the open list
        EXPECT_EQ(Lwo_point_add(w, kZero), 0);
        Lwo_points_end(w);
        Lwo_ptag_write(w);
        Lwo_vmad_write(w, "texuv"); // no corners: nothing
        Lwo_tags_end(w);
    }));
    std::vector<std::string> ids;
    for (const auto& c : f.chunks)
        ids.push_back(c.id);
    // Only TAGS, PNTS and PTAG come out: every refused open left nothing, and the VMAD with no
    // corners wrote nothing.
    EXPECT_EQ(ids, (std::vector<std::string>{"TAGS", "PNTS", "PTAG"}));
}

} // namespace
