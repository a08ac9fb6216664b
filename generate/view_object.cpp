/*
 * Builds the model view camera and the scene's light objects. Each constructor follows one
 * convention: when called with a null object it answers with its size when value is 0 and with its
 * allocation kind otherwise; when given an object it sets the class header, hooks and state.
 * Arguments travel as one-word parameter blocks, made by word_block and read back by take_word.
 * The view registers itself as SD_global->view, and SD_scene_lights adds a light model followed by
 * one light child for each shown light.
 */
#include "generate/view_object.h"

#include "generate/camera_glue.h"
#include "generate/rebuild.h"
#include "generate/state.h"
#include "model/light.h"
#include "model/node.h"
#include "report/report.h"
#include "runtime/class_build.h"
#include "runtime/gfx.h"
#include "runtime/memory.h"
#include "view/frame_redraw.h"
#include "view/sylv_window.h"

#include <cstdlib>
#include <cstring>

namespace {

VisualKameraObject* visual(cro_object* obj)
{
    return reinterpret_cast<VisualKameraObject*>(obj);
}

void visual_destroy(cro_object* obj)
{
    // The global is cleared only while it still points at this view, so destroying an older view
    // leaves a newer one registered.
    if (SD_global && SD_global->view == reinterpret_cast<GLKamera*>(obj))
        SD_global->view = nullptr;
    KameraDestroy(obj);
}

// Option bits of the model view: 1 with the manipulation and pivot hooks,
// then the bits every model view has.
constexpr int kViewOptions = 0x2 | 0x8 | 0x80 | 0x20 | 0x200;

template <typename T>
T take_word(void* param)
{
    T word{};
    ClassParamTake(&word, param);
    return word;
}

template <typename T>
void* word_block(T word)
{
    T* block = ClassParamNew<T>();
    *block = word;
    return block;
}

// ------------------------------------------------------------ lights

void light_destroy(cro_object* obj)
{
    auto* light = reinterpret_cast<SD_LightObject*>(obj);
    // This frees the entry copy made in SceneLight; nulling the pointer keeps a second destroy
    // from freeing it again.
    Mem_free(light->gl.replacing);
    light->gl.replacing = nullptr;
}

int light_size(cro_object*)
{
    return static_cast<int>(sizeof(MaterialEntry));
}

bool light_shown(const SD_Light& light)
{
    // A light is shown only when it is both in use and on.
    return light.in_use && light.on;
}

} // namespace

// ---------------------------------------------------------------- the view

void* SD_view_params_new(int param)
{
    return word_block(param);
}

const char* SD_view_environment_hook(int)
{
    return nullptr;
}

int SD_view_enable_hook()
{
    return 1;
}

void SD_view_overlay_hook() {}

void SD_view_exit_hook()
{
    // Quitting from the view ends the whole process.
    std::exit(0);
}

int VisualKamera(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(VisualKameraObject)) : CRO_ALLOC_HEAP;
    // When a parameter block is given, its word overrides value as the view's parameter.
    const int view_param = param ? take_word<int>(param) : value;
    obj->flags |= CRO_FLAG_KEEP;
    ClassHeaderSet(obj, value, parent, "Base|AG|GFX|CM|GLKamera|VisualKamera", VisualKamera,
                   CRO_KIND_GFX | CRO_KIND_CM, CameraExpand);
    obj->destroy = visual_destroy;
    obj->visit = KameraRealize;
    obj->size = GFX_size;
    GLKamera* view = &visual(obj)->view;
    KameraBaseInit(view);
    if (SD_global)
        SD_global->view = view;
    ViewSetMouseScheme(view, 2);
    ViewSetCaption(view, "Model View");
    const char* preset = SD_view_preset_name();
    // A null or empty preset name leaves the view's default video preset.
    if (preset && *preset)
        ViewSetVideoPreset(view, preset);
    view->default_distance = 30.0f;
    ViewSetQuitHook(view, SD_view_exit_hook);
    ViewSetKeyMode(view, 0);
    ViewSetOptionBits(view, 1);
    ViewSetManipulateHook(view, view_manipulate_hook);
    ViewSetPivotHook(view, view_pivot_hook);
    ViewSetOptionBits(view, kViewOptions);
    ViewSetEnvironmentHook(view, SD_view_environment_hook);
    ViewSetEnableHook(view, SD_view_enable_hook);
    ViewSetOverlayHook(view, SD_view_overlay_hook);
    ViewSetParentWidget(view, SD_view_parent_widget());
    visual(obj)->param = view_param;
    return 0;
}

// ---------------------------------------------------------------- lights

int SceneLightModel(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(SD_LightModelObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, "Base|GLLightModel|LightModel", SceneLightModel, CRO_KIND_GLLIGHTMODEL,
                   nullptr);
    auto* model = reinterpret_cast<SD_LightModelObject*>(obj);
    model->set = take_word<SD_LightSet*>(param);
    LightModelInit(obj);
    // The three model values are copied only when a light set was passed.
    for (int i = 0; model->set && i < 3; ++i)
        model->values[i] = model->set->model[i].value;
    return 0;
}

int SceneLight(cro_object* obj, int value, cro_object* parent, void* param)
{
    if (!obj)
        return value == 0 ? static_cast<int>(sizeof(SD_LightObject)) : CRO_ALLOC_ARENA;
    ClassHeaderSet(obj, value, parent, "Base|GLLight|Light", SceneLight, CRO_KIND_GLLIGHT, nullptr);
    obj->destroy = light_destroy;
    obj->size = light_size;
    auto* light = reinterpret_cast<SD_LightObject*>(obj);
    light->light = take_word<SD_Light*>(param);
    LightSetDefault(obj);
    // Without an SD_Light the object keeps its defaults, gets no entry copy, and does not mark
    // lights present.
    if (!light->light)
        return 0;
    auto* copy = static_cast<MaterialEntry*>(Mem_malloc(sizeof(MaterialEntry)));
    if (!copy) {
        Report_err("can't allocate %d bytes for parameter\n", static_cast<int>(sizeof(MaterialEntry)));
        // Failing to allocate the copy ends the program.
        cro_fatal(2);
    }
    *copy = light->light->entry;
    // A local light sits at its position; any other shines from that direction.
    copy->list[LIGHT_POSITION + 3] = light->light->local ? 1.0f : 0.0f;
    light->gl.replacing = copy;
    if (SD_global)
        SD_global->lightsPresent = 1;
    return 0;
}

void SD_scene_lights(cro_object* obj, SD_LightSet* set)
{
    // Lights are skipped when there is no set or the global state disables scene lights; with no
    // global state at all they are added.
    if (!set || (SD_global && !SD_global->sceneLights))
        return;
    bool any = false;
    for (const SD_Light& light : set->lights)
        any = any || light_shown(light);
    // When no light is shown, not even the light model is added.
    if (!any)
        return;
    SD_child_add(obj, SceneLightModel, word_block(set));
    for (SD_Light& light : set->lights)
        if (light_shown(light))
            SD_child_add(obj, SceneLight, word_block(&light));
}
