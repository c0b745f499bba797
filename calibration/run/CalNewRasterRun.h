// The second half of a calibration that makes a new raster: its record and image, the fit from
// new-raster pixels to source pixels, the resampling behind the progress window, the choice of the file,
// the saving, and the hand-over as the destination raster.
#pragma once

#include "calibration/CalNewRaster.h"
#include "platform/ui/DialogService.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <array>
#include <vector>

// What the run needs of the main window, the CAD and the calibration page. The calibration run
// provides it; tests provide a double.
class TNewRasterServices {
public:
    virtual ~TNewRasterServices() = default;
    virtual QList<PRas>& RasterList() = 0; // the main window's list (RasLst)
    // Lets the record go everywhere (the list and its view, the source and destination) and frees it;
    // the reference becomes null.
    virtual void ReleaseRaster(PRas& Ras) = 0;
    virtual void DetachRaster(PRas Ras) = 0;
    // Answers whether the drawing holds the raster afterwards.
    virtual bool AttachRaster(PRas Ras) = 0;
    virtual void SetDstRas(PRas Ras) = 0;
    virtual void UpdateRasterList() = 0;
    virtual void UnloadRasterResources(PRas Ras) = 0;
    virtual void UnloadAllRasterResources() = 0;
    // The source label shows "(brak)" and the source buttons are disabled.
    virtual void ShowNoSource() = 0;
    // The save dialog (without saving): the chosen name and file options; empty when cancelled.
    virtual QString ChooseSaveName(const Bitmap& image, const QString& proposed, TIMG_FILE_INFO& info) = 0;
    // Writes the calibration report, and copies it beside the raster when the options ask for it.
    virtual void WriteReport(PRas Ras) = 0;
    virtual int CadType() = 0;
    // What needs a person before the run can go on (a question, or why the chosen file was not
    // saved before another is chosen): shows the text and answers the modal result.
    virtual int Ask(const QString& text, ui::MsgDlgType type, ui::MsgDlgButtons buttons) = 0;
};

class TCalProgress;

// One control point of the run: its raster (source pixel) and project positions.
struct TNewRasterPoint {
    double RasterX = 0, RasterY = 0, ProjectX = 0, ProjectY = 0;
};

struct TNewRasterRun {
    TNewRasterRun(PRas& source, PRas& destination, QString& outputPath, QString& lastOutputPath)
        : SourceRaster(source), DestinationRaster(destination), OutputPath(outputPath), LastOutputPath(lastOutputPath)
    {
    }
    // Rasters and paths of the calibration state; the run updates them.
    PRas& SourceRaster;
    PRas& DestinationRaster;
    QString& OutputPath;
    QString& LastOutputPath;
    // Options and flags of the run.
    bool BatchMode = false;
    bool SendToCad = true;
    bool autoinvras = true;
    bool UseDefaultImageSetup = true;
    bool OverwriteSource = false; // "Zastąp raster źródłowy" of the settings window
    // Whether the destination keeps the new image in memory. A run that leaves it to its file and names a
    // TIFF that the band writer makes (TTiffBandWriter) writes it band by band as it resamples, without a
    // full-size image. Either way a TIFF named before the resampling is written while it runs.
    bool KeepNewImage = true;
    // The new raster: rotation (radians), pixel size and the images of the source's corners
    // (P1..P4, H1..H4); the fit: method, its flags and the control points.
    double Rotation = 0;
    double PixelSize = 0;
    std::array<QPointF, 8> CornerImages{};
    int CalMethod = 0;
    bool UseHausbrandt = false;
    bool Plausible = true;
    bool EnableFastC = true;
    double AnisotropyFactor = 1;
    std::vector<TNewRasterPoint> Points;
};

enum class TNewRasterStatus {
    Saved,     // the destination raster is made (for "#nul" without a file)
    Cancelled, // the resampling was cancelled, or the user chose not to save
    Failed,    // the source's file is untouched and no destination is made
};

struct TNewRasterResult {
    TNewRasterStatus Status = TNewRasterStatus::Failed;
    // Why it failed, translated, for the caller to show once; empty when there is nothing to tell.
    QString Message;
};

// Builds, resamples (behind the caller's progress window) and saves the new raster and hands it over
// as the destination. Shows nothing itself; questions go through TNewRasterServices::Ask.
TNewRasterResult MakeNewRaster(TNewRasterRun& run, TNewRasterServices& services, TCalProgress& progress);

// Instead of a new raster, a plain Helmert result with the optimal rotation moves, scales and turns the
// source raster in the drawing, after the question "msg14a". Saved when moved, Cancelled on No.
TNewRasterStatus MoveSourceRaster(TNewRasterRun& run, TNewRasterServices& services);

// Detaches the record from the drawing and releases it (TNewRasterServices::ReleaseRaster); the
// reference becomes null.
void RemoveRasterFromList(PRas& Ras, TNewRasterServices& services);
