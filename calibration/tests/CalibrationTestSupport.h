// A calibration host double (control-point table, method menu, Hausbrandt box, main-window calls),
// a recording CAD link and a fixture that isolates the calibration state, settings and dialogs.
#pragma once

#include "calibration/CalibrationHost.h"
#include "calibration/CalibrationState.h"
#include "calibration/RasCadLink.h"
#include "core/AppIniFile.h"
#include "platform/ui/DialogService.h"
#include "testdata/support/TestSupport.h"

#include <QDir>
#include <QStringList>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace caltest {

// The calibration page's table with helpers that fill it row by row.
class FakeCpTable : public TVtGridModel {
public:
    FakeCpTable() : TVtGridModel(9, 2)
    {
        SetNaglowek({QString::fromUtf8("t    użyty"), "t    nr punktu", "i0z  X rastra", "i0z  Y rastra",
                     "f3   X projektu", "f3   Y projektu", "f3   odch X", "f3   odch Y", "f3   odch XY"});
    }

    // Fills the next row: name, raster X, raster Y, project X, project Y.
    int AddRow(const QString& name, const QString& rx, const QString& ry, const QString& px, const QString& py)
    {
        if (filled_ + 1 >= RowCount())
            SetRowCount(RowCount() + 1);
        const int row = ++filled_;
        SetRows(row, {QString(), name, rx, ry, px, py, QString(), QString(), QString()});
        return row;
    }
    int AddPoint(double rx, double ry, double px, double py)
    {
        return AddRow(QString::number(filled_ + 1), QString::number(rx, 'g', 15), QString::number(ry, 'g', 15),
                      QString::number(px, 'g', 15), QString::number(py, 'g', 15));
    }
    // A row that is not used carries the selection mark.
    void SetUsed(int row, bool used) { used ? DeselectRow(row) : SelectRow(row); }
    std::array<QString, 3> Deviations(int row) const
    {
        return {Cells(cpcDevX, row), Cells(cpcDevY, row), Cells(cpcDevXY, row)};
    }
    void Clear()
    {
        ClearGrid();
        filled_ = 0;
    }

private:
    int filled_ = 0;
};

class FakeHost : public TCalibrationHost {
public:
    FakeCpTable table;
    uint8_t method = cmOptimal;
    bool hausbrandt = true;
    std::function<int(FakeCpTable&)> readCp; // what the drawing gives
    QStringList calls;

    void SetSrcRas(PRas) override { calls << "SetSrcRas"; }
    void SetDstRas(PRas) override { calls << "SetDstRas"; }
    void UpdateRasterList() override { calls << "UpdateRasterList"; }
    bool LoadRasterForEditing(PRas) override
    {
        calls << "LoadRasterForEditing";
        return loadSucceeds;
    }
    void UnloadRasterResources(PRas) override { calls << "UnloadRasterResources"; }
    void UnloadAllRasterResources() override { calls << "UnloadAllRasterResources"; }
    void EnableSrcButtons(bool) override { calls << "EnableSrcButtons"; }
    TVtGridModel& CalGrd() override { return table; }
    uint8_t GetSelectedCalMethod() override { return method; }
    bool OptimalMethodChecked() override { return method == cmOptimal; }
    bool HausbrandtChecked() override { return hausbrandt; }
    void SetHausbrandtChecked(bool checked) override { hausbrandt = checked; }
    int ReadCpFromDesign() override
    {
        calls << "ReadCpFromDesign";
        return readCp ? readCp(table) : 0;
    }
    void CalcDevDisplay() override { calls << "CalcDevDisplay"; }
    void ShowCalibrationPage() override { calls << "ShowCalibrationPage"; }
    QList<PRas>& RasLst() override { return rasters; }
    void ReleaseRaster(PRas& ras) override
    {
        PRas record = ras; // the reference may be one of the holders cleared below
        ras = nullptr;
        calls << QStringLiteral("ReleaseRaster %1").arg(rasters.indexOf(record));
        rasters.removeAll(record);
        for (PRas* held : {&CalState().SourceRaster, &CalState().DestinationRaster})
            if (*held == record)
                *held = nullptr;
        if (record != fixtureRecord)
            FreeRas(record);
    }
    void ShowNoSourceRaster() override { calls << "ShowNoSourceRaster"; }
    void CloseMainWindow() override { calls << "CloseMainWindow"; }
    int CadType() const override { return cadType; }
    bool CadPlacesRotatedRasters() override { return rotatedRasters; }
    // The drawing: none unless a test installs one.
    bool DetachRaster(TRas& ras) override { return drawing && drawing->DetachRaster(ras); }
    bool AttachRaster(TRas& ras) override { return drawing && drawing->AttachRaster(ras); }
    TDrawingRasters* drawing = nullptr;

    QList<PRas> rasters; // owned by the test
    const TRas* fixtureRecord = nullptr; // a record the test holds by value: never freed
    int cadType = 0;
    bool rotatedRasters = true;

    bool loadSucceeds = true;
};

// Detaches and attaches recorded by the placement they saw.
struct CadRecorder final : TDrawingRasters {
    QStringList calls;
    FakeHost* host = nullptr;
    void Install(FakeHost& onto)
    {
        host = &onto;
        host->drawing = this;
    }
    bool DetachRaster(TRas& r) override
    {
        calls << QStringLiteral("detach %1 %2").arg(r.x).arg(r.y);
        return true;
    }
    bool AttachRaster(TRas& r) override
    {
        calls << QStringLiteral("attach %1 %2").arg(r.x).arg(r.y);
        return true;
    }
    ~CadRecorder() override
    {
        if (host)
            host->drawing = nullptr;
    }
};

// A fresh calibration state with a source raster of 1000 by 800 pixels of 1 unit, lower-left corner
// at X 5000, Y 2000; an installed host; scripted dialogs; settings in a temporary tree.
class CalibrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(tree.file("bin"));
        SetAppProgramPath(tree.file("bin/Sheetsmith"));
        CloseAppIni();
        CalState() = TCalibrationState{};
        source.Width = 1000;
        source.Height = 800;
        source.x = 5000;
        source.y = 2000;
        source.dimx = 800;
        source.dimy = 1000;
        source.FilePath = "/data/scan.tif";
        CalState().SourceRaster = &source;
        host.fixtureRecord = &source;
        previousHost = SetCalibrationHost(&host);
    }
    void TearDown() override
    {
        SetCalibrationHost(previousHost);
        CalState() = TCalibrationState{};
        CloseAppIni();
        SetAppProgramPath(QString());
    }

    QStringList Shown() const
    {
        QStringList texts;
        for (const auto& s : dialogs.ShownDialogs())
            texts << s.text;
        return texts;
    }

    // The project point of a raster pixel of the true raster: pixel size 0.5, lower-left corner at
    // X 10000, Y 20000, not rotated; the source is 800 rows high.
    static void TruePlace(double col, double row, double& X, double& Y)
    {
        X = 10000 + (800 - row) * 0.5;
        Y = 20000 + col * 0.5;
    }
    void AddTruePoint(double col, double row)
    {
        double X = 0, Y = 0;
        TruePlace(col, row, X, Y);
        host.table.AddPoint(col, row, X, Y);
    }

    testsupport::TempTree tree;
    testsupport::EnvGuard local{"SHEETSMITH_LOCAL_APPDATA_DIR", tree.file("local").toStdString()};
    ui::ScriptedPolicy dialogs;
    ui::ScopedDialogPolicy dialogGuard{dialogs};
    FakeHost host;
    TRas source;
    TCalibrationHost* previousHost = nullptr;
};

} // namespace caltest
