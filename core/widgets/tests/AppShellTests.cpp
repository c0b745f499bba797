/*
 * Checks what the program settles at its start, namely its language, help file and identity, and
 * the about box built from them. The cases run in a temporary program folder set up by
 * ProgramFolder, because language, help file, settings and identity are process-wide state that
 * would leak into later tests. Files are written first, then InitApplicationLanguage reads them,
 * and FillAppIdentity must follow to refresh the identity. Dialogs are answered by a scripted
 * policy, so no person is needed.
 */
#include "core/widgets/About.h"
#include "core/AppIniFile.h"
#include "core/widgets/RUrllabel.h"
#include "core/widgets/TarnwellApplication.h"
#include "core/widgets/VtLang.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/StockTexts.h"
#include "core/FileBounds.h"
#include "testdata/support/ChildProcess.h"
#include "testdata/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using testsupport::TempTree;

namespace {

// The language name is saved by the member initializer, before the constructor body changes
// anything. The destructor body runs while the tree still exists, since members are destroyed
// after it.
struct ProgramFolder {
    TempTree tree;
    QString oldLanguage = AppLanguageName();
    ProgramFolder()
    {
        tree.write("bin/Sheetsmith.ini", "");
        SetAppProgramPath(tree.file("bin/Sheetsmith"));
        // Closed after the path change, so that settings open from an earlier test are not carried
        // into this one.
        CloseAppIni();
    }
    ~ProgramFolder()
    {
        GlobalLanguage().SetLanguageFile(QString());
        ui::ResetStockTexts();
        AppLanguageName() = oldLanguage;
        AppHelpFile().clear();
        FillAppIdentity();
        CloseAppIni();
        SetAppProgramPath(QString());
    }
};

} // namespace

TEST(AppShell, LanguageAndHelpFileAtStart)
{
    ProgramFolder p;
    InitApplicationLanguage("Sheetsmith_PL.chm"); // no Languages.ini, no help file
    EXPECT_EQ(AppLanguageName(), QString("Polski"));
    EXPECT_TRUE(AppHelpFile().isEmpty());
    FillAppIdentity();
    EXPECT_EQ(AppIdentity().AppName, QString("Sheetsmith"));
    EXPECT_EQ(AppIdentity().AppNameVer(), QString("Sheetsmith 2022.7"));

    p.tree.write("bin/Languages.ini", "[Language]\r\nName=English\r\nHelpFile=help_en.chm\r\n");
    p.tree.write("bin/help_en.chm", "x");
    p.tree.write("bin/English.lng", "[Messages]\r\nISO_639_1_LanguageCode=DE\r\nAbout=About...\r\n");
    InitApplicationLanguage("Sheetsmith_PL.chm");
    EXPECT_EQ(AppLanguageName(), QString("English"));
    EXPECT_EQ(AppHelpFile(), p.tree.file("bin/help_en.chm"));
    EXPECT_EQ(TranslateMsg("About", "O programie..."), QString("About..."));
    FillAppIdentity();
    EXPECT_EQ(AppIdentity().AppName, QString("Sheetsm"));
}

// A language file past its bound (sparse, so it takes no disk) is refused with its message: the windows
// stay Polish, the file is not read and stays as it was.
TEST(AppShell, ALanguageFilePastItsBoundIsRefused)
{
    const struct {
        const char* name;
        // 64-bit on purpose: 3LL << 30 is 3221225472, beyond the 2147483647 a signed 32-bit size
        // can hold.
        long long bytes;
    } cases[] = {
        {"a byte past the bound", bounds::kLanguageFile + 1},
        {"a sparse file of 3 GB", 3LL << 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder p;
        ui::ScriptedPolicy dialogs;
        ui::ScopedDialogPolicy policy(dialogs);
        p.tree.write("bin/Languages.ini", "[Language]\r\nName=English\r\n");
        const QString file = p.tree.file("bin/English.lng");
        ASSERT_TRUE(testsupport::MakeSparseFile(QFile::encodeName(file).constData(), c.bytes));
        const long growthKb = testsupport::PeakGrowthKb([] { InitApplicationLanguage("Sheetsmith_PL.chm"); });
        EXPECT_GE(growthKb, 0);
        // In kilobytes, so 64 MB; reading the 3 GB file into memory would go far past it.
        EXPECT_LT(growthKb, 64 * 1024);
        EXPECT_TRUE(GlobalLanguage().LanguageFile().isEmpty());
        EXPECT_EQ(TranslateMsg("About", "O programie..."), QString::fromUtf8("O programie..."));
        // Must stop the test on failure, because the next check indexes the first dialog.
        ASSERT_EQ(dialogs.ShownDialogs().size(), 1);
        EXPECT_TRUE(dialogs.ShownDialogs()[0].text.startsWith("Nie wczytano pliku " + file + QString::fromUtf8(": jest większy niż")))
            << dialogs.ShownDialogs()[0].text.toStdString();
        EXPECT_EQ(QFileInfo(file).size(), c.bytes);
    }
}

TEST(AppShell, AboutBoxShowsNameVersionAndWebAddress)
{
    ProgramFolder p;
    // Written before FillAppIdentity and before the box is built, since the link checked below
    // comes from this setting.
    AppIniWriteString("Updates", "WebAddress", "https://maps.example.org");
    FillAppIdentity();
    ui::ScriptedPolicy script;
    ui::ScopedDialogPolicy scoped(script);
    TAboutBox box;
    QString caption, product, link;
    ui::ScriptedPolicy::Answer ok;
    ok.result = ui::mrOk;
    // Runs on the open dialog; the values are copied out here and compared once ShowModal has
    // returned.
    ok.act = [&](QDialog* d) {
        caption = d->windowTitle();
        product = box.ProductName->text();
        link = box.RUrllabel1->Target();
    };
    script.Queue(ok);
    EXPECT_EQ(ui::ShowModal(box), int(ui::mrOk));
    EXPECT_EQ(caption, QString("O programie..."));
    EXPECT_EQ(product, AppIdentity().AppNameVer());
    EXPECT_EQ(link, QString("https://maps.example.org"));

    // Showing the info box adds 100 pixels (223 to 323), and hiding it again must give exactly the
    // old height back.
    box.SetInfoBoxVisible(true);
    EXPECT_EQ(box.height(), 323);
    EXPECT_EQ(box.OKButton->y(), 282);
    box.SetInfoBoxVisible(false);
    EXPECT_EQ(box.height(), 223);
    EXPECT_FALSE(box.InfoBoxVisible());
}
