// Writers of the settings file and the registry store take turns on a lock that only this user can
// hold, and never wait for it without a bound.
#include "platform/os/Clock.h"
#include "platform/os/FileLock.h"
#include "platform/os/ProfileFile.h"
#include "platform/os/Registry.h"
#include "testdata/support/LockHolder.h"
#include "testdata/support/OtherProcess.h"
#include "testdata/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <functional>
#include <optional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::EnvGuard;
using testsupport::TempTree;

namespace {

struct Store {
    const char* name;
    // The file that the store keeps.
    std::function<QString(const TempTree&)> file;
    // One change of the store; false with the reason when it was not made.
    std::function<bool(const QString& file, const QString& value, QString* error)> change;
};

// Both stores run through the same tests. The settings file is changed at the path passed in,
// whereas the registry finds its own file through XDG_CONFIG_HOME, so its two functions agree only
// while SavedStore's guard points that variable into the tree.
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

// A store in a temporary tree of its own, saved once with the value "former".
struct SavedStore {
    // The order of the members matters: the tree comes first, then the guard that redirects the
    // registry into it, then the path. By the time the constructor's body saves, the registry
    // store can no longer reach the user's real configuration.
    explicit SavedStore(const Store& s, const QString& base = QDir::tempPath()) : store(s), tree(base), file(s.file(tree))
    {
        // A constructor cannot use ASSERT, so success is kept in a flag that each test checks
        // first. The folder is made beforehand, and nothing is saved when that fails.
        saved = QDir().mkpath(QFileInfo(file).absolutePath()) && store.change(file, "former", nullptr);
    }
    bool Change(const QString& value, QString* error) const { return store.change(file, value, error); }
    // The tree reads by relative path while file is absolute, hence the conversion.
    QByteArray Content() const { return tree.read(QDir(tree.path()).relativeFilePath(file)); }

    const Store& store;
    TempTree tree;
    EnvGuard config{"XDG_CONFIG_HOME", tree.file("config").toStdString()};
    QString file;
    bool saved = false;
};

} // namespace

TEST(SaveLock, AnotherProcessHoldingTheLockFailsTheSaveWithinItsBoundAndKeepsTheFormerFile)
{
    for (const Store& store : kStores) {
        SCOPED_TRACE(store.name);
        const SavedStore saved(store);
        ASSERT_TRUE(saved.saved);
        const QString& file = saved.file;
        const QByteArray former = saved.Content();

        // The save made by SavedStore has already created the lock file, so its mode can be
        // examined. 0600 on the file and 0700 on its folder keep other users from opening it; the
        // mask 0777 drops the file type bits from the comparison.
        const QString lockFile = os::PrivateLockFile(file);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(lockFile).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(lockFile).absolutePath()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);

        testsupport::LockHolder other;
        ASSERT_TRUE(other.Hold(lockFile));
        // The save measures its wait on this clock, so the elapsed time can be compared for
        // equality with the bound, which a real clock would overshoot. It is installed only after
        // the other process holds the lock.
        os::VirtualClock clock;
        os::ScopedClock useClock(clock);
        QString error;
        EXPECT_FALSE(saved.Change("new", &error));
        EXPECT_TRUE(error.contains("lock")) << error.toStdString();
        EXPECT_EQ(clock.Elapsed(), os::ProfileFile::kSaveLockWaitMs) << "it waited for its bound, no longer";
        EXPECT_EQ(saved.Content(), former);
        // Tells a save that failed for the lock from one that failed otherwise; the next
        // successful change clears it. The wait bound and this flag belong to ProfileFile, yet
        // they must hold for the registry store too.
        EXPECT_TRUE(os::ProfileFile::LastChangeLockedOut(file));

        other.Release();
        EXPECT_TRUE(saved.Change("new", &error)) << error.toStdString();
        EXPECT_FALSE(os::ProfileFile::LastChangeLockedOut(file));
        EXPECT_TRUE(saved.Content().contains("new"));
    }
}

// The private temporary folder's name taken by another user or a link: every store still saves, and
// nothing is written where the taken name leads.
TEST(SaveLock, ATakenTemporaryFolderNameStopsNoSave)
{
    for (const testsupport::TakenBy how : {testsupport::TakenBy::AnotherUser, testsupport::TakenBy::Link}) {
        for (const Store& store : kStores) {
            SCOPED_TRACE(std::string(store.name) + (how == testsupport::TakenBy::Link ? ", a link" : ", another user's folder"));
            const SavedStore saved(store);
            ASSERT_TRUE(saved.saved);
            // The name is taken after the first save, so the store exists already and the next
            // change is the one that meets the taken name. An empty result means that the
            // situation could not be set up, which is accepted only without root.
            const QString leadsTo = testsupport::TakePrivateTempName(how);
            if (leadsTo.isEmpty()) {
                EXPECT_NE(::geteuid(), 0u) << "only giving a folder to another user may be out of reach, without root";
                continue;
            }
            QString error;
            EXPECT_TRUE(saved.Change("new", &error)) << error.toStdString();
            EXPECT_TRUE(saved.Content().contains("new"));
            EXPECT_TRUE(QDir(leadsTo).isEmpty());
        }
    }
}

// Two processes of this user with different temporary folders take turns on one store: its lock is the
// same file, wherever the runtime folder lies.
TEST(SaveLock, ProcessesWithDifferentTemporaryFoldersTakeTurns)
{
    for (const bool systemsRuntimeFolder : {true, false}) {
        SCOPED_TRACE(systemsRuntimeFolder ? "the system's runtime folder" : "none: the home folder's");
        for (const Store& store : kStores) {
            SCOPED_TRACE(store.name);
            const SavedStore saved(store);
            ASSERT_TRUE(saved.saved);
            const EnvGuard cache{"XDG_CACHE_HOME", saved.tree.file("cache").toStdString()};
            // The optional lets a guard created under a condition last to the end of the round;
            // one declared inside the if would give the variable back at once.
            std::optional<EnvGuard> noRuntime;
            if (!systemsRuntimeFolder)
                noRuntime.emplace("XDG_RUNTIME_DIR", std::nullopt);
            const QString first = saved.tree.file("tmp1"), second = saved.tree.file("tmp2");
            ASSERT_TRUE(QDir().mkpath(first) && QDir().mkpath(second));

            testsupport::LockHolder other;
            {
                // The lock's path is worked out under the first temporary folder and the save is
                // made under the second. The holder is declared outside this block, so it keeps
                // the lock after TMPDIR has changed.
                const EnvGuard tmpdir{"TMPDIR", first.toStdString()};
                ASSERT_TRUE(other.Hold(os::PrivateLockFile(saved.file)));
            }
            const EnvGuard tmpdir{"TMPDIR", second.toStdString()};
            os::VirtualClock clock;
            os::ScopedClock useClock(clock);
            QString error;
            // If the path of the lock depended on TMPDIR, this save would lock a different file
            // and succeed at once.
            EXPECT_FALSE(saved.Change("new", &error)) << "the holder under the other TMPDIR keeps this save waiting";
            EXPECT_TRUE(error.contains("lock")) << error.toStdString();
            other.Release();
            EXPECT_TRUE(saved.Change("new", &error)) << error.toStdString();
            EXPECT_TRUE(saved.Content().contains("new"));
        }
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
    const QString base = testsupport::TempBaseOtherUsersReach();
    if (!testsupport::OthersPassThrough(base))
        GTEST_SKIP() << "no temporary folder lets another user through (TMPDIR, /tmp, /var/tmp)";
    for (const Store& store : kStores) {
        SCOPED_TRACE(store.name);
        const SavedStore saved(store, base);
        ASSERT_TRUE(saved.saved);
        const QString& file = saved.file;
        // The folders up to the store open for everybody, as a shared settings folder is.
        for (QString f = QFileInfo(file).absolutePath(); f.startsWith(saved.tree.path()); f = QFileInfo(f).absolutePath())
            ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0755), 0);
        const QString lockFile = os::PrivateLockFile(file);

        // The list ends with the flock program, so whatever is appended to it becomes flock's own
        // arguments, run as nobody.
        const QStringList asNobody{"--reuid=nobody", "--regid=nogroup", "--clear-groups", flock};
        QProcess cannot;
        cannot.start(setpriv, asNobody + QStringList{"--nonblock", lockFile, "true"});
        ASSERT_TRUE(cannot.waitForFinished(60000));
        // No one holds the lock at this point, so with --nonblock the failure comes from access
        // and not from a lock already taken. The holder below starts with the same arguments and
        // must succeed, which rules out setpriv itself as the cause.
        EXPECT_NE(cannot.exitCode(), 0) << "another user cannot even open the lock";

        QProcess holder;
        // flock can lock a folder as well as a file, and keeps the lock for as long as its command
        // runs. Here that is cat, which waits for the end of its input.
        holder.start(setpriv, asNobody + QStringList{QFileInfo(file).absolutePath(), "cat"});
        ASSERT_TRUE(holder.waitForStarted());
        // waitForStarted only says that setpriv was launched, not that flock has the lock yet. The
        // wait also ends when the holder dies, and the state check after it turns that case into a
        // failure with the program's own message.
        ASSERT_TRUE(testsupport::AwaitOtherProcess([&] {
            return os::IsFileLocked(QFileInfo(file).absolutePath()) || holder.state() == QProcess::NotRunning;
        }));
        ASSERT_EQ(holder.state(), QProcess::Running) << holder.readAllStandardError().toStdString();

        os::VirtualClock clock;
        os::ScopedClock useClock(clock);
        QString error;
        EXPECT_TRUE(saved.Change("new", &error)) << error.toStdString();
        // The folder is locked during the save, so a writer that took turns on the folder would
        // have let this clock run on.
        EXPECT_EQ(clock.Elapsed(), 0) << "nothing waited";
        // Closing its input ends cat, and with it flock and the lock on the folder.
        holder.closeWriteChannel();
        EXPECT_TRUE(holder.waitForFinished(60000));
    }
}
