// The fast calibration on a grid: the settings window, the command breaker's files, the walk over the
// crosses by the transport of the CAD, then the lines read back and the calibration run.
#include "mainwindow/calpage/CalibrationPage.h"

#include "cadexchange/GridWalkPorts.h"
#include "cadlink/CadHaltpane.h"
#include "cadlink/CadLink.h"
#include "calibration/MapSheets.h"
#include "core/vtDebug.h"
#include "core/widgets/VeltValEdit.h"
#include "core/widgets/VtLang.h"
#include "mainwindow/calpage/FastGrdSet.h"
#include "mainwindow/options/MainOptions.h"
#include "platform/os/Clock.h"
#include "platform/os/LogCaught.h"
#include "platform/ui/DialogService.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QSpinBox>
#include <QWidget>

namespace {

// A name that cannot be parsed is an ordinary case here: the exception is logged and an empty
// sheet returned, which callers recognise by a Scale of 0.
TMapSheet SheetOf(const QString& name)
{
    try {
        return SheetNameToExtent(name);
    } catch (...) {
        LogCaught("SheetOf");
        return {};
    }
}

// The texts fill the structure by position, so their order must follow its fields.
TGridWalkTexts WalkTexts()
{
    return {TranslateMsg(QStringLiteral("ClickPointRaster"), QStringLiteral("Wskaż punkt na rastrze:")),
            TranslateMsg(QStringLiteral("kolumna"), QStringLiteral("kolumna")),
            TranslateMsg(QStringLiteral("wiersz"), QStringLiteral("wiersz")),
            TranslateMsg(QStringLiteral("msg35"), QStringLiteral("Kalibracja na siatkę")),
            TranslateMsg(QStringLiteral("msg36"), QStringLiteral("Przerwano wskazywanie punktów siatki."))};
}

} // namespace

// Derives a sheet name from the source raster's file name in two attempts, first with the
// separators made into dots, then with foreign characters stripped. The result is empty when there
// is no raster or neither attempt gives a scale.
QString TCalibrationPage::GetDefaultMapId() const
{
    const PRas source = host_.SourceRaster();
    if (!source)
        return {};
    QString name = QFileInfo(source->FilePath).completeBaseName();
    name.replace(u'_', u'.').replace(u'-', u'.');
    TMapSheet sheet = SheetOf(name);
    if (sheet.Scale == 0) {
        // Letters and other marks go, except the last character.
        for (qsizetype i = name.size() - 2; i >= 0; --i)
            if (!name[i].isDigit() && name[i] != u'.')
                name.remove(i, 1);
        while (name.startsWith(u'.'))
            name.remove(0, 1);
        sheet = SheetOf(name);
    }
    if (sheet.Scale == 0)
        return {};
    // The name is rebuilt from the middle of the sheet, since a corner or an edge is shared with
    // the neighbouring sheets.
    return PointToSheetName(sheet.X + sheet.DX / 2, sheet.Y + sheet.DY / 2, sheet.Scale);
}

void TCalibrationPage::SBtnFastGridCalClick()
{
    if (host_.CadTypeValue() == cadNone)
        return;
    TFastGrdSet form(host_.SourceRaster(), &window_);
    form.defaultmapnr = GetDefaultMapId();
    ui::ShowModal(form);
    double stepY = 0, stepX = 0;
    // Closing the window without Start leaves ok false. Steps is asked again here to obtain the
    // numbers.
    if (!form.ok || !form.Steps(stepY, stepX))
        return;
    const PRas source = host_.SourceRaster();
    // GridWalkStart takes the column spacing first, the reverse of the order in Steps. The raster
    // is optional in this mode; without one its dimy is passed as 0.
    TGridWalkSetup setup =
        GridWalkStart(stepX, stepY, form.SErow->value(), form.SEcol->value(), form.OriginItem() == 0, form.VEx->Value(),
                      form.VEy->Value(), source != nullptr, source ? source->dimy : 0);
    if (form.ChbAutoDetectCross->isChecked() && source) {
        setup.autoDetect = true;
        RasterBounds(*source, setup.boxMinN, setup.boxMinE, setup.boxMaxN, setup.boxMaxE);
        setup.imageWidth = source->Width;
        setup.imageHeight = source->Height;
    }

    const QString breakFile = GridBreakFile();
    const int32_t cad = host_.CadTypeValue();
    const bool ustn = cad == cadUstn7 || cad == cadUstn8;
    // Declared outside the block because it must outlive the breaker, which ends with the block
    // before the points are read back.
    bool broken = false;
    {
        // MicroStation's macro polls the result file itself and gets no breaker window.
        const hookplane::HaltpaneGuard breaker(
            TranslateMsg(QStringLiteral("msg97"), QStringLiteral("Trwa wskazywanie punktów siatki")),
            TranslateMsg(QStringLiteral("Break"), QStringLiteral("Przerwij")), QFileInfo(GridBusyFile()).fileName(),
            QFileInfo(breakFile).fileName(), false, ustn ? hookplane::HaltpaneLauncher() : hookplane::HaltpaneLauncher(::RunHaltpane));
        // Checked before the main window goes back, so this way out has no window to restore.
        if (!breaker.Ready()) {
            DebugLog(QStringLiteral("The grid walk could not write %1: %2").arg(breaker.BusyFile(), breaker.Error()));
            ui::MessageDlg(TranslateMsg(QStringLiteral("GenSiatkiFmsgSave"), QStringLiteral("Nie udało się zapisać pliku:")) +
                               u'\r' + breaker.BusyFile(),
                           ui::MsgDlgType::Warning, ui::mbOK);
            return;
        }
        host_.SendMainWindowBack();
        os::CurrentClock().SleepMs(800);
        ActivateCadWindow();

        const TGridWalkTexts texts = WalkTexts();
        try {
            if (ustn) {
                const CadLinkScope link;
                RunUstnMacro(GridWalkMacro(setup, texts, breakFile, source), true, texts.commandName, 1, 999999, texts.click);
            } else if (cad == cadIcad && CadLink().facts.IcadPointObjects) {
                const CadLinkScope link;
                TGridWalkIcadPort port(texts, source);
                // A port that does not open ends the command without reading points, so the window
                // has to be brought forward here.
                if (!port.Open()) {
                    host_.BringMainWindowFront();
                    return;
                }
                broken = RunGridWalk(setup, port).broken;
                window_.activateWindow();
            } else {
                TGridWalkCadPort port(texts, source);
                broken = RunGridWalk(setup, port).broken;
                window_.activateWindow();
            }
            host_.BringMainWindowFront();
            // ReadCpFromDesign below takes these options for its export and reading; the second
            // makes it export with 2 instead of 1. They keep these values after the command.
            options_.ReadCPElmMode = 1;
            options_.ReadCPUseLastEditingLayer = true;
            options_.ReadCPFirstAtRaster = true;
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("The fast calibration on a grid failed: %1").arg(QString::fromLocal8Bit(e.what())));
            // A failed walk counts as a broken one, so half a grid is not read back or calibrated.
            broken = true;
            host_.BringMainWindowFront();
        }
        // The macro branch does not set the flag itself, so a stop made there arrives through the
        // breaker. It has to be asked while the guard still exists.
        broken = broken || breaker.Broken();
    }
    if (broken)
        return;
    ReadCpFromDesign();
    Button4Click();
}
