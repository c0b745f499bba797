// A batch host that only takes note, for the targets that drive the command language.
#pragma once

#include "mainwindow/batch/language/SheetsmithBatch.h"

namespace fuzz {

// Lets batch commands run without a window, raster or drawing. Each yes-or-no question and each
// action that reports success answers true, so a command is not stopped by a failing host; the
// other actions do nothing. The flags are the only state, and a new host for each input starts
// them afresh.
class QuietBatchHost final : public TBatchHost {
public:
    // Returned by reference, so a change made through it is still there for later lines of the
    // same batch file.
    TBatchFlags& Flags() override { return flags; }
    int CadType() const override { return 0; }
    bool MainWindowVisible() const override { return true; }
    bool HasSourceRaster() const override { return true; }
    bool SourceBitmapLoaded() const override { return true; }
    bool HasDestinationRaster() const override { return true; }
    bool DestinationBitmapLoaded() const override { return true; }
    bool LoadSourceRaster(const QString&, double, double, double, double, bool) override { return true; }
    bool PutCpRow(double, double, double, double) override { return true; }
    void ClearCpTable() override {}
    void ShowCalibrationTable() override {}
    bool LoadCpFromFile(const QString&) override { return true; }
    QString Calibrate(TCalMode) override { return {}; }
    bool AttachRaster(bool) override { return true; }
    bool SaveWorldFile(bool) override { return true; }
    void SelectCalMethod(TCalMethod) override {}
    void SetHausbrandt(bool) override {}
    void CloseMainWindow() override {}
    void ShowBatchError(const QString&, const QString&) override {}
    TBatchFlags flags;
};

} // namespace fuzz
