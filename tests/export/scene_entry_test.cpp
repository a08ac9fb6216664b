// The scene entry points over a generated model: the plain forms put the
// stored Root camera into the file, the view forms the camera the view
// shows; the Plug is empty after each; a full disk fails them; the text is
// the same under a decimal-comma locale.
#include "export/export_entry.h"

#include "export/pov_writer.h"
#include "generate/camera_glue.h"
#include "generate/export_camera.h"
#include "tests/export/scene_text_check.h"
#include "tests/generate/generate_fixture.h"
#include "tests/support/decimal_comma.h"
#include "tests/support/stream_text.h"
#include "geometry/tube_geometry.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>

namespace {

using Entry = int (*)(FILE*);

// eye is the text that comes before the eye point in each format's output; numbers_after searches
// for it.
struct Format {
    const char* name;
    Entry plain;
    Entry view;
    const char* eye; // what the eye point follows
};

const Format kFormats[] = {
    {"RayShade", [](FILE* f) { return SD_export_rayshade(f, 100, 100); },
     [](FILE* f) { return SD_export_rayshade_view(f, 100, 100); }, "eyep"},
    {"POV-Ray", [](FILE* f) { return SD_export_pov(f, 100, 100); },
     [](FILE* f) { return SD_export_pov_view(f, 100, 100); }, "location <"},
    {"KORU", [](FILE* f) { return SD_export_koru(f); }, [](FILE* f) { return SD_export_koru_view(f); }, "Kamera"},
};

// The three numbers after the first occurrence of label.
std::array<double, 3> numbers_after(const std::string& text, const std::string& label)
{
    // 1e30 marks a label that was not found, so a missing eye point fails the EXPECT_NEAR checks
    // instead of matching zeros.
    std::array<double, 3> v{1e30, 1e30, 1e30};
    const size_t at = text.find(label);
    if (at == std::string::npos)
        return v;
    // Commas and angle brackets become spaces, so both "eyep 1 2 3" and "<1, 2, 3>" parse. Only
    // the next 200 characters are read.
    std::string rest = text.substr(at + label.size(), 200);
    for (char& c : rest)
        if (c == ',' || c == '<' || c == '>')
            c = ' ';
    std::istringstream in(rest);
    in >> v[0] >> v[1] >> v[2];
    return v;
}

class SceneEntry : public sylvo_test::GenerateTest {
protected:
    // Builds a model with a single Tube component below root and draws it, so the entry points
    // have a graph to write.
    void build()
    {
        SD_Struct* stem = add("Stem");
        SD_node_add_child(root, "Stem");
        set_primitive(stem, "Tube");
        stem->primitive->points[0].value = 8;
        SD_primitive_prepare_points(stem->primitive);
        frame();
        DrawTree(SD_global->start);
    }
    std::string text(Entry entry, int expect = 1)
    {
        // Captures what entry writes, checks that it returns expect, and checks that the Plug is
        // left with no children.
        std::string out = sylvo_test::stream_text([&](FILE* f) { EXPECT_EQ(entry(f), expect); });
        EXPECT_EQ(SD_global->plug->child_count, 0);
        return out;
    }
};

TEST_F(SceneEntry, PlainFormsWriteTheStoredCameraViewFormsTheShownOne)
{
    build();
    auto* stored = static_cast<SD_Camera*>(root->type_record);
    // The stored and shown cameras differ in position and zoom, so a form that wrote the wrong
    // camera fails the eye checks.
    stored->translation[0].z.value = -40;
    stored->zoom[0].value = 60;
    SD_Camera* shown = SD_camera_new();
    shown->translation[0].x.value = 3;
    shown->translation[0].y.value = 25;
    shown->zoom[0].value = 80;
    view_camera_apply(shown);
    view_set_applied_camera(nullptr); // the view shows it; the model keeps its own
    float stored_eye[3], shown_eye[3], up[3], dir[3];
    // The expected eye points come from camera_eye_frame for each camera; up and dir are
    // overwritten and not checked.
    camera_eye_frame(stored_eye, up, dir, stored);
    camera_eye_frame(shown_eye, up, dir, shown);
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        const auto plain = numbers_after(text(f.plain), f.eye);
        const auto view = numbers_after(text(f.view), f.eye);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(plain[i], stored_eye[i], 1e-3) << i;
            EXPECT_NEAR(view[i], shown_eye[i], 2e-3) << i;
        }
    }
    SD_camera_free(shown);
}

TEST_F(SceneEntry, FailuresAreReportedAndTheTextKeepsItsDecimalPoint)
{
    build();
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        for (Entry entry : {f.plain, f.view}) {
            // /dev/full opens but fails every write for lack of space, so each entry must return 0
            // there. A null stream must also give 0.
            FILE* full = std::fopen("/dev/full", "w");
            ASSERT_NE(full, nullptr);
            EXPECT_EQ(entry(full), 0) << "a full disk";
            std::fclose(full);
            EXPECT_EQ(SD_global->plug->child_count, 0);
            EXPECT_EQ(entry(nullptr), 0);
        }
        const std::string point = text(f.plain);
        std::string comma;
        // The plain text is written again under a decimal-comma locale and must match byte for
        // byte. Where no such locale can be made, the rest of the test is skipped.
        if (!sylvo_test::in_decimal_comma_locale([&] { comma = text(f.plain); }))
            GTEST_SKIP() << "no decimal-comma locale can be made here";
        EXPECT_EQ(comma, point);
    }
    // Without a built graph nothing is written.
    cro_object* start = SD_global->start;
    // With start cleared, each plain form must return 0 and write nothing; start is restored
    // afterwards.
    SD_global->start = nullptr;
    for (const Format& f : kFormats)
        EXPECT_EQ(text(f.plain, 0), "") << f.name;
    SD_global->start = start;
}

} // namespace
