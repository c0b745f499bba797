#include "platform/os/FileLock.h"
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
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        os::FileLock lock;
        const char ok = lock.Lock(file) ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        char c;
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    EXPECT_TRUE(os::IsFileLocked(file));
    os::FileLock mine;
    EXPECT_FALSE(mine.Lock(file)) << "the holder has it";
    (void)!::write(release[1], "x", 1);
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(os::IsFileLocked(file)) << "the lock ends with its process";
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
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
