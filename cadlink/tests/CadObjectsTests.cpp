// The CAD's application objects: the ProgIDs of each family in their order, the answers of
// AcquireCadObjects, bringing the CAD's window to the front, and the release at the end.
#include "cadlink/CadObjects.h"
#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/tests/LinkTestSupport.h"

#include <QMainWindow>

using namespace linktest;

namespace {

// Fixture for tests that look up CAD objects against simulated CADs. Tests that need several CADs
// at once, or one found by a single ProgID, build them with Registered. The others use the base's
// StartSim and its sim pointer.
class Objects : public LinkTest {
protected:
    // A CAD of the family's profile registered (running) under this ProgID only.
    std::unique_ptr<cadsim::Simulator> Registered(const char* profile, const QString& progId, const QString& name = {})
    {
        // The profile is a local copy, so narrowing it here leaves other rows untouched. With
        // creatable and registered cleared, a lookup can succeed through the one running ProgID
        // and no other, which ties a pass to that ProgID.
        cadsim::Profile p = ProfileNamed(QString::fromLatin1(profile));
        p.running = QStringList{progId};
        p.creatable.clear();
        p.registered.clear();
        if (!name.isEmpty())
            p.appName = name;
        // The caller owns the simulator and has to hold it while the lookup runs. The loops below
        // keep it in a local, so a row's CAD ends with its iteration.
        auto s = std::make_unique<cadsim::Simulator>(p);
        // The drawing is scripted before Start, so the CAD already has a document when it appears.
        s->RunScript(QStringLiteral("document C:\\dwg\\plan.dwg"));
        s->Start(tree.file(QStringLiteral("install")));
        return s;
    }
};

TEST_F(Objects, EachProgIdOfTheAutoCadFamilyIsFound)
{
    struct Row {
        QString progId;
        const char* cadName;
    };
    std::vector<Row> rows{{"AutoCad.Application", "AutoCAD"}};
    for (const char* b : {"BricscadApp.AcadApplication", "BricscadApp.AcadApplication.2", "BricscadApp.AcadApplication.2.6",
                          "BricscadApp.AcadApplication.12.0", "BricscadApp.AcadApplication.13.0"})
        rows.push_back({QLatin1String(b), "Bricscad"});
    rows.push_back({"ZwCAD+.Application", "ZwCAD+"});
    // Eleven versions with three tails each give 33 rows: 15 yields AutoCAD.Application.15,
    // AutoCAD.Application.15.1 and AutoCAD.Application.15.2.
    for (int n = 15; n <= 25; ++n)
        for (const char* tail : {"", ".1", ".2"})
            rows.push_back({QStringLiteral("AutoCAD.Application.%1%2").arg(n).arg(QLatin1String(tail)), "AutoCAD"});
    // 1 AutoCad + 5 Bricscad + 1 ZwCAD+ + 33 numbered = 40. A changed loop bound or list stops the
    // test here instead of quietly covering fewer ProgIDs.
    ASSERT_EQ(rows.size(), 40u); // 33 numbered ones
    for (const Row& row : rows) {
        SCOPED_TRACE(Std(row.progId));
        // The name the application gives would tell a product apart: keep it neutral.
        auto cad = Registered("autocad", row.progId, QStringLiteral("Drafting"));
        // Without the reset, a name or object found for the previous row could satisfy this one.
        ResetCadLinkState();
        CadLinkStateForSetup().platform.CadType = cadAcad;
        // Every row starts as AutoCAD. The Bricscad and ZwCAD+ rows therefore pass only if the
        // lookup rewrites the name from the ProgID, and the AutoCAD rows only if it leaves the
        // name standing.
        CadLinkStateForSetup().platform.CadName = QStringLiteral("AutoCAD");
        EXPECT_FALSE(hookplane::GetCadApplication().isEmpty());
        EXPECT_EQ(Std(CadLink().platform.CadName), row.cadName);
    }
}

TEST_F(Objects, EarlierProgIdsWinAndNameTellsTheProduct)
{
    struct Row {
        const char* name;
        const char* profile;
        int32_t cadType;
        // Both CADs run at the same time under different ProgIDs, so what is tested is the order
        // in which the lookup tries them.
        QString first, second; // two CADs registered; the first one must be found
        QString appName;
        const char* cadName;
        int32_t cadVersion;
        // The type can change during the lookup: the ZwCAD+ row starts as cadIcad and must end as
        // cadAcad. The other rows keep the type they started with.
        int32_t cadTypeAfter;
    };
    const Row rows[] = {
        {"BricsCAD's .12.0 before AutoCAD 15", "autocad", cadAcad, "BricscadApp.AcadApplication.12.0", "AutoCAD.Application.15",
         "BricsCAD", "Bricscad", 0, cadAcad},
        {"AutoCAD LT by its name", "autocad", cadAcad, "AutoCAD.Application.20", "AutoCAD.Application.20.1", "AutoCAD LT",
         "AutoCAD", 122, cadAcad},
        {"ZWCAD through the AutoCAD lookup", "autocad", cadAcad, "AutoCAD.Application.16", "AutoCAD.Application.17", "ZWCAD",
         "ZwCAD", 0, cadAcad},
        {"IntelliCAD's configured class first", "intellicad", cadIcad, "ICAD.Application", "ZWCAD.Application", "IntelliCAD",
         "IntelliCAD", 0, cadIcad},
        {"ZwCAD+ among the IntelliCAD ProgIDs switches the platform", "intellicad", cadIcad, "ZwCAD+.Application",
         "PCAD_AC_X.AcadApplication", "ZWCAD+", "ZwCAD+", 0, cadAcad},
        {"ZwCAD 2017", "intellicad", cadIcad, "ZWCAD.Application.2017", "Gcad.Application", "ZWCAD", "ZwCAD", 0, cadIcad},
        {"Ares", "intellicad", cadIcad, "PCAD_AC_X.AcadApplication", "GStarCAD.Application", "ARES", "Ares", 0, cadIcad},
        {"GstarCAD's 13 before 15", "intellicad", cadIcad, "Gcad.Application.13", "Gcad.Application.15", "GstarCAD",
         "IntelliCAD", 0, cadIcad},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The losing CAD is started first, so being registered earlier cannot explain why the
        // other one is found. Its name is neutral and matches no expected product.
        auto second = Registered(row.profile, row.second, QStringLiteral("other"));
        auto first = Registered(row.profile, row.first, row.appName);
        ResetCadLinkState();
        CadLinkStateForSetup().platform.CadType = row.cadType;
        CadLinkStateForSetup().platform.CadName = PlatformName(row.cadType);
        const CadObject app = hookplane::GetCadApplication();
        // Compares the object itself, not its name: two CADs of the same profile run here, and
        // only identity shows which was taken.
        EXPECT_EQ(app.toObject(), first->application());
        EXPECT_EQ(Std(CadLink().platform.CadName), row.cadName);
        EXPECT_EQ(CadLink().platform.CadVersion, row.cadVersion);
        EXPECT_EQ(CadLink().platform.CadType, row.cadTypeAfter);
    }
}

TEST_F(Objects, CorelByTitleAndMicroStationCreatedUnderTheGuard)
{
    StartSim(QStringLiteral("coreldraw")); // "CorelDRAW X4" window, ProgID only creatable
    CadLinkStateForSetup().platform.CadType = cadCorel;
    EXPECT_EQ(hookplane::GetCadApplication().toObject(), sim->application());
    // A CAD that had to be created leaves a mark in the registry: a value named after its ProgID,
    // holding 1.
    EXPECT_EQ(ReadRegText(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Velt\\Hookplane\\coLog"),
                          QStringLiteral("CorelDRAW.Application.14")),
              QStringLiteral("1"));

    // Corel DESIGNER's title wins.
    StartSim(QStringLiteral("corel-designer"));
    EXPECT_EQ(hookplane::GetCadApplication().toObject(), sim->application());

    // MicroStation XM runs only as a creatable class while its window exists.
    StartSim(QStringLiteral("microstation-xm"));
    CadLinkStateForSetup().platform.CadType = cadUstn8;
    EXPECT_EQ(hookplane::GetCadApplication().toObject(), sim->application());
    // The same CAD is still running and only the mode changes. With 0 the lookup comes back empty,
    // so the success just before depended on this setting.
    CadLinkStateForSetup().settings.hpGetComObjMode = 0;
    EXPECT_TRUE(hookplane::GetCadApplication().isEmpty());

    // No design file open: no application.
    CadLinkStateForSetup().settings.hpGetComObjMode = 1;
    StartSim(ProfileNamed(QStringLiteral("microstation-v8")), QString());
    EXPECT_TRUE(hookplane::GetCadApplication().isEmpty());
    // The stored interface must be empty too, not just the answer, so that no application from an
    // earlier lookup stays behind.
    EXPECT_TRUE(CadLink().connection.CadAppInterface.isEmpty());
}

TEST_F(Objects, AcquireCadObjectsAnswers)
{
    StartSim(QStringLiteral("autocad"));
    // A reference to the live state: the checks below see what each call changed. The steps build
    // on one another, so their order matters.
    CadLinkState& s = CadLinkStateForSetup();
    s.platform.CadType = cadAcad;
    s.platform.CadName = QStringLiteral("AutoCAD");
    // A probe of a previous object is logged only when it failed.
    const auto failures = [this] { return LogLines().filter(QStringLiteral(" failed: ")); };
    // Answers in this test: 2 first connection, 1 same drawing, 3 another drawing, -4 no document,
    // 0 no CAD, -1 automation not possible.
    EXPECT_EQ(hookplane::AcquireCadObjects(), 2) << "the first connection";
    EXPECT_EQ(Std(s.connection.LastDocumentName), "C:\\dwg\\plan.dwg");
    EXPECT_FALSE(s.connection.CadModelSpace.isEmpty());
    // The pick flags are raised by hand to see which refresh drops them. They survive a refresh on
    // the same drawing and are cleared once the drawing changes, as they belong to the old one.
    s.pick.ElemPickLispSent = s.pick.LispPointDefined = s.pick.RectPickLispSent = true;
    EXPECT_EQ(hookplane::AcquireCadObjects(), 1) << "the same drawing";
    EXPECT_TRUE(s.pick.ElemPickLispSent);

    ASSERT_EQ(Std(sim->RunScriptLine(QStringLiteral("document C:\\dwg\\other.dwg"))), "");
    EXPECT_EQ(hookplane::AcquireCadObjects(), 3) << "another drawing";
    EXPECT_FALSE(s.pick.ElemPickLispSent || s.pick.LispPointDefined || s.pick.RectPickLispSent);
    EXPECT_EQ(failures(), QStringList()) << "nothing failed: nothing is told";

    // plan.dwg is still open behind other.dwg, so both have to be closed to reach the state
    // without a document.
    ASSERT_EQ(Std(sim->RunScriptLine(QStringLiteral("close C:\\dwg\\other.dwg"))), "");
    ASSERT_EQ(Std(sim->RunScriptLine(QStringLiteral("close C:\\dwg\\plan.dwg"))), "");
    EXPECT_EQ(hookplane::AcquireCadObjects(), -4) << "no document";
    const QStringList failed = failures().filter(QStringLiteral(" of the previous "));
    // Must be an ASSERT: the next check reads failed[0], which is out of range if the list is
    // empty.
    ASSERT_EQ(failed.size(), 1) << Std(failures().join('\n'));
    EXPECT_TRUE(failed[0].contains(QStringLiteral("AcquireCadObjects: ActiveDocument of the previous application failed: ")))
        << Std(failed[0]);

    sim->Stop();
    EXPECT_EQ(hookplane::AcquireCadObjects(), 0);
    EXPECT_EQ(host->noCadWindows, 1);
    // Turning the dialog off silences the message but not the answer: the call still returns 0 and
    // the count stays at 1.
    s.connection.NoCadDialogEnabled = false;
    EXPECT_EQ(hookplane::AcquireCadObjects(), 0);
    EXPECT_EQ(host->noCadWindows, 1);

    // The CAD is still stopped, which gave 0 just above. Getting -1 now shows that this setting is
    // decided ahead of the search for a CAD.
    s.settings.useaxauto = false;
    EXPECT_EQ(hookplane::AcquireCadObjects(), -1);
    // Restored so that the next -1 can come only from the type cadOwn.
    s.settings.useaxauto = true;
    s.platform.CadType = cadOwn;
    EXPECT_EQ(hookplane::AcquireCadObjects(), -1);
}

// The service answers each refresh by the core's own code, through the backend's connection.
TEST_F(Objects, TheServiceAnswersTheCoresCodes)
{
    StartSim(QStringLiteral("autocad"));
    CadLinkState& s = CadLinkStateForSetup();
    s.platform.CadType = cadAcad;
    s.platform.CadName = QStringLiteral("AutoCAD");
    s.connection.NoCadDialogEnabled = false;
    struct Step {
        const char* name;
        std::function<void()> before;
        int code;
    };
    // Returns an action to run later, not a result. ASSERT_EQ needs a function returning void, and
    // when it fails it leaves only this inner lambda, so the step's own check still runs.
    const auto script = [this](const char* line) {
        return [this, line] { ASSERT_EQ(Std(sim->RunScriptLine(QLatin1String(line))), ""); };
    };
    // The steps share one simulator and one state, so each starts where the previous one ended;
    // reordering them changes the expected codes.
    const Step steps[] = {
        {"the first connection", [] {}, 2},
        {"the same drawing", [] {}, 1},
        {"another drawing", script("document C:\\dwg\\other.dwg"), 3},
        {"no document",
         [&] {
             script("close C:\\dwg\\other.dwg")();
             script("close C:\\dwg\\plan.dwg")();
         },
         -4},
        {"the CAD ended", [this] { sim->Stop(); }, 0},
        {"no automation", [&s] { s.settings.useaxauto = false; }, -1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.before();
        // The leading :: picks the global function, the service, and not the hookplane one that
        // the previous test calls.
        EXPECT_EQ(::AcquireCadObjects(), step.code);
    }
}

// After the CAD ended, each connection finds no CAD: one command of the person tells it once however
// often it connects, a scope inside it changes nothing, and the next command tells it again; outside a
// command each connection tells it.
TEST_F(Objects, NoCadRunsIsToldOnceACommand)
{
    StartSim(QStringLiteral("autocad"));
    CadLinkState& s = CadLinkStateForSetup();
    s.platform.CadType = cadAcad;
    s.platform.CadName = QStringLiteral("AutoCAD");
    ASSERT_EQ(hookplane::AcquireCadObjects(), 2);
    sim->Stop();
    const auto connections = [](int n) {
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(hookplane::AcquireCadObjects(), 0);
    };
    // Five connections per command, 2 + 2 + 1, must add a single window, so the count equals the
    // command's number.
    for (int command = 1; command <= 2; ++command) {
        const CadCommandScope one;
        connections(2);
        {
            const CadCommandScope inner;
            connections(2);
        }
        // This connection comes after the inner scope has closed. If that scope's end counted as
        // the end of the command, a second window would appear here.
        connections(1);
        EXPECT_EQ(host->noCadWindows, command);
    }
    connections(2);
    // Two windows from the two commands plus one for each of the two connections outside a scope:
    // 2 + 2 = 4.
    EXPECT_EQ(host->noCadWindows, 4);
}

TEST_F(Objects, ActivateCadWindowPerFamily)
{
    struct Row {
        const char* profile;
        int32_t cadType;
        bool hidden;
        const char* windowClass;
    };
    const Row rows[] = {
        {"microstation-v7", cadUstn7, true, "MstnTop"},
        {"microstation-v8", cadUstn8, false, "MstnTop"},
        {"autocad", cadAcad, false, "AfxMDIFrame140u"},
        {"intellicad", cadIcad, false, "IntelliCADApplicationWindow"},
        {"turbocad", cadTurbo, false, "TurboCAD_MainFrame"},
        {"designcad", cadDesign, false, "DesignCAD3DMAX16"},
        {"designcad-express", cadDesign, true, "DesignCADExpress16"},
        {"coreldraw", cadCorel, false, "CorelDRAW 14.0"},
    };
    // Our own window's caption names the CAD: the search must not find it.
    QMainWindow own;
    own.setWindowTitle(QStringLiteral("Sheetsmith dla TurboCAD Corel AutoCAD"));
    own.show();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.profile);
        cadsim::Profile p = ProfileNamed(QString::fromLatin1(row.profile));
        // Visibility is set in the profile before the start, because it decides which of the two
        // sequences below is expected.
        p.windows[0].visible = !row.hidden;
        StartSim(p);
        ResetCadLinkState();
        CadLinkStateForSetup().platform.CadType = row.cadType;
        // Both DesignCAD profiles share the type cadDesign, so the version 411 is what sets the
        // Express row apart.
        CadLinkStateForSetup().platform.CadVersion = QString::fromLatin1(row.profile) == QLatin1String("designcad-express") ? 411 : 0;
        CadLinkStateForSetup().platform.CadName = PlatformName(row.cadType);
        // Drops what starting the CAD wrote, so that the entries compared below come from
        // ActivateCadWindow.
        sim->journal().Clear();
        ActivateCadWindow();
        const QString cls = QString::fromLatin1(row.windowClass);
        // A hidden window is shown, sent message 0x0400 and then brought to the foreground. A
        // visible one is raised and brought to the foreground. For microstation-v7 the first entry
        // is "window MstnTop show".
        const QStringList expected = row.hidden ? QStringList{"window " + cls + " show", "window " + cls + " message 0x0400 0 0",
                                                              "window " + cls + " foreground"}
                                                : QStringList{"window " + cls + " raise", "window " + cls + " foreground"};
        const QStringList journal = Journal();
        EXPECT_TRUE(MissingInOrder(journal, expected).isEmpty()) << Std(journal.join('\n'));
        // The ordered comparison reports expected entries that are missing, so an unwanted message
        // to a visible window needs its own check.
        if (!row.hidden) {
            EXPECT_FALSE(journal.join('\n').contains(QStringLiteral("message 0x0400")));
        }
        EXPECT_EQ(Std(own.windowTitle()), "Sheetsmith dla TurboCAD Corel AutoCAD");
    }
}

TEST_F(Objects, ShutdownTwice)
{
    StartSim(QStringLiteral("autocad"));
    CadLinkStateForSetup().platform.CadType = cadAcad;
    ASSERT_EQ(ConnectCad(), 1);
    // Being connected first gives the checks after the shutdown their meaning: the objects are
    // empty because they were released, not because they were never set.
    ASSERT_TRUE(CadLink().connection.CadConnected);
    ShutdownCadLink();
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    EXPECT_TRUE(CadLink().connection.CadApplication.isEmpty());
    EXPECT_TRUE(CadLink().connection.CadDocument.isEmpty());
    EXPECT_TRUE(CadLink().connection.CadAppInterface.isEmpty());
    // The second call finds the objects already released and the link closed. It must get through
    // without throwing and leave the link closed.
    EXPECT_NO_THROW(ShutdownCadLink());
    EXPECT_FALSE(CadLink().connection.LinkOpen);
}

} // namespace
