/*
 * Pins the exact wording and rounding of the calibration texts: fit parameters for each method,
 * point deviations, and the results of a plain move or a move with scale. Parameter and deviation
 * texts are expected with a decimal point, while the move texts follow the default locale, which a
 * guard replaces for the length of a scope.
 */
#include "calibration/CalTexts.h"

#include "calibration/KalProgress.h"
#include "core/tests/DefaultLocaleGuard.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

TEST(CalTexts, ParameterTextPerMethod)
{
    const TParameterFit fit{0.5, -0.25, 0.5590170, 0.0123, 0.0456, 0.04723};
    TCoefArray cx{}, cy{};
    for (int i = 1; i <= 9; ++i) {
        // Eighths and sixteenths are exact in binary and fit in seven decimals, so no expected
        // coefficient depends on rounding.
        cx[i] = i / 8.0;
        cy[i] = -i / 16.0;
    }
    cx[10] = cy[10] = 99; // never shown
    struct Case {
        int method, count;
        const char* text;
    };
    // The line of mean errors appears only with more points than the method needs: Helmert has
    // none at 2 points and gets it at 3, while the line break before it stays. In the orthogonal
    // case ky is 0.5590170 * 2, from the factors 1 and 2 passed below.
    const Case cases[] = {
        {cmHelmert, 2, "U=0.5000000, V=-0.2500000, r=0.5590170, E=-12.34568\r\n"},
        {cmHelmert, 3, "U=0.5000000, V=-0.2500000, r=0.5590170, E=-12.34568\r\nmx=0.012, my=0.046, mt=0.047"},
        {cmOrthogonalAffine, 4,
         "U=0.5000000, V=-0.2500000, kx=0.5590170, ky=1.1180340, E=-12.34568\r\nmx=0.012, my=0.046, mt=0.047"},
        {cmGeneralAffine, 3,
         "a0=5000.125, a1=0.1250000, a2=0.2500000\r\nb0=-2000.000, b1=-0.0625000, b2=-0.1250000\r\n"},
        {cmBilinear, 5,
         "a0=5000.125, a1=0.1250000, a2=0.2500000, a3=0.3750000\r\n"
         "b0=-2000.000, b1=-0.0625000, b2=-0.1250000, b3=-0.1875000\r\nmx=0.012, my=0.046, mt=0.047"},
        {cmBisquared, 6,
         "a0=5000.125, a1=0.1250000, a2=0.2500000, a3=0.3750000, a4=0.5000000, a5=0.6250000\r\n"
         "b0=-2000.000, b1=-0.0625000, b2=-0.1250000, b3=-0.1875000, b4=-0.2500000, b5=-0.3125000\r\n"},
        {cmBicubic, 11,
         "a0=5000.125, a1=0.1250000, a2=0.2500000, a3=0.3750000, a4=0.5000000, a5=0.6250000, a6=0.7500000, "
         "a7=0.8750000, a8=1.0000000, a9=1.1250000\r\n"
         "b0=-2000.000, b1=-0.0625000, b2=-0.1250000, b3=-0.1875000, b4=-0.2500000, b5=-0.3125000, "
         "b6=-0.3750000, b7=-0.4375000, b8=-0.5000000, b9=-0.5625000\r\nmx=0.012, my=0.046, mt=0.047"},
        {cmOnlyMoveScale, 2, ""},
        {cmOnlyMove, 5, ""},
        {cmOptimal, 5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParameterText(c.method, c.count, fit, -12.345678, 1, 2, 5000.125, -2000.0004, cx, cy),
                  QString::fromUtf8(c.text))
            << "method " << c.method << ", " << c.count << " points";
}

TEST(CalTexts, DeviationsHaveThreeDecimalsAndNoNegativeZero)
{
    struct Case {
        double rx, ry;
        const char *x, *y, *xy;
    };
    // The Y text has its sign reversed. The length comes from the unrounded values: two deviations
    // of 0.0004 each show as zero, yet together make 0.00057, shown as 0.001.
    const Case cases[] = {
        {3, 4, "3.000", "-4.000", "5.000"},
        {-0.0004, 0.0004, "0.000", "0.000", "0.001"},
        {0.0015, -1234.5678, "0.002", "1234.568", "1234.568"},
    };
    for (const Case& c : cases) {
        const auto t = DeviationTexts(c.rx, c.ry);
        EXPECT_EQ(t[0], QString(c.x));
        EXPECT_EQ(t[1], QString(c.y));
        EXPECT_EQ(t[2], QString(c.xy));
    }
}

TEST(CalTexts, SimpleMoveTextsUseTheLocaleSeparator)
{
    {
        // The inner block ends this guard before the English one starts. The small negative dy
        // must show as 0,000 without a sign.
        DefaultLocaleGuard polish(QLocale(QLocale::Polish, QLocale::Poland));
        EXPECT_EQ(ShiftScaleText(1234.5, -0.0004, 1.25), QString("dx=1234,500 , dy=0,000 , k=1,2500000"));
        EXPECT_EQ(ShiftText(-12.3456, 7), QString("dx=-12,346 , dy=7,000"));
    }
    DefaultLocaleGuard english(QLocale(QLocale::English, QLocale::UnitedStates));
    // No thousands separator is inserted, although this locale has one.
    EXPECT_EQ(ShiftScaleText(12345.5, 2, 0.5), QString("dx=12345.500 , dy=2.000 , k=0.5000000"));
}

} // namespace
