// Write access to the link's state, for the link's own libraries (no other library may include this
// header). A part with a writing module of its own is read-only here and written through that
// module's write header: the platform and the connection (CadConnectWrite.h, CadConnect.cpp and
// CadObjects.cpp), the settings (CadSettingsWrite.h, CadSettings.cpp), the facts found at connection
// (CadSetupWrite.h, CadSetup.cpp), the drawing cache (cadlink/drawing/DrawingCacheWrite.h, the drawing
// parameters) and the pick state (cadlink/input/PickWrite.h, the input routes).
#pragma once

#include "cadlink/CadLinkState.h"

struct CadLinkWritable {
    const CadLinkPlatform& platform;
    const CadLinkSettings& settings;
    const CadLinkConnection& connection;
    const CadLinkFacts& facts;
    const CadDrawingCache& drawing;
    const CadPickState& pick;
};

CadLinkWritable& WritableCadLink();

// What the services record in the drawing cache: the drawing mode, and the symbology asked for, stored
// before it is sent (the drawing routines forget a value that reached no CAD).
void RecordDrawingMode(bool on);
void RecordCadLevel(const QString& name);
void RecordCadColor(int32_t color);
void RecordCadWeight(int32_t weight);
void RecordCadLineStyle(const QString& name);
