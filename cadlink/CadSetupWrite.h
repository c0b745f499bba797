// Write access to the facts found at connection, for their one writer: the platforms' set-up
// (CadSetup.cpp). Everyone else reads them through CadLink().facts.
#pragma once

#include "cadlink/CadLinkState.h"

CadLinkFacts& WritableCadFacts();
