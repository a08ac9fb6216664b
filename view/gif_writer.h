#pragma once
// GIF89a files of an image: every channel is cut to its upper four bits,
// the colours are collected in order of first appearance into one global
// table (at most 256; later colours take the nearest entry) and the pixels,
// top row first, are LZW-compressed with variable code sizes up to 12 bits.
//
// One writer runs at a time; its buffers live only while GifWriteImage
// runs. The gamma of the colour table is process-wide (1.0 at start).
#include <cstdint>
#include <cstdio>

struct Image;

// Writes image (bottom row first, as Image keeps it) to an open file; 1
// when written, 0 for a null file or image or when buffers can't be had.
int GifWriteImage(FILE* file, const Image* image);
void GifSetGamma(double gamma);
double GifGetGamma();
