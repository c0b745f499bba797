// Write access to the link's state, for the link's own libraries.
#pragma once

#include "cadlink/CadLinkState.h"

CadLinkState& WritableCadLink();
