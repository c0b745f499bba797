#include "calibration/run/CalibratedRaster.h"

#include "calibration/run/CalMessages.h"
#include "calibration/run/CalNewRasterRun.h"
#include "calibration/run/CalThread.h"
#include "calibration/CalPointSets.h"
#include "calibration/run/CalSetup.h"
#include "calibration/CalibrationHost.h"
#include "calibration/run/CalibrationReport.h"
#include "calibration/CalibrationState.h"
#include "core/MyUtls.h"
#include "core/widgets/VtLang.h"
#include "core/widgets/VTimgcvtDialogs.h"
#include "core/vtDebug.h"
#include "platform/os/Clock.h"
#include "platform/ui/DialogService.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

namespace {

// The main window, the drawing and the report as the new-raster run sees them.
class THostServices final : public TNewRasterServices {
public:
    THostServices(TCalibrationHost& host, TCalibrationState& state) : host_(host), state_(state) {}

    QList<PRas>& RasterList() override { return host_.RasLst(); }
    void ReleaseRaster(PRas& Ras) override { host_.ReleaseRaster(Ras); }
    void DetachRaster(PRas Ras) override
    {
        if (Ras)
            host_.DetachRaster(*Ras);
    }
    bool AttachRaster(PRas Ras) override { return Ras && host_.AttachRaster(*Ras); }
    void SetDstRas(PRas Ras) override { host_.SetDstRas(Ras); }
    void UpdateRasterList() override { host_.UpdateRasterList(); }
    void UnloadRasterResources(PRas Ras) override { host_.UnloadRasterResources(Ras); }
    void UnloadAllRasterResources() override { host_.UnloadAllRasterResources(); }
    void ShowNoSource() override { host_.ShowNoSourceRaster(); }
    QString ChooseSaveName(const Bitmap& image, const QString& proposed, TIMG_FILE_INFO& info) override
    {
        QString name = proposed;
        return SaveImageAsDialog(&image, name, false, info) ? name : QString();
    }
    void WriteReport(PRas Ras) override
    {
        if (!WriteCalibrationReport(state_, host_.CalGrd()) || !state_.AutoSaveReport || !Ras)
            return;
        const QString copy = PathNoExt(Ras->FilePath) + QStringLiteral(".txt");
        if (!CopyFileTo(state_.ReportPath, copy))
            DebugLog(QStringLiteral("The report was not copied to %1").arg(copy));
    }
    int CadType() override { return host_.CadType(); }
    int Ask(const QString& text, ui::MsgDlgType type, ui::MsgDlgButtons buttons) override
    {
        return ShowCalMessage(text, type, buttons);
    }

private:
    TCalibrationHost& host_;
    TCalibrationState& state_;
};

// The counted rows of the table: source pixel and project point of each.
std::vector<TNewRasterPoint> CountedPoints(const TVtGridModel& table)
{
    const auto points = std::make_unique<TFitPointArray>();
    const int n = GatherFitPoints(table, TPointSetKind::ProjectToRaster, 1, nullptr, *points);
    std::vector<TNewRasterPoint> out;
    out.reserve(size_t(n));
    for (int k = 1; k <= n; ++k) {
        const TFitPoint& p = (*points)[size_t(k)];
        out.push_back({p.MapX, p.MapY, p.RasterX, p.RasterY});
    }
    return out;
}

std::array<QPointF, 8> CornerPoints(const TCornerImages& c)
{
    std::array<QPointF, 8> out{};
    for (size_t k = 0; k < 4; ++k) {
        out[k] = {c.PX[k], c.PY[k]};
        out[k + 4] = {c.HX[k], c.HY[k]};
    }
    return out;
}

// Why a run ended without a calibrated raster, after the messages that told the details.
QString NotMade()
{
    return TranslateMsg(QStringLiteral("msgCalRasterNotMade"), QStringLiteral("Nie utworzono skalibrowanego rastra."));
}

// The resampling's window, translated.
void TranslateProgress(TCalProgress& progress)
{
    progress.setWindowTitle(TranslateMsg(QStringLiteral("msg57"), QStringLiteral("Czekaj. Trwa kalibracja rastra")));
    progress.Label1->setText(TranslateMsg(QStringLiteral("Progress"), QStringLiteral("Postęp")) + QLatin1Char(':'));
    progress.Button1->setText(TranslateMsg(QStringLiteral("msgCancel"), QStringLiteral("Anuluj")));
}

} // namespace

TCalRunResult MakeCalibratedRaster(const TCalibratedRasterRequest& request)
{
    TCalibrationState& state = CalState();
    TCalibrationHost* host = CalibrationHost();
    if (!host || !state.SourceRaster)
        return {TCalRunStatus::Refused,
                TranslateMsg(QStringLiteral("msgNoSourceRaster"), QStringLiteral("Brak rastra źródłowego"))};

    // Confirmation and rotation: the settings window, or the run's argument in batch mode.
    const bool rotatedRasters = host->CadPlacesRotatedRasters();
    TCalSetupFrm* setup = nullptr;
    double rotation = request.Rotation;
    if (!state.BatchMode()) {
        setup = &CalSetupWindow();
        setup->PrepareForRun(request.ShownText, rotatedRasters, state.HelmertAngle);
        if (ui::ShowModal(*setup) != ui::mrOk)
            return {TCalRunStatus::Declined, NotMade()};
        rotation = setup->NewRasterRotation(state.HelmertAngle, state.SourceRaster->Rotation);
    }

    TNewRasterRun run(state.SourceRaster, state.DestinationRaster, state.OutputPath, state.LastOutputPath);
    run.BatchMode = state.BatchMode();
    run.SendToCad = state.SendToCad;
    run.autoinvras = state.autoinvras;
    run.UseDefaultImageSetup = state.UseDefaultImageSetup;
    // Only a choice made in this run's window replaces the source file; a batch run never does.
    run.OverwriteSource = setup && setup->CheckBoxOverwriteSrcRaster->isChecked();
    run.Rotation = rotation;
    run.PixelSize = request.PixelSize;
    run.CornerImages = CornerPoints(request.Corners);
    run.CalMethod = state.CalMethod;
    run.UseHausbrandt = state.UseHausbrandt;
    run.Plausible = state.Plausible;
    run.EnableFastC = state.EnableFastC;
    run.AnisotropyFactor = state.AnisotropyFactor;
    run.Points = CountedPoints(host->CalGrd());

    THostServices services(*host, state);
    const bool moveSource = setup && !state.UseHausbrandt && state.CalMethod == cmHelmert && rotatedRasters
                            && setup->RadioButtonRotOptimal->isChecked();
    if (moveSource) {
        const TNewRasterStatus moved = MoveSourceRaster(run, services);
        if (moved == TNewRasterStatus::Saved)
            return {};
        return {TCalRunStatus::Declined, NotMade()};
    }

    state.StartTime = os::CurrentClock().Now();
    state.CancelRequested = false;
    TNewRasterResult made;
    {
        TCalProgress progress;
        TranslateProgress(progress);
        made = MakeNewRaster(run, services, progress);
    }
    state.CancelRequested = made.Status == TNewRasterStatus::Cancelled;
    if (state.CloseAfter)
        host->CloseMainWindow();
    switch (made.Status) {
    case TNewRasterStatus::Saved:
        return {};
    case TNewRasterStatus::Cancelled:
        return {TCalRunStatus::Declined, NotMade()};
    case TNewRasterStatus::Failed:
        break;
    }
    // The run showed nothing: its reason is shown once, by the caller.
    return {TCalRunStatus::Refused, made.Message.isEmpty() ? NotMade() : made.Message, true, ui::MsgDlgType::Error,
            ui::mbOK};
}
