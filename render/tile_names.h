#pragma once
// File names of the tiles of a tiled output: the tile number k (1 to n
// squared, the top row first) goes before a ".ppm" extension (keeping ".gz"
// or ".Z" after it), else after the whole name: scene.3.ppm, scene.3.ppm.gz,
// scene.rgb.3, out.5. Names are Mem_malloc'd strings the caller frees with
// Mem_free; an array of names ends with a null entry and is freed with
// TileFileNamesFree.
struct GLKamera;

char* TileFileName(const GLKamera* view, int column, int row, int n, const char* name);
char** TileFileNames(const GLKamera* view, int columns, int rows, const char* name);
void TileFileNamesFree(const GLKamera* view, char** names);
