/*
 * Carries out the commands of the raster list: selecting rows directly or by pointing in the CAD,
 * zooming, choosing the calibration source, changing how rasters are displayed, and showing files,
 * information and previews. The class keeps no raster data of its own; records, source and
 * destination come from the host. Pointing relies on row i of the view standing for record i of
 * the host's list, so those loops stop at the shorter of the two. Commands that need the person in
 * the CAD send the window back first and bring it forward afterwards.
 */
#include "mainwindow/rasters/RasterListCommands.h"

#include "cadexchange/CadRasters.h"
#include "cadlink/CadLink.h"
#include "calibration/WorldFile.h"
#include "core/CadObjDefs.h"
#include "core/ImageMagick.h"
#include "core/MyUtls.h"
#include "core/VTimgcvt.h"
#include "core/VtGeometry.h"
#include "core/VtWindowsTools.h"
#include "core/vtDebug.h"
#include "core/widgets/VtLang.h"
#include "mainwindow/calpage/CalibrationPage.h"
#include "mainwindow/preview/ImageView.h"
#include "mainwindow/raster/RasterInfo.h"
#include "platform/ui/DialogService.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QToolBar>
#include <QTreeWidget>

#include <array>
#include <memory>

// Both references must outlive the object; the window also becomes the parent of the previews.
TRasterListCommands::TRasterListCommands(TRasterInOutHost& host, QWidget& window) : host_(host), window_(window) {}

// Looked up by name on every call. The result is null if the component is missing or is no tree
// widget, and the callers use it unchecked, so the view must exist before any command runs.
QTreeWidget* TRasterListCommands::ListView() const
{
    return qobject_cast<QTreeWidget*>(host_.Component(QStringLiteral("ListViewRas")));
}

// --- selection and zoom ---

void TRasterListCommands::SelectAllRasters()
{
    ListView()->selectAll();
}

void TRasterListCommands::InvertRasterSelection()
{
    for (int i = 0; i < ListView()->topLevelItemCount(); ++i)
        ListView()->topLevelItem(i)->setSelected(!ListView()->topLevelItem(i)->isSelected());
}

// Picking repeats until GetCadPoint returns no positive result. Each point only adds to the
// selection, so rows selected earlier stay selected, and where rasters overlap one click selects
// all those under it.
void TRasterListCommands::SelectRastersByClick()
{
    host_.SendMainWindowBack();
    double X = 0, Y = 0, Z = 0;
    while (GetCadPoint(TranslateMsg(QStringLiteral("msg104"), QStringLiteral("Wskaż raster (rastry):")), X, Y, Z) > 0) {
        for (int i = 0; i < host_.RasLst().size() && i < ListView()->topLevelItemCount(); ++i) {
            std::array<double, 4> xs{}, ys{};
            // Tests the raster's real corners, so a rotated raster is not hit through the empty
            // parts of its bounding box.
            RasterCorners(*host_.RasLst()[i], xs, ys);
            if (PointInPolygon(xs, ys, 3, X, Y))
                ListView()->topLevelItem(i)->setSelected(true);
        }
    }
    host_.BringMainWindowFront();
    ListView()->setFocus();
}

// Selects the rasters lying wholly within the rectangle: one corner outside is enough to leave a
// raster out. Testing the four corners suffices because a rectangle that holds them also holds
// everything between them.
void TRasterListCommands::SelectRastersByRect()
{
    host_.SendMainWindowBack();
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    if (GetCadRect(TranslateMsg(QStringLiteral("msg44"), QStringLiteral("Wskaż prostokąt:")), X1, Y1, X2, Y2) > 0) {
        const TRect2D rect = MakeRect2D(X1, Y1, X2, Y2);
        for (int i = 0; i < host_.RasLst().size() && i < ListView()->topLevelItemCount(); ++i) {
            std::array<double, 4> xs{}, ys{};
            RasterCorners(*host_.RasLst()[i], xs, ys);
            bool inside = true;
            for (int k = 0; k < 4; ++k)
                inside = inside && Rect2DContains(rect, MakePoint2D(xs[k], ys[k]));
            if (inside)
                ListView()->topLevelItem(i)->setSelected(true);
        }
    }
    // Reached after a cancelled pick too, so the window always returns from behind the CAD.
    host_.BringMainWindowFront();
    ListView()->setFocus();
}

// Zooms to the box around all selected rasters. Bounds of 0 to 100 and 250 to 300 along X, for
// instance, give 0 to 300.
void TRasterListCommands::ZoomToSelectedRasters()
{
    const QList<PRas> selected = host_.SelectedRasters();
    // Without this the inverted starting limits below would go to the CAD as a window.
    if (selected.isEmpty())
        return;
    // The minimums start huge and the maximums hugely negative, so the first raster's bounds
    // replace them.
    double minX = 1e20, minY = 1e20, maxX = -1e20, maxY = -1e20;
    for (PRas r : selected) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        RasterBounds(*r, x0, y0, x1, y1);
        minX = std::min(minX, x0);
        minY = std::min(minY, y0);
        maxX = std::max(maxX, x1);
        maxY = std::max(maxY, y1);
    }
    ZoomCadWindow(minX, minY, maxX, maxY);
}

// --- the selected raster and the source ---

void TRasterListCommands::InfoOfSelectedRaster()
{
    // When the view and the list differ in length, a row cannot be matched to its record. The
    // command then only rebuilds the list, and information has to be asked for again.
    if (ListView()->topLevelItemCount() != host_.RasLst().size()) {
        host_.UpdateRasterList();
        return;
    }
    if (PRas ras = host_.SingleSelectedRaster())
        ShowRasterInfo(ras);
}

void TRasterListCommands::PreviewSelectedRaster()
{
    // A null result, when there is no single selection, is handled by ShowRasterPreview.
    ShowRasterPreview(host_.SingleSelectedRaster());
}

void TRasterListCommands::CopySelectedPathToClipboard()
{
    if (PRas ras = host_.SingleSelectedRaster())
        QGuiApplication::clipboard()->setText(ras->FilePath);
}

// A missing file and an unreadable format each get their own message before any loading is tried.
void TRasterListCommands::MakeSelectedRasterSource()
{
    PRas ras = host_.SingleSelectedRaster();
    if (!ras)
        return;
    if (!QFileInfo(ras->FilePath).isFile()) {
        ui::MessageDlg(TranslateMsg(QStringLiteral("msg52"), QStringLiteral("Nie mogę zlokalizować pliku")) + u' ' + ras->FilePath,
                       ui::MsgDlgType::Warning, ui::mbOK);
        return;
    }
    if (!CanLoadImageFile(ras->FilePath)) {
        ui::MessageDlg(TranslateMsg(QStringLiteral("msg53"),
                                    QStringLiteral("Format wybranego pliku nie jest obsługiwany przez program Sheetsmith.")),
                       ui::MsgDlgType::Warning, ui::mbOK);
        return;
    }
    // The rotation is tested first, so a refused raster is not loaded. The source changes only
    // after a successful load.
    if (TCalibrationPage::CheckZeroRotation(ras->Rotation, ras->Afinity) && host_.LoadRasterForEditing(ras)) {
        host_.SetSrcRas(ras);
        host_.UpdateRasterListSrcInfo();
    }
}

void TRasterListCommands::FurtherCalibration()
{
    PRas destination = host_.DestinationRaster();
    if (!destination)
        return;
    // The record becomes the source before it stops being the destination below, so one of the two
    // roles holds it throughout.
    host_.SetSrcRas(destination);
    host_.LoadRasterForEditing(destination);
    host_.SetDstRas(nullptr);
}

// Kind 0 applies the colour and ignores `on`, kind 1 sets visibility, and any other value sets
// transparency. Without automation nothing happens.
void TRasterListCommands::SetSelectedRastersDisplay(int kind, bool on)
{
    if (!CadLink().settings.useaxauto)
        return;
    // Remembered so that the end of the method disconnects only when this call returned 1; after
    // any other result the connection is left alone.
    const bool opened = ConnectCad() == 1;
    if (ListView()->selectedItems().isEmpty()) {
        ui::MessageDlg(TranslateMsg(QStringLiteral("msg81"), QStringLiteral("Nie zaznaczono żadnych rastrów.")),
                       ui::MsgDlgType::Information, ui::mbOK);
    } else {
        // ProcessRasters takes its text parameter by non-const reference, so an empty variable has
        // to be supplied although the callback does not use it.
        QString none;
        host_.ProcessRasters(
            [kind, on](PRas& ras, bool&, QString&, void*) {
                if (kind == 0)
                    CadSetRasterColor(ras);
                else if (kind == 1)
                    CadSetRasterVisibility(ras, on);
                else
                    CadSetRasterTransparency(ras, on);
            },
            true, none, nullptr);
    }
    if (opened)
        DisconnectCad();
}

// Gathers the paths, groups them by folder and opens each folder once with its files selected.
void TRasterListCommands::ShowRastersInExplorer(bool OnlySelected, bool WithGeoref)
{
    QStringList paths;
    for (PRas ras : OnlySelected ? host_.SelectedRasters() : host_.RasLst()) {
        paths << ras->FilePath;
        const QString world = WorldFileName(ras->FilePath);
        // A world file is added only if it exists on disk.
        if (WithGeoref && QFileInfo(world).isFile())
            paths << world;
    }
    // The two lists run in parallel: names[i] holds the files of folders[i]. Paths C:\maps\a.tif
    // and C:\maps\b.tif give one folder with two names.
    QStringList folders;
    QList<QStringList> names;
    for (const QString& path : paths) {
        // Either kind of slash may come last. With neither, `cut` is -1, the folder is empty and
        // mid(0) takes the whole path as the name.
        const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
        const QString folder = cut < 0 ? QString() : path.left(cut);
        qsizetype at = folders.indexOf(folder);
        if (at < 0) {
            folders << folder;
            names << QStringList();
            at = folders.size() - 1;
        }
        names[at] << path.mid(cut + 1);
    }
    for (qsizetype i = 0; i < folders.size(); ++i)
        OpenFolderSelect(folders[i], names[i]);
}

// Joins the record's own data with the lines that ImageMagick's identify writes into `lines`.
void TRasterListCommands::ShowRasterInfo(PRas Ras)
{
    if (!Ras)
        return;
    QStringList lines;
    RunImageMagick(IdentifyCommandLine(ShortFileName(Ras->FilePath)), &lines);
    ui::MessageDlg(RasterInfoText(*Ras, lines, TranslateMsg), ui::MsgDlgType::Information, ui::mbOK);
}

void TRasterListCommands::ShowRasterPreview(PRas Ras)
{
    if (!Ras)
        return;
    try {
        // A file that cannot be read shows only the load's message.
        if (!host_.LoadRasterForEditing(Ras))
            return;
        // The unique_ptr deletes the half-built window if a later step throws.
        auto view = std::make_unique<TImageViewFrm>(&window_); // owned: it closes with the main window
        view->ToolBarAfterScan->hide();
        // The window keeps a copy of its own: the record may drop its bitmap while the preview is open.
        view->SetOwnBitmap(Ras->Image0->Clone());
        view->ivFileInfo = Ras->fileinfo;
        const QFileInfo file(Ras->FilePath);
        view->setWindowTitle(file.fileName() + QStringLiteral(" - ") +
                             TranslateMsg(QStringLiteral("raster preview"), QStringLiteral("podgląd rastra")));
        // Upper case makes the comparison below independent of how the suffix is written, so
        // map.Tif counts as a TIFF.
        const QString ext = file.suffix().toUpper();
        // Panel 1 gives the compression of a TIFF and panel 2 the quality of a JPEG; for other
        // formats both are set empty.
        view->SetStatusText(1, ext == u"TIF" || ext == u"TIFF"
                                   ? TranslateMsg(QStringLiteral("Compression"), QStringLiteral("Kompresja")) +
                                         QStringLiteral(": ") + TiffCompressionName(Ras->fileinfo.Compression)
                                   : QString());
        view->SetStatusText(2, ext == u"JPG" || ext == u"JPEG"
                                   ? TranslateMsg(QStringLiteral("Quality"), QStringLiteral("Jakość")) +
                                         QStringLiteral(": ") + QString::number(Ras->fileinfo.JPEGQuality)
                                   : QString());
        view->ShowResolution();
        // Ownership is given up only here, once everything is set.
        view.release()->ShowNonModal(); // the window deletes itself when closed
    } catch (const std::exception& e) {
        // A failure while building the preview goes to the debug log and shows no message.
        DebugLog(QStringLiteral("The raster preview failed: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}
