// Surfaces, their setters and flags, surface lists and name lists.
#include "render/shade_surface.h"
#include "runtime/display_material.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Deleter for SurfacePtr, so each surface a test builds goes back through Shade_surface_free when
// the pointer leaves scope, even when an ASSERT ends the test early.
struct SurfaceDeleter {
    void operator()(ShadeSurface* s) const { Shade_surface_free(s); }
};
using SurfacePtr = std::unique_ptr<ShadeSurface, SurfaceDeleter>;

// calloc sets every field to zero before Shade_surface_init runs, so any field the init leaves
// alone reads as zero in the checks below.
SurfacePtr surface(const char* name = "s")
{
    auto* s = static_cast<ShadeSurface*>(std::calloc(1, sizeof(ShadeSurface)));
    Shade_surface_init(s, name);
    return SurfacePtr(s);
}

// Deleter for the ShadeSurfaceList objects held in unique_ptr by the material and sorting tests.
struct ListDeleter {
    void operator()(ShadeSurfaceList* l) const { Shade_surface_list_free(l); }
};

// Follows the next links from the head and copies each name in list order, so a whole list
// compares with an expected vector in one check; a null list gives an empty vector.
std::vector<std::string> names(const ShadeNameList* list)
{
    std::vector<std::string> out;
    for (; list; list = list->next)
        out.emplace_back(list->name);
    return out;
}

TEST(ShadeNameList, AddsEachNameOnceAtTheEnd)
{
    ShadeNameList* list = Shade_name_list_new("a");
    ASSERT_NE(list, nullptr);
    // Adding a name that is already present still returns 1, but the list keeps a single entry, as
    // the next check shows.
    EXPECT_EQ(Shade_name_list_add(list, "a"), 1);
    EXPECT_EQ(names(list), std::vector<std::string>{"a"});
    EXPECT_EQ(Shade_name_list_add(list, "b"), 1);
    EXPECT_EQ(Shade_name_list_add(list, "c"), 1);
    EXPECT_EQ(names(list), (std::vector<std::string>{"a", "b", "c"}));
    // With a null list, add still reports 1; a null name is the case that reports 0.
    EXPECT_EQ(Shade_name_list_add(nullptr, "a"), 1) << "a null list takes nothing";
    EXPECT_EQ(Shade_name_list_add(list, nullptr), 0);
    EXPECT_EQ(Shade_name_list_find(list, "b"), 1);
    // Lookup compares names exactly, so "B" does not find "b".
    EXPECT_EQ(Shade_name_list_find(list, "B"), 0);
    EXPECT_EQ(Shade_name_list_find(nullptr, "b"), 0);
    EXPECT_EQ(Shade_name_list_find(list, nullptr), 0);
    EXPECT_EQ(Shade_name_list_new(nullptr), nullptr);
    Shade_name_list_free(list);

    const std::string long_name(300, 'n'); // kept whole
    // put takes the address of the head pointer, so the first put can start the list from null.
    ShadeLightRef* refs = nullptr;
    EXPECT_EQ(Shade_light_ref_put(&refs, long_name.c_str()), 1);
    EXPECT_EQ(Shade_light_ref_put(&refs, "lamp"), 1);
    // find with the full 300 characters still matches, so put did not cut the name short.
    EXPECT_EQ(Shade_light_ref_find(refs, long_name.c_str()), 1);
    // A put records only the name: the entry reached from refs has no light attached.
    EXPECT_EQ(refs->light, nullptr);
    EXPECT_EQ(Shade_light_ref_put(&refs, nullptr), 0);
    Shade_light_ref_free(refs);
}

TEST(ShadeSurface, Defaults)
{
    SurfacePtr s = surface("bark");
    EXPECT_STREQ(s->name, "bark");
    EXPECT_EQ(s->flags, 0x18);
    EXPECT_EQ(s->specular_power, 5.0f);
    EXPECT_EQ(s->brilliance, 1.0f);
    EXPECT_EQ(s->diffuse_value, 0.5f);
    // The threshold is held as its complement: the default here is 1.0, and diffthres_set(0.25)
    // below stores 0.75.
    EXPECT_EQ(s->diffuse_threshold_complement, 1.0f);
    for (float c : s->emission_attenuation)
        EXPECT_EQ(c, 1.0f);
    EXPECT_EQ(s->ambient[0], 0.0f);
    EXPECT_EQ(s->pass_mask, 0);
}

TEST(ShadeSurface, ColourSettersKeepTheirFlags)
{
    SurfacePtr s = surface();
    Shade_surface_ambient_set(s.get(), 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(s->ambient_hemis[2], 0.4f) << "ambient sets the hemisphere ambient too";
    // The HEMIS flag follows whether the hemisphere ambient differs from the plain ambient: equal
    // to (0.2, 0.3, 0.4) clears it, a blue of 0.5 sets it, and going back to equal clears it
    // again.
    Shade_surface_ambienthemis_set(s.get(), 0.2f, 0.3f, 0.4f);
    EXPECT_FALSE(s->flags & SHADE_SURFACE_HEMIS);
    Shade_surface_ambienthemis_set(s.get(), 0.2f, 0.3f, 0.5f);
    EXPECT_TRUE(s->flags & SHADE_SURFACE_HEMIS);
    Shade_surface_ambienthemis_set(s.get(), 0.2f, 0.3f, 0.4f);
    EXPECT_FALSE(s->flags & SHADE_SURFACE_HEMIS);

    // Setter and flag pairs, so that one loop checks all four colours in the same way.
    const struct {
        void (*set)(ShadeSurface*, float, float, float);
        uint16_t flag;
    } colours[] = {
        {Shade_surface_specular_set, SHADE_SURFACE_SPECULAR},
        {Shade_surface_emission_set, SHADE_SURFACE_EMISSION},
        {Shade_surface_transp_set, SHADE_SURFACE_TRANSP},
        {Shade_surface_translucency_set, SHADE_SURFACE_TRANSLUCENT},
    };
    for (const auto& c : colours) {
        // Only the middle channel is non-zero, which is enough to set the flag; an all-zero colour
        // clears it again.
        c.set(s.get(), 0, 0.5f, 0);
        EXPECT_TRUE(s->flags & c.flag) << c.flag;
        c.set(s.get(), 0, 0, 0);
        EXPECT_FALSE(s->flags & c.flag) << c.flag;
    }
    // The translucency colour was set back to zero, yet translucency_given stays 1.
    EXPECT_EQ(s->translucency_given, 1);

    Shade_surface_specular_set(s.get(), 0.5f, 0.5f, 0.5f);
    // Scaling specular by zero clears its flag. Scaling emission by 2 turns 0.5 into 1.0 and keeps
    // its flag.
    Shade_surface_specular_scale(s.get(), 0);
    EXPECT_FALSE(s->flags & SHADE_SURFACE_SPECULAR);
    Shade_surface_emission_set(s.get(), 0.5f, 0, 0);
    Shade_surface_emission_scale(s.get(), 2);
    EXPECT_EQ(s->emission[0], 1.0f);
    EXPECT_TRUE(s->flags & SHADE_SURFACE_EMISSION);
}

TEST(ShadeSurface, ShadingValues)
{
    SurfacePtr s = surface();
    const struct {
        float m, stored;
        bool flag;
    } metallic[] = {{0.003f, 0.000009f, false}, {0.01f, 0.0001f, true}, {0.0f, 0.0f, false}};
    for (const auto& c : metallic) {
        Shade_surface_metallic_set(s.get(), c.m);
        EXPECT_FLOAT_EQ(s->metallic, c.stored);
        EXPECT_EQ((s->flags & SHADE_SURFACE_METALLIC) != 0, c.flag) << c.m;
    }
    // Each setter also picks diffuse_function. Gamma stores its reciprocal (2 gives 0.5), bias
    // stores the value as given, and gain stores 1 - value (0.3 gives 0.7).
    const struct {
        void (*set)(ShadeSurface*, float);
        float given;
        int16_t function;
        float stored;
    } diffuse[] = {
        {Shade_surface_diffgamma_set, 2.0f, SHADE_DIFFUSE_GAMMA, 0.5f},
        {Shade_surface_diffbias_set, 0.3f, SHADE_DIFFUSE_BIAS, 0.3f},
        {Shade_surface_diffgain_set, 0.3f, SHADE_DIFFUSE_GAIN, 0.7f},
    };
    for (const auto& c : diffuse) {
        c.set(s.get(), c.given);
        EXPECT_EQ(s->diffuse_function, c.function);
        EXPECT_FLOAT_EQ(s->diffuse_value, c.stored);
    }
    Shade_surface_diffthres_set(s.get(), 0.25f);
    EXPECT_EQ(s->diffuse_threshold_complement, 0.75f);
    // shadow_dim is likewise stored as 1 - value: 0.25 becomes 0.75.
    Shade_surface_shadow_dim_set(s.get(), 0.25f);
    EXPECT_EQ(s->shadow_dim, 0.75f);
    Shade_surface_brilliance_set(s.get(), 2);
    EXPECT_TRUE(s->flags & SHADE_SURFACE_BRILLIANCE);
}

TEST(ShadeSurface, NameListAdders)
{
    SurfacePtr s = surface();
    const struct {
        int (*add)(ShadeSurface*, const char*);
        // A pointer to a member lets the loop read back the particular list that each adder
        // filled.
        ShadeNameList* ShadeSurface::*list;
    } adders[] = {
        {Shade_surface_noshadow_light_add, &ShadeSurface::noshadow_lights},
        {Shade_surface_noshadow_surface_add, &ShadeSurface::noshadow_surfaces},
        {Shade_surface_shadow_light_add, &ShadeSurface::shadow_lights},
        {Shade_surface_shadow_surface_add, &ShadeSurface::shadow_surfaces},
    };
    for (const auto& a : adders) {
        // A null name is refused and the list stays null.
        EXPECT_EQ(a.add(s.get(), nullptr), 0);
        EXPECT_EQ(s.get()->*a.list, nullptr);
        EXPECT_EQ(a.add(s.get(), "x"), 1);
        EXPECT_EQ(a.add(s.get(), "y"), 1);
        // A repeated "x" reports 1 but is not added, so the list stays x, y.
        EXPECT_EQ(a.add(s.get(), "x"), 1);
        EXPECT_EQ(names(s.get()->*a.list), (std::vector<std::string>{"x", "y"}));
    }
    // uselight goes into a ShadeLightRef list, so it is checked with the light-ref lookup.
    EXPECT_EQ(Shade_surface_uselight_add(s.get(), "lamp"), 1);
    EXPECT_EQ(Shade_light_ref_find(s->used_lights, "lamp"), 1);
}

TEST(ShadeSurface, CopyTakesItsOwnNameAndSharesTheLists)
{
    SurfacePtr scratch = surface("leaf");
    Shade_surface_diffuse_set(scratch.get(), 0.1f, 0.2f, 0.3f);
    Shade_surface_shadow_light_add(scratch.get(), "sun");
    SurfacePtr target = surface("old");
    // The copy returns 1. The target gets its own name string (a different pointer with the same
    // text) and the scalar colours, but it shares the list pointers with the source.
    ASSERT_EQ(Shade_surface_copy(target.get(), scratch.get()), 1);
    EXPECT_STREQ(target->name, "leaf");
    EXPECT_NE(target->name, scratch->name);
    EXPECT_EQ(target->diffuse[2], 0.3f);
    EXPECT_EQ(target->shadow_lights, scratch->shadow_lights);
    // The lists went over to the copy: the scratch record lets go of them.
    scratch->shadow_lights = nullptr;
}

TEST(ShadeSurface, SurfaceFromADisplayMaterial)
{
    // A zero-initialised entry. The tags are set first, then three RGB triples are written at the
    // ambient, diffuse and specular offsets of the list.
    MaterialEntry m{};
    std::strcpy(m.name, "leafy");
    Material_list_tags_set(m.list);
    const float values[][3] = {{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, {0.7f, 0.8f, 0.9f}};
    std::memcpy(m.list + MAT_AMBIENT, values[0], sizeof values[0]);
    std::memcpy(m.list + MAT_DIFFUSE, values[1], sizeof values[1]);
    std::memcpy(m.list + MAT_SPECULAR, values[2], sizeof values[2]);
    // An alpha of 0.25 comes out as a transparency of 0.75, that is 1 - alpha, and it sets the
    // TRANSP flag.
    m.list[MAT_ALPHA] = 0.25f;

    std::unique_ptr<ShadeSurfaceList, ListDeleter> list(Shade_surface_list_new());
    // gl_add names the surface "GL" and keeps a pointer to m, so m must stay alive for as long as
    // s reads from it.
    ShadeSurface* s = Shade_surface_gl_add(list.get(), &m);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, "GL");
    EXPECT_EQ(s->material, &m);
    EXPECT_EQ(s->ambient[1], 0.2f);
    EXPECT_EQ(s->diffuse[2], 0.6f);
    EXPECT_EQ(s->specular[0], 0.7f);
    EXPECT_TRUE(s->flags & SHADE_SURFACE_SPECULAR);
    EXPECT_EQ(s->transparency[1], 0.75f);
    EXPECT_TRUE(s->flags & SHADE_SURFACE_TRANSP);
    EXPECT_FALSE(s->flags & SHADE_SURFACE_TRANSLUCENT) << "no emission colour";

    // After the emission green is set and the material is read again, that value shows up in
    // translucency (0.5) with its flag, while emission[1] stays 0.
    m.list[MAT_EMISSION + 1] = 0.5f;
    Shade_surface_from_material(s, &m);
    EXPECT_EQ(s->translucency[1], 0.5f);
    EXPECT_TRUE(s->flags & SHADE_SURFACE_TRANSLUCENT);
    EXPECT_EQ(s->emission[1], 0.0f);
}

TEST(ShadeSurfaceList, SortedByNameInByteOrder)
{
    std::unique_ptr<ShadeSurfaceList, ListDeleter> list(Shade_surface_list_new());
    // The names include a duplicate and mixed case. In byte order, capitals come first: Bark,
    // Default, bark, leaf, leaf.
    for (const char* name : {"leaf", "Bark", "bark", "leaf", "Default"})
        ASSERT_NE(Shade_surface_new(list.get(), name), nullptr);
    EXPECT_EQ(list->count, 5);
    EXPECT_EQ(list->capacity, 5) << "the array grows one pointer at a time";
    std::vector<std::string> order;
    for (int i = 0; i < list->count; ++i)
        order.emplace_back(list->items[i]->name);
    EXPECT_EQ(order, (std::vector<std::string>{"Bark", "Default", "bark", "leaf", "leaf"}));
    // A GL surface with a null material still gets a slot, at index 5, after the five sorted
    // entries.
    ShadeSurface* gl = Shade_surface_gl_add(list.get(), nullptr);
    EXPECT_EQ(list->items[5], gl) << "a GL surface is appended without sorting";
}

} // namespace
