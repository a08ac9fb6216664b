#pragma once
// The puppet display: one puppet (and an optional second one) shown in a
// view through a figure camera, posed by the physical puppet's channels or
// by the subworld's controllers, and edited by hand: the camera's callbacks
// select joints by navigating or by clicking near them, turn the selected
// joint by dragging, and put every joint back at rest.
//
// One display per program, made by puppet_init and emptied by
// puppet_display_clear (the puppets, the panel and the camera are freed
// then). Without puppet_init there is no puppet: the frame step returns at
// once and model nodes keep their transforms. Everything runs on the main
// thread.
#include <cstdint>

struct FIG_Node;
struct GLKamera;
struct SD_Filter;
struct SD_Struct;

// Creates the camera (once), the puppets and the white panel, connects to
// the physical puppet (puppet_channels.h) and, with the sound option,
// starts the state exchange. 1; 0 after "Can't connect to puppet !!!" or
// "Can't initialize sound !!!" (the display is emptied again then).
int puppet_init(GLKamera* view, int a, int b);
void puppet_display_clear();

FIG_Node* puppet_display_puppet();
FIG_Node* puppet_display_second_puppet();
FIG_Node* puppet_display_camera();
FIG_Node* puppet_display_panel();
// The figure the editing callbacks act on, or null.
FIG_Node* puppet_display_selected();
// 1 when the next frame recomputes the puppet fully.
int puppet_display_redraw_pending();

// The camera once, with its view and the editing callbacks below.
FIG_Node* SD_puppet_camera_create(GLKamera* view);
void SD_puppet_redraw();
void SD_puppet_select(FIG_Node* node);
// On: the puppet root selected, the camera's hooks applied to its view and
// the view's quit callback set; off: nothing selected.
void puppet_open_view(int on);

// Editing callbacks of the puppet camera.
// 0 the parent, 2 the first child, 1 the previous, 3 the next sibling
// (wrapping); anything else, or nothing there, changes nothing.
void SD_puppet_navigate(int direction);
// The joint whose projected world position lies nearest to (x, y), within
// 0.3; the first walked among those within 0.001 of each other.
void SD_puppet_pick(float x, float y, const float* matrix);
// Turns the selected joint, and the joints of length 0 that follow it as
// first children, by the rotation seen through the camera.
void SD_puppet_drag(float* rotation, int code);
// The selected node's world position; 0, 0, 0 without a selection.
void SD_puppet_query(float* out3);
// Every joint of the puppet back to its initial value.
void* SD_puppet_reset();

// Adds to the joint's value the angle by which the rotation, seen through
// view in the frame of the joint's transform ancestor, turns about the
// joint's axis; nothing when the measured row has no length.
void FIG_joint_drag_rotate(FIG_Node* joint, float* rotation, const float* view);

// Every JOINT of the subtree takes the scaled reading of the channel of
// its id; a joint whose channel has no reading (-1) keeps its value.
void puppet_apply_channels(FIG_Node* node);
// One frame of the display: channels or controllers pose the puppet, the
// state exchange publishes, the matrices follow. Nothing without a puppet.
void SD_puppet_frame_run();
// The unit number on channel 57 selects the unit; a pending unit starts.
void puppet_scene_switch();
void puppet_set_geom_value(int value, const char* name);

// Drawing into the current GL context (the view's overlay). The puppet,
// textured with the puppet-texture option and culled; with the gesture-grid
// option the active gestures are reset and the current subworld's figure is
// returned, else null. Nothing without a puppet.
FIG_Node* puppet_draw();
// The sequence's figure posed at frame (int)(frames * t) and drawn.
void puppet_draw_keyseq(FIG_Node* seq, float t);
void puppet_draw_panel();
// The second puppet (else the puppet) scaled by 1.18 about the origin.
void puppet_draw_shadow();
void puppet_sound_stop();
// Sets bit 0 of the current view's flags.
void SD_view_mark(SD_Struct* node);

// 1 for the trigger ids the puppet's devices take over (':' to 'D', 'k',
// 'n', 'E' to 'L', 'w' to 'z', '`' to 'g'); 0 otherwise and for null.
int puppet_device_id_claimed(const SD_Filter* entry);
// Applies a puppet device to a node's transform: matrices for ':'..'D',
// 'k' and 'n', x and y rotation for 'E'..'L' and 'w'..'z', z rotation for
// '`'..'g'; only with a puppet and that device. The claim (1 or 0); 0 for
// a null node or entry.
int SD_node_apply_device(SD_Struct* node, const SD_Filter* entry);
