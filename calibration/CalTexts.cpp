/*
 * Turns the numbers of a finished fit into text. ParameterText picks the form of the line by
 * method and adds the RMS line when there are points to spare; DeviationTexts fills the deviation
 * cells of one point, and the two shift texts serve the simple moves. Two number forms run side by
 * side: Fixed leaves the decimal point as it is, ShownFixed swaps in the locale's separator.
 */
#include "calibration/CalTexts.h"

#include "calibration/KalProgress.h"
#include "core/_Funkcje.h"

#include <QLocale>

#include <cmath>

namespace {

const QString CrLf = QStringLiteral("\r\n");

QString Fixed(double value, int decimals) { return FloatToTextFixed(value, decimals); }

// Fixed notation as people read it: the locale's decimal separator, no group separators.
QString ShownFixed(double value, int decimals)
{
    QString text = FloatToTextFixed(value, decimals);
    return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

// The highest coefficient index shown per polynomial method.
int LastCoefficient(int method)
{
    switch (method) {
    case cmGeneralAffine: return 2;
    case cmBilinear: return 3;
    case cmBisquared: return 5;
    case cmBicubic: return 9;
    default: return 0;
    }
}

// With last = 3 and letter a the line reads a0=, a1=, a2=, a3=. The constant gets 3 decimals but
// the others 7, since they are multiplied by coordinates and their rounding error grows with
// these.
QString PolynomialLine(QChar letter, double constant, const TCoefArray& coef, int last)
{
    QString line = letter + QStringLiteral("0=") + Fixed(constant, 3);
    for (int i = 1; i <= last; ++i)
        line += QStringLiteral(", ") + letter + QString::number(i) + QLatin1Char('=') + Fixed(coef[i], 7);
    return line + CrLf;
}

} // namespace

QString ParameterText(int method, int count, const TParameterFit& fit, double angle, double ratioX, double ratioY,
                      double centroidX, double centroidY, const TCoefArray& CoefX, const TCoefArray& CoefY)
{
    QString text;
    switch (method) {
    case cmHelmert:
        text = QStringLiteral("U=") + Fixed(fit.a, 7) + QStringLiteral(", V=") + Fixed(fit.b, 7)
               + QStringLiteral(", r=") + Fixed(fit.Scale, 7) + QStringLiteral(", E=") + Fixed(angle, 5) + CrLf;
        break;
    case cmOrthogonalAffine:
        text = QStringLiteral("U=") + Fixed(fit.a, 7) + QStringLiteral(", V=") + Fixed(fit.b, 7)
               + QStringLiteral(", kx=") + Fixed(ratioX * fit.Scale, 7) + QStringLiteral(", ky=")
               + Fixed(ratioY * fit.Scale, 7) + QStringLiteral(", E=") + Fixed(angle, 5) + CrLf;
        break;
    case cmGeneralAffine:
    case cmBisquared:
    case cmBilinear:
    case cmBicubic:
        text = PolynomialLine(QLatin1Char('a'), centroidX, CoefX, LastCoefficient(method))
               + PolynomialLine(QLatin1Char('b'), centroidY, CoefY, LastCoefficient(method));
        break;
    default:
        // An unlisted method answers an empty text and skips the RMS line too.
        return text;
    }
    // With just the minimum number of points the fit passes through them exactly, so the errors
    // would say nothing.
    if (CalMethodMinPoints(method) < count)
        text += QStringLiteral("mx=") + Fixed(fit.mx, 3) + QStringLiteral(", my=") + Fixed(fit.my, 3)
                + QStringLiteral(", mt=") + Fixed(fit.mt, 3);
    return text;
}

// Only the shown Y is negated; the length comes from squares, so residuals 3 and 4 give 3.000,
// -4.000 and 5.000.
std::array<QString, 3> DeviationTexts(double residualX, double residualY)
{
    return {Fixed(residualX, 3), Fixed(-residualY, 3),
            Fixed(std::sqrt(residualX * residualX + residualY * residualY), 3)};
}

QString ShiftScaleText(double dx, double dy, double k)
{
    return ShiftText(dx, dy) + QStringLiteral(" , k=") + ShownFixed(k, 7);
}

QString ShiftText(double dx, double dy)
{
    return QStringLiteral("dx=") + ShownFixed(dx, 3) + QStringLiteral(" , dy=") + ShownFixed(dy, 3);
}
