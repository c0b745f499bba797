// The command breaker's launch and the operation's side of its signal files.
#include "cadlink/CadHaltpane.h"
#include "cadlink/tests/LinkTestSupport.h"

#include "core/MyUtls.h"
#include "platform/os/TempFolder.h"

#include <QElapsedTimer>
#include <QThread>
#include <stdexcept>

using namespace linktest;

namespace {

// TMPDIR is redirected by a member guard, which is in force before SetUp runs; SetUp then creates
// the folder it names. The base SetUp comes first.
class Haltpane : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        tmp = tree.file(QStringLiteral("tmp"));
        QDir().mkpath(tmp);
    }
    // A stand-in where FindHookplaneFile looks: it writes its arguments, one a line, beside itself.
    QString InstallRecorder()
    {
        // The script fills args.tmp and only then renames it to args.txt. WaitForArguments tests
        // for existence alone, so writing args.txt directly would let it read a half-written list.
        const QString path = tree.write(QStringLiteral("common/Tarnwell Shared/Hookplane/Haltpane"),
                                        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.tmp\"\n"
                                        "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
        // This replaces the whole permission set, so read and write are named along with the
        // execute bit that a launch needs.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return QFileInfo(path).absolutePath() + QStringLiteral("/args.txt");
    }
    // The recorder's lines once it has written them (the program runs detached).
    static QStringList WaitForArguments(const QString& file)
    {
        QElapsedTimer t;
        t.start();
        // Looks every 20 ms for at most 20 seconds. A timeout raises no failure here; the caller's
        // comparison of the lines has to show it.
        while (!QFileInfo::exists(file) && t.elapsed() < 20000)
            QThread::msleep(20);
        QString text;
        os::ReadTextFile(file, text);
        return os::SplitLines(text);
    }

    // ASSERT_TRUE leaves only this function, so the calling test goes on after a failed open. The
    // bytes are flushed when f closes at the end of the scope.
    static void Put(const QString& path, const char* bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    testsupport::EnvGuard tmpdir{"TMPDIR", tree.file(QStringLiteral("tmp")).toStdString()};
    QString tmp;
};

TEST_F(Haltpane, ArgumentsArriveWholeAsAVector)
{
    const QString args = InstallRecorder();
    // Spaces, quotes and Polish letters in the first text would be split or altered if the
    // arguments passed through a shell line. The final true adds the fifth argument, "X".
    hookplane::RunHaltpane(QStringLiteral("Trwa \"kreślenie\" siatki"), QStringLiteral("Przerwij teraz"),
                           QStringLiteral("Hookplane_op.tmp"), QStringLiteral("vtustnc.bab"), true);
    const QStringList lines = WaitForArguments(args);
    EXPECT_EQ(lines, (QStringList{"Trwa \"kreślenie\" siatki", "Przerwij teraz", "Hookplane_op.tmp", "vtustnc.bab", "X"}));
    // With false the list ends after four entries; no empty fifth one is added.
    EXPECT_EQ(hookplane::HaltpaneArguments(QStringLiteral("m"), QStringLiteral("b"), QStringLiteral("o"), QStringLiteral("r"), false),
              (QStringList{"m", "b", "o", "r"}));
}

TEST_F(Haltpane, WithoutTheProgramTheOperationRuns)
{
    bool ran = false;
    {
        // No recorder is installed in this test. The signal file must be checked inside this
        // block, while the guard lives.
        const hookplane::HaltpaneGuard guard(QStringLiteral("m"), QStringLiteral("b"), QStringLiteral("Hookplane_op.tmp"),
                                             QStringLiteral("Hookplane_brk.tmp"));
        EXPECT_TRUE(QFileInfo::exists(os::PrivateTempDir() + QStringLiteral("Hookplane_op.tmp")));
        ran = true;
    }
    EXPECT_TRUE(ran);
    EXPECT_TRUE(LogLines().filter(QStringLiteral("Haltpane not found")).size() == 1);
}

TEST_F(Haltpane, TheGuardDeletesBothFilesAlsoAfterAnError)
{
    const QString busy = os::PrivateTempDir() + QStringLiteral("Hookplane_op.tmp");
    const QString brk = os::PrivateTempDir() + QStringLiteral("Hookplane_brk.tmp");
    // The leftover result file has to exist before the guard is built, otherwise the first
    // Broken() check would prove nothing.
    Put(brk, "#\r\n");
    ASSERT_TRUE(QFileInfo::exists(brk)) << Std(brk);
    try {
        const hookplane::HaltpaneGuard guard(QStringLiteral("m"), QStringLiteral("b"), QStringLiteral("Hookplane_op.tmp"),
                                             QStringLiteral("Hookplane_brk.tmp"), false, nullptr);
        EXPECT_FALSE(guard.Broken()) << "an old result file is deleted before the start";
        QString text;
        ASSERT_TRUE(os::ReadTextFile(busy, text));
        EXPECT_EQ(text, QStringLiteral(".\r\n"));
        // Another party's result file breaks the loop.
        Put(brk, "-1\r\n");
        // The same guard answered false a moment ago, so Broken() must look at the file at each
        // call and not keep its first answer.
        EXPECT_TRUE(guard.Broken());
        // Thrown inside the guard's scope: unwinding destroys the guard before the handler is
        // entered, so the checks after the try block see the finished cleanup.
        throw std::runtime_error("the CAD failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(QFileInfo::exists(busy)) << "no signal file after an error";
    EXPECT_FALSE(QFileInfo::exists(brk));
}

} // namespace
