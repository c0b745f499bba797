#include "platform/os/FileLock.h"
#include "platform/os/Clock.h"
#include "testdata/support/LockHolder.h"
#include "testdata/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::TempTree;

namespace {

struct stat StatOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

} // namespace

TEST(FileLock, LockHeldByAChildProcessIsSeen)
{
    TempTree tree;
    const QString file = tree.write("held.dwg", "drawing");
    testsupport::LockHolder holder;
    ASSERT_TRUE(holder.Hold(file));
    EXPECT_TRUE(os::IsFileLocked(file));
    os::FileLock mine;
    EXPECT_FALSE(mine.Lock(file)) << "the holder has it";
    {
        os::VirtualClock clock;
        os::ScopedClock useClock(clock);
        EXPECT_FALSE(mine.Lock(file, os::FileLock::Kind::Exclusive, 250));
        EXPECT_EQ(clock.Elapsed(), 250) << "a wait for the holder ends at its bound";
    }
    holder.Release();
    EXPECT_FALSE(os::IsFileLocked(file)) << "the lock ends with its process";
    EXPECT_TRUE(mine.Lock(file, os::FileLock::Kind::Exclusive, 250));
}

TEST(FileLock, ProbeTouchesNothing)
{
    TempTree tree;
    const QString file = tree.write("readonly.tif", "pixels");
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    const struct stat before = StatOf(file);
    ::usleep(20000);
    EXPECT_FALSE(os::IsFileLocked(file));
    const struct stat after = StatOf(file);
    EXPECT_EQ(after.st_mode & 07777, 0444u);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_FALSE(os::IsFileLocked(tree.file("missing.tif")));
}

TEST(FileLock, SharedHoldersAndRelease)
{
    TempTree tree;
    const QString file = tree.write("a.txt", "x");
    os::FileLock reader1, reader2;
    ASSERT_TRUE(reader1.Lock(file, os::FileLock::Kind::Shared));
    EXPECT_TRUE(reader2.Lock(file, os::FileLock::Kind::Shared));
    EXPECT_TRUE(os::IsFileLocked(file));
    reader1.Unlock();
    reader2 = os::FileLock();
    EXPECT_FALSE(os::IsFileLocked(file));
    os::FileLock none;
    EXPECT_FALSE(none.Lock(tree.file("missing.txt")));
    EXPECT_FALSE(QFile::exists(tree.file("missing.txt"))) << "a lock never creates the file";
}
