// Surface preset files: what a good one gives, what the writer copies from
// it (once, unchanged), and presets that do not add up giving no surface.
#include "export/lwo_preset.h"

#include "export/lwo_records.h"
#include "export/lwo_surface.h"
#include "export/lwo_writer.h"
#include "tests/export/iff_walk.h"
#include "tests/export/obj_check.h"
#include "tests/support/paths.h"
#include "tests/support/special_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using export_test::slurp;

// Four bytes, most significant first: be32(7) gives 00 00 00 07.
std::string be32(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A chunk header with a 32-bit size; no pad byte is added, so an odd payload makes an odd chunk,
// which some of the bad cases need.
std::string chunk(const std::string& id, const std::string& payload)
{
    return id + be32(static_cast<uint32_t>(payload.size())) + payload;
}

// A sub-chunk header with a 16-bit size; a payload over 65535 bytes would have its size cut to 16
// bits.
std::string sub(const std::string& id, const std::string& payload)
{
    const auto n = static_cast<uint16_t>(payload.size());
    return id + std::string{static_cast<char>(n >> 8), static_cast<char>(n)} + payload;
}

// Clip number 7 with one STIL sub-chunk naming "x.png" with its terminating NUL, 6 bytes.
const std::string kClip = chunk("CLIP", be32(7) + sub("STIL", std::string("x.png\0", 6)));
// Envelope number 1 followed by two zero bytes.
const std::string kEnvelope = chunk("ENVL", be32(1) + std::string(2, '\0'));
// "Chrome" with its NUL, padded to 8 bytes, then an empty two-byte source name and one 14-byte
// COLR sub-chunk.
const std::string kSurface = chunk("SURF", std::string("Chrome\0\0\0\0", 10) + sub("COLR", std::string(14, '\1')));

// A preset file around the embedded chunks.
std::string preset(const std::string& embedded, const std::string& before = chunk("DESC", "ab"))
{
    // The embedded FORM's size counts its four-byte type as well as the chunks.
    const std::string pdat = "FORM" + be32(static_cast<uint32_t>(embedded.size() + 4)) + "LWO2" + embedded;
    const std::string body = "PST_" + before + chunk("PDAT", pdat);
    // The outer size covers "PST_", the chunk before PDAT, and PDAT itself.
    return "FORM" + be32(static_cast<uint32_t>(body.size())) + body;
}

int parse(const std::string& bytes, LwoPreset* out)
{
    return LwoPreset_parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
}

std::string file(const std::string& name, const std::string& bytes)
{
    const std::string path = sylvo_test::scratch_dir() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(LwoPreset, AGoodPresetGivesItsSurfaceClipsAndEnvelopes)
{
    LwoPreset p;
    ASSERT_EQ(parse(preset(kClip + kEnvelope + kSurface), &p), 1);
    EXPECT_EQ(p.surfaceName, "Chrome");
    // surfaceChunk holds the whole SURF chunk, header included, and clips and envelopes are keyed
    // by their number.
    EXPECT_EQ(p.surfaceChunk, kSurface);
    ASSERT_EQ(p.clips.count(7), 1u);
    EXPECT_EQ(p.clips[7], kClip);
    ASSERT_EQ(p.envelopes.count(1), 1u);
    EXPECT_EQ(p.envelopes[1], kEnvelope);
    // A later SURF replaces an earlier one; other chunks are skipped.
    const std::string later = chunk("SURF", std::string("Gold\0\0\0\0", 8));
    // Parsing into the same p shows that a parse clears the earlier clips before it reads.
    ASSERT_EQ(parse(preset(kSurface + chunk("VMAP", "xyzw") + later), &p), 1);
    EXPECT_EQ(p.surfaceName, "Gold");
    EXPECT_TRUE(p.clips.empty()) << "a parse starts empty";
}

TEST(LwoPreset, PresetsThatDoNotAddUpGiveNoSurface)
{
    const std::string good = preset(kClip + kSurface);
    const std::string zero(1, '\0');
    std::string long_outer = good;
    // Byte 7 is the low byte of the outer size; adding 2 makes the file claim two bytes more than
    // it holds.
    long_outer[7] = static_cast<char>(long_outer[7] + 2);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"not a FORM", "MROF" + good.substr(4)},
        {"not a preset", good.substr(0, 8) + "LWO2" + good.substr(12)},
        {"outer size past the end", long_outer},
        {"outer size below its type", "FORM" + be32(2) + "PST_"},
        {"chunk past its FORM", "FORM" + be32(16) + "PST_" + "PDAT" + be32(100) + "xxxx"},
        {"PDAT too short", "FORM" + be32(4 + 8 + 8) + "PST_" + chunk("PDAT", "12345678")},
        {"embedded size past PDAT", "FORM" + be32(4 + 8 + 12) + "PST_" + chunk("PDAT", "FORM" + be32(999) + "LWO2")},
        {"embedded size below its type", "FORM" + be32(4 + 8 + 12) + "PST_" + chunk("PDAT", "FORM" + be32(2) + "LWO2")},
        {"embedded chunk past the end", preset("SURF" + be32(50) + "Chrome\0\0")},
        {"odd SURF", preset(chunk("SURF", std::string("Chrome\0\0\0\0\0", 11)) + zero)},
        {"SURF name not ended", preset(chunk("SURF", "Chrome"))},
        {"SURF sub-chunk too long", preset(chunk("SURF", std::string("Chrome\0\0\0\0", 10) + "COLR" + std::string("\0\x20", 2) + "ab"))},
        {"SURF sub-chunk odd", preset(chunk("SURF", std::string("Chrome\0\0\0\0", 10) + sub("COLR", "abc") + zero))},
        {"CLIP without its number", preset(chunk("CLIP", "ab") + kSurface)},
        {"CLIP sub-chunks cut", preset(chunk("CLIP", be32(7) + "STIL" + std::string("\0\x10", 2)) + kSurface)},
        {"no SURF at all", preset(kClip)},
        {"SURF named empty", preset(chunk("SURF", std::string(4, '\0')))},
        {"empty", ""},
    };
    // Each refused case must return 0, leave the surface and clip fields empty, and leave path
    // untouched.
    for (const auto& c : cases) {
        LwoPreset p;
        p.path = "kept";
        EXPECT_EQ(parse(c.bytes, &p), 0) << c.what;
        EXPECT_TRUE(p.surfaceName.empty() && p.surfaceChunk.empty() && p.clips.empty()) << c.what;
        EXPECT_EQ(p.path, "kept");
    }
    // Every cut of a good file.
    for (size_t n = 0; n < good.size(); ++n) {
        LwoPreset p;
        EXPECT_EQ(parse(good.substr(0, n), &p), 0) << n;
    }
    // Null data, zero size and a null output together give 0.
    EXPECT_EQ(LwoPreset_parse(nullptr, 0, nullptr), 0);
}

TEST(LwoPreset, OnlyRegularFilesAreRead)
{
    const std::string dir = sylvo_test::scratch_dir();
    LwoPreset p;
    const std::string good = file("good.pst", preset(kSurface));
    // A successful read stores the path it read from.
    EXPECT_EQ(LwoPreset_read(good.c_str(), &p), 1);
    EXPECT_EQ(p.path, good);
    EXPECT_EQ(LwoPreset_read((dir + "/missing.pst").c_str(), &p), 0);
    EXPECT_EQ(LwoPreset_read(nullptr, &p), 0);
    sylvo_test::Watchdog watchdog;
    for (const auto& c : sylvo_test::special_cases()) {
        const std::string path = sylvo_test::special_file(dir, c.label, c.kind);
        ASSERT_FALSE(path.empty()) << c.label;
        // Each special file from the support list must be refused.
        EXPECT_EQ(LwoPreset_read(path.c_str(), &p), 0) << c.label;
    }
}

TEST(LwoPreset, TheWriterCopiesAPresetOnceAndFallsBackWithoutOne)
{
    const std::string good = file("chrome.pst", preset(kClip + kEnvelope + kSurface));
    const std::string bad = file("bad.pst", preset(chunk("SURF", "Chrome")));
    const std::string out = sylvo_test::scratch_dir() + "/p.lwo";
    LwoWriter* w = Lwo_open(out.c_str());
    ASSERT_NE(w, nullptr);
    const float c[3] = {0.5f, 0.5f, 0.5f};
    Lwo_tags_begin(w);
    // Both surfaces given the good preset return 0 and share the preset's tag; the bad preset
    // gives 1, and that surface falls back to its own name and texture.
    EXPECT_EQ(Lwo_surface_add(w, "mine", c, c, c, c, 1, 0, "", 0, good.c_str(), 0), 0);
    EXPECT_EQ(Lwo_surface_add(w, "yours", c, c, c, c, 1, 0, "", 0, good.c_str(), 0), 0) << "the preset's tag";
    EXPECT_EQ(Lwo_surface_add(w, "theirs", c, c, c, c, 1, 0, "t.png", 0, bad.c_str(), 0), 1);
    Lwo_tags_end(w);
    Lwo_surface_write(w, 1, 1);
    ASSERT_EQ(Lwo_close(w), 1);
    const iff_walk::File f = iff_walk::walk_lwo(slurp(out));
    ASSERT_TRUE(f.ok) << f.error;
    // The preset's name "Chrome" takes the place of "mine" and "yours" and is listed once.
    EXPECT_EQ(f.tags, (std::vector<std::string>{"Chrome", "theirs"}));
    // The preset's clip 7 as it stood, then the texture's own clip 1 (not
    // renumbered); the preset's surface once; no envelope.
    std::vector<std::string> order;
    for (const auto& ch : f.chunks)
        order.push_back(ch.id + (ch.id == "SURF" ? std::string(" ") + ch.data.c_str() : ""));
    EXPECT_EQ(order, (std::vector<std::string>{"TAGS", "CLIP", "CLIP", "SURF Chrome", "SURF theirs"}));
    // The preset's clip payload is copied unchanged after the chunk header of 8 bytes.
    EXPECT_EQ(f.clips()[0]->data, kClip.substr(8));
    // The texture's own clip is numbered 1, after the preset's clip 7.
    EXPECT_EQ(f.clips()[1]->data.substr(0, 4), be32(1));
    EXPECT_EQ(f.surfaces()[0]->data, kSurface.substr(8));
}

} // namespace
