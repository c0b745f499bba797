/*
 * Picks a calibration method from the number of points, and tests a polynomial fit against the
 * Helmert fit of the same raster. CornerImages maps the raster's corners through both fits,
 * PlausibleCorners compares the two outlines, and FallbackCalMethod names the method to try next.
 * The pixel size functions stand apart from this and share no state with it.
 */
#include "calibration/CalMethodChoice.h"

#include "core/AppIniFile.h"
#include "core/vtDebug.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

constexpr double Pi = 3.141592653589793;

double Distance(double x1, double y1, double x2, double y2) { return std::hypot(x2 - x1, y2 - y1); }

} // namespace

TMethodChoice ChooseCalMethod(int count, double helmertAngle, double sourceRotation)
{
    if (count <= 1)
        return {cmOnlyMove, std::nullopt};
    if (count == 2) {
        // The cosine makes full turns irrelevant, and the limit allows about 0.08 degrees either
        // way. A Helmert angle of -90 with rotation 0 gives cos 0 = 1, so move and scale is
        // enough.
        if (std::cos((helmertAngle + 90) * Pi / 180 - sourceRotation) > 0.999999)
            return {cmOnlyMoveScale, std::nullopt};
        return {cmHelmert, false};
    }
    if (count == 3)
        return {cmHelmert, false};
    if (count <= 5)
        return {cmGeneralAffine, false};
    if (count <= 15)
        return {cmGeneralAffine, true};
    return {cmBisquared, true};
}

uint8_t FallbackCalMethod(uint8_t method)
{
    // Replaced first so that the shared decrement below lands on 3.
    if (method == cmBilinear)
        method = cmOnlyMoveScale;
    return method > cmOrthogonalAffine ? uint8_t(method - 1) : method;
}

TCornerImages CornerImages(double width, double height, double anisotropy, const THelmertFit& helmert,
                           const TPolynomialFit* polynomial)
{
    const std::array<double, 4> cx{0, 0, anisotropy * width, anisotropy * width};
    const std::array<double, 4> cy{0, height, height, 0};
    TCornerImages c;
    for (int k = 0; k < 4; ++k) {
        ApplyFit(helmert, cx[k], cy[k], c.HX[k], c.HY[k]);
        if (polynomial)
            ApplyFit(*polynomial, cx[k], cy[k], c.PX[k], c.PY[k]);
        else {
            // With both sets equal, PlausibleCorners finds a ratio of 1 and no offset.
            c.PX[k] = c.HX[k];
            c.PY[k] = c.HY[k];
        }
    }
    c.MinX = *std::min_element(c.HX.begin(), c.HX.end());
    c.MaxX = *std::max_element(c.HX.begin(), c.HX.end());
    c.MinY = *std::min_element(c.HY.begin(), c.HY.end());
    c.MaxY = *std::max_element(c.HY.begin(), c.HY.end());
    return c;
}

bool PlausibleCorners(const TCornerImages& c)
{
    const double p12 = Distance(c.PX[0], c.PY[0], c.PX[1], c.PY[1]);
    const double p14 = Distance(c.PX[0], c.PY[0], c.PX[3], c.PY[3]);
    const double h12 = Distance(c.HX[0], c.HY[0], c.HX[1], c.HY[1]);
    const double h14 = Distance(c.HX[0], c.HY[0], c.HX[3], c.HY[3]);
    const double h13 = Distance(c.HX[0], c.HY[0], c.HX[2], c.HY[2]);
    // A uniform change of scale cancels out. Helmert sides 100 and 200 against polynomial sides
    // 100 and 160 give 0.625 / 0.5 = 1.25, which is rejected.
    const double s = (p12 / p14) / (h12 / h14);
    // Written so that a ratio that is not a number fails.
    return s > 0.8 && s < 1.2 && Distance(c.HX[0], c.HY[0], c.PX[0], c.PY[0]) < 0.2 * h13;
}

double SnapPixelSize(double pixelSize)
{
    const double n = std::nearbyint(2.54 / pixelSize);
    // A pixel size of 5.08 or more rounds to n = 0 and a size of 0 gives infinity; neither yields
    // a usable candidate.
    if (!(n >= 1) || !std::isfinite(n))
        return pixelSize;
    const double candidate = 2.54 / n;
    // 0.00847 gives n = 300 and snaps to about 0.0084667; 1.0 gives n = 3 and 0.8467, which is too
    // far off, so it stays.
    return std::abs(candidate - pixelSize) < 0.02 * pixelSize ? candidate : pixelSize;
}

double ManagedPixelSize(double pixelSize)
{
    bool manage = false;
    try {
        manage = AppIniReadBool(QStringLiteral("Options"), QStringLiteral("ManageResolution"), true);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("ManageResolution not read: %1").arg(QString::fromUtf8(e.what())));
    }
    return manage ? SnapPixelSize(pixelSize) : pixelSize;
}
