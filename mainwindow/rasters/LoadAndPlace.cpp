// Loading one raster with its placement: the open dialog, the placement dialog, the attach with its
// BMP offer, dropped files and the commands that start them.
#include "mainwindow/rasters/RasterInOut.h"

#include "cadexchange/CadRasters.h"
#include "cadlink/CadLink.h"
#include "calibration/GeoFile.h"
#include "calibration/GeoTiff.h"
#include "calibration/WorldFile.h"
#include "core/MessageText.h"
#include "core/MyUtls.h"
#include "core/VTimgcvt.h"
#include "core/vtDebug.h"
#include "core/widgets/VeltValEdit.h"
#include "core/widgets/VtLang.h"
#include "mainwindow/calpage/CalibrationPage.h"
#include "mainwindow/rasters/RasCoordDlg.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/WaitGuard.h"
#include "platform/os/TempFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QWindow>

namespace {

void Warn(const QString& text)
{
    ui::MessageDlg(text, ui::MsgDlgType::Warning, ui::mbOK);
}

// Whether the raster file has a georeference that can place it: the world file (for the IntelliCAD
// family with only ".tfw" files, that one), GeoTIFF corners or a ".geo" file.
bool HasGeoreference(const QString& path)
{
    const CadLinkState& cad = CadLink();
    const QString world = cad.platform.CadType == cadIcad && cad.settings.icadOnlyTFW ? PathNoExt(path) + QStringLiteral(".tfw")
                                                                    : WorldFileName(path);
    if (!world.isEmpty() && QFileInfo(world).isFile())
        return true;
    // The readers get a throwaway record that holds just the path, so whatever they fill in is
    // dropped; only a count above zero matters here. They run after the world file test, which
    // needs no reading of file contents.
    TRas probe;
    probe.FilePath = path;
    return ReadGeoTiffCorners(probe) > 0 || ReadGeoFile(probe) > 0;
}

} // namespace

// Asks for the placement, makes the record and tries to attach it. Returns 0 when the user cancels
// the dialog or the pointing, or when no record with a size results; 1 means that the attach was
// tried, whatever came of it.
int TRasterInOut::LoadRasterWithPlacement(const QString& path)
{
    const int cadType = host_.CadTypeValue();
    TPlacement placement;
    {
        TRasCoordDlgFrm dialog(mapScale_, cadType, &window_);
        dialog.RBUseElm->setText(TranslateMsg(QStringLiteral("msg51"), QStringLiteral("Użyj prostokąta lub wybranego elementu")));
        dialog.RBUseGeoref->setVisible(true);
        // The option is visible for every file but can be chosen only when a georeference was
        // found, so the user sees why it is not available.
        dialog.RBUseGeoref->setEnabled(HasGeoreference(path));
        if (cadType != cadUstn7 && cadType != cadUstn8) {
            dialog.RBUseElm->hide();
        } else {
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            if (GetSelectionExtent(x0, y0, x1, y1)) {
                // X is the vertical axis here: the lower x goes to the bottom field and the lower
                // y to the left one.
                dialog.VEXBottom->SetValue(x0);
                dialog.VEYLeft->SetValue(y0);
                dialog.VEXTop->SetValue(x1);
                dialog.VEYRight->SetValue(y1);
                dialog.RBUseElm->setChecked(true);
            } else {
                dialog.RBUseElm->setEnabled(false);
            }
        }
        dialog.RBPickRect->setChecked(true);
        if (ui::ShowModal(dialog) != ui::mrOk)
            return 0;
        placement = PlacementFromChoice(dialog.Choice());
        if (placement.pickRectangle) {
            // The main window goes behind while the user points in the drawing. It is brought back
            // before the result is tested, so a cancelled pointing restores it too.
            host_.SendMainWindowBack();
            double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
            const int picked = GetCadRect(TranslateMsg(QStringLiteral("msg70"), QStringLiteral("Wskaż obszar wstawienia rastra:")),
                                          X1, Y1, X2, Y2);
            host_.BringMainWindowFront();
            if (picked < 1)
                return 0;
            placement.x = X1;
            placement.y = Y1;
            // As X runs upwards, the width is the difference in Y and the height the difference in
            // X. The corners (100, 200) and (150, 280) give a width of 80 and a height of 50.
            placement.width = Y2 - Y1;
            placement.height = X2 - X1;
        }
    }
    PRas ras = nullptr;
    // The last two flags are opposites: either the georeference is used or the values of the
    // placement are, never both.
    if (!FillRasterRecord(placement.x, placement.y, placement.width, placement.height, 0, 0, path, path,
                          placement.pixelSize, placement.useGeoref, !placement.useGeoref, ras))
        return 0;
    // A georeference that read nothing, or a degenerate rectangle, leaves no size to place.
    if (!(ras->dimx > 0 && ras->dimy > 0)) {
        Warn(TranslateMsg(QStringLiteral("msgRasterNoSize"),
                          QStringLiteral("Nie udało się ustalić położenia i wymiarów rastra.")));
        // The record has not joined RasLst yet, so it has to be released here.
        host_.ReleaseRas(ras);
        return 0;
    }
    host_.SetSrcRas(ras);
    AttachNewRaster(ras);
    return 1;
}

// PendingScan holds the scanned bitmap just for the duration of the placement. It is cleared on
// success and on cancel alike, so a later load of another file cannot meet this scan.
int TRasterInOut::PlaceScan(const QString& path, std::unique_ptr<Bitmap> scan, const TIMG_FILE_INFO& info)
{
    PendingScan = std::move(scan);
    PendingScanInfo = info;
    const int placed = LoadRasterWithPlacement(path);
    PendingScan.reset();
    return placed;
}

// Attaches the record and, when the CAD answers crNoRasterAdded, offers to try again with a BMP
// copy. Any other failure returns false without a question. Only an attached raster enters RasLst
// and refreshes the list.
bool TRasterInOut::AttachNewRaster(PRas& ras)
{
    const int answer = CadAttachRaster(ras);
    bool attached = answer == crDone;
    if (answer == crNoRasterAdded) {
        const QString text =
            FilledMessage(TranslateMsg(QStringLiteral("msg55"),
                         QStringLiteral("Nie udało się podłączyć rastra do %s. Przyczyną może być brak obsługi tego "
                                        "formatu przez tę wersję %s. Czy chcesz dokonać konwersji tego rastra na format "
                                        "akceptowany przez %s?")), {host_.CadName()});
        // The pixels are loaded only after the user agrees, and they must be there because the
        // copy is saved from Image0.
        if (ui::MessageDlg(text, ui::MsgDlgType::Warning, ui::mbOK | ui::mbCancel) == ui::mrOk && host_.LoadRasterForEditing(ras)) {
            // A folder of its own keeps the name and never meets another raster's copy.
            QTemporaryDir folder(os::PrivateTempDir() + QStringLiteral("bmp-XXXXXX"));
            // After a successful conversion the record's path points into this folder, so it must
            // outlive the QTemporaryDir object. The failure branch below therefore has to delete
            // it by hand.
            folder.setAutoRemove(false);
            // "plan.tif" becomes "plan.bmp" inside a folder whose XXXXXX part Qt replaces with
            // random characters.
            const QString copy = folder.filePath(FileNameNoExt(ras->FilePath) + QStringLiteral(".bmp"));
            auto bitmap = std::make_unique<Bitmap>();
            TIMG_FILE_INFO info = ras->fileinfo;
            // The three steps depend on each other and stop at the first failure. The copy is read
            // back into a separate bitmap with a separate info, so until all have succeeded the
            // record still describes the original file.
            if (!folder.isValid() || SaveImageFile(*ras->Image0, copy, info) != 0 || LoadImageFile(*bitmap, copy, info) != 0) {
                DebugLog(QStringLiteral("The BMP copy %1 of %2 was not made").arg(copy, ras->FilePath));
                QDir(folder.path()).removeRecursively();
                Warn(TranslateMsg(QStringLiteral("msg63"), QStringLiteral("Nie udało się dokonać konwersji pliku")));
            } else {
                // The pixels, file options and both paths move to the copy together, before the
                // second attempt, because CadAttachRaster is given this record. A second refusal
                // is not followed by another offer.
                ras->Image0 = std::move(bitmap);
                ras->fileinfo = info;
                ras->FilePath = copy;
                ras->SavedFilePath = copy;
                attached = CadAttachRaster(ras) == crDone;
            }
        }
    }
    if (attached) {
        ras->PresentInDrawing = true;
        host_.RasLst().append(ras);
        host_.UpdateRasterList();
    }
    return attached;
}

// Changes path only when a file was chosen; after a cancel it returns false and the caller's value
// stands.
bool TRasterInOut::ExecuteOpenRasterDialog(QString& path)
{
    ui::DialogRequest request;
    request.caption = TranslateMsg(QStringLiteral("msg27a"), QStringLiteral("Otwieranie pliku rastrowego..."));
    // Filter entries are text and pattern pairs joined by "|". The pair for all files comes last,
    // so a raster with an unusual extension can still be picked.
    request.filter = ImageOpenFilter() + u'|' +
                     TranslateMsg(QStringLiteral("Wszystkie pliki"), QStringLiteral("Wszystkie pliki")) + QStringLiteral("|*.*");
    const QString chosen = ui::OpenFileDialog(request);
    if (chosen.isEmpty())
        return false;
    path = chosen;
    return true;
}

void TRasterInOut::MenuLoadRasterFromFileClick()
{
    QString path;
    if (ExecuteOpenRasterDialog(path))
        LoadRasterWithPlacement(path);
}

// A single file goes through the placement dialog, while several go to AddRasters together. An
// empty list does nothing.
void TRasterInOut::WMDropFiles(const QStringList& paths)
{
    if (paths.size() == 1) {
        // windowHandle() is null until the native window exists, hence the tests. The stay-on-top
        // flag is lifted while the user places the raster, so that the window does not cover the
        // drawing, and it is set again whatever the result.
        QWindow* w = window_.windowHandle();
        if (w)
            w->setFlag(Qt::WindowStaysOnTopHint, false);
        LoadRasterWithPlacement(paths.first());
        if (w)
            w->setFlag(Qt::WindowStaysOnTopHint, true);
    } else if (paths.size() > 1) {
        AddRasters(paths);
    }
}
