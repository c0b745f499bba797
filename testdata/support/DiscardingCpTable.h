// A control-point table that keeps nothing, over a raster of 1000 x 1000 pixels whose rows run down from
// northing 1000: for reading points files where only the reader's work counts (fuzzing, benchmarks).
#pragma once

#include "cadexchange/CpPointsReader.h"

namespace testsupport {

class DiscardingCpTable : public TCpTableSink {
public:
    bool PutCpRow(double, double, double, double) override { return true; }
    void PutCpTextRow(const QString&, int, int, double, double) override {}
    void RasterPixel(double north, double east, double& column, double& row) const override
    {
        column = east;
        row = 1000 - north;
    }
    int ImageWidth() const override { return 1000; }
    int ImageHeight() const override { return 1000; }
};

} // namespace testsupport
