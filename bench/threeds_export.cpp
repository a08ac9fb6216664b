// The 3DS export of a generated scene of about a million triangles (one
// group, so it is written in parts), beside a plain buffered fwrite of the
// same number of bytes.
#include "bench/export_ratio.h"
#include "export/threeds_export.h"

int main(int argc, char** argv)
{
    // 1008 chains of 32 rings of 16 points: 999,936 triangles.
    return export_ratio::run(argc, argv, {"3DS export", "forest.3ds", Export3DS_write, 1008, 32, 16});
}
