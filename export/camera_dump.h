#pragma once
// The dump block of an exporter camera (camera flag KAMERA_DUMP): the
// derived eye, view and foot directions and the focal length, numbered by
// the writer's own counter. The camera passes of the writers skip such
// cameras, so no export prints it; it is kept for looking at a camera.
#include <cstdio>

struct cro_object;

// "kamera #<n>" with *counter raised by one first, then the four lines.
void KameraWriteDump(FILE* f, cro_object* camera, int* counter);
