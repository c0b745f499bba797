// The link's state as a test or a bench sets it up, and as the fake CAD keeps it, in place of the link.
#pragma once

#include "cadlink/CadLinkStateSetup.h"

inline CadLinkState& CadLinkSetup()
{
    return CadLinkStateForSetup();
}
