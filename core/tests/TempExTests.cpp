/*
 * Checks that temporary files recorded in the program's settings file are deleted by the run that
 * owns them or, failing that, by a later start. Entries carry the tag of the owning process, and
 * Start uses it to tell a crashed run from one still alive. The tests play several runs in one
 * process by giving registries different tags: the current process, a forked child or a process
 * that is gone. They then compare the files on disk with the keys left in the settings file.
 */
#include "core/AppIniFile.h"
#include "core/TempEx.h"
#include "platform/os/ProcessIdentity.h"
#include "platform/os/TempFolder.h"
#include "testdata/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::TempTree;

namespace {

// A process that runs until the test ends it: an instance of the program that is still running.
class LiveProcess {
public:
    LiveProcess()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        // The child closes its copy of the write end; otherwise its own open end would keep the
        // read below from ever seeing the end of the pipe.
        if (pid_ == 0) {
            ::close(fds[1]);
            char c;
            // Blocks until the parent closes the write end, when read returns 0. A negative
            // result, such as an interrupted call, is retried.
            while (::read(fds[0], &c, 1) < 0) {
            }
            ::_exit(0);
        }
        ::close(fds[0]);
        pipe_ = fds[1];
    }
    ~LiveProcess() { End(); }
    QString Tag() const { return os::ProcessTag(pid_); }
    // Closing the pipe lets the child exit, and waitpid reaps it, so the process is really gone on
    // return. Resetting pid_ makes a second call, such as the destructor's, do nothing.
    void End()
    {
        if (pid_ > 0) {
            ::close(pipe_);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    // The parent's write end, used only while pid_ is positive.
    int pipe_ = -1;
};

class TempExTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ini = tree.write("bin/Sheetsmith.ini", "");
        // The registry finds its settings file through this process-wide path, so it must be set
        // before a registry is used and is cleared in TearDown.
        SetAppProgramPath(tree.file("bin/Sheetsmith"));
        temp = os::PrivateTempDir();
    }
    void TearDown() override { SetAppProgramPath(QString()); }

    // Creates an empty file, since a deletion can only be seen on a file that exists. The name is
    // appended directly, so temp has to end with a separator.
    QString TempFile(const QString& name)
    {
        const QString path = temp + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        return path;
    }
    QStringList Keys(const char* section) { return TVtIniFile(ini).ReadSection(section); }

    TempTree tree;
    QString ini;
    QString temp;
};

// The tag of a process that ran once and is gone: this pid with another start time.
QString DeadTag()
{
    QStringList parts = os::CurrentProcessTag().split(':');
    parts[1] = "0";
    return parts.join(':');
}

} // namespace

TEST_F(TempExTest, KindsAreDeletedAtTheEndOrAtTheNextStart)
{
    const QString a = TempFile("a.tmp"), b = TempFile("b.bas"), c = TempFile("c.tmp");
    {
        TTempFileRegistry run(os::CurrentProcessTag());
        run.Start();
        run.Register(a, 0);
        run.Register(b, 1);
        run.Register(c, 0);
        // One counter serves both sections: a and c get keys 1 and 3 as kind 0, and b gets 2 as
        // kind 1.
        EXPECT_EQ(Keys("NewTmpFiles"), (QStringList{"1", "3"}));
        EXPECT_EQ(Keys("OldTmpFiles"), (QStringList{"2"}));
        run.End();
    }
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_FALSE(QFile::exists(c));
    EXPECT_TRUE(QFile::exists(b)) << "kind 1 outlives the run";
    EXPECT_TRUE(Keys("NewTmpFiles").isEmpty());

    TTempFileRegistry next(os::CurrentProcessTag());
    next.Start();
    EXPECT_FALSE(QFile::exists(b));
    EXPECT_TRUE(Keys("OldTmpFiles").isEmpty());
}

TEST_F(TempExTest, LeftoversOfACrashedRunAreDeletedAtTheNextStart)
{
    const QString a = TempFile("a.tmp");
    const QString gone = TempFile("gone.tmp");
    {
        TTempFileRegistry crashed(DeadTag());
        crashed.Register(a, 0);
        crashed.Register(gone, 0);
        // no End: the run crashed
    }
    // An entry whose file is already missing must still be removed, not kept for another try.
    QFile::remove(gone); // the user deleted it meanwhile
    // The value has no owner tag before the path, and Start treats it as a leftover.
    TVtIniFile(ini).WriteString("NewTmpFiles", "7", temp + "untagged.tmp"); // entry of an earlier version
    const QString untagged = TempFile("untagged.tmp");

    TTempFileRegistry next(os::CurrentProcessTag());
    next.Start();
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_FALSE(QFile::exists(untagged));
    EXPECT_TRUE(Keys("NewTmpFiles").isEmpty());
}

TEST_F(TempExTest, TwoRunningInstancesKeepTheirOwnFiles)
{
    LiveProcess otherProcess;
    ASSERT_FALSE(otherProcess.Tag().isEmpty());
    TTempFileRegistry first(otherProcess.Tag());
    const QString mine = TempFile("first.tmp");
    first.Register(mine, 0);

    TTempFileRegistry second(os::CurrentProcessTag());
    second.Start();
    EXPECT_TRUE(QFile::exists(mine)) << "the second start leaves the first's live file alone";
    const QString theirs = TempFile("second.tmp");
    second.Register(theirs, 0);
    EXPECT_EQ(Keys("NewTmpFiles"), (QStringList{"1", "2"})) << "key 1 is taken, so the second counter skips it";
    // An entry is stored as the tag, a bar and the path.
    EXPECT_TRUE(TVtIniFile(ini).ReadString("NewTmpFiles", "1", "").endsWith("|" + mine));
    second.End();
    EXPECT_TRUE(QFile::exists(mine));
    EXPECT_FALSE(QFile::exists(theirs));

    otherProcess.End(); // the first instance dies without cleaning up
    TTempFileRegistry third(os::CurrentProcessTag());
    third.Start();
    EXPECT_FALSE(QFile::exists(mine));
}

TEST_F(TempExTest, DeletesOnlyFilesOfTheTemporaryFolderOrItsOwn)
{
    const QString outside = tree.write("documents/plan.dwg", "precious");
    const QString ownOutside = tree.write("work/own.tmp", "x");
    QDir().mkpath(temp + "busy");
    // TempTree takes a path relative to its root, so this works only while the temporary folder
    // lies below the tree.
    tree.write(QString(temp + "busy/inner").mid(tree.path().size() + 1), "x"); // a folder: cannot be deleted as a file
    // The owner is gone, but the file lies outside the temporary folder: the entry must go without
    // touching the file.
    TVtIniFile(ini).WriteString("NewTmpFiles", "50", DeadTag() + "|" + outside);
    TVtIniFile(ini).WriteString("NewTmpFiles", "51", DeadTag() + "|" + temp + "busy");

    TTempFileRegistry run(os::CurrentProcessTag());
    run.Start();
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_EQ(Keys("NewTmpFiles"), (QStringList{"51"})) << "the foreign entry is dropped, the undeletable one kept";

    // The folder limit applies to entries left by other runs; a file this run registered itself is
    // deleted wherever it is.
    run.Register(ownOutside, 0);
    run.End();
    EXPECT_FALSE(QFile::exists(ownOutside)) << "registered by this run";
    EXPECT_TRUE(QFile::exists(temp + "busy"));
}

TEST(TempExFreeFunctions, UseTheSettingsFileOfTheProgram)
{
    TempTree tree;
    tree.write("bin/Sheetsmith.ini", "");
    // No fixture here, so the path is set by hand and must be reset at the end for later tests.
    SetAppProgramPath(tree.file("bin/Sheetsmith"));
    const QString f = os::PrivateTempDir() + "x.tmp";
    QFile(f).open(QIODevice::WriteOnly);
    RegisterTempFile(f, 0);
    EXPECT_EQ(TVtIniFile(tree.file("bin/Sheetsmith.ini")).ReadSection("NewTmpFiles").size(), 1);
    TempExEnd();
    EXPECT_FALSE(QFile::exists(f));
    SetAppProgramPath(QString());
}
