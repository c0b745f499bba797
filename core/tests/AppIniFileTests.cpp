/*
 * Checks where the ini file is looked for and created for each deliverable, how the accessors open
 * and close it, how a blocked write is reported, and when the debug log starts. The fixture gives
 * each test its own folder tree and sets the program path, the deliverable and the local
 * application data folder to match. Those settings outlive a single test, so the fixture puts them
 * back afterwards. Tests then plant files in the tree and read the chosen path or the stored
 * values.
 */
#include "core/AppIniFile.h"
#include "core/IniFile.h"
#include "core/vtDebug.h"
#include "platform/os/Clock.h"
#include "platform/os/FileLock.h"
#include "platform/os/ProfileFile.h"
#include "testdata/support/LockHolder.h"
#include "testdata/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <optional>

using testsupport::EnvGuard;
using testsupport::TempTree;

namespace {

// A program in <tree>/bin and the local application data folder in <tree>/local.
class AppIniTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the folder is made. The program file itself never exists; its path merely tells
        // where "beside the program" is.
        QDir().mkpath(tree.file("bin"));
        SetAppProgramPath(tree.file("bin/Sheetsmith"));
        SetAppDeliverable(AppDeliverable::MainProgram);
        // Closes an ini file that an earlier test may have left open, which would otherwise still
        // point into that test's tree.
        CloseAppIni();
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the tree and the override still
        // exist while the file is closed.
        CloseAppIni();
        SetAppDeliverable(AppDeliverable::MainProgram);
        SetAppProgramPath(QString());
        SetDebugLogTarget(false, QString());
    }

    TempTree tree;
    // Declared after tree because its initialiser calls tree.file(). It is optional so that a test
    // can drop the override early with reset().
    std::optional<EnvGuard> local{std::in_place, "SHEETSMITH_LOCAL_APPDATA_DIR", tree.file("local").toStdString()};
};

} // namespace

TEST_F(AppIniTest, FileBesideTheProgramWinsForEveryDeliverable)
{
    // Empty files are enough, because existence alone decides. All candidates are present, so only
    // the order of preference can produce the expected name.
    tree.write("bin/Sheetsmith.ini", "");
    tree.write("local/Tarnwell/Sheetsmith.ini", "");
    tree.write("local/Velt/Sheetsmith.ini", "");
    for (AppDeliverable kind :
         {AppDeliverable::MainProgram, AppDeliverable::ServerLibrary, AppDeliverable::CommandBreaker}) {
        SetAppDeliverable(kind);
        EXPECT_EQ(AppIniFileName(), tree.file("bin/Sheetsmith.ini"));
    }
}

TEST_F(AppIniTest, MainProgramCopiesOnceFromTheEarlierBrand)
{
    // The two older files hold different values, so the value read back shows which one was
    // copied.
    tree.write("local/Velt/Tarnwell/Sheetsmith.ini", "[a]\r\nfrom=velt-tarnwell\r\n");
    tree.write("local/Velt/Sheetsmith.ini", "[a]\r\nfrom=velt\r\n");
    const QString target = tree.file("local/Tarnwell/Sheetsmith.ini");
    EXPECT_EQ(AppIniFileName(), target);
    EXPECT_EQ(AppIniReadString("a", "from", ""), QString("velt-tarnwell"));

    // Changing the source after the copy would show up in the next read if the copy were repeated.
    tree.write("local/Velt/Tarnwell/Sheetsmith.ini", "[a]\r\nfrom=changed\r\n");
    EXPECT_EQ(AppIniFileName(), target);
    EXPECT_EQ(AppIniReadString("a", "from", ""), QString("velt-tarnwell")) << "no second copy";
}

TEST_F(AppIniTest, MainProgramCopiesFromVeltWhenThatIsAllThereIs)
{
    tree.write("local/Velt/Sheetsmith.ini", "[a]\r\nfrom=velt\r\n");
    // No file name is asked for first: the read by itself has to locate the file and trigger the
    // copy.
    EXPECT_EQ(AppIniReadString("a", "from", ""), QString("velt"));
    EXPECT_TRUE(QFile::exists(tree.file("local/Tarnwell/Sheetsmith.ini")));
}

TEST_F(AppIniTest, FallsBackBesideTheProgram)
{
    local.reset();
    {
        // Set but empty makes SpecialFolderPath return an empty path without trying
        // $XDG_DATA_HOME, so the real user's folder stays out of the test.
        EnvGuard none("SHEETSMITH_LOCAL_APPDATA_DIR", "");
        EXPECT_EQ(AppIniFileName(), tree.file("bin/Sheetsmith.ini")) << "no local application data folder";
    }
    tree.write("blocker", "x"); // the maker's folder cannot be made below a regular file
    EnvGuard blocked("SHEETSMITH_LOCAL_APPDATA_DIR", tree.file("blocker").toStdString());
    for (AppDeliverable kind :
         {AppDeliverable::MainProgram, AppDeliverable::ServerLibrary, AppDeliverable::CommandBreaker}) {
        SetAppDeliverable(kind);
        EXPECT_EQ(AppIniFileName(), tree.file("bin/Sheetsmith.ini"));
    }
}

TEST_F(AppIniTest, ServerLibraryAndCommandBreakerUseTheEarlierBrand)
{
    tree.write("local/Velt/Tarnwell/Sheetsmith.ini", "old");
    SetAppDeliverable(AppDeliverable::ServerLibrary);
    // Removes the file just written together with its folders, so the next call starts with
    // nothing below local/Velt.
    QDir(tree.file("local/Velt")).removeRecursively();
    EXPECT_EQ(AppIniFileName(), tree.file("local/Velt/Tarnwell/Sheetsmith.ini")) << "created as needed";
    EXPECT_FALSE(QFile::exists(tree.file("local/Tarnwell")));
    // The same question gets another answer the second time: the first call created
    // local/Velt/Tarnwell and with it local/Velt, whose presence now decides. Asking for the name
    // therefore has a side effect on disk.
    EXPECT_EQ(AppIniFileName(), tree.file("local/Velt/Sheetsmith.ini")) << "the Velt folder exists now";

    QDir(tree.file("local")).removeRecursively();
    SetAppDeliverable(AppDeliverable::CommandBreaker);
    EXPECT_EQ(AppIniFileName(), tree.file("local/Velt/Sheetsmith.ini"));
    EXPECT_TRUE(QFileInfo(tree.file("local/Velt")).isDir());
    EXPECT_FALSE(QFile::exists(tree.file("local/Velt/Sheetsmith.ini"))) << "no copy";
}

TEST_F(AppIniTest, AccessorsKeepTheBracketOfTheirCaller)
{
    // Written with an empty section and "n", read back as "Other" and "N": sections and keys are
    // matched without regard to case.
    AppIniWriteInteger("", "n", 5);
    EXPECT_EQ(AppIni(), nullptr) << "a single accessor closes what it opened";
    EXPECT_EQ(AppIniReadInteger("Other", "N", 0), 5) << "an empty section is Other";

    EXPECT_TRUE(OpenAppIni());
    // False means that the file was already open, not that opening failed; AppIni() still returns
    // it below.
    EXPECT_FALSE(OpenAppIni());
    const auto held = AppIni();
    ASSERT_NE(held, nullptr);
    AppIniWriteBool("setup", "flag", true);
    EXPECT_TRUE(AppIniReadBool("Setup", "FLAG", false));
    AppIniWriteFloat("options", "scale", 0.5);
    // 0.5 is exact in binary, so comparing for equality is sound after the trip through text.
    EXPECT_EQ(AppIniReadFloat("Options", "scale", 0), 0.5);
    EXPECT_EQ(AppIni(), held) << "still open after the accessors";
    CloseAppIni();
    EXPECT_EQ(AppIni(), nullptr);
    EXPECT_EQ(AppIniReadString("other", "n", ""), QString("5"));
}

// A write that another process's lock held off is told in Polish, naming the file; any other failure
// keeps its own reason.
TEST_F(AppIniTest, AWriteHeldOffByAnotherProcessSaysSoInPolish)
{
    // Puts a known value on disk before the lock is taken, so that the read after the release can
    // prove the old file survived.
    AppIniWriteInteger("options", "n", 1);
    const QString file = AppIniFileName();
    testsupport::LockHolder other;
    ASSERT_TRUE(other.Hold(os::PrivateLockFile(file)));
    // The waiting time for the lock is measured on this clock, so the test need not sit through
    // the real timeout.
    os::VirtualClock clock;
    os::ScopedClock useClock(clock);
    try {
        AppIniWriteInteger("options", "n", 2);
        FAIL() << "the write went through a held lock";
    } catch (const EIniFileException& e) {
        const QString text = AppIniWriteFailure(e);
        EXPECT_TRUE(text.startsWith("Nie zapisano pliku " + file + ": inny proces blokuje")) << text.toStdString();
        // Integer division gives whole seconds, so a wait of 2500 ms would be looked for as "2 s".
        EXPECT_TRUE(text.contains(QString::number(os::ProfileFile::kSaveLockWaitMs / 1000) + " s")) << text.toStdString();
    }
    other.Release();
    EXPECT_EQ(AppIniReadInteger("options", "n", 0), 1) << "the former file kept";

    const EIniFileException unrelated(QStringLiteral("Unable to write to somewhere else"));
    // A write that succeeds must clear the remembered lock failure, or the unrelated exception
    // would be reported as a blocked file.
    AppIniWriteInteger("options", "n", 3);
    EXPECT_EQ(AppIniWriteFailure(unrelated), unrelated.Message()) << "the lock is no longer the last change's reason";
}

TEST_F(AppIniTest, DebugLogStartsOnlyWhenSwitchedOn)
{
    const QString log = tree.file("local/Tarnwell/Sheetsmith.log");
    StartDebugLog();
    EXPECT_FALSE(DebugLogOn());
    EXPECT_FALSE(QFile::exists(log));
    // Later written as "debug" and "Log": both spellings must reach the same entry, or the old "0"
    // could still be found.
    AppIniWriteString("DEBUG", "log", "0");
    StartDebugLog();
    EXPECT_FALSE(QFile::exists(log));

    AppIniWriteBool("debug", "Log", true);
    StartDebugLog();
    StartDebugLog(); // a second start adds no title line
    EXPECT_EQ(DebugLogFileName(), log);
    // Splitting at the line feed leaves the carriage return on each line, so the comparisons below
    // also check the CRLF line ends.
    const QList<QByteArray> lines = tree.read("local/Tarnwell/Sheetsmith.log").split('\n');
    ASSERT_EQ(lines.size(), 6); // five lines and the empty text after the last line end
    EXPECT_EQ(lines[0], QByteArray("Sheetsmith  logfile\r"));
    EXPECT_TRUE(lines[1].endsWith(" *******************\r"));
    EXPECT_TRUE(lines[2].endsWith((" Running App " + tree.file("bin/Sheetsmith")).toUtf8() + "\r"));
    EXPECT_TRUE(lines[4].contains(" Running App "));
}

TEST_F(AppIniTest, CompanionsLogTheirStartInPolish)
{
    // The ini file beside the program is the one chosen, and the log follows it: the text is read
    // from bin, not from the local folder.
    tree.write("bin/Sheetsmith.ini", "[DEBUG]\r\nlog=1\r\n");
    SetAppDeliverable(AppDeliverable::CommandBreaker);
    StartDebugLog();
    EXPECT_TRUE(tree.read("bin/Sheetsmith.log").contains(
        (" Uruchomiono program " + tree.file("bin/Sheetsmith")).toUtf8()));
}
