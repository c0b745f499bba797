// Resampling a raster to another rotation by the calibration run (an identity Helmert on two points),
// with everything the run borrows given back; and the straightening of rotated rasters.
#include "mainwindow/edit/RasterEditor.h"

#include "cadexchange/CadRasters.h"
#include "calibration/CalibrationState.h"
#include "calibration/run/CalibrationRun.h"
#include "core/MessageText.h"
#include "core/MyUtls.h"
#include "core/VTimgcvt.h"
#include "core/VtGridModel.h"
#include "core/vtDebug.h"
#include "core/widgets/VtLang.h"
#include "mainwindow/calpage/CalibrationInputs.h"
#include "platform/os/LogCaught.h"
#include "platform/os/SafeSave.h"
#include "platform/ui/DialogService.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include <exception>

namespace {

QString Msg(const char* key, const char* text) { return TranslateMsg(QString::fromLatin1(key), QString::fromUtf8(text)); }

// The control-point table cell for cell: texts, objects, row marks and the current cell.
class TTableCopy {
public:
    explicit TTableCopy(const TVtGridModel& g) : rows_(g.RowCount()), cols_(g.ColCount()), row_(g.Row()), col_(g.Col())
    {
        for (int r = 0; r < rows_; ++r) {
            marks_.push_back(g.RowSelected(r));
            for (int c = 0; c < cols_; ++c)
                cells_.push_back({g.Cells(c, r), g.Objects(c, r)});
        }
    }
    void PutBack(TVtGridModel& g) const
    {
        g.ClearGrid();
        g.SetColCount(cols_);
        g.SetRowCount(rows_);
        for (int r = 0; r < rows_; ++r) {
            if (marks_[size_t(r)])
                g.SelectRow(r);
            else
                g.DeselectRow(r);
            for (int c = 0; c < cols_; ++c) {
                const auto& [text, object] = cells_[size_t(r * cols_ + c)];
                g.SetCells(c, r, text);
                g.SetObjects(c, r, object);
            }
        }
        g.SelectCell(col_, row_);
    }

private:
    int rows_, cols_, row_, col_;
    std::vector<bool> marks_;
    std::vector<std::pair<QString, const void*>> cells_;
};

} // namespace

// What a resampling borrows of the window and the calibration state, given back when it goes out of
// scope, also when the run throws.
class TBorrowedCalibration {
public:
    TBorrowedCalibration(TCalibrationInputs& page, TRasterEditorHost& w, QLabel* src, QLabel* dst)
        : page_(page), w_(w), state_(CalState()), table_(page.CpGrid()), elements_(page.CpElements()),
          method_(page.SelectedCalMethod()), hausbrandt_(page.HausbrandtChecked()), deviations_(page.Deviations()),
          src_(src), dst_(dst), srcText_(src->text()), srcHint_(src->toolTip()), dstText_(dst->text()),
          dstHint_(dst->toolTip())
    {
    }
    ~TBorrowedCalibration()
    {
        try {
            CalState() = state_;
            table_.PutBack(page_.CpGrid());
            page_.SetCpElements(elements_);
            page_.SetSelectedCalMethod(method_);
            page_.SetHausbrandt(hausbrandt_);
            page_.SetDeviations(deviations_);
            src_->setText(srcText_), src_->setToolTip(srcHint_);
            dst_->setText(dstText_), dst_->setToolTip(dstHint_);
            const bool source = CalState().SourceRaster != nullptr;
            w_.EnableSrcButtons(source);
            w_.SetCommandsEnabled({"ButtonWarpData", "BitBtnDaneKal", "ButtonWarp", "BitBtnKalibr", "ToolButtonZoomCPraster",
                                   "ToolButtonZoomCPdesign", "MenuItemZoomCPraster", "MenuItemZoomCPdesign"},
                                  source);
            w_.EnableDstButtons(CalState().DestinationRaster != nullptr);
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("The calibration page was not restored whole: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    TBorrowedCalibration(const TBorrowedCalibration&) = delete;
    TBorrowedCalibration& operator=(const TBorrowedCalibration&) = delete;

private:
    TCalibrationInputs& page_;
    TRasterEditorHost& w_;
    const TCalibrationState state_;
    const TTableCopy table_;
    const QStringList elements_;
    const TCalMethod method_;
    const bool hausbrandt_;
    const TCalibrationInputs::TDeviations deviations_;
    QLabel* src_;
    QLabel* dst_;
    const QString srcText_, srcHint_, dstText_, dstHint_;
};

PRas TRasterEditor::ResampleRaster(PRas Ras, const QString& newPath, double newRotation, QString* message)
{
    if (!Ras)
        return nullptr;
    const QString output = newPath.isEmpty() ? QStringLiteral("#nul") : newPath;
    PRas made = nullptr;
    QString reason;
    TBorrowedCalibration borrowed(calibration_, host_, Find<QLabel>("LabelSrc"), Find<QLabel>("LabelDst"));
    try {
        // The raster becomes the source without any record or bitmap being let go.
        CalState().SourceRaster = Ras;
        CalState().DestinationRaster = nullptr;
        calibration_.ClearCpTable();
        calibration_.SetDeviations({});
        TCalibrationState& state = CalState();
        state.AutoSaveReport = false;
        // The run works on the two identity points alone, keeps the raster's polarity and never
        // replaces the raster's own file.
        state.AutoReadCP = 1;
        state.autoinvras = false;
        calibration_.PutCpRow(Ras->x, Ras->y, Ras->x, Ras->y);
        calibration_.PutCpRow(Ras->x + Ras->dimx, Ras->y + Ras->dimy, Ras->x + Ras->dimx, Ras->y + Ras->dimy);
        calibration_.SetSelectedCalMethod(cmHelmert);
        calibration_.SetHausbrandt(false);
        state.OutputPath = output;
        state.BatchPath = QStringLiteral("nul");
        state.SendToCad = false;
        const TCalRunResult result = CalibrateRaster(cmodeCalibrate, newRotation);
        if (result.Succeeded() && CalState().DestinationRaster && CalState().DestinationRaster->Image0) {
            made = CalState().DestinationRaster;
            CalState().DestinationRaster = nullptr;
        } else {
            reason = result.Message;
        }
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    } catch (...) {
        LogCaught("TRasterEditor::ResampleRaster");
        reason = QStringLiteral("unknown exception");
    }
    // A record made before the run failed is nobody's.
    if (!made && CalState().DestinationRaster)
        FreeRas(CalState().DestinationRaster);
    if (!made) {
        DebugLog(QStringLiteral("The raster %1 was not resampled: %2").arg(Ras->FilePath, reason));
        if (message)
            *message = reason;
    }
    return made;
}

bool TRasterEditor::ResampleRaster(TRas& ras, double newRotation, QString* message)
{
    PRas made = ResampleRaster(&ras, QString(), newRotation, message);
    if (!made)
        return false;
    ras.Image0 = std::move(made->Image0);
    ras.fileinfo = made->fileinfo;
    CopyGeoref(*made, ras);
    ras.Height = ras.Image0->Height();
    ras.Width = ras.Image0->Width();
    ras.Rotation = newRotation;
    FreeRas(made);
    return true;
}

void TRasterEditor::MenuItemResampleRotatedClick()
{
    if (host_.SelectedRasters().isEmpty()) {
        ui::MessageDlg(Msg("msg81", "Nie zaznaczono żadnych rastrów."), ui::MsgDlgType::Information, ui::mbOK);
        return;
    }
    if (!imgefConfirm(1, 100))
        return;
    QString unused;
    host_.ProcessRasters(
        [this](PRas& Ras, bool&, QString&, void*) {
            TRas& ras = *Ras;
            if (ras.Rotation == 0 || RefusedAsReadOnly(ras))
                return;
            const bool wasLoaded = ras.Image0 && !ras.Image0->IsNull();
            if (!host_.LoadRasterForEditing(&ras))
                return;
            const QString suffix = QFileInfo(ras.FilePath).suffix();
            // Made here, beside the raster, before the resampling writes it: the folder may be shared.
            const QString newPath = os::CreateSiblingTempFile(ras.FilePath, suffix.isEmpty() ? QString() : u'.' + suffix);
            QString reason;
            PRas made = newPath.isEmpty() ? nullptr : ResampleRaster(Ras, newPath, 0, &reason);
            if (!made) {
                if (!newPath.isEmpty())
                    QFile::remove(newPath);
                if (!wasLoaded)
                    host_.UnloadRasterResources(&ras);
                if (!reason.isEmpty())
                    ui::MessageDlg(reason, ui::MsgDlgType::Warning, ui::mbOK);
                return;
            }
            CadDetachRaster(Ras);
            TUndoCopy copy = EditUndoSave(ras);
            const QString former = ras.FilePath;
            const int r = host_.EnsureRasterWritable(ras);
            QString error;
            if (r != 0 && os::ReplaceFileWith(newPath, ras.FilePath, &error)) {
                ras.Image0 = std::move(made->Image0);
                ras.x = made->x, ras.y = made->y, ras.dimx = made->dimx, ras.dimy = made->dimy;
                ras.fileinfo = made->fileinfo;
                ras.Rotation = 0;
                ras.Height = ras.Image0->Height();
                ras.Width = ras.Image0->Width();
                TakeUndoCopy(ras, copy);
                CadAttachRaster(Ras, {.writeWorldFile = CalState().AutoSaveGeoRef});
                if (r != 2)
                    CadRedrawRaster(Ras, true);
                host_.UpdateRasterEditButtons();
            } else {
                // The original stays: its file, record and place in the drawing.
                QFile::remove(newPath);
                ras.FilePath = former;
                DropUndoCopy(copy);
                CadAttachRaster(Ras, {.writeWorldFile = CalState().AutoSaveGeoRef});
                if (r != 0) {
                    DebugLog(QStringLiteral("The straightened raster did not replace %1: %2").arg(former, error));
                    ui::MessageDlg(FilledMessage(Msg("msg89", "Nie udało się zastosować edycji dla %s z powodu nieznanego błędu."),
                                                 {former}),
                                   ui::MsgDlgType::Information, ui::mbOK);
                }
            }
            FreeRas(made);
            if (!wasLoaded)
                host_.UnloadRasterResources(&ras);
            SetLVItem(ras);
        },
        true, unused, nullptr);
    host_.UpdateRasterEditButtons();
}
