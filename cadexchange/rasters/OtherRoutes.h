// The attach and detach routes of TurboCAD, CorelDRAW and DesignCAD. Each opens the link for its
// call; an error the CAD raises ends the call (the caller guards it). Attach answers the CAD operation
// result and notes the new object's identity in the record; detach answers whether the raster is gone.
#pragma once

#include "cadlink/CadBackend.h"
#include "calibration/RasterRecord.h"

namespace family::other {

// Inserts a DXF file of the raster; 1 only when a new image ends the drawing's graphics (its id noted).
CadAttach TurboAttach(TRas& ras);
bool TurboDetach(TRas& ras);
// Imports the raster as an externally linked bitmap into its bounding box (no rotation).
CadAttach CorelAttach(TRas& ras);
bool CorelDetach(TRas& ras);
// Loads the raster by the BasicCAD macro, or with macros off as a drawing-file symbol (no rotation);
// 1 only when a new image entity ends the model space (its id noted).
CadAttach DesignAttach(TRas& ras);
bool DesignDetach(TRas& ras);

} // namespace family::other
