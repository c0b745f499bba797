// The commands of the calibration page: the calibrate buttons, the control-point data menu (parameters,
// report, control-point files) and the method names that the calibration takes from the method menu.
#include "mainwindow/calpage/CalibrationPage.h"

#include "calibration/CalibrationState.h"
#include "calibration/run/CalibrationRun.h"
#include "mainwindow/options/MainOptions.h"
#include "core/MessageText.h"
#include "core/MyUtls.h"
#include "core/widgets/VtLang.h"
#include "core/widgets/txtreport.h"
#include "core/widgets/vtgrid.h"
#include "platform/os/TempFolder.h"
#include "platform/os/TextCodec.h"
#include "platform/ui/DialogService.h"

#include <QAction>
#include <QFile>
#include <QCheckBox>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QWidget>

namespace {

// Connects the calibration page's components to their handlers and runs the commands behind them.
// Wire comes first: it looks up the grid, the method button and the check box that the rest of the
// page uses, and then attaches the handlers. The calculating commands differ mainly in the mode
// they pass to CalibrateRaster, whose result goes to ShowCalRunResult. The report command and the
// code that forgets a report share the path kept in CalState(). The file commands ask for a file
// name first and leave reading and writing to LoadCpFromFile and SaveCpToFile.
const char* MethodItemName(TCalMethod method)
{
    switch (method) {
    case cmHelmert: return "MenuItemHelmert";
    case cmOrthogonalAffine: return "MenuItemOrthogonalAffine";
    case cmGeneralAffine: return "MenuItemGeneralAffine";
    case cmBisquared: return "MenuItemBisquared";
    case cmOnlyMoveScale: return "MenuItemOnlyMoveScale";
    case cmOnlyMove: return "MenuItemOnlyMove";
    case cmOptimal: return "MenuItemOptimal";
    case cmBilinear: return "MenuItemBilinear";
    case cmBicubic: return "MenuItemBicubic";
    }
    return nullptr;
}

// One name and pattern pair separated by a pipe; a caller that offers more file types adds a
// further pipe and the next pair.
QString CpFileFilter()
{
    return TranslateMsg(QStringLiteral("Punkty wpasowania"), QStringLiteral("Punkty wpasowania"))
           + QStringLiteral(" (*.kal)|*.kal");
}

// The page whose method menu names the methods; the last wired while it exists.
TCalibrationPage* captionPage = nullptr;

} // namespace

TCalibrationPage::~TCalibrationPage()
{
    // Only the page that is registered now may withdraw itself. If another page has been wired
    // since, the method names go on coming from that one.
    if (captionPage == this)
        captionPage = nullptr;
}

QString TCalibrationPage::CalMethodCaption(TCalMethod method) const
{
    const char* name = MethodItemName(method);
    // A method without a menu name and a menu without that item both end in the default caption,
    // so the caller gets a text either way.
    const QAction* item = name ? Item(name) : nullptr;
    return item ? item->text() : DefaultCalMethodCaption(method);
}

void TCalibrationPage::Wire()
{
    grid_ = qobject_cast<TVtGrid*>(host_.Component(QStringLiteral("CalGrd")));
    methodButton_ = qobject_cast<QToolButton*>(host_.Component(QStringLiteral("ButtonCalType")));
    hausbrandt_ = qobject_cast<QCheckBox*>(host_.Component(QStringLiteral("ChBHausbrandt")));
    // The method names of messages and reports follow the menu's (translated) captions while a page
    // exists; without one they are the Polish defaults.
    captionPage = this;
    // The provider captures no page and looks at captionPage on every call. It can therefore stay
    // installed after the page is destroyed and then returns the default names.
    SetCalMethodCaptionProvider([](TCalMethod method) {
        return captionPage ? captionPage->CalMethodCaption(method) : DefaultCalMethodCaption(method);
    });

    grid_->OnDrawCell = [this](QPainter* painter, int col, int row, const QRect& rect, QStyle::State state) {
        CalGrdDrawCell(painter, col, row, rect, state);
    };
    // Any button pressed over column 0 toggles the row's used mark.
    QObject::connect(grid_, &QAbstractItemView::pressed, &window_, [this](const QModelIndex& index) {
        // Row 0 is the header and has no mark to toggle.
        if (index.column() == 0 && index.row() >= 1) {
            InvertRowUsed(index.row());
            window_.update();
        }
    });
    // All items share one handler, which tells the methods apart by the object name of the item
    // passed to it.
    for (QAction* item : qobject_cast<QMenu*>(host_.Component(QStringLiteral("PopupMenuCalType")))->actions())
        if (!item->isSeparator())
            QObject::connect(item, &QAction::triggered, &window_, [this, item] { MenuItemHelmertClick(item); });

    // The component is looked up once, at wiring, so it has to exist under this name before Wire
    // runs.
    const auto guarded = [this](const char* name, std::function<void()> command) {
        host_.GuardCommand(host_.Component(QLatin1String(name)), std::move(command));
    };
    // Enabled by SetSrcRas.
    guarded("ButtonWarp", [this] { Button4Click(); });
    guarded("BitBtnKalibr", [this] { Button4Click(); });
    auto* dataMenu = qobject_cast<QMenu*>(host_.Component(QStringLiteral("Punktykalibracji1")));
    for (const char* name : {"ButtonWarpData", "BitBtnDaneKal"}) {
        auto* button = qobject_cast<QWidget*>(host_.Component(QLatin1String(name)));
        guarded(name, [this, button] { ButtonWarpDataClick(button); });
        // Without this policy the widget does not emit customContextMenuRequested, and a right
        // click would not open the data menu. The signal gives the position in the button's own
        // coordinates, hence the mapping to the screen.
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(button, &QWidget::customContextMenuRequested, &window_,
                         [dataMenu, button](const QPoint& at) { dataMenu->popup(button->mapToGlobal(at)); });
    }
    // The signal comes just before the menu is shown, so the items are brought up to date whether
    // it was opened by a click or by a right click.
    QObject::connect(dataMenu, &QMenu::aboutToShow, &window_, [this] { Punktykalibracji1Popup(); });
    // Enabled when the data menu opens (Punktykalibracji1Popup).
    guarded("Czytajzpliku1", [this] { Wczytajpunktykalibracji1Click(); });
    guarded("Zapiszdopliku1", [this] { Zapiszpunktykalibracji1Click(); });
    guarded("Raport1", [this] { Raport1Click(); });
    guarded("Oblicz1", [this] { Oblicz1Click(); });
    WireCpDesignCommands();
    WireCpTableMenu();
}

void TCalibrationPage::Button4Click()
{
    ShowCalRunResult(CalibrateRaster(cmodeCalibrate, 0));
}

void TCalibrationPage::ButtonWarpDataClick(QWidget* button)
{
    // The point (0, height) is the button's lower left corner, so the menu drops down directly
    // beneath it.
    if (button)
        qobject_cast<QMenu*>(host_.Component(QStringLiteral("Punktykalibracji1")))->popup(button->mapToGlobal(QPoint(0, button->height())));
}

bool TCalibrationPage::ExistingReportOfDestination() const
{
    const QString report = CalState().ReportPath;
    // A source raster rules out the stored report even if its file exists, because the report is
    // then calculated anew from the current table.
    return !host_.SourceRaster() && host_.DestinationRaster() && !report.isEmpty() && QFileInfo(report).isFile();
}

void TCalibrationPage::ForgetTempReport()
{
    TCalibrationState& flags = CalState();
    const QString report = flags.ReportPath;
    if (report.isEmpty())
        return;
    // Only a file inside the private temporary folder is deleted. A report stored elsewhere stays
    // on the disk, and its path is kept as well.
    if (QFileInfo(report).isFile() && os::IsPathInside(report, os::PrivateTempDir()))
        QFile::remove(report);
    // Tests the disk rather than the result of the removal: a file that was already missing clears
    // the path too, while one that could not be deleted keeps it for another attempt.
    if (!QFile::exists(report))
        flags.ReportPath.clear();
}

void TCalibrationPage::Punktykalibracji1Popup()
{
    // The caption follows the option as it stands at each opening, so a changed option shows the
    // next time the menu is opened.
    if (QAction* read = Item("MenuReadCP"))
        read->setText(options_.ReadCPUseLastEditingLayer
                          ? TranslateMsg(QStringLiteral("msg66"), QStringLiteral("Pobierz z ostatniej edytowanej warstwy"))
                          : TranslateMsg(QStringLiteral("msg67"), QStringLiteral("Pobierz z zaznaczonych elementów")));
    const bool source = host_.SourceRaster() != nullptr;
    host_.SetCommandsEnabled({"Czytajzpliku1", "Zapiszdopliku1", "Oblicz1"}, source);
    // The report is the one command here that can also work without a source raster, from a file
    // that an earlier calibration left for the destination.
    host_.SetCommandsEnabled({"Raport1"}, source || ExistingReportOfDestination());
}

void TCalibrationPage::Oblicz1Click()
{
    if (host_.SourceRaster())
        ShowCalRunResult(CalibrateRaster(cmodeParameters, 0));
}

void TCalibrationPage::Raport1Click()
{
    TCalibrationState& flags = CalState();
    if (!ExistingReportOfDestination() && host_.SourceRaster()) {
        ForgetTempReport();
        // ForgetTempReport keeps the path of a report outside the temporary folder. Clearing it
        // here as well means that a run which sets no new path ends at the check below instead of
        // showing the old report.
        flags.ReportPath.clear();
        ShowCalRunResult(CalibrateRaster(cmodeReport, 0));
    }
    const QString report = flags.ReportPath;
    QString text;
    // No report, a missing file and an unreadable one all end the command without a message.
    if (report.isEmpty() || !QFileInfo(report).isFile() || !os::ReadTextFile(report, text))
        return;
    auto* window = new TtxtreportF(&window_); // frees itself when closed, and closes with the main window
    window->setWindowTitle(TranslateMsg(QStringLiteral("Report"), QStringLiteral("Raport")));
    window->SetWordWrap(false);
    GlobalLanguage().Translate();
    // The lines are joined again with a single kind of line end, whatever kind the file used.
    window->SetReportText(os::SplitLines(text).join(u'\n'));
    window->show();
}

void TCalibrationPage::Wczytajpunktykalibracji1Click()
{
    if (!host_.SourceRaster())
        return;
    ui::DialogRequest request;
    request.kind = ui::DialogKind::OpenFile;
    request.caption = TranslateMsg(QStringLiteral("msg27"), QStringLiteral("Otwieranie pliku..."));
    // The filter offers two types, *.kal first and then *.cav, with a pipe between the pairs.
    request.filter = CpFileFilter() + u'|'
                     + TranslateMsg(QStringLiteral("Punkty wpasowania"), QStringLiteral("Punkty wpasowania"))
                     + QStringLiteral(" CadRaster (*.cav)|*.cav");
    const QString file = ui::OpenFileDialog(request);
    QString refusal;
    // An empty name means that the dialog was cancelled; the test comes first, so nothing is
    // loaded then. A successful load ends here too, and only a failed one goes on to a message.
    if (file.isEmpty() || LoadCpFromFile(file, &refusal))
        return;
    // A filled refusal carries its own explanation. If it is empty, the file gave no usable
    // points, and the general message names the file.
    if (!refusal.isEmpty())
        ui::MessageDlg(refusal, ui::MsgDlgType::Warning, ui::mbOK);
    else
        ui::MessageDlg(FilledMessage(TranslateMsg(QStringLiteral("msgCpFileNotRead"),
                                    QStringLiteral("Nie wczytano punktów dostosowania z pliku %s: plik nie zawiera "
                                                   "żadnego punktu w znanym formacie. Tabela pozostała bez zmian.")), {file}),
                       ui::MsgDlgType::Warning, ui::mbOK);
}

void TCalibrationPage::Zapiszpunktykalibracji1Click()
{
    if (!host_.SourceRaster())
        return;
    ui::DialogRequest request;
    request.kind = ui::DialogKind::SaveFile;
    request.caption = TranslateMsg(QStringLiteral("msg28"), QStringLiteral("Zapisywanie pliku..."));
    request.filter = CpFileFilter();
    // Added when the user types a name without an extension, so the saved file matches the filter
    // used for opening.
    request.defaultExt = QStringLiteral("kal");
    request.overwritePrompt = true;
    const QString file = ui::SaveFileDialog(request);
    if (!file.isEmpty())
        SaveCpToFile(file);
}
