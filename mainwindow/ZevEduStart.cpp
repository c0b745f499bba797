// Members of TZevEdu: start and stop.
// Start and stop of the main window: start-up, first activation with its batch file, shutdown and
// the DDE conversation "command", and files dropped on the window.
#include "mainwindow/ZevEdu.h"
#include "cadlink/CadSettings.h"
#include "cadlink/CadSetup.h"
#include "cadlink/CadConnect.h"

#include "cadexchange/CadRasters.h"
#include "cadexchange/CadProjectMacros.h"
#include "cadlink/CadLink.h"
#include "cadlink/CadVersionCodes.h"
#include "calibration/RasCadLink.h"
#include "calibration/run/CalSetup.h"
#include "core/AppIniFile.h"
#include "core/BitmapsFreedBeside.h"
#include "core/widgets/VTimgcvtUi.h"
#include "core/widgets/TarnwellApplication.h"
#include "core/VTimgcvt.h"
#include "core/widgets/VtLang.h"
#include "core/MyUtls.h"
#include "core/vtDebug.h"
#include "mainwindow/HelpViewer.h"
#include "mainwindow/batch/language/StartCommandLine.h"
#include "mainwindow/raster/UndoFile.h"
#include "platform/dde/Dde.h"
#include "platform/os/SafeSave.h"
#include "platform/os/TempFolder.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/WaitGuard.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>

#include <cstdio>
#include <exception>

// Carries the main window from construction to exit. The constructor registers the places that
// hold raster records and installs the hooks; FormShow then reads the settings, settles which CAD
// is used, lays the window out for it and opens the DDE topic. Show and activation events lead to
// FormActivate, which runs a pending batch file or closes the window. FormCloseSteps does the work
// of closing once, and the destructor takes back the global registrations. Steps that may fail
// without stopping the rest go through Protected.
TZevEdu* ZevEdu = nullptr;

namespace {

// Runs one step of a sequence that must go on when the step fails.
template <typename F>
void Protected(const char* step, F&& f)
{
    // Whatever the step throws ends here as a log line, so the caller cannot tell a failed step
    // from a finished one. What the step did before the throw stays done.
    try {
        f();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("%1 failed: %2").arg(QLatin1String(step), QString::fromLocal8Bit(e.what())));
    } catch (...) {
        DebugLog(QStringLiteral("%1 failed").arg(QLatin1String(step)));
    }
}

// What killed saves left in the folders known at start: the temporary folder and the settings
// folder. A pair of files whose renames were cut short is finished, and said so.
void TidySaveFolders()
{
    const QStringList finished = os::TidyFoldersAtStart({os::PrivateTempDir(), QFileInfo(AppIniFileName()).absolutePath()});
    if (finished.isEmpty())
        return;
    const QString text = TranslateMsg(QStringLiteral("msgSaveCompleted"),
                                      QStringLiteral("Dokończono zapis przerwany przy poprzednim uruchomieniu:"))
                         + u' ' + finished.join(QStringLiteral(", "));
    DebugLog(text);
    ui::MessageDlg(text, ui::MsgDlgType::Information, ui::mbOK);
}

// A folder does not count as a file here. ParseStartCommandLine receives this function as its test
// for start parameters.
bool FileExists(const QString& path)
{
    return QFileInfo(path).isFile();
}


// MicroStation from 8.01: whether its VBA project answers the product check (else the warning and
// the raster list page stays hidden).
bool CheckUstnMacros()
{
    const CadLinkState& cad = CadLink();
    // An empty list still counts as an answer; only a missing one leads on to the warnings.
    if (const auto lines = CadUstnProjectCheck()) {
        if (!lines->isEmpty() && lines->first() == u"Divudaz")
            SetCadName(QStringLiteral("Divudaz"));
        return true;
    }
    // With this setting on, a missing answer brings no warning and the raster list stays
    // available.
    if (cad.settings.useaxauto)
        return true;
    if (cad.settings.hpUseVbaMacro) {
        ui::MessageDlg(
            TranslateMsg(QStringLiteral("msg60"),
                         QStringLiteral("Program Sheetsmith zostanie uruchomiony w trybie zgodności z MicroStation v7. Może "
                                        "do spowodować nieprawidłowe działanie programu.#13Możliwe przyczyny:#131) "
                                        "Oprogramowanie zabezpieczające blokuje działanie makr VBA w MicroStation. Należy "
                                        "zmienić ustawienia programu zabezpieczającego tak, aby makra VBA mogły wykonywać "
                                        "operacje zapisu do pliku.#132) Konfiguracja systemu wymaga uruchomienia "
                                        "MicroStation z uprawnieniami administratora.#133) Program MicroStation nie został "
                                        "prawidłowo zainstalowany (nie działa obsługa VBA). W tej sytuacji należy ponownie "
                                        "zainstalować program MicroStation.")),
            ui::MsgDlgType::Warning, ui::mbOK);
        DisableVbaMacros();
    } else {
        ui::MessageDlg(TranslateMsg(QStringLiteral("msg61"),
                                    QStringLiteral("Program Sheetsmith zostanie uruchomiony w trybie zgodności z "
                                                   "MicroStation v7, ze względu na wyłączoną obsługę makr VBA.")),
                       ui::MsgDlgType::Warning, ui::mbOK);
    }
    // Either warning ends here, and FormShow then hides TabSheet3.
    return false;
}

void ShowFirstRunHelp()
{
    // A help path that names no file is emptied on every start, not just the first, so later tests
    // need only ask whether it is empty.
    if (!QFileInfo(AppHelpFile()).isFile())
        AppHelpFile().clear();
    if (AppIniReadBool(QStringLiteral("Setup"), QStringLiteral("FirstRun"), true)) {
        // The mark is cleared before the help opens, so help that fails to open is not tried again
        // at the next start. It is used up even when there is no help file.
        AppIniWriteBool(QStringLiteral("Setup"), QStringLiteral("FirstRun"), false);
        if (!AppHelpFile().isEmpty())
            ShowHelpTopic(AppHelpFile(), AppHelpFile() + QStringLiteral("::/1.1.htm"));
    }
}

} // namespace

TZevEdu::TZevEdu(QStringList parameters, QWidget* parent)
    : ui::MainForm(parent, QStringLiteral("ZevEdu"), QStringLiteral("TZevEdu")), parameters_(std::move(parameters))
{
    // The record store learns the four places where a raster pointer can sit: the list, the
    // source, the destination and the raster last edited. It gets the members themselves, so they
    // must outlive its use of them, and editor_ must exist before BuildComponents runs.
    records_.AddHolder(rasLst_);
    records_.AddHolder(source_);
    records_.AddHolder(destination_);
    records_.AddHolder(editor_->LastEditedRas);
    InstallImgCvtUiHooks();
    BuildComponents();
    ZevEdu = this;
    SetCalibrationHost(&calibrationHost_);
    // Raster records and the calibration detach and attach through the CAD link.
    InstallRasterCadLink();
    // Lines that came while a box or a wait ran go once the program is back in its own loop.
    connect(&ui::WaitState::Instance(), &ui::WaitState::Settled, this, [this] {
        if (batch_->HasPendingDdeRequests())
            QTimer::singleShot(0, this, [this] { batch_->RunPendingDdeRequests(); });
    });
}

TZevEdu::~TZevEdu()
{
    // Records go first, while the raster CAD link that they detach through is still installed.
    FreeRasterRecords();
    // Only the window whose host is installed removes it, so destroying another window leaves the
    // current registration alone.
    if (CalibrationHost() == &calibrationHost_) {
        SetCalibrationHost(nullptr);
        SetRasCadLink({});
    }
    if (ddeServer_)
        ddeServer_->Unregister();
    if (ZevEdu == this)
        ZevEdu = nullptr;
}

void TZevEdu::ReadStartSettings()
{
    TAppIniBracket bracket;
    options = ReadMainOptions();
    ApplyOptions();
    // Both values come from the keys that FormCloseSteps writes at exit. Without stored keys the
    // method is 6 and Hausbrandt is on.
    calPage_->SetSelectedCalMethod(AppIniReadInteger(QStringLiteral("setup"), QStringLiteral("RecentCalMethod"), 6));
    ChBHausbrandt->setChecked(AppIniReadBool(QStringLiteral("setup"), QStringLiteral("RecentCalMethodHausbrandt"), true));
}

void TZevEdu::FormShow()
{
    ListViewRas->setHeaderLabels({TranslateMsg(QStringLiteral("Nazwa"), QStringLiteral("Nazwa")),
                                  TranslateMsg(QStringLiteral("Path"), QStringLiteral("Ścieżka"))});
    FillAppIdentity();
    const QString title = AppIdentity().AppNameVer();
    setWindowTitle(title);
    ReadStartSettings();
    Protected("Tidying the save folders", TidySaveFolders);

    const CadLinkState& cad = CadLink();
    const TStartCommandLine cmd = ParseStartCommandLine(parameters_, FileExists);
    flags_.BatchPath = cmd.BatchPath;
    // This only marks the file as pending; FormActivate starts it, after the window has been set
    // up.
    batch_->SetBatchPending(!cmd.BatchPath.isEmpty());
    ForgetCadVersion();
    // NoCad wins over a CAD type on the command line. With neither given, BindCadFromCommandLine
    // makes the choice.
    if (cmd.NoCad) {
        EnterBatchMode(TranslateMsg(QStringLiteral("msg5"), QStringLiteral("(nieokreślony CAD)")));
    } else if (cmd.CadType >= 0) {
        SelectCadPlatform(cmd.CadType, cmd.CadVersion);
        // Beside a batch file the start-up leaves InitCad out; the first connection runs it for this CAD,
        // which the captions name meanwhile.
        if (!cmd.BatchPath.isEmpty()) {
            DeferCadInit();
            SetCadName(PlatformName(cmd.CadType));
        }
    } else {
        BindCadFromCommandLine();
    }
    BuildEnabledPlatforms({1, 2, 12, 21, 31, 41, 60});
    RequestVbaCheck();

    if (flags_.BatchPath.isEmpty()) {
        InitCad();
        if (!cad.connection.CadConnected) {
            // No CAD to work with and no batch file: the first activation closes the window.
            quitOnActivate_ = true;
            // Everything below is skipped on this path, including the DDE server, so ddeServer_
            // stays null and later code has to test it.
            return;
        }
        // The connection made by InitCad served as a probe and is closed again, unless hplock asks
        // to keep it.
        if (!cad.settings.hplock)
            DisconnectCad();
    }
    bool listsRasters = true;
    if (cad.platform.CadType == cadUstn8) {
        // opened remembers whether this probe has a connection to close. When a batch file
        // deferred InitCad, this is the first connection and so the one that runs it.
        bool opened = ConnectCad() == 1;
        if (GetCadVersion() < kUstnV8Version) {
            // A MicroStation before V8 answered: the link goes on in V7 mode.
            if (opened)
                DisconnectCad();
            ContinueAsUstn7();
            opened = ConnectCad() == 1;
        } else {
            ImageConverterSettings.LoadViaTempCopy = true;
            listsRasters = CheckUstnMacros();
        }
        if (opened)
            DisconnectCad();
    }

    // Read only now, because the V7 fallback above may have changed the platform. The title and
    // button captions below likewise use the name as it stands after CheckUstnMacros.
    const int type = cad.platform.CadType;
    if (type == cadAcad || type == cadIcad)
        ImageConverterSettings.LoadViaTempCopy = true;
    // For cadUstn8 the result of CheckUstnMacros decides; cadAcad and cadIcad keep the initial
    // true; other types lose the page.
    listsRasters = listsRasters && (type == cadUstn8 || type == cadAcad || type == cadIcad);
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet3), listsRasters);
    // cadIcad gets the command unconditionally, cadAcad only with automation or VBA macros
    // switched on, and other types not at all.
    if (QAction* pick = Find<QAction>(QStringLiteral("MenuLoadExistingRaster")))
        commandGuard_->SetCommandEnabled(pick, (type == cadAcad && (cad.settings.useaxauto || cad.settings.hpUseVbaMacro)) || type == cadIcad);
    if (type != cadNone) {
        setWindowTitle(title + u' ' + TranslateMsg(QStringLiteral("dla"), QStringLiteral("dla")) + u' ' + cad.platform.CadName);
        for (const char* w : {"W1", "W2"})
            Find<QPushButton>(QLatin1String(w))->setText(TranslateMsg(QStringLiteral("msg7"), QStringLiteral("Wyślij ponownie do")) + u' ' + cad.platform.CadName);
        for (const char* o : {"O1", "O2"})
            Find<QPushButton>(QLatin1String(o))->setText(TranslateMsg(QStringLiteral("msg8"), QStringLiteral("Odłącz od")) + u' ' + cad.platform.CadName);
    } else {
        ApplyBatchModeLayout();
    }

    // Setting null rasters puts both labels and their buttons into the empty state and clears the
    // control point table, so the window starts out consistent.
    SetSrcRas(nullptr);
    SetDstRas(nullptr);
    frmWidth1 = 484;
    // A hidden top panel gives its height back: with a size hint of 40 the compact height is 273 -
    // 40 = 233, otherwise it stays 273.
    frmHeight1 = 273 - (PanelTop->isHidden() ? PanelTop->sizeHint().height() : 0);
    formcompact = true;
    if (PageControl1->isTabVisible(PageControl1->indexOf(TabSheet3)))
        ListViewRas->setFocus();
    UpdateUsrIntf();
    calPage_->dmin = 0;
    calPage_->dmax = 0;
    calPage_->dmaxrow = 1;

    Protected("First-run help", [] { ShowFirstRunHelp(); });

    UpdateRasterList();

    // Opened last, so that a request meets a window whose platform and rasters are settled. If it
    // fails, the program runs on without DDE.
    Protected("DDE server", [this] {
        ddeServer_ = std::make_unique<dde::Server>(AppProgramName()); // the program's name
        // The answer is true once the request is queued, even if its lines have to wait or fail
        // later.
        ddeServer_->AddTopic(QStringLiteral("command"), [this](const QString& macro) { return batch_->commandExecuteMacro(macro); });
        ddeServer_->Register();
    });
}

void TZevEdu::ApplyBatchModeLayout()
{
    setWindowTitle(AppIdentity().AppNameVer() + u' ' + TranslateMsg(QStringLiteral("msg6"), QStringLiteral("(tryb wsadowy)")));
    // Find is used without a null test here and in the next loop, so each listed name must belong
    // to an existing widget.
    for (const char* name : {"ButtonLoadRaster", "SBtnGenSiatki", "SBtnFastGridCal"})
        Find<QWidget>(QLatin1String(name))->setEnabled(false);
    for (const char* name : {"W1", "O1", "W2", "O2", "ButtonFurtherCal"})
        Find<QWidget>(QLatin1String(name))->setVisible(false);
    const auto remove = [this](const char* menu, std::initializer_list<const char*> items) {
        auto* m = Find<QMenu>(QLatin1String(menu));
        for (const char* item : items) {
            QAction* a = Find<QAction>(QLatin1String(item));
            m->removeAction(a);
            // removeAction only takes the item out of this menu. Deleting it removes the action
            // everywhere, so a later Find by that name comes back empty.
            delete a;
        }
    };
    for (const char* s : {"Src", "Dest"}) {
        // Owns the joined names while remove reads their raw pointers. For "Crop" and "Src" the
        // entry is MenuItemCropSrc, taken from PopupMenuSrc.
        std::vector<QByteArray> names;
        for (const char* base : {"Sep1", "Inversion", "Crop", "Despeckle", "DrawRect", "CutRect", "DrawPolygon",
                                 "CutPolygon", "Sep2", "Undo"})
            names.push_back(QByteArray("MenuItem") + base + s);
        // The indexes 0 to 9 match the ten bases above; a base added or dropped there must be
        // changed here too.
        remove((QByteArray("PopupMenu") + s).constData(),
               {names[0].constData(), names[1].constData(), names[2].constData(), names[3].constData(),
                names[4].constData(), names[5].constData(), names[6].constData(), names[7].constData(),
                names[8].constData(), names[9].constData()});
    }
    remove("Punktykalibracji1", {"MenuReadCP", "N1", "MenuAddPointsByClickingAtDrawing", "N2", "Czytajzpliku1"});
    remove("CalGrdMnu", {"N5", "MenuItemZoomCPraster", "MenuItemZoomCPdesign", "Iddonajwikszejodchyki1"});
}

bool TZevEdu::event(QEvent* e)
{
    // The base class handles the event first, and FormActivate waits for the event loop. Show and
    // activation can each queue a call, so FormActivate must bear being repeated.
    const bool handled = ui::MainForm::event(e);
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show)
        QTimer::singleShot(0, this, [this] { FormActivate(); });
    return handled;
}

void TZevEdu::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TZevEdu::dropEvent(QDropEvent* e)
{
    QStringList paths;
    // Links that are not local files are dropped silently. The paths are copied out here because
    // the mime data belongs to the drop, which is over when the timer fires.
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    e->acceptProposedAction();
    // The drop ends first; its files are then taken like a command.
    QTimer::singleShot(0, this, [this, paths] { RunCommand([this, paths] { rasters_->WMDropFiles(paths); }); });
}

void TZevEdu::FormActivate()
{
    if (quitOnActivate_) {
        close();
        return;
    }
    // Nothing else would end a run whose batch file cannot be read.
    if (!batch_->RunPendingBatchFile()) {
        // Failed lines in a readable batch file do not lead here; they are only counted.
        close();
        return;
    }
    // The flag is tested first because this runs at every activation. It is set on the QWindow,
    // since QWidget's setWindowFlags would hide the window.
    if (QWindow* w = windowHandle(); w && !w->flags().testFlag(Qt::WindowStaysOnTopHint))
        w->setFlag(Qt::WindowStaysOnTopHint, true);
}

int TZevEdu::CadTypeValue() const
{
    return CadLink().platform.CadType;
}

QString TZevEdu::CadName() const
{
    return CadLink().platform.CadName;
}

void TZevEdu::ReportCommandError(const QString& text)
{
    // ShowBatchError joins a line and its error with a carriage return, which the stderr copy
    // turns into a line break.
    DebugLog(text);
    // Without a screen nobody reads the box: the failure goes to stderr as well.
    if (QGuiApplication::platformName() == u"offscreen")
        std::fprintf(stderr, "Sheetsmith: %s\n", QString(text).replace(u'\r', u'\n').toUtf8().constData());
    ui::MessageDlg(text, ui::MsgDlgType::Error, ui::mbOK);
}

void TZevEdu::closeEvent(QCloseEvent* e)
{
    FormCloseSteps();
    ui::MainForm::closeEvent(e);
}

void TZevEdu::FormCloseSteps()
{
    if (closed_)
        return;
    // Set before the steps run, so a second close arriving during them returns at once.
    closed_ = true;
    // Undo copies are found through the records, so they must go before the records are released.
    Protected("Undo copies", [this] {
        for (PRas r : {source_, destination_})
            if (r)
                DeleteUndoCopy(*r);
        // Each entry has its own guard, so one copy that cannot be deleted does not keep the rest
        // of the list.
        for (qsizetype i = rasLst_.size() - 1; i >= 0; --i)
            Protected("Undo copy", [&] { DeleteUndoCopy(*rasLst_[i]); });
    });
    // The bitmaps go back to the system beside the steps below, which need none of them.
    TBitmapsFreedBeside freed;
    Protected("Raster records", [&] { freed.Take(records_.ReleaseAllButBitmaps()); });
    Protected("Calibration settings window", [] { FreeCalSetupWindow(); });
    Protected("Report removal", [this] { TCalibrationPage::ForgetTempReport(); });
    Protected("Settings at exit", [this] {
        // One save of the file for all three.
        TVtIniBuilder writes;
        writes.WriteInteger(QStringLiteral("options"), QStringLiteral("MapScaleDenominator"), options.MapScaleDenominator);
        writes.WriteInteger(QStringLiteral("setup"), QStringLiteral("RecentCalMethod"), calPage_->SelectedCalMethod());
        writes.WriteBool(QStringLiteral("setup"), QStringLiteral("RecentCalMethodHausbrandt"), ChBHausbrandt->isChecked());
        // Caught here rather than in Protected so that the log gets the text AppIniWriteFailure
        // makes of it.
        try {
            const TAppIniBracket ini;
            ini->Write(writes);
        } catch (const EIniFileException& e) {
            DebugLog(QStringLiteral("Settings at exit failed: %1").arg(AppIniWriteFailure(e)));
        }
    });
    // Requests and drops are shut off before the CAD link goes down, so no new command arrives
    // needing it.
    Protected("DDE server", [this] {
        if (ddeServer_)
            ddeServer_->Unregister();
    });
    setAcceptDrops(false);
    Protected("CAD link", [] {
        if (CadLink().connection.LinkOpen)
            DisconnectCad();
        // Runs whether or not a link was open; only the disconnect depends on that.
        ShutdownCadLink();
    });
    Protected("Update check", [] { CheckForUpdatesAtExit(); });
}

void TZevEdu::FreeRasterRecords()
{
    records_.ReleaseAll();
}

void TZevEdu::CloseMainWindow()
{
    // Goes through closeEvent, so a close asked for by a batch line takes the same FormCloseSteps
    // as one by the user.
    close();
}
