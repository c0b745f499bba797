// The walk over a map sheet's grid of crosses in the fast calibration: which cross the user is asked
// to click next, where the view is centred, and the line drawn from each click to the cross's design
// position. One engine for every CAD; the CAD is reached through a port. Points are (east, north) in
// drawing units.
#pragma once

#include <QString>

// The nearest multiple of the step (halves upwards), for negative values as well.
double RoundToStep(double value, double step);

struct TGridWalkSetup {
    double stepX = 100;    // column spacing (easting)
    double stepY = 100;    // row spacing (northing)
    int rows = 5;          // the last row index without detection
    int cols = 8;          // the last column index without detection
    bool calcorgin = true; // the design origin from the first clicks, else (xa, ya)
    double xa = 0;         // design easting of cross (0, 0)
    double ya = 0;         // design northing
    double StX = 100;      // start of the column vector on the raster as placed
    // Automatic detection: crosses are offered while they lie on the raster (its box in the drawing,
    // its image size in pixels).
    bool autoDetect = false;
    double boxMinE = 0, boxMinN = 0, boxMaxE = 0, boxMaxN = 0;
    int imageWidth = 0, imageHeight = 0;
};

// The start values of a run: the spacing, counts and origin from the window, and the column vector
// from the source raster's extent along the easting (stepX without a source raster).
TGridWalkSetup GridWalkStart(double stepX, double stepY, int rowCount, int colCount, bool calcorgin, double originNorth,
                             double originEast, bool haveRaster, double rasterExtentEast);

class TGridWalkPort {
public:
    virtual ~TGridWalkPort() = default;
    // The user asked to break the walk.
    virtual bool Broken() = 0;
    // Centres the view on the predicted position of the next cross.
    virtual void Centre(double east, double north) = 0;
    // Asks for the cross (col, row), counted from 0, whose design position is (designEast,
    // designNorth); false when the user gave no point.
    virtual bool Ask(int col, int row, double designEast, double designNorth, double& east, double& north) = 0;
    virtual void Draw(double east1, double north1, double east2, double north2) = 0;
    // The position on the source raster's image in whole pixels (column, row from the top); false
    // when it cannot be computed, which ends the detection for the run.
    virtual bool ToPixels(double east, double north, int& column, int& row) = 0;
};

struct TGridWalkResult {
    bool broken = false; // the port's break ended the walk
    int prompts = 0;
    int lines = 0;
};

// With detection the columns and rows walked either way stop at this many steps of the grid, so that
// an estimate of the spacing that is reversed or zero cannot walk on for ever.
int GridWalkBound(const TGridWalkSetup& setup);

TGridWalkResult RunGridWalk(const TGridWalkSetup& setup, TGridWalkPort& port);

// The prompt for cross (col, row): the click text, then the column and row words with their numbers
// counted from 1.
QString GridCrossPrompt(const QString& clickText, const QString& columnWord, const QString& rowWord, int col,
                        int row);
