#include "platform/os/Clock.h"
#include "platform/os/SafeSave.h"
#include "platform/os/TempFolder.h"
#include "platform/os/TextCodec.h"
#include "testdata/support/ChildProcess.h"
#include "testdata/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::TempTree;

TEST(PrivateTempDir, IsCreatedPrivateAndEndsInSlash)
{
    TempTree tree;
    const QString dir = os::PrivateTempDir();
    EXPECT_TRUE(dir.endsWith('/'));
    EXPECT_EQ(dir, tree.path() + QStringLiteral("/sheetsmith-%1/").arg(::geteuid()));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(os::PrivateTempDir(), dir); // a second call finds the same folder
}

TEST(PrivateTempDir, RefusesASymlink)
{
    TempTree tree;
    QDir().mkpath(tree.file("elsewhere"));
    const QString link = tree.file(QStringLiteral("sheetsmith-%1").arg(::geteuid()));
    ASSERT_EQ(::symlink(QFile::encodeName(tree.file("elsewhere")).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_THROW(os::PrivateTempDir(), std::runtime_error);
}

TEST(PrivateTempDir, RefusesAFolderOfAnotherOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    TempTree tree;
    const QString dir = tree.file(QStringLiteral("sheetsmith-%1").arg(::geteuid()));
    QDir().mkpath(dir);
    ASSERT_EQ(::chown(QFile::encodeName(dir).constData(), 65534, 65534), 0);
    EXPECT_THROW(os::PrivateTempDir(), std::runtime_error);
}

TEST(CreateFileExclusive, RefusesAnExistingName)
{
    TempTree tree;
    const QString f = tree.file("a.tmp");
    EXPECT_TRUE(os::CreateFileExclusive(f));
    EXPECT_FALSE(os::CreateFileExclusive(f));
}

TEST(IsPathInside, ComparesComponents)
{
    EXPECT_TRUE(os::IsPathInside("/tmp/sheetsmith-0/a.tif", "/tmp/sheetsmith-0/"));
    EXPECT_TRUE(os::IsPathInside("/tmp/sheetsmith-0/sub/a.tif", "/tmp/sheetsmith-0"));
    EXPECT_FALSE(os::IsPathInside("/tmp/sheetsmith-01/a.tif", "/tmp/sheetsmith-0"));
    EXPECT_FALSE(os::IsPathInside("/TMP/sheetsmith-0/a.tif", "/tmp/sheetsmith-0"));
    EXPECT_FALSE(os::IsPathInside("/tmp/sheetsmith-0/../a.tif", "/tmp/sheetsmith-0"));
}

TEST(TextCodec, DecodesUtf8AndWindows1250)
{
    const QString polish = QString::fromUtf8("Zażółć gęślą jaźń");
    EXPECT_EQ(os::DecodeText(polish.toUtf8()), polish);
    EXPECT_EQ(os::DecodeText("\xEF\xBB\xBF" + polish.toUtf8()), polish);
    const QByteArray cp = os::ToCp1250(polish);
    EXPECT_FALSE(os::IsValidUtf8(cp));
    EXPECT_EQ(cp.size(), polish.size());
    EXPECT_EQ(os::DecodeText(cp), polish);
}

TEST(TextCodec, SplitsAndJoinsLines)
{
    EXPECT_EQ(os::SplitLines("a\r\nb\rc\nd"), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(os::SplitLines("a\r\n"), (QStringList{"a"}));
    EXPECT_EQ(os::SplitLines("\na"), (QStringList{"", "a"}));
    EXPECT_EQ(os::EncodeLines({"a", "b"}, os::LineEnd::CRLF), QByteArray("a\r\nb\r\n"));
    EXPECT_EQ(os::EncodeLines({"a"}, os::LineEnd::LF), QByteArray("a\n"));
}

TEST(SafeSave, ReplacesTheTargetOnlyOnSuccess)
{
    TempTree tree;
    const QString target = tree.write("map.tfw", "old");
    EXPECT_TRUE(os::SaveFileAtomically(target, "new"));
    EXPECT_EQ(tree.read("map.tfw"), QByteArray("new"));

    QString error;
    EXPECT_FALSE(os::SaveThroughTempFile(
        target,
        [](const QString& temp) {
            QFile f(temp);
            f.open(QIODevice::WriteOnly);
            f.write("half");
            return false;
        },
        &error));
    EXPECT_EQ(tree.read("map.tfw"), QByteArray("new"));
    EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file is left";
}

TEST(SafeSave, AFullDiskKeepsTheOldFileAndReports)
{
    TempTree tree;
    const QString target = tree.write("map.tfw", "old");
    const QByteArray big(64 * 1024, 'x');
    const int writer = testsupport::RunInChild(
        [&] {
            QString error;
            const bool saved = os::SaveFileAtomically(target, big, &error);
            return saved ? 0 : error.isEmpty() ? 2 : 1;
        },
        4096);
    EXPECT_EQ(writer, 1) << "failure reported with a reason";
    EXPECT_EQ(tree.read("map.tfw"), QByteArray("old"));
    EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"map.tfw"});
}

TEST(SafeSave, TemporaryFilesOfAKilledSaveAreRemovedByTheNextSave)
{
    TempTree tree;
    const QString target = tree.write("map.tif", "old");
    QString leftover;
    const int child = testsupport::RunInChild([&] {
        os::SaveThroughTempFile(
            target,
            [](const QString& temp) {
                QFile f(temp);
                f.open(QIODevice::WriteOnly);
                f.write("half");
                f.flush();
                ::kill(::getpid(), SIGKILL);
                return true;
            },
            nullptr, ".tif");
        return 0;
    });
    EXPECT_EQ(child, -1) << "the child was killed in its save";
    EXPECT_EQ(tree.read("map.tif"), QByteArray("old"));
    const QStringList left = QDir(tree.path()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 2);
    for (const QString& name : left)
        if (name != "map.tif")
            leftover = name;
    EXPECT_TRUE(os::IsSiblingTempName(leftover)) << leftover.toStdString();
    EXPECT_TRUE(leftover.startsWith(".map.tif.~")) << leftover.toStdString();
    EXPECT_TRUE(leftover.endsWith(".tmp.tif")) << leftover.toStdString();

    // A temporary file of a process that still runs (this one) stays.
    QString mine;
    ASSERT_TRUE(os::SaveThroughTempFile(tree.file("other.tfw"), [&](const QString& temp) {
        mine = QFileInfo(temp).fileName();
        QFile::copy(temp, tree.file(mine + ".tif"));
        return true;
    }));
    const QString ours = QFileInfo(tree.file(mine + ".tif")).fileName();
    EXPECT_TRUE(os::IsSiblingTempName(ours));
    EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{ours, "map.tif", "other.tfw"}))
        << "the dead owner's file went with the next save, ours stayed";
    EXPECT_EQ(os::RemoveDeadOwnersTempFiles(tree.path()), 0);
}

TEST(SafeSave, FailsInAFolderThatDoesNotExist)
{
    TempTree tree;
    tree.write("file", "x");
    QString error;
    EXPECT_FALSE(os::SaveFileAtomically(tree.file("file/under/a/file.txt"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(Clock, VirtualClockAdvancesOnlyWhenSleeping)
{
    os::VirtualClock clock;
    os::ScopedClock use(clock);
    const QDateTime start = os::CurrentClock().Now();
    EXPECT_EQ(os::CurrentClock().TickMs(), 0);
    os::CurrentClock().SleepMs(1500);
    EXPECT_EQ(os::CurrentClock().TickMs(), 1500);
    EXPECT_EQ(start.msecsTo(os::CurrentClock().Now()), 1500);
}
