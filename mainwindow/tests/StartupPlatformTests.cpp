// Start-up with a running CAD: what the platform and its answers change in the main window.
#include "testdata/fakecad/FakeCad.h"
#include "testdata/fakecad/CadLinkSetup.h"
#include "cadlink/CadLink.h"
#include "core/VTimgcvt.h"
#include "mainwindow/ZevEdu.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// Runs FormShow on a main window beside a FakeCad backend, then reads the window, the link state
// and the fake's record of calls. FormShow changes the global ImageConverterSettings, so the
// fixture copies it at construction and puts it back in TearDown, which a failed ASSERT does not
// skip.
class StartupPlatform : public WindowTest {
protected:
    ui::ScriptedPolicy dialogs;
    ui::ScopedDialogPolicy policy{dialogs};
    TImageConverterSettings converter = ImageConverterSettings;

    void TearDown() override
    {
        ImageConverterSettings = converter;
        WindowTest::TearDown();
    }
    static bool RasterPageShown(TZevEdu& w)
    {
        auto* pages = w.Find<QTabWidget>(QStringLiteral("PageControl1"));
        // indexOf also finds a page whose tab is hidden, and isTabVisible reads the tab's own
        // flag, so this works although the window is never shown. An index of -1 gives false.
        return pages->isTabVisible(pages->indexOf(w.Find<QWidget>(QStringLiteral("TabSheet3"))));
    }
};

TEST_F(StartupPlatform, MicroStationVersionAndMacroCheck)
{
    struct Case {
        const char* name;
        float version;
        bool answers, useaxauto, vba;
        int32_t cadType;
        bool pageShown;
        const char* warning; // message key's text start, or nullptr
        bool vbaAfter;
    };
    // Version 7.5 turns the window to cadUstn7 although the fake was installed as V8. At 8.11 a
    // silent CAD matters only without automation: the type stays cadUstn8, but the raster page is
    // hidden, one warning appears and the macros end up off. With useaxauto the same silence
    // changes nothing.
    const Case cases[] = {
        {"V7 behind a V8 code", 7.5f, true, false, true, cadUstn7, false, nullptr, true},
        {"V8 answering", 8.11f, true, false, true, cadUstn8, true, nullptr, true},
        {"V8 silent, macros on", 8.11f, false, false, true, cadUstn8, false, "Program Sheetsmith zostanie uruchomiony w trybie zgodności z MicroStation v7. Może", false},
        {"V8 silent, macros off", 8.11f, false, false, false, cadUstn8, false, "Program Sheetsmith zostanie uruchomiony w trybie zgodności z MicroStation v7, ze względu", false},
        {"V8 silent, automation", 8.11f, false, true, true, cadUstn8, true, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An 8.11 row leaves this true, so each row starts from false; otherwise the check after
        // FormShow could pass on a leftover value.
        ImageConverterSettings.LoadViaTempCopy = false;
        FakeCad& fake = FakeCad::Install(cadUstn8);
        fake.Version = c.version;
        fake.AnswersUstnCheck = c.answers;
        TZevEdu w({});
        // Set after the window is built and before FormShow, whose outcome these two switches
        // decide in the silent rows.
        CadLinkSetup().settings.useaxauto = c.useaxauto;
        CadLinkSetup().settings.hpUseVbaMacro = c.vba;
        // The policy records dialogs for the whole test, so this row's own are those past this
        // count.
        const int shownBefore = int(dialogs.ShownDialogs().size());
        w.FormShow();
        ASSERT_FALSE(w.QuitOnActivate());
        EXPECT_EQ(w.CadTypeValue(), c.cadType);
        EXPECT_EQ(RasterPageShown(w), c.pageShown);
        // Depends on the version alone: 8.11 expects true even from a silent CAD, 7.5 expects
        // false.
        EXPECT_EQ(ImageConverterSettings.LoadViaTempCopy, c.version >= 8.01f);
        EXPECT_EQ(CadLink().settings.hpUseVbaMacro, c.vbaAfter);
        if (c.cadType == cadUstn7) {
            // V7 mode connects again, as V7, and closes that link too.
            const qsizetype reopened = fake.Calls.lastIndexOf(QStringLiteral("OpenLink"));
            // lastIndexOf gives -1 for a call that was not made, so this also fails when OpenLink
            // is absent.
            EXPECT_GT(reopened, fake.Calls.lastIndexOf(QStringLiteral("GetCadVersion"))) << fake.Calls.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(fake.Calls.mid(reopened).contains(QStringLiteral("CloseLink"))) << fake.Calls.join(QLatin1Char('\n')).toStdString();
            EXPECT_FALSE(CadLink().connection.LinkOpen);
        }
        if (c.answers && c.cadType == cadUstn8) {
            EXPECT_EQ(w.CadName(), QStringLiteral("Divudaz"));
        }
        const auto shown = dialogs.ShownDialogs().mid(shownBefore);
        if (c.warning) {
            ASSERT_EQ(shown.size(), 1);
            // The two warnings open with the same words up to "v7", so the expected prefixes run
            // past that point to tell them apart.
            EXPECT_TRUE(shown[0].text.startsWith(QString::fromUtf8(c.warning))) << shown[0].text.toStdString();
        } else {
            EXPECT_TRUE(shown.isEmpty());
        }
        // The close steps run while the fake is still installed. The backend and the link state
        // are dropped only afterwards, so the next row starts with neither.
        w.FormCloseSteps();
        SetCadBackend(nullptr);
        ResetCadLinkState();
    }
}

TEST_F(StartupPlatform, AutoCadFamilyLoadsThroughACopyAndPicksExistingRasters)
{
    for (int32_t type : {cadAcad, cadIcad}) {
        ImageConverterSettings.LoadViaTempCopy = false;
        FakeCad::Install(type);
        TZevEdu w({});
        CadLinkSetup().settings.useaxauto = false;
        CadLinkSetup().settings.hpUseVbaMacro = false;
        w.FormShow();
        EXPECT_TRUE(ImageConverterSettings.LoadViaTempCopy) << type;
        EXPECT_TRUE(RasterPageShown(w)) << type;
        // AutoCAD needs automation or its macros to point at a raster; IntelliCAD always can.
        EXPECT_EQ(w.Find<QAction>(QStringLiteral("MenuLoadExistingRaster"))->isEnabled(), type == cadIcad) << type;
        w.FormCloseSteps();
        SetCadBackend(nullptr);
        ResetCadLinkState();
    }
}

// A CAD code beside a batch file: the platform comes from the code and step 7 calls no InitCad (a CAD
// that does not answer does not end the run); the link's first initialisation runs for that platform at
// the first connection (MicroStation's version step, which names the product, or the raster list), once.
// The batch's CAD operations then reach that CAD. A batch file alone: no CAD, nothing reached.
TEST_F(StartupPlatform, ACadCodeBesideABatchFileReachesThatCad)
{
    const QString batch = tree.write(QStringLiteral("run.txt"), "zamknij\r\n");
    struct Case {
        const char* code;
        int32_t cad;
        bool answers;
        const char* caption;
    };
    // ACAD comes twice, the second time silent: type, title and InitCad count must match the
    // answering row, and only the command's result differs.
    for (const Case& c : {Case{"ACAD", cadAcad, true, " dla AutoCAD"}, Case{"ICAD", cadIcad, true, " dla IntelliCAD"},
                          Case{"USTN", cadUstn8, true, " dla Divudaz"}, Case{"ACAD", cadAcad, false, " dla AutoCAD"}}) {
        SCOPED_TRACE(std::string(c.code) + (c.answers ? "" : " silent"));
        FakeCad& fake = FakeCad::Install(c.cad);
        fake.Version = 8.11f;
        fake.Answers = c.answers;
        TZevEdu w({QString::fromLatin1(c.code), batch});
        w.FormShow();
        EXPECT_FALSE(w.QuitOnActivate());
        EXPECT_EQ(w.CadTypeValue(), c.cad);
        EXPECT_EQ(fake.CallCount(QStringLiteral("InitCad")), 1) << fake.Calls.join(u',').toStdString();
        EXPECT_TRUE(w.windowTitle().endsWith(QLatin1String(c.caption))) << w.windowTitle().toStdString();
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        EXPECT_EQ(fake.Connects, fake.Disconnects);
        // Only Calls is emptied, so the InitCad count below covers the command alone. Commands
        // still includes the start-up, so a single entry there also shows that FormShow sent none.
        fake.Calls.clear();
        EXPECT_EQ(SendCadCommand(QStringLiteral("_REGEN\r")), c.answers ? 1 : 0);
        EXPECT_EQ(fake.CallCount(QStringLiteral("InitCad")), 0) << fake.Calls.join(u',').toStdString();
        EXPECT_EQ(fake.Commands.size(), c.answers ? 1 : 0) << fake.Calls.join(u',').toStdString();
        EXPECT_EQ(fake.Connects, fake.Disconnects);
        w.FormCloseSteps();
        SetCadBackend(nullptr);
        ResetCadLinkState();
    }
    // A backend is installed here too, so zero connections result from the absent CAD code and not
    // from having nothing to connect to.
    FakeCad& fake = FakeCad::Install(cadAcad);
    TZevEdu w({batch});
    w.FormShow();
    EXPECT_EQ(w.CadTypeValue(), cadNone);
    EXPECT_EQ(w.CadName(), QStringLiteral("(nieokreślony CAD)"));
    EXPECT_EQ(SendCadCommand(QStringLiteral("_REGEN\r")), crNoOperation);
    EXPECT_EQ(fake.Connects, 0);
    EXPECT_EQ(fake.CallCount(QStringLiteral("InitCad")), 0);
    w.FormCloseSteps();
}

} // namespace
