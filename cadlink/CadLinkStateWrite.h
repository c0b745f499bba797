// What the link's services record in the link's state, for the link's own libraries (no other library may
// include this header). Every part of the state has one writing module with a write header of its own:
// the platform and the connection (CadConnectWrite.h, CadConnect.cpp and CadObjects.cpp), the settings
// (CadSettingsWrite.h, CadSettings.cpp), the facts found at connection (CadSetupWrite.h, CadSetup.cpp),
// the drawing cache (cadlink/drawing/DrawingCacheWrite.h, the drawing parameters) and the pick state
// (cadlink/input/PickWrite.h, the input routes).
#pragma once

#include "cadlink/CadLinkState.h"

// What the services record in the drawing cache: the drawing mode, and the symbology asked for, stored
// before it is sent (the drawing routines forget a value that reached no CAD).
void RecordDrawingMode(bool on);
void RecordCadLevel(const QString& name);
void RecordCadColor(int32_t color);
void RecordCadWeight(int32_t weight);
void RecordCadLineStyle(const QString& name);
