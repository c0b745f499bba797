// The whole of the link's state, writable, for the set-up of tests and benches
// (testdata/fakecad/CadLinkSetup.h); no library of the program includes it.
#pragma once

#include "cadlink/CadLinkState.h"

CadLinkState& CadLinkStateForSetup();
