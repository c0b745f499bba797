// The first initialisation against the simulated CAD of every family, by automation and by DDE: what
// InitCad settles, what it logs and what the CAD saw.
#include "cadlink/tests/LinkTestSupport.h"
#include "cadlink/CadLinkStateSetup.h"

#include "core/VtWindowsTools.h"
#include "platform/automation/Dispatch.h"

using namespace linktest;

namespace {

// One escape character as a string. It is the command prefix expected of ZwCAD+ and of ZwCAD 2017,
// 2020 and 2023, where the older ZwCAD rows expect the four literal characters ^C^C.
const QString ESC = QString(QChar(27));

// Rows fill this by position, so a new field belongs at the end, or the later values of existing
// rows shift. The fields with defaults hold the common outcome, and a row that changes a late one
// must spell out those before it: "", true, false, true, 1, 0, true, false sets DesignCad2DPoints
// to true and DesignCadMacrosEnabled to false.
struct Expect {
    int32_t CadType;
    int32_t CadVersion;
    const char* CadName;
    QString CommandPrefix;
    const char* VbaProject; // file name, "" for none
    bool Vba;               // hpUseVbaMacro and hpPreferVbaMacro
    bool IcadUseSendCommand = false;
    bool IcadPointObjects = true;
    int32_t ModelSpaceIndexBase = 1;
    // Stays 0 in the rows that end up on automation. The two rows that end on DDE expect 1 for
    // AutoCAD LT and 12 for the full AutoCAD.
    int32_t DdeServiceIndex = 0;
    bool DesignCad2DPoints = false;
    bool DesignCadMacrosEnabled = true;
};

// One case of a table, also filled by position. Run skips an empty function and an empty list
// demands nothing, so a row states just what sets it apart.
struct Row {
    const char* name;
    const char* profile;
    int32_t cadType;
    // Changes the profile before the simulator is built from it; a change to the version, folder
    // or date has to be made here and not in the next function.
    std::function<void(cadsim::Profile&)> editProfile;
    // Runs once the simulator has started and before InitCad, so it may use t.sim. The stores were
    // emptied earlier in the same run, so what it writes is what InitCad finds.
    std::function<void(LinkTest&)> before; // registry values, projects, requests, answers
    Expect expect;
    // Matched by line end because the lines keep their time stamps in front. Other lines may stand
    // between the expected ones.
    QStringList log = {};     // line ends, in order
    QStringList journal = {}; // parts of journal lines, in order
};

// The assertion is fatal to this helper alone: on a failed write it returns, and the row still
// goes on to InitCad with the failure recorded.
void Write(os::RegRoot root, const char* key, const char* name, const char* value)
{
    ASSERT_TRUE(WriteRegText(root, QString::fromLatin1(key), QString::fromLatin1(name), QString::fromLatin1(value)));
}

// Runs a whole table inside one test by rebuilding the link between rows. The rows cast their
// LinkTest argument to this class, which holds because Run passes itself.
class InitCadRows : public LinkTest {
public:
    // Plays one row from empty stores to a closed link. The checks are EXPECTs, so one wrong field
    // does not hide the others and the clean-up at the end is still reached for the next row.
    void Run(const Row& row)
    {
        SCOPED_TRACE(row.name);
        // Removes the registry values and support files of the row before. Without it, a project
        // left by one row would be found by the next, and a row such as ZwCAD 2012 without its
        // project would test nothing.
        ClearStores();
        cadsim::Profile profile = ProfileNamed(QString::fromLatin1(row.profile));
        if (row.editProfile)
            row.editProfile(profile);
        StartSim(profile);
        if (row.before)
            row.before(*this);
        // Set after the row's own preparation, so that function cannot choose another platform. A
        // code given here also keeps InitCad from going through platform detection.
        CadLinkStateForSetup().platform.CadType = row.cadType;
        const int r = InitCad();
        // A reference to the live state, not a copy: the comparisons must come before TearDown,
        // which resets it.
        const CadLinkState& s = CadLink();
        const Expect& e = row.expect;
        EXPECT_EQ(r, 1);
        EXPECT_TRUE(s.connection.CadConnected);
        EXPECT_EQ(s.platform.CadType, e.CadType);
        EXPECT_EQ(s.platform.CadVersion, e.CadVersion);
        EXPECT_EQ(Std(s.platform.CadName), e.CadName);
        EXPECT_EQ(Std(s.facts.CommandPrefix), Std(e.CommandPrefix));
        // The full path lies in a temporary tree that differs between runs, so the file name alone
        // is compared. An empty path gives an empty name and so matches "".
        EXPECT_EQ(Std(QFileInfo(s.facts.VbaProjectFile).fileName()), e.VbaProject);
        EXPECT_EQ(s.settings.hpUseVbaMacro, e.Vba);
        EXPECT_EQ(s.settings.hpPreferVbaMacro, e.Vba);
        EXPECT_EQ(s.facts.IcadUseSendCommand, e.IcadUseSendCommand);
        EXPECT_EQ(s.facts.IcadPointObjects, e.IcadPointObjects);
        EXPECT_EQ(s.facts.ModelSpaceIndexBase, e.ModelSpaceIndexBase);
        EXPECT_EQ(s.connection.DdeServiceIndex, e.DdeServiceIndex);
        EXPECT_EQ(s.facts.DesignCad2DPoints, e.DesignCad2DPoints);
        EXPECT_EQ(s.facts.DesignCadMacrosEnabled, e.DesignCadMacrosEnabled);
        const QStringList log = LogLines();
        const QString missingLog = MissingInOrder(log, row.log);
        EXPECT_TRUE(missingLog.isEmpty()) << "log line missing: " << Std(missingLog) << "\n" << Std(log.join('\n'));
        // Taken before DisconnectCad, so the unload commands some rows expect must come from
        // InitCad itself. Journal first processes pending events, which lets commands sent without
        // waiting reach the list.
        const QStringList journal = Journal();
        const QString missing = MissingInOrder(journal, row.journal, false);
        EXPECT_TRUE(missing.isEmpty()) << "journal line missing: " << Std(missing) << "\n" << Std(journal.join('\n'));
        // Closes the link while the backend and the simulator still exist; TearDown drops both.
        DisconnectCad();
        TearDown();
        // Pairs the explicit TearDown, so the one googletest calls after the last row again finds
        // a fixture that was set up. The host, the scripted dialogs and the folders are members
        // and live on, so their counters and records run across rows.
        SetUp();
        ClearLog();
    }
};

// Builds the log expected of a successful start: two opening lines, the row's own, then the
// success line. With "AutoCAD", 12 and one middle text the list has four entries, the second
// ending in "AutoCAD 12". An empty middle still demands the opening and the success.
QStringList Logged(const char* name, int type, std::initializer_list<const char*> middle)
{
    QStringList lines{QStringLiteral("Inicjalizacja Hookplane"),
                      QStringLiteral("Początkowe podłączanie do %1 %2").arg(QLatin1String(name)).arg(type)};
    // The middle texts hold Polish letters and must be decoded as UTF-8; the CAD name is plain
    // ASCII, so Latin-1 is enough for it.
    for (const char* m : middle)
        lines << QString::fromUtf8(m);
    lines << QStringLiteral("Początkowe podłączanie CAD zakończono sukcesem");
    return lines;
}

// The flag lives in the link state, which is reset between rows, so a row that wants the check
// asks for it again.
void RequestCheck(LinkTest&)
{
    CadLinkStateForSetup().facts.VbaCheckRequested = true;
}

TEST_F(InitCadRows, AutoCadFamily)
{
    const Row rows[] = {
        {"AutoCAD 2018, the check passes", "autocad", cadAcad, {},
         [](LinkTest& t) {
             t.dialogs.Queue(ui::mrNo); // a box would take this answer and fail the row
             static_cast<InitCadRows&>(t).Project(QStringLiteral("Hookplane_1_2.dvb"));
             RequestCheck(t);
         },
         {cadAcad, 0, "AutoCAD", "", "Hookplane_1_2.dvb", true},
         Logged("AutoCAD", 12, {"Włączony tryb Auto", "Podłączanie do AutoCAD 12", "OLE włączone"}),
         {"Application.Name get() -> \"AutoCAD\"", "Application.Path get()", "Application.version get()",
          "command \"_-VBARUN \\\"", "macro ThisDrawing.VbaCheck",
          "file Hookplane_chk.tmp", "command \"_VBAUNLOAD \\\""}},
        {"AutoCAD 2018, the check answers garbage: it ran", "autocad", cadAcad, {},
         [](LinkTest& t) {
             t.dialogs.Queue(ui::mrNo);
             static_cast<InitCadRows&>(t).Project(QStringLiteral("Hookplane_1_2.dvb"));
             // Makes the simulated macro answer with unusable text. The row still expects both
             // macro settings on: that the macro ran counts, not what it wrote.
             t.sim->RunScriptLine(QStringLiteral("garbage VbaCheck"));
             RequestCheck(t);
         },
         {cadAcad, 0, "AutoCAD", "", "Hookplane_1_2.dvb", true},
         Logged("AutoCAD", 12, {"Włączony tryb Auto", "Podłączanie do AutoCAD 12", "OLE włączone"}),
         {"macro ThisDrawing.VbaCheck", "file Hookplane_chk.tmp", "command \"_VBAUNLOAD \\\""}},
        {"AutoCAD LT by its Name", "autocad-lt", cadAcad, {},
         [](LinkTest& t) { static_cast<InitCadRows&>(t).Project(QStringLiteral("Hookplane_1_2.dvb")); },
         {cadAcad, 122, "AutoCAD", "", "Hookplane_1_2.dvb", true},
         Logged("AutoCAD", 12, {"OLE włączone"}),
         {"Application.Name get() -> \"AutoCAD LT\""}},
        {"AutoCAD LT by a failed check", "autocad-lt", cadAcad, {},
         [](LinkTest& t) {
             // The same profile as the row above, which ends with version 122 from the Name alone.
             // Here the blocked check gives 121 and turns the macro settings off, while the
             // project file stays recorded.
             static_cast<InitCadRows&>(t).Project(QStringLiteral("Hookplane_1_2.dvb"));
             RequestCheck(t);
         },
         {cadAcad, 121, "AutoCAD", "", "Hookplane_1_2.dvb", false},
         Logged("AutoCAD", 12, {"OLE włączone"}),
         {"macro ThisDrawing.VbaCheck blocked", "command \"_VBAUNLOAD", "Application.FullName get()"}},
        {"AutoCAD LT over DDE: its service, the prefix kept", "autocad-lt", cadAcad, {},
         [](LinkTest&) { Write(HKEY_CURRENT_USER, "SOFTWARE\\Velt\\Hookplane\\ACAD", "useaxauto", "0"); },
         {cadAcad, 122, "AutoCAD", QStringLiteral("(command)\r"), "", false, false, true, 1, 1},
         Logged("AutoCAD", 12, {"Podłączanie do AutoCAD 12", "DDE włączone"})},
        {"A full AutoCAD under VAULT whose check fails: the Yes/No box", "autocad", cadAcad,
         [](cadsim::Profile& p) {
             // The folder name matters as much as the failing macros: with VAULT in the path this
             // failure is put to the user as a Yes/No question.
             p.installFolder = QStringLiteral("Autodesk/VAULT/AutoCAD 2018");
             p.vba = cadsim::Profile::Vba::Failing;
         },
         [](LinkTest& t) {
             static_cast<InitCadRows&>(t).Project(QStringLiteral("Hookplane_1_2.dvb"));
             RequestCheck(t);
             t.dialogs.Queue(ui::mrYes);
         },
         {cadAcad, 0, "AutoCAD", "", "Hookplane_1_2.dvb", false},
         Logged("AutoCAD", 12, {}),
         {"macro ThisDrawing.VbaCheck blocked", "Application.FullName get() -> \""}},
        {"An older AutoCAD whose check fails: the OK box", "autocad", cadAcad,
         [](cadsim::Profile& p) {
             // Version 16.2 also changes the command prefix to "(command)" and a carriage return,
             // where the 2018 rows expect none. The journal shows that return as a backslash and
             // an r, hence the doubled backslash in the expected text.
             p.version = QStringLiteral("16.2s (LMS Tech)");
             p.vba = cadsim::Profile::Vba::Failing;
         },
         [](LinkTest& t) {
             static_cast<InitCadRows&>(t).Project(QStringLiteral("Hookplane_1_2.dvb"));
             RequestCheck(t);
         },
         {cadAcad, 0, "AutoCAD", QStringLiteral("(command)\r"), "Hookplane_1_2.dvb", false},
         Logged("AutoCAD", 12, {}),
         {"command \"(command)\\r_-VBARUN"}},
        {"BricsCAD V12: its project loaded, then the check", "bricscad", cadAcad, {},
         [](LinkTest& t) {
             // Both projects are laid out on purpose: the row passes only if the BricsCAD one is
             // chosen over the general one.
             static_cast<InitCadRows&>(t).Project(QStringLiteral("Hookplane_1_2.dvb"));
             static_cast<InitCadRows&>(t).Project(QStringLiteral("Hookplane_1_Brics12_2.dvb"));
             RequestCheck(t);
         },
         {cadAcad, 0, "Bricscad", QStringLiteral("(command)\r"), "Hookplane_1_Brics12_2.dvb", true},
         Logged("AutoCAD", 12, {"OLE włączone"}),
         {"GetVariable call(\"CMDACTIVE\") -> 0", "command \"(command)\\r_-VBALOAD \\\"",
          "command \"(command)\\r_-VBARUN VbaCheck\\r\"", "macro VbaCheck", "file Hookplane_chk.tmp"}},
        {"The route switch: automation finds none, DDE does, and the check runs with the project", "autocad",
         cadAcad,
         [](cadsim::Profile& p) {
             // With nothing running and nothing creatable, automation can neither find nor start
             // the CAD, which leaves DDE as the way in.
             p.running.clear();
             p.creatable.clear();
         },
         [](LinkTest& t) {
             static_cast<InitCadRows&>(t).Project(QStringLiteral("Hookplane_1_2.dvb"));
             RequestCheck(t);
         },
         {cadAcad, 0, "AutoCAD", "", "Hookplane_1_2.dvb", true, false, true, 1, 12},
         Logged("AutoCAD", 12,
                {"OLE włączone", "Podłączenie do OLE nie powiodło się", "DDE włączone"}),
         {"dde AutoCAD.R22.DDE|SYSTEM \"_-VBARUN \\\"", "macro ThisDrawing.VbaCheck", "file Hookplane_chk.tmp",
          "dde AutoCAD.R22.DDE|SYSTEM \"_VBAUNLOAD"}},
    };
    // Copied by value because the rows are const and one field is changed. The change also
    // overrides the two DDE rows, which write true for that field just to reach DdeServiceIndex
    // behind it.
    for (Row row : rows) {
        row.expect.IcadPointObjects = false; // the AutoCAD family passes points as arrays
        Run(row);
    }
}

TEST_F(InitCadRows, BoxesOfAFailedCheck)
{
    // The VAULT row again, read for its box and the support page.
    cadsim::Profile p = ProfileNamed(QStringLiteral("autocad"));
    p.installFolder = QStringLiteral("Autodesk/VAULT/AutoCAD 2018");
    p.vba = cadsim::Profile::Vba::Failing;
    StartSim(p);
    Project(QStringLiteral("Hookplane_1_2.dvb"));
    CadLinkStateForSetup().facts.VbaCheckRequested = true;
    // The Yes is what leads to the support page; the host records the program it is asked to run
    // instead of starting it.
    dialogs.Queue(ui::mrYes);
    CadLinkStateForSetup().platform.CadType = cadAcad;
    // Fatal, like the size check after it, because the next lines index into the list of shown
    // boxes.
    ASSERT_EQ(InitCad(), 1);
    ASSERT_EQ(dialogs.ShownDialogs().size(), 1);
    EXPECT_EQ(dialogs.ShownDialogs()[0].buttons, unsigned(ui::mbYes | ui::mbNo));
    EXPECT_TRUE(dialogs.ShownDialogs()[0].text.contains(QStringLiteral("moduł Microsoft VBA")));
    EXPECT_EQ(host->programs, QStringList{QStringLiteral("https://www.velt.pl/support/autocad2010vba")});
    DisconnectCad();

    // An older AutoCAD: one OK box, nothing opened.
    TearDown();
    // Boxes and started programs are not cleared by this restart. The second half therefore
    // expects two boxes in total, reads the one at index 1, and still finds one started program.
    // The project file stays in place too.
    SetUp();
    p = ProfileNamed(QStringLiteral("autocad"));
    p.version = QStringLiteral("16.2s (LMS Tech)");
    p.vba = cadsim::Profile::Vba::Failing;
    StartSim(p);
    CadLinkStateForSetup().facts.VbaCheckRequested = true;
    CadLinkStateForSetup().platform.CadType = cadAcad;
    ASSERT_EQ(InitCad(), 1);
    ASSERT_EQ(dialogs.ShownDialogs().size(), 2);
    EXPECT_EQ(dialogs.ShownDialogs()[1].buttons, unsigned(ui::mbOK));
    EXPECT_TRUE(dialogs.ShownDialogs()[1].text.contains(QStringLiteral("programu zabezpieczającego")));
    EXPECT_EQ(host->programs.size(), 1) << "nothing opened this time";
    DisconnectCad();
}

TEST_F(InitCadRows, IntelliCadFamily)
{
    // The returned function keeps just the pointer, which is sound for the string literals passed
    // here but would not be for a temporary's text.
    auto version = [](const char* v) { return [v](cadsim::Profile& p) { p.version = QString::fromLatin1(v); }; };
    auto zwcad = [](int32_t code, const char* prefix, bool dxf = true) {
        return Expect{cadIcad, code, "ZwCAD", QString::fromLatin1(prefix), "", false, false, false};
        (void)dxf;
    };
    // The one ZwCAD row that expects model space to be counted from 0; the others keep the default
    // of 1.
    Expect zw2009 = zwcad(214, "^C^C");
    zw2009.ModelSpaceIndexBase = 0;
    // Version 215 appears in two rows. With the .zvb file present, the project is named and macros
    // are on; without it, the plain expectation has no project and macros off.
    Expect zw2012 = zwcad(215, "^C^C");
    zw2012.VbaProject = "Hookplane_1_5.zvb";
    zw2012.Vba = true;
    // Asked for as cadIcad but settled as cadAcad: a version beginning with "18." moves the
    // program to the AutoCAD family, under its own name and with the escape prefix.
    Expect zwPlus = zwcad(0, "");
    zwPlus.CadType = cadAcad;
    zwPlus.CadName = "ZwCAD+";
    zwPlus.CommandPrefix = ESC;
    Expect zw2017 = zwcad(216, ""), zw2020 = zwcad(217, ""), zw2023 = zwcad(218, "");
    zw2017.CommandPrefix = zw2020.CommandPrefix = zw2023.CommandPrefix = ESC;
    auto zvb = [](LinkTest& t) { static_cast<InitCadRows&>(t).Project(QStringLiteral("Hookplane_1_5.zvb")); };
    // Captures by value because the function outlives this call. The two dates used stand on
    // either side of 1 March 2016: 2 March expects IcadUseSendCommand true, 29 February false. The
    // day itself is not covered.
    auto dated = [](int y, int m, int d) {
        return [=](cadsim::Profile& p) { p.executableDate = QDate(y, m, d); };
    };
    const Row rows[] = {
        {"ZwCAD 2007", "zwcad", cadIcad, version("2007.10.01"), {}, zwcad(212, "^C^C")},
        {"ZwCAD 2008", "zwcad", cadIcad, version("2008.05.2"), {}, zwcad(213, "^C^C")},
        {"ZwCAD 2009", "zwcad", cadIcad, version("2009.11.3"), {}, zw2009},
        {"ZwCAD 2012 with its project", "zwcad", cadIcad, {}, zvb, zw2012, {},
         {"Application.LoadZvb call(\"", "Application.UnloadZvb call(\""}},
        {"ZwCAD 2012 without its project", "zwcad", cadIcad, {}, {}, zwcad(215, "^C^C")},
        {"ZwCAD whose version starts with 18.", "zwcad", cadIcad, version("18.0.1"), {}, zwPlus},
        {"ZwCAD 2017", "zwcad", cadIcad, version("2017.1"), {}, zw2017},
        {"ZwCAD 2020", "zwcad", cadIcad, version("2020"), {}, zw2020},
        {"ZwCAD 2023", "zwcad", cadIcad, version("2023"), {}, zw2023},
        {"IntelliCAD built after 1 March 2016", "intellicad", cadIcad, dated(2016, 3, 2), {},
         {cadIcad, 0, "IntelliCAD", "^C^C", "", false, true, true}},
        {"IntelliCAD built before 1 March 2016", "intellicad", cadIcad, dated(2016, 2, 29), {},
         {cadIcad, 0, "IntelliCAD", "^C^C", "", false, false, true},
         Logged("IntelliCAD", 21, {"OLE włączone"}),
         {"Application.FullName get()", "Application.Version get() -> \"8.4.1\"", "Library.CreatePoint call(0.0, 0.0, 0.0)",
          "Utility[plan.dwg].PolarPoint call("}},
        {"progeCAD 2013 with its project", "progecad", cadIcad, {},
         [](LinkTest& t) { static_cast<InitCadRows&>(t).Project(QStringLiteral("Hookplane_1_proge2013_2.vbi")); },
         {cadIcad, 233, "progeCAD", "^C^C", "Hookplane_1_proge2013_2.vbi", true, false, true}},
        {"GstarCAD 2012 without its project", "gstarcad", cadIcad, {}, {},
         {cadIcad, 223, "GstarCAD", "^C^C", "", false, false, true}},
        {"INTERsoft IntelliCAD 10", "intersoft", cadIcad, {}, {}, {cadIcad, 260, "IntelliCAD", "^C^C", "", false, true, true}},
        {"Carlson IntelliCAD 2021", "carlson", cadIcad, {}, {}, {cadIcad, 262, "IntelliCAD", "^C^C", "", false, true, true}},
        {"nanoCAD under its own class name", "nanocad", cadIcad, {},
         [](LinkTest&) {
             Write(HKEY_CURRENT_USER, "SOFTWARE\\Velt\\Hookplane\\ICAD", "hpIcadClassString", "nanoCAD.Application");
         },
         {cadIcad, 250, "IntelliCAD", "^C^C", "", false, false, false}},
        {"ARES, whose program file is not there", "ares", cadIcad, {}, {},
         {cadIcad, 0, "Ares", "", "", false, true, false}, {},
         {"Application.FullName get()", "Application.Name get() -> \"ARES Commander 2016\"", "Application.version get()"}},
    };
    for (const Row& row : rows)
        Run(row);
}

TEST_F(InitCadRows, OtherFamilies)
{
    // The CorelDRAW row has to stay last, since the check after the loop reads a registry value
    // that the next row's ClearStores would remove.
    const Row rows[] = {
        {"MicroStation V8 found by automation", "microstation-v8", cadUstn8, {},
         [](LinkTest& t) { static_cast<InitCadRows&>(t).Project(QStringLiteral("Hookplane_1_2.mvba")); },
         {cadUstn8, 0, "MicroStation", QStringLiteral("(command)\r"), "Hookplane_1_2.mvba", true},
         Logged("MicroStation", 2, {"Próbuję ole dla Ustn v8", "Podłączanie do MicroStation 2", "OLE włączone"}),
         {"Application.HasActiveDesignFile get() -> True", "Application.Version get() -> \"08.11.09.357\""}},
        {"MicroStation V10: no BASIC project", "microstation-v10", cadUstn8, {},
         [](LinkTest& t) { static_cast<InitCadRows&>(t).Project(QStringLiteral("Hookplane_1_2.mvba")); },
         {cadUstn8, 0, "MicroStation", QStringLiteral("(command)\r"), "", false}},
        {"MicroStation J: DDE answers, then the object is created", "microstation-v7", cadUstn7, {}, {},
         {cadUstn7, 0, "MicroStation", QStringLiteral("(command)\r"), "", true},
         Logged("MicroStation", 1,
                {"Próbuję OLE dla Ustn v7", "Próbuję DDE dla ustn", "DDE włączone", "DDE powiodło się, sprawdzam wersję ustn",
                 "Próbuję jeszcze raz OLE z użyciem CreateOleObject dla ustn v7", "OLE włączone"}),
         {"Application.MbeDgnInfo get()", "MbeDgnInfo.dgnFileName get() -> \"C:\\\\dwg\\\\plan.dwg\""}},
        {"TurboCAD", "turbocad", cadTurbo, {}, {}, {cadTurbo, 0, "TurboCAD", QStringLiteral("(command)\r"), "", true},
         Logged("TurboCAD", 31, {"OLE włączone"}), {"Application.ActiveDrawing get()", "Drawing[plan.dwg].ActiveView get()"}},
        {"DesignCAD 19: the Express attempt first, macros off", "designcad", cadDesign, {}, {},
         {cadDesign, 0, "DesignCAD", QStringLiteral("(command)\r"), "", true, false, true, 1, 0, false, false},
         Logged("DesignCAD", 41, {"Podłączenie do OLE nie powiodło się", "OLE włączone"}),
         {"Document[plan.dwg].DrawingBoundingBox call(&", "Application.ProgramVersion get() -> \"19\""}},
        {"DesignCAD Express 17: two-dimensional points, macros off", "designcad-express", cadDesign, {}, {},
         {cadDesign, 411, "DesignCAD", QStringLiteral("(command)\r"), "", true, false, true, 1, 0, true, false}},
        {"DesignCAD Express 17 with its macros kept", "designcad-express", cadDesign, {},
         [](LinkTest&) { CadLinkStateForSetup().settings.hpDcadEx17DisableMacros = false; },
         {cadDesign, 411, "DesignCAD", QStringLiteral("(command)\r"), "", true, false, true, 1, 0, true, true}},
        {"CorelDRAW X4 by its title, created under the guard", "coreldraw", cadCorel, {}, {},
         {cadCorel, 0, "Corel DRAW", QStringLiteral("(command)\r"), "", true}},
    };
    for (const Row& row : rows)
        Run(row);
    // Run empties the stores at its start and not at its end, so what the last row wrote is still
    // readable here.
    EXPECT_EQ(ReadRegText(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Velt\\Hookplane\\coLog"),
                          QStringLiteral("CorelDRAW.Application.14")),
              QStringLiteral("1"));
}

TEST_F(InitCadRows, FailedDetectionLeavesNoCadAndDetectionEnded)
{
    // Lets the missing-CAD window be shown, so the host can count it. The host has no detect
    // function yet and so answers that detection failed.
    CadLinkStateForSetup().connection.NoCadDialogEnabled = true;
    EXPECT_EQ(InitCad(), 0);
    EXPECT_EQ(host->detections, 1);
    EXPECT_EQ(host->noCadWindows, 1);
    EXPECT_FALSE(CadLink().connection.DetectionRunning);
    EXPECT_EQ(CadLink().platform.CadType, cadNone);
    EXPECT_EQ(Std(CadLink().platform.CadName), "CAD");
    EXPECT_TRUE(MissingInOrder(LogLines(), {QStringLiteral("Rozpoczynam wykrywanie CADa"), QStringLiteral("Nie rozpoznano CADa")})
                    .isEmpty());

    // A detection that settles the platform: automatic settings off for the run.
    StartSim(QStringLiteral("turbocad"));
    // Called from within InitCad, which is the one moment when DetectionRunning can be seen as
    // true. It sets the platform itself, as a real detection would, and the simulator started
    // above is then there to connect to.
    host->detect = [] {
        EXPECT_TRUE(CadLink().connection.DetectionRunning);
        CadLinkStateForSetup().platform.CadType = cadTurbo;
        return true;
    };
    EXPECT_EQ(InitCad(), 1);
    EXPECT_FALSE(CadLink().connection.DetectionRunning);
    EXPECT_FALSE(CadLink().settings.hpUseAutoSettings);
    DisconnectCad();

    // Without automatic detection the choice window; cancelled, nothing more.
    CadLinkStateForSetup().platform.CadType = cadNone;
    // The platform was put back to cadNone just above; with a code still set, InitCad would have
    // no reason to ask. The host's choice window answers false, which stands for a cancel.
    CadLinkStateForSetup().settings.hpAutoDetectPlatform = false;
    EXPECT_EQ(InitCad(), 0);
    EXPECT_EQ(host->choices, 1);
}

// A CAD code given and no CAD running: each route of the set-up fails, the user hears it once, and the
// log says that the start-up failed.
TEST_F(InitCadRows, NoRunningCadIsToldOnceAndTheStartUpLoggedAsFailed)
{
    // No simulator is started in this test, so neither automation nor DDE has anything to reach.
    for (const int32_t type : {cadAcad, cadDesign, cadTurbo}) {
        SCOPED_TRACE(type);
        ClearStores();
        ClearLog();
        // The host lives through the whole loop, so the count is compared with its value before
        // this pass.
        const int before = host->noCadWindows;
        CadLinkStateForSetup().platform.CadType = type;
        CadLinkStateForSetup().connection.NoCadDialogEnabled = true;
        InitCad();
        EXPECT_FALSE(CadLink().connection.CadConnected);
        EXPECT_EQ(host->noCadWindows, before + 1);
        EXPECT_TRUE(LogLines().filter(QStringLiteral("zakończono sukcesem")).isEmpty()) << Std(LogLines().join(u'\n'));
        EXPECT_TRUE(MissingInOrder(LogLines(), {QStringLiteral("Początkowe podłączanie CAD zakończono niepowodzeniem")}).isEmpty());
        DisconnectCad();
        // There is no TearDown between passes; without this reset the state left by one CAD code
        // would carry into the next.
        ResetCadLinkState();
    }
}

TEST_F(InitCadRows, AutomationErrorsInTheAutoCadSetUpFailTheInitialisation)
{
    cadsim::Profile p = ProfileNamed(QStringLiteral("autocad"));
    // Reading the version raises an automation error although the CAD is running. Unlike a CAD
    // that is merely absent, this must end InitCad with 0, the link closed and the platform back
    // at cadNone.
    p.raisingMembers.insert(QStringLiteral("Application.version"), int32_t(automation::E_FAIL));
    StartSim(p);
    CadLinkStateForSetup().platform.CadType = cadAcad;
    EXPECT_EQ(InitCad(), 0);
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    EXPECT_EQ(CadLink().platform.CadType, cadNone);
    // Matched as part of a line, so the log may add details after this text.
    EXPECT_TRUE(MissingInOrder(LogLines(), {QStringLiteral("CAD operation InitCad failed")}, false).isEmpty());
}

TEST_F(InitCadRows, ServerSuppliedApplicationThatDoesNotAnswerIsNoConnection)
{
    // A CAD is running on purpose: with an empty handed-over object the link must not fall back to
    // it.
    StartSim(QStringLiteral("autocad"));
    CadLinkStateForSetup().platform.CadType = cadAcad;
    CadLinkStateForSetup().connection.ServerSuppliedApp = true;
    CadLinkStateForSetup().connection.ServerCadApplication = {}; // the handed-over object has gone
    // ConnectCad answers 1 both here and in the successful half, so the result does not tell
    // whether a CAD was reached; CadConnected and LinkOpen do.
    EXPECT_EQ(ConnectCad(), 1);
    EXPECT_FALSE(CadLink().connection.CadConnected);
    EXPECT_FALSE(CadLink().connection.LinkOpen);

    CadLinkStateForSetup().connection.ServerCadApplication = Variant(sim->application());
    EXPECT_EQ(ConnectCad(), 1);
    EXPECT_TRUE(CadLink().connection.CadConnected);
    EXPECT_TRUE(CadLink().connection.LinkOpen);
    DisconnectCad();
}

TEST_F(InitCadRows, ServerSuppliedApplicationConnectsWhileAutomationIsOff)
{
    StartSim(QStringLiteral("autocad"));
    CadLinkStateForSetup().platform.CadType = cadAcad;
    // Automation is switched off in the settings, yet a handed-over application can be driven no
    // other way, so connecting is expected to switch it on again.
    CadLinkStateForSetup().settings.useaxauto = false;
    CadLinkStateForSetup().connection.ServerSuppliedApp = true;
    CadLinkStateForSetup().connection.ServerCadApplication = Variant(sim->application());
    EXPECT_EQ(ConnectCad(), 1);
    EXPECT_TRUE(CadLink().settings.useaxauto);
    EXPECT_TRUE(CadLink().connection.CadConnected);
    EXPECT_TRUE(CadLink().connection.LinkOpen);
    EXPECT_FALSE(CadLink().connection.CadDocument.isEmpty());
    DisconnectCad();
}

} // namespace
