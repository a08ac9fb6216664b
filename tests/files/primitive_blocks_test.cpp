// The Transform, Bounding_Volume and Primitive blocks.
#include "files/primitive_blocks.h"

#include "model/material.h"
#include "model/node.h"
#include "model/primitive.h"
#include "runtime/point_list.h"
#include "tests/files/model_fixture.h"
#include "tests/model/block_text.h"
#include "tests/support/stream_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using model_test::ModelFileTest;

// Deleter for PrimitivePtr, so each read or created primitive is freed through SD_primitive_free
// even when an ASSERT leaves the test early.
struct PrimitiveFree {
    void operator()(SD_Primitive* p) const { SD_primitive_free(p); }
};
using PrimitivePtr = std::unique_ptr<SD_Primitive, PrimitiveFree>;

// A Primitive block's body read after its keyword.
block_text::Read<SD_Primitive*> read_primitive(const std::string& body)
{
    // The reader starts after the "Primitive" keyword, so the body is wrapped in the braces it
    // expects, followed by trailing newlines.
    return block_text::read("{\n" + body + "}\n\n\n", [] { return model_read_primitive_block(); });
}

std::string primitive_text(const SD_Primitive* p)
{
    // Captures what the writer puts on the FILE* as a string, under the keyword "Primitive".
    return sylvo_test::stream_text([&](FILE* f) { model_write_primitive(p, f, "Primitive"); });
}

using PrimitiveBlockTest = ModelFileTest;

TEST_F(PrimitiveBlockTest, TransformBlock)
{
    // The input mixes forms: Scale as {value, min, max} triples, Rotation as bare numbers, and
    // Translation separated by commas; all three come back written as triples with their default
    // bounds.
    auto r = block_text::read("{\nScale   { 2, 0, 10 }, { 3, 0, 10 }, { 4, 0, 10 }\nRotation 0.5 0 0\n"
                              "Translation   1, 2, 3\n}\n\n",
                              [] { return model_read_transform(); });
    ASSERT_NE(r.result, nullptr) << r.out << r.err;
    EXPECT_FLOAT_EQ(r.result->scale.y.value, 3);
    EXPECT_FLOAT_EQ(r.result->rotate.x.value, 0.5f);
    EXPECT_FLOAT_EQ(r.result->translate.z.value, 3);
    // not_identity is set because the values read differ from the identity transform.
    EXPECT_EQ(r.result->not_identity, 1);
    EXPECT_FLOAT_EQ(r.result->matrix[14], 3); // the cached matrix was made
    const std::string text = sylvo_test::stream_text([&](FILE* f) { model_write_transform(r.result, f, "T"); });
    // The rotation's default bounds are the float nearest pi: written with
    // the digits that read back to it.
    EXPECT_EQ(text, "T {\nScale    { 2, 0, 10 },  { 3, 0, 10 },  { 4, 0, 10 }\n"
                    "Rotation    { 0.5, -3.1415927, 3.1415927 },  { 0, -3.1415927, 3.1415927 },  "
                    "{ 0, -3.1415927, 3.1415927 }\n"
                    "Translation    { 1, -50, 50 },  { 2, -50, 50 },  { 3, -50, 50 }\n}\n");
    // The transform is freed by hand; the failing read below returns null, so it leaves nothing to
    // free.
    SD_transform_free(r.result);

    auto bad = block_text::read("{\nScale 1 1 1\nSkew 1\n}\n\n", [] { return model_read_transform(); });
    EXPECT_EQ(bad.result, nullptr);
    EXPECT_NE(bad.err.find("Line 3: unknown command:  Skew"), std::string::npos) << bad.err;
}

TEST_F(PrimitiveBlockTest, BoundingVolumeRoundTrip)
{
    // The exact text the writer is expected to produce first; the reader gets it without
    // "Bounding_Volume ", followed by a nested Transform and the closing brace.
    const std::string block = "Bounding_Volume {\nBounding_Cylinder\n"
                              "Sph_Radius { 1, 0, 10 }\nCyl_Radius { 0.5, 0, 10 }\nCyl_Height { 2, 0, 10 }\n"
                              "Box_X { 1, 0, 10 }\nBox_Y { 1, 0, 10 }\nBox_Z { 1, 0, 10 }\n"
                              "Auto_Size TRUE\nSeparator FALSE\nSubtree   TRUE\n";
    // model_read_bvol fills a volume the caller creates and returns 1 on success.
    SD_BoundingVolume* b = SD_bvol_new();
    ASSERT_NE(b, nullptr);
    auto r = block_text::read(block.substr(std::string("Bounding_Volume ").size()) +
                                  "Transform {\nTranslation 0 0 1\n}\n}\n\n",
                              [&] { return model_read_bvol(b); });
    ASSERT_EQ(r.result, 1) << r.out << r.err;
    // Bounding_Cylinder reads as shape 2.
    EXPECT_EQ(b->shape, 2);
    EXPECT_FLOAT_EQ(b->cyl_radius[0].value, 0.5f);
    EXPECT_FLOAT_EQ(b->cyl_height[0].value, 2);
    EXPECT_EQ(b->auto_size, 1);
    EXPECT_EQ(b->separator, 0);
    EXPECT_EQ(b->subtree, 1);
    ASSERT_NE(b->transform, nullptr);
    EXPECT_FLOAT_EQ(b->transform->translate.z.value, 1);
    const std::string text = sylvo_test::stream_text([&](FILE* f) { model_write_bvol(b, f, "Bounding_Volume"); });
    // rfind(block, 0) == 0 checks that the written text starts with block; the last four
    // characters close the Transform and then the volume.
    EXPECT_EQ(text.rfind(block, 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 4), "}\n}\n");
    // With shape 0, the writer emits nothing at all for the volume.
    b->shape = 0;
    EXPECT_EQ(sylvo_test::stream_text([&](FILE* f) { model_write_bvol(b, f, "Bounding_Volume"); }), "");
    SD_bvol_free(b);
}

TEST_F(PrimitiveBlockTest, ProfilOnlyForTubeAndArea)
{
    struct Case {
        const char* kind;
        bool profile;
    } const cases[] = {{"Sphere", false}, {"Tube", true}, {"Area", true}, {"Box", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each new primitive is written, its body is read back, and it is written again; the
        // Profil block must appear only for Tube and Area, and the second text must match the
        // first byte for byte.
        PrimitivePtr p(SD_primitive_new(c.kind));
        ASSERT_NE(p, nullptr);
        const std::string text = primitive_text(p.get());
        EXPECT_EQ(text.find("Profil {") != std::string::npos, c.profile) << text;
        auto r = read_primitive(text.substr(std::string("Primitive {\n").size()));
        PrimitivePtr back(r.result);
        ASSERT_NE(back, nullptr) << r.out << r.err;
        EXPECT_STREQ(back->kind_name, c.kind);
        EXPECT_EQ(primitive_text(back.get()), text);
    }
}

TEST_F(PrimitiveBlockTest, TextureKeywords)
{
    struct Case {
        const char* name;
        const char* body;
        uint16_t mode;
        uint8_t alpha_flag;
        uint8_t animation;
    } const cases[] = {
        {"alpha before mode loses the bit", "Texture_Alpha\nTexture_Mode TG_LINEAR\n", SD_TEX_LINEAR, 1, 0},
        {"mode before alpha keeps it", "Texture_Mode TG_LINEAR\nTexture_Alpha\n", SD_TEX_LINEAR | SD_TEX_ALPHA, 1, 0},
        {"an unknown mode word changes nothing", "Texture_Mode TG_SPHEREMAP\nTexture_Mode TG_CUBE\n",
         SD_TEX_SPHEREMAP, 0, 0},
        {"none", "Texture_Mode TG_NONE\n", 0x10, 0, 0},
        {"stereo sets its bit", "Texture_Mode TG_UVW\nTexture_Stereo\n", SD_TEX_UVW | SD_TEX_STEREO, 0, 3},
        {"world is wave", "Texture_World\n", 0, 0, 2},
        {"generic and mipmap bits", "Texture_VGeneric\nTexture_MipMap\nTexture_Movie\n",
         SD_TEX_VGENERIC | SD_TEX_MIPMAP, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = read_primitive(c.body);
        PrimitivePtr p(r.result);
        ASSERT_NE(p, nullptr) << r.out << r.err;
        EXPECT_EQ(p->texture_mode, c.mode);
        EXPECT_EQ(p->texture_alpha, c.alpha_flag);
        EXPECT_EQ(p->texture_animation, c.animation);
    }
}

TEST_F(PrimitiveBlockTest, ColourNames)
{
    struct Case {
        const char* body;
        const char* name;     // stored colour name
        const char* entry_of; // the colour whose entry is selected
    } const cases[] = {
        {"Color   \"Default\"\n", "", "Default"},
        {"Color   \"NoSuchColourName\"\n", "NoSuchColourName", "Default"},
        {"Color   \"Xred\"\n", "Xred", "Xred"},
        {"Color   \"Xred\"\nAssocColor \"Xblue\"\n", "Xred", "Xblue"},
        {"Color   \"Xred\"\nColor   \"" "0123456789012345678901234567890" "\"\n", "Xred", "Xred"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto r = read_primitive(c.body);
        PrimitivePtr p(r.result);
        ASSERT_NE(p, nullptr) << r.out << r.err;
        EXPECT_STREQ(p->color_name, c.name);
        // The expected entry is found by setting the colour on a fresh primitive rather than by a
        // fixed number.
        PrimitivePtr expected(SD_primitive_new("Sphere"));
        SD_primitive_set_color(expected.get(), c.entry_of);
        EXPECT_EQ(p->color_entry, expected->color_entry);
    }
}

TEST_F(PrimitiveBlockTest, AlphaFromTheMaterialWithoutNewAlphaDef)
{
    const std::string material = "GFXColor {\nAMBIENT  0.1, 0.1, 0.1\nDIFFUSE  0.5, 0.5, 0.5\n"
                                 "SPECULAR 0, 0, 0\nEMISSION 0, 0, 0\nALPHA 0.25\n}\n";
    // Without NewAlphaDef, alpha[0] is taken from the GFXColor's ALPHA 0.25 instead of the Alpha
    // line's 0.75, and new_alpha_def is 1 once the block is read.
    auto old = read_primitive("Alpha        { 0.75, 0, 1 }\n" + material);
    PrimitivePtr p(old.result);
    ASSERT_NE(p, nullptr) << old.out << old.err;
    EXPECT_FLOAT_EQ(p->alpha[0].value, 0.25f);
    EXPECT_EQ(p->new_alpha_def, 1);

    // With NewAlphaDef ahead of the material, the Alpha line's 0.75 is kept.
    auto current = read_primitive("Alpha        { 0.75, 0, 1 }\nNewAlphaDef\n" + material);
    PrimitivePtr q(current.result);
    ASSERT_NE(q, nullptr);
    EXPECT_FLOAT_EQ(q->alpha[0].value, 0.75f);
}

TEST_F(PrimitiveBlockTest, ApplyProfilTakesThePointCount)
{
    const std::string profile = "Profil {\nSize  4\n0, 0, 0\n1, 0, 0\n1, 1, 0\n0, 1, 0\n}\n";
    // ApplyProfil replaces Points 9 with the profile's Size 4, and profile_rest also holds 4
    // points.
    auto applied = read_primitive("Type \"Tube\"\nPoints     9\nApplyProfil\n" + profile);
    PrimitivePtr p(applied.result);
    ASSERT_NE(p, nullptr) << applied.out << applied.err;
    EXPECT_EQ(p->points[0].value, 4);
    ASSERT_NE(p->profile_rest, nullptr);
    EXPECT_EQ(p->profile_rest->count, 4);
    EXPECT_EQ(p->profile_flags, SD_PROFILE_APPLY);

    // Without ApplyProfil, the Points line's 9 stays.
    auto plain = read_primitive("Type \"Tube\"\nPoints     9\n" + profile);
    PrimitivePtr q(plain.result);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->points[0].value, 9);
}

TEST_F(PrimitiveBlockTest, FullPrimitiveRoundTrip)
{
    // The body is spelled with the writer's own spacing and order, which is what lets the final
    // check compare the whole text as a string.
    const std::string body = "Type \"Tube\"\n"
                             "Points     4\n"
                             "Separator  TRUE\n"
                             "Deformable FALSE\n"
                             "TorusMinor  { 0.3, 0, 1 }\n"
                             "Resolution 4\n"
                             "Displace   0.1, 0.2,\"id\", -0.5, 0.5\n"
                             "Color   \"Xred\"\n"
                             "AssocColor \"Xred\"\n"
                             "Texture_Reset\n"
                             "Texture_Frames 5\n"
                             "Texture_FrameOffset 2\n"
                             "Texture \"bark.ppm\"\n"
                             "Texture_File \"bark2.ppm\"\n"
                             "Texture_Mode TG_SPHEREMAP\n"
                             "Texture_Alpha\n"
                             "Texture_Handler 3\n"
                             "Texture_VGeneric\n"
                             "Texture_MipMap\n"
                             "Texture_Select_Frame\n"
                             "Texture_ScaleS  { 2, 0.01, 10 }\n"
                             "Texture_ScaleT  { 3, 0.01, 10 }\n"
                             "Texture_ShiftS  { 0.5, -10, 10 }\n"
                             "Texture_ShiftT  { -0.5, -10, 10 }\n"
                             "Texture_Speed   { 0.25, 0, 1 }\n"
                             "Alpha         { 0.5, 0, 1 }\n"
                             "Color_Select  { 0.75, 0, 1 }\n"
                             "Attractor_Center   0.2\n"
                             "Attractor_Strength { 2, -5, 5 }\n"
                             "Attractor_Mode     1\n"
                             "Attractor_Hot_Spot    { 1, -10, 10 },  { 0, -10, 10 },  { 0, -10, 10 }\n"
                             "Transform {\n"
                             "Scale    { 1, 0, 10 },  { 1, 0, 10 },  { 2, 0, 10 }\n"
                             "Rotation    { 0, -6.28319, 6.28319 },  { 0, -6.28319, 6.28319 },  "
                             "{ 0, -6.28319, 6.28319 }\n"
                             "Translation    { 0, -100, 100 },  { 0, -100, 100 },  { 0, -100, 100 }\n"
                             "}\n"
                             "Use_GFXColor\n"
                             "Anim_GFXColor\n"
                             "NewAlphaDef\n"
                             "Color_Spline {\n\n0: 1 0 0,\n1: 0 0 1,\n\n\n}\n"
                             "Use_Color_Spline TRUE\n"
                             "GFXColor {\nAMBIENT  0.1, 0.1, 0.1\nDIFFUSE  0.5, 0.25, 0.125\n"
                             "SPECULAR 1, 1, 1\nEMISSION 0, 0, 0\nALPHA 0.5\n}\n\n"
                             "Simple_Triangulation\n"
                             "Flat\n"
                             "ApplyProfil3D\n"
                             "Profil {\nSize  4\n0.1, 0, 0\n0, 0.1, 0\n-0.1, 0, 0\n0, -0.1, 0\n}\n";
    auto r = read_primitive(body);
    PrimitivePtr p(r.result);
    ASSERT_NE(p, nullptr) << r.out << r.err;
    EXPECT_STREQ(p->texture_name, "bark.ppm");
    EXPECT_STREQ(p->texture_file, "bark2.ppm");
    EXPECT_EQ(p->texture_reset, 1);
    EXPECT_EQ(p->texture_frames, 5);
    EXPECT_EQ(p->texture_frame_offset, 2);
    EXPECT_EQ(p->texture_handler, 3);
    EXPECT_EQ(p->texture_animation, 5);
    EXPECT_EQ(p->separator, 1);
    EXPECT_EQ(p->deformable, 0);
    EXPECT_FLOAT_EQ(p->resolution[0].value, 4);
    EXPECT_FLOAT_EQ(p->displace.end, 0.2f);
    EXPECT_FLOAT_EQ(p->attractor_hot_spot[0].x.value, 1);
    EXPECT_FLOAT_EQ(p->attractor_hot_spot[1].x.value, 1);
    EXPECT_EQ(p->attractor_mode, 1);
    EXPECT_FLOAT_EQ(p->transform->scale.z.value, 2);
    ASSERT_NE(p->color_spline, nullptr);
    EXPECT_EQ(p->color_spline->x->count, 2);
    EXPECT_EQ(p->use_color_spline, 1);
    // The material's alpha is the GFXColor's ALPHA 0.5.
    EXPECT_FLOAT_EQ(SD_material_alpha(p->material), 0.5f);
    EXPECT_EQ(p->profile_flags, SD_PROFILE_FLAT | SD_PROFILE_APPLY_3D);
    EXPECT_EQ(p->profile->count, 4);
    EXPECT_EQ(primitive_text(p.get()), "Primitive {\n" + body + "}\n");
}

TEST_F(PrimitiveBlockTest, ReaderOnlyAndAliases)
{
    // These forms are only read: Radius with a Mutation part, Texture_ScaleU and Texture_ShiftV
    // setting the S scale and T shift, and Texture_File "Default" read as an empty name that is
    // written back as "Default".
    auto r = read_primitive("Radius { 0.5, 0, 1 Mutation 1, 0, 0, 0.5 }\nTexture_ScaleU 2\n"
                            "Texture_ShiftV { 0.5 }\nTexture_File \"Default\"\n");
    PrimitivePtr p(r.result);
    ASSERT_NE(p, nullptr) << r.out << r.err;
    EXPECT_FLOAT_EQ(p->radius, 0.5f);
    EXPECT_FLOAT_EQ(p->texture_scale_s[0].value, 2);
    EXPECT_FLOAT_EQ(p->texture_shift_t[0].value, 0.5f);
    EXPECT_STREQ(p->texture_file, "");
    EXPECT_NE(primitive_text(p.get()).find("Texture_File \"Default\"\n"), std::string::npos);
}

TEST_F(PrimitiveBlockTest, BadBlocksFail)
{
    struct Case {
        const char* body;
        const char* said;
    } const cases[] = {
        {"Profil {\nSize 2\n0 0 0\n", "missing '}'"},
        {"Transform {\nScale 1 1 1\n", "missing '}'"},
        {"GFXColor {\nGLOW 1\n}\n", "unknown command:  GLOW"},
        {"Displace 0, 1, \"sin(\"\n", "unknown command:  Displace"},
        {"Wobble 3\n", "unknown command:  Wobble"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto r = read_primitive(c.body);
        EXPECT_EQ(r.result, nullptr);
        // The message is searched in both streams together, because the cases do not all report on
        // the same one.
        EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << r.out << r.err;
    }
}

} // namespace
