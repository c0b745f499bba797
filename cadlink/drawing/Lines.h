// Lines, rectangles, undo groups and the return to the CAD's default command. Points come in the
// system's axes (x north, y east); the CAD gets (y, x, z).
#pragma once

#include "platform/os/Variant.h"

#include <QString>

namespace hookplane {

// A point of a command or keyin, "X,Y,Z" with the decimals; a negative value that rounds to zero keeps its
// minus sign.
QString CommandPoint(double X, double Y, double Z, int decimals);

// The texts, with CAD coordinates (X = easting).
QString UstnLineKeyin(double X1, double Y1, double Z1, double X2, double Y2, double Z2);
QString AcadLineCommand(double X1, double Y1, double Z1, double X2, double Y2, double Z2);
QString UstnRectKeyin(double X1, double Y1, double X2, double Y2);
QString AcadRectCommand(double X1, double Y1, double X2, double Y2);

// DesignCAD draws with SilentMode on; it goes off again on every path.
class DesignCadSilence {
public:
    DesignCadSilence();
    ~DesignCadSilence();
    DesignCadSilence(const DesignCadSilence&) = delete;
    DesignCadSilence& operator=(const DesignCadSilence&) = delete;
};
// One point for DesignCAD's next drawing command, as (X, Y) or (X, Y, Z).
void DesignCadCommandPoint(const Variant& points, double X, double Y, double Z);

int StartDefaultCommand(bool cancel);

} // namespace hookplane
