// The extents of a newly loaded raster from the requested placement and the image's pixel counts.
#pragma once

struct TRasterExtents {
    double dimx = 0; // along the raster's up axis (northing)
    double dimy = 0; // along its right axis (easting)
};

// width and height are the requested extents along the easting and the northing, either of which may
// be 0 (it then follows from the other through the image's proportions). squarePixels reduces the
// larger pixel size to the smaller. A positive pixelSize gives both extents from the pixel counts; a
// negative one is -(scale * 0.0254), divided by the file's horizontal resolution (dots per inch, 300
// when the file has none).
TRasterExtents RasterExtents(double width, double height, double pixelSize, bool squarePixels,
                             int imageWidth, int imageHeight, double xdpi);
