#pragma once
// The definition blocks of the scene language (render/shade_reader.h):
// surfaces, lights, the camera with its focus, fog and the background.
//
// A surface or light is built in a record of its own and joins the scene's
// lists only when its whole definition has been read, so a definition that
// fails leaves the lists as they were. Block readers answer 1 when the
// block ended (at its end word, the end of the input or a word it does not
// know) and 0 when it failed; command functions answer SHADE_COMMAND_*.
struct ShadeSurface;
struct ShadeLight;

// ---- the definitions (their command word read) ----
// "surface" name ["pass" n ...] block: a new named surface; "Default" and
// "foreground" are replaced, another name defined twice for the same
// passes keeps the first definition.
int Shade_surface_define_read();
// "light" (default_light 0) or "deflight" (1): [name] colour [intensity]
// ["ambient"] block.
int Shade_light_define_read(int default_light);

// ---- blocks ----
int Shade_surface_block_read(ShadeSurface* surface); // "endsurface", "endsurf"
int Shade_surface_command(ShadeSurface* surface, const char* word);
int Shade_light_block_read(ShadeLight* light); // "endlight"
int Shade_light_command(ShadeLight* light, const char* word);
int Shade_camera_block_read(); // "endcamera"
int Shade_camera_command(const char* word);
// The focus words after "focus", up to the first other word (no end word).
int Shade_camera_dof_command(const char* word);
int Shade_fog_block_read(); // "endfog"
int Shade_fog_command(const char* word);
int Shade_background_block_read(); // "endbackground"; only environment words
