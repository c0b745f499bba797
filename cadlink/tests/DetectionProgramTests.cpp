// Finding a CAD that automation cannot reach, end to end: the cadsim program out of the running-object
// table with only its window, the real connector and keeper, and the link's detection in this process.
// The link waits on a clock of the test: time passes only once the other processes did their part.
#include "cadlink/CadSettings.h"
#include "cadlink/CadBinding.h"
#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/CadDetection.h"
#include "cadlink/tests/ProgramLinkTest.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/RuntimeFolder.h"
#include "platform/os/TempFolder.h"
#include "platform/os/TextCodec.h"
#include "platform/os/WindowDirectory.h"
#include "server/HookplaneSvr_TLB.h"
#include "testdata/support/OtherProcess.h"
#include "testdata/support/OwnProcess.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

using namespace linktest;

namespace {

// Virtual time for the link; a sleep waits for the gate first (real time, until it opens), so the
// link's limits count only once the other side has acted.
class GatedClock final : public os::Clock {
public:
    explicit GatedClock(os::VirtualClock& time) : time_(time) {}
    QDateTime Now() override { return time_.Now(); }
    int64_t TickMs() override { return time_.TickMs(); }
    void SleepMs(int64_t ms) override
    {
        if (gate_) {
            const std::function<bool()> gate = std::move(gate_);
            gate_ = nullptr;
            opened_ = testsupport::AwaitOtherProcess(gate);
        }
        time_.SleepMs(ms);
    }
    // The next sleep waits until `gate` answers true.
    void Gate(std::function<bool()> gate) { gate_ = std::move(gate); }
    bool Opened() const { return opened_; }

private:
    os::VirtualClock& time_;
    std::function<bool()> gate_;
    bool opened_ = false;
};

class DetectionProgram : public ProgramLinkTest {
protected:
    void SetUp() override
    {
        // The connector, the keeper and the server module side by side, registered as installed.
        const QString dir = tree.file(QStringLiteral("bin/"));
        QDir().mkpath(dir);
        for (const char* file : {CONNECTOR_EXE, KEEPER_EXE, SERVER_MODULE}) {
            const QString target = dir + QFileInfo(QString::fromLatin1(file)).fileName();
            ASSERT_TRUE(QFile::copy(QString::fromLatin1(file), target));
            QFile::setPermissions(target, QFile::permissions(QString::fromLatin1(file)));
        }
        ASSERT_EQ(QProcess::execute(dir + QStringLiteral("HookplaneSvrConnector"), {QStringLiteral("/regserver")}), 0);
        automation::SetActivationTimeoutMs(60000);
        ProgramLinkTest::SetUp();
    }
    void TearDown() override
    {
        ProgramLinkTest::TearDown();
        // The connector and the keeper were started detached: ended by their records, each only while
        // the process that wrote it still has its pid.
        for (const char* subdir : {"rot", "factories"})
            for (const QUuid& c : {hookplane::kHpApplicationClass, hookplane::kHpConApplicationClass})
                for (const QString& path : automation::ListRecords(QString::fromLatin1(subdir), automation::ClassKey(c) + u'-'))
                    if (const auto r = automation::ReadRecord(path))
                        testsupport::OwnProcess::Tagged(r->value(QStringLiteral("pid")).toLongLong(), r->value(QStringLiteral("process")))
                            .Terminate();
        automation::SetActivationTimeoutMs(20000);
    }

    // A cadsim program out of automation's reach, with its journal in a file.
    void Launch(const char* family, const char* variant, const QString& script)
    {
        cads.push_back(nullptr);
        journals << tree.file(QStringLiteral("journal%1.txt").arg(cads.size()));
        StartCadsim(cads.back(), family, tree.write(QStringLiteral("script%1.txt").arg(cads.size()), script.toUtf8()), variant,
                    {QStringLiteral("--outside-rot"), QStringLiteral("--journal"), journals.back()});
    }
    QString JournalOf(qsizetype n) const
    {
        QString text;
        os::ReadTextFile(journals[n], text);
        return text;
    }
    static int32_t SharedCount()
    {
        try {
            return hookplane::SharedCadAppCount().value_or(0);
        } catch (...) {
            return 0;
        }
    }

    QStringList journals;
    os::VirtualClock time;
    GatedClock clock{time};
    os::ScopedClock scopedClock{clock};
};

TEST_F(DetectionProgram, AnAutoCadOutOfReachRegistersThroughTheConnectorAndAnswersAPoint)
{
    BuildEnabledPlatforms({12});
    Launch("ACAD", "autocad-2008", QStringLiteral("document C:\\dwg\\plan.dwg\npoint 10 20 0\n"));
    clock.Gate([] { return SharedCount() >= 1; });
    EXPECT_TRUE(hookplane::DetectCadPlatform([](hookplane::DetectionTicks&) { CadLinkStateForSetup().platform.CadType = cadNone; }))
        << Std(JournalOf(0));
    EXPECT_TRUE(clock.Opened()) << "the CAD never registered\n" << Std(JournalOf(0));
    EXPECT_EQ(CadLink().platform.CadType, cadAcad);
    EXPECT_TRUE(CadLink().connection.ServerSuppliedApp);
    EXPECT_TRUE(CadLink().connection.CadConnected) << "connected through the handed-over object";
    EXPECT_TRUE(JournalOf(0).contains(QStringLiteral("copydata 0"))) << Std(JournalOf(0));
    double X = 0, Y = 0, Z = 0;
    EXPECT_EQ(GetCadPoint(QStringLiteral("Wskaż punkt"), X, Y, Z), 1) << Std(JournalOf(0));
    EXPECT_EQ(QSet<double>({X, Y}), QSet<double>({10.0, 20.0}));
}

TEST_F(DetectionProgram, TheLoaderProjectsRegisterProgeCad2013AndZwcad)
{
    struct Row {
        const char* variant;
        const char* loader;
        std::initializer_list<int32_t> enabled;
    };
    for (const Row& r : {Row{"progecad", "Hookplane_Loader_proge_1.vbi", {21}}, Row{"zwcad", "Hookplane_Loader_1.zvb", {2, 1, 21}}}) {
        SCOPED_TRACE(r.variant);
        BuildEnabledPlatforms(r.enabled);
        tree.write(QStringLiteral("common/Tarnwell Shared/Hookplane/") + QLatin1String(r.loader), "project");
        Launch("ICAD", r.variant, QStringLiteral("document C:\\dwg\\plan.dwg\nvariable SECURELOAD 0\n"));
        const int32_t earlier = SharedCount();
        clock.Gate([earlier] { return SharedCount() > earlier; });
        EXPECT_TRUE(hookplane::DetectCadPlatform([](hookplane::DetectionTicks&) {})) << Std(JournalOf(qsizetype(cads.size()) - 1));
        EXPECT_EQ(CadLink().platform.CadType, cadIcad);
        EXPECT_TRUE(CadLink().connection.ServerSuppliedApp);
        EXPECT_TRUE(JournalOf(qsizetype(cads.size()) - 1).contains(QStringLiteral("macro AddCadApp registered")));
        EndCad(cads.back().get());
        TakeDownLink();
        StartLink();
    }
}

// An AutoCAD that automation cannot reach but DDE can: the detection's tick connects over DDE, the
// registration text goes to its command line over DDE, and the link goes on by automation on the
// object the CAD handed over.
TEST_F(DetectionProgram, AnAutoCadOverDdeAloneRegistersAndGoesOnByAutomation)
{
    BuildEnabledPlatforms({12});
    ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Velt\\Hookplane\\ACAD"), QStringLiteral("useaxauto"),
                             QStringLiteral("0")));
    Launch("ACAD", "autocad", QStringLiteral("document C:\\dwg\\plan.dwg\nvariable SECURELOAD 0\npoint 10 20 0\n"));
    bool foundByDde = false;
    EXPECT_TRUE(hookplane::DetectCadPlatform([&](hookplane::DetectionTicks& ticks) {
        while (ticks.Tick() == hookplane::DetectionTicks::Outcome::Going)
            ;
        foundByDde = CadLink().platform.CadType == cadAcad && !CadLink().settings.useaxauto && !CadLink().connection.ServerSuppliedApp;
        // The DDE fallback's wait ends once the CAD registered.
        clock.Gate([] { return SharedCount() >= 1; });
    })) << Std(JournalOf(0));
    EXPECT_TRUE(foundByDde) << Std(JournalOf(0));
    EXPECT_TRUE(clock.Opened()) << "the CAD never registered\n" << Std(JournalOf(0));
    EXPECT_EQ(CadLink().platform.CadType, cadAcad);
    EXPECT_TRUE(CadLink().connection.ServerSuppliedApp);
    EXPECT_TRUE(CadLink().settings.useaxauto) << "on by automation after the registration";
    const QString journal = JournalOf(0);
    EXPECT_FALSE(os::SplitLines(journal).filter(QRegularExpression(QStringLiteral("^dde .*\\(load "))).isEmpty())
        << "the registration program loaded over DDE\n" << Std(journal);
    EXPECT_TRUE(journal.contains(QStringLiteral("_CMDACTIVE"))) << Std(journal);
    double X = 0, Y = 0, Z = 0;
    EXPECT_EQ(GetCadPoint(QStringLiteral("Wskaż punkt"), X, Y, Z), 1) << Std(JournalOf(0));
    EXPECT_EQ(QSet<double>({X, Y}), QSet<double>({10.0, 20.0}));
}

// Two CADs register while the link waits: it takes the newest entry.
TEST_F(DetectionProgram, OfTwoCadsRegisteringAtOnceTheNewestIsTaken)
{
    BuildEnabledPlatforms({12});
    Launch("ACAD", "autocad-2008", QStringLiteral("document C:\\dwg\\one.dwg\npoint 1 1 0\n"));
    Launch("ACAD", "autocad-2008", QStringLiteral("document C:\\dwg\\two.dwg\npoint 2 2 0\n"));
    qsizetype second = -1;
    clock.Gate([&] {
        if (SharedCount() < 1)
            return false;
        if (second < 0) {
            // The CAD the link wrote to has registered; the other one does so now, by the same text.
            second = JournalOf(0).contains(QStringLiteral("copydata 0")) ? 1 : 0;
            const qint64 pid = cads[size_t(second)]->processId();
            os::WindowHandle window = 0;
            for (const os::WindowInfo& w : os::TopLevelWindows())
                if (qint64(w.handle >> 16) == pid)
                    window = w.handle;
            const QString base = tree.file(QStringLiteral("tmp/second"));
            tree.write(QStringLiteral("tmp/second.lsp"), os::ToCp1250(hookplane::RegistrationLisp(cadAcad)));
            const std::optional<QByteArray> block = hookplane::CopyDataText(hookplane::RegistrationLoadCommand(base, false));
            EXPECT_TRUE(window && block && os::SendCopyDataMessage(window, 0, 0, *block));
        }
        return SharedCount() >= 2;
    });
    EXPECT_TRUE(hookplane::DetectCadPlatform([](hookplane::DetectionTicks&) { CadLinkStateForSetup().platform.CadType = cadNone; }));
    ASSERT_TRUE(clock.Opened()) << Std(JournalOf(0)) << Std(JournalOf(1));
    EXPECT_EQ(CadLink().platform.CadType, cadAcad);
    double X = 0, Y = 0, Z = 0;
    EXPECT_EQ(GetCadPoint(QStringLiteral("Wskaż punkt"), X, Y, Z), 1);
    const double expected = second == 0 ? 1.0 : 2.0;
    EXPECT_EQ(X, expected) << "the point of the CAD that registered last";
}

} // namespace
