// A stand-in for the main window under the rasters' and the edit controllers: a plain widget that
// holds their components by name, the raster list with its view ("ListViewRas", where the selection
// is), the source and destination with their labels, and what the controllers asked of it; with
// stand-ins for what the raster editor borrows of its siblings (the scan's placement, the calibration's
// inputs) and for the calibration run's host over them.
#pragma once

#include "calibration/CalibrationHost.h"
#include "calibration/CalibrationState.h"
#include "calibration/RasterRecords.h"
#include "core/VtGridModel.h"
#include "mainwindow/calpage/CalibrationInputs.h"
#include "mainwindow/edit/RasterEditorHost.h"
#include "mainwindow/rasters/ScanPlacement.h"
#include "platform/ui/Component.h"

#include <QLabel>
#include <QStringList>
#include <QTreeWidget>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class FakeEditorHost final : public TRasterEditorHost {
public:
    explicit FakeEditorHost(int cadType);
    ~FakeEditorHost() override;

    // A component of the window by that name; it keeps the Qt parent it was made with.
    template <class T>
    T* Add(const char* name, T* component)
    {
        return components.Add(component, QString::fromLatin1(name), QString());
    }
    // A record at the end of the list and its view; the records are freed when no holder refers to them.
    PRas List(PRas ras, bool selected = false);
    // Selects the items of those rows of the view alone.
    void Select(std::initializer_list<int> rows);
    // Lets every record go: the list, its view, the source and the destination empty.
    void Clear();
    // Lets the record go everywhere: out of the list and its view, no longer the source or the
    // destination; then frees it. The reference becomes null.
    void Release(PRas& ras);

    QWidget window;
    ui::ComponentOwner components{&window};
    QTreeWidget* listView = Add("ListViewRas", new QTreeWidget(&window));
    QLabel* labelSrc = Add("LabelSrc", new QLabel(&window));
    QLabel* labelDst = Add("LabelDst", new QLabel(&window));
    int cadType;
    QString cadName;
    bool compact = false;
    // What EnsureRasterWritable answers, unless the test gives its own check.
    int writable = 1;
    std::function<int(TRas&)> ensureWritable;
    QList<PRas> rasters;
    // The calibration state's, as the window's.
    PRas& source = CalState().SourceRaster;
    PRas& destination = CalState().DestinationRaster;
    TRasterRecords records; // after the holders it owns records for

    // What the controllers asked for.
    std::map<QString, bool> commandsEnabled;
    std::optional<bool> srcButtons, dstButtons;
    QStringList popups;
    int listUpdates = 0, editButtonUpdates = 0, sentBack = 0, broughtFront = 0, loadFailures = 0;

    QObject* Component(const QString& name) const override { return components.FindComponent(name); }
    void GuardCommand(QObject* target, std::function<void()> command) override;
    void SetCommandsEnabled(std::initializer_list<const char*> names, bool enable) override;
    QAction* MenuItem(QMenu* menu, const char* name, const char* caption) override;
    void PopupBelow(const char* menu, const char* control) override;
    int CadTypeValue() const override { return cadType; }
    QString CadName() const override { return cadName; }
    PRas SourceRaster() const override { return source; }
    PRas DestinationRaster() const override { return destination; }
    // The label names the raster; the record let go is freed unless the list or the other slot holds it.
    void SetSrcRas(PRas ras) override { Replace(source, labelSrc, ras); }
    void SetDstRas(PRas ras) override { Replace(destination, labelDst, ras); }
    QList<PRas>& RasLst() override { return rasters; }
    void UpdateRasterList() override { ++listUpdates; }
    void UpdateRasterListSrcInfo() override {}
    PRas GetRasterFromRasLstByFilePath(const QString& filePath) const override;
    QList<PRas> SelectedRasters() const override;
    PRas SingleSelectedRaster() override;
    bool ProcessRasters(const TProcessRastersCallback& callback, bool onlySelected, QString& strparam,
                        void* otherparam) override;
    // A bitmap that cannot be loaded is told, as the window tells it.
    bool LoadRasterForEditing(PRas ras) override;
    void ReleaseRas(PRas& ras) override { records.Drop(ras); }
    void SendMainWindowBack() override { ++sentBack; }
    void BringMainWindowFront() override { ++broughtFront; }
    void UpdateRasterEditButtons() override { ++editButtonUpdates; }
    void EnableSrcButtons(bool enable) override { srcButtons = enable; }
    void EnableDstButtons(bool enable) override { dstButtons = enable; }
    void UnloadRasterResources(PRas ras) override;
    int EnsureRasterWritable(TRas& ras) override { return ensureWritable ? ensureWritable(ras) : writable; }
    bool CompactLayout() const override { return compact; }

private:
    void Replace(PRas& slot, QLabel* label, PRas ras);
};

// Takes the scans handed over for their placement and answers `placed`.
class FakeScanPlacement final : public TScanPlacement {
public:
    struct Scan {
        QString path;
        std::unique_ptr<Bitmap> bitmap;
        TIMG_FILE_INFO info;
    };
    std::vector<Scan> scans;
    int placed = 1;

    int PlaceScan(const QString& path, std::unique_ptr<Bitmap> scan, const TIMG_FILE_INFO& info) override
    {
        scans.push_back({path, std::move(scan), info});
        return placed;
    }
};

// The calibration's inputs held as plain values: a table of control points, rows written as the page
// writes them.
class FakeCalibrationInputs final : public TCalibrationInputs {
public:
    TVtGridModel& CpGrid() const override { return grid; }
    void ClearCpTable() override;
    // At the current row, which moves on: the raster point in the source's pixels, the design point.
    bool PutCpRow(double rasterNorth, double rasterEast, double designNorth, double designEast) override;
    TDeviations Deviations() const override { return deviations; }
    void SetDeviations(const TDeviations& d) override { deviations = d; }
    QStringList CpElements() const override { return elements; }
    void SetCpElements(const QStringList& ids) override { elements = ids; }
    TCalMethod SelectedCalMethod() const override { return method; }
    void SetSelectedCalMethod(int newMethod) override { method = TCalMethod(newMethod); }
    bool HausbrandtChecked() const override { return hausbrandt; }
    void SetHausbrandt(bool on) override { hausbrandt = on; }

    mutable TVtGridModel grid{9, 2};
    TDeviations deviations;
    QStringList elements;
    TCalMethod method = cmHelmert;
    bool hausbrandt = false;
};

// The calibration run's host over the window's stand-in and the calibration's inputs; the CAD is the
// link's.
class FakeCalibrationHost final : public TCalibrationHost {
public:
    FakeCalibrationHost(FakeEditorHost& window, FakeCalibrationInputs& page) : window_(window), page_(page) {}

    void SetSrcRas(PRas ras) override { window_.SetSrcRas(ras); }
    void SetDstRas(PRas ras) override { window_.SetDstRas(ras); }
    void UpdateRasterList() override { window_.UpdateRasterList(); }
    bool LoadRasterForEditing(PRas ras) override { return window_.LoadRasterForEditing(ras); }
    void UnloadRasterResources(PRas ras) override { window_.UnloadRasterResources(ras); }
    void UnloadAllRasterResources() override;
    void EnableSrcButtons(bool enabled) override { window_.EnableSrcButtons(enabled); }
    QList<PRas>& RasLst() override { return window_.rasters; }
    void ReleaseRaster(PRas& ras) override { window_.Release(ras); }
    void ShowNoSourceRaster() override
    {
        window_.labelSrc->setText(QStringLiteral("(brak)"));
        window_.EnableSrcButtons(false);
    }
    void CloseMainWindow() override {}
    int CadType() const override { return window_.cadType; }
    bool CadPlacesRotatedRasters() override;
    bool DetachRaster(TRas& ras) override;
    bool AttachRaster(TRas& ras) override;
    TVtGridModel& CalGrd() override { return page_.grid; }
    uint8_t GetSelectedCalMethod() override { return uint8_t(page_.method); }
    bool OptimalMethodChecked() override { return page_.method == cmOptimal; }
    bool HausbrandtChecked() override { return page_.hausbrandt; }
    void SetHausbrandtChecked(bool checked) override { page_.hausbrandt = checked; }
    int ReadCpFromDesign() override { return 0; }
    void CalcDevDisplay() override {}
    void ShowCalibrationPage() override {}

private:
    FakeEditorHost& window_;
    FakeCalibrationInputs& page_;
};
