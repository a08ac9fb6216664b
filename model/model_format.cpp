/*
 * Defines the format's shared read version, its switches and their setter.
 */
#include "model/model_format.h"

int model_read_version_number = 90;
int model_namelists_enabled = 1;
int model_extended_mutation = 0;

void model_set_extended_mutation(int on)
{
    model_extended_mutation = on ? 1 : 0;
}
