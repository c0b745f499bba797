#include "platform/os/Clock.h"
#include "platform/os/ProcessIdentity.h"
#include "platform/os/ProcessRunner.h"
#include "platform/os/SafeSave.h"
#include "platform/os/TempFolder.h"
#include "platform/os/TextCodec.h"
#include "testdata/support/ChildProcess.h"
#include "testdata/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <gtest/gtest.h>
#include <vector>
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

// The fixed name taken (another user's folder, a link to elsewhere, a file): a fresh private folder stands
// in for it, the same for every later call and every other process of this user with that TMPDIR, and
// nothing is written where the taken name leads; a free name is made again.
TEST(PrivateTempDir, ATakenNameGetsAPrivateStandInThatEveryProcessFinds)
{
    struct Row {
        const char* name;
        std::function<QString()> take; // answers where the taken name leads, empty when it cannot
    };
    const Row rows[] = {
        {"another user's folder", [] { return testsupport::TakePrivateTempName(testsupport::TakenBy::AnotherUser); }},
        {"a symbolic link to a folder of ours", [] { return testsupport::TakePrivateTempName(testsupport::TakenBy::Link); }},
        {"a file",
         [] {
             QFile f(QDir(QDir::tempPath()).filePath(QStringLiteral("sheetsmith-%1").arg(::geteuid())));
             return f.open(QIODevice::WriteOnly) ? f.fileName() : QString();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempTree tree;
        const QString fixed = tree.file(QStringLiteral("sheetsmith-%1").arg(::geteuid()));
        const QString leadsTo = row.take();
        if (leadsTo.isEmpty()) {
            EXPECT_NE(::geteuid(), 0u) << "only giving a folder to another user may be out of reach, without root";
            continue;
        }

        const QString dir = os::PrivateTempDir();
        EXPECT_TRUE(dir.startsWith(fixed + u'-') && dir.endsWith(u'/') && !dir.mid(fixed.size()).chopped(1).contains(u'/'))
            << dir.toStdString();
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(dir).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(os::CreateFileExclusive(dir + "a.tmp"));

        EXPECT_EQ(os::PrivateTempDir(), dir);
        EXPECT_EQ(os::ExistingPrivateTempDir(), dir);
        const int other = testsupport::RunInChild([&] { return os::PrivateTempDir() == dir ? 0 : 1; });
        EXPECT_EQ(other, 0) << "another process finds the same folder";
        EXPECT_TRUE(QFileInfo(leadsTo).isDir() ? QDir(leadsTo).isEmpty() : QFileInfo(leadsTo).size() == 0)
            << "nothing where the taken name leads";

        // The stand-in gone (a cleaner of old folders), the next call makes another.
        ASSERT_TRUE(QFile::remove(dir + "a.tmp") && QDir().rmdir(dir));
        const QString next = os::PrivateTempDir();
        EXPECT_TRUE(next.startsWith(fixed + u'-') && QFileInfo(next).isDir()) << next.toStdString();
        EXPECT_EQ(os::ExistingPrivateTempDir(), next);

        // Once the name is free again it is made and used, whatever the record says.
        ASSERT_TRUE(QFileInfo(fixed).isDir() && !QFileInfo(fixed).isSymLink() ? QDir().rmdir(fixed) : QFile::remove(fixed));
        EXPECT_EQ(os::ExistingPrivateTempDir(), QString());
        EXPECT_EQ(os::PrivateTempDir(), fixed + u'/');
    }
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
    // A character the code page lacks is one "?", however many bytes its UTF-8 form takes.
    EXPECT_EQ(os::ToCp1250(QString::fromUtf8("a\u00e9\u0436\u2713\U0001F600b")), QByteArray("a\xe9??" "?b"));
}

TEST(TextCodec, SplitsAndJoinsLines)
{
    EXPECT_EQ(os::SplitLines("a\r\nb\rc\nd"), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(os::SplitLines("a\r\n"), (QStringList{"a"}));
    EXPECT_EQ(os::SplitLines("\na"), (QStringList{"", "a"}));
    EXPECT_EQ(os::EncodeLines({"a", "b"}, os::LineEnd::CRLF), QByteArray("a\r\nb\r\n"));
    EXPECT_EQ(os::EncodeLines({"a"}, os::LineEnd::LF), QByteArray("a\n"));
}

// An exchange file that its peer removes and makes again while this process opens it (the marker a CAD
// deletes before its next run): the open never fails for the name vanishing between its two steps.
TEST(SafeSave, AFileItsPeerRemovesAndMakesAgainIsStillOpened)
{
    TempTree tree;
    const QString path = tree.file("Hookplane_end.tmp");
    const QByteArray native = QFile::encodeName(path);
    std::atomic<bool> done{false};
    std::thread peer([&] {
        while (!done.load()) {
            const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd >= 0)
                ::close(fd);
            ::unlink(native.constData());
        }
    });
    int failures = 0;
    QString lastError;
    for (int i = 0; i < 3000; ++i) {
        QString error;
        const int fd = os::OpenMadeFile(path, true, &error);
        if (fd < 0) {
            ++failures;
            lastError = error;
        } else {
            ::close(fd);
        }
    }
    done = true;
    peer.join();
    EXPECT_EQ(failures, 0) << lastError.toStdString();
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

// A large old file is let go of after the rename, off the caller's way: the target holds the new bytes at once.
TEST(SafeSave, ALargeOldFileIsReplacedAsASmallOneIs)
{
    TempTree tree;
    const QString target = tree.write("map.tif", QByteArray(17 << 20, 'o'));
    for (const QByteArray& bytes : {QByteArray(17 << 20, 'n'), QByteArray("new")}) {
        EXPECT_TRUE(os::SaveFileAtomically(target, bytes));
        EXPECT_TRUE(tree.read("map.tif") == bytes);
        EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"map.tif"});
    }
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

TEST(SafeSave, TheSweepJudgesOnlyThisUsersFilesOfThisBoot)
{
    // Process 999999999 runs nowhere; a name of it is a dead owner's only under our boot identity.
    TempTree tree;
    ASSERT_FALSE(os::BootIdentity().isEmpty());
    const QString dead = ".map.tif.~999999999-1-" + os::BootIdentity() + "-000001.tmp";
    tree.write(dead, "dead save");
    tree.write(".map.tif.~999999999-1-000002.tmp", "a save of another pid namespace, without identity");
    tree.write(".map.tif.~999999999-1-0badf00dp42-000003.tmp", "a save on another machine");
    QStringList kept{".map.tif.~999999999-1-000002.tmp", ".map.tif.~999999999-1-0badf00dp42-000003.tmp"};
    if (::geteuid() == 0) {
        const QString foreign = ".map.tif.~999999999-1-" + os::BootIdentity() + "-000004.tmp";
        tree.write(foreign, "another user's save");
        ASSERT_EQ(::chown(QFile::encodeName(tree.file(foreign)).constData(), 65534, 65534), 0);
        kept << foreign;
    }
    EXPECT_EQ(os::RemoveDeadOwnersTempFiles(tree.path()), 1);
    kept.sort();
    EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), kept);
}

TEST(SafeSave, TheNewFileKeepsTheOldPermissionsWithoutSetIdBits)
{
    TempTree tree;
    const QString target = tree.write("tool.tif", "old");
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 06751), 0);
    ASSERT_TRUE(os::SaveFileAtomically(target, "new"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
}

// A pair's record holds a pair a line: a name with a line break could add a pair of its own choosing.
TEST(SafeSave, APairWithALineBreakInANameIsRefusedWholeBeforeAnyRename)
{
    TempTree tree;
    const QString world = tree.write("out.tfw", "old world");
    const QString raster = tree.file("out\n.tif");
    const QString worldTemp = os::CreateSiblingTempFile(world), rasterTemp = os::CreateSiblingTempFile(raster, ".tif");
    ASSERT_TRUE(os::WriteFileChecked(worldTemp, "new world") && os::WriteFileChecked(rasterTemp, "new raster"));
    QString error;
    EXPECT_FALSE(os::ReplaceFilesTogether({{worldTemp, world}, {rasterTemp, raster}}, &error));
    EXPECT_TRUE(error.contains("line break")) << error.toStdString();
    EXPECT_EQ(tree.read("out.tfw"), QByteArray("old world"));
    EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.tfw"});
}

TEST(SafeSave, APairKilledBetweenItsRenamesIsFinishedAfterwards)
{
    // The child writes both temporary files and is killed after 0, 1 or 2 of the renames; what it left
    // is finished by the next start or the next save into the raster's folder, so that the raster and
    // its world file agree.
    for (const bool bySave : {false, true}) {
        for (int killedAfter = 0; killedAfter <= 2; ++killedAfter) {
            SCOPED_TRACE(testing::Message() << "killed after " << killedAfter << (bySave ? ", a save" : ", a start"));
            TempTree tree;
            const QString raster = tree.write("maps/out.tif", "old raster"), world = tree.write("maps/out.tfw", "old world");
            const int child = testsupport::RunInChild([&] {
                const QString rasterTemp = os::CreateSiblingTempFile(raster, ".tif");
                const QString worldTemp = os::CreateSiblingTempFile(world);
                if (!os::WriteFileChecked(rasterTemp, "new raster") || !os::WriteFileChecked(worldTemp, "new world"))
                    return 1;
                os::SetReplaceStepHook([&](int done) {
                    if (done == killedAfter)
                        ::kill(::getpid(), SIGKILL);
                });
                os::ReplaceFilesTogether({{worldTemp, world}, {rasterTemp, raster}});
                return 2;
            });
            ASSERT_EQ(child, -1) << "the child was killed in its renames";
            EXPECT_EQ(tree.read("maps/out.tfw"), QByteArray(killedAfter >= 1 ? "new world" : "old world"));
            EXPECT_EQ(tree.read("maps/out.tif"), QByteArray(killedAfter >= 2 ? "new raster" : "old raster"));

            QStringList left{"out.tfw", "out.tif"};
            if (bySave) {
                ASSERT_TRUE(os::SaveFileAtomically(tree.file("maps/notes.txt"), "x"));
                left.prepend("notes.txt");
            } else {
                EXPECT_EQ(os::TidyFoldersAtStart({os::PrivateTempDir()}).size(), 2 - killedAfter);
            }
            EXPECT_EQ(tree.read("maps/out.tfw"), QByteArray("new world"));
            EXPECT_EQ(tree.read("maps/out.tif"), QByteArray("new raster"));
            EXPECT_EQ(QDir(tree.file("maps")).entryList(QDir::Files | QDir::Hidden), left);
            EXPECT_TRUE(QDir(os::PrivateTempDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        }
    }
}

TEST(SafeSave, OnlyCompleteRecordsOfDeadOwnersAreFollowed)
{
    // Records a killed child wrote by hand: "end" closes a complete one.
    struct Case {
        const char* name;
        const char* target; // of the record's line, relative to the tree; the temporary file lies in "maps"
        bool complete;
        bool followed;
    };
    const Case cases[] = {
        {"complete", "maps/out.tif", true, true},
        {"cut short while written", "maps/out.tif", false, false},
        {"a target in another folder", "elsewhere/out.tif", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        const QString raster = tree.write("maps/out.tif", "old raster");
        tree.write("elsewhere/out.tif", "old raster");
        const int child = testsupport::RunInChild([&] {
            const QString temp = os::CreateSiblingTempFile(raster, ".tif");
            const QString record = os::CreateSiblingTempFile(os::PrivateTempDir() + "out.tif", ".pair");
            os::WriteFileChecked(temp, "new raster");
            os::WriteFileChecked(record, temp.toUtf8() + "\t" + tree.file(c.target).toUtf8() + "\n"
                                             + (c.complete ? "end\n" : ""));
            ::kill(::getpid(), SIGKILL);
            return 0;
        });
        ASSERT_EQ(child, -1);
        EXPECT_EQ(os::CompleteInterruptedReplacements(os::PrivateTempDir()).size(), c.followed ? 1 : 0);
        EXPECT_EQ(tree.read(c.target), QByteArray(c.followed ? "new raster" : "old raster"));
        EXPECT_TRUE(QDir(os::PrivateTempDir()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "the record is gone";
    }

    // A record of this process, which still runs, is left alone.
    TempTree tree;
    const QString raster = tree.write("out.tif", "old raster");
    const QString temp = os::CreateSiblingTempFile(raster, ".tif");
    const QString record = os::CreateSiblingTempFile(os::PrivateTempDir() + "out.tif", ".pair");
    ASSERT_TRUE(os::WriteFileChecked(temp, "new raster"));
    ASSERT_TRUE(os::WriteFileChecked(record, temp.toUtf8() + "\t" + raster.toUtf8() + "\nend\n"));
    EXPECT_TRUE(os::CompleteInterruptedReplacements(os::PrivateTempDir()).isEmpty());
    EXPECT_EQ(tree.read("out.tif"), QByteArray("old raster"));
    EXPECT_TRUE(QFile::exists(record));

    // So is one of a process in another pid namespace, whose pid means another process here or none.
    const QString foreign = os::PrivateTempDir() + ".out.tif.~999999999-1-" + os::BootIdentity().left(8) + "p1-000001.tmp.pair";
    ASSERT_TRUE(QFile::rename(record, foreign));
    EXPECT_TRUE(os::CompleteInterruptedReplacements(os::PrivateTempDir()).isEmpty());
    EXPECT_EQ(tree.read("out.tif"), QByteArray("old raster"));
    EXPECT_TRUE(QFile::exists(foreign));
}

TEST(SafeSave, StartTidiesTheKnownFoldersOfDeadOwnersFiles)
{
    TempTree tree;
    const QString temp = os::PrivateTempDir(), settings = tree.file("settings");
    QDir().mkpath(settings);
    const QString report = temp + "report.txt";
    ASSERT_TRUE(os::WriteFileChecked(report, "old"));
    const QString ini = tree.write("settings/Sheetsmith.ini", "old"), raster = tree.write("maps/out.tif", "old");
    const QString mine = os::CreateSiblingTempFile(ini); // this process runs: its file stays
    ASSERT_FALSE(mine.isEmpty());
    // A killed child left temporary files in both folders, and a pair cut short elsewhere.
    const int child = testsupport::RunInChild([&] {
        os::WriteFileChecked(os::CreateSiblingTempFile(report, ".txt"), "half");
        os::WriteFileChecked(os::CreateSiblingTempFile(ini), "half");
        const QString rasterTemp = os::CreateSiblingTempFile(raster, ".tif");
        os::WriteFileChecked(rasterTemp, "new");
        os::SetReplaceStepHook([](int) { ::kill(::getpid(), SIGKILL); });
        os::ReplaceFilesTogether({{rasterTemp, raster}});
        return 0;
    });
    ASSERT_EQ(child, -1);
    EXPECT_EQ(os::TidyFoldersAtStart({temp, settings, settings + "/", tree.file("missing")}), QStringList{raster});
    EXPECT_EQ(QDir(temp).entryList(QDir::Files | QDir::Hidden), QStringList{"report.txt"});
    EXPECT_EQ(QDir(settings).entryList(QDir::Files | QDir::Hidden), (QStringList{QFileInfo(mine).fileName(), "Sheetsmith.ini"}));
    EXPECT_EQ(tree.read("maps/out.tif"), QByteArray("new"));
    EXPECT_EQ(tree.read("settings/Sheetsmith.ini"), QByteArray("old"));
    QFile::remove(mine);
}

// A file handed to a writer or a rename is one this program made: a link under its name (to the person's
// file elsewhere), a second name of a file, or another user's file is neither written through nor renamed
// onto a target, and nothing it leads to changes.
TEST(SafeSave, NothingButAPlainFileOfOursIsWrittenOrMovedOntoATarget)
{
    TempTree tree;
    const QString person = tree.write("person/own.tif", "the person's own file");
    const QString target = tree.write("shared/plan.tif", "raster");
    const auto at = [&](const char* name) { return tree.file(QStringLiteral("shared/") + QString::fromLatin1(name)); };
    struct Case {
        const char* name;
        std::function<bool(const QString&)> plant; // false: cannot be arranged here
    };
    const std::vector<Case> cases = {
        {"link", [&](const QString& p) { return ::symlink(QFile::encodeName(person).constData(), QFile::encodeName(p).constData()) == 0; }},
        {"dangling", [&](const QString& p) { return ::symlink("../person/none.tif", QFile::encodeName(p).constData()) == 0; }},
        {"second-name", [&](const QString& p) { return ::link(QFile::encodeName(person).constData(), QFile::encodeName(p).constData()) == 0; }},
        {"theirs", [&](const QString& p) {
             tree.write(QStringLiteral("shared/theirs"), "theirs");
             return ::geteuid() == 0 && ::chown(QFile::encodeName(p).constData(), 65534, 65534) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString planted = at(c.name);
        if (!c.plant(planted))
            continue;
        EXPECT_FALSE(os::IsOwnPlainFile(planted));
        EXPECT_EQ(os::OpenMadeFile(planted), -1);
        EXPECT_EQ(os::OpenMadeFileStream(planted), nullptr);
        EXPECT_FALSE(os::WriteFileChecked(planted, "written"));
        QString error;
        EXPECT_FALSE(os::ReplaceFileWith(planted, target, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(tree.read("shared/plan.tif"), QByteArray("raster"));
        EXPECT_FALSE(QFileInfo(target).isSymLink());
        EXPECT_EQ(tree.read("person/own.tif"), QByteArray("the person's own file"));
        EXPECT_FALSE(QFileInfo::exists(tree.file("person/none.tif")));
    }
    // A file made exclusively is written and moved, with the raster's permissions.
    ::chmod(QFile::encodeName(target).constData(), 0664);
    const QString made = os::CreateSiblingTempFile(target, ".tif");
    ASSERT_FALSE(made.isEmpty());
    EXPECT_TRUE(os::WriteFileChecked(made, "converted"));
    EXPECT_TRUE(os::ReplaceFileWith(made, target));
    EXPECT_EQ(tree.read("shared/plan.tif"), QByteArray("converted"));
    EXPECT_EQ(QFileInfo(target).permissions() & QFileDevice::WriteGroup, QFileDevice::WriteGroup);
    // A link at the target is replaced by the file, not written through, and lends it no permissions.
    ::chmod(QFile::encodeName(person).constData(), 0711); // no mode a new file gets
    const QString linked = at("linked.tif");
    ASSERT_EQ(::symlink(QFile::encodeName(person).constData(), QFile::encodeName(linked).constData()), 0);
    const QString next = os::CreateSiblingTempFile(linked, ".tif");
    EXPECT_TRUE(os::WriteFileChecked(next, "new"));
    EXPECT_TRUE(os::ReplaceFileWith(next, linked));
    EXPECT_FALSE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(tree.read("shared/linked.tif"), QByteArray("new"));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(linked).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    EXPECT_EQ(tree.read("person/own.tif"), QByteArray("the person's own file"));
}

// The folder for an outside program's output is private, reaches the program as its descriptor 3, and goes
// with what is left in it.
TEST(SafeSave, AFolderBesideIsPrivateAndReachesTheProgramByItsDescriptor)
{
    TempTree tree;
    const QString target = tree.write("shared/plan.tif", "raster");
    ::chmod(QFile::encodeName(tree.file("shared")).constData(), 01777);
    QString path;
    {
        os::FolderBeside folder(target);
        ASSERT_TRUE(folder.IsMade());
        path = QFileInfo(folder.FilePath("x")).absolutePath();
        EXPECT_TRUE(os::IsSiblingTempName(QFileInfo(path).fileName()));
        EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, 0) << "no one else may enter it";
        os::RunOptions options;
        options.folderFd = folder.fd();
        const os::RunResult run = os::RunProcess("sh", {"-c", "printf out > \"$1\" && printf more > \"$2\"", "sh",
                                                        os::FolderBeside::ChildPath("out.png"), os::FolderBeside::ChildPath("left")}, options);
        ASSERT_TRUE(run.Finished());
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(folder.HoldsOwnFile("out.png"));
        EXPECT_FALSE(folder.HoldsOwnFile("none"));
        EXPECT_TRUE(os::ReplaceFileWith(folder.FilePath("out.png"), target));
    }
    EXPECT_EQ(tree.read("shared/plan.tif"), QByteArray("out"));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(QDir(tree.file("shared")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"plan.tif"});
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

TEST(ProcessTag, IsJudgedOnlyWhereItsPidMeansSomething)
{
    const QString own = os::CurrentProcessTag();
    const QStringList parts = own.split(':');
    ASSERT_EQ(parts.size(), 3);
    const QString identity = os::BootIdentity();
    ASSERT_EQ(parts[2], identity) << "the tag carries the boot and the pid namespace";
    const QString boot = identity.left(8);
    ASSERT_GT(identity.size(), 9) << "this kernel names pid namespaces";
    using os::TaggedProcess;
    struct Row {
        const char* name;
        QString tag;
        TaggedProcess judged;
    };
    for (const Row& r : {Row{"this process", own, TaggedProcess::Alive},
                         Row{"an earlier process of this pid", parts[0] + ":1:" + identity, TaggedProcess::Dead},
                         Row{"a process of another boot", parts[0] + ":" + parts[1] + ":0badf00dp42", TaggedProcess::Dead},
                         Row{"pid 1 of another pid namespace", "1:" + parts[1] + ":" + boot + "p1", TaggedProcess::Unknown},
                         Row{"an older tag without the namespace", parts[0] + ":" + parts[1] + ":" + boot, TaggedProcess::Unknown},
                         Row{"no tag", "", TaggedProcess::Dead},
                         Row{"a malformed tag", "x:1:" + identity, TaggedProcess::Dead}}) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(os::JudgeProcessTag(r.tag), r.judged);
    }
}
