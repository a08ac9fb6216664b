// The one program: the modeller, and batch conversion from the command line.
#include "devices/node_records.h"
#include "installation/subworld_hooks.h"

#include <clocale>
#include <cstdio>

int main(int argc, char** argv)
{
    // Every text format of the core writes numbers with a '.' decimal point.
    std::setlocale(LC_NUMERIC, "C");
    // Nodes own records of the device folder; they reach them through this.
    SD_node_records_install();
    // The mutation passes reach the installation's trackers through this.
    SD_subworld_hooks_install();

    std::printf("Sylvo - interactive modeller for plants and organic forms\n");
    if (argc > 1) {
        std::printf("Usage: %s [file.svr]\n", argv[0]);
        return 1;
    }
    return 0;
}
