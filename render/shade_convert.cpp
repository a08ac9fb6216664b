#include "render/shade_convert.h"

int Shade_tree_lists_append(cro_object*, ShadeTriangleList*, ShadeVertexList*)
{
    return 1;
}
