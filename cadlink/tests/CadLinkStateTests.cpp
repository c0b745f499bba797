/*
 * Checks the link state shared by the whole process, and the functions that read it, with neither
 * a CAD nor a simulator attached. The tests change the state through CadLinkStateForSetup or a
 * setter and look at the result through CadLink or a query function; all of these reach the same
 * state. Because it outlives a test, the fixture resets it before and after each one. The last
 * test calls the CAD operations themselves and expects each to answer without opening the link.
 */
#include "cadlink/CadSettings.h"
#include "cadlink/CadLink.h"
#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/CadLinkState.h"

#include <gtest/gtest.h>

namespace {

class CadLinkStateTest : public ::testing::Test {
protected:
    void SetUp() override { ResetCadLinkState(); }
    void TearDown() override { ResetCadLinkState(); }
};

TEST_F(CadLinkStateTest, PlatformCodesAndNames)
{
    struct Row {
        int32_t code, version;
        const char *settings, *name, *longName;
    };
    // Only code 2 looks at the version: 201 makes it USTNXM, while code 1 with 201 stays USTN7.
    // The names depend on the code alone. Code 50 has a settings code but just the general name,
    // and the unknown 7 gets an empty code and the name CAD.
    const Row rows[] = {
        {0, 0, "", "CAD", "CAD"},
        {1, 0, "USTN7", "MicroStation", "MicroStation 95/V7/SE/J"},
        {2, 0, "USTN", "MicroStation", "MicroStation V8/XM"},
        {2, 201, "USTNXM", "MicroStation", "MicroStation V8/XM"},
        {1, 201, "USTN7", "MicroStation", "MicroStation 95/V7/SE/J"},
        {11, 0, "ACAD", "AutoCAD", "AutoCAD R14"},
        {12, 0, "ACAD", "AutoCAD", "AutoCAD/BricsCAD"},
        {21, 0, "ICAD", "IntelliCAD", "IntelliCAD"},
        {31, 0, "TCAD", "TurboCAD", "TurboCAD"},
        {41, 0, "DCAD", "DesignCAD", "DesignCAD"},
        {50, 0, "VTCAD", "CAD", "CAD"},
        {60, 0, "CORD", "Corel DRAW", "Corel DRAW"},
        {7, 0, "", "CAD", "CAD"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(PlatformSettingsCode(r.code, r.version), QString::fromUtf8(r.settings));
        EXPECT_EQ(PlatformName(r.code), QString::fromUtf8(r.name));
        EXPECT_EQ(PlatformLongName(r.code), QString::fromUtf8(r.longName));
    }
}

TEST_F(CadLinkStateTest, EnabledPlatformsMatchWholeCodes)
{
    EXPECT_EQ(CadLink().settings.EnabledPlatforms, QStringLiteral("\r1\r2\r12\r11\r21\r31\r41\r60\r"));
    // Codes are kept between line ends so that a search matches whole codes: 1 and 2 occur as
    // digits in 11 and 12 but must not count as enabled.
    BuildEnabledPlatforms({11, 12});
    EXPECT_EQ(CadLink().settings.EnabledPlatforms, QStringLiteral("\r11\r12\r"));
    EXPECT_FALSE(IsPlatformEnabled(1));
    EXPECT_FALSE(IsPlatformEnabled(2));
    EXPECT_TRUE(IsPlatformEnabled(11));
    EXPECT_TRUE(IsPlatformEnabled(12));
    BuildEnabledPlatforms({});
    EXPECT_FALSE(IsPlatformEnabled(11));
}

TEST_F(CadLinkStateTest, DrawingModeResetsParametersOnlyWhenItStarts)
{
    CadLinkState& s = CadLinkStateForSetup();
    s.drawing.CurrentLevel = QStringLiteral("grid");
    s.drawing.CurrentColor = 3;
    s.drawing.TextJustification = 2;
    SetDrawingMode(true);
    EXPECT_TRUE(s.drawing.DrawingMode);
    EXPECT_TRUE(s.drawing.CurrentLevel.isEmpty());
    EXPECT_EQ(s.drawing.CurrentColor, -3);
    EXPECT_EQ(s.drawing.TextJustification, 25);
    // A value set while the mode is on shows the difference: asking for the mode again must keep
    // it, and so must leaving the mode.
    s.drawing.CurrentLevel = QStringLiteral("texts");
    SetDrawingMode(true);
    EXPECT_EQ(s.drawing.CurrentLevel, QStringLiteral("texts"));
    SetDrawingMode(false);
    EXPECT_FALSE(s.drawing.DrawingMode);
    EXPECT_EQ(s.drawing.CurrentLevel, QStringLiteral("texts"));
}

TEST_F(CadLinkStateTest, RasterRotationOnlyWhereTheCadRotatesRasters)
{
    for (int32_t t : {0, 1, 2, 11, 12, 21, 31, 41, 60}) {
        CadLinkStateForSetup().platform.CadType = t;
        EXPECT_EQ(CadSupportsRasterRotation(), t == 2 || t == 12 || t == 21) << t;
    }
}

TEST_F(CadLinkStateTest, WithoutBackendNothingIsReached)
{
    // No backend installed: the system behaves as when no CAD runs.
    EXPECT_EQ(InitCad(), 0);
    EXPECT_FALSE(CadLink().connection.CadConnected);
    EXPECT_EQ(ConnectCad(), 0);
    // The coordinates start at 5, so the 0 expected in x proves that GetCadPoint writes its output
    // even without a backend.
    double x = 5, y = 5, z = 5;
    EXPECT_EQ(GetCadPoint(QStringLiteral("p"), x, y, z), crNoOperation);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(DrawCadLine(0, 0, 0, 1, 1, 0), crNoOperation);
    EXPECT_EQ(GetCadVersion(), -100);
    EXPECT_EQ(SendCadCommand(QStringLiteral("REGEN\r")), crNoOperation);
    EXPECT_EQ(SendCadCommandEx(QStringLiteral("REGEN\r"), true), crNoOperation);
    EXPECT_EQ(ShowCadPrompt(QStringLiteral("c"), QStringLiteral("p")), crNoOperation);
    EXPECT_FALSE(CadLink().connection.LinkOpen);
}

} // namespace
