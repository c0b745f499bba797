// VBA macro runs against the simulated CAD: per family and route the keyins, commands and members the
// CAD got, the name forms, GstarCAD 2012's pauses on the virtual clock, the played macro's answer file,
// VBA off, failing calls and a busy CAD.
#include "cadlink/CadVba.h"
#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/tests/LinkTestSupport.h"

#include "cadsim/model/Faults.h"
#include "core/MyUtls.h"
#include "platform/automation/HResult.h"
#include "platform/os/TempFolder.h"

using namespace linktest;

namespace {

// The tests connect to a simulated CAD, run a macro and compare what the CAD's journal holds.
// Connect must come first, as it sets the project, turns VBA on and empties the journal, on which
// Got() relies.
class VbaRuns : public LinkTest {
protected:
    // InitCad on the profile, the link closed again; then the VBA project `project` in use.
    void Connect(const char* profile, int32_t cadType, bool automation, const QString& project,
                 const std::function<void(cadsim::Profile&)>& edit = {})
    {
        LinkTest::Connect(profile, cadType, automation, edit);
        CadLinkStateForSetup().facts.VbaProjectFile = Project(project);
        CadLinkStateForSetup().settings.hpUseVbaMacro = true;
        sim->journal().Clear();
        // An answer file left by a former row would make the checks for a played macro pass, and
        // those for a refused one fail, whatever the run did.
        QFile::remove(Answer(QStringLiteral("Hookplane_out.tmp")));
        QFile::remove(Answer(QStringLiteral("Sheetsmith_out.tmp")));
    }
    static QString Answer(const QString& name) { return os::PrivateTempDir() + name; }
    // What the CAD was handed: commands, keyins, DDE executes, the VBA members called, macros played.
    QStringList Got() const
    {
        // The dot in front and the blank behind make an entry match a whole member name, as in
        // "call Application.LoadDVB call(...)". SendCommand is not in the list: a call of it does
        // not appear in Got(), and the expected lists of the refused GstarCAD runs below count on
        // that.
        static const char* const kMembers[] = {".LoadDVB ", ".UnloadDVB ", ".LoadZVB ", ".UnloadZVB ", ".LoadVBI ", ".UnloadVBI ",
                                               ".RunMacro ", ".SendKeyIn ", ".MbeSendCommand ", ".RunCommand "};
        QStringList lines;
        for (const QString& l : Journal()) {
            bool keep = l.startsWith(QLatin1String("command ")) || l.startsWith(QLatin1String("keyin "))
                        || l.startsWith(QLatin1String("dde ")) || l.startsWith(QLatin1String("macro "));
            for (const char* m : kMembers)
                keep = keep || l.contains(QLatin1String(m));
            // The project's full path becomes P, so that the expected lists can be fixed texts.
            // The journal's order is kept, and the tests compare it.
            if (keep)
                lines << QString(l).replace(CadLink().facts.VbaProjectFile, QStringLiteral("P"));
        }
        return lines;
    }
};

struct Row {
    const char* name;
    const char* profile;
    int32_t cadType;
    bool automation;
    const char* project;
    const char* macro;
    const char* answerFile;
    QStringList got;
    std::function<void(cadsim::Profile&)> edit = {};
    std::function<void()> after = {}; // the link state to fix after the first connection
};

TEST_F(VbaRuns, FamilyAndRoute)
{
    const char* const box = "ThisDrawing.GetDrawingBoundingBox";
    const char* const check = "ReraviVaze.UstnCheck";
    // In these lists a member's call stands behind its effects, as its line carries the result:
    // first "macro ...", then the RunMacro call that played it. By DDE it is the other way round:
    // the dde line comes first, then the command it carried, then the macro. AutoCAD by DDE has no
    // load step, since -VBARUN names project and macro in one text,
    // "P!ThisDrawing.GetDrawingBoundingBox".
    const Row rows[] = {
        {"AutoCAD by its members", "autocad", cadAcad, true, "Hookplane_1_2.dvb", box, "Hookplane_out.tmp",
         {"call Application.LoadDVB call(\"P\") -> Empty", "macro ThisDrawing.GetDrawingBoundingBox",
          "call Application.RunMacro call(\"ThisDrawing.GetDrawingBoundingBox\") -> Empty",
          "call Application.UnloadDVB call(\"P\") -> Empty"}},
        {"AutoCAD by DDE commands", "autocad", cadAcad, false, "Hookplane_1_2.dvb", box, "Hookplane_out.tmp",
         {"dde AutoCAD.R22.DDE|SYSTEM \"_-VBARUN \\\"P!ThisDrawing.GetDrawingBoundingBox\\\"\\r\"",
          "command \"_-VBARUN \\\"P!ThisDrawing.GetDrawingBoundingBox\\\"\\r\"",
          "macro ThisDrawing.GetDrawingBoundingBox", "dde AutoCAD.R22.DDE|SYSTEM \"_VBAUNLOAD \\\"P\\\"\\r\"",
          "command \"_VBAUNLOAD \\\"P\\\"\\r\""}},
        {"IntelliCAD: the bare procedure name", "intellicad", cadIcad, true, "Hookplane_1_proge.vbi", box, "Hookplane_out.tmp",
         {"call Application.LoadDVB call(\"P\") -> Empty", "macro GetDrawingBoundingBox",
          "call Application.RunMacro call(\"GetDrawingBoundingBox\") -> Empty", "call Application.UnloadDVB call(\"P\") -> Empty"}},
        {"progeCAD keeps its project loaded", "progecad", cadIcad, true, "Hookplane_1_proge2013_2.vbi", box, "Hookplane_out.tmp",
         {"call Application.LoadDVB call(\"P\") -> Empty", "macro GetDrawingBoundingBox",
          "call Application.RunMacro call(\"GetDrawingBoundingBox\") -> Empty"}},
        {"ZwCAD: the module ThisDocument", "zwcad", cadIcad, true, "Hookplane_1_5.zvb", box, "Hookplane_out.tmp",
         {"call Application.LoadZVB call(\"P\") -> Empty", "macro ThisDocument.GetDrawingBoundingBox",
          "call Application.RunMacro call(\"ThisDocument.GetDrawingBoundingBox\") -> Empty",
          "call Application.UnloadZVB call(\"P\") -> Empty"}},
        {"GstarCAD 2012: the run command between its members", "gstarcad", cadIcad, true, "Hookplane_1_gstar2012_3.vbi", box,
         "Hookplane_out.tmp",
         {"call Application.UnloadVBI call(\"P\") -> Empty", "call Application.LoadVBI call(\"P\") -> Empty",
          "command \"^C^C-vbarun\\rGetDrawingBoundingBox\\r\"", "macro GetDrawingBoundingBox",
          "call Application.RunCommand call(\"^C^C-vbarun\\rGetDrawingBoundingBox\\r\") -> Empty",
          "call Application.UnloadVBI call(\"P\") -> Empty"}},
        {"AutoCAD's other macros keep their module", "autocad", cadAcad, true, "Hookplane_1_2.dvb", check, "Sheetsmith_out.tmp",
         {"call Application.LoadDVB call(\"P\") -> Empty", "macro ReraviVaze.UstnCheck",
          "call Application.RunMacro call(\"ReraviVaze.UstnCheck\") -> Empty", "call Application.UnloadDVB call(\"P\") -> Empty"}},
        {"MicroStation V8: three keyins, only the load quoted", "microstation-v8", cadUstn8, true, "Hookplane_1_2.mvba", check,
         "Sheetsmith_out.tmp",
         {"keyin \"VBA LOAD \\\"P\\\"\"", "call CadInputQueue.SendKeyIn call(\"VBA LOAD \\\"P\\\"\") -> Empty",
          "keyin \"VBA RUN ReraviVaze.UstnCheck\"", "macro ReraviVaze.UstnCheck",
          "call CadInputQueue.SendKeyIn call(\"VBA RUN ReraviVaze.UstnCheck\") -> Empty", "keyin \"VBA UNLOAD P\"",
          "call CadInputQueue.SendKeyIn call(\"VBA UNLOAD P\") -> Empty"}},
        {"MicroStation J: MbeSendCommand", "microstation-v7", cadUstn7, true, "Hookplane_1_2.mvba", check, "Sheetsmith_out.tmp",
         {"keyin \"VBA LOAD P\"", "call Application.MbeSendCommand call(\"VBA LOAD P\") -> Empty",
          "keyin \"VBA RUN ReraviVaze.UstnCheck\"", "macro ReraviVaze.UstnCheck",
          "call Application.MbeSendCommand call(\"VBA RUN ReraviVaze.UstnCheck\") -> Empty", "keyin \"VBA UNLOAD P\"",
          "call Application.MbeSendCommand call(\"VBA UNLOAD P\") -> Empty"},
         [](cadsim::Profile& p) { p.vba = cadsim::Profile::Vba::Present; },
         [] { CadLinkStateForSetup().settings.useaxauto = true; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClearStores();
        Connect(row.profile, row.cadType, row.automation, QLatin1String(row.project), row.edit);
        // MicroStation J's row turns useaxauto on here, as its default is DDE and the row is about
        // the member MbeSendCommand.
        if (row.after)
            row.after();
        EXPECT_EQ(RunVbaMacro(QLatin1String(row.macro)), 1);
        EXPECT_EQ(Got(), row.got);
        EXPECT_TRUE(QFileInfo::exists(Answer(QLatin1String(row.answerFile)))) << "the played macro wrote its answer";
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        // The expectation hangs on the row's name. progeCAD's row has no unload call in its list,
        // so its project stays loaded and the CAD counts 1; the other rows end with 0. Renaming
        // that row changes what is checked.
        const bool keepsProject = QLatin1String(row.name).startsWith(QLatin1String("progeCAD"));
        EXPECT_EQ(sim->state().loadedProjects.size(), keepsProject ? 1 : 0);
        // The framework sets the fixture up once for the whole test. Taking it down and setting it
        // up by hand gives the next row a new start, and ending on SetUp leaves the framework's
        // own last TearDown something to take down.
        TearDown();
        SetUp();
    }
}

// Without automation MicroStation runs a macro that keys the three VBA keyins in.
TEST_F(VbaRuns, MicroStationByMacro)
{
    Connect("microstation-v8", cadUstn8, false, QStringLiteral("Hookplane_1_2.mvba"));
    const int answer = RunVbaMacro(QStringLiteral("ReraviVaze.UstnCheck"));
    // Got() names the project P.
    const QStringList keyins{QStringLiteral("keyin \"VBA LOAD P\""), QStringLiteral("keyin \"VBA RUN ReraviVaze.UstnCheck\""),
                             QStringLiteral("keyin \"VBA UNLOAD P\"")};
    // The filter leaves out the MACRO keyin that starts the written macro and its DDE line, which
    // Got() also holds. On this route the load goes without quotes, unlike the one sent through
    // SendKeyIn.
    EXPECT_EQ(Got().filter(QStringLiteral("keyin \"VBA ")), keyins) << "the macro keyed the three in";
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    EXPECT_EQ(answer, 1);
    EXPECT_TRUE(Got().contains(QStringLiteral("keyin \"VBA RUN ReraviVaze.UstnCheck\""))) << Std(Got().join('\n'));
    EXPECT_TRUE(QFileInfo::exists(Answer(QStringLiteral("Sheetsmith_out.tmp"))));
}

TEST_F(VbaRuns, GstarCad2012PausesBeforeAndAfterTheRun)
{
    // Runs one macro under a given CAD version on a fresh connection and gives the virtual time of
    // the run alone, as the clock is first read after Connect. It sets the fixture up anew at the
    // end, so it can be called twice in one test.
    auto elapsed = [&](int32_t version) {
        Connect("gstarcad", cadIcad, true, QStringLiteral("Hookplane_1_gstar2012_3.vbi"));
        CadLinkStateForSetup().platform.CadVersion = version;
        const int64_t before = clock.Elapsed();
        EXPECT_EQ(RunVbaMacro(QStringLiteral("ThisDrawing.GetDrawingBoundingBox")), 1);
        EXPECT_TRUE(QFileInfo::exists(Answer(QStringLiteral("Hookplane_out.tmp"))));
        const int64_t spent = clock.Elapsed() - before;
        TearDown();
        SetUp();
        return spent;
    };
    // 222 stands for GstarCAD 2010 and 223 for 2012, as in the rows of the refused runs further
    // down.
    const int64_t v2010 = elapsed(222);
    const int64_t v2012 = elapsed(223);
    // The difference drops the time both versions need anyway; what is left, 200 on the virtual
    // clock, is the pause before the run and the one after it together.
    EXPECT_EQ(v2012 - v2010, 200);
}

TEST_F(VbaRuns, VbaOffSendsNothing)
{
    const Row rows[] = {
        {"AutoCAD", "autocad", cadAcad, true, "Hookplane_1_2.dvb", "", "", {}},
        {"AutoCAD by DDE", "autocad", cadAcad, false, "Hookplane_1_2.dvb", "", "", {}},
        {"ZwCAD", "zwcad", cadIcad, true, "Hookplane_1_5.zvb", "", "", {}},
        {"MicroStation V8", "microstation-v8", cadUstn8, true, "Hookplane_1_2.mvba", "", "", {}},
        {"MicroStation V8 by DDE", "microstation-v8", cadUstn8, false, "Hookplane_1_2.mvba", "", "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClearStores();
        Connect(row.profile, row.cadType, row.automation, QLatin1String(row.project));
        CadLinkStateForSetup().settings.hpUseVbaMacro = false;
        EXPECT_EQ(RunVbaMacro(QStringLiteral("ThisDrawing.GetDrawingBoundingBox")), 0);
        EXPECT_EQ(hookplane::RunVbaMacro(QStringLiteral("ThisDrawing.GetDrawingBoundingBox")), 0);
        // The whole journal is looked at, not Got(): even a call that Got() would leave out makes
        // this fail.
        EXPECT_TRUE(Journal().isEmpty()) << Std(Journal().join('\n'));
        TearDown();
        SetUp();
    }
    // VBA is on again here, since Connect sets it. crNoOperation is thus the answer to the CAD
    // type itself, not an effect of the switch.
    Connect("turbocad", cadTurbo, true, QStringLiteral("Hookplane_1_2.dvb"));
    EXPECT_EQ(RunVbaMacro(QStringLiteral("ThisDrawing.GetDrawingBoundingBox")), crNoOperation);
}

TEST_F(VbaRuns, AFailingCallAnswersZeroAndClosesTheLink)
{
    struct Failure {
        const char* name;
        const char* profile;
        int32_t cadType;
        const char* project;
        const char* member;
    };
    const Failure rows[] = {
        {"AutoCAD's LoadDVB", "autocad", cadAcad, "Hookplane_1_2.dvb", "LoadDVB"},
        {"AutoCAD's RunMacro", "autocad", cadAcad, "Hookplane_1_2.dvb", "RunMacro"},
        {"ZwCAD's LoadZVB", "zwcad", cadIcad, "Hookplane_1_5.zvb", "LoadZVB"},
        {"GstarCAD's LoadVBI", "gstarcad", cadIcad, "Hookplane_1_gstar2012_3.vbi", "LoadVBI"},
        {"MicroStation V8's SendKeyIn", "microstation-v8", cadUstn8, "Hookplane_1_2.mvba", "SendKeyIn"},
        {"MicroStation J's MbeSendCommand", "microstation-v7", cadUstn7, "Hookplane_1_2.mvba", "MbeSendCommand"},
    };
    for (const Failure& row : rows) {
        SCOPED_TRACE(row.name);
        ClearStores();
        Connect(row.profile, row.cadType, true, QLatin1String(row.project));
        // Needed for MicroStation J, whose default is DDE: its row would otherwise not call
        // MbeSendCommand.
        CadLinkStateForSetup().settings.useaxauto = true;
        // Raised after Connect, so that the fault strikes the macro run and not the connection.
        sim->faults().Raise(QLatin1String(row.member), automation::E_FAIL);
        ClearLog();
        EXPECT_EQ(RunVbaMacro(QStringLiteral("ThisDrawing.GetDrawingBoundingBox")), 0);
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        EXPECT_TRUE(MissingInOrder(LogLines(), {QStringLiteral("VBA macro ThisDrawing.GetDrawingBoundingBox failed: ")}, false).isEmpty())
            << Std(LogLines().join('\n'));
        EXPECT_FALSE(QFileInfo::exists(Answer(QStringLiteral("Hookplane_out.tmp"))));
        // The filter heeds upper and lower case, so the line of the failed RunMacro call, with its
        // capital M, does not count as a played macro.
        EXPECT_TRUE(Journal().filter(QStringLiteral("macro ")).isEmpty());
        TearDown();
        SetUp();
    }
}

// The project path or the macro's name go between quotes in the keyins and commands: a quote or a line
// break in them sends nothing.
TEST_F(VbaRuns, TextsThatCannotBeQuotedAreNotSent)
{
    struct Refused {
        const char* name;
        const char* profile;
        int32_t cadType;
        bool automation;
        const char* project;
        const char* macro;
    };
    // What these texts would do if they were sent: "x\rVBA RUN y" would end the first keyin at the
    // break and add a second run; "/m;MACRO /ev" would be split at the semicolon into the run and
    // a MACRO keyin; the quote in a"b.mvba would close the quoted path of VBA LOAD right after the
    // a.
    const Refused rows[] = {
        {"MicroStation V8, a quote in the project", "microstation-v8", cadUstn8, true, "a\"b.mvba", "ReraviVaze.UstnCheck"},
        {"MicroStation V8 by DDE, a line break in the name", "microstation-v8", cadUstn8, false, "Hookplane_1_2.mvba",
         "ReraviVaze.SetRedrRas x\rVBA RUN y"},
        {"MicroStation V8 by DDE, a keyin of its own behind \";\"", "microstation-v8", cadUstn8, false, "Hookplane_1_2.mvba",
         "ReraviVaze.SetRedrRas /m;MACRO /ev"},
        {"MicroStation V8, a keyin of its own behind \";\"", "microstation-v8", cadUstn8, true, "Hookplane_1_2.mvba",
         "ReraviVaze.SetRedrRas /m;MACRO /ev"},
        {"AutoCAD by DDE, a quote in the name", "autocad", cadAcad, false, "Hookplane_1_2.dvb", "ReraviVaze.SetRedrRas a\"b"},
        {"GstarCAD 2012, a line break in the name", "gstarcad", cadIcad, true, "Hookplane_1_gstar2012_3.vbi", "A\rB"},
    };
    for (const Refused& row : rows) {
        SCOPED_TRACE(row.name);
        ClearStores();
        Connect(row.profile, row.cadType, row.automation, QLatin1String(row.project));
        EXPECT_EQ(RunVbaMacro(QLatin1String(row.macro)), 0);
        // Empty even for the rows whose project is in order: the macro's name is checked before
        // the project is loaded, so neither VBA LOAD nor LoadVBI goes out ahead of a refused run.
        EXPECT_TRUE(Got().isEmpty()) << Std(Got().join('\n'));
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        EXPECT_TRUE(MissingInOrder(LogLines(), {QStringLiteral("Text not sent to the CAD")}, false).isEmpty());
        TearDown();
        SetUp();
    }
}

// A route that does not take the run's text answers 0 and logs why; nothing is sent after the refused
// text (no unload command or keyin; GstarCAD only unloads the project it loaded), no macro plays and
// the link is closed again.
TEST_F(VbaRuns, ARunTheRouteDoesNotTakeAnswersZeroAndSendsNothingMore)
{
    const QString check = QStringLiteral("ReraviVaze.UstnCheck");
    const QString box = QStringLiteral("ThisDrawing.GetDrawingBoundingBox");
    // An argument long enough that the run command no longer fits the DDE buffer.
    const QString tooLong = QStringLiteral("ReraviVaze.SetRedrRas ") + QString(1100, QLatin1Char('x'));
    // The first UnloadVBI comes before the load in a run that succeeds, too; the last one takes
    // away the project just loaded. 0x80004005 is E_FAIL, the fault raised below. There is no
    // "command" line, as the CAD carried nothing out, and the try through SendCommand is not
    // listed because Got() does not look for that member.
    const QStringList gstarRefused{QStringLiteral("call Application.UnloadVBI call(\"P\") -> Empty"),
                                   QStringLiteral("call Application.LoadVBI call(\"P\") -> Empty"),
                                   QStringLiteral("call Application.RunCommand call(\"^C^C-vbarun\\rGetDrawingBoundingBox\\r\") -> error 0x80004005"),
                                   QStringLiteral("call Application.UnloadVBI call(\"P\") -> Empty")};
    // Makes the arrange step for one GstarCAD version. The version is copied into the inner
    // lambda, as the outer call has long returned when the row runs.
    auto gstar = [](int32_t version) {
        return [version](VbaRuns& t) {
            CadLinkStateForSetup().platform.CadVersion = version;
            // RunCommand refuses, and so does SendCommand, the way the command goes next.
            t.sim->faults().Raise(QStringLiteral("RunCommand"), automation::E_FAIL);
            // Both have to fail: if SendCommand worked, the command would go through on the second
            // way and the run would not be refused.
            t.sim->faults().Raise(QStringLiteral("SendCommand"), automation::E_FAIL);
        };
    };
    const QStringList gstarLog{QStringLiteral("CAD command call failed: "), QStringLiteral("CAD command call failed: "),
                               QStringLiteral("VBA macro ThisDrawing.GetDrawingBoundingBox: the run command was not taken")};
    struct Refusal {
        const char* name;
        const char* profile;
        int32_t cadType;
        bool automation;
        const char* project;
        QString macro;
        std::function<void(cadsim::Profile&)> edit;
        std::function<void(VbaRuns&)> arrange; // after the connection, before the run
        QStringList log;                       // in this order, each a part of a line
        QStringList got;                       // all the CAD got: the project's path as P, the temporary folder as {DIR}
        int loaded = 0;                        // projects the CAD has loaded afterwards
        int windows = 0;                       // wait windows shown
    };
    // In the first two rows the CAD gets nothing at all. AutoCAD's one DDE command carries both
    // load and run, so nothing was loaded before it turned out too long. MicroStation's macro is
    // not started while the former one's files are held, here for 600000 ms.
    const Refusal rows[] = {
        {"AutoCAD by DDE: the run command does not fit the DDE buffer", "autocad", cadAcad, false, "Hookplane_1_2.dvb", tooLong, {},
         {},
         {QStringLiteral(" bytes does not fit the buffer: not sent"),
          QStringLiteral("VBA macro ") + tooLong + QStringLiteral(": the run command was not taken")},
         {}},
        {"MicroStation by its macro: the former macro is still held", "microstation-v8", cadUstn8, false, "Hookplane_1_2.mvba", check,
         [](cadsim::Profile& p) { p.macroLockHoldMs = 600000; },
         // InitCad read the version through a macro, whose files MicroStation still holds.
         [](VbaRuns& t) { ASSERT_TRUE(t.sim->keyins()->HoldsMacroFiles()); },
         {QStringLiteral("MicroStation macro not run: the former macro is still held"),
          QStringLiteral("VBA macro ReraviVaze.UstnCheck: the macro that runs it did not run")},
         {}},
        {"MicroStation by its macro: the macro stops before its run keyin, the wait given up", "microstation-v8", cadUstn8, false,
         "Hookplane_1_2.mvba", check, {},
         [](VbaRuns& t) {
             // One step is enough for the first keyin, VBA LOAD; the macro halts before VBA RUN.
             // The unload belongs to the same macro and is not reached, hence the one project left
             // loaded.
             t.sim->keyins()->limits().maxSteps = 1;
             // The answer must be queued before the run: with the macro halted, RunVbaMacro shows
             // a wait window, and Abort ends that wait. It is the one window this row expects.
             t.dialogs.Queue(ui::mrAbort);
         },
         {QStringLiteral("VBA macro ReraviVaze.UstnCheck: the macro that runs it did not run")},
         {QStringLiteral("dde Ustn|keyin \"MACRO {DIR}vtustnc.bas\""), QStringLiteral("keyin \"MACRO {DIR}vtustnc.bas\""),
          QStringLiteral("keyin \"VBA LOAD P\"")},
         1, 1},
        {"GstarCAD 2010: neither command member takes -vbarun", "gstarcad", cadIcad, true, "Hookplane_1_gstar2012_3.vbi", box, {},
         gstar(222), gstarLog, gstarRefused},
        {"GstarCAD 2012: neither command member takes -vbarun", "gstarcad", cadIcad, true, "Hookplane_1_gstar2012_3.vbi", box, {},
         gstar(223), gstarLog, gstarRefused},
    };
    for (const Refusal& row : rows) {
        SCOPED_TRACE(row.name);
        ClearStores();
        Connect(row.profile, row.cadType, row.automation, QLatin1String(row.project), row.edit);
        if (row.arrange)
            row.arrange(*this);
        // Cleared after the connection and the arrange step, so that the expected lines can only
        // come from the run.
        ClearLog();
        const qsizetype shownBefore = dialogs.ShownDialogs().size();
        EXPECT_EQ(RunVbaMacro(row.macro), 0);
        QStringList got = row.got;
        // The temporary folder is known only at run time, so the table writes {DIR} and it is
        // filled in here, on a copy, as the row is const. The folder brings its own closing
        // separator.
        got.replaceInStrings(QStringLiteral("{DIR}"), os::PrivateTempDir());
        EXPECT_EQ(Got(), got) << Std(Got().join('\n'));
        EXPECT_EQ(MissingInOrder(LogLines(), row.log, false), QString()) << Std(LogLines().join('\n'));
        EXPECT_FALSE(QFileInfo::exists(Answer(QStringLiteral("Hookplane_out.tmp"))));
        EXPECT_FALSE(QFileInfo::exists(Answer(QStringLiteral("Sheetsmith_out.tmp"))));
        EXPECT_EQ(sim->state().loadedProjects.size(), row.loaded);
        EXPECT_EQ(dialogs.ShownDialogs().size() - shownBefore, row.windows);
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        TearDown();
        SetUp();
    }
}

TEST_F(VbaRuns, ABusyCadIsCalledAgainUntilItServes)
{
    Connect("autocad", cadAcad, true, QStringLiteral("Hookplane_1_2.dvb"));
    cadsim::BusyFault busy;
    busy.scope = cadsim::BusyFault::Scope::Member;
    busy.member = QStringLiteral("RunMacro");
    busy.durationMs = 3000;
    sim->faults().AddBusy(busy);
    const int64_t before = clock.Elapsed();
    EXPECT_EQ(RunVbaMacro(QStringLiteral("ThisDrawing.GetDrawingBoundingBox")), 1);
    // The waiting between the tries runs on the virtual clock, so the test does not really take
    // three seconds. At least 3000 is asked for, not exactly 3000, because the last wait may end
    // some time after the CAD is free again.
    EXPECT_GE(clock.Elapsed() - before, 3000);
    EXPECT_TRUE(QFileInfo::exists(Answer(QStringLiteral("Hookplane_out.tmp"))));
}

TEST(VbaNames, DrawingModuleForms)
{
    struct Row {
        const char* name;
        const char* icad;
        const char* zwcad;
    };
    // The drawing's module counts only at the very start and in this exact spelling: IntelliCAD's
    // form drops "ThisDrawing.", ZwCAD's puts "ThisDocument." in its place. Another module, a
    // ThisDrawing inside an argument such as C:\ThisDrawing.tif, and the lower-case thisdrawing
    // stay as they are.
    const Row rows[] = {
        {"ThisDrawing.GetDrawingBoundingBox", "GetDrawingBoundingBox", "ThisDocument.GetDrawingBoundingBox"},
        {"ReraviVaze.GetRaster", "ReraviVaze.GetRaster", "ReraviVaze.GetRaster"},
        {"ReraviVaze.SetRedrRas C:\\ThisDrawing.tif", "ReraviVaze.SetRedrRas C:\\ThisDrawing.tif",
         "ReraviVaze.SetRedrRas C:\\ThisDrawing.tif"},
        {"thisdrawing.x", "thisdrawing.x", "thisdrawing.x"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(hookplane::IcadMacroName(QLatin1String(row.name)), QLatin1String(row.icad)) << row.name;
        EXPECT_EQ(hookplane::ZwCadMacroName(QLatin1String(row.name)), QLatin1String(row.zwcad)) << row.name;
    }
}

} // namespace
