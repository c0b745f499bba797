// What the link's services record in the drawing cache, for the link's own libraries (no other library may
// include this header); the drawing parameters (cadlink/drawing/Parameters.cpp) define it. Every part of the state has one writing module with a write header of its own:
// the platform and the connection (CadConnectWrite.h, CadConnect.cpp and CadObjects.cpp), the settings
// (CadSettingsWrite.h, CadSettings.cpp), the facts found at connection (CadSetupWrite.h, CadSetup.cpp),
// the drawing cache (cadlink/drawing/DrawingCacheWrite.h, the drawing parameters) and the pick state
// (cadlink/input/PickWrite.h, the input routes).
#pragma once

#include "cadlink/CadLinkState.h"

// What the services record in the drawing cache: the drawing mode, and the symbology asked for, stored
// before it is sent (the drawing routines forget a value that reached no CAD).
void RecordDrawingMode(bool on);
// Forgets the cached drawing parameters (colour, weight, line style, level, text size, justification).
void ResetDrawParams();
void RecordCadLevel(const QString& name);
void RecordCadColor(int32_t color);
void RecordCadWeight(int32_t weight);
void RecordCadLineStyle(const QString& name);
