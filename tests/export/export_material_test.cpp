// Materials and groups that the collection walk finds, and their names.
#include "export/export_material.h"

#include "tests/export/export_graph.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace export_test;

namespace {

// Each test gets a fresh holder root and new group and material lists, each list made with its
// default entry 0; TearDown frees both lists before release() destroys the tree and clears the
// node names that component() registered.
class ExportCollect : public testing::Test {
protected:
    void SetUp() override
    {
        root = cro_object_new(fixtures::holder_class, 2, nullptr);
        groups = ExportGroupListNew();
        materials = ExportMaterialListNew();
    }
    void TearDown() override
    {
        ExportGroupListFree(groups);
        ExportMaterialListFree(materials);
        release(root);
    }
    // An object with a triangle below obj, so that obj's group is used.
    static cro_object* geometry(cro_object* obj)
    {
        // Three points and one triangle stored at point 0: a group counts as used only when
        // triangles lie below it, so points alone would leave obj's group unused, as the "empty"
        // group of a later test shows.
        cro_object* r = ring(obj, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        tri(pt(r, 0), pt(r, 1), pt(r, 2));
        return r;
    }
    std::vector<std::string> material_names() const
    {
        std::vector<std::string> names;
        // Names come in list order, so index 0 is the "Default" record that ExportMaterialListNew
        // puts in first.
        for (int i = 0; i < materials->count; ++i)
            names.push_back(materials->items[i]->name);
        return names;
    }
    std::string material_of(const char* group)
    {
        ExportGroup* g = ExportGroupFind(groups, group);
        // Answers "-" both for an unknown group and for a group without material, so a test can
        // tell those apart from a group whose material is named "Default".
        return g && g->material ? g->material->name : "-";
    }
    cro_object* root = nullptr;
    ExportGroupList* groups = nullptr;
    ExportMaterialList* materials = nullptr;
};

TEST(ExportMaterial, RecordsAndListLookups)
{
    ExportMaterial m;
    MaterialInitDefault(&m);
    EXPECT_STREQ(m.name, "Default");
    EXPECT_STREQ(m.base_name, "Default");
    EXPECT_FLOAT_EQ(m.ambient[1], 0.1f);
    EXPECT_FLOAT_EQ(m.diffuse[2], 0.7f);
    EXPECT_FLOAT_EQ(m.specular[0], 0);
    EXPECT_FLOAT_EQ(m.alpha, 1);
    EXPECT_EQ(m.source, nullptr);
    ExportMaterialFromEntry(&m, nullptr); // nothing happens
    EXPECT_EQ(m.source, nullptr);
    MaterialEntry e = material(0.3f, 0.4f, 0.5f, 0.25f);
    ExportMaterialFromEntry(&m, &e);
    EXPECT_FLOAT_EQ(m.diffuse[1], 0.4f);
    EXPECT_FLOAT_EQ(m.alpha, 0.25f);
    EXPECT_EQ(m.source, &e);

    ExportMaterialList* list = ExportMaterialListNew();
    ASSERT_NE(list, nullptr);
    // A new list already holds one record, the default, and a null name finds it.
    ASSERT_EQ(list->count, 1);
    EXPECT_EQ(ExportMaterialFind(list, nullptr), list->items[0]);
    const std::string long_name(100, 'x');
    // The 100-character name is kept to its first 79 characters; the base name, the source entry
    // and the texture form the key that ExportMaterialFindKey compares.
    ExportMaterial* a = ExportAddMaterial(list, long_name.c_str(), "bark", &e, "bark.rgb");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::string(a->name), long_name.substr(0, 79)); // cut to fit
    EXPECT_EQ(ExportMaterialFindBase(list, "bark"), a);
    EXPECT_EQ(ExportMaterialFindBase(list, nullptr), list->items[0]);
    EXPECT_EQ(ExportMaterialFindKey(list, "bark", &e, "bark.rgb"), a);
    // The texture is part of the key: a null texture does not match a record made with "bark.rgb",
    // while an all-null key matches the default record.
    EXPECT_EQ(ExportMaterialFindKey(list, "bark", &e, nullptr), nullptr);
    EXPECT_EQ(ExportMaterialFindKey(list, nullptr, nullptr, nullptr), list->items[0]);
    EXPECT_EQ(ExportMaterialFind(list, "Bark"), nullptr); // case-sensitive
    for (int i = 0; i < 25; ++i) // grows past its first capacity
        ASSERT_NE(ExportAddMaterial(list, "m", "m", nullptr, nullptr), nullptr);
    // 27 is the default record, "bark" and the 25 records added in the loop.
    EXPECT_EQ(list->count, 27);
    a->used = 1;
    // Static so that the lambda, which captures nothing, can still reach it; cleared in case the
    // test is repeated in the same process.
    static std::vector<std::string> seen;
    seen.clear();
    // Only records with used set are visited: "bark" was marked above, while the default and the
    // 25 "m" records were not.
    ExportMaterialsForEachUsed(list, [](ExportMaterial* m) { seen.push_back(m->base_name); });
    EXPECT_EQ(seen, std::vector<std::string>{"bark"});
    ExportMaterialListFree(list);
    // A null list is accepted by the free function.
    ExportMaterialListFree(nullptr);
}

TEST(ExportMaterial, ManyRecordsFindTheFirstThatMatches)
{
    // Lists as big scenes make them: every lookup answers with the first
    // record in list order that matches, as a scan would.
    MaterialEntry e = material(0.3f, 0.4f, 0.5f, 1), f = material(0.1f, 0.2f, 0.3f, 1);
    ExportMaterialList* list = ExportMaterialListNew();
    ExportGroupList* groups = ExportGroupListNew();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(groups, nullptr);
    std::vector<ExportMaterial*> bark;
    // Names repeat every 1000 records, textures every 7, odd i take source e and even i take f; so
    // the key (bark, e, t3) first holds at i = 3, and (bark, f, t1) first at i = 8, the first even
    // i with i % 7 == 1. Group names g0 to g1499 each come twice.
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "m" + std::to_string(i % 1000);
        const std::string texture = "t" + std::to_string(i % 7);
        bark.push_back(ExportAddMaterial(list, name.c_str(), "bark", i % 2 ? &e : &f, texture.c_str()));
        ASSERT_NE(ExportGroupAdd(groups, ("g" + std::to_string(i % 1500)).c_str()), nullptr);
    }
    struct Case {
        const char* what;
        ExportMaterial* found;
        ExportMaterial* expected;
    } const cases[] = {
        {"name met three times", ExportMaterialFind(list, "m5"), bark[5]},
        {"base of every record", ExportMaterialFindBase(list, "bark"), bark[0]},
        {"key: source and texture", ExportMaterialFindKey(list, "bark", &e, "t3"), bark[3]},
        {"key met later", ExportMaterialFindKey(list, "bark", &f, "t1"), bark[8]},
        {"no such texture", ExportMaterialFindKey(list, "bark", &e, "t9"), nullptr},
        {"no such name", ExportMaterialFind(list, "m1000"), nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.found, c.expected) << c.what;
    EXPECT_EQ(ExportGroupFind(groups, "g7"), groups->items[8]); // the default group is entry 0
    // g1500 is never added, since i % 1500 stops at 1499.
    EXPECT_EQ(ExportGroupFind(groups, "g1500"), nullptr);
    ExportMaterialListFree(list);
    ExportGroupListFree(groups);
}

TEST(ExportMaterial, GroupQueriesAnswerForAGroupWithoutMaterial)
{
    // A zero-initialised group has no material and each query falls back: diffuse answers 0.8
    // here, not the 0.7 of the record MaterialInitDefault fills, as the last checks show once m is
    // attached.
    ExportGroup g{};
    float c[3];
    EXPECT_EQ(ExportGroupSingleSided(&g), 0);
    EXPECT_EQ(ExportGroupTexture(&g), nullptr);
    EXPECT_STREQ(ExportGroupMaterialName(&g), "Default");
    ExportGroupAmbient(&g, c);
    EXPECT_FLOAT_EQ(c[0], 0.1f);
    ExportGroupDiffuse(&g, c);
    EXPECT_FLOAT_EQ(c[1], 0.8f);
    ExportGroupSpecular(&g, c);
    EXPECT_FLOAT_EQ(c[2], 0.8f);
    ExportGroupEmission(&g, c);
    EXPECT_FLOAT_EQ(c[0], 0.8f);
    EXPECT_FLOAT_EQ(ExportGroupAlpha(&g), 1);
    EXPECT_FLOAT_EQ(ExportGroupShininess(&g), 0);
    ExportMaterial m;
    MaterialInitDefault(&m);
    m.alpha = 0.5f;
    m.single_sided = 1;
    g.material = &m;
    EXPECT_EQ(ExportGroupTexture(&g), nullptr); // an empty texture is none
    std::snprintf(m.texture, sizeof m.texture, "bark.rgb");
    EXPECT_STREQ(ExportGroupTexture(&g), "bark.rgb");
    EXPECT_EQ(ExportGroupSingleSided(&g), 1);
    EXPECT_FLOAT_EQ(ExportGroupAlpha(&g), 0.5f);
    ExportGroupDiffuse(&g, c);
    EXPECT_FLOAT_EQ(c[1], 0.7f);
    EXPECT_EQ(ExportGroupMaterial(&g), &m);
}

TEST_F(ExportCollect, MaterialsAreNamedAfterTheirComponents)
{
    // Five display materials with different diffuse colours, so each one is a different source in
    // the material key.
    MaterialEntry m1 = material(1, 0, 0), m2 = material(0, 1, 0), m3 = material(0, 0, 1), m4 = material(1, 1, 0),
                  m5 = material(0, 1, 1);
    cro_object* tree = component(root, "Tree");
    GFX_get(tree)->export_material = "bark";
    GFX_get(tree)->material = &m1;
    geometry(tree);
    // Same base name as tree but another display material: the key differs, so the record is named
    // from the base and this component's node name, "bark_Stem".
    cro_object* stem = component(root, "Stem");
    GFX_get(stem)->export_material = "bark";
    GFX_get(stem)->material = &m2;
    geometry(stem);
    cro_object* inner = component(stem, "Stem"); // another display material, the name inherited
    GFX_get(inner)->material = &m3;
    cro_object* plain = component(root, "Stem"); // a display material and nothing else
    GFX_get(plain)->material = &m4;
    cro_object* loose = gfx_holder(root); // not a component: no material of its own
    GFX_get(loose)->material = &m5;
    GFX_get(loose)->group = "loose";
    geometry(loose);
    cro_object* same = gfx_holder(root); // the key of "bark" again
    GFX_get(same)->export_material = "bark";
    GFX_get(same)->material = &m1;
    GFX_get(same)->group = "same";
    geometry(same);
    cro_object* keeps = gfx_holder(same); // "Default" never replaces an inherited name
    GFX_get(keeps)->export_material = "Default";
    GFX_get(keeps)->group = "keeps";
    geometry(keeps);
    cro_object* bare = gfx_holder(root); // nothing set: the list's first material
    GFX_get(bare)->group = "bare";

    // Returns 1 on success. The names trace the objects: tree makes "bark"; stem, with m2,
    // "bark_Stem"; inner inherits "bark" with m3 and, that name taken, gets "bark_Stem1"; plain
    // has no base name and gets "Default_Stem".
    ASSERT_EQ(ExportCollectGroups(root, groups, materials), 1);
    EXPECT_EQ(material_names(),
              (std::vector<std::string>{"Default", "bark", "bark_Stem", "bark_Stem1", "Default_Stem"}));
    // Entry 3 is "bark_Stem1": its base name stays "bark" and its source is inner's display
    // material.
    EXPECT_EQ(materials->items[3]->source, &m3);
    EXPECT_STREQ(materials->items[3]->base_name, "bark");
    EXPECT_STREQ(materials->items[4]->base_name, "Default");
    EXPECT_EQ(material_of("loose"), "Default");
    // same repeats tree's key (bark, m1), so its group gets the existing "bark" record and no new
    // one is added.
    EXPECT_EQ(material_of("same"), "bark");
    EXPECT_EQ(material_of("keeps"), "bark");
    EXPECT_EQ(material_of("bare"), "Default");
    EXPECT_FLOAT_EQ(materials->items[1]->diffuse[0], 1);
}

TEST_F(ExportCollect, TheFirstObjectNamingAGroupDecidesItsMaterialAndSides)
{
    MaterialEntry m1 = material(1, 0, 0), m2 = material(0, 1, 0);
    // first has no geometry, yet it decides the group: its material "leaf" and its back-face
    // culling are taken for "leaves", not those of second, which holds the triangles.
    cro_object* first = component(root, "Leaf");
    GFX_get(first)->export_material = "leaf";
    GFX_get(first)->material = &m1;
    GFX_get(first)->group = "leaves";
    GFX_get(first)->render_flags = GFX_CULL_BACK;
    cro_object* second = component(root, "Petal");
    GFX_get(second)->export_material = "petal";
    GFX_get(second)->material = &m2;
    GFX_get(second)->group = "leaves";
    geometry(second);
    cro_object* unused = gfx_holder(root);
    GFX_get(unused)->group = "empty";
    ring(unused, {{0, 0, 0}, {1, 0, 0}}); // points without triangles

    ASSERT_EQ(ExportCollectGroups(root, groups, materials), 1);
    // Three groups: the default "sylvo" at entry 0, then "leaves" and "empty".
    ASSERT_EQ(groups->count, 3);
    EXPECT_STREQ(groups->items[0]->name, "sylvo");
    EXPECT_EQ(material_of("leaves"), "leaf");
    // Single-sidedness follows render_flags: GFX_CULL_BACK on first gives 1, while second sets no
    // flags and gets 0.
    EXPECT_EQ(ExportMaterialFind(materials, "leaf")->single_sided, 1);
    EXPECT_EQ(ExportMaterialFind(materials, "petal")->single_sided, 0);
    EXPECT_EQ(ExportGroupFind(groups, "leaves")->used, 1);
    // Used only where triangles lie below: "empty" has two points and no triangle, and nothing
    // outside a named group has any, so entry 0 stays unused too.
    EXPECT_EQ(ExportGroupFind(groups, "empty")->used, 0);
    EXPECT_EQ(groups->items[0]->used, 0);
}

TEST_F(ExportCollect, TexturesThatAreFoundGoIntoTheMaterial)
{
    const std::string dir = sylvo_test::scratch_dir();
    const std::string image = dir + "/bark.rgb";
    // Writes the file so that its path exists; missing.rgb is never created.
    std::ofstream(image) << "image";
    const std::string missing = dir + "/missing.rgb";
    cro_object* found = component(root, "Tree");
    GFX_get(found)->export_material = "bark";
    GFX_get(found)->texture = image.c_str();
    GFX_get(found)->group = "textured";
    geometry(found);
    cro_object* lost = component(root, "Twig");
    GFX_get(lost)->export_material = "twig";
    GFX_get(lost)->texture = missing.c_str();
    GFX_get(lost)->group = "lost";
    geometry(lost);
    cro_object* none = component(root, "Stalk");
    GFX_get(none)->export_material = "stalk";
    GFX_get(none)->texture = "None";
    GFX_get(none)->group = "none";

    ASSERT_EQ(ExportCollectGroups(root, groups, materials), 1);
    EXPECT_EQ(std::string(ExportMaterialFind(materials, "bark")->texture), image);
    // A path that does not exist and the word "None" both leave the texture empty; a found path is
    // kept whole, and the group reports it too.
    EXPECT_STREQ(ExportMaterialFind(materials, "twig")->texture, "");
    EXPECT_STREQ(ExportMaterialFind(materials, "stalk")->texture, "");
    EXPECT_EQ(std::string(ExportGroupTexture(ExportGroupFind(groups, "textured"))), image);
}

} // namespace
