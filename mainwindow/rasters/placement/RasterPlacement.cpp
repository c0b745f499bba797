/*
 * Turns what the placement dialog holds into the extents of a raster in the drawing.
 * PlacementFromChoice reduces the choice to a corner, extents and a pixel size, and RasterExtents
 * later joins these with the pixel counts and resolution of the image. PlacementProblem judges the
 * same choice but is not called by the other two, so a caller has to ask it first. The functions
 * share no state; they agree through GivesHeight, GivesWidth and the sign of the pixel size.
 */
#include "mainwindow/rasters/placement/RasterPlacement.h"

TRasterExtents RasterExtents(double width, double height, double pixelSize, bool squarePixels,
                             int imageWidth, int imageHeight, double xdpi)
{
    if (imageWidth > 0 && imageHeight > 0) {
        const double w = imageWidth, h = imageHeight;
        // A missing extent follows from the other one: height 100 on 2000 x 1000 pixels gives 100
        // / 1000 * 2000 = 200. With both at 0, both stay 0.
        if (width == 0)
            width = height / h * w;
        if (height == 0)
            height = width / w * h;
        if (squarePixels) {
            // Width 300 and height 100 on 2000 x 1000 pixels give pixels of 0.15 by 0.1, so the
            // width shrinks to 2000 * 100 / 1000 = 200.
            if (width / w > height / h)
                width = w * height / h;
            if (height / h > width / w)
                height = h * width / w;
        }
    }
    // The order is swapped on purpose: dimx runs along the northing and takes the height.
    TRasterExtents e{height, width};
    if (pixelSize < 0)
        pixelSize = -pixelSize / (xdpi > 0 ? xdpi : 300.0);
    // A pixel size replaces both extents worked out above.
    if (pixelSize > 0) {
        e.dimx = imageHeight * pixelSize;
        e.dimy = imageWidth * pixelSize;
    }
    return e;
}

#include "core/_Funkcje.h"

namespace {

bool GivesHeight(int item) { return item == 0 || item == 2; }
bool GivesWidth(int item) { return item == 1 || item == 3; }
bool UsesCorner(TPlacementMethod m)
{
    return m == TPlacementMethod::TypedCoordinates || m == TPlacementMethod::SelectedElements;
}

} // namespace

TPlacement PlacementFromChoice(const TPlacementChoice& c)
{
    TPlacement p;
    if (c.method == TPlacementMethod::Georeference) {
        p.useGeoref = true;
        return p;
    }
    p.x = c.xBottom;
    p.y = c.yLeft;
    p.height = GivesHeight(c.dimItem) ? c.height : 0;
    p.width = GivesWidth(c.dimItem) ? c.width : 0;
    if (c.dimItem == 4) {
        const double scale = TextToFloat(c.scaleText);
        const double dpi = TextToFloat(c.dpiText);
        // Scale 500 without a usable resolution gives -12.7; RasterExtents then divides 12.7 by
        // the file's 250 dpi and gets 0.0508 per pixel.
        p.pixelSize = dpi > 0 ? scale * 0.0254 / dpi : -(scale * 0.0254);
    }
    p.pickRectangle = c.method == TPlacementMethod::PickedRectangle;
    return p;
}

QString PlacementProblem(const TPlacementChoice& c)
{
    bool ok = false;
    const int wholeScale = c.scaleText.trimmed().toInt(&ok);
    // Tested before the method, so it holds for every way of placing. Only text that reads as a
    // whole number is judged here; "abc" passes and is refused further down only when item 4 needs
    // it.
    if (ok && wholeScale <= 0)
        return QStringLiteral("scale");
    if (!UsesCorner(c.method))
        return {};
    // Written as !(x > 0) so that a NaN is refused as well.
    if ((GivesHeight(c.dimItem) && !(c.height > 0)) || (GivesWidth(c.dimItem) && !(c.width > 0)))
        return QStringLiteral("extent");
    if (c.dimItem == 4) {
        double dpi = 0, scale = 0;
        // Text that is no number, such as "default", is accepted, because the resolution then
        // comes from the file.
        if (TextToFiniteFloat(c.dpiText, dpi) && !(dpi > 0))
            return QStringLiteral("resolution");
        if (!TextToFiniteFloat(c.scaleText, scale) || !(scale > 0))
            return QStringLiteral("scale");
    }
    return {};
}
