// Members of TZevEdu: the calibration page's commands.
// The commands of the calibration page: the calibrate buttons, the control-point data menu (parameters,
// report, control-point files) and the method names that the calibration takes from the method menu.
#include "mainwindow/ZevEdu.h"

#include "calibration/run/CalibrationRun.h"
#include "core/MyUtls.h"
#include "core/widgets/VtLang.h"
#include "core/widgets/txtreport.h"
#include "platform/os/TempFolder.h"
#include "platform/os/TextCodec.h"
#include "platform/ui/DialogService.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QWidget>

namespace {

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

QString CpFileFilter()
{
    return TranslateMsg(QStringLiteral("Punkty wpasowania"), QStringLiteral("Punkty wpasowania"))
           + QStringLiteral(" (*.kal)|*.kal");
}

} // namespace

QString TZevEdu::CalMethodCaption(TCalMethod method) const
{
    const char* name = MethodItemName(method);
    const QAction* item = name ? Find<QAction>(QLatin1String(name)) : nullptr;
    return item ? item->text() : DefaultCalMethodCaption(method);
}

void TZevEdu::WireCalibrationPage()
{
    // The method names of messages and reports follow the menu's (translated) captions while a main
    // window exists; without one they are the Polish defaults.
    SetCalMethodCaptionProvider([](TCalMethod method) {
        return ZevEdu ? ZevEdu->CalMethodCaption(method) : DefaultCalMethodCaption(method);
    });

    const auto guarded = [this](const char* name, std::function<void()> command) {
        GuardCommand(Component(QLatin1String(name)), std::move(command));
    };
    // Enabled by SetSrcRas.
    guarded("ButtonWarp", [this] { Button4Click(); });
    guarded("BitBtnKalibr", [this] { Button4Click(); });
    auto* dataMenu = Find<QMenu>(QStringLiteral("Punktykalibracji1"));
    for (const char* name : {"ButtonWarpData", "BitBtnDaneKal"}) {
        auto* button = Find<QWidget>(QLatin1String(name));
        guarded(name, [this, button] { ButtonWarpDataClick(button); });
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, this,
                [dataMenu, button](const QPoint& at) { dataMenu->popup(button->mapToGlobal(at)); });
    }
    connect(dataMenu, &QMenu::aboutToShow, this, &TZevEdu::Punktykalibracji1Popup);
    // Enabled when the data menu opens (Punktykalibracji1Popup).
    guarded("Czytajzpliku1", [this] { Wczytajpunktykalibracji1Click(); });
    guarded("Zapiszdopliku1", [this] { Zapiszpunktykalibracji1Click(); });
    guarded("Raport1", [this] { Raport1Click(); });
    guarded("Oblicz1", [this] { Oblicz1Click(); });
    WireCpDesignCommands();
    WireCpTableMenu();
    WireGridCommands();
}

void TZevEdu::Button4Click()
{
    ShowCalRunResult(CalibrateRaster(cmodeCalibrate, 0));
}

void TZevEdu::ButtonWarpDataClick(QWidget* button)
{
    if (button)
        Find<QMenu>(QStringLiteral("Punktykalibracji1"))->popup(button->mapToGlobal(QPoint(0, button->height())));
}

bool TZevEdu::ExistingReportOfDestination() const
{
    const QString report = flags_.ReportPath;
    return !source_ && destination_ && !report.isEmpty() && QFileInfo(report).isFile();
}

void TZevEdu::ForgetTempReport()
{
    const QString report = flags_.ReportPath;
    if (report.isEmpty())
        return;
    if (QFileInfo(report).isFile() && os::IsPathInside(report, os::PrivateTempDir()))
        QFile::remove(report);
    if (!QFile::exists(report))
        flags_.ReportPath.clear();
}

void TZevEdu::Punktykalibracji1Popup()
{
    if (QAction* read = Find<QAction>(QStringLiteral("MenuReadCP")))
        read->setText(options.ReadCPUseLastEditingLayer
                          ? TranslateMsg(QStringLiteral("msg66"), QStringLiteral("Pobierz z ostatniej edytowanej warstwy"))
                          : TranslateMsg(QStringLiteral("msg67"), QStringLiteral("Pobierz z zaznaczonych elementów")));
    const bool source = source_ != nullptr;
    SetCommandsEnabled({"Czytajzpliku1", "Zapiszdopliku1", "Oblicz1"}, source);
    SetCommandsEnabled({"Raport1"}, source || ExistingReportOfDestination());
}

void TZevEdu::Oblicz1Click()
{
    if (source_)
        ShowCalRunResult(CalibrateRaster(cmodeParameters, 0));
}

void TZevEdu::Raport1Click()
{
    if (!ExistingReportOfDestination() && source_) {
        ForgetTempReport();
        flags_.ReportPath.clear();
        ShowCalRunResult(CalibrateRaster(cmodeReport, 0));
    }
    const QString report = flags_.ReportPath;
    QString text;
    if (report.isEmpty() || !QFileInfo(report).isFile() || !os::ReadTextFile(report, text))
        return;
    auto* window = new TtxtreportF(this); // frees itself when closed, and closes with the main window
    window->setWindowTitle(TranslateMsg(QStringLiteral("Report"), QStringLiteral("Raport")));
    window->SetWordWrap(false);
    GlobalLanguage().Translate();
    window->SetReportText(os::SplitLines(text).join(u'\n'));
    window->show();
}

void TZevEdu::Wczytajpunktykalibracji1Click()
{
    if (!source_)
        return;
    ui::DialogRequest request;
    request.kind = ui::DialogKind::OpenFile;
    request.caption = TranslateMsg(QStringLiteral("msg27"), QStringLiteral("Otwieranie pliku..."));
    request.filter = CpFileFilter() + u'|'
                     + TranslateMsg(QStringLiteral("Punkty wpasowania"), QStringLiteral("Punkty wpasowania"))
                     + QStringLiteral(" CadRaster (*.cav)|*.cav");
    const QString file = ui::OpenFileDialog(request);
    if (!file.isEmpty() && !LoadCpFromFile(file))
        ui::MessageDlg(TranslateMsg(QStringLiteral("msgCpFileNotRead"),
                                    QStringLiteral("Nie wczytano punktów dostosowania z pliku %s: plik nie zawiera "
                                                   "żadnego punktu w znanym formacie. Tabela pozostała bez zmian."))
                           .replace(QStringLiteral("%s"), file),
                       ui::MsgDlgType::Warning, ui::mbOK);
}

void TZevEdu::Zapiszpunktykalibracji1Click()
{
    if (!source_)
        return;
    ui::DialogRequest request;
    request.kind = ui::DialogKind::SaveFile;
    request.caption = TranslateMsg(QStringLiteral("msg28"), QStringLiteral("Zapisywanie pliku..."));
    request.filter = CpFileFilter();
    request.defaultExt = QStringLiteral("kal");
    request.overwritePrompt = true;
    const QString file = ui::SaveFileDialog(request);
    if (!file.isEmpty())
        SaveCpToFile(file);
}
