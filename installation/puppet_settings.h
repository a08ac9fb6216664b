#pragma once
// What the puppet's files share: the settings record they change and the
// once-per-run flags of the mesh adjustments.
#include "installation/puppet.h"

struct PuppetOnce {
    int type1;
    int type2;
};

PuppetSettings& puppet_settings_mutable();
PuppetOnce& puppet_once();
