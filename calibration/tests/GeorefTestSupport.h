// Shared pieces of the side-file tests: records, GDAL through the system Python, small rasters.
#pragma once

#include "calibration/RasterRecord.h"

#include "calibration/tests/ToolRun.h"
#include "platform/os/ProcessRunner.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace georeftest {

inline TRas Record(const QString& path, double x, double y, double dimx, double dimy, int width, int height,
                   double rotation = 0)
{
    TRas r;
    r.FilePath = path;
    r.x = x;
    r.y = y;
    r.dimx = dimx;
    r.dimy = dimy;
    r.Width = width;
    r.Height = height;
    r.Rotation = rotation;
    return r;
}

// Runs the system Python (which has GDAL and numpy) with a script; answers its standard output.
inline QByteArray RunPython(const QString& script) { return RunTool("/usr/bin/python3", {"-c", script}); }

inline bool HavePythonGdal()
{
    os::RunOptions options;
    options.stdoutFile = "/dev/null";
    options.stderrFile = "/dev/null";
    const os::RunResult run = os::RunProcess("/usr/bin/python3", {"-c", "from osgeo import gdal; import numpy"}, options);
    return run.Finished() && run.exitCode == 0;
}

// A TIFF of the given size and GDAL creation options, without georeference.
inline bool MakeTiff(const QString& path, int width, int height, int bands, const QString& options)
{
    const QString script = QString("from osgeo import gdal\nimport numpy as np\n"
                                   "d = gdal.GetDriverByName('GTiff').Create(%1, %2, %3, %4, gdal.GDT_Byte, %5)\n"
                                   "for b in range(%4):\n"
                                   "    d.GetRasterBand(b + 1).WriteArray(np.mod(np.indices((%3, %2)).sum(0) * 7, 256).astype(np.uint8))\n"
                                   "d = None\n")
                               .arg("'" + path + "'")
                               .arg(width)
                               .arg(height)
                               .arg(bands)
                               .arg(options);
    RunPython(script);
    return QFileInfo::exists(path);
}

} // namespace georeftest
