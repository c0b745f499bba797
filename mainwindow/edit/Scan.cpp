// Scanning through the image acquisition's automation classes: choosing the scanner, the scan shown in
// the preview, saved and placed like a raster loaded from a file; and the wiring of the merge and scan
// commands.
#include "mainwindow/edit/RasterEditor.h"

#include "core/MyUtls.h"
#include "core/VTimgcvt.h"
#include "core/vtDebug.h"
#include "core/widgets/VtLang.h"
#include "mainwindow/edit/ScanDialog.h"
#include "mainwindow/preview/ImageView.h"
#include "mainwindow/rasters/ScanPlacement.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/WiaImage.h"
#include "platform/ui/DialogService.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QToolBar>

namespace {

// Handed to ShowAcquireImage as its image bias; the int32_t type makes the Variant a 32-bit
// integer like the call's other numbers.
constexpr int32_t kBiasMaximizeQuality = 131072;

// The acquisition's objects, or the error box that names why they failed; false then.
template <typename F>
bool WithScanner(F&& f)
{
    // InstallScanDialogs runs before f, so the answers are registered by the time f creates its
    // first object. Just automation::Error is turned into a message and false; another kind of
    // exception passes on to the caller.
    try {
        InstallScanDialogs();
        f();
        return true;
    } catch (const automation::Error& e) {
        DebugLog(QStringLiteral("Scanner: %1").arg(e.text()));
        ui::MessageDlg(e.text(), ui::MsgDlgType::Error, ui::mbOK);
        return false;
    }
}

} // namespace

void TRasterEditor::MenuSelectScannerClick()
{
    // The result can be ignored: WithScanner has already shown the error, and ScannerChosen is set
    // after the automation calls, so an error in one of them leaves the flag as it was.
    // MenuScanClick tells from that flag whether it may go on.
    WithScanner([this] {
        CommonDlg = automation::CreateObject(QStringLiteral("WIA.CommonDialog"));
        automation::CreateObject(QStringLiteral("WIA.DeviceManager"));
        automation::Invoke(CommonDlg, QStringLiteral("ShowSelectDevice"), automation::InvokeKind::Call,
                           {Variant(int32_t(0)), Variant(true), Variant(false)});
        ScannerChosen = true;
    });
}

void TRasterEditor::MenuScanClick()
{
    // The first scan of a session asks for the scanner by itself. If that fails the flag is still
    // false and the scan ends without a second message.
    if (!ScannerChosen) {
        MenuSelectScannerClick();
        if (!ScannerChosen)
            return;
    }
    QString temp;
    try {
        const QString base = UniqueTempFileName();
        // The scan is written to the name with .BMP added, and that is the name cleaned up further
        // down, so a file standing at the bare name has to go here.
        QFile::remove(base);
        temp = base + QStringLiteral(".BMP");
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Scan: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    // WithScanner returns true when no automation error was thrown, which does not yet mean that a
    // page was saved; the file check after it covers that.
    const bool acquired = WithScanner([&] {
        CommonDlg = automation::CreateObject(QStringLiteral("WIA.CommonDialog"));
        automation::CreateObject(QStringLiteral("WIA.DeviceManager"));
        const Variant image =
            automation::Invoke(CommonDlg, QStringLiteral("ShowAcquireImage"), automation::InvokeKind::Call,
                               {Variant(int32_t(0)), Variant(int32_t(0)), Variant(kBiasMaximizeQuality),
                                Variant(QString::fromLatin1(os::WiaFormatBmp)), Variant(true), Variant(false), Variant(false)});
        // A scan that was given up raises no error, because the last argument asks for none; it
        // yields no image object, so nothing is saved and no file appears.
        if (image.isObject())
            automation::Call(image, QStringLiteral("SaveFile"), {Variant(temp)});
    });
    // An automation error, a cancelled scan and a save that left no file all end here. The removal
    // clears a partly written file and does nothing if there is none.
    if (!acquired || !QFileInfo(temp).isFile()) {
        QFile::remove(temp);
        host_.BringMainWindowFront();
        return;
    }

    auto scan = std::make_unique<Bitmap>();
    TIMG_FILE_INFO info;
    // LoadBitmapFile returns 0 on success. The resolution is read from the file itself, so both
    // reads must come before the temporary file is removed.
    const bool loaded = LoadBitmapFile(*scan, temp) == 0;
    if (loaded)
        ReadBmpResolution(temp, info.Xdpi, info.Ydpi);
    QFile::remove(temp);
    if (!loaded) {
        const QString text = TranslateMsg(QStringLiteral("msgScanUnreadable"), QStringLiteral("Nie można odczytać zeskanowanej strony."));
        DebugLog(QStringLiteral("Scan: ") + text);
        ui::MessageDlg(text, ui::MsgDlgType::Error, ui::mbOK);
        host_.BringMainWindowFront();
        return;
    }
    SetDefaultImageInfo(*scan, info);

    bool accepted = false;
    try {
        TImageViewFrm view;
        // The view gets a bare pointer while scan keeps the ownership. The view is destroyed at
        // the end of this block, before the bitmap is moved into PlaceScan.
        view.SetBitmap(scan.get());
        view.ivFileInfo = info;
        view.ToolBarAfterScan->show();
        view.setWindowTitle(TranslateMsg(QStringLiteral("raster preview"), QStringLiteral("podgląd rastra")));
        view.ShowResolution();
        accepted = ui::ShowModal(view) == ui::mrOk;
        info = view.ivFileInfo; // the turns swap the resolutions
    } catch (const std::exception& e) {
        // A preview that throws counts as a refusal, so the scan is neither saved nor placed.
        DebugLog(QStringLiteral("Scan preview: %1").arg(QString::fromUtf8(e.what())));
        accepted = false;
    }

    QString path;
    bool saved = false;
    // Ends with a saved file or with the user's consent to lose the scan. Cancelling the save and
    // answering No brings the save dialog back; answering Yes leaves saved false, and the scan is
    // dropped when the method returns.
    while (accepted && !saved) {
        saved = SaveBitmapAsDialog(*scan, path, info);
        if (!saved &&
            ui::MessageDlg(TranslateMsg(QStringLiteral("msg65"),
                                        QStringLiteral("Raster musi być zapisany zanim zostanie wstawiony do rysunku. Czy na "
                                                       "pewno chcesz pominąć zapisanie rastra?")),
                           ui::MsgDlgType::Warning, ui::mbYes | ui::mbNo) == ui::mrYes)
            break;
    }
    if (saved)
        scanPlacement_.PlaceScan(path, std::move(scan), info);
    host_.BringMainWindowFront();
}

void TRasterEditor::WireMergeAndScanCommands()
{
    // Looks the component up by name, so a menu item must already exist when its command is wired;
    // that is why the MenuItem calls below come before theirs.
    const auto on = [this](const char* name, std::function<void()> command, bool enabled) {
        host_.GuardCommand(host_.Component(QLatin1String(name)), std::move(command));
        host_.SetCommandsEnabled({name}, enabled);
    };
    on("MenuItemMergeRasters", [this] { MergeRasters(); }, false); // enabled by the selection

    auto* scanner = new QMenu(&window_);
    Find<QAction>("MenuLoadRasterFromScanner")->setMenu(scanner);
    host_.MenuItem(scanner, "MenuScan", "Skanuj...");
    host_.MenuItem(scanner, "MenuSelectScanner", "Wybierz skaner...");
    // This entry just opens its submenu, so its command is empty; the call is needed for the
    // enabled state.
    on("MenuLoadRasterFromScanner", [] {}, true);
    on("MenuScan", [this] { MenuScanClick(); }, true);
    on("MenuSelectScanner", [this] { MenuSelectScannerClick(); }, true);
    Find<QWidget>("ToolButtonScan")->setToolTip(QStringLiteral("Wczytaj raster ze skanera..."));
    on("ToolButtonScan", [this] { MenuScanClick(); }, true);
}
