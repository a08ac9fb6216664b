#pragma once
// Texture entries of the texture cache on their way into OpenGL: upload
// (rescaled to powers of two) and binding with the coordinate generation
// that the texture mode word asks for. Needs a current OpenGL context.
struct TextureEntry;

// Binds e's texture, sets s and t generation by the mode word (sphere map,
// else object-linear, else off for no generation or the mesh's own
// coordinates; none of the bits leaves it as it was) and
// enables 2D texturing; NULL disables 2D texturing.
void GLBindTexture(TextureEntry* e);
// The entry last bound (NULL after GLBindTexture(NULL)).
TextureEntry* GLTextureBound();
// Uploads the cached image of e's name as RGBA bytes, rescaled to the next
// powers of two (the image keeps the rescaled plane). 0 when there are no
// pixels (e's pixels become NULL) or the rescaled plane can't be had.
int GLTextureUpload(TextureEntry* e);
int GLTextureBind(TextureEntry* e); // upload, then bind; 1
// Deletes e's OpenGL texture object, if it has one.
void GLTextureRelease(TextureEntry* e);
int GLTextureParamsDefault();       // alignment, repeat, linear, modulate; 1
