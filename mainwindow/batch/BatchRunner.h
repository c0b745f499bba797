// The batch language run in the main window: the batch file given at start, DDE requests one after
// another, and the language's host over the window and its calibration page.
#pragma once

#include "mainwindow/batch/BatchWindow.h"
#include "mainwindow/batch/language/SheetsmithBatch.h"

#include <QQueue>
#include <QStringList>

class TCalibrationPage;
namespace ui { class DialogPolicy; }

class TBatchRunner : public TBatchHost {
public:
    // The parameters are the program's start parameters, where a DDE run finds the batch file.
    TBatchRunner(TBatchWindow& window, TCalibrationPage& page, const QStringList& parameters);

    // Lines of the batch file or of DDE requests that failed; the program's exit status follows it.
    int FailedCommands() const { return failedCommands_; }
    // The dialog policy of batch runs (null: one that logs and never waits); tests record with theirs.
    void SetBatchDialogPolicy(ui::DialogPolicy* policy) { batchPolicy_ = policy; }
    // The batch file to run at the next activation.
    void SetBatchPending(bool pending) { batchPending_ = pending; }
    // Runs the pending batch file, once; false when its file could not be read (nothing else would
    // end the run then).
    bool RunPendingBatchFile();
    // Runs a DDE execute request (one command line a line); requests arriving while one runs wait.
    bool commandExecuteMacro(const QString& macro);
    // Runs the requests that waited, unless a command or a modal loop still runs.
    void RunPendingDdeRequests();
    bool HasPendingDdeRequests() const { return !ddeQueue_.isEmpty(); }

    // --- TBatchHost ---
    TBatchFlags& Flags() override;
    int CadType() const override { return window_.CadTypeValue(); }
    bool MainWindowVisible() const override { return window_.MainWindowVisible(); }
    bool HasSourceRaster() const override { return window_.SourceRaster() != nullptr; }
    bool SourceBitmapLoaded() const override { return BitmapLoaded(window_.SourceRaster()); }
    bool HasDestinationRaster() const override { return window_.DestinationRaster() != nullptr; }
    bool DestinationBitmapLoaded() const override { return BitmapLoaded(window_.DestinationRaster()); }
    bool LoadSourceRaster(const QString& path, double x, double y, double dimx, double dimy, bool onePixelUnit) override;
    bool PutCpRow(double rasterNorth, double rasterEast, double designNorth, double designEast) override;
    void ClearCpTable() override;
    void ShowCalibrationTable() override { window_.ShowCalibrationTable(); }
    bool LoadCpFromFile(const QString& path) override;
    QString Calibrate(TCalMode mode) override;
    bool AttachRaster(bool destination) override;
    bool SaveWorldFile(bool destination) override;
    void SelectCalMethod(TCalMethod method) override;
    void SetHausbrandt(bool on) override;
    void CloseMainWindow() override { window_.CloseMainWindow(); }
    void ShowBatchError(const QString& line, const QString& error) override;

private:
    static bool BitmapLoaded(PRas ras) { return ras && ras->Image0 && !ras->Image0->IsNull(); }

    TBatchWindow& window_;
    TCalibrationPage& page_;
    const QStringList& parameters_;
    bool batchPending_ = false;
    bool runningCommands_ = false;
    int failedCommands_ = 0;
    QQueue<QString> ddeQueue_;
    ui::DialogPolicy* batchPolicy_ = nullptr;
};
