// Write access to the drawing cache, for its one writer: the drawing parameters (Parameters.cpp). The
// rest of the drawing routines record what they changed through Parameters.h, and the link's services
// through CadLinkStateWrite.h; everyone reads it through CadLink().drawing.
#pragma once

#include "cadlink/CadLinkState.h"

CadDrawingCache& WritableDrawingCache();
