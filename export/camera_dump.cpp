/*
 * Prints one numbered text block per camera: the eye, view and foot vectors that KameraDerive puts
 * in a frame, then the focal length and a blank line.
 */
#include "export/camera_dump.h"

#include "export/text_line.h"
#include "generate/export_camera.h"

namespace {

void line3(FILE* f, const char* label, const float* v)
{
    TextLine t;
    t.str(label).g(v[0], 5).str(" ").g(v[1], 5).str(" ").g(v[2], 5).str("\n");
    t.write(f);
}

} // namespace

void KameraWriteDump(FILE* f, cro_object* camera, int* counter)
{
    const Kamera* k = KameraGet(camera);
    // Without Kamera data nothing is written and the counter stays as it is.
    if (!k)
        return;
    KameraFrame frame;
    KameraDerive(camera, &frame);
    TextLine t;
    t.str("kamera #").d(++*counter).str("\n");
    t.write(f);
    line3(f, "eyepoint  ", frame.eye);
    line3(f, "view_vector  ", frame.view);
    line3(f, "foot_vector  ", frame.foot);
    t.str("brennweite   ").g(k->focal, 5).str("\n\n");
    t.write(f);
}
