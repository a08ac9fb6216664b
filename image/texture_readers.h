#pragma once
// Texture images read through the GUI toolkit (BMP, PNG and the fallback of
// every failed load) and through the image library (every other format).
// Both size the image with Image_size_set and fill it bottom row first.
struct Image;

// 1 on success; 0 after "Could not load image file '%s'." (a message box
// titled "Bad Texture" while a GUI is showing, else the error stream).
int loadTextureQt(Image* image, const char* path);
// The channel count (1 grey, 3 colour, 4 with alpha), or 0 when the image
// library cannot read the file. Only raster formats are read: the file's
// bytes are handed over with an explicit decoder, so no name can select a
// coder or run a command.
int loadTextureMagick(Image* image, const char* path);
// 1 when the image library can read the file.
int checkImageReadable(const char* path);
