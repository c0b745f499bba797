/*
 * Keeps the raster list and the tree view in step: row i of the view stands for record i of the
 * list, so the selection is read from the one and the records from the other. The source and
 * destination slots refer into CalState(), which the calibration fakes below read as well. A
 * record is freed through the holders registered in the constructor, so a slot or list entry has
 * to let go of it before it is dropped.
 */
#include "testdata/support/FakeEditorHost.h"

#include "cadexchange/CadRasters.h"
#include "cadlink/CadLinkState.h"
#include "mainwindow/raster/RasterImage.h"
#include "platform/os/LogCaught.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/WaitGuard.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include <algorithm>

FakeEditorHost::FakeEditorHost(int cadType) : cadType(cadType)
{
    listView->setSelectionMode(QAbstractItemView::ExtendedSelection); // as the window's
    records.AddHolder(rasters);
    records.AddHolder(source);
    records.AddHolder(destination);
}

FakeEditorHost::~FakeEditorHost() = default;

PRas FakeEditorHost::List(PRas ras, bool selected)
{
    // The item takes the view as its parent, which appends it at the record's own row and lets
    // setSelected work, as an item outside a view cannot be selected.
    rasters.append(ras);
    (new QTreeWidgetItem(listView, {QFileInfo(ras->FilePath).fileName(), ras->FilePath}))->setSelected(selected);
    return ras;
}

void FakeEditorHost::Select(std::initializer_list<int> rows)
{
    listView->clearSelection();
    // Each row must exist: topLevelItem answers null for one out of range.
    for (int r : rows)
        listView->topLevelItem(r)->setSelected(true);
}

void FakeEditorHost::Clear()
{
    records.ReleaseAll();
    listView->clear();
}

QList<PRas> FakeEditorHost::SelectedRasters() const
{
    QList<PRas> chosen;
    for (int i = 0; i < rasters.size(); ++i)
        if (listView->topLevelItem(i)->isSelected())
            chosen << rasters[i];
    return chosen;
}

PRas FakeEditorHost::SingleSelectedRaster()
{
    const QList<PRas> chosen = SelectedRasters();
    return chosen.size() == 1 ? chosen.first() : nullptr;
}

void FakeEditorHost::Release(PRas& ras)
{
    if (const qsizetype i = rasters.indexOf(ras); i >= 0) {
        rasters.removeAt(i);
        // takeTopLevelItem hands the item over to the caller, so it is deleted here; the index
        // found in the list serves for the view too.
        delete listView->takeTopLevelItem(int(i));
    }
    for (PRas* slot : {&source, &destination})
        if (*slot == ras)
            *slot = nullptr;
    records.Drop(ras);
}

void FakeEditorHost::Replace(PRas& slot, QLabel* label, PRas ras)
{
    label->setText(ras ? ras->FilePath : QStringLiteral("(brak)"));
    label->setToolTip(ras ? ras->FilePath : QString());
    PRas previous = slot;
    // The slot changes before the drop, since a record still held here would not be freed. A
    // previous source that is also in the list stays alive.
    slot = ras;
    if (previous != ras)
        records.Drop(previous);
}

void FakeEditorHost::GuardCommand(QObject* target, std::function<void()> command)
{
    // The window is the context of both connections, so they end with it. A target that is neither
    // an action nor a button gets none.
    const auto run = [command = std::move(command)] { ui::CommandGuard::Run(command); };
    if (auto* a = qobject_cast<QAction*>(target))
        QObject::connect(a, &QAction::triggered, &window, run);
    else if (auto* b = qobject_cast<QAbstractButton*>(target))
        QObject::connect(b, &QAbstractButton::clicked, &window, run);
}

void FakeEditorHost::SetCommandsEnabled(std::initializer_list<const char*> names, bool enable)
{
    for (const char* name : names) {
        // Noted even when no component has that name, so a test can check commands it never added.
        commandsEnabled[QString::fromLatin1(name)] = enable;
        QObject* c = Component(QLatin1String(name));
        if (auto* a = qobject_cast<QAction*>(c))
            a->setEnabled(enable);
        else if (auto* w = qobject_cast<QWidget*>(c))
            w->setEnabled(enable);
    }
}

QAction* FakeEditorHost::MenuItem(QMenu* menu, const char* name, const char* caption)
{
    // A null caption makes a separator, which is registered under the name like any other item.
    return Add(name, caption ? menu->addAction(QString::fromUtf8(caption)) : menu->addSeparator());
}

void FakeEditorHost::PopupBelow(const char* menu, const char* control)
{
    popups << QStringLiteral("%1 below %2").arg(QLatin1String(menu), QLatin1String(control));
}

PRas FakeEditorHost::GetRasterFromRasLstByFilePath(const QString& filePath) const
{
    for (PRas r : rasters)
        if (r->FilePath == filePath)
            return r;
    return nullptr;
}

bool FakeEditorHost::ProcessRasters(const TProcessRastersCallback& callback, bool onlySelected, QString& strparam,
                                    void* otherparam)
{
    bool called = false, allSucceeded = true, Continue = true;
    // Runs from the end, so a callback may release the raster it is given without shifting those
    // still to come: with row 2 gone, rows 1 and 0 keep their places.
    for (qsizetype i = rasters.size() - 1; i >= 0 && Continue; --i) {
        if (onlySelected && !listView->topLevelItem(int(i))->isSelected())
            continue;
        PRas ras = rasters[i];
        called = true;
        try {
            callback(ras, Continue, strparam, otherparam);
        } catch (...) {
            // A throwing callback spoils the answer but does not stop the run; only Continue does.
            LogCaught("FakeEditorHost::ProcessRasters");
            allSucceeded = false;
        }
    }
    // False also when no raster was visited, as with onlySelected and nothing selected.
    return called && allSucceeded;
}

bool FakeEditorHost::LoadRasterForEditing(PRas ras)
{
    // A null raster counts as a failed load and is told in the same way.
    if (ras && LoadRasterImage(*ras))
        return true;
    ++loadFailures;
    ui::MessageDlg(QStringLiteral("Wczytanie rastra nie powiodło się"), ui::MsgDlgType::Warning, ui::mbOK);
    return false;
}

void FakeEditorHost::UnloadRasterResources(PRas ras)
{
    if (ras)
        ras->Image0.reset();
}

void FakeCalibrationInputs::ClearCpTable()
{
    grid.ClearGrid();
    elements.clear();
    // Back to the first row PutCpRow writes to, so new points start at the top.
    grid.SelectCell(grid.Col(), 1);
}

bool FakeCalibrationInputs::PutCpRow(double rasterNorth, double rasterEast, double designNorth, double designEast)
{
    const PRas source = CalState().SourceRaster;
    if (!source)
        return false;
    double column = 0, row = 0;
    WorldToPixel(*source, rasterNorth, rasterEast, column, row);
    const int r = std::max(1, grid.Row());
    const double values[] = {column, row, designNorth, designEast};
    // The four values fill neighbouring columns from cpcRasterX on. With 15 digits 5654321.25
    // stays whole, where the default 6 would give 5.65432e+06.
    for (int c = 0; c < 4; ++c)
        grid.SetCells(cpcRasterX + c, r, QString::number(values[c], 'g', 15));
    // Keeps a row below the one just written for the cursor to move to: writing row 1 of 2 raises
    // the count to 3.
    if (r >= grid.RowCount() - 1)
        grid.SetRowCount(r + 2);
    grid.SelectCell(grid.Col(), r + 1);
    return true;
}

void FakeCalibrationHost::UnloadAllRasterResources()
{
    for (PRas ras : window_.rasters)
        if (ras != window_.source && ras != window_.destination)
            window_.UnloadRasterResources(ras);
}

bool FakeCalibrationHost::CadPlacesRotatedRasters() { return CadSupportsRasterRotation(); }
bool FakeCalibrationHost::DetachRaster(TRas& ras) { return DetachRasterFromDrawing(ras); }
bool FakeCalibrationHost::AttachRaster(TRas& ras)
{
    // Any answer but crDone counts as not attached; the world file is written only with
    // AutoSaveGeoRef on.
    return CadAttachRaster(&ras, {.writeWorldFile = CalState().AutoSaveGeoRef}) == crDone;
}
