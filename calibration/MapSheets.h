// Map-sheet names ("godła") of the Polish coordinate systems: 2000 (zones 5-8), 1965 (zones 1-5) and the
// local systems of Warsaw, Gromnik and Szczecin. Coordinates in metres, X northing, Y easting.
#pragma once

#include <QString>

// A sheet: lower-left corner, height DX along X, width DY along Y, scale denominator (0: no sheet).
struct TMapSheet {
    double X = 0;
    double Y = 0;
    double DX = 0;
    double DY = 0;
    int Scale = 0;

    // Borders included.
    bool Contains(double px, double py) const { return px >= X && px <= X + DX && py >= Y && py <= Y + DY; }
};

// The sheet a name stands for, in any of the systems; Scale 0 when the name is no sheet name.
TMapSheet SheetNameToExtent(const QString& Name);

// The name of the sheet at that scale that holds the point (2000, 1965 and Gromnik systems), or empty.
QString PointToSheetName(double X, double Y, int Scale);

// The names of all sheets that the rectangle touches, joined with ","; empty when it has no area.
QString SheetNamesInRect(double X1, double Y1, double X2, double Y2, int Scale);
