// The frame a raster is cropped to: its corners A (lower left), B (upper left), C (upper right),
// D (lower right) in map coordinates (x northing, y easting) and the rotation that makes it
// axis-parallel on the raster. Pure geometry.
#pragma once

#include "mainwindow/raster/uConvexHull.h"

#include <array>
#include <span>

struct TCropFrame {
    TCadPoint A, B, C, D;
    double Rotation = 0; // radians, counter-clockwise; in (-pi/2, pi/2]
};

// A rectangle given by its lower-left and upper-right corners: rotation 0.
TCropFrame RectCropFrame(double xBL, double yBL, double xTR, double yTR);

// The frame of MinAreaRect's corners P0..P3 (base P0-P1, P2 above P0, P3 above P1, the polygon to the
// left of the base): the longer side runs along the raster's rows. The rotation is brought into
// (-pi/2, pi/2] (turning by pi swaps A, B with C, D), so that a frame is never read upside down.
TCropFrame FrameFromRect(const std::array<TCadPoint, 4>& P);

// The frame of a picked polygon: its convex hull, the hull's smallest enclosing rectangle, the corner
// choice. False when the points give no hull or a rectangle without area.
bool PolygonCropFrame(std::span<const double> xa, std::span<const double> ya, TCropFrame& frame);
