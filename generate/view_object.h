#pragma once
// The graph objects and per-object services that the rebuild and the node
// classes use beside the kind classes: the interactive view object
// VisualKamera, the light objects of a Camera node, the binding of
// materials, textures and texture frames to node objects after a rebuild,
// the primitive and bounding-volume transforms, the formula variables taken
// from the nearest node object, and the camera path of a key sequence.
//
// Life: VisualKamera is made once below the start object and lives for the
// run. Light and light-model objects live for one rebuild; a light object
// owns the copy of its scene light (freed by its destroy callback). Texture
// names formatted from a frame pattern are kept in a pool for the run, since
// objects only point at their names. The binding globals are reset at the
// start of every binding walk (SD_obj_bind_reset).
#include "runtime/object.h"
#include "view/gl_lights.h"
#include "view/view_record.h"

struct SD_Struct;
struct SD_LightSet;
struct SD_Light;
struct SD_Material;
struct SD_BoundingVolume;
struct SD_KeySequence;
struct MaterialEntry;

// ------------------------------------------------------------- the view

// The interactive model view: a GLKamera followed by the view parameter it
// was made with. Path "Base|AG|GFX|CM|GLKamera|VisualKamera", kind GFX | CM.
struct VisualKameraObject {
    GLKamera view;
    int param;
};
// Class function; the block is SD_view_params_new's (or none: the value is
// the parameter). Without an object: the size for value 0, else heap.
int VisualKamera(cro_object* obj, int value, cro_object* parent, void* param);
// One-word block holding the view parameter.
void* SD_view_params_new(int param);

// The hooks the view object installs.
const char* SD_view_environment_hook(int step); // no environment: null
int SD_view_enable_hook();              // 1
void SD_view_overlay_hook();            // nothing
void SD_view_exit_hook();               // ends the program with 0

// ------------------------------------------------------------- lights

// "Base|GLLight|Light" (kind GLLight): the light record, the owned copy of
// the scene light's body (the replacing record) and the scene light.
struct SD_LightObject {
    GLLightObject gl;
    SD_Light* light;
};
// "Base|GLLightModel|LightModel" (kind GLLightModel): the light-model
// record, the three values that end the light set and the set.
struct SD_LightModelObject {
    GLLightObject gl;
    float values[3];
    SD_LightSet* set;
};
int SceneLight(cro_object* obj, int value, cro_object* parent, void* param);      // block: SD_Light*
int SceneLightModel(cro_object* obj, int value, cro_object* parent, void* param); // block: SD_LightSet*
// With scene lights switched on and a light both defined and on: one
// light-model child, then one light child per such light in set order.
void SD_scene_lights(cro_object* obj, SD_LightSet* set);

// ------------------------------------------------------------- binding

// Binds the node's texture, texture frame and colour to a node object. The
// result tells the walk which replacement words the children inherit: 1
// when the object takes its material from above (the inherited second word
// is kept in the object), 0 when it uses the material handed down.
int SD_obj_highlight(cro_object* obj, SD_Struct* node, const char* first, const char* second,
                     MaterialEntry* material);
// Clears the binding globals and the transparency- and textures-present
// flags of the state.
void SD_obj_bind_reset();
// The material's display material (its entry in the display table when it
// has one) as the object's; alpha below 1 marks transparency present. Null
// clears it.
void SD_obj_set_material(cro_object* obj, SD_Material* material);
void SD_obj_set_display_material(cro_object* obj, MaterialEntry* material);
// The file name a frame pattern gives for frame n: the pattern's one
// integer conversion replaced; null (after one message a walk) when the
// name would not fit a file name. The name lives for the run.
const char* SD_texture_frame_name(const char* pattern, long n);

// ------------------------------------------------------------- transforms

// Multiplies a non-identity primitive (texture) transform into the object
// after its matrix; 0 when one of its scales is below 1e-9, else 1.
int SD_obj_apply_texture_transform(cro_object* obj, SD_Struct* node);
void SD_obj_bv_transform(cro_object* obj, SD_BoundingVolume* volume);

// ------------------------------------------------------------- queries

// From the parent up, the first node object sets the formula variables
// iter (its iteration value) and rec (its depth).
void SD_obj_frame_globals(cro_object* obj);
// From the object itself up: the iteration value of the first node object,
// or the age word of an object flagged SD_OBJ_AGE; 1 when there is none.
int SD_obj_ancestor_value(cro_object* obj);

// ------------------------------------------------------------- camera path

// In the current GL context: the path of the first key's camera over its
// samples (with the state's path switch) and its view lines (with the
// view-line switch), then a wire cube at every key's camera, green for the
// key whose model is current, red for the others.
void SD_camera_path_draw(SD_KeySequence* sequence);
