#pragma once
// The "Transform", "Bounding_Volume" and "Primitive" blocks of a Struct in
// a model file. The Transform syntax also serves inside the other two.
#include <cstdio>

struct SD_Transform;
struct SD_BoundingVolume;
struct SD_Primitive;

// "keyword {", Scale, Rotation and Translation as triple lines, "}".
int model_write_transform(const SD_Transform* t, FILE* f, const char* keyword);
// Reads "{ ... }" into a new transform pair; null on failure.
SD_Transform* model_read_transform();

// Nothing is written for a volume without a shape (result 1).
int model_write_bvol(const SD_BoundingVolume* b, FILE* f, const char* keyword);
int model_read_bvol(SD_BoundingVolume* b);

int model_write_primitive(const SD_Primitive* p, FILE* f, const char* keyword);
// Reads "{ ... }" into a new primitive; null on failure.
SD_Primitive* model_read_primitive_block();
