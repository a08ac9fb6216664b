/*
 * Builds and releases light records, keeps them inline in light lists and manages each light's
 * linked lists of saved shadow and luminance buffer files. Setters write fields and OR a type flag
 * into flags without clearing the others; the direction setters go through aim so toward and shine
 * stay a normalized pair. Shade_light_copy is a flat byte copy, so owned pointers end up in two
 * records; Shade_light_destroy frees them and nulls each pointer.
 */
#include "render/shade_light.h"

#include "image/image.h"
#include "render/shade_grid.h"
#include "render/shade_projection.h"
#include "render/shade_texture.h"
#include "runtime/matrix.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

inline void set3(float* c, float r, float g, float b)
{
    c[0] = r;
    c[1] = g;
    c[2] = b;
}

// toward = the unit vector (x, y, z), shine = its negation; a zero vector
// stays zero rather than turning into NaN.
void aim(ShadeLight* light, float x, float y, float z)
{
    set3(light->toward, x, y, z);
    V3_normalize(light->toward);
    set3(light->shine, -light->toward[0], -light->toward[1], -light->toward[2]);
}

// Walks to the tail, stopping with 1 at the first node of the same name, so each file is listed
// once and in the order added. calloc leaves the image and next null and the numeric fields zero
// before init sets defaults; when the name cannot be copied the node is freed and the list is
// unchanged.
template <typename Node>
int buffer_file_add(Node** list, const char* file, void (*init)(Node*))
{
    Node** last = list;
    for (Node* n = *list; n; n = n->next) {
        if (std::strcmp(n->name, file) == 0)
            return 1;
        last = &n->next;
    }
    auto* node = static_cast<Node*>(std::calloc(1, sizeof(Node)));
    if (!node)
        return 0;
    node->name = strdup(file);
    if (!node->name) {
        std::free(node);
        return 0;
    }
    init(node);
    *last = node;
    return 1;
}

template <typename Node>
void buffer_files_free(Node* list)
{
    while (list) {
        Node* next = list->next;
        Image_free(list->image);
        std::free(list->name);
        std::free(list);
        list = next;
    }
}

void shadow_file_init(ShadeShadowFile*) {}

void lum_file_init(ShadeBufferFile* node)
{
    node->factor = 0.1f;
}

} // namespace

ShadeLightList* Shade_lightlist_alloc()
{
    return Shade_list_alloc<ShadeLight>();
}

ShadeLight* Shade_light_list_add(ShadeLightList* list)
{
    ShadeLight* light = Shade_list_append(list, 1);
    if (light)
        Shade_light_init(light);
    return light;
}

ShadeLight* Shade_light_find(const ShadeLightList* list, const char* name)
{
    if (!list || !name)
        return nullptr;
    for (int i = 0; i < list->count; ++i) {
        const char* own = list->items[i].name;
        // A light without a name compares as an empty string.
        if (std::strcmp(own ? own : "", name) == 0)
            return &list->items[i];
    }
    return nullptr;
}

void Shade_light_list_free(ShadeLightList* list)
{
    if (!list)
        return;
    for (int i = 0; i < list->count; ++i)
        Shade_light_destroy(&list->items[i]);
    Shade_list_release(list);
}

void Shade_light_init(ShadeLight* light)
{
    // Zeroing drops any owned pointers without freeing them, so a record in use must be destroyed
    // first.
    std::memset(static_cast<void*>(light), 0, sizeof *light);
    set3(light->attenuation, 0.1f, 0.4f, 0.2f);
    // 2π divided by the golden ratio, about 3.883 radians per step between disc samples.
    light->spin = static_cast<float>(2.0 * M_PI / ((1.0 + std::sqrt(5.0)) / 2.0));
    light->samples = 1;
    set3(light->toward, 1.0f, 0.0f, 0.0f);
    set3(light->shine, -1.0f, 0.0f, 0.0f);
    light->range[1] = 1.0f;
    light->intensity = 1.0f;
    light->flags = SHADE_LIGHT_BUFFERS;
    light->cone_angle = 180.0f;
    light->cone_cos = -1.0f;
    light->grid_on = 1;
    light->grid_size[0] = light->grid_size[1] = 5;
    light->shadow_size[0] = light->shadow_size[1] = 256;
    light->lum_size[0] = light->lum_size[1] = 128;
    set3(light->shadow_attenuation, 0.1f, 0.5f, 0.1f);
}

void Shade_light_copy(ShadeLight* dst, const ShadeLight* src)
{
    // After this both records hold the same owned pointers, so only one of them may be destroyed.
    if (dst != src)
        std::memcpy(static_cast<void*>(dst), src, sizeof *dst);
}

void Shade_light_destroy(ShadeLight* light)
{
    if (!light)
        return;
    Shade_light_grid_free(light->grid);
    Shade_proj_list_free(light->projection);
    Shade_sample_disc_free(light->disc);
    // Pointers are nulled after freeing so a second destroy finds nothing left to free.
    light->grid = nullptr;
    light->projection = nullptr;
    light->disc = nullptr;
    Shade_name_list_free(light->noshadow_surfaces);
    Shade_name_list_free(light->shadow_surfaces);
    light->noshadow_surfaces = light->shadow_surfaces = nullptr;
    Shade_texture_free(light->texture);
    light->texture = nullptr;
    buffer_files_free(light->shadow_files);
    buffer_files_free(light->lum_files);
    light->shadow_files = nullptr;
    light->lum_files = nullptr;
    std::free(light->name);
    light->name = nullptr;
}

void Shade_light_name_set(ShadeLight* light, const char* name)
{
    if (!name)
        return;
    // The copy is made before the old name is freed, so a failed copy keeps the old name and
    // passing light->name itself still works.
    char* copy = strdup(name);
    if (!copy)
        return;
    std::free(light->name);
    light->name = copy;
}

void Shade_light_color_set(ShadeLight* light, float r, float g, float b)
{
    set3(light->color, r, g, b);
}

void Shade_light_color2_set(ShadeLight* light, float r, float g, float b)
{
    set3(light->color2, r, g, b);
}

void Shade_light_direction_set(ShadeLight* light, float x, float y, float z)
{
    aim(light, x, y, z);
    light->flags |= SHADE_LIGHT_DIRECTIONAL;
}

void Shade_light_spot_direction_set(ShadeLight* light, float x, float y, float z)
{
    aim(light, x, y, z);
    light->flags |= SHADE_LIGHT_SPOT;
}

void Shade_light_position_set(ShadeLight* light, float x, float y, float z)
{
    set3(light->position, x, y, z);
    light->flags |= SHADE_LIGHT_POINT;
}

void Shade_light_spot_set(ShadeLight* light, float x, float y, float z)
{
    // position minus the point runs from the target toward the light, as toward requires, so the
    // position must be set first. Example: position (0, 10, 0) aimed at the origin gives toward
    // (0, 1, 0) and shine (0, -1, 0).
    aim(light, light->position[0] - x, light->position[1] - y, light->position[2] - z);
    light->flags |= SHADE_LIGHT_SPOT;
}

void Shade_light_angle_set(ShadeLight* light, float degrees)
{
    // Example: 30 degrees gives cone_angle 0.5236 and cone_cos 0.866.
    light->cone_angle = static_cast<float>(degrees * M_PI / 180.0);
    light->cone_cos = static_cast<float>(std::cos(light->cone_angle));
    light->flags |= SHADE_LIGHT_SPOT;
}

void Shade_light_attenuation_set(ShadeLight* light, float a, float b, float c)
{
    set3(light->attenuation, a, b, c);
}

void Shade_light_shadow_attenuation_set(ShadeLight* light, float a, float b, float c)
{
    set3(light->shadow_attenuation, a, b, c);
    light->flags |= SHADE_LIGHT_SHADOW_ATTEN;
}

void Shade_light_dim_set(ShadeLight* light, float d)
{
    // Stored as its complement: d = 0.3 keeps 0.7.
    light->shadow_dim = 1.0f - d;
}

void Shade_light_jitter_set(ShadeLight* light, float j)
{
    light->jitter = j;
}

void Shade_light_diffatten_set(ShadeLight* light, float v)
{
    light->diffuse_attenuation = v;
}

void Shade_light_grid_set(ShadeLight* light, int nx, int ny)
{
    light->grid_size[0] = nx;
    light->grid_size[1] = ny;
    light->grid_on = 1;
}

int Shade_light_texture_set(ShadeLight* light, ShadeTexture* texture)
{
    // The old texture is freed only when it differs, so setting the same one again keeps it; the
    // light owns the texture even when preparing it fails.
    if (light->texture != texture)
        Shade_texture_free(light->texture);
    light->texture = texture;
    return Shade_texture_prepare(texture);
}

int Shade_light_noshadow_surface_add(ShadeLight* light, const char* name)
{
    return Shade_name_list_put(&light->noshadow_surfaces, name);
}

int Shade_light_shadow_surface_add(ShadeLight* light, const char* name)
{
    return Shade_name_list_put(&light->shadow_surfaces, name);
}

int Shade_light_shadowbuffer_add(ShadeLight* light, const char* file)
{
    if (!light || !file)
        return 0;
    return buffer_file_add(&light->shadow_files, file, shadow_file_init);
}

int Shade_light_lumbuffer_add(ShadeLight* light, const char* file)
{
    if (!light || !file)
        return 0;
    return buffer_file_add(&light->lum_files, file, lum_file_init);
}
