// What the batch language needs of the main window that concerns rasters and the calibration run.
// The raster record, the calibration run and the resampling are separate units; until they are part
// of the build these commands fail with a message that says so.
#include "mainwindow/ZevEdu.h"

#include "core/vtDebug.h"

#include <cstdio>

namespace {

void ReportMissing(const char* what)
{
    const QString text = QStringLiteral("Sheetsmith: %1 is not part of this build.").arg(QLatin1String(what));
    DebugLog(text);
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

} // namespace

bool TZevEdu::HasSourceRaster() const { return false; }
bool TZevEdu::SourceBitmapLoaded() const { return false; }
bool TZevEdu::HasDestinationRaster() const { return false; }
bool TZevEdu::DestinationBitmapLoaded() const { return false; }

bool TZevEdu::SourceImageGeometry(int&, WorldToPixelFn&) const
{
    return false;
}

bool TZevEdu::LoadSourceRaster(const QString&, double, double, double, double, bool)
{
    ReportMissing("loading a source raster (the raster record unit)");
    return false;
}

bool TZevEdu::PutCpRow(double, double, double, double)
{
    return false;
}

QString TZevEdu::Calibrate(int)
{
    ReportMissing("the calibration run");
    return QStringLiteral("Kalibracja nie jest dostępna w tej wersji programu");
}

void TZevEdu::AttachRaster(bool)
{
    ReportMissing("attaching rasters in a CAD (the CAD services)");
}

void TZevEdu::SaveWorldFile(bool)
{
    ReportMissing("writing world files (the raster record unit)");
}
