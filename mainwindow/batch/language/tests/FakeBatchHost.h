// A batch host that records what the commands ask of the main window.
#pragma once

#include "mainwindow/batch/language/SheetsmithBatch.h"

#include <QStringList>

#include <new>

// Stands in for the main window when batch commands are run. The state queries answer from public
// fields that a test sets beforehand, and each requested action appends one line of text to calls,
// so a test can compare both the actions and their order. Error messages go to errors instead. Two
// actions also change the state: a successful load turns on both source fields, and closing the
// window makes it invisible for later queries.
class FakeBatchHost : public TBatchHost {
public:
    FakeBatchHost() { flags.SendToCad = false; }
    TBatchFlags flags;
    int cadType = 0;
    bool visible = true;
    bool source = false;
    bool sourceLoaded = false;
    bool destination = false;
    bool destinationLoaded = false;
    bool loadSucceeds = true;
    bool actionsSucceed = true; // loading control points, attaching and writing world files
    bool clearRunsOutOfMemory = false;
    QStringList calls;
    QStringList errors;

    TBatchFlags& Flags() override { return flags; }
    int CadType() const override { return cadType; }
    bool MainWindowVisible() const override { return visible; }
    bool HasSourceRaster() const override { return source; }
    bool SourceBitmapLoaded() const override { return sourceLoaded; }
    bool HasDestinationRaster() const override { return destination; }
    bool DestinationBitmapLoaded() const override { return destinationLoaded; }
    bool LoadSourceRaster(const QString& path, double x, double y, double dimx, double dimy, bool unit) override
    {
        // Doubles are written with six significant digits, so 0.5 is recorded as 0.5 but 1234567
        // as 1.23457e+06; expected strings have to use the same form.
        calls << QStringLiteral("load %1 %2 %3 %4 %5 %6").arg(path).arg(x).arg(y).arg(dimx).arg(dimy).arg(int(unit));
        // A failed load is still recorded but leaves both source fields as they were.
        if (loadSucceeds)
            source = sourceLoaded = true;
        return loadSucceeds;
    }
    bool PutCpRow(double a, double b, double c, double d) override
    {
        calls << QStringLiteral("point %1 %2 %3 %4").arg(a).arg(b).arg(c).arg(d);
        return true;
    }
    void ClearCpTable() override
    {
        // Thrown before the recording, so a failed clear leaves no entry in calls.
        if (clearRunsOutOfMemory)
            throw std::bad_alloc();
        calls << QStringLiteral("clear");
    }
    void ShowCalibrationTable() override { calls << QStringLiteral("table"); }
    bool LoadCpFromFile(const QString& path) override
    {
        calls << QStringLiteral("cpfile ") + path;
        return actionsSucceed;
    }
    QString Calibrate(TCalMode mode) override
    {
        // The flag is read at the moment of the call, which shows whether a command changed it
        // through Flags() before calibrating.
        calls << QStringLiteral("calibrate %1 send=%2").arg(int(mode)).arg(int(flags.SendToCad));
        return {};
    }
    bool AttachRaster(bool dst) override
    {
        calls << (dst ? QStringLiteral("attach dst") : QStringLiteral("attach src"));
        return actionsSucceed;
    }
    bool SaveWorldFile(bool dst) override
    {
        calls << (dst ? QStringLiteral("world dst") : QStringLiteral("world src"));
        return actionsSucceed;
    }
    void SelectCalMethod(TCalMethod m) override { calls << QStringLiteral("method %1").arg(int(m)); }
    void SetHausbrandt(bool on) override { calls << QStringLiteral("hausbrandt %1").arg(int(on)); }
    void CloseMainWindow() override
    {
        calls << QStringLiteral("close");
        visible = false;
    }
    void ShowBatchError(const QString& line, const QString& error) override { errors << line + u'\r' + error; }
};
