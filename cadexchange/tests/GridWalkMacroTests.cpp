// The fast calibration's walk as a MicroStation BASIC macro: its pinned texts and number formats, the
// literals of translated texts and of the break file's path, and its start values, which are the
// engine's.
#include "cadexchange/GridWalkPorts.h"
#include "calibration/RasterRecord.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>

namespace {

TGridWalkTexts Texts()
{
    return {QString::fromUtf8("Wskaż punkt na rastrze:"), QStringLiteral("kolumna"), QStringLiteral("wiersz"),
            QString::fromUtf8("Kalibracja na siatkę"), QString::fromUtf8("Przerwano wskazywanie punktów siatki.")};
}

TEST(GridWalkMacro, PinnedLinesAndFormats)
{
    const TGridWalkSetup s = GridWalkStart(50, 25.5, 6, 9, true, 0, 0, false, 0);
    const QStringList m = GridWalkMacro(s, Texts(), QStringLiteral("/tmp/sheetsmith-1/Hookplane_brk.tmp"), nullptr);
    for (const char* line : {" Round1 = st * ( int((v+(st/2)) / st) )", "stepY# = 25.500000", "stepX# = 50.000000",
                             "rows% = 5", "cols% = 8", "calcorgin% = 1", "xa# = 0.000000", "ya# = 0.000000", "StY# = 0",
                             "StX# = 50.000000", "StN% = -1", "StXSum# = 0", "StYSum# = 0", "initialized%=0",
                             "MbeSettings.graphGroupLock = 0", "MbeState.messages = 0", "MbeSendCommand \"mark\"",
                             "MbeSendKeyin \"Popset off\"", " If FileExists(\"/tmp/sheetsmith-1/Hookplane_brk.tmp\") Then",
                             "  MbeWriteMessage \"Przerwano wskazywanie punktów siatki.\"", "   MbeSendCommand \"null\"",
                             "   MbeWriteCommand \"Kalibracja na siatkę\"",
                             "   MbeWritePrompt \"Wskaż punkt na rastrze: kolumna\" + Str$(col% + 1) + \", wiersz\" + Str$(row% + 1)",
                             "    MbeSendCommand \"PLACE SMARTLINE \"", "    MbeSendCommand \"ZOOM IN EXTENDED\"",
                             "    MbeSendKeyin \"nocommand\"", "End Sub"})
        EXPECT_TRUE(m.contains(QString::fromUtf8(line))) << line;
    EXPECT_TRUE(m.contains(QStringLiteral("detect% = 0")));
    EXPECT_FALSE(m.join(u'\n').contains(QStringLiteral("insE#"))) << "no raster numbers without detection";
}

TEST(GridWalkMacro, QuotesInATranslationAndInTheTemporaryPath)
{
    TGridWalkTexts texts = Texts();
    texts.click = QStringLiteral("Click \"the\" cross:");
    texts.broken = QStringLiteral("Broken\r\n\"here\"");
    const QStringList m = GridWalkMacro(GridWalkStart(100, 100, 2, 2, true, 0, 0, false, 0), texts,
                                        QStringLiteral("/tmp/o\"neil/Hookplane_brk.tmp"), nullptr);
    const QString text = m.join(u'\n');
    EXPECT_TRUE(m.contains(QStringLiteral(" If FileExists(\"/tmp/o\"\"neil/Hookplane_brk.tmp\") Then")));
    EXPECT_TRUE(text.contains(QStringLiteral("MbeWritePrompt \"Click  the  cross: kolumna\" + Str$(col% + 1)")));
    EXPECT_TRUE(text.contains(QStringLiteral("MbeWriteMessage \"Broken   here \"")));
    // Every line holds an even number of quotes: no literal is left open.
    for (const QString& line : m)
        EXPECT_EQ(line.count(u'"') % 2, 0) << line.toStdString();
}

// The macro's numeric assignments ("name# = value").
std::map<QString, double> Assignments(const QStringList& m)
{
    std::map<QString, double> values;
    static const QRegularExpression re(QStringLiteral("^([A-Za-z0-9]+)[#%]\\s*=\\s*(-?[0-9.]+)$"));
    for (const QString& line : m) {
        const QRegularExpressionMatch match = re.match(line);
        if (match.hasMatch())
            values[match.captured(1)] = match.captured(2).toDouble();
    }
    return values;
}

TEST(GridWalkMacro, StartValuesAreTheEngines)
{
    TRas ras;
    ras.x = 5500987.5, ras.y = 6499981.25, ras.dimx = 444.4, ras.dimy = 587.6, ras.Width = 640, ras.Height = 480;
    ras.Rotation = 0.01;
    const struct {
        bool calcorgin, detect;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        TGridWalkSetup s = GridWalkStart(100, 100, 5, 6, c.calcorgin, 5501000, 6500000, true, ras.dimy);
        if (c.detect) {
            s.autoDetect = true;
            RasterBounds(ras, s.boxMinN, s.boxMinE, s.boxMaxN, s.boxMaxE);
            s.imageWidth = ras.Width, s.imageHeight = ras.Height;
        }
        const QStringList m = GridWalkMacro(s, Texts(), QStringLiteral("/tmp/b"), &ras);
        const std::map<QString, double> v = Assignments(m);
        EXPECT_EQ(v.at("stepX"), s.stepX);
        EXPECT_EQ(v.at("stepY"), s.stepY);
        EXPECT_EQ(v.at("rows"), s.rows);
        EXPECT_EQ(v.at("cols"), s.cols);
        EXPECT_EQ(v.at("calcorgin"), s.calcorgin ? 1 : 0);
        EXPECT_EQ(v.at("xa"), s.xa);
        EXPECT_EQ(v.at("ya"), s.ya);
        EXPECT_NEAR(v.at("StX"), s.StX, 5e-7);
        EXPECT_EQ(v.at("StN"), -1);
        EXPECT_EQ(v.at("detect"), c.detect ? 1 : 0);
        EXPECT_EQ(v.at("bound"), GridWalkBound(s));
        EXPECT_TRUE(m.contains(QStringLiteral("StX#= 97.933333")));
        if (c.detect) {
            EXPECT_EQ(v.at("insE"), 6499981.25);
            EXPECT_EQ(v.at("W20"), 660);
            EXPECT_EQ(v.at("H20"), 500);
            EXPECT_TRUE(m.contains(QStringLiteral("cs# = 0.99995000")));
            EXPECT_TRUE(m.contains(QStringLiteral("ppuX# = 1.08917631")));
            EXPECT_NEAR(v.at("boxMinN"), s.boxMinN, 5e-7);
        }
    }
}

} // namespace
