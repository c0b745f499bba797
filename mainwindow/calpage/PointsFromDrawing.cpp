// Control points from the drawing: lines and texts read through the points file, clicked pairs, and
// the deletion of the lines read.
#include "mainwindow/calpage/CalibrationPage.h"

#include "cadexchange/CadRasters.h"
#include "cadexchange/CpPointsReader.h"
#include "cadexchange/PointsFile.h"
#include "cadlink/CadLink.h"
#include "core/VtGridModel.h"
#include "core/vtDebug.h"
#include "core/widgets/VtLang.h"
#include "core/widgets/vtgrid.h"
#include "mainwindow/options/MainOptions.h"
#include "core/_Funkcje.h"
#include "mainwindow/calpage/GetCalPts.h"
#include "platform/os/Clock.h"
#include "platform/ui/DialogService.h"
#include "platform/os/TempFolder.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSet>

namespace {

// The control-point table of the window and its source raster, as the points-file reader fills it.
class TWindowCpTable : public TCpTableSink {
public:
    // Holds references to the page and the raster, so it may live no longer than either;
    // ReadCpFromDesign keeps it on the stack for a single read.
    TWindowCpTable(TCalibrationPage& page, const TRas& source) : w_(page), source_(source) {}
    bool PutCpRow(double rasterNorth, double rasterEast, double designNorth, double designEast) override
    {
        return w_.PutCpRow(rasterNorth, rasterEast, designNorth, designEast);
    }
    void PutCpTextRow(const QString& name, int column, int row, double designNorth, double designEast) override
    {
        // The name goes into the row current at this moment, before the coordinates are put. The
        // lower bound of 1 keeps it out of row 0 when no row is current.
        w_.CpGrid().SetCells(1, std::max(1, w_.CurrentCpRow()), name);
        w_.PutCpRowPixels(column, row, designNorth, designEast);
    }
    void RasterPixel(double north, double east, double& column, double& row) const override
    {
        WorldToPixel(source_, north, east, column, row);
    }
    int ImageWidth() const override { return source_.Width; }
    int ImageHeight() const override { return source_.Height; }

private:
    TCalibrationPage& w_;
    const TRas& source_;
};

} // namespace

bool TCalibrationPage::SourceAcceptable(PRas source) const
{
    if (!source) {
        ui::MessageDlg(TranslateMsg(QStringLiteral("msg29"), QStringLiteral("Nie określono rastra źródłowego.")),
                       ui::MsgDlgType::Information, ui::mbOK);
        return false;
    }
    // Rotation is checked just for a raster for which CadGetRaster answers 1; with another answer
    // the raster is accepted as it stands.
    return CadGetRaster(source) != 1 || CheckZeroRotation(source->Rotation, source->Afinity);
}

void TCalibrationPage::WireCpDesignCommands()
{
    // One name serves both calls, guarding first and enabling second, so a command becomes
    // available when its action is in place. The actions capture this page, which must therefore
    // outlive their use.
    const auto on = [this](const char* name, std::function<void()> command) {
        host_.GuardCommand(host_.Component(QLatin1String(name)), std::move(command));
        host_.SetCommandsEnabled({name}, true);
    };
    on("MenuReadCP", [this] { ReadCpFromDesign(); });
    on("MenuItemClearCpFromDrawing2", [this] { ClearCpLinesFromDrawing(); });
    on("MenuItemClearCpFromDrawing", [this] { ClearCpLinesFromDrawing(); });
    on("MenuAddPointsByClickingAtDrawing", [this] { MenuAddPointsByClickingAtDrawingClick(); });
    on("SBtnFastGridCal", [this] { SBtnFastGridCalClick(); });
}

// Returns the number of points the reader counted, or 0 when the raster is refused or there is no
// readable points file. In those cases the table stays untouched, because clearing waits until the
// lines are in memory.
int TCalibrationPage::ReadCpFromDesign()
{
    PRas source = host_.SourceRaster();
    if (!SourceAcceptable(source))
        return 0;
    QString path;
    ExportCadPointsFile(path, options_.ReadCPElmMode, options_.ReadCPUseLastEditingLayer ? 2 : 1);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return 0;
    const os::FileGone gone(path);
    const std::optional<QStringList> lines = exchange::ReadPointsFile(path);
    if (!lines) {
        DebugLog(QStringLiteral("The points file %1 could not be read").arg(path));
        return 0;
    }
    // The table is emptied only now that there is something to read.
    if (options_.ReadCPClearTableBefore)
        ClearCpTable();
    else
        NextFreeCpRow(true);

    TCpReadOptions read;
    read.ElmMode = options_.ReadCPElmMode;
    read.TextsFormats = options_.ReadCPTextsFormats;
    read.UseLastEditingLayer = options_.ReadCPUseLastEditingLayer;
    read.IgnoreOutsideRaster = options_.ReadCPIgnorePoinstOutsideRaster;
    read.FirstAtRaster = options_.ReadCPFirstAtRaster;
    TWindowCpTable table(*this, *source);
    TCpReadResult result;
    // Hiding the grid spares redrawing for each row. isVisibleTo the parent tells the grid's own
    // setting even when the page around it is hidden; isVisible would then answer false and the
    // grid would stay hidden afterwards.
    const bool shown = grid_->isVisibleTo(grid_->parentWidget());
    grid_->setVisible(false);
    result = ReadCpPointsFile(*lines, read, table);
    grid_->setVisible(shown);
    // A malformed record is logged without giving up the result: the count and the ids gathered
    // are still used below.
    if (result.Failed)
        DebugLog(QStringLiteral("The points file %1 holds a malformed record; reading stopped there").arg(path));
    // Ids already listed from earlier reads are not added a second time. ClearCpLinesFromDrawing
    // later walks this list to delete the elements.
    const QSet<QString> known(CpElementsLst.begin(), CpElementsLst.end());
    for (const QString& id : result.Ids)
        if (!known.contains(id))
            CpElementsLst << id;
    NextFreeCpRow(true);
    return result.Count;
}

// Works for three CAD types and only with useaxauto set; otherwise it returns without a message.
void TCalibrationPage::ClearCpLinesFromDrawing()
{
    const CadLinkScope link;
    const CadLinkState& s = CadLink();
    const int32_t t = s.platform.CadType;
    if (!((t == cadUstn8 || t == cadAcad || t == cadIcad) && s.settings.useaxauto))
        return;
    for (const QString& stored : CpElementsLst) {
        QString id = stored;
        // For this CAD the stored text is a file position and has to be turned into an element id.
        // Text that is not a number becomes an empty id and is skipped below.
        if (t == cadUstn8) {
            bool ok = false;
            const int32_t filePos = stored.toInt(&ok);
            id = ok ? ElementIdFromFilePos(filePos, 0) : QString();
        }
        if (id.isEmpty())
            continue;
        const CadObject element = ElementFromId(id);
        // An id that gives no element is passed over, and the remaining ones are still deleted.
        if (!element.isEmpty())
            DeleteElement(element);
    }
}

void TCalibrationPage::MenuAddPointsByClickingAtDrawingClick()
{
    if (!SourceAcceptable(host_.SourceRaster()))
        return;
    TGetCalPtsFrm form(&window_);
    GlobalLanguage().Translate();
    if (ui::ShowModal(form) != ui::mrOk)
        return;
    const CadLinkScope link;
    const bool lines = form.CheckBoxCpVectorPlace->isChecked();
    // Layer, colour, weight and style matter to the connecting lines alone, so the CAD's current
    // settings are left as they are when no lines are wanted.
    if (lines) {
        // Text that is not a whole number gives 0: " 3 " becomes 3, "red" becomes 0. Layer and
        // line style go through as text instead.
        const auto number = [](const QLineEdit* e) { return int32_t(e->text().trimmed().toInt()); };
        if (form.CheckBoxCpVectorSetLayer->isChecked())
            SetCadLevel(form.EditCpVectorLayer->text());
        if (form.CheckBoxCpVectorSetColor->isChecked())
            SetCadColor(number(form.EditCpVectorColor));
        if (form.CheckBoxCpVectorSetWeight->isChecked())
            SetCadWeight(number(form.EditCpVectorWeight));
        if (form.CheckBoxCpVectorSetLStyle->isChecked())
            SetCadLineStyle(form.EditCpVectorLStyle->text());
    }
    host_.SendMainWindowBack();
    const QString rasterPrompt = TranslateMsg(QStringLiteral("ClickPointRaster"), QStringLiteral("Wskaż punkt na rastrze:"));
    const QString designPrompt = TranslateMsg(QStringLiteral("ClickPointDesign"), QStringLiteral("Wskaż punkt na rysunku:"));
    // Runs until a pick returns less than 1. A raster point whose design point is then refused is
    // dropped, so the table receives complete pairs.
    for (;;) {
        double rx = 0, ry = 0, rz = 0, dx = 0, dy = 0, dz = 0;
        if (GetCadPoint(rasterPrompt, rx, ry, rz) < 1)
            break;
        os::CurrentClock().SleepMs(500);
        if (GetCadPoint(designPrompt, dx, dy, dz) < 1)
            break;
        os::CurrentClock().SleepMs(500);
        // The source raster is asked for afresh each time, as it may change during the picks. The
        // row goes in before the line is drawn, so a refused row leaves no line behind. The x
        // values go where PutCpRow takes northings, the y values where it takes eastings.
        if (!host_.SourceRaster() || !PutCpRow(rx, ry, dx, dy))
            break;
        if (lines)
            DrawCadLine(rx, ry, 0, dx, dy, 0);
    }
    // The ways out of the loop are all breaks and not returns, so the window comes back to the
    // front after each of them.
    host_.BringMainWindowFront();
}
