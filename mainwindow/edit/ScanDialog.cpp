/*
 * Supplies the scanning classes with a user interface: one dialog class that appears either as a
 * list of devices or as a form for mode and resolution, and three callbacks registered together.
 * The first two callbacks build the dialog, show it modally and turn its widgets into an answer.
 * The third runs the scan job on a worker thread behind a wait window, whose break request the job
 * polls through the function it is given. The registration must be done before the scanning
 * objects are used.
 */
#include "mainwindow/edit/ScanDialog.h"

#include "core/ThreadProgress.h"
#include "core/widgets/VtLang.h"
#include "core/widgets/VtThread.h"
#include "platform/automation/WiaScanning.h"
#include "platform/ui/DialogService.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// Both sets of widgets are built in either case and one is hidden, so the public pointers are
// valid whichever form is shown. The devices list alone decides: an empty one gives the settings
// form, and current then has no effect.
TScanDlg::TScanDlg(const QStringList& devices, int current, const QStringList& modes)
    : ui::Form(nullptr, QStringLiteral("ScanDlg"), QStringLiteral("TScanDlg"))
{
    const bool choice = !devices.isEmpty();
    setWindowTitle(choice ? QStringLiteral("Wybierz skaner") : QStringLiteral("Skanowanie"));
    auto* layout = new QVBoxLayout(this);
    ListDevices = Add(new QListWidget(this), QStringLiteral("ListDevices"), QStringLiteral("TListBox"));
    ListDevices->addItems(devices);
    ListDevices->setCurrentRow(current);
    ListDevices->setVisible(choice);
    layout->addWidget(ListDevices);
    auto* settings = new QWidget(this);
    auto* form = new QHBoxLayout(settings);
    form->addWidget(new QLabel(QStringLiteral("Tryb:"), settings));
    CoBoMode = Add(new QComboBox(settings), QStringLiteral("CoBoMode"), QStringLiteral("TComboBox"));
    CoBoMode->addItems(modes.isEmpty() ? QStringList{QStringLiteral("Color"), QStringLiteral("Gray"), QStringLiteral("Lineart")}
                                       : modes);
    form->addWidget(CoBoMode);
    form->addWidget(new QLabel(QStringLiteral("Rozdzielczość (dpi):"), settings));
    SpinEditDpi = Add(new QSpinBox(settings), QStringLiteral("SpinEditDpi"), QStringLiteral("TSpinEdit"));
    SpinEditDpi->setRange(1, 9600);
    SpinEditDpi->setValue(300);
    form->addWidget(SpinEditDpi);
    settings->setVisible(!choice);
    layout->addWidget(settings);
    auto* buttons = new QHBoxLayout;
    BitBtnOK = Add(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("BitBtnOK"), QStringLiteral("TBitBtn"));
    BitBtnCancel = Add(new QPushButton(QStringLiteral("Anuluj"), this), QStringLiteral("BitBtnCancel"), QStringLiteral("TBitBtn"));
    BitBtnOK->setDefault(true);
    ui::SetModalResult(BitBtnOK, ui::mrOk);
    ui::SetModalResult(BitBtnCancel, ui::mrCancel);
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    layout->addLayout(buttons);
}

void InstallScanDialogs()
{
    automation::WiaScanUi answers;
    // Returns the row of the chosen device, or -1 for none. OK with no current row gives -1 as
    // well, since that is what currentRow reports then.
    answers.chooseDevice = [](const QStringList& devices, int current) {
        TScanDlg dialog(devices, current, {});
        if (ui::ShowModal(dialog) != ui::mrOk)
            return -1;
        return dialog.ListDevices->currentRow();
    };
    // Changes mode and dpi just when OK was pressed; after a cancel the caller's values stand.
    answers.askSettings = [](const QStringList& modes, QString& mode, int& dpi) {
        TScanDlg dialog({}, -1, modes);
        // The match is exact and case-sensitive. A mode that is not in the list leaves the first
        // entry selected.
        const int at = dialog.CoBoMode->findText(mode);
        if (at >= 0)
            dialog.CoBoMode->setCurrentIndex(at);
        // The spin box limits the value to its range of 1 to 9600, so a dpi of 0 is shown as 1 and
        // 12000 as 9600.
        dialog.SpinEditDpi->setValue(dpi);
        if (ui::ShowModal(dialog) != ui::mrOk)
            return false;
        mode = dialog.CoBoMode->currentText();
        dpi = dialog.SpinEditDpi->value();
        return true;
    };
    answers.runScan = [](const std::function<os::ScanResult(const std::function<bool()>&)>& job) {
        os::ScanResult result;
        // Starts as Cancelled, so a job that never gets to run is not reported as a finished scan.
        result.outcome = os::ScanResult::Outcome::Cancelled;
        T100PointerArray params{};
        const bool ended = RunInThread([&](P100PointerArray) { result = job([] { return BreakRequested(); }); }, &params,
                                       TranslateMsg(QStringLiteral("msgScanning"), QStringLiteral("Skanowanie...")),
                                       [] { SetBreakRequested(true); });
        // A job that completed although the wait was broken off still counts as cancelled. An
        // outcome other than Done is passed on unchanged, so an error is not hidden by the break.
        if (!ended && result.outcome == os::ScanResult::Outcome::Done)
            result.outcome = os::ScanResult::Outcome::Cancelled;
        return result;
    };
    automation::RegisterWiaScanning(std::move(answers));
}
