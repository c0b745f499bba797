/*
 * Fills in a missing extent, evens out the pixel sizes if asked, then lets a nonzero pixel size
 * override both extents.
 */
#include "mainwindow/RasterPlacement.h"

TRasterExtents RasterExtents(double width, double height, double pixelSize, bool squarePixels,
                             int imageWidth, int imageHeight, double xdpi)
{
    if (imageWidth > 0 && imageHeight > 0) {
        const double w = imageWidth, h = imageHeight;
        if (width == 0)
            width = height / h * w;
        if (height == 0)
            height = width / w * h;
        if (squarePixels) {
            // For 200 by 100 units on 100 by 100 pixels, 2 exceeds 1, so width drops to 100.
            if (width / w > height / h)
                width = w * height / h;
            if (height / h > width / w)
                height = h * width / w;
        }
    }
    TRasterExtents e{height, width};
    // For example, -30 at 300 dpi becomes 0.1.
    if (pixelSize < 0)
        pixelSize = -pixelSize / (xdpi > 0 ? xdpi : 300.0);
    if (pixelSize > 0) {
        e.dimx = imageHeight * pixelSize;
        e.dimy = imageWidth * pixelSize;
    }
    return e;
}
