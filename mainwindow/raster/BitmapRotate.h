// Turning bitmaps: exact quarter turns for every pixel format, and a rotation by any angle.
#pragma once

#include "core/Bitmap.h"

// Turns the bitmap a quarter clockwise (right) or counter-clockwise (left) into one new bitmap of the same
// format: every pixel kept, the palette kept, the horizontal and vertical resolution exchanged. False (and
// the bitmap unchanged) when it is null or the new bitmap cannot be made.
bool RotateBitmapRight90(Bitmap& bitmap);
bool RotateBitmapLeft90(Bitmap& bitmap);

// Rotates by the angle in degrees (clockwise on the screen). Multiples of 90 are exact turns; any other
// angle goes through RotateBitmapByAngle and the bitmap takes the result's size.
bool RotateBitmapDegrees(Bitmap& bitmap, double degrees);

// The image rotated by the angle in radians into a new bitmap of the same format, nearest pixel, the
// uncovered area black. The new size spans the rounded rotated corners.
Bitmap RotateBitmapByAngle(const Bitmap& source, double radians);
