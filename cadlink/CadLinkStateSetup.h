// The whole of the link's state, writable: for the set-up of tests and benches
// (testdata/fakecad/CadLinkSetup.h) and for the one file of a part's writing module that defines its
// write access; no other file of the program includes it.
#pragma once

#include "cadlink/CadLinkState.h"

CadLinkState& CadLinkStateForSetup();
