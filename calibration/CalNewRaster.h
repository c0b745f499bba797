// The new raster of a calibration: the fit from new-raster pixels to source pixels that drives the
// resampling, and the row-width rules of its image.
#pragma once

#include "calibration/CalResample.h"

// Fits the new-pixel to source-pixel set (RasterX/Y: new column and row; MapX/Y: source column times
// `anisotropy` and source row) for the method and writes the fit members of `params`: centroids,
// coefficients (the Helmert of methods 0 and 1 as a linear polynomial, method 1 divided back to
// unstretched source columns), the points with their residuals and the Helmert angle of the mapping.
// False when a fit fails (too few points, coinciding or collinear points); `params` is then unchanged.
bool FitNewToSource(int method, double anisotropy, const TFitPointArray& points, int count, TResampleParams& params);
