// The batch language run in the main window, and its host over the window and the calibration page.
#include "mainwindow/batch/BatchRunner.h"

#include "cadexchange/CadRasters.h"
#include "calibration/CalibrationState.h"
#include "calibration/run/CalibrationRun.h"
#include "calibration/WorldFile.h"
#include "cadlink/CadLinkState.h"
#include "core/TiffReadAhead.h"
#include "core/vtDebug.h"
#include "mainwindow/batch/language/StartCommandLine.h"
#include "mainwindow/calpage/CalibrationPage.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/WaitGuard.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <new>

namespace {

bool FileExists(const QString& path)
{
    return QFileInfo(path).isFile();
}

} // namespace

TBatchRunner::TBatchRunner(TBatchWindow& window, TCalibrationPage& page, const QStringList& parameters)
    : window_(window), page_(page), parameters_(parameters)
{
}

bool TBatchRunner::RunPendingBatchFile()
{
    // The pending mark is cleared before the run, so that activations caused by the run's own
    // message boxes do not start the file again.
    if (!batchPending_ || runningCommands_)
        return true;
    batchPending_ = false;
    runningCommands_ = true;
    TCalibrationState& flags = Flags();
    const bool unreadable = !QFileInfo(flags.BatchPath).isFile();
    {
        // Batch mode asks nobody: messages are logged and errors fail the line.
        ui::BatchPolicy batch([](const QString& line) { DebugLog(line); });
        ui::ScopedDialogPolicy policy(batchPolicy_ ? *batchPolicy_ : batch);
        failedCommands_ += RunBatchCommandFile(*this, flags.BatchPath);
    }
    DropTiffReadAhead(); // what no load took (the window closed before it)
    runningCommands_ = false;
    if (unreadable)
        return false;
    RunPendingDdeRequests();
    return true;
}

bool TBatchRunner::commandExecuteMacro(const QString& macro)
{
    ddeQueue_.enqueue(macro);
    RunPendingDdeRequests();
    return true;
}

void TBatchRunner::RunPendingDdeRequests()
{
    // Inside a modal box or a wait some command still holds its records: the lines wait for its end.
    if (runningCommands_ || ui::NestedLoopRunning())
        return;
    runningCommands_ = true;
    // Without a person (started with a batch file, or no screen) DDE lines run in batch mode too: no
    // dialog waits, and a choice only a person could make (a file name to save under) fails the line.
    TCalibrationState& flags = Flags();
    const bool batch = flags.BatchPath.isEmpty() && (CadLink().platform.BatchMode || ui::NoPersonAnswers());
    if (batch) {
        flags.BatchPath = ParseStartCommandLine(parameters_, FileExists).BatchPath;
        if (flags.BatchPath.isEmpty())
            flags.BatchPath = QStringLiteral("nul");
    }
    while (!ddeQueue_.isEmpty()) {
        const QString request = ddeQueue_.dequeue();
        try {
            failedCommands_ += RunBatchLines(*this, request.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))));
        } catch (const std::bad_alloc&) {
            // Each line guards its own command: this is the request's split or its bookkeeping.
            DebugLog(QStringLiteral("DDE request out of memory: %1").arg(EchoedLine(request)));
            ++failedCommands_;
            ShowBatchError(request, BatchError(beOutOfMemory));
        }
    }
    if (batch)
        flags.BatchPath.clear();
    runningCommands_ = false;
}

void TBatchRunner::ShowBatchError(const QString& line, const QString& error)
{
    window_.ReportCommandError(EchoedLine(line) + u'\r' + error);
}

TBatchFlags& TBatchRunner::Flags()
{
    return CalState();
}

void TBatchRunner::ClearCpTable()
{
    page_.ClearCpTable();
}

bool TBatchRunner::PutCpRow(double rasterNorth, double rasterEast, double designNorth, double designEast)
{
    return page_.PutCpRow(rasterNorth, rasterEast, designNorth, designEast);
}

bool TBatchRunner::LoadCpFromFile(const QString& path)
{
    QString refusal;
    if (page_.LoadCpFromFile(path, &refusal))
        return true;
    if (!refusal.isEmpty())
        window_.ReportCommandError(refusal);
    return false;
}

void TBatchRunner::SelectCalMethod(TCalMethod method)
{
    page_.SetSelectedCalMethod(method);
}

void TBatchRunner::SetHausbrandt(bool on)
{
    page_.SetHausbrandt(on);
}


bool TBatchRunner::LoadSourceRaster(const QString& path, double x, double y, double dimx, double dimy, bool onePixelUnit)
{
    PRas ras = nullptr;
    const bool filled = window_.FillRasterRecord(x, y, dimy, dimx, 0, 0, path, path, 0, false, true, ras);
    // A raster read ahead for this load and not taken by it goes now.
    DropTiffReadAhead();
    if (!filled)
        return false;
    window_.SetSrcRas(ras);
    if (onePixelUnit) {
        ras->dimx = ras->Height;
        ras->dimy = ras->Width;
    }
    return true;
}

QString TBatchRunner::Calibrate(TCalMode mode)
{
    const TCalRunResult result = CalibrateRaster(mode, 0);
    return result.Succeeded() ? QString() : result.Message;
}

bool TBatchRunner::AttachRaster(bool destination)
{
    PRas ras = destination ? window_.DestinationRaster() : window_.SourceRaster();
    if (!ras)
        return false;
    const int result = CadAttachRaster(ras, {.writeWorldFile = CalState().AutoSaveGeoRef});
    if (result != crDone)
        DebugLog(QStringLiteral("The raster %1 was not attached (%2)").arg(ras->FilePath).arg(result));
    return result == crDone;
}

bool TBatchRunner::SaveWorldFile(bool destination)
{
    PRas ras = destination ? window_.DestinationRaster() : window_.SourceRaster();
    if (!ras)
        return false;
    QString refusal;
    if (::SaveWorldFile(*ras, &refusal) != 0)
        return true;
    if (!refusal.isEmpty())
        window_.ReportCommandError(refusal);
    DebugLog(QStringLiteral("The world file of %1 was not written").arg(ras->FilePath));
    return false;
}
