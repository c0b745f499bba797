// Write access to the link's settings, for their one writer (CadSettings.cpp); everyone else reads
// them through CadLink().settings and changes them through CadSettings.h.
#pragma once

#include "cadlink/CadLinkState.h"

CadLinkSettings& WritableCadSettings();
