// A saved model reopens as it was: names typed with any character and
// floats of any value come back from the file unchanged.
#include "files/model_file.h"
#include "model/material.h"
#include "model/node.h"
#include "model/primitive.h"
#include "model/tree_record.h"
#include "runtime/point_list.h"
#include "tests/files/model_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

using model_test::ModelFileTest;
using model_test::read_text;
using model_test::write_text;

using ModelReopenTest = ModelFileTest;

const char* const kModel = "Struct {\nName \"Root\"\nChildren {\n  \"t\"\n}\n}\n\n"
                           "Struct {\nName \"t\"\nTree {\n}\nPrimitive {\nType \"Tube\"\n"
                           "Color \"Xred\"\nTexture \"wood.ppm\"\nTexture_File \"C:\\tex\\bark.ppm\"\n}\n}\n";

SD_Struct* node_t(SD_Scene* scene) { return SD_scene_find_node(scene, "t"); }

// Saves the scene and reads the file back; the file's text in *file.
model_test::ReadResult reopen(SD_Scene* scene, std::string* file)
{
    *file = write_text(scene);
    return read_text(*file + "\n\n");
}

TEST_F(ModelReopenTest, NamesWithAnyCharacterReopenAsTheyWere)
{
    struct Field {
        const char* keyword;
        char* (*at)(SD_Primitive*);
        size_t size;
    };
    const Field fields[] = {
        {"Color", [](SD_Primitive* p) { return p->color_name; }, sizeof(SD_Primitive::color_name)},
        {"Texture", [](SD_Primitive* p) { return p->texture_name; }, sizeof(SD_Primitive::texture_name)},
        {"Texture_File", [](SD_Primitive* p) { return p->texture_file; }, sizeof(SD_Primitive::texture_file)},
    };
    const char* const names[] = {
        "say \"hi\"", "ends\\", "\"", "\\", "\\\"", "a\\\\b", "q\\\"x", "C:\\tex\\", "x\\\\\\",
        // The longest a field holds, with a quote last.
        "0123456789012345678901234567\"",
    };
    for (const Field& field : fields) {
        for (const char* name : names) {
            SCOPED_TRACE(std::string(field.keyword) + " " + name);
            auto r = read_text(model_test::model_of(kModel));
            ASSERT_NE(r.scene, nullptr) << r.out << r.err;
            // As the Material tab's text field stores what was typed.
            ASSERT_LT(std::strlen(name), field.size);
            std::strcpy(field.at(node_t(r.scene.get())->primitive), name);
            std::string file;
            auto again = reopen(r.scene.get(), &file);
            ASSERT_NE(again.scene, nullptr) << again.out << again.err << file;
            EXPECT_STREQ(field.at(node_t(again.scene.get())->primitive), name) << file;
            EXPECT_EQ(again.err, "");
            EXPECT_EQ(write_text(again.scene.get()), file);
        }
    }
}

// What a file held without a quote or an escape is written as it was read:
// plain backslashes of a path stay single.
TEST_F(ModelReopenTest, NamesWithoutEscapesKeepTheirText)
{
    auto r = read_text(model_test::model_of(kModel));
    ASSERT_NE(r.scene, nullptr) << r.out << r.err;
    EXPECT_STREQ(node_t(r.scene.get())->primitive->texture_file, "C:\\tex\\bark.ppm");
    const std::string file = write_text(r.scene.get());
    for (const char* line : {"Color   \"Xred\"\n", "Texture \"wood.ppm\"\n", "Texture_File \"C:\\tex\\bark.ppm\"\n"})
        EXPECT_NE(file.find(line), std::string::npos) << line << file;
    // An escaped quote a file held reads as the quote and is written back
    // with its escape.
    auto quoted = read_text(model_test::model_of("Struct {\nName \"q\"\nPrimitive {\nType \"Box\"\n"
                                                 "Texture_File \"say \\\"hi\\\"\"\n}\n}\n"));
    ASSERT_NE(quoted.scene, nullptr) << quoted.out << quoted.err;
    SD_Struct* q = SD_scene_find_node(quoted.scene.get(), "q");
    EXPECT_STREQ(q->primitive->texture_file, "say \"hi\"");
    EXPECT_NE(write_text(quoted.scene.get()).find("Texture_File \"say \\\"hi\\\"\"\n"), std::string::npos);
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Each value put into a number of every kind of line the writer has: a
// value line, a range, a material colour, a curve point as dragged.
TEST_F(ModelReopenTest, FloatsReopenBitIdentical)
{
    struct Place {
        const char* what;
        float* (*at)(SD_Struct*);
    };
    const Place places[] = {
        {"transform value", [](SD_Struct* n) { return &n->transform->translate.x.value; }},
        {"range begin", [](SD_Struct* n) { return &n->existence.begin; }},
        {"material colour", [](SD_Struct* n) { return &n->primitive->material->entry.list[MAT_DIFFUSE + 1]; }},
        {"curve point",
         [](SD_Struct* n) { return &static_cast<SD_Tree*>(n->type_record)->shape.points->points[1][1]; }},
    };
    // A drag moves a point by whole pixels of a curve editor's width.
    const float dragged = 0.25f + 37.0f / 513.0f;
    const float values[] = {0.1234567f, 1e-7f, 3.4e38f, -3.4e38f, 1.0f / 3.0f, dragged, 16777217.0f, 1e-40f};
    for (const Place& place : places) {
        for (float value : values) {
            SCOPED_TRACE(std::string(place.what) + " " + std::to_string(value));
            auto r = read_text(model_test::model_of(kModel));
            ASSERT_NE(r.scene, nullptr) << r.out << r.err;
            SD_Struct* n = node_t(r.scene.get());
            ASSERT_NE(n->transform, nullptr);
            ASSERT_NE(n->primitive->material, nullptr);
            ASSERT_NE(static_cast<SD_Tree*>(n->type_record)->shape.points, nullptr);
            *place.at(n) = value;
            if (n->transform->translate.x.value > n->transform->translate.x.max)
                n->transform->translate.x.max = n->transform->translate.x.value;
            if (n->transform->translate.x.value < n->transform->translate.x.min)
                n->transform->translate.x.min = n->transform->translate.x.value;
            n->transform->not_identity = 1;
            std::string file;
            auto again = reopen(r.scene.get(), &file);
            ASSERT_NE(again.scene, nullptr) << again.out << again.err;
            const float back = *place.at(node_t(again.scene.get()));
            EXPECT_TRUE(same_bits(back, value)) << back << " in\n" << file;
            EXPECT_EQ(write_text(again.scene.get()), file);
        }
    }
}

// Integers written with "%d" read back to the end of their range.
TEST_F(ModelReopenTest, IntegerEndsReopen)
{
    for (int value : {INT_MIN, INT_MAX, INT_MIN + 1}) {
        SCOPED_TRACE(value);
        auto r = read_text(model_test::model_of(kModel));
        ASSERT_NE(r.scene, nullptr) << r.out << r.err;
        node_t(r.scene.get())->age = value;
        node_t(r.scene.get())->quant.value = value;
        std::string file;
        auto again = reopen(r.scene.get(), &file);
        ASSERT_NE(again.scene, nullptr) << again.out << again.err;
        EXPECT_EQ(node_t(again.scene.get())->age, value) << file;
        EXPECT_EQ(node_t(again.scene.get())->quant.value, value) << file;
    }
}

} // namespace
