// The one program: the modeller, and batch conversion from the command line.
#include "app/program.h"

int main(int argc, char** argv)
{
    return programMain(argc, argv);
}
