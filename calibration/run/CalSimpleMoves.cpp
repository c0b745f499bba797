#include "calibration/run/CalSimpleMoves.h"

#include "calibration/run/CalMessages.h"
#include "calibration/CalTexts.h"
#include "calibration/RasCadLink.h"
#include "core/widgets/VtLang.h"

#include <cmath>
#include <functional>

namespace {

struct TMovePoint {
    double WX = 0, WY = 0; // the raster point's position in the drawing now
    double PX = 0, PY = 0; // the project point
};

// The k-th point of the project-to-raster set (source side: project point; target: raster point).
TMovePoint MovePoint(const TCalibrationState& state, int k)
{
    const TFitPoint& p = state.FitPoints[k];
    TMovePoint m;
    PixelToWorld(*state.SourceRaster, p.MapX, p.MapY, m.WX, m.WY);
    m.PX = p.RasterX;
    m.PY = p.RasterY;
    return m;
}

// The source raster takes its new placement in the drawing.
void ReplaceInDrawing(TRas& Ras, TDrawingRasters& drawing)
{
    drawing.DetachRaster(Ras);
    drawing.AttachRaster(Ras);
}

QString ParametersPrefix() { return TranslateMsg(QStringLiteral("Parametry"), QStringLiteral("Parametry")) + ": "; }

TCalRunResult Confirmed(const QString& key, const QString& defaultText, const std::function<void()>& move)
{
    const QString question = TranslateMsg(key, defaultText);
    if (ShowCalMessage(question, ui::MsgDlgType::Confirmation, ui::mbYes | ui::mbNo) == ui::mrNo)
        return {TCalRunStatus::Declined, question};
    move();
    return {};
}

TCalRunResult ShiftScale(int32_t mode, TCalibrationState& state, TDrawingRasters& drawing)
{
    if (state.FitPointCount > 2)
        ShowCalMessage(QStringLiteral("msg12"),
                       QStringLiteral("Do tej operacji będą użyte tylko dwa pierwsze punkty wpasowania"),
                       ui::MsgDlgType::Information, ui::mbOK);
    const TMovePoint m1 = MovePoint(state, 1);
    const TMovePoint m2 = MovePoint(state, 2);
    const double k = ShiftScaleFactor(m1.WX, m1.WY, m2.WX, m2.WY, m1.PX, m1.PY, m2.PX, m2.PY);
    const QString text = ParametersPrefix() + ShiftScaleText(m1.PX - m1.WX, m1.PY - m1.WY, k);
    if (k == 0) {
        const QString shown = text + QLatin1Char('\r')
                              + TranslateMsg(QStringLiteral("msg13"),
                                             QStringLiteral("Dla k=0 nie jest możliwe przeskalowanie rastra. "
                                                            "Spróbuj inaczej dobrać punkty."));
        return {TCalRunStatus::Refused, shown, true, ui::MsgDlgType::Information, ui::mbOK};
    }
    if (mode == 2) {
        ShowCalMessage(text, ui::MsgDlgType::Information, ui::mbOK);
        return {};
    }
    TRas& ras = *state.SourceRaster;
    return Confirmed(QStringLiteral("msg14"),
                     QStringLiteral("Operacja ta nie spowoduje utworzenia nowego rastra, lecz przesunięcie i "
                                    "przeskalowanie rastra źródłowego.#13Kontynuować przesunięcie i "
                                    "przeskalowanie rastra?"),
                     [&] {
                         ApplyShiftScale(ras, m1.WX, m1.WY, m1.PX, m1.PY, k);
                         ReplaceInDrawing(ras, drawing);
                     });
}

TCalRunResult Shift(int32_t mode, TCalibrationState& state, TDrawingRasters& drawing)
{
    if (state.FitPointCount > 1)
        ShowCalMessage(QStringLiteral("msg15"),
                       QStringLiteral("Do tej operacji będzie użyty tylko pierwszy punkt wpasowania"),
                       ui::MsgDlgType::Information, ui::mbOK);
    const TMovePoint m1 = MovePoint(state, 1);
    if (mode == 2) {
        ShowCalMessage(ParametersPrefix() + ShiftText(m1.PX - m1.WX, m1.PY - m1.WY), ui::MsgDlgType::Information,
                       ui::mbOK);
        return {};
    }
    TRas& ras = *state.SourceRaster;
    return Confirmed(QStringLiteral("msg16"),
                     QStringLiteral("Operacja ta nie spowoduje utworzenia nowego rastra, lecz przesunięcie "
                                    "rastra źródłowego.#13Kontynuować przesunięcie rastra?"),
                     [&] {
                         ApplyShift(ras, m1.WX, m1.WY, m1.PX, m1.PY);
                         ReplaceInDrawing(ras, drawing);
                     });
}

} // namespace

double ShiftScaleFactor(double W1X, double W1Y, double W2X, double W2Y, double P1X, double P1Y, double P2X,
                        double P2Y)
{
    if (std::abs(W2X - W1X) > std::abs(W2Y - W1Y))
        return (P2X - P1X) / (W2X - W1X);
    if (W2Y != W1Y)
        return (P2Y - P1Y) / (W2Y - W1Y);
    return 0;
}

void ApplyShiftScale(TRas& Ras, double W1X, double W1Y, double P1X, double P1Y, double k)
{
    const double imageWidth = Ras.Image0 ? Ras.Image0->Width() : Ras.Width;
    const double imageHeight = Ras.Image0 ? Ras.Image0->Height() : Ras.Height;
    Ras.x = P1X - k * (W1X - Ras.x);
    Ras.y = P1Y - k * (W1Y - Ras.y);
    Ras.dimx = Ras.dimx * k;
    Ras.dimy = Ras.dimx / imageHeight * imageWidth;
}

void ApplyShift(TRas& Ras, double W1X, double W1Y, double P1X, double P1Y)
{
    Ras.x += P1X - W1X;
    Ras.y += P1Y - W1Y;
}

TCalRunResult RunSimpleMove(uint8_t method, int32_t mode, TCalibrationState& state, TDrawingRasters& drawing)
{
    return method == cmOnlyMoveScale ? ShiftScale(mode, state, drawing) : Shift(mode, state, drawing);
}
