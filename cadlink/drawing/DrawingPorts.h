// The drawing port of each CAD family over the drawing routines of this folder, which the backend
// picks by CadType.
#pragma once

#include "cadlink/CadBackend.h"

namespace hookplane {

// What the drawing ports of the CAD families share: the routines of parameters, symbology, lines,
// texts and blocks.
class FamilyDrawing : public CadDrawingPort {
public:
    CAD_DRAWING_PORT_OVERRIDES
};

namespace ustn {
// The drawing port of MicroStation V7 and V8.
class Drawing final : public FamilyDrawing {};
} // namespace ustn

namespace acad {
// The drawing port of the AutoCAD and IntelliCAD families.
class Drawing final : public FamilyDrawing {};
} // namespace acad

namespace other {
// The drawing port of TurboCAD, CorelDRAW and DesignCAD.
class Drawing final : public FamilyDrawing {};
} // namespace other

} // namespace hookplane
