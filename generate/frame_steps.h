#pragma once
// A frame of the modeller: three steps that the facade's work step runs in
// order (with its own animation work between them). SD_frame_update starts
// a rebuild (SD_graph_begin destroys the old graph), SD_frame_apply seeds
// the random generator, takes the quality factor and builds the new graph,
// SD_frame_draw post-processes it, draws it, times the frame and hands the
// state's view settings to the view. SD_frame_run runs the three in a row.
// The steps do real work only when the change flags ask for it: a frame
// without the rebuild or redraw flag leaves the graph as it is.
struct SD_Scene;

void SD_frame_update();
void SD_frame_apply();
void SD_frame_draw();
void SD_frame_run();
// The state's view settings to the view: lights, transparency mode, fit,
// display bits.
void SD_view_apply();
// One animation tick of behaviour mode: once the core has started, the
// current key sequence is prepared with its frame count ("interpolating
// error" when that fails).
void SD_anim_tick();
// Behaviour mode's private copy of the scene: 1 renews it, 2 installs it,
// 3 restores the saved selection.
void SD_behaviour_scene(int step);
