// Write access to the link's state, for the link's own libraries (no other library may include this
// header). A part with a writing module of its own is read-only here and written through that
// module's write header: the platform and the connection (CadConnectWrite.h, CadConnect.cpp and
// CadObjects.cpp), the settings (CadSettingsWrite.h, CadSettings.cpp), the facts found at connection
// (CadSetupWrite.h, CadSetup.cpp) and the pick state (cadlink/input/PickWrite.h, the input routes).
#pragma once

#include "cadlink/CadLinkState.h"

struct CadLinkWritable {
    const CadLinkPlatform& platform;
    const CadLinkSettings& settings;
    const CadLinkConnection& connection;
    const CadLinkFacts& facts;
    CadDrawingCache& drawing;
    const CadPickState& pick;
};

CadLinkWritable& WritableCadLink();
