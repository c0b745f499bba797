// The grid generator's drawing: the checks before anything is drawn, the command breaker's files, and
// the three ways into the CAD (single drawing calls in one undo group, MicroStation BASIC, the VBA
// macro), and the text export.
#include "mainwindow/grid/GSiatki.h"
#include "cadlink/drawing/Parameters.h"

#include "cadexchange/GridWalkPorts.h"
#include "cadexchange/CadProjectMacros.h"
#include "cadlink/CadHaltpane.h"
#include "cadlink/CadLink.h"
#include "calibration/MapSheets.h"
#include "core/_Funkcje.h"
#include "core/vtDebug.h"
#include "core/widgets/VeltValEdit.h"
#include "core/widgets/VtLang.h"
#include "mainwindow/grid/nodes/GridPrograms.h"
#include "platform/os/LogCaught.h"
#include "platform/os/SafeSave.h"
#include "platform/os/TempFolder.h"
#include "platform/ui/DialogService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <cmath>
#include <optional>

// BtnDrawClick gives the bare name of this path to the breaker and the full path to the drawing
// code. Both must come from here, or a break would go unnoticed.
QString GridGeneratorBreakFile()
{
    return os::PrivateTempDir() + QStringLiteral("vtustnc.bab");
}

namespace {

bool BlockFamily(int32_t cad)
{
    return cad == cadAcad || cad == cadIcad;
}

void Warn(const QString& text)
{
    ui::MessageDlg(text, ui::MsgDlgType::Warning, ui::mbOK);
}

// The warning of a file the generator could not write.
void WarnNotSaved(const QString& path, const QString& error)
{
    DebugLog(QStringLiteral("The grid generator could not write %1: %2").arg(path, error));
    Warn(TranslateMsg(QStringLiteral("GenSiatkiFmsgSave"), QStringLiteral("Nie udało się zapisać pliku:")) + u'\r' + path);
}

// The map scale of CBsc as a whole number; 1000 when it is none.
int ScaleOf(const QString& text)
{
    bool ok = false;
    const int scale = text.trimmed().toInt(&ok);
    // Zero and negative numbers fall back to 1000 too, which keeps the divisors that
    // SheetCountBound derives from the scale above zero.
    return ok && scale > 0 ? scale : 1000;
}

// An upper bound of the sheets of that scale over the range, from the size of the sheet at its corner;
// the sheets are looked for with the corners in order, so a span given the wrong way round counts too.
double SheetCountBound(const TGridNodes& g, int scale)
{
    TMapSheet sheet;
    try {
        sheet = SheetNameToExtent(PointToSheetName(g.xmin, g.ymin, scale));
    } catch (...) {
        LogCaught("SheetCountBound");
        // Clearing the sheet sets its Scale to 0, which selects the substitute size below: 490 by
        // 780 for a scale of 1000.
        sheet = {};
    }
    const double dx = sheet.Scale ? sheet.DX : scale * 0.49, dy = sheet.Scale ? sheet.DY : scale * 0.78;
    // The 2 added on each axis covers sheets cut by either end of the range. With sheets of 490 by
    // 780, a range of 1000 by 1000 gives (2 + 2) * (1 + 2) = 12; a single point still gives 4.
    return (std::floor(std::fabs(g.xmax - g.xmin) / dx) + 2) * (std::floor(std::fabs(g.ymax - g.ymin) / dy) + 2);
}

// The drawing file of a block in the folder: its name with ".dwg" or ".dxf", in any case.
bool BlockFileIn(const QString& folder, const QString& block)
{
    // QDir takes an empty path for the current directory, which must not be searched here.
    if (folder.isEmpty())
        return false;
    const QDir dir(folder);
    for (const QString& entry : dir.entryList(QDir::Files)) {
        const QFileInfo info(entry);
        const QString suffix = info.suffix().toLower();
        // completeBaseName() cuts only the last suffix, so "door.left.dwg" matches the block
        // "door.left".
        if ((suffix == QLatin1String("dwg") || suffix == QLatin1String("dxf")) &&
            info.completeBaseName().compare(block, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

// Opens the undo mark first and then the drawing mode; the destructor undoes them in reverse.
// Holding it as a local object closes the group on early returns and exceptions as well.
TCadDrawingGroup::TCadDrawingGroup()
{
    CadUndoMark();
    SetDrawingMode(true);
}

TCadDrawingGroup::~TCadDrawingGroup()
{
    SetDrawingMode(false);
    CadUndoEnd();
}

// Looks in the names listed in AcBlk first, then in the link's block folder, then in that folder's
// parent. When the result is false, folder may still hold the link's value and is not to be used.
bool TGenSiatkiF::BlockFolderFor(const QString& block, QString& folder) const
{
    folder = CadLink().drawing.BlockFolder;
    for (int i = 0; i < AcBlk->count(); ++i)
        if (AcBlk->itemText(i).compare(block, Qt::CaseInsensitive) == 0) {
            // An empty folder means the block is already in the drawing. BtnDrawClick relies on
            // this, as it lets the VBA macro draw blocks only while BlockFolder is empty.
            folder.clear();
            return true;
        }
    if (BlockFileIn(folder, block))
        return true;
    if (folder.isEmpty())
        return false;
    // cleanPath() removes a trailing slash, without which path() would return the folder itself:
    // "D:/cad/blocks/" gives "D:/cad", then "D:/cad/". A root already ends in a slash and gets no
    // second one.
    QString parent = QFileInfo(QDir::cleanPath(folder)).path();
    if (!parent.endsWith(u'/'))
        parent += u'/';
    if (!BlockFileIn(parent, block))
        return false;
    folder = parent;
    return true;
}

void TGenSiatkiF::BtnDrawClick(bool exporting)
{
    const int32_t cad = CadLink().platform.CadType;
    const int kind = exporting ? gkExport : OutKind();
    const QString block = AcBlk->currentText();
    // True only while the list of block names is offered, so cells on other platforms need no
    // name.
    const bool blocks = kind == gkCells && !AcBlk->isHidden();
    if (blocks && block.isEmpty())
        return;

    // The step and the range are checked before anything is drawn or any file is written.
    const double step = StepItem() == 0 ? TextToFloat(CBsc->currentText()) / 10 : estep->Value();
    // Item 0 takes a tenth of the scale as the step, so 1000 gives 100. With rounding on, PlanGrid
    // widens the range to whole steps: x from 1234 to 1301 becomes 1200 to 1400, which is 3 rows.
    const TGridPlan plan = PlanGrid({exmin->Value(), eymin->Value(), exmax->Value(), eymax->Value(), step,
                                     ChBround->isChecked()});
    switch (plan.refusal) {
    case TGridRefusal::Step:
        Warn(TranslateMsg(QStringLiteral("GenSiatkiFmsgStep"), QStringLiteral("Odstęp siatki musi być większy od zera.")));
        return;
    case TGridRefusal::Range:
        Warn(TranslateMsg(QStringLiteral("GenSiatkiFmsgRange"), QStringLiteral("Zakres siatki nie jest liczbą.")));
        return;
    case TGridRefusal::TooMany:
        // Too many nodes do not matter to the sheet division, which draws sheets instead of nodes
        // and has its own limit below. The other kinds must stop here, because PlanGrid has set
        // rows and cols to 0.
        if (kind != gkSheets) {
            Warn(TranslateMsg(QStringLiteral("GenSiatkiFmsgCount"),
                              QStringLiteral("Siatka miałaby %1 węzłów, a można narysować najwyżej %2."))
                     .arg(plan.count)
                     .arg(kGridNodeLimit));
            return;
        }
        break;
    case TGridRefusal::None: break;
    }
    // A refused count leaves the snapped range, which the sheet division needs alone.
    const TGridNodes& nodes = plan.nodes;
    if (kind == gkSheets) {
        const double sheets = SheetCountBound(nodes, ScaleOf(CBsc->currentText()));
        if (sheets > double(kGridNodeLimit)) {
            Warn(TranslateMsg(QStringLiteral("GenSiatkiFmsgSheets"),
                              QStringLiteral("Zakres obejmuje około %1 arkuszy, a można narysować najwyżej %2."))
                     .arg(sheets >= 9e18 ? INT64_MAX : qint64(sheets))
                     .arg(kGridNodeLimit));
            return;
        }
    }

    const KeptLinkValue<QString> keptFolder(CadLink().drawing.BlockFolder, SetBlockFolder); // BlockFolder back on every path
    if (blocks && BlockFamily(cad)) {
        QString folder;
        if (!BlockFolderFor(block, folder)) {
            Warn(TranslateMsg(QStringLiteral("GenSiatkiFmsgBlock"),
                              QStringLiteral("Nie znaleziono bloku %1 ani w rysunku, ani w folderze bloków."))
                     .arg(block));
            return;
        }
        // Set only after keptFolder has saved the old value, and before the choice of path below,
        // which tests BlockFolder.
        SetBlockFolder(folder);
    }

    const QString breakFile = GridGeneratorBreakFile();
    std::optional<hookplane::HaltpaneGuard> breaker; // an export to a text file cannot be broken off
    // The guard lives until the function returns and so spans whichever drawing path is taken. If
    // it is not ready, nothing has been drawn yet.
    if (kind != gkExport) {
        breaker.emplace(QStringLiteral("Trwa kreślenie siatki"), TranslateMsg(QStringLiteral("Break"), QStringLiteral("Przerwij")),
                        QFileInfo(GridBusyFile()).fileName(), QFileInfo(breakFile).fileName(), false, ::RunHaltpane);
        if (!breaker->Ready()) {
            WarnNotSaved(breaker->BusyFile(), breaker->Error());
            return;
        }
    }

    // The order of the tests matters. cadUstn7 uses its macro for all kinds but sheets, cadUstn8
    // only for cells. The VBA macro serves cadAcad when both settings are on and cadIcad when
    // hpUseVbaMacro is, but never sheets, nor blocks that come from a folder. Whatever remains is
    // drawn by single calls.
    try {
        if (kind == gkExport)
            ExportNodes(nodes);
        else if ((cad == cadUstn7 && kind != gkSheets) || (cad == cadUstn8 && kind == gkCells))
            DrawByUstnMacro(kind, nodes, breakFile);
        else if (kind != gkSheets && (kind != gkCells || CadLink().drawing.BlockFolder.isEmpty()) &&
                 ((cad == cadAcad && CadLink().settings.hpUseVbaMacro && CadLink().settings.hpPreferVbaMacro) ||
                  (cad == cadIcad && CadLink().settings.hpUseVbaMacro)))
            DrawByVbaMacro(kind, nodes, block, breakFile);
        else
            DrawBySingleCalls(kind, nodes, block, breakFile);
    } catch (const std::exception& e) {
        // By the time this runs, unwinding has already closed an undo group opened by
        // DrawBySingleCalls.
        DebugLog(QStringLiteral("The grid generator stopped: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

void TGenSiatkiF::DrawBySingleCalls(int kind, const TGridNodes& g, const QString& block, const QString& breakFile)
{
    if (kind == gkCells && block.isEmpty())
        return;
    // The link is taken before the group, so the group's destructor ends the undo group while the
    // link is still held.
    const CadLinkScope link;
    const TCadDrawingGroup group;
    if (kind == gkSheets) {
        DrawSheets(g);
    } else {
        SetActiveAngle(0);
        // Each arm is a twentieth of the step: a step of 100 gives arms of 5 and a cross 10 wide.
        const double arm = g.step / 20;
        const QString prefix = Edtprzedr->text();
        bool stop = false;
        for (int64_t row = 0; row < g.rows && !stop; ++row) {
            const double X = g.X(row);
            for (int64_t col = 0; col < g.cols && !stop; ++col) {
                const double Y = g.Y(col);
                bool drawn = true;
                if (kind == gkCells) {
                    drawn = InsertCadBlock(X, Y, 0, 1, block) >= 1;
                } else if (kind == gkCrosses) {
                    drawn = DrawCadLine(X, Y, 0, X - arm, Y, 0) >= 1 && DrawCadLine(X, Y, 0, X + arm, Y, 0) >= 1 &&
                            DrawCadLine(X, Y, 0, X, Y - arm, 0) >= 1 && DrawCadLine(X, Y, 0, X, Y + arm, 0) >= 1;
                } else {
                    drawn = DrawCadText(X, Y, 0, prefix + QString::number(g.Number(row, col))) >= 1;
                }
                // A failed drawing call stops both loops at once. The break file is looked for
                // only where the node's number plus one divides by 5, which spares a disk access
                // at the other nodes.
                const int64_t next = g.Number(row, col) + 1;
                stop = !drawn || (next % 5 == 0 && QFileInfo::exists(breakFile));
            }
        }
    }
}

void TGenSiatkiF::DrawSheets(const TGridNodes& g)
{
    const int scale = ScaleOf(CBsc->currentText());
    const QStringList names = SheetNamesInRect(g.xmin, g.ymin, g.xmax, g.ymax, scale).split(u',', Qt::SkipEmptyParts);
    if (names.isEmpty())
        return;
    SetTextJustification(30);
    // The text grows with the scale: 50 drawing units at 1000, 25 at 500.
    SetTextSize(scale * 50.0 / 1000, scale * 50.0 / 1000, -1);
    SetActiveAngle(0);
    for (const QString& name : names) {
        const TMapSheet s = SheetNameToExtent(name);
        // A name whose extent comes back in another scale is passed over, so frames of different
        // sizes do not mix.
        if (s.Scale != scale)
            continue;
        if (DrawCadText(s.X + s.DX / 2, s.Y + s.DY / 2, 0, name) < 1)
            return;
        const int frame = DrawCadRect(s.X, s.Y, s.X + s.DX, s.Y + s.DY);
        if (frame == crNoOperation) {
            // Platforms without rectangles get the frame as four lines.
            const double x2 = s.X + s.DX, y2 = s.Y + s.DY;
            // The lines run round the frame from corner to corner, each starting where the last
            // one ended; the first failure ends the whole division.
            if (DrawCadLine(s.X, s.Y, 0, s.X, y2, 0) < 1 || DrawCadLine(s.X, y2, 0, x2, y2, 0) < 1 ||
                DrawCadLine(x2, y2, 0, x2, s.Y, 0) < 1 || DrawCadLine(x2, s.Y, 0, s.X, s.Y, 0) < 1)
                return;
        } else if (frame < 1) {
            return;
        }
    }
}

void TGenSiatkiF::DrawByUstnMacro(int kind, const TGridNodes& g, const QString& breakFile)
{
    const CadLinkScope link;
    // Crosses go out as a single macro. The other kinds go through GridUstnParts, which gets one
    // callback that reports a break and one that runs a list of macro lines and tells whether it
    // succeeded.
    if (kind == gkCrosses) {
        RunMacroWait(GridUstnCrosses(g, breakFile));
        return;
    }
    GridUstnParts(
        g, kind, Edtprzedr->text(), [&] { return QFileInfo::exists(breakFile); },
        [](const QStringList& lines) { return RunMacroWait(lines) >= 1; });
}

void TGenSiatkiF::DrawByVbaMacro(int kind, const TGridNodes& g, const QString& block, const QString& breakFile)
{
    if (kind == gkCells && block.isEmpty())
        return;
    QString request, error;
    // No loop here looks for the break file, so its path travels in the request. On failure,
    // request names the file shown in the warning.
    if (!CadDrawGridByMacro(GridVbaRequest(kind, g, block, Edtprzedr->text(), breakFile), request, error))
        WarnNotSaved(request, error);
}

void TGenSiatkiF::ExportNodes(const TGridNodes& g)
{
    ui::DialogRequest request;
    request.kind = ui::DialogKind::SaveFile;
    request.filter = QStringLiteral("Pliki tekstowe (*.txt)|*.txt|Wszystkie pliki|*.*");
    request.defaultExt = QStringLiteral("txt");
    request.overwritePrompt = true;
    const QString target = ui::SaveFileDialog(request);
    // An empty path means that the dialog was cancelled; nothing is written and no warning
    // appears.
    if (target.isEmpty())
        return;
    QString error;
    if (!WriteGridExport(target, g, Edtprzedr->text(), &error))
        WarnNotSaved(target, error);
}
