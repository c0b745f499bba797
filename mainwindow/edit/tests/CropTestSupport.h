// What the crop and straightening tests share on the window and on its stand-in: rasters whose pixels
// tell their place, a raster's placement in its record and in the fake CAD's drawing, and GDAL's
// corners of a world-filed raster.
#pragma once

#include "calibration/RasterRecord.h"
#include "core/VTimgcvt.h"
#include "mainwindow/edit/RasterEditor.h"
#include "mainwindow/edit/tests/RasterEditTestSupport.h"
#include "mainwindow/raster/RegionEffect.h"
#include "testdata/fakecad/FakeCad.h"
#include "testdata/support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <utility>

namespace croptest {

// A raster file of 40 x 30 pixels, each pixel its own value, in the drawing one unit a pixel with its
// lower-left corner at northing x, easting y. With a block size, blocks of that many pixels share
// their value.
inline QString PatternRaster(FakeCad& fake, const QString& path, int bits, double x, double y, double rotation, int block)
{
    Bitmap b(40, 30, bits);
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 40; ++c) {
            const int bc = c / block * block, br = r / block * block;
            b.SetPixel(c, r, bits == 1 ? uint32_t((bc / 2 + br / 3) % 2) : bits == 8 ? uint32_t((bc * 6 + br) % 250) : uint32_t(bc * 0x050301 + br * 0x20));
        }
    return edittest::DrawnRaster(fake, path, b, x, y, rotation);
}

using edittest::Pixels;

// The crop of the source menu's command flow for one record: load, undo copy, Crop2, keep or drop.
inline int CropRect(TRasterEditorHost& host, TRasterEditor& editor, PRas& ras, double x0, double y0, double x1, double y1)
{
    EXPECT_TRUE(host.LoadRasterForEditing(ras));
    TRasterEditor::TUndoCopy copy = editor.EditUndoSave(*ras);
    const int result = editor.Crop2(ras, true, x0, y0, x1, y1, {}, {});
    if (result == edit::Done)
        TRasterEditor::TakeUndoCopy(*ras, copy);
    else
        TRasterEditor::DropUndoCopy(copy);
    return result;
}

struct Placement {
    double x, y, dimx, dimy, rotation;
    int width, height;
};

inline Placement PlacementOf(const TRas& r) { return {r.x, r.y, r.dimx, r.dimy, r.Rotation, r.Width, r.Height}; }

inline void ExpectPlace(FakeCad& fake, const TRas& r, const Placement& p)
{
    EXPECT_NEAR(r.x, p.x, 1e-9);
    EXPECT_NEAR(r.y, p.y, 1e-9);
    EXPECT_NEAR(r.dimx, p.dimx, 1e-9);
    EXPECT_NEAR(r.dimy, p.dimy, 1e-9);
    EXPECT_NEAR(r.Rotation, p.rotation, 1e-12);
    EXPECT_EQ(r.Width, p.width);
    EXPECT_EQ(r.Height, p.height);
    const FakeCad::Raster* d = fake.RasterOfRecord(const_cast<PRas>(&r));
    ASSERT_TRUE(d) << "attached in the drawing";
    EXPECT_NEAR(d->x, p.x, 1e-9);
    EXPECT_NEAR(d->y, p.y, 1e-9);
    EXPECT_NEAR(d->dimx, p.dimx, 1e-9);
    EXPECT_NEAR(d->Rotation, p.rotation, 1e-12);
}

constexpr int kBlock = 5;

// Within a pixel of an edge of a block of kBlock pixels, or of the raster (of `size` pixels).
inline bool NearBlockEdge(double position, int size)
{
    if (position < 1 || position > size - 1)
        return true;
    const double inBlock = std::fmod(position, kBlock);
    return inBlock < 1 || inBlock > kBlock - 1;
}

inline QByteArray RunGdal(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(testsupport::FindTool(program), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// GDAL's corners of a world-filed raster, as (northing, easting): lower left, upper left, upper right,
// lower right.
inline std::array<std::pair<double, double>, 4> GdalCorners(const QString& path)
{
    const QJsonObject info = QJsonDocument::fromJson(RunGdal(QStringLiteral("gdalinfo"), {QStringLiteral("-json"), path})).object();
    const QJsonArray gt = info[QStringLiteral("geoTransform")].toArray();
    const QJsonArray size = info[QStringLiteral("size")].toArray();
    const double w = size[0].toDouble(), h = size[1].toDouble();
    std::array<std::pair<double, double>, 4> out{};
    const double grid[4][2] = {{0, h}, {0, 0}, {w, 0}, {w, h}};
    for (int i = 0; i < 4; ++i)
        out[size_t(i)] = {gt[3].toDouble() + grid[i][0] * gt[4].toDouble() + grid[i][1] * gt[5].toDouble(),
                          gt[0].toDouble() + grid[i][0] * gt[1].toDouble() + grid[i][1] * gt[2].toDouble()};
    return out;
}

inline void ExpectCornersOf(const TRas& ras, const QString& gdalFile, double tolerance)
{
    std::array<double, 4> xs{}, ys{};
    RasterCorners(ras, xs, ys);
    const auto gdal = GdalCorners(gdalFile);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(gdal[i].first, xs[i], tolerance) << "corner " << i;
        EXPECT_NEAR(gdal[i].second, ys[i], tolerance) << "corner " << i;
    }
}

} // namespace croptest
