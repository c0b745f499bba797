// The nodes of a coordinate grid: the range snapped to whole steps, the count checked before anything is
// drawn, each node found by its row and column index, and the two numberings of the drawing paths.
#pragma once

#include <cstdint>

// The most nodes (or map sheets) one grid may have.
inline constexpr int64_t kGridNodeLimit = 1000000;

struct TGridRequest {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0; // X northing, Y easting
    double step = 0;
    bool round = true; // snap the range outwards to whole steps
};

enum class TGridRefusal {
    None,
    Step,    // the step is not a positive finite number
    Range,   // a corner is not finite
    TooMany, // more than kGridNodeLimit nodes
};

struct TGridNodes {
    double step = 0;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0; // the range after snapping
    int64_t rows = 0; // nodes along X (rows of constant X)
    int64_t cols = 0; // nodes along Y within a row

    int64_t Count() const { return rows * cols; }
    double X(int64_t row) const { return xmin + double(row) * step; }
    double Y(int64_t col) const { return ymin + double(col) * step; }
    // The single drawing calls number 1, 2, 3, ... across rows without gaps.
    int64_t Number(int64_t row, int64_t col) const { return row * cols + col + 1; }
    // The generated macros and the export count once more at each row end, so a row's first node
    // carries the number after the next (a 3 x 3 grid: 1, 2, 3, 5, 6, 7, 9, 10, 11).
    int64_t MacroNumber(int64_t row, int64_t col) const { return row * (cols + 1) + col + 1; }
};

struct TGridPlan {
    TGridRefusal refusal = TGridRefusal::None;
    int64_t count = 0; // the nodes the range would have (saturated), also when refused as too many
    TGridNodes nodes;
};

TGridPlan PlanGrid(const TGridRequest& request);

// Nodes from lo to hi at the step (0 when hi < lo); saturates far above kGridNodeLimit.
int64_t GridNodeCount(double lo, double hi, double step);
