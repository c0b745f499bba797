/*
 * Converts between pixel and world coordinates of a placed raster, compares and copies placements,
 * and frees raster records. The conversions and the corners share one convention: x, y is the
 * lower-left corner, dimx runs along X with the rows, dimy along Y with the columns, and Rotation
 * turns both about that corner. SameGeoref also consults the CAD link, a single shared value that
 * SetRasCadLink replaces.
 */
#include "calibration/RasterRecord.h"

#include "calibration/RasCadLink.h"
#include "core/MyUtls.h"
#include "core/VtGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

TRasCadLink& Link()
{
    static TRasCadLink link;
    return link;
}

} // namespace

void SetRasCadLink(TRasCadLink link) { Link() = std::move(link); }

const TRasCadLink& RasCadLink() { return Link(); }

void PixelToWorld(const TRas& Ras, double Column, double Row, double& X, double& Y)
{
    const double c = std::cos(Ras.Rotation), s = std::sin(Ras.Rotation);
    const double px = Ras.dimy / Ras.Width, py = Ras.dimx / Ras.Height;
    // Rows count from the top but the corner is at the bottom, hence Height - Row: unrotated, with
    // Height 100 and dimx 50, row 20 lies 80 * 0.5 = 40 above x.
    X = Ras.x + Column * px * s + (Ras.Height - Row) * py * c;
    Y = Ras.y + Column * px * c - (Ras.Height - Row) * py * s;
}

void WorldToPixel(const TRas& Ras, double X, double Y, double& Column, double& Row)
{
    const double c = std::cos(Ras.Rotation), s = std::sin(Ras.Rotation);
    Column = ((Y - Ras.y) * c + (X - Ras.x) * s) * Ras.Width / Ras.dimy;
    Row = Ras.Height - ((X - Ras.x) * c - (Y - Ras.y) * s) * Ras.Height / Ras.dimx;
}

bool WorldToPixel(const TRas& Ras, double X, double Y, int& Column, int& Row)
{
    double c = 0, r = 0;
    WorldToPixel(Ras, X, Y, c, r);
    const std::optional<int> column = RoundToInt(c), row = RoundToInt(r);
    // Both outputs are written even on failure; a coordinate without an int value becomes 0 and
    // the answer is false.
    Column = column.value_or(0);
    Row = row.value_or(0);
    return column && row;
}

void RasterCorners(const TRas& Ras, std::array<double, 4>& Xs, std::array<double, 4>& Ys)
{
    const double c = std::cos(Ras.Rotation), s = std::sin(Ras.Rotation);
    Xs = {Ras.x, Ras.x + Ras.dimx * c, Ras.x + Ras.dimy * s + Ras.dimx * c, Ras.x + Ras.dimy * s};
    Ys = {Ras.y, Ras.y - Ras.dimx * s, Ras.y + Ras.dimy * c - Ras.dimx * s, Ras.y + Ras.dimy * c};
}

void RasterBounds(const TRas& Ras, double& MinX, double& MinY, double& MaxX, double& MaxY)
{
    std::array<double, 4> xs, ys;
    RasterCorners(Ras, xs, ys);
    MinX = *std::min_element(xs.begin(), xs.end());
    MaxX = *std::max_element(xs.begin(), xs.end());
    MinY = *std::min_element(ys.begin(), ys.end());
    MaxY = *std::max_element(ys.begin(), ys.end());
}

bool IsRotationSignificant(const TRas& Ras, double Tolerance)
{
    if (Ras.Rotation == 0)
        return false;
    if (Tolerance == 0)
        return true;
    // Turning moves the end of the longer side by about side times angle, in pixels: 5000 * 0.0001
    // is 0.5.
    return std::abs(std::max(Ras.Height, Ras.Width) * Ras.Rotation) > Tolerance;
}

bool SameGeoref(const TRas& A, const TRas& B)
{
    // Negated so that a NaN coordinate counts as different.
    if (!(std::abs(A.x - B.x) < 1e-6 && std::abs(A.y - B.y) < 1e-6))
        return false;
    if (A.Width != B.Width || A.Height != B.Height) {
        const auto& icad = RasCadLink().IcadPointObjectsConnected;
        if (!icad || !icad())
            return false;
    }
    // Extents differ by less than 0.1 of A's pixels (|d| / (dim / n) < 0.1).
    if (!(std::abs(A.dimx - B.dimx) * A.Height < 0.1 * std::abs(A.dimx)))
        return false;
    if (!(std::abs(A.dimy - B.dimy) * A.Width < 0.1 * std::abs(A.dimy)))
        return false;
    // Width plus Height is at least the longest distance inside the image, so an angle difference
    // times edge bounds the shift it causes in pixels.
    const double edge = double(A.Height) + A.Width;
    const auto angle = [](double a) { return NormalizeAngle(a, 2 * std::numbers::pi, true); };
    if (!(std::abs(angle(A.Rotation) - angle(B.Rotation)) * edge < 0.1))
        return false;
    return std::abs(angle(A.Afinity) - angle(B.Afinity)) * edge < 0.1;
}

void CopyGeoref(const TRas& Source, TRas& Dest)
{
    Dest.x = Source.x;
    Dest.y = Source.y;
    Dest.Width = Source.Width;
    Dest.Height = Source.Height;
    Dest.dimx = Source.dimx;
    Dest.dimy = Source.dimy;
    Dest.Rotation = Source.Rotation;
    Dest.Afinity = Source.Afinity;
}

void FreeRas(PRas& Ras)
{
    if (!Ras)
        return;
    Ras->Image0.reset();
    Ras->Image1.reset();
    delete Ras;
    Ras = nullptr;
}

void FreeRasList(QList<PRas>*& List)
{
    if (!List)
        return;
    // The list owns its records, so nothing else may free them; null entries are allowed, as
    // FreeRas ignores them.
    for (qsizetype i = List->size() - 1; i >= 0; --i)
        FreeRas((*List)[i]);
    delete List;
    List = nullptr;
}
