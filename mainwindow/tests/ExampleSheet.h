// The example scan's map sheet (examples/make_example_scan.py): a map point's pixel on the scan and
// back, and the affine fit of a control-point table's rows, to compare a calibration with.
#pragma once

#include "core/VtGridModel.h"
#include "core/_Funkcje.h"

#include <cmath>
#include <numbers>

namespace examplesheet {

constexpr double N0 = 5501000, E0 = 6500000, ScaleE = 1.1, ScaleN = 1.08, OriginCol = 30, OriginRow = 450;
inline const double Turn = 1.5 * std::numbers::pi / 180;

inline void ToPixel(double north, double east, double& col, double& row)
{
    const double u = (east - E0) * ScaleE, v = (north - N0) * ScaleN;
    col = OriginCol + u * std::cos(Turn) - v * std::sin(Turn);
    row = OriginRow - (u * std::sin(Turn) + v * std::cos(Turn));
}

inline void ToMap(double col, double row, double& north, double& east)
{
    const double du = col - OriginCol, dv = OriginRow - row;
    const double u = du * std::cos(Turn) + dv * std::sin(Turn), v = -du * std::sin(Turn) + dv * std::cos(Turn);
    north = N0 + v / ScaleN;
    east = E0 + u / ScaleE;
}

// The affine fit of the table's rows (pixel column and row to northing and easting) at a pixel.
struct Affine {
    double n[3]{}, e[3]{};
    void At(double c, double r, double& north, double& east) const
    {
        north = n[0] + n[1] * c + n[2] * r;
        east = e[0] + e[1] * c + e[2] * r;
    }
};

inline Affine FitTable(const TVtGridModel& grid)
{
    double a[3][3]{}, bn[3]{}, be[3]{};
    for (int r = 1; r < grid.RowCount(); ++r) {
        if (grid.Cells(2, r).isEmpty())
            continue;
        const double x[3] = {1, TextToFloat(grid.Cells(2, r)), TextToFloat(grid.Cells(3, r))};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                a[i][j] += x[i] * x[j];
            bn[i] += x[i] * TextToFloat(grid.Cells(4, r));
            be[i] += x[i] * TextToFloat(grid.Cells(5, r));
        }
    }
    // Gauss-Jordan on both right-hand sides.
    Affine f;
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            if (k == i)
                continue;
            const double m = a[k][i] / a[i][i];
            for (int j = 0; j < 3; ++j)
                a[k][j] -= m * a[i][j];
            bn[k] -= m * bn[i];
            be[k] -= m * be[i];
        }
    }
    for (int i = 0; i < 3; ++i)
        f.n[i] = bn[i] / a[i][i], f.e[i] = be[i] / a[i][i];
    return f;
}

} // namespace examplesheet
