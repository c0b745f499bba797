// Writers of the settings file and the registry store take turns on a lock that only this user can
// hold, and never wait for it without a bound.
#include "platform/os/Clock.h"
#include "platform/os/FileLock.h"
#include "platform/os/ProfileFile.h"
#include "platform/os/Registry.h"
#include "testdata/support/OtherProcess.h"
#include "testdata/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::EnvGuard;
using testsupport::TempTree;

namespace {

// A forked child that holds a file's lock from Hold until Release (or its end).
class LockHolder {
public:
    ~LockHolder() { Release(); }

    bool Hold(const QString& lockFile)
    {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return false;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            os::FileLock lock;
            const char ok = lock.Lock(lockFile) ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            char c;
            (void)!::read(release[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char ok = '0';
        const bool held = child_ > 0 && ::read(ready[0], &ok, 1) == 1 && ok == '1';
        ::close(ready[0]);
        return held;
    }

    void Release()
    {
        if (release_ >= 0) {
            (void)!::write(release_, "x", 1);
            ::close(release_); // the child's read ends, and with it the child
            release_ = -1;
        }
        if (child_ > 0) {
            ::waitpid(child_, nullptr, 0);
            child_ = -1;
        }
    }

private:
    pid_t child_ = -1;
    int release_ = -1;
};

struct Store {
    const char* name;
    // The file that the store keeps.
    std::function<QString(const TempTree&)> file;
    // One change of the store; false with the reason when it was not made.
    std::function<bool(const QString& file, const QString& value, QString* error)> change;
};

const Store kStores[] = {
    {"settings file", [](const TempTree& t) { return t.file("settings/Sheetsmith.ini"); },
     [](const QString& file, const QString& value, QString* error) {
         return os::ProfileFile(file).Modify([&](os::ProfileDocument& doc) {
             doc.Set("options", "value", value);
             return true;
         }, error);
     }},
    {"registry store", [](const TempTree& t) { return t.file("config/Velt/registry.ini"); },
     [](const QString&, const QString& value, QString* error) {
         return os::WriteRegistryValue(os::RegRoot::CurrentUser, "Software\\Velt\\Hookplane", "value",
                                       {os::RegSz, os::RegSzData(value)}, error);
     }},
};

} // namespace

TEST(SaveLock, AnotherProcessHoldingTheLockFailsTheSaveWithinItsBoundAndKeepsTheFormerFile)
{
    for (const Store& store : kStores) {
        SCOPED_TRACE(store.name);
        TempTree tree;
        EnvGuard config("XDG_CONFIG_HOME", tree.file("config").toStdString());
        const QString file = store.file(tree);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        ASSERT_TRUE(store.change(file, "former", nullptr));
        const QByteArray former = tree.read(QDir(tree.path()).relativeFilePath(file));

        const QString lockFile = os::PrivateLockFile(file);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(lockFile).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(lockFile).absolutePath()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);

        LockHolder other;
        ASSERT_TRUE(other.Hold(lockFile));
        os::VirtualClock clock;
        os::ScopedClock useClock(clock);
        QString error;
        EXPECT_FALSE(store.change(file, "new", &error));
        EXPECT_TRUE(error.contains("lock")) << error.toStdString();
        EXPECT_EQ(clock.Elapsed(), os::ProfileFile::kSaveLockWaitMs) << "it waited for its bound, no longer";
        EXPECT_EQ(tree.read(QDir(tree.path()).relativeFilePath(file)), former);
        EXPECT_TRUE(os::ProfileFile::LastChangeLockedOut(file));

        other.Release();
        EXPECT_TRUE(store.change(file, "new", &error)) << error.toStdString();
        EXPECT_FALSE(os::ProfileFile::LastChangeLockedOut(file));
        EXPECT_TRUE(tree.read(QDir(tree.path()).relativeFilePath(file)).contains("new"));
    }
}

// Another user can open the settings folder and lock it, but not the lock that writers take turns on.
TEST(SaveLock, AnotherUserCannotHoldASave)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running a process as another user needs root";
    const QString setpriv = testsupport::FindTool("setpriv"), flock = testsupport::FindTool("flock");
    if (setpriv.isEmpty() || flock.isEmpty())
        GTEST_SKIP() << "setpriv and flock are needed to hold a lock as another user";
    for (const Store& store : kStores) {
        SCOPED_TRACE(store.name);
        TempTree tree;
        EnvGuard config("XDG_CONFIG_HOME", tree.file("config").toStdString());
        const QString file = store.file(tree);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        ASSERT_TRUE(store.change(file, "former", nullptr));
        // The folders up to the store open for everybody, as a shared settings folder is.
        for (QString f = QFileInfo(file).absolutePath(); f.startsWith(tree.path()); f = QFileInfo(f).absolutePath())
            ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0755), 0);
        const QString lockFile = os::PrivateLockFile(file);

        const QStringList asNobody{"--reuid=nobody", "--regid=nogroup", "--clear-groups", flock};
        QProcess cannot;
        cannot.start(setpriv, asNobody + QStringList{"--nonblock", lockFile, "true"});
        ASSERT_TRUE(cannot.waitForFinished(60000));
        EXPECT_NE(cannot.exitCode(), 0) << "another user cannot even open the lock";

        QProcess holder;
        holder.start(setpriv, asNobody + QStringList{QFileInfo(file).absolutePath(), "cat"});
        ASSERT_TRUE(holder.waitForStarted());
        ASSERT_TRUE(testsupport::AwaitOtherProcess([&] {
            return os::IsFileLocked(QFileInfo(file).absolutePath()) || holder.state() == QProcess::NotRunning;
        }));
        ASSERT_EQ(holder.state(), QProcess::Running) << holder.readAllStandardError().toStdString();

        os::VirtualClock clock;
        os::ScopedClock useClock(clock);
        QString error;
        EXPECT_TRUE(store.change(file, "new", &error)) << error.toStdString();
        EXPECT_EQ(clock.Elapsed(), 0) << "nothing waited";
        holder.closeWriteChannel();
        EXPECT_TRUE(holder.waitForFinished(60000));
    }
}
