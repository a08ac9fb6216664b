/*
 * Keeps the process-wide OpenGL light state and turns light records into OpenGL light calls. A
 * record reaches GL in two steps: it is stored, borrowed, in a slot, and then the slot is applied.
 * GL_light_apply walks the record's tagged list into glLightfv calls, and GL_light_model_apply
 * reads two fixed words of a model record. After LightApply or GLLightsDefault applies a light,
 * its list is copied into a per-light mirror, which LightFromGL and GLLightMirror read back.
 * GLLightsOff and GLLightsDefault clear or refill all eight GL lights and their mirrors together.
 */
#include "view/gl_lights.h"

#include "runtime/gl_material.h"
#include "runtime/gl_texture.h"
#include "runtime/light_model.h"

#include <GL/gl.h>

#include <cstring>

namespace {

// A slot holds its record by pointer only, and apply reads the list each time, so changes made to
// a slotted record show up at the next apply.
struct Slot {
    int16_t kind;
    MaterialEntry* record;
};

// Slot n + 1 carries GL light n.
constexpr int kSlots = GL_LIGHT_SLOTS + 1;
Slot g_light_slots[kSlots];
Slot g_model_slots[kSlots];

// Mirror n holds a copy of the list GL light n last received through LightApply or
// GLLightsDefault.
struct Mirror {
    float list[MAT_LIST_SIZE];
    bool valid;
};
// GLLightsOff and GLLightsDefault clear valid when they disable a light; GL_light_apply disabling
// a light leaves its mirror as it was.
Mirror g_mirror[GL_LIGHT_SLOTS];

// The three lights of every view without lights of its own.
MaterialEntry* default_light(int n)
{
    // Built once, on the first call; n is not checked, so callers must pass 0, 1 or 2.
    static MaterialEntry lights[3];
    static bool made = false;
    if (!made) {
        for (int i = 0; i < 3; ++i) {
            std::strcpy(lights[i].name, "Default");
            lights[i].number = i;
            LightModelPreset(&lights[i]);
        }
        made = true;
    }
    return &lights[n];
}

void mirror_set(int n, const float* list)
{
    // The whole list of MAT_LIST_SIZE floats is copied, including the terminator and any words
    // after it.
    std::memcpy(g_mirror[n].list, list, sizeof g_mirror[n].list);
    g_mirror[n].valid = true;
}

} // namespace

MaterialEntry* LightRecordOf(cro_object* obj)
{
    auto* light = reinterpret_cast<GLLightObject*>(obj);
    return light->replacing ? light->replacing : &light->record;
}

void LightSetDefault(cro_object* obj)
{
    auto* light = reinterpret_cast<GLLightObject*>(obj);
    light->replacing = nullptr;
    MaterialEntry& r = light->record;
    // Zeroing first means the trailing 0 of the list below and every word after it are 0, so
    // GL_light_apply's walk ends right after the position entry.
    std::memset(&r, 0, sizeof r);
    std::strcpy(r.name, "Default");
    r.number = 1;
    // Four entries: grey 0.7 diffuse, black ambient, spot direction (0, 0, -1) and position (0, 0,
    // 1, 0), which is a directional light along +z.
    const float list[] = {LIGHT_TAG_DIFFUSE, 0.7f, 0.7f, 0.7f, LIGHT_TAG_AMBIENT, 0, 0, 0, LIGHT_TAG_SPOT, 0, 0, -1,
                          LIGHT_TAG_POSITION, 0, 0, 1, 0, 0};
    std::memcpy(r.list, list, sizeof list);
}

int LightFromGL(MaterialEntry* light)
{
    // Numbers outside 0..7 have no mirror: the list is kept and 1 is returned. In range, 0 means
    // no valid mirror and the list is left untouched.
    const int n = light->number;
    if (n >= 0 && n < GL_LIGHT_SLOTS) {
        if (!g_mirror[n].valid)
            return 0;
        std::memcpy(light->list, g_mirror[n].list, sizeof light->list);
    }
    return 1;
}

void LightModelInit(cro_object* obj)
{
    auto* model = reinterpret_cast<GLLightObject*>(obj);
    // Word 6 (after tag 204) is 1 and word 8 (after tag 201) is 0; GL_light_model_apply reads
    // those two positions directly, not by tag.
    const float list[] = {202.0f, 1.0f, 0.0f, 203.0f, 0.0f, 204.0f, 1.0f, 201.0f, 0.0f};
    std::memcpy(model->record.list, list, sizeof list);
    // Words 9 to 19 keep whatever the record already held.
    model->record.list[20] = 0;
    model->replacing = nullptr;
}

void GL_light_slot_set(int slot, int kind, MaterialEntry* record)
{
    // Out-of-range slots are ignored without notice, and kind is narrowed to 16 bits.
    if (slot < 0 || slot >= kSlots)
        return;
    g_light_slots[slot] = {static_cast<int16_t>(kind), record};
}

void GL_light_model_slot_set(int slot, int kind, MaterialEntry* record)
{
    if (slot < 0 || slot >= kSlots)
        return;
    g_model_slots[slot] = {static_cast<int16_t>(kind), record};
}

void GL_light_apply(int gl_light, int slot)
{
    const GLenum id = static_cast<GLenum>(GL_LIGHT0 + gl_light);
    // Slot 0, an out-of-range slot or an empty slot turns the GL light off instead of leaving its
    // last settings.
    if (slot <= 0 || slot >= kSlots || !g_light_slots[slot].record) {
        glDisable(id);
        return;
    }
    const float* l = g_light_slots[slot].record->list;
    // The walk stops at a 0 word, at the list end or at an unknown tag. Traced on
    // LightSetDefault's list: diffuse at word 0, ambient at 4, spot at 8, position at 12 (taking
    // five words), then the 0 at word 17 ends it.
    for (int i = 0; i < MAT_LIST_SIZE && l[i] != 0;) {
        const int tag = static_cast<int>(l[i]);
        // Position is tested before the four-word bound because it needs five words: the tag plus
        // x, y, z and w.
        if (tag == LIGHT_TAG_POSITION && i + 4 < MAT_LIST_SIZE) {
            glLightfv(id, GL_POSITION, l + i + 1);
            i += 5;
            continue;
        }
        if (i + 3 >= MAT_LIST_SIZE)
            break;
        // Colour entries get alpha 1; the spot direction is passed as the three list words
        // themselves.
        const GLfloat rgba[4] = {l[i + 1], l[i + 2], l[i + 3], 1.0f};
        if (tag == LIGHT_TAG_DIFFUSE)
            glLightfv(id, GL_DIFFUSE, rgba);
        else if (tag == LIGHT_TAG_AMBIENT)
            glLightfv(id, GL_AMBIENT, rgba);
        else if (tag == LIGHT_TAG_SPOT)
            glLightfv(id, GL_SPOT_DIRECTION, l + i + 1);
        else
            break;
        i += 4;
    }
    // The light is enabled even when the walk stopped on an unknown tag; parameters not set here
    // keep the values GL already had.
    glEnable(id);
}

void GL_light_model_apply(int slot)
{
    // A bad or empty model slot turns off all GL lighting, not just one light.
    if (slot <= 0 || slot >= kSlots || !g_model_slots[slot].record) {
        glDisable(GL_LIGHTING);
        return;
    }
    const float* l = g_model_slots[slot].record->list;
    glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, l[LIGHT_MODEL_TWO_SIDED]);
    glLightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, l[LIGHT_MODEL_LOCAL_VIEWER]);
}

void LightApply(MaterialEntry* light)
{
    const int n = light->number;
    if (n < 0 || n >= GL_LIGHT_SLOTS)
        return;
    // Light n goes to slot n + 1, then to GL, and only then into the mirror.
    GL_light_slot_set(n + 1, GL_LIGHT_KIND_RECORD, light);
    GL_light_apply(n, n + 1);
    mirror_set(n, light->list);
}

void LightModelApply(MaterialEntry* model)
{
    // All lights are turned off and their mirrors invalidated first, so lights applied before a
    // model change are off afterwards.
    GLLightsOff();
    GL_light_model_slot_set(1, GL_LIGHT_KIND_RECORD, model);
    GL_light_model_apply(1);
}

void GLLightsOff()
{
    for (int n = 0; n < GL_LIGHT_SLOTS; ++n) {
        glDisable(static_cast<GLenum>(GL_LIGHT0 + n));
        g_mirror[n].valid = false;
    }
    // Slots are not cleared, so their records stay borrowed; GLBindTexture is handed null as well.
    GLBindTexture(nullptr);
}

void GLLightsDefault()
{
    for (int n = 0; n < 3; ++n) {
        // The three defaults are slotted at n + 2 and applied to GL lights 0 to 2.
        GL_light_slot_set(n + 2, GL_LIGHT_KIND_DEFAULT, default_light(n));
        GL_light_apply(n, n + 2);
        mirror_set(n, default_light(n)->list);
    }
    // GL lights 3 to 7 are turned off and their mirrors marked invalid.
    for (int n = 3; n < GL_LIGHT_SLOTS; ++n) {
        glDisable(static_cast<GLenum>(GL_LIGHT0 + n));
        g_mirror[n].valid = false;
    }
    GLBindTexture(nullptr);
}

const float* GLLightMirror(int n)
{
    if (n < 0 || n >= GL_LIGHT_SLOTS || !g_mirror[n].valid)
        return nullptr;
    // The pointer is into the static mirror, so a later apply of the same light changes what it
    // shows.
    return g_mirror[n].list;
}

MaterialEntry* GLUseMaterialCurrent()
{
    MaterialEntry* m = Material_current();
    // Material_current's result is passed on even when it is null.
    GLUseMaterial(m);
    return m;
}
