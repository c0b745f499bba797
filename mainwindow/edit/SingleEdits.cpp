// The edits of the source and destination menus: inversion, despeckling, and drawing or cutting a
// rectangle or polygon picked in the drawing.
#include "mainwindow/edit/RasterEditor.h"

#include "cadexchange/CadRasters.h"
#include "cadexchange/CadReloadRaster.h"
#include "cadlink/CadLink.h"
#include "calibration/CalibrationState.h"
#include "core/MessageText.h"
#include "core/VTimgcvt.h"
#include "core/widgets/SmallMessage.h"
#include "core/widgets/VtLang.h"
#include "mainwindow/options/MainOptions.h"
#include "mainwindow/raster/RegionEffect.h"
#include "platform/ui/DialogService.h"

#include <QFileInfo>

#include <array>
#include <cmath>

namespace {

QString Msg(const char* key, const char* text) { return TranslateMsg(QString::fromLatin1(key), QString::fromUtf8(text)); }

// Tells MayEdit which texts to use and whether the question is needed when the original file is
// kept.
enum class SingleOp { Inversion, Despeckle, Rect, Shape };

// Steps shared before the raster is touched: read-only file, writable format, confirmation.
bool MayEdit(const TRas& ras, SingleOp op, const TMainOptions& options)
{
    if (TRasterEditor::RefusedAsReadOnly(ras))
        return false;
    // Image0 may still be null here, because the edits load the raster after this check.
    if (!CanSaveImageFile(ras.Image0.get(), ras.FilePath)) {
        ui::MessageDlg(op == SingleOp::Inversion ? Msg("msg39", "Nieobsługiwany format zapisu. Nie mogę wykonać inwersji.")
                                                 : Msg("msg39a", "Nieobsługiwany format zapisu. Nie mogę edytować rastra."),
                       ui::MsgDlgType::Warning, ui::mbOK);
        return false;
    }
    // Switching the warnings off skips the question alone; the two refusals above still apply.
    if (!options.ShowRasterEditingWarnings)
        return true;
    const QString replace = FilledMessage(Msg("msg40", "Spowoduje to zastąpienie pliku %s. Czy chcesz kontynuować?"),
                                          {QFileInfo(ras.FilePath).fileName()});
    QString text;
    // Inversion and despeckling ask nothing unless the original file is to be replaced. The
    // rectangle and the polygon ask either way, because their box also tells what to pick; the
    // replacement question is then added as a second line.
    if (op == SingleOp::Inversion || op == SingleOp::Despeckle) {
        if (!options.EditReplaceOriginalFile)
            return true;
        text = replace;
    } else {
        text = op == SingleOp::Rect ? Msg("msg43", "Wskaż na rysunku dwa punkty prostokąta.")
                                    : Msg("msg43a", "Wskaż na rysunku punkty wieloboku");
        if (options.EditReplaceOriginalFile)
            text += u'\r' + replace;
    }
    return ui::MessageDlg(text, ui::MsgDlgType::Confirmation, ui::mbOK | ui::mbCancel) == ui::mrOk;
}

} // namespace

// Common end of the edits here: writes the changed bitmap, settles the undo copy and attaches the
// raster again. The caller has detached the raster, taken the copy and noted formerPath before
// EnsureRasterWritable, which may give the record a new path. The value writable is that call's
// result: 0 means refused, and 2 means attach without a redraw.
void TRasterEditor::FinishSingleEdit(TRas& ras, TUndoCopy& copy, int writable, bool wasLoaded, const QString& formerPath)
{
    PRas p = &ras;
    if (writable != 0) {
        if (CalState().UseDefaultImageSetup)
            SetDefaultImageInfo(*ras.Image0, ras.fileinfo);
        // The undo step is replaced once the file is written, not before; a failed save drops the
        // new copy and keeps the earlier step.
        if (SaveImageFile(*ras.Image0, ras.FilePath, ras.fileinfo) == 0) {
            TakeUndoCopy(ras, copy);
        } else {
            DropUndoCopy(copy);
            // The path goes back before ForgetEdit and the message, so both work with the raster's
            // former file.
            ras.FilePath = formerPath;
            ForgetEdit(ras, wasLoaded);
            ui::MessageDlg(FilledMessage(Msg("msg89", "Nie udało się zastosować edycji dla %s z powodu nieznanego błędu."), {ras.FilePath}),
                           ui::MsgDlgType::Information, ui::mbOK);
        }
        // Runs after a failed save too, since the caller's detach has to be undone in either case.
        CadAttachRaster(p, {.writeWorldFile = CalState().AutoSaveGeoRef});
        if (writable != 2)
            CadRedrawRaster(p, true);
    } else {
        // Refused: the file never changed, so the earlier undo step stays.
        CadAttachRaster(p, {.writeWorldFile = CalState().AutoSaveGeoRef});
        DropUndoCopy(copy);
        ForgetEdit(ras, wasLoaded);
    }
    SetLVItem(ras);
    host_.UpdateRasterEditButtons();
    UpdateEditCommands();
}

void TRasterEditor::Inversion(PRas& Ras)
{
    if (!Ras || !MayEdit(*Ras, SingleOp::Inversion, options_))
        return;
    TRas& ras = *Ras;
    // Must be noted before the load, which fills Image0; it later decides what becomes of the
    // bitmap if the edit is given up.
    const bool wasLoaded = ras.Image0 && !ras.Image0->IsNull();
    if (!host_.LoadRasterForEditing(&ras))
        return;
    CadDetachRaster(Ras);
    // The copy is made from the file at FilePath, so it has to come before EnsureRasterWritable
    // can change that path and before the file is rewritten.
    TUndoCopy copy = EditUndoSave(ras);
    const QString former = ras.FilePath;
    const int r = host_.EnsureRasterWritable(ras);
    // Changes the bitmap in memory; the file is written in FinishSingleEdit.
    if (r != 0)
        InvertBitmap(*ras.Image0);
    FinishSingleEdit(ras, copy, r, wasLoaded, former);
}

void TRasterEditor::Despeckle(PRas& Ras, bool hole, int size)
{
    if (!Ras || !MayEdit(*Ras, SingleOp::Despeckle, options_))
        return;
    TRas& ras = *Ras;
    const bool wasLoaded = ras.Image0 && !ras.Image0->IsNull();
    if (!host_.LoadRasterForEditing(&ras))
        return;
    // The depth is known once the raster is loaded. The test stands before the detach and the undo
    // copy, so a refusal only has to unload what this call loaded.
    if (ras.Image0->Bits() != 1) {
        ui::MessageDlg(FilledMessage(Msg("msg91", "Wybrany efekt nie jest odpowiedni dla formatu rastra %s"), {ras.FilePath}),
                       ui::MsgDlgType::Information, ui::mbOK);
        if (!wasLoaded)
            host_.UnloadRasterResources(&ras);
        return;
    }
    CadDetachRaster(Ras);
    TUndoCopy copy = EditUndoSave(ras);
    const QString former = ras.FilePath;
    const int r = host_.EnsureRasterWritable(ras);
    if (r != 0) {
        const QString text = Msg("msg72", "Trwa odszumianie rastra...");
        ShowSmallMessage(text + QStringLiteral(" 10%"));
        // Two passes: first with the requested size, then with size 1 on the result of the first.
        // The percentages are fixed marks between the passes, not measured progress.
        DespeckleBitmap(*ras.Image0, hole, size);
        ShowSmallMessage(text + QStringLiteral(" 60%"));
        DespeckleBitmap(*ras.Image0, hole, 1);
        HideSmallMessage();
    }
    FinishSingleEdit(ras, copy, r, wasLoaded, former);
}

void TRasterEditor::DrawRect(PRas& Ras, QRgb RectColor)
{
    if (!Ras || !MayEdit(*Ras, SingleOp::Rect, options_))
        return;
    // The main window makes way for picking in the drawing. From here on each way out has to bring
    // it back; FillPickedArea does so for the picks that succeed.
    host_.SendMainWindowBack();
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    if (GetCadRect(Msg("msg44", "Wskaż dwa punkty prostokąta:"), X1, Y1, X2, Y2) <= 0) {
        window_.setFocus();
        host_.BringMainWindowFront();
        return;
    }
    // The two picked points become four corners in order around the rectangle, so neighbours share
    // a coordinate and the outline does not cross itself: (5, 15) and (20, 35) give (5, 15), (20,
    // 15), (20, 35), (5, 35).
    FillPickedArea(Ras, {{X1, Y1}, {X2, Y1}, {X2, Y2}, {X1, Y2}}, RectColor);
}

void TRasterEditor::DrawShape(PRas& Ras, QRgb RectColor)
{
    if (!Ras || !MayEdit(*Ras, SingleOp::Shape, options_))
        return;
    host_.SendMainWindowBack();
    std::array<double, 100> xs{}, ys{};
    int count = 0;
    // Fewer than three points enclose no area and are treated like a cancelled pick. The loop
    // below relies on count staying within the 100 places of the arrays.
    if (GetCadShape(Msg("msg44a", "Wskaż obszar:"), xs, ys, count) <= 0 || count < 3) {
        host_.BringMainWindowFront();
        return;
    }
    std::vector<std::pair<double, double>> corners;
    for (int i = 0; i < count; ++i)
        corners.emplace_back(xs[size_t(i)], ys[size_t(i)]);
    FillPickedArea(Ras, corners, RectColor);
}

// Expects a raster that passed MayEdit and corners in drawing coordinates, with the main window
// sent back; it brings the window to the front on both ways out.
void TRasterEditor::FillPickedArea(PRas& Ras, const std::vector<std::pair<double, double>>& corners, QRgb color)
{
    TRas& ras = *Ras;
    const bool wasLoaded = ras.Image0 && !ras.Image0->IsNull();
    if (!host_.LoadRasterForEditing(&ras)) {
        host_.BringMainWindowFront();
        return;
    }
    // Corners are turned into column and row with the raster's current placement, before the
    // raster is detached or its path can change.
    std::vector<QPoint> points;
    for (const auto& [X, Y] : corners) {
        int c = 0, r = 0;
        WorldToPixel(ras, X, Y, c, r);
        points.push_back({c, r});
    }
    CadDetachRaster(Ras);
    TUndoCopy copy = EditUndoSave(ras);
    const QString former = ras.FilePath;
    const int r = host_.EnsureRasterWritable(ras);
    // The colour is converted to a pixel value of this bitmap, so the fill suits its depth.
    if (r != 0)
        ras.Image0->FillPolygonArea(points, ras.Image0->ValueForColor(color));
    FinishSingleEdit(ras, copy, r, wasLoaded, former);
    window_.setFocus();
    host_.BringMainWindowFront();
}
