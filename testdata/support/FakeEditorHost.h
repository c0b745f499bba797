// A stand-in for the main window under the rasters' and the edit controllers: a plain widget that
// holds their components by name, the raster list with its view ("ListViewRas", where the selection
// is), the source and destination, and what the controllers asked of it; with stand-ins for what the
// raster editor borrows of its siblings (the scan's placement, the calibration's inputs).
#pragma once

#include "calibration/RasterRecords.h"
#include "core/VtGridModel.h"
#include "mainwindow/calpage/CalibrationInputs.h"
#include "mainwindow/edit/RasterEditorHost.h"
#include "mainwindow/rasters/ScanPlacement.h"
#include "platform/ui/Component.h"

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

    QWidget window;
    ui::ComponentOwner components{&window};
    QTreeWidget* listView = Add("ListViewRas", new QTreeWidget(&window));
    int cadType;
    QString cadName;
    bool compact = false;
    // What EnsureRasterWritable answers.
    int writable = 1;
    QList<PRas> rasters;
    PRas source = nullptr;
    PRas destination = nullptr;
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
    // The record let go is freed unless the list or the other slot holds it.
    void SetSrcRas(PRas ras) override { Replace(source, ras); }
    void SetDstRas(PRas ras) override { Replace(destination, ras); }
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
    int EnsureRasterWritable(TRas&) override { return writable; }
    bool CompactLayout() const override { return compact; }

private:
    void Replace(PRas& slot, PRas ras);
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

// The calibration's inputs held as plain values: a table of control points, rows as they are written.
class FakeCalibrationInputs final : public TCalibrationInputs {
public:
    TVtGridModel& CpGrid() const override { return grid; }
    void ClearCpTable() override { grid.ClearGrid(); }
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
