// The LWO2 export of a generated scene of about a million points (one
// layer: the point list and its texture map filled in parallel), beside a
// plain buffered fwrite of the same number of bytes.
#include "bench/export_ratio.h"
#include "export/lwo_export.h"

int main(int argc, char** argv)
{
    // 1954 chains of 32 rings of 16 points: 1,000,448 points.
    return export_ratio::run(argc, argv, {"LWO2 export", "forest.lwo", ExportLWO_write, 1954, 32, 16});
}
