// The automatic choice of the calibration method, the plausibility test of a polynomial fit with its
// fallback to simpler methods, and the pixel size of the new raster.
#pragma once

#include "calibration/CalFits.h"

#include <array>
#include <cstdint>
#include <optional>

struct TMethodChoice {
    uint8_t Method = cmOnlyMove;
    std::optional<bool> Hausbrandt; // the new state of the Hausbrandt box; empty: left as it is
};

// The method for `count` points. helmertAngle (degrees) is that of the project-to-raster Helmert fit
// (needed from two points on), sourceRotation (radians) that of the source raster: two points whose
// direction agrees with the raster's rotation only move and scale it.
TMethodChoice ChooseCalMethod(int count, double helmertAngle, double sourceRotation);

// The next simpler method after an implausible fit: 8 -> 7 -> 3 -> 2 -> 1 (1 is always plausible).
uint8_t FallbackCalMethod(uint8_t method);

// Images of the source raster's corners C1 (0, 0), C2 (0, H), C3 (F W, H), C4 (F W, 0) under the
// Helmert fit (H1..H4) and, for the polynomial methods, under the polynomial (P1..P4; otherwise the
// Helmert images), and the axis-parallel box of H1..H4.
struct TCornerImages {
    std::array<double, 4> HX{}, HY{}, PX{}, PY{};
    double MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
};
TCornerImages CornerImages(double width, double height, double anisotropy, const THelmertFit& helmert,
                           const TPolynomialFit* polynomial);

// Whether the polynomial keeps the shape of the Helmert image of the raster: the ratio of its sides
// within 20 % of the Helmert one's and its first corner within a fifth of the Helmert diagonal.
bool PlausibleCorners(const TCornerImages& corners);

// The pixel size snapped to 2.54 / N (N whole, halves to even) when it lies within 2 % of it.
double SnapPixelSize(double pixelSize);
// SnapPixelSize when the setting "ManageResolution" of section "Options" is on (default on; a
// setting that cannot be read counts as off), else the pixel size unchanged.
double ManagedPixelSize(double pixelSize);
