// MicroStation's keyin stream as the link reaches it: the input queue, MbeSendCommand and DDE; ";",
// "@file", MACRO with its locked files, VBA projects, and the active command with its data points.
#include "cadsim/Simulator.h"
#include "cadsim/tests/SimTestSupport.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/Transport.h"
#include "platform/dde/Dde.h"
#include "platform/os/Clock.h"
#include "testdata/support/TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace cadsim;
using automation::Call;
using automation::Get;

namespace {

// Sends MicroStation keyins to a simulator and checks what they leave: elements, the active
// command, settings, loaded projects and journal lines. Started() runs a script, which by default
// opens a document, before it starts the simulator, so the first keyin finds an active drawing.
// Keyins then come through CadInputQueue, MbeSendCommand, DDE or straight through keyins()->Run,
// and the results are read from the simulator's state. The simulators are locals of the tests, so
// they are gone before TearDown resets the shared automation transport and before the tree member
// is destroyed.
class KeyinStreamTest : public ::testing::Test {
protected:
    void TearDown() override { automation::Transport::Instance().Reset(); }

    std::unique_ptr<Simulator> Started(Profile profile, const QString& script = QStringLiteral("document C:/dgn/plan.dgn"))
    {
        auto sim = std::make_unique<Simulator>(std::move(profile));
        QString why;
        // A script that fails is reported, but the simulator is started all the same.
        EXPECT_TRUE(sim->RunScript(script, &why)) << why.toStdString();
        sim->Start();
        return sim;
    }

    testsupport::TempTree tree;
};

TEST_F(KeyinStreamTest, KeyinsSplitAtSemicolonsAndFilesOfKeyinsFeedTheActiveCommand)
{
    auto sim = Started(simtest::ProfileNamed(QStringLiteral("microstation-v8")));
    const Variant queue = Get(Variant(sim->application()), QStringLiteral("CadInputQueue"));
    // place line takes two data points; an absent z reads as 0. nocommand then clears the active
    // command.
    Call(queue, QStringLiteral("SendKeyIn"), {QStringLiteral("place line;xy=200.0000,100.0000;xy=200.0000,110.0000;nocommand")});
    // Kept for the whole test: later keyins add to the same document.
    const Document& doc = *sim->drawing().Active();
    ASSERT_EQ(doc.elements.size(), 1u);
    EXPECT_EQ(doc.elements[0].points, (std::vector<Point3>{{200, 100, 0}, {200, 110, 0}}));
    EXPECT_EQ(sim->keyins()->activeCommand(), QString());

    // A long keyin's rest travels in a file; a ";" inside double quotes does not split.
    const QString rest = tree.write(QStringLiteral("rest"), "xy=1,2;xy=3,4\r\nxy=5,6,7\r\n");
    // reset completes the line string but leaves the command active, and the ACTIVE ANGLE setting
    // does not displace it.
    Call(queue, QStringLiteral("SendKeyIn"), {QStringLiteral("place smartline;@") + rest + QStringLiteral(";reset;ACTIVE ANGLE 90")});
    ASSERT_EQ(doc.elements.size(), 2u);
    EXPECT_EQ(doc.elements[1].type, QStringLiteral("LINESTRING"));
    EXPECT_EQ(doc.elements[1].points, (std::vector<Point3>{{1, 2, 0}, {3, 4, 0}, {5, 6, 7}}));
    EXPECT_EQ(sim->keyins()->activeCommand(), QStringLiteral("place smartline"));
    EXPECT_EQ(sim->keyins()->settings().at(QStringLiteral("ACTIVE ANGLE")), QStringLiteral("90"));

    Call(queue, QStringLiteral("SendKeyIn"), {QStringLiteral("MBE1 SET \"a;b\";PLACE FENCE ICON")});
    EXPECT_EQ(sim->keyins()->activeCommand(), QStringLiteral("PLACE FENCE ICON"));

    // A file that names itself ends, journalled, instead of running for ever.
    const QString loop = tree.file(QStringLiteral("loop"));
    tree.write(QStringLiteral("loop"), ("@" + loop + "\r\n").toUtf8());
    sim->keyins()->Run(QStringLiteral("@") + loop);
    EXPECT_TRUE(sim->journal().Text().contains(QStringLiteral("keyin files nested too deeply")));
    sim->keyins()->Run(QStringLiteral("@") + tree.file(QStringLiteral("none")));
    EXPECT_TRUE(sim->journal().Text().contains(QStringLiteral("cannot read keyin file")));
}

TEST_F(KeyinStreamTest, EveryChannelReachesTheStreamAndQueuedCommandsRunAfterTheCall)
{
    auto v7 = Started(simtest::ProfileNamed(QStringLiteral("microstation-v7")));
    // PLACE CELL ICON stays active after its point, so the point sent over DDE below places a
    // second cell.
    Call(Variant(v7->application()), QStringLiteral("MbeSendCommand"), {QStringLiteral("PLACE CELL ICON;xy=1,2")});
    EXPECT_EQ(v7->drawing().Active()->elements.size(), 1u);
    dde::Conversation dde;
    ASSERT_TRUE(dde.Open(QStringLiteral("Ustn"), QStringLiteral("keyin")));
    EXPECT_TRUE(dde.Execute(QStringLiteral("xy=3,4"), true));
    EXPECT_EQ(v7->drawing().Active()->elements.size(), 2u);
    // Stopped by hand, since the object lives to the end of the test while the second simulator
    // starts.
    v7->Stop();

    auto v8 = Started(simtest::ProfileNamed(QStringLiteral("microstation-v8")));
    std::vector<std::function<void()>> later;
    // Collects deferred work instead of running it, so the test chooses the moment.
    v8->state().defer = [&later](std::function<void()> work) { later.push_back(std::move(work)); };
    const Variant queue = Get(Variant(v8->application()), QStringLiteral("CadInputQueue"));
    Call(queue, QStringLiteral("SendCommand"), {QStringLiteral("PLACE LINE"), false});
    EXPECT_EQ(v8->keyins()->activeCommand(), QString()); // queued behind the call
    Call(queue, QStringLiteral("SendKeyIn"), {QStringLiteral("PLACE CELL ICON")});
    EXPECT_EQ(v8->keyins()->activeCommand(), QStringLiteral("PLACE CELL ICON")); // SendKeyIn runs now
    ASSERT_EQ(later.size(), 1u);
    // The queued command runs last and so replaces the one sent after it.
    later[0]();
    EXPECT_EQ(v8->keyins()->activeCommand(), QStringLiteral("PLACE LINE"));
    // The hook refers to later, which is destroyed before v8, so it must not outlive this line.
    v8->state().defer = nullptr;
}

TEST_F(KeyinStreamTest, MacroFilesAreHeldLockedWhileTheMacroRunsAndAWhileAfter)
{
    SKIP_WITHOUT_TOOL("flock");
    Profile profile = simtest::ProfileNamed(QStringLiteral("microstation-v8"));
    // A minute is meant to outlast the checks; ReleaseMacroFiles ends the hold early.
    profile.macroLockHoldMs = 60000;
    auto sim = Started(profile);
    // The macro reports on itself: it sends COMPILED only if vtustnc.ba exists beside its source
    // while it runs.
    const QString source = tree.write(QStringLiteral("vtustnc.bas"), "Sub main\r\nIf FileExists(\"" + tree.file("vtustnc.ba").toUtf8() +
                                                                         "\") Then MbeSendCommand \"COMPILED\"\r\nEnd Sub\r\n");
    sim->keyins()->Run(QStringLiteral("MACRO ") + source);
    EXPECT_EQ(sim->keyins()->activeCommand(), QStringLiteral("COMPILED")); // the compiled form exists while it runs
    // True if a shared or an exclusive lock is refused. Both are tried because a shared lock on
    // our side would let the first pass; the program true ends at once and gives the lock back.
    auto lockedElsewhere = [](const QString& path) {
        // Another process asks for the file exclusively without waiting: flock exits 1 while we hold it.
        return QProcess::execute(testsupport::FindTool(QStringLiteral("flock")), {QStringLiteral("-n"), QStringLiteral("-s"), path, QStringLiteral("true")}) != 0 ||
               QProcess::execute(testsupport::FindTool(QStringLiteral("flock")), {QStringLiteral("-n"), path, QStringLiteral("true")}) != 0;
    };
    EXPECT_TRUE(sim->keyins()->HoldsMacroFiles());
    EXPECT_TRUE(lockedElsewhere(source));
    EXPECT_TRUE(lockedElsewhere(tree.file(QStringLiteral("vtustnc.ba"))));
    sim->keyins()->ReleaseMacroFiles();
    EXPECT_FALSE(lockedElsewhere(source));
    EXPECT_FALSE(lockedElsewhere(tree.file(QStringLiteral("vtustnc.ba"))));

    profile.macroLockHoldMs = 0; // without a hold the files are free when the keyin returns
    // sim is still alive, but it released its files above, so only the new simulator could hold
    // them.
    auto quick = Started(profile);
    quick->keyins()->Run(QStringLiteral("MACRO ") + source);
    EXPECT_FALSE(quick->keyins()->HoldsMacroFiles());
    EXPECT_FALSE(lockedElsewhere(source));
}

TEST_F(KeyinStreamTest, VbaProjectsLoadQuotedOrNotAndAMissingProjectFailsAsMicroStationDoes)
{
    auto sim = Started(simtest::ProfileNamed(QStringLiteral("microstation-v8")));
    // Two projects with one file name in different folders, so the list must tell them apart by
    // path.
    const QString spaced = tree.write(QStringLiteral("Program Files/Hookplane_1_2.mvba"), "VBA project");
    const QString plain = tree.write(QStringLiteral("Hookplane_1_2.mvba"), "VBA project");
    sim->keyins()->Run(QStringLiteral("VBA LOAD \"") + spaced + QStringLiteral("\""));
    sim->keyins()->Run(QStringLiteral("VBA LOAD ") + plain);
    EXPECT_EQ(sim->state().loadedProjects, QStringList({spaced, plain}));
    sim->keyins()->Run(QStringLiteral("VBA RUN ThisDrawing.VbaCheck"));
    EXPECT_TRUE(sim->journal().Lines().contains(QStringLiteral("macro ThisDrawing.VbaCheck")));
    // Without quotes the path with the blank is taken whole, up to the ";".
    sim->keyins()->Run(QStringLiteral("VBA UNLOAD ") + spaced + QStringLiteral(";VBA UNLOAD ") + plain);
    EXPECT_TRUE(sim->state().loadedProjects.isEmpty());

    // Otherwise the macro line of the successful run would still be found by the last check.
    sim->journal().Clear();
    // The failed load does not stop the rest of the keyin: the run is tried and gives a second
    // error.
    sim->keyins()->Run(QStringLiteral("VBA LOAD ") + tree.file(QStringLiteral("missing.mvba")) + QStringLiteral(";VBA RUN ThisDrawing.VbaCheck"));
    EXPECT_TRUE(sim->state().loadedProjects.isEmpty());
    const QStringList errors = sim->journal().Lines().filter(QStringLiteral("error "));
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Cannot load the VBA project")));
    EXPECT_TRUE(errors[1].contains(QStringLiteral("Macro not found")));
    EXPECT_FALSE(sim->journal().Lines().contains(QStringLiteral("macro ThisDrawing.VbaCheck")));

    auto v7 = Started(simtest::ProfileNamed(QStringLiteral("microstation-v7")));
    v7->keyins()->Run(QStringLiteral("VBA LOAD ") + plain);
    EXPECT_TRUE(v7->state().loadedProjects.isEmpty());
    EXPECT_TRUE(v7->journal().Text().contains(QStringLiteral("error \"VBA is not available\"")));
}

TEST_F(KeyinStreamTest, ADelayedMacroRunsFromItsTextWhenItsTimeComesAndOnlyForItsRuns)
{
    // Time moves only by Advance, so the delay is exact and costs no waiting. The scope opens
    // before the simulator is made and closes after it is gone.
    os::VirtualClock clock;
    const os::ScopedClock scoped(clock);
    // Holds one run of vtustnc back for 5000 ms.
    auto sim = Started(simtest::ProfileNamed(QStringLiteral("microstation-v7")), QStringLiteral("document C:/dgn/plan.dgn\ndelay vtustnc 5000 1"));
    const QString answer = tree.file(QStringLiteral("answer.tmp"));
    const QString source = tree.write(QStringLiteral("vtustnc.bas"), ("Sub main\r\nOpen \"" + answer + "\" For Output As #1\r\nprint #1, \"first\"\r\n"
                                                                      "Close #1\r\nEnd Sub\r\n").toUtf8());
    sim->keyins()->Run(QStringLiteral("MACRO ") + source);
    EXPECT_FALSE(QFile::exists(answer));
    // The sender replaces the file meanwhile: the held run keeps the text it was sent with.
    tree.write(QStringLiteral("vtustnc.bas"), "Sub main\r\nMbeSendCommand \"SECOND\"\r\nEnd Sub\r\n");
    // One millisecond short of the delay, so RunDue finds nothing to run; the next millisecond
    // makes 5000 and it does.
    clock.Advance(4999);
    sim->state().RunDue();
    EXPECT_FALSE(QFile::exists(answer));
    clock.Advance(1);
    sim->state().RunDue();
    EXPECT_TRUE(QFile::exists(answer)) << sim->journal().Text().toStdString();
    EXPECT_NE(sim->keyins()->activeCommand(), QStringLiteral("SECOND"));

    // The next run of the macro comes at once.
    sim->keyins()->Run(QStringLiteral("MACRO ") + source);
    EXPECT_EQ(sim->keyins()->activeCommand(), QStringLiteral("SECOND"));
    // Two runs but one delay line: the count of 1 was used up by the first.
    EXPECT_EQ(sim->journal().Lines().filter(QStringLiteral("basic vtustnc.bas runs in 5000 ms")).size(), 1);
}

TEST_F(KeyinStreamTest, MacrosThatFailOrNeverEndLeaveTheStreamUsable)
{
    auto sim = Started(simtest::ProfileNamed(QStringLiteral("microstation-v8")));
    sim->keyins()->limits().maxSteps = 10000;
    const QString endless = tree.write(QStringLiteral("endless.bas"), "Sub main\r\nDo\r\nLoop\r\nEnd Sub\r\n");
    // The If is still open at End Sub, the fourth line, so compilation fails there and PLACE LINE
    // is not sent.
    const QString broken = tree.write(QStringLiteral("broken.bas"), "Sub main\r\nMbeSendCommand \"PLACE LINE\"\r\nIf 1 Then\r\nEnd Sub\r\n");
    const QString looping = tree.write(QStringLiteral("self.bas"), ("Sub main\r\nMbeSendCommand \"MACRO " + tree.file("self.bas") + "\"\r\nEnd Sub\r\n").toUtf8());
    // One keyin with all four commands: each failure must let the next one start, down to PLACE
    // CELL ICON.
    sim->keyins()->Run(QStringLiteral("MACRO ") + endless + QStringLiteral(";MACRO ") + broken + QStringLiteral(";MACRO ") + looping +
                       QStringLiteral(";PLACE CELL ICON"));
    const QString j = sim->journal().Text();
    EXPECT_TRUE(j.contains(QStringLiteral("basic endless.bas stopped after 10000 steps")));
    EXPECT_TRUE(j.contains(QStringLiteral("basic broken.bas compile error line 4")));
    EXPECT_TRUE(j.contains(QStringLiteral("macros nested too deeply")));
    EXPECT_EQ(sim->keyins()->activeCommand(), QStringLiteral("PLACE CELL ICON")); // nothing of the broken macro ran
}

} // namespace
