// Lights: defaults, aiming, cones, name and buffer-file lists, light lists.
#include "render/shade_light.h"
#include "render/shade_texture.h"
#include "image/image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Lets unique_ptr release a light list through Shade_light_list_free, so the lights and everything
// they hold go when a test's scope ends, even when an ASSERT returns early.
struct ListDeleter {
    void operator()(ShadeLightList* l) const { Shade_light_list_free(l); }
};
using LightList = std::unique_ptr<ShadeLightList, ListDeleter>;

// A light in a list of its own, freed with it.
struct OneLight {
    // The list is declared before the light so it already exists when the next initialiser calls
    // Shade_light_list_add on it; swapping the two members would hand that call an empty pointer.
    LightList list{Shade_lightlist_alloc()};
    ShadeLight* light = Shade_light_list_add(list.get());
};

// Compares three components with a 1e-6 tolerance, so normalised vectors match despite float
// rounding.
void expect_vec(const float* v, float x, float y, float z)
{
    EXPECT_NEAR(v[0], x, 1e-6);
    EXPECT_NEAR(v[1], y, 1e-6);
    EXPECT_NEAR(v[2], z, 1e-6);
}

TEST(ShadeLight, Defaults)
{
    OneLight one;
    const ShadeLight* l = one.light;
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->flags, 0x20);
    EXPECT_EQ(l->samples, 1);
    EXPECT_FLOAT_EQ(l->spin, 3.8832221f);
    expect_vec(l->toward, 1, 0, 0);
    // A fresh light's shine is the negation of its toward vector, the same pairing every aiming
    // test below expects.
    expect_vec(l->shine, -1, 0, 0);
    expect_vec(l->attenuation, 0.1f, 0.4f, 0.2f);
    expect_vec(l->shadow_attenuation, 0.1f, 0.5f, 0.1f);
    EXPECT_EQ(l->cone_cos, -1.0f);
    EXPECT_EQ(l->grid_on, 1);
    EXPECT_EQ(l->grid_size[0], 5);
    EXPECT_EQ(l->grid_size[1], 5);
    EXPECT_EQ(l->shadow_size[0], 256);
    EXPECT_EQ(l->shadow_size[1], 256);
    EXPECT_EQ(l->lum_size[0], 128);
    EXPECT_EQ(l->lum_size[1], 128);
    EXPECT_EQ(l->intensity, 1.0f);
    EXPECT_EQ(l->range[1], 1.0f);
    EXPECT_EQ(l->name, nullptr);
}

TEST(ShadeLight, AimingAndCones)
{
    OneLight one;
    ShadeLight* l = one.light;
    // The direction is normalised: (0, 0, -2) has length 2 and becomes (0, 0, -1), and shine takes
    // the negation.
    Shade_light_direction_set(l, 0, 0, -2);
    expect_vec(l->toward, 0, 0, -1);
    expect_vec(l->shine, 0, 0, 1);
    EXPECT_TRUE(l->flags & SHADE_LIGHT_DIRECTIONAL);

    Shade_light_position_set(l, 0, 0, 10);
    EXPECT_TRUE(l->flags & SHADE_LIGHT_POINT);
    // With the light at (0, 0, 10) and the target at the origin, toward is (position - target) /
    // 10 = (0, 0, 1), pointing from the target to the light, and shine is its negation.
    Shade_light_spot_set(l, 0, 0, 0);
    expect_vec(l->toward, 0, 0, 1);
    expect_vec(l->shine, 0, 0, -1);
    EXPECT_TRUE(l->flags & SHADE_LIGHT_SPOT);
    // A point straight below on the axis: the cosine to the axis is 1.
    const float below[3] = {0, 0, 3};
    // to_light = (0, 0, 10) - (0, 0, 3) = (0, 0, 7), with length 7; its dot with toward (0, 0, 1)
    // is 7, and 7 / 7 = 1.
    float to_light[3] = {l->position[0] - below[0], l->position[1] - below[1], l->position[2] - below[2]};
    const float length = std::sqrt(to_light[0] * to_light[0] + to_light[1] * to_light[1] + to_light[2] * to_light[2]);
    EXPECT_FLOAT_EQ((to_light[0] * l->toward[0] + to_light[1] * l->toward[1] + to_light[2] * l->toward[2]) / length,
                    1.0f);

    // The angle is given in degrees: 60 stores cone_cos = cos 60° = 0.5 and cone_angle = π/3 in
    // radians.
    Shade_light_angle_set(l, 60);
    EXPECT_NEAR(l->cone_cos, 0.5f, 1e-6);
    EXPECT_NEAR(l->cone_angle, M_PI / 3, 1e-6);

    // A zero direction stays zero instead of being divided by its zero length.
    Shade_light_direction_set(l, 0, 0, 0);
    expect_vec(l->toward, 0, 0, 0);
    expect_vec(l->shine, 0, 0, 0);

    OneLight other;
    // (3, 0, 4) has length 5, so toward is (0.6, 0, 0.8), and the flags hold exactly those two
    // bits, neither directional nor point.
    Shade_light_spot_direction_set(other.light, 3, 0, 4);
    expect_vec(other.light->toward, 0.6f, 0, 0.8f);
    EXPECT_EQ(other.light->flags, SHADE_LIGHT_BUFFERS | SHADE_LIGHT_SPOT);
}

TEST(ShadeLight, Setters)
{
    OneLight one;
    ShadeLight* l = one.light;
    Shade_light_shadow_attenuation_set(l, 1, 2, 3);
    EXPECT_TRUE(l->flags & SHADE_LIGHT_SHADOW_ATTEN);
    // The stored dim is one minus the argument: 0.25 gives 0.75.
    Shade_light_dim_set(l, 0.25f);
    EXPECT_EQ(l->shadow_dim, 0.75f);
    // grid_on is cleared first so the check below proves that grid_set switches it back on.
    l->grid_on = 0;
    Shade_light_grid_set(l, 9, 3);
    EXPECT_EQ(l->grid_on, 1);
    EXPECT_EQ(l->grid_size[1], 3);
    Shade_light_name_set(l, "sun");
    // A null name leaves the earlier name in place.
    Shade_light_name_set(l, nullptr);
    EXPECT_STREQ(l->name, "sun");
    Shade_light_color_set(l, 1, 0.5f, 0.25f);
    Shade_light_color2_set(l, 0.1f, 0, 0);
    EXPECT_EQ(l->color[2], 0.25f);
    EXPECT_EQ(l->color2[0], 0.1f);

    // A null surface name is refused with 0, while each accepted add returns 1, and find reports 1
    // for a listed name.
    EXPECT_EQ(Shade_light_noshadow_surface_add(l, nullptr), 0);
    EXPECT_EQ(Shade_light_noshadow_surface_add(l, "leaf"), 1);
    EXPECT_EQ(Shade_light_shadow_surface_add(l, "bark"), 1);
    EXPECT_EQ(Shade_name_list_find(l->noshadow_surfaces, "leaf"), 1);
    EXPECT_EQ(Shade_name_list_find(l->shadow_surfaces, "bark"), 1);

    // A light's texture is prepared as it is set; a new one replaces it.
    EXPECT_EQ(Shade_light_texture_set(l, Shade_texture_new()), 1);
    EXPECT_TRUE(l->texture->flags & SHADE_TEX_CONSTANT) << "a bare texture prepares as constant";
    ShadeTexture* eval = Shade_texture_new();
    eval->flags |= SHADE_TEX_EVAL;
    // The set call fails, yet the light still holds the new texture pointer.
    EXPECT_EQ(Shade_light_texture_set(l, eval), 0) << "an eval texture without names cannot be used";
    EXPECT_EQ(l->texture, eval);
}

TEST(ShadeLight, BufferFilesAreListedOnce)
{
    OneLight one;
    ShadeLight* l = one.light;
    EXPECT_EQ(Shade_light_shadowbuffer_add(l, "sun.zbf"), 1);
    // A repeated name is not added again: the list holds sun and then moon, and nothing follows.
    EXPECT_EQ(Shade_light_shadowbuffer_add(l, "sun.zbf"), 1);
    EXPECT_EQ(Shade_light_shadowbuffer_add(l, "moon.zbf"), 1);
    ASSERT_NE(l->shadow_files, nullptr);
    ASSERT_NE(l->shadow_files->next, nullptr);
    EXPECT_STREQ(l->shadow_files->next->name, "moon.zbf");
    EXPECT_EQ(l->shadow_files->next->next, nullptr);

    EXPECT_EQ(Shade_light_lumbuffer_add(l, ""), 1) << "an empty name only carries a factor";
    EXPECT_EQ(Shade_light_lumbuffer_add(l, "sun.cazn"), 1);
    EXPECT_STREQ(l->lum_files->name, "");
    // The empty-named node and the next one both carry a factor of 0.1.
    EXPECT_EQ(l->lum_files->factor, 0.1f);
    EXPECT_EQ(l->lum_files->next->factor, 0.1f);

    // A null light and a null name are both refused with 0.
    EXPECT_EQ(Shade_light_shadowbuffer_add(nullptr, "x"), 0);
    EXPECT_EQ(Shade_light_lumbuffer_add(l, nullptr), 0);
    // A loaded buffer goes with its node.
    l->shadow_files->image = Image_new();
    Image_size_set(l->shadow_files->image, 8, 8);
}

TEST(ShadeLightList, GrowsByOneAndFindsTheFirstOfAName)
{
    // A new list is empty, so find has nothing to match.
    LightList list(Shade_lightlist_alloc());
    EXPECT_EQ(Shade_light_find(list.get(), "a"), nullptr);
    for (const char* name : {"a", "b", "a"}) {
        ShadeLight* l = Shade_light_list_add(list.get());
        ASSERT_NE(l, nullptr);
        Shade_light_name_set(l, name);
        Shade_light_lumbuffer_add(l, "x.cazn");
        // After each add, capacity equals count, so the array grows by exactly one slot per light.
        EXPECT_EQ(list->capacity, list->count);
    }
    // With "a" named twice, find returns the first, items[0], never items[2].
    EXPECT_EQ(Shade_light_find(list.get(), "a"), &list->items[0]);
    EXPECT_EQ(Shade_light_find(list.get(), "b"), &list->items[1]);
    EXPECT_EQ(Shade_light_find(list.get(), nullptr), nullptr);
    EXPECT_EQ(Shade_light_find(nullptr, "a"), nullptr);
    EXPECT_EQ(Shade_light_list_add(nullptr), nullptr);

    // Built apart and copied into a slot, a light hands its parts over.
    ShadeLight scratch;
    // The scratch light sits on the stack and is never freed itself.
    Shade_light_init(&scratch);
    Shade_light_name_set(&scratch, "c");
    Shade_light_shadowbuffer_add(&scratch, "c.zbf");
    ShadeLight* slot = Shade_light_list_add(list.get());
    Shade_light_copy(slot, &scratch);
    EXPECT_EQ(Shade_light_find(list.get(), "c"), slot);
    // The slot holds the same file-list pointer as the scratch light, so that list is released
    // only once, through the list.
    EXPECT_EQ(slot->shadow_files, scratch.shadow_files);
}

} // namespace
