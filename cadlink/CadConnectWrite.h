// Write access to the connection and its objects, for their writing module (CadConnect.cpp,
// CadObjects.cpp), and to the platform, for CadConnect.cpp alone, which decides it at connection and
// detection. Everyone else reads them through CadLink() and changes them through the named functions
// of CadConnect.h and CadObjects.h.
#pragma once

#include "cadlink/CadLinkState.h"

CadLinkConnection& WritableCadConnection();
CadLinkPlatform& WritableCadPlatform();
