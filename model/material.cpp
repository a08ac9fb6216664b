/*
 * Keeps a primitive's colour material as a 30-float tagged list that is also viewed as ten points,
 * so the key sampler can blend several keys' lists. Init fills the defaults, and copy duplicates
 * the struct but re-points its view and drops any samples. Interpolate samples every key's list
 * into owned per-sample lists with colours and alpha clamped to 0..1; set_sample copies one of
 * them back into the entry and restores the tags and shininess. Binding puts a copy of the entry
 * in the display table, which make_current and set_alpha then prefer. Read and write move the four
 * colours and alpha through a keyword block.
 */
#include "model/material.h"

#include "model/key_sampling.h"
#include "model/keyword_block.h"
#include "runtime/decimal.h"
#include "runtime/memory.h"
#include "runtime/text_reader.h"

#include <climits>
#include <cstring>
#include <vector>

namespace {

// Builds the default entry: zeroed, named "Default", tags restored, ambient 0.1 and diffuse 0.5 in
// all three components, no emission or specular, shininess 120 and alpha 1.
MaterialEntry default_entry()
{
    MaterialEntry e;
    // Zeroing first leaves every byte not set below at 0, including the tail of the name.
    std::memset(&e, 0, sizeof(e));
    std::strcpy(e.name, "Default");
    Material_list_tags_set(e.list);
    for (int i = 0; i < 3; ++i) {
        e.list[MAT_EMISSION + i] = 0.0f;
        e.list[MAT_AMBIENT + i] = 0.1f;
        e.list[MAT_DIFFUSE + i] = 0.5f;
        e.list[MAT_SPECULAR + i] = 0.0f;
    }
    e.list[MAT_SHININESS] = 120.0f;
    e.list[MAT_ALPHA] = 1.0f;
    return e;
}

// Re-aims the props view at this material's own list. This is needed after any byte copy, because
// the copied header still points at the source's list.
void props_point(SD_Material* m)
{
    SD_tagged_list_view(&m->props, m->entry.list);
}

float clamp01(float v)
{
    if (v < 0.0f)
        return 0.0f;
    if (v > 1.0f)
        return 1.0f;
    return v;
}

void samples_release(SD_Material* m)
{
    if (m->samples)
        SD_pointlists_free(m->samples, m->sample_count);
    m->samples = nullptr;
    m->sample_count = 0;
}

} // namespace

// The count is fixed at SD_MATERIAL_POINTS, ten 3-float points covering 30 floats, and allocated
// stays 0, so the header only borrows list.
void SD_tagged_list_view(PointList* header, float* list)
{
    header->allocated = 0;
    header->count = SD_MATERIAL_POINTS;
    header->points = reinterpret_cast<V3*>(list);
}

void SD_material_init(SD_Material* material)
{
    if (!material)
        return;
    material->entry = default_entry();
    props_point(material);
    material->samples = nullptr;
    material->sample_count = 0;
    material->render = nullptr;
}

SD_Material* SD_material_new()
{
    // Calloc zeroes the block first, so samples and render start null even before init sets them.
    auto* m = static_cast<SD_Material*>(Mem_calloc(1, sizeof(SD_Material)));
    if (m)
        SD_material_init(m);
    return m;
}

int SD_material_free(SD_Material* material)
{
    if (!material)
        return 0;
    samples_release(material);
    Mem_free(material);
    return 1;
}

SD_Material* SD_material_copy(const SD_Material* material)
{
    if (!material)
        return nullptr;
    auto* m = static_cast<SD_Material*>(Mem_malloc(sizeof(SD_Material)));
    if (!m)
        return nullptr;
    // The byte copy also carries render and samples. The steps after it re-point props and clear
    // samples, so the copy keeps the source's render pointer but owns no samples.
    std::memcpy(m, material, sizeof(*m));
    props_point(m);
    m->samples = nullptr;
    m->sample_count = 0;
    return m;
}

void SD_material_bind(SD_Material* material, int on)
{
    if (!material)
        return;
    // Binding adds a fresh display-table copy of the entry, while unbinding only clears the
    // pointer.
    material->render = on ? Material_add(&material->entry) : nullptr;
}

void SD_material_make_current(SD_Material* material)
{
    if (!material)
        return;
    // Uses the bound display-table copy, and falls back to the material's own entry when unbound.
    Material_set(material->render ? material->render : &material->entry);
}

void SD_material_set_alpha(SD_Material* material, float alpha)
{
    if (!material)
        return;
    // While bound, the alpha goes into the display-table copy; the material's own entry changes
    // only when unbound.
    MaterialEntry* e = material->render ? material->render : &material->entry;
    e->list[MAT_ALPHA] = alpha;
}

float SD_material_alpha(const SD_Material* material)
{
    return material ? material->entry.list[MAT_ALPHA] : 0.0f;
}

int SD_material_interpolate(SD_Material* material, void* const* owners, const float* times, int offset,
                            int count, int n)
{
    // Refuses null inputs, zero keys, zero samples, and more samples than the int16_t sample_count
    // can hold.
    if (!material || !owners || !times || count <= 0 || n <= 0 || n > INT16_MAX)
        return 0;
    std::vector<PointList*> keys(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        // Each key's material pointer sits offset bytes into its owner. A single null key fails
        // the whole call before anything is sampled.
        SD_Material* km = *reinterpret_cast<SD_Material* const*>(static_cast<const char*>(owners[k]) + offset);
        if (!km)
            return 0;
        props_point(km); // a byte-copied key may still point at its source's list
        keys[size_t(k)] = &km->props;
    }
    PointList** made = SD_keys_sample_points(keys.data(), times, count, n, 0);
    if (!made)
        return 0;
    // Clamps colours and alpha in each sample to 0..1, so that 1.3 becomes 1.0 and -0.2 becomes 0.
    // Shininess and the tag floats are left as sampled.
    static const int kLimited[] = {MAT_EMISSION, MAT_AMBIENT, MAT_DIFFUSE, MAT_SPECULAR};
    for (int i = 0; i < n; ++i) {
        PointList* s = made[i];
        if (!s || !s->points)
            continue;
        float* f = reinterpret_cast<float*>(s->points);
        const int floats = s->count * 3;
        for (int base : kLimited)
            for (int c = 0; c < 3; ++c)
                if (base + c < floats)
                    f[base + c] = clamp01(f[base + c]);
        if (MAT_ALPHA < floats)
            f[MAT_ALPHA] = clamp01(f[MAT_ALPHA]);
    }
    // Old samples are freed only after the new ones exist, so a call that fails earlier leaves the
    // previous samples in place.
    samples_release(material);
    material->samples = made;
    material->sample_count = static_cast<int16_t>(n);
    return 1;
}

int SD_material_set_sample(SD_Material* material, int index)
{
    if (!material || !material->samples || material->sample_count <= 0)
        return 0;
    // Out-of-range indices are clamped: with 4 samples, index 9 uses sample 3 and index -2 uses
    // sample 0.
    if (index >= material->sample_count)
        index = material->sample_count - 1;
    if (index < 0)
        index = 0;
    const PointList* s = material->samples[index];
    if (s && s->points) {
        int floats = s->count * 3;
        // Never overwrites more than the 30-float list, however many points a sample holds.
        if (floats > MAT_LIST_SIZE)
            floats = MAT_LIST_SIZE;
        if (floats > 0)
            std::memcpy(material->entry.list, s->points, sizeof(float) * size_t(floats));
    }
    // The tags and shininess 120 are put back after the copy, so whatever the sampler produced in
    // those floats is discarded.
    Material_list_tags_set(material->entry.list);
    material->entry.list[MAT_SHININESS] = 120.0f;
    return 1;
}

// Handles one keyword line. The four colour keywords read three numbers at their place in the
// list, ALPHA reads one finite number, and any other keyword returns 0 and changes nothing.
int SD_material_read_item(SD_Material* material, const char* keyword)
{
    if (!material || !keyword)
        return 0;
    float* list = material->entry.list;
    int at;
    if (std::strcmp(keyword, "AMBIENT") == 0)
        at = MAT_AMBIENT;
    else if (std::strcmp(keyword, "DIFFUSE") == 0)
        at = MAT_DIFFUSE;
    else if (std::strcmp(keyword, "EMISSION") == 0)
        at = MAT_EMISSION;
    else if (std::strcmp(keyword, "SPECULAR") == 0)
        at = MAT_SPECULAR;
    else if (std::strcmp(keyword, "ALPHA") == 0) {
        Text_word_get();
        list[MAT_ALPHA] = Text_float_finite_get(list[MAT_ALPHA]);
        return 1;
    } else
        return 0;
    // Takes the keyword word from the input before its three values are read.
    Text_word_get();
    SD_keyword_read3(list + at);
    return 1;
}

SD_Material* SD_material_read()
{
    SD_Material* m = SD_material_new();
    if (!m)
        return nullptr;
    auto item = [](void* material, const char* keyword) {
        return SD_material_read_item(static_cast<SD_Material*>(material), keyword);
    };
    // If the block fails, the half-read material is freed and null is returned.
    if (!SD_keyword_block_read(item, m)) {
        SD_material_free(m);
        return nullptr;
    }
    return m;
}

int SD_material_write(const SD_Material* material, FILE* file, const char* block_name)
{
    if (!material || !file || !block_name)
        return 0;
    const float* l = material->entry.list;
    // Writes ambient, diffuse, specular and emission, then alpha. Shininess is not written; a
    // material read back gets it from the defaults set by SD_material_new.
    std::fprintf(file, "%s {\n", block_name);
    decimal_floats_write(file, "AMBIENT  ", &l[MAT_AMBIENT], 3);
    decimal_floats_write(file, "DIFFUSE  ", &l[MAT_DIFFUSE], 3);
    decimal_floats_write(file, "SPECULAR ", &l[MAT_SPECULAR], 3);
    decimal_floats_write(file, "EMISSION ", &l[MAT_EMISSION], 3);
    decimal_floats_write(file, "ALPHA ", &l[MAT_ALPHA], 1);
    std::fprintf(file, "}\n\n");
    return 1;
}

int SD_material_flags_all(int a, int b, int, int d)
{
    return (a && b && d) ? 1 : 0;
}
