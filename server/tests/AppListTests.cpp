// The application list: look-up by short name, what is listed, and new entries.
#include "core/VtWindowsTools.h"
#include "server/HookplaneSvrApps.h"
#include "server/tests/ServerTestSupport.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace hookplane;

namespace {

// Checks the functions behind the application list directly on files in a temporary tree, with no
// window involved. The environment variable moves the common application data into that tree,
// where entries may lie in an earlier and a current folder. Tests write small programs and the ini
// files naming them, change dates or permissions where these decide the outcome, and then compare
// the look-up by short name with the two listings, one of ini files and one of usable entries.
class AppList : public ::testing::Test {
protected:
    QString Program(const QString& relative) { return servertest::WriteRecorder(tree, relative); }
    // Sets the file date back from now, so a larger number means an older file. A failed assertion
    // leaves only this helper, and the test goes on.
    static void Age(const QString& file, int seconds)
    {
        ASSERT_TRUE(SetFileDate(file, QDateTime::currentDateTime().addSecs(-seconds)));
    }

    testsupport::TempTree tree;
    testsupport::EnvGuard common{"SHEETSMITH_COMMON_APPDATA_DIR", tree.file("common").toStdString()};
    const QString earlier = "common/Velt/Hookplane/Apps/";
    const QString current = "common/Tarnwell/Hookplane/Apps/";
};

// Nothing has been written yet: missing folders give an empty list and an empty path, not an
// error.
TEST_F(AppList, FoldersLieBelowTheCommonApplicationData)
{
    EXPECT_EQ(AppsFolder(), tree.file(current));
    EXPECT_EQ(EarlierAppsFolder(), tree.file(earlier));
    EXPECT_EQ(ListAppIniFiles(), QStringList());
    EXPECT_EQ(FindAppPathByShortName("any"), QString());
}

TEST_F(AppList, TheMostRecentlyWrittenMatchWinsWhicheverFolderItLiesIn)
{
    const QString a = Program("p/a"), b = Program("p/b");
    const QString older = servertest::WriteAppIni(tree, earlier + "One.ini", a, "Tool");
    const QString newer = servertest::WriteAppIni(tree, current + "Two.ini", b, "TOOL");
    // Explicit dates, because two files written in quick succession could carry the same time.
    Age(older, 100);
    Age(newer, 50);
    EXPECT_EQ(FindAppPathByShortName("tool"), b);
    // Two.ini is now 200 seconds old against 100 for One.ini, so the winner changes while the
    // order of the listing below does not.
    Age(newer, 200);
    EXPECT_EQ(FindAppPathByShortName("tool"), a);
    EXPECT_EQ(ListAppIniFiles(), (QStringList{older, newer})); // the earlier brand's folder first
}

TEST_F(AppList, ShortNameDefaultsToTheFileNameAndMissingProgramsAreNotListed)
{
    const QString a = Program("p/a");
    servertest::WriteAppIni(tree, current + "ToolA.ini", a, {}, "Tool A");
    servertest::WriteAppIni(tree, current + "Gone.ini", tree.file("p/removed"), "Gone");
    // An unreadable entry is skipped and must not keep the others from being listed.
    tree.write(current + "Broken.ini", "\x01\x02 not an ini");
    EXPECT_EQ(FindAppPathByShortName("toola"), a);
    EXPECT_EQ(FindAppPathByShortName("Gone"), QString());
    const QList<AppEntry> listed = ListedApps();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].name, "Tool A");
    EXPECT_EQ(listed[0].shortName, "ToolA");
}

// Files another user could write are never listed: their program would run as this user.
TEST_F(AppList, FilesWritableByOthersAreNotListed)
{
    // Two separate cases: Open has an ini file others may write and a good program, OpenProgram a
    // good ini file and a program others may write.
    const QString a = Program("p/a"), b = Program("p/b");
    const QString open = servertest::WriteAppIni(tree, current + "Open.ini", a, "Open");
    servertest::WriteAppIni(tree, current + "OpenProgram.ini", b, "OpenProgram");
    QFile::setPermissions(open, QFile::permissions(open) | QFile::WriteOther);
    QFile::setPermissions(b, QFile::permissions(b) | QFile::WriteOther);
    EXPECT_FALSE(OnlyWritableByUs(open));
    EXPECT_TRUE(OnlyWritableByUs(a));
    EXPECT_FALSE(OnlyWritableByUs(tree.file("p/none")));
    // This listing looks at the ini file alone, so OpenProgram still appears; the program is
    // checked when entries are listed or looked up.
    EXPECT_EQ(ListAppIniFiles(), QStringList{tree.file(current + "OpenProgram.ini")});
    EXPECT_EQ(ListedApps().size(), 0);
    EXPECT_EQ(FindAppPathByShortName("Open"), QString());
    EXPECT_EQ(FindAppPathByShortName("OpenProgram"), QString());
}

TEST_F(AppList, NewEntriesTakeTheFirstFreeNameAndRefuseNonNames)
{
    const QString a = Program("p/a");
    servertest::WriteAppIni(tree, current + "ToolA.ini", a);
    servertest::WriteAppIni(tree, current + "ToolA_.ini", a);
    const QString written = AddAppEntry("ToolA", "Tool A", "draws", a);
    EXPECT_EQ(written, tree.file(current + "ToolA__.ini"));
    EXPECT_EQ(tree.read(current + "ToolA__.ini"),
              QByteArray("[App]\r\nshortname=ToolA__\r\nname=Tool A\r\ndesc=draws\r\npath=") + a.toUtf8() + "\r\n");
    EXPECT_EQ(FindAppPathByShortName("toola__"), a);

    struct Row {
        const char* identifier;
        bool valid;
    };
    // Dots are refused only when they are the whole name, so a..b passes. The backslash is refused
    // although Linux allows it in file names.
    for (const Row& row : {Row{"ToolA", true}, Row{"a..b", true}, Row{".hidden", true}, Row{"", false}, Row{".", false},
                           Row{"..", false}, Row{"../x", false}, Row{"a/b", false}, Row{"a\\b", false}}) {
        EXPECT_EQ(ValidAppIdentifier(row.identifier), row.valid) << row.identifier;
        if (!row.valid) {
            EXPECT_EQ(AddAppEntry(row.identifier, "x", "", a), QString()) << row.identifier;
        }
    }
    // Where ../x would have landed, one level above the current folder.
    EXPECT_FALSE(QFileInfo::exists(tree.file("common/Tarnwell/Hookplane/x.ini")));
}

} // namespace
