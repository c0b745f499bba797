/*
 * Runs one calibration from the control-point table to the result its mode asks for.
 * CalibrateRaster settles the method, gathers the points into the shared calibration state and
 * enters a loop in which FitMethod fits project to raster and then raster to project; under the
 * automatic choice an implausible result goes round again with a fallback method. FitPlacement
 * then makes the last adjustments, and the residuals go into the table. The steps overwrite the
 * same FitPoints and fit fields of the state, so the order of gathering, fitting and reading them
 * matters.
 */
#include "calibration/run/CalibrationRun.h"

#include "calibration/CalFits.h"
#include "calibration/run/CalMessages.h"
#include "calibration/CalMethodChoice.h"
#include "calibration/CalPointSets.h"
#include "calibration/run/CalSimpleMoves.h"
#include "calibration/CalTexts.h"
#include "calibration/run/CalibratedRaster.h"
#include "calibration/CalibrationHost.h"
#include "calibration/run/CalibrationReport.h"
#include "calibration/CalibrationState.h"
#include "core/MessageText.h"
#include "core/widgets/VtLang.h"
#include "core/vtDebug.h"

#include <optional>

namespace {

const QString CrLf = QStringLiteral("\r\n");

// A refusal with the box its caller shows.
TCalRunResult Refuse(const QString& text, ui::MsgDlgType type = ui::MsgDlgType::Warning,
                     ui::MsgDlgButtons buttons = ui::mbOK)
{
    // The third value sets Unshown, which leaves the message for ShowCalRunResult to display.
    return {TCalRunStatus::Refused, text, true, type, buttons};
}

TCalRunResult FitFailed()
{
    return Refuse(TranslateMsg(QStringLiteral("msgFitFailed"),
                               QStringLiteral("Nie można wyznaczyć parametrów transformacji: punkty dostosowania "
                                              "pokrywają się lub leżą zbyt blisko jednej prostej.")),
                  ui::MsgDlgType::Error);
}

// Refuses a table with more counted rows than a fit can hold; empty when it fits.
std::optional<TCalRunResult> RefuseTooManyPoints(const TVtGridModel& table)
{
    const int counted = CountCpRows(table);
    // Has to pass before Gather fills the state's FitPoints. The message carries the limit as a
    // fixed 1000, apart from MaxFitPoints, so the two must be kept in step.
    if (counted <= MaxFitPoints)
        return std::nullopt;
    return Refuse(FilledMessage(TranslateMsg(QStringLiteral("msgTooManyCp"),
                               QStringLiteral("Za dużo punktów dostosowania (%s). Kalibracja może użyć najwyżej "
                                              "1000 punktów.")), {QString::number(counted)}));
}

void Gather(TCalibrationState& state, const TVtGridModel& table, TPointSetKind kind)
{
    // The factor in the state at the time of the call goes into the gathering, so FitMethod
    // settles it before it gathers raster to project.
    state.FitPointCount = GatherFitPoints(table, kind, state.AnisotropyFactor, state.SourceRaster, state.FitPoints);
}

bool HausbrandtMethod(int method) { return method <= cmBisquared || method == cmBilinear || method == cmBicubic; }

void ClearDeviations(TVtGridModel& table)
{
    for (int row = 1; row < table.RowCount(); ++row)
        for (int col = cpcDevX; col <= cpcDevXY; ++col)
            table.SetCells(col, row, QString());
}

// The residuals of points 1..count into the counted rows, in order.
void WriteDeviations(TVtGridModel& table, const TCalibrationState& state)
{
    // Clearing first leaves the uncounted rows blank, so the deviations of an earlier run do not
    // stay beside points that took no part in this one.
    ClearDeviations(table);
    int k = 0;
    for (int row = 1; row < table.RowCount() && k < state.FitPointCount; ++row) {
        if (!CpRowCounted(table, row))
            continue;
        // Fit points are numbered from 1, so the counter moves before it is used. With row 2
        // uncounted, row 1 takes point 1 and row 3 takes point 2; this relies on the points having
        // been gathered in row order.
        ++k;
        const auto texts = DeviationTexts(state.FitPoints[k].ResidualX, state.FitPoints[k].ResidualY);
        for (int i = 0; i < 3; ++i)
            table.SetCells(cpcDevX + i, row, texts[i]);
    }
}

TParameterFit ParameterFitOf(const THelmertFit& fit) { return {fit.a, fit.b, fit.Scale, fit.mx, fit.my, fit.mt}; }
// A polynomial fit gives no a, b or Scale for the parameter text, so these are passed as 0.
TParameterFit ParameterFitOf(const TPolynomialFit& fit) { return {0, 0, 0, fit.mx, fit.my, fit.mt}; }

// What FitMethod hands on besides the fits it stores in the state. PolynomialFailed is kept apart
// from an empty result because the two end differently: under the automatic choice a failed
// polynomial can still give way to another method, while a failed Helmert fit stops the run.
struct TFitOutcome {
    double PixelSize = 0;
    double RatioX = 1, RatioY = 1;
    TCornerImages Corners;
    TParameterFit Last; // the last fit that ran, for the parameter text
    bool PolynomialFailed = false;
};

// Steps of the fit loop from the project-to-raster Helmert fit to the plausibility test, for one
// method; the project-to-raster set is gathered. Empty when a fit failed.
std::optional<TFitOutcome> FitMethod(TCalibrationState& state, const TVtGridModel& table, int method)
{
    const int n = state.FitPointCount;
    const THelmertFit toRaster = RunHelmertFit(n, state.FitPoints);
    if (!toRaster.Ok)
        return std::nullopt;
    StoreFit(state, toRaster);
    TFitOutcome out;
    // This fit goes from project to raster, so Scale counts pixels per project unit and its
    // reciprocal is the size of a pixel: a scale of 4 gives 0.25 units before ManagedPixelSize.
    out.PixelSize = ManagedPixelSize(1 / toRaster.Scale);
    // Reset on every pass, or the factor of an earlier orthogonal affine fit would shape the
    // points of another method.
    state.AnisotropyFactor = 1;
    // With two points or fewer both ratios stay 1. Otherwise they are worked out for every method,
    // as the parameter text takes them, but only the orthogonal affine method puts the factor into
    // the state and fails without it.
    if (n > 2) {
        double factor = 1;
        const bool ok = AnisotropyFactor(n, state.FitPoints, toRaster.xc, toRaster.yc, toRaster.Xc, toRaster.Yc,
                                         toRaster.a, toRaster.b, factor, out.RatioX, out.RatioY);
        if (method == cmOrthogonalAffine) {
            if (!ok)
                return std::nullopt;
            state.AnisotropyFactor = factor;
        }
    }
    // Replaces the project-to-raster points, so the anisotropy factor above has to be worked out
    // before this.
    Gather(state, table, TPointSetKind::RasterToProject);
    const THelmertFit toProject = RunHelmertFit(n, state.FitPoints);
    if (!toProject.Ok)
        return std::nullopt;
    StoreFit(state, toProject);
    out.Last = ParameterFitOf(toProject);
    const TRas& src = *state.SourceRaster;
    // Only a polynomial can turn this false, so for the other methods the loop in CalibrateRaster
    // ends after one pass.
    state.Plausible = true;
    if (IsPolynomialMethod(method)) {
        const TPolynomialFit poly = RunPolynomialFit(method, n, state.FitPoints);
        if (poly.Ok)
            StoreFit(state, poly);
        out.PolynomialFailed = !poly.Ok;
        // When the polynomial failed, the corners come from the Helmert fit alone. They are not
        // tested then: the line below is already false through poly.Ok, which is what lets the
        // automatic choice fall back.
        out.Corners = CornerImages(src.Width, src.Height, state.AnisotropyFactor, toProject, poly.Ok ? &poly : nullptr);
        state.Plausible = poly.Ok && PlausibleCorners(out.Corners);
    } else {
        out.Corners = CornerImages(src.Width, src.Height, state.AnisotropyFactor, toProject, nullptr);
    }
    return out;
}

// The fit of the drawing positions of the raster points to the project points (methods 1, 2, 3, 7
// and 8), and the angle turned from the raster's column axis to its up axis. False when it failed.
bool FitPlacement(TCalibrationState& state, const TVtGridModel& table, int method, TFitOutcome& out)
{
    Gather(state, table, TPointSetKind::PlacementToProject);
    if (method == cmOrthogonalAffine) {
        const THelmertFit fit = RunHelmertFit(state.FitPointCount, state.FitPoints);
        if (!fit.Ok)
            return false;
        // The placement fit maps drawing to project; the raster's angle on the map stays the one of
        // the raster-to-project fit, as for every other method.
        const double angle = state.HelmertAngle;
        StoreFit(state, fit);
        state.HelmertAngle = angle;
        out.Last = ParameterFitOf(fit);
    } else if (IsPolynomialMethod(method)) {
        const TPolynomialFit fit = RunPolynomialFit(method, state.FitPointCount, state.FitPoints);
        if (!fit.Ok)
            return false;
        StoreFit(state, fit);
        out.Last = ParameterFitOf(fit);
    }
    // The wrap keeps the result above -180: 30 becomes -60, -100 becomes -190 and then 170, and
    // -90 lands on -180 and becomes 180.
    state.HelmertAngle -= 90;
    if (state.HelmertAngle <= -180)
        state.HelmertAngle += 360;
    return true;
}

// The counted rows, reading them from the drawing first when the options ask for it.
std::optional<TCalRunResult> GatherControlPoints(TCalibrationState& state, TCalibrationHost& host, int32_t Mode)
{
    TVtGridModel& table = host.CalGrd();
    // Setting 3 reads the drawing whatever the table holds, while setting 2 below does so only
    // when no row is counted. The parameter and report modes work on the table as it stands.
    if (Mode == cmodeCalibrate && state.AutoReadCP == 3)
        host.ReadCpFromDesign();
    if (auto refused = RefuseTooManyPoints(table))
        return refused;
    Gather(state, table, TPointSetKind::ProjectToRaster);
    if (Mode == cmodeCalibrate && state.AutoReadCP == 2 && state.FitPointCount == 0) {
        const int read = host.ReadCpFromDesign();
        if (read > 0) {
            ShowCalMessage(FilledMessage(TranslateMsg(QStringLiteral("msg9a"),
                                        QStringLiteral("Pobrano z rysunku punkty dostosowania. Liczba pobranych "
                                                       "punktów: %s")), {QString::number(read)}),
                           ui::MsgDlgType::Information, ui::mbOK);
            // The reading has changed the table, so the limit is checked again before the points
            // are gathered a second time.
            if (auto refused = RefuseTooManyPoints(table))
                return refused;
            Gather(state, table, TPointSetKind::ProjectToRaster);
        }
    }
    if (state.FitPointCount == 0) {
        host.ShowCalibrationPage();
        return Refuse(TranslateMsg(QStringLiteral("msg9"), QStringLiteral("Brak punktów dostosowania!")),
                      ui::MsgDlgType::Warning, ui::mbOK | ui::mbHelp);
    }
    return std::nullopt;
}

// Report mode: nothing is shown, a failed write is only answered.
TCalRunResult WrittenReport(TCalibrationState& state, const TVtGridModel& table)
{
    if (WriteCalibrationReport(state, table))
        return {};
    return {TCalRunStatus::Refused, QStringLiteral("the report was not written: ") + state.ReportPath};
}

} // namespace

void ShowCalRunResult(const TCalRunResult& result)
{
    if (result.Unshown && !result.Message.isEmpty())
        ShowCalMessage(result.Message, result.Type, result.Buttons);
}

TCalRunResult CalibrateRaster(int32_t Mode, double Rotation)
{
    TCalibrationHost* host = CalibrationHost();
    // The range test relies on cmodeCalibrate being the lowest mode and cmodeReport the highest,
    // without gaps.
    if (!host || Mode < cmodeCalibrate || Mode > cmodeReport) {
        DebugLog(QStringLiteral("CalibrateRaster: mode %1 without a calibration host or unknown").arg(Mode));
        return {TCalRunStatus::Refused, QStringLiteral("no calibration host")};
    }
    TCalibrationState& state = CalState();
    TVtGridModel& table = host->CalGrd();
    // A batch run never waits for a person, even when its caller left the interactive dialogs on.
    ui::BatchPolicy batchDialogs([](const QString& line) { DebugLog(line); });
    // Declared after batchDialogs and so destroyed before it: the guard must not outlive the
    // policy it refers to. Only an interactive policy is replaced; one of another kind that the
    // caller installed stays in force.
    std::optional<ui::ScopedDialogPolicy> batchGuard;
    if (state.BatchMode() && dynamic_cast<ui::InteractivePolicy*>(&ui::CurrentDialogPolicy()))
        batchGuard.emplace(batchDialogs);

    uint8_t method = host->GetSelectedCalMethod();
    // A selection beyond the known methods is run as Helmert.
    if (method > cmBicubic)
        method = cmHelmert;
    state.CalMethod = method;
    // Ends as done with no report written, before the source and the points are looked at. A
    // simple move that the automatic choice arrives at is handled inside the loop instead.
    if (Mode == cmodeReport && (method == cmOnlyMoveScale || method == cmOnlyMove))
        return {};

    PRas src = state.SourceRaster;
    const QString noSource =
        TranslateMsg(QStringLiteral("msgNoSourceRaster"), QStringLiteral("Brak rastra źródłowego"));
    if (!src)
        return {TCalRunStatus::Refused, noSource};
    // The size is tested again after loading, because the corner images are worked out from Width
    // and Height.
    if (src->Width <= 0 || src->Height <= 0 || !src->Image0) {
        if (!host->LoadRasterForEditing(src) || src->Width <= 0 || src->Height <= 0)
            return {TCalRunStatus::Refused, noSource};
    }

    if (auto refused = GatherControlPoints(state, *host, Mode))
        return *refused;

    const bool optimal = host->OptimalMethodChecked();
    if (optimal) {
        double angle = 0;
        // With a single point there is no fit to take an angle from, so the choice is made with
        // angle 0.
        if (state.FitPointCount >= 2) {
            const THelmertFit fit = RunHelmertFit(state.FitPointCount, state.FitPoints);
            if (!fit.Ok)
                return FitFailed();
            StoreFit(state, fit);
            angle = fit.Angle;
        }
        const TMethodChoice choice = ChooseCalMethod(state.FitPointCount, angle, src->Rotation);
        method = choice.Method;
        // Set only when the choice has an opinion. It must come before the loop, which reads the
        // check box again.
        if (choice.Hausbrandt)
            host->SetHausbrandtChecked(*choice.Hausbrandt);
        state.CalMethod = method;
    }

    TFitOutcome outcome;
    for (;;) {
        const int n = state.FitPointCount;
        // Tested on every pass, since a fallback changes the method and with it the minimum.
        if (method != cmOptimal && n < CalMethodMinPoints(method))
            return Refuse(TranslateMsg(QStringLiteral("msg10"),
                                       QStringLiteral("Za mało punktów wpasowania dla tej metody (minimum"))
                          + QLatin1Char(' ') + QString::number(CalMethodMinPoints(method)) + QLatin1Char(')'));
        if (HausbrandtMethod(method)) {
            state.UseHausbrandt = host->HausbrandtChecked();
            // The correction spreads residuals, and a fit on the bare minimum of points leaves
            // none to spread. If a method needs 3 points, 3 switch the correction off and 4 keep
            // it.
            if (state.UseHausbrandt && CalMethodMinPoints(method) >= n) {
                state.UseHausbrandt = false;
                ShowCalMessage(QStringLiteral("msg11"),
                               QStringLiteral("Za mało punktów wpasowania aby zastosować poprawki Hausbrandta"),
                               ui::MsgDlgType::Warning, ui::mbOK);
            }
        }
        if (method == cmOnlyMoveScale || method == cmOnlyMove) {
            if (Mode != cmodeReport)
                return RunSimpleMove(method, Mode, state, *host);
            // Report mode after the automatic choice of a simple move: no fit, no deviations.
            ClearDeviations(table);
            host->CalcDevDisplay();
            state.ParameterText.clear();
            return WrittenReport(state, table);
        }
        const auto fitted = FitMethod(state, table, method);
        if (!fitted)
            return FitFailed();
        outcome = *fitted;
        // A method picked by hand is kept even when its corners look implausible; the warning
        // further down tells of it. Only the automatic choice tries again.
        if (!optimal || state.Plausible)
            break;
        method = FallbackCalMethod(method);
        state.CalMethod = method;
        // FitMethod has left the raster-to-project points behind, but its next pass starts from
        // project to raster.
        Gather(state, table, TPointSetKind::ProjectToRaster);
    }
    // A polynomial refused by its singular normal matrix leaves nothing to go on with.
    if (outcome.PolynomialFailed)
        return FitFailed();
    // Comes before the deviations and the parameter text, because it changes the points, the
    // stored fit and the angle that both are made from.
    if (!FitPlacement(state, table, method, outcome))
        return FitFailed();

    WriteDeviations(table, state);
    host->CalcDevDisplay();

    state.ParameterText = ParameterText(method, state.FitPointCount, outcome.Last, state.HelmertAngle, outcome.RatioX,
                                        outcome.RatioY, state.DstCentroidX, state.DstCentroidY, state.CoefX,
                                        state.CoefY);
    // The warning is added to this copy only, so the report, which prints the state's
    // ParameterText, does not contain it.
    QString shown = state.ParameterText;
    if (IsPolynomialMethod(method) && !state.Plausible)
        shown += CrLf
                 + TranslateMsg(QStringLiteral("msg17"),
                                QStringLiteral("UWAGA! Dane punktów dostosowania wydają się być niejednoznaczne. "
                                               "Sprawdź czy są spełnione wymagania geometryczne transformacji "
                                               "afinicznej."));
    if (Mode == cmodeReport)
        return WrittenReport(state, table);
    shown = TranslateMsg(QStringLiteral("Metoda transformacji"), QStringLiteral("Metoda transformacji")) + ": "
            + CalMethodName(method) + "." + CrLf + shown;
    if (Mode == cmodeParameters) {
        ShowCalMessage(shown, ui::MsgDlgType::Information, ui::mbOK);
        return {};
    }
    return MakeCalibratedRaster({shown, Rotation, outcome.PixelSize, outcome.Corners});
}
