// A CAD that closes while the link waits for the user: the cadsim program stops at a gate inside the
// waiting member, says so through a FIFO, and is killed there; the operation answers 0 at once (no
// wait window comes), the link is closed, and the next operation finds no CAD and says so once.
#include "cadlink/tests/CadsimProcessTest.h"
#include "cadlink/CadLinkStateSetup.h"

#include "platform/automation/PublishedWindows.h"

#include <QProcess>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace linktest;

namespace {

// Kills the process once it wrote to the gate's FIFO; Release() lets a killer go whose gate was never
// reached, so that a failing test still ends.
class KillAtGate {
public:
    KillAtGate(const QString& fifo, qint64 pid)
        : fifo_(QFile::encodeName(fifo))
        , thread_([this, pid] {
            const int fd = ::open(fifo_.constData(), O_RDONLY | O_CLOEXEC);
            char buffer[16] = {};
            const ssize_t n = fd >= 0 ? ::read(fd, buffer, sizeof buffer) : -1;
            if (fd >= 0)
                ::close(fd);
            if (n > 0 && !released_) {
                ::kill(static_cast<pid_t>(pid), SIGKILL);
                killed_ = true;
            }
        })
    {
    }
    ~KillAtGate() { Release(); }
    void Release()
    {
        if (!thread_.joinable())
            return;
        released_ = true;
        const int fd = ::open(fifo_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(fd, "x", 1);
            ::close(fd);
        }
        thread_.join();
    }
    bool Killed() const { return killed_; }

private:
    QByteArray fifo_;
    std::atomic<bool> released_{false};
    std::atomic<bool> killed_{false};
    std::thread thread_;
};

class CadClosing : public CadsimProcessTest {
protected:
    void SetUp() override
    {
        CadsimProcessTest::SetUp();
        ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    }
    // The family's cadsim program whose user stops at the gate, the link initialised on it and closed.
    void Launch(const char* family, int32_t cadType)
    {
        StartCadsim(cad, family,
                    tree.write(QStringLiteral("script.txt"), QStringLiteral("document C:\\dwg\\plan.dwg\nhold %1\n").arg(gate).toUtf8()));
        CadLinkStateForSetup().platform.CadType = cadType;
        ASSERT_EQ(InitCad(), 1);
        DisconnectCad();
    }
    // The operation answered 0 once the program was killed at its gate; the link is closed, and the
    // next operation finds no CAD.
    void ExpectClosedAfter(const std::function<int()>& operation)
    {
        KillAtGate killer(gate, cad->processId());
        EXPECT_EQ(operation(), 0);
        killer.Release();
        EXPECT_TRUE(killer.Killed()) << "the program never reached its gate";
        cad->waitForFinished(10000);
        EXPECT_EQ(cad->state(), QProcess::NotRunning);
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        const int before = host->noCadWindows;
        double X = 1, Y = 1, Z = 1;
        EXPECT_EQ(GetCadPoint(QStringLiteral("p"), X, Y, Z), 0);
        EXPECT_EQ(host->noCadWindows, before + 1) << "the missing CAD is told once";
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        EXPECT_FALSE(CadLink().connection.CadConnected);
    }

    // A wait for an answer file that reached its window would end only through a queued answer.
    ui::ScriptedPolicy dialogs;
    ui::ScopedDialogPolicy useDialogs{dialogs};
    QString gate = tree.file(QStringLiteral("gate"));
};

TEST_F(CadClosing, WhileGetPointWaitsInTheUtility)
{
    Launch("ACAD", cadAcad);
    ASSERT_TRUE(CadLink().settings.useaxauto);
    double X = 1, Y = 1, Z = 1;
    ExpectClosedAfter([&] { return GetCadPoint(QStringLiteral("Wskaż punkt"), X, Y, Z); });
    EXPECT_EQ(X, 0);
    EXPECT_EQ(Y, 0);
}

TEST_F(CadClosing, WhileTheLinkWaitsForAnAutoLispAnswer)
{
    Launch("ICAD", cadIcad);
    dialogs.Queue(ui::mrAbort); // only against a hang: the wait ends before its window
    double X = 1, Y = 1, Z = 1;
    ExpectClosedAfter([&] { return GetCadPoint(QStringLiteral("Wskaż punkt"), X, Y, Z); });
    EXPECT_EQ(X, 0);
    EXPECT_TRUE(dialogs.ShownDialogs().isEmpty()) << "the wait went on to its window";
}

} // namespace
