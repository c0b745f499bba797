// The simulator in process: registrations by profile, the families' object models, faults on the
// virtual clock, input, macro files and the journal.
#include "cadsim/Simulator.h"
#include "cadsim/tests/SimTestSupport.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/RunningObjectTable.h"
#include "platform/automation/Transport.h"
#include "platform/dde/Dde.h"
#include "platform/os/Clock.h"
#include "platform/os/TempFolder.h"
#include "platform/os/TextCodec.h"
#include "testdata/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace automation;
using namespace cadsim;
using simtest::CodeOf;

namespace {

// Runs the simulator and its clients in one process, so a test can hold the application object,
// the drawing and the journal directly while it calls in through automation, DDE and the window
// functions. Transport is one instance for the whole process, so it is reset after each test;
// otherwise whatever a test left in it would still be in force for the next one.
class InProcessSim : public ::testing::Test {
protected:
    void TearDown() override { Transport::Instance().Reset(); }

    // A started simulator of the profile after the script's set-up.
    std::unique_ptr<Simulator> Started(const QString& profile, const QString& script = {})
    {
        // The script runs before Start, so its documents, faults and queued input are in place by
        // the time a client can find the application. The check is an EXPECT because gtest's
        // ASSERT macros return without a value and cannot be used in a function that returns one;
        // a script that fails is reported, but the simulator still starts.
        auto sim = std::make_unique<Simulator>(simtest::ProfileNamed(profile));
        QString why;
        EXPECT_TRUE(sim->RunScript(script, &why)) << why.toStdString();
        sim->Start();
        return sim;
    }

    static QByteArray TempFile(const QString& name)
    {
        // A file that cannot be opened reads as "<missing>", so it differs from a file that is
        // there but empty. The checks of Hookplane_end.tmp depend on this: they expect an empty
        // file, and a missing one must fail them.
        QFile f(os::PrivateTempDir() + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    static QString WriteTemp(const QString& name, const QByteArray& bytes)
    {
        // Truncate matters because tests write the same name more than once, and a shorter request
        // over a longer one would otherwise keep the old tail. The QFile closes when the function
        // returns, so the bytes are on disk before the caller starts a macro that reads them.
        const QString path = os::PrivateTempDir() + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }

    // The content is plain text with no macro in it. Loading needs the file to exist, and the
    // macros that run afterwards are the simulator's own, not something read from these bytes.
    static QString ProjectFile(const QString& name) { return WriteTemp(name, "VBA project"); }

    // Holds files that must lie outside the private temp folder, such as the answer path a macro
    // has to refuse, and the drawing and BASIC files whose paths tests put into commands.
    testsupport::TempTree tree;
};

// What a client can find for one profile while it runs. An absent value is an empty string and not
// a null pointer, because the test reads the first character (*row.running) to decide whether a
// check applies.
struct RegistrationRow {
    const char* profile;
    const char* running;     // found in the running-object table ("" none)
    const char* unknown;     // a ProgID the link tries that this CAD does not register
    const char* unavailable; // registered, but nothing runs under it ("" none)
    const char* creatable;   // creation hands out the running application ("" none)
    const char* ddeService;  // "" none
    const char* ddeTopic;
    const char* windowClass;
    const char* titleStart;
    const char* versionMember;
    const char* versionText;
};

// In the microstation-xm row one ProgID is both unavailable and creatable: GetActiveObject fails
// with MK_E_UNAVAILABLE, yet CreateObject hands out the running application. A client of such a
// CAD has to go on to creation after the running lookup fails. In rows with a running name and no
// creatable one it is the other way round.
const RegistrationRow kRegistrations[] = {
    {"microstation-v7", "MicroStation.Application", "MicroStationDGN.Application", "", "MicroStation.Application", "Ustn",
     "keyin", "MstnTop", "MicroStation/J", "Version", "07.01.05.01"},
    {"microstation-v8", "MicroStationDGN.Application", "MicroStation.Application", "", "MicroStationDGN.Application",
     "Ustn", "keyin", "MstnTop", "MicroStation V8i", "Version", "08.11.09.357"},
    {"microstation-xm", "", "MicroStation.Application", "MicroStationDGN.Application", "MicroStationDGN.Application", "Ustn",
     "keyin", "MstnTop", "MicroStation XM", "Version", "08.09.04.88"},
    {"autocad", "AutoCad.Application", "BricscadApp.AcadApplication", "AutoCAD.Application.21", "AutoCAD.Application",
     "AutoCAD.R22.DDE", "SYSTEM", "AfxMDIFrame140u", "Autodesk AutoCAD 2018", "version", "22.0s (LMS Tech)"},
    {"autocad-lt", "AutoCAD.Application", "AutoCAD.Application.22", "", "", "AutoCAD LT.DDE", "system", "AfxMDIFrame140u",
     "AutoCAD LT 2018", "Version", "22.0s (LMS Tech)"},
    {"bricscad", "BricscadApp.AcadApplication.12.0", "BricscadApp.AcadApplication", "", "", "", "", "BricscadMainWindow",
     "BricsCAD V12", "Version", "12.2.8 (UNICODE)"},
    {"intellicad", "ICAD.Application", "ZWCAD.Application", "", "ICAD.Application", "", "", "IntelliCADApplicationWindow",
     "IntelliCAD 8.4", "Version", "8.4.1"},
    {"zwcad", "ZWCAD.Application", "ICAD.Application", "", "", "", "", "ZwCADApplicationWindow", "ZWCAD 2012", "Version",
     "2012.03.15"},
    {"turbocad", "TurboCAD.Application", "ICAD.Application", "", "", "", "", "TurboCAD_MainFrame", "TurboCAD Pro 21",
     "version", "21.1"},
    {"designcad", "DesignCAD.Application", "DesignCADExpress.Application", "", "", "", "", "DesignCAD3DMAX16",
     "DesignCAD 3D Max", "ProgramVersion", "19"},
    {"coreldraw", "", "CorelDESIGNER.Application", "CorelDRAW.Application", "CorelDRAW.Application.14", "", "",
     "CorelDRAW 14.0", "CorelDRAW X4", "Version", "14.0"},
};

} // namespace

// The error codes tell a client three situations apart: CO_E_CLASSSTRING for a ProgID that is not
// registered, MK_E_UNAVAILABLE for one that is registered with nothing running under it, and
// REGDB_E_CLASSNOTREG for one that can be found running but not created. Successful lookups are
// compared with the simulator's own application object, so a second object with the same answers
// would fail.
TEST_F(InProcessSim, ProfilesRegisterTheirProgIdsDdeAndWindowsAndStopRemovesThem)
{
    for (const RegistrationRow& row : kRegistrations) {
        SCOPED_TRACE(row.profile);
        auto sim = Started(row.profile);
        const ObjectPtr app = sim->application();
        if (*row.running) {
            EXPECT_EQ(GetActiveObject(row.running), app);
        }
        EXPECT_EQ(CodeOf([&] { GetActiveObject(row.unknown); }), CO_E_CLASSSTRING);
        if (*row.unavailable) {
            EXPECT_EQ(CodeOf([&] { GetActiveObject(row.unavailable); }), MK_E_UNAVAILABLE);
        }
        if (*row.creatable) {
            EXPECT_EQ(CreateObject(row.creatable), app);
        }
        if (*row.running && !*row.creatable) {
            EXPECT_EQ(CodeOf([&] { CreateObject(row.running); }), REGDB_E_CLASSNOTREG);
        }

        // One conversation object serves the whole row. It is opened again after Stop, so that
        // last check also shows that Open asks for the service anew and does not succeed on the
        // strength of the earlier connection.
        dde::Conversation conversation;
        if (*row.ddeService) {
            EXPECT_TRUE(conversation.Open(row.ddeService, row.ddeTopic));
            EXPECT_FALSE(conversation.Open(row.ddeService, "nosuchtopic"));
        }
        const os::WindowHandle main = os::FindWindowByClass(row.windowClass);
        // FindWindowInfo's result is dereferenced on the next line, so a missing main window must
        // end the test here.
        ASSERT_NE(main, 0u);
        EXPECT_TRUE(os::FindWindowInfo(main)->title.startsWith(row.titleStart));
        EXPECT_TRUE(os::IsWindowVisible(main));
        EXPECT_EQ(Get(Variant(app), row.versionMember).toString(), row.versionText);

        // Stop has to come before the next row because rows share names: the three microstation
        // profiles have the same DDE service and window class, and autocad and autocad-lt the same
        // window class. After Stop the ProgID must be unregistered altogether, so the code is
        // CO_E_CLASSSTRING and not MK_E_UNAVAILABLE.
        sim->Stop();
        if (*row.running) {
            EXPECT_EQ(CodeOf([&] { GetActiveObject(row.running); }), CO_E_CLASSSTRING);
        }
        if (*row.ddeService) {
            EXPECT_FALSE(conversation.Open(row.ddeService, row.ddeTopic));
        }
        EXPECT_EQ(os::FindWindowByClass(row.windowClass), 0u);
    }
}

// Checks the rules a profile must keep: at least one window, and at least one ProgID, running or
// creatable, since a client could not reach the application otherwise. The 21 is a lower bound, so
// adding a profile does not break the test but losing one from a set of 21 does.
TEST_F(InProcessSim, EveryProfileFileLoadsAndStarts)
{
    const std::vector<Profile> all = AllProfiles();
    EXPECT_GE(all.size(), 21u);
    QStringList defaults;
    for (const Profile& p : all) {
        SCOPED_TRACE(p.name.toStdString());
        EXPECT_FALSE(p.windows.empty());
        EXPECT_FALSE(p.running.isEmpty() && p.creatable.isEmpty());
        if (p.isDefault)
            defaults << p.familyCode;
        Simulator sim(p);
        sim.Start();
        // The path that FullName gives must exist on disk exactly when the profile says the
        // executable exists. For a missing file QFileInfo returns an invalid date, which equals
        // the default QDate, so the next check covers both cases with one comparison.
        EXPECT_EQ(QFileInfo(Get(Variant(sim.application()), "FullName").toString()).exists(), p.executableExists);
        EXPECT_EQ(QFileInfo(sim.state().fullName).lastModified().date(), p.executableExists ? p.executableDate : QDate());
    }
    defaults.sort();
    QStringList codes = FamilyCodes();
    codes.sort();
    // Both lists are sorted and compared whole, so a family with two defaults shows up as a
    // repeated code and a family with none as a gap.
    EXPECT_EQ(defaults, codes); // one default variant per family code
}

// An empty profile name picks the family's default, and the family code is matched in any case
// ("ustnxm"). A profile that exists but belongs to another family is refused with that family
// named in the reason: zwcad is of family ICAD, so it is found under ICAD and not under ACAD. A
// name with a path in it is refused too.
TEST_F(InProcessSim, FindProfileRefusesUnknownFamiliesAndProfilesOfAnotherFamily)
{
    QString why;
    EXPECT_EQ(FindProfile("ACAD", "")->name, "autocad");
    EXPECT_EQ(FindProfile("ustnxm", "")->name, "microstation-xm");
    EXPECT_EQ(FindProfile("ICAD", "zwcad")->name, "zwcad");
    EXPECT_FALSE(FindProfile("VTCAD", "", &why));
    EXPECT_TRUE(why.contains("unknown family")) << why.toStdString();
    EXPECT_FALSE(FindProfile("ACAD", "nosuch", &why));
    EXPECT_TRUE(why.contains("unknown profile")) << why.toStdString();
    EXPECT_FALSE(FindProfile("ACAD", "zwcad", &why));
    EXPECT_TRUE(why.contains("of family ICAD")) << why.toStdString();
    EXPECT_FALSE(FindProfile("ACAD", "../autocad", &why));
}

// The two generations have no member in common for the open file. V8 answers HasActiveDesignFile
// and raises E_FAIL from ActiveDesignFile when nothing is open, so a client must ask first. V7 has
// MbeDgnInfo, whose dgnFileName is simply empty without a file and holds the full path with one,
// where V8's Name is the bare file name. Each model reports the other's member as an unknown name.
TEST_F(InProcessSim, MicroStationObjectModels)
{
    auto v8 = Started("microstation-v8");
    const Variant app(v8->application());
    EXPECT_FALSE(Get(app, "HasActiveDesignFile").toBool());
    EXPECT_EQ(CodeOf([&] { Get(app, "ActiveDesignFile"); }), E_FAIL);
    v8->RunScriptLine("document C:\\dgn\\plan.dgn");
    EXPECT_TRUE(Get(app, "hasactivedesignfile").toBool());
    EXPECT_EQ(Get(Get(app, "ActiveDesignFile"), "Name").toString(), "plan.dgn");
    const Variant queue = Get(app, "CadInputQueue");
    Call(queue, "SendKeyIn", {"VBA RUN ReraviVaze.UstnCheck"});
    // SendCommand takes a second argument that SendKeyIn was not given, yet both end as the same
    // kind of keyin line in the journal. An empty argument list is refused by its count.
    Call(queue, "SendCommand", {"MACRO vtustnc.bas", false});
    EXPECT_EQ(CodeOf([&] { Call(queue, "SendCommand", {}); }), DISP_E_BADPARAMCOUNT);
    Call(app, "Slot146", {int32_t(0)});
    EXPECT_EQ(CodeOf([&] { Call(app, "Slot146"); }), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(CodeOf([&] { Get(app, "MbeDgnInfo"); }), DISP_E_UNKNOWNNAME);
    const QStringList& j = v8->journal().Lines();
    EXPECT_TRUE(j.contains("keyin \"VBA RUN ReraviVaze.UstnCheck\""));
    EXPECT_TRUE(j.contains("keyin \"MACRO vtustnc.bas\""));
    v8->Stop();

    auto v7 = Started("microstation-v7");
    const Variant app7(v7->application());
    EXPECT_EQ(Get(Get(app7, "MbeDgnInfo"), "dgnFileName").toString(), "");
    v7->RunScriptLine("document C:\\dgn\\plan.dgn");
    EXPECT_EQ(Get(Get(app7, "MbeDgnInfo"), "DGNFILENAME").toString(), "C:\\dgn\\plan.dgn");
    Call(app7, "MbeSendCommand", {QString::fromUtf8("PLACE TEXT żółw")});
    // The journal writes a key-in as the Windows-1250 bytes the CAD would get, with those above
    // ASCII in hex: ż is BF, ó is F3, ł is B3, and the w stays as it is. filter().value(0) gives
    // an empty string when there is no such line, so a missing key-in fails the comparison and
    // does not read past the list.
    EXPECT_EQ(v7->journal().Lines().filter("keyin").value(0), "keyin \"PLACE TEXT \\xBF\\xF3\\xB3w\"");
    EXPECT_EQ(CodeOf([&] { Get(app7, "HasActiveDesignFile"); }), DISP_E_UNKNOWNNAME);
}

// The document opened last becomes the active one, and activate moves that without closing
// anything. A client's reference to a document outlives its turn as active: b still gives its name
// after a.dwg takes over, and fails with E_FAIL only once b.dwg is closed.
TEST_F(InProcessSim, AcadFamilyDocumentsSwitchAndCloseAsTheLinkSeesThem)
{
    auto sim = Started("autocad");
    const Variant app(sim->application());
    EXPECT_EQ(CodeOf([&] { Get(app, "ActiveDocument"); }), E_FAIL);
    sim->RunScript("document C:\\dwg\\a.dwg\ndocument C:\\dwg\\b.dwg");
    const Variant b = Get(app, "ActiveDocument");
    EXPECT_EQ(Get(b, "FullName").toString(), "C:\\dwg\\b.dwg");
    EXPECT_EQ(Get(app, "ActiveDocument"), b); // the same object at each read
    sim->RunScriptLine("activate C:\\dwg\\a.dwg");
    EXPECT_EQ(Get(Get(app, "ActiveDocument"), "FullName").toString(), "C:\\dwg\\a.dwg");
    EXPECT_EQ(Get(b, "Name").toString(), "b.dwg"); // still open, still answers
    sim->RunScriptLine("close C:\\dwg\\b.dwg");
    EXPECT_EQ(CodeOf([&] { Get(b, "Utility"); }), E_FAIL);
    EXPECT_EQ(Get(app, "Hwnd").toInt64(), static_cast<int64_t>(os::FindWindowByClass("AfxMDIFrame140u")));
    EXPECT_EQ(Get(app, "Path").toString(), QFileInfo(Get(app, "FullName").toString()).absolutePath());
}

TEST_F(InProcessSim, AcadFamilyVariablesModelSpaceAndUtility)
{
    auto sim = Started("autocad", "document C:\\dwg\\plan.dwg\n"
                                  "element LINE handle=2A layer=Roads points=0,0,0;10,5,0\n"
                                  "element TEXT handle=2B points=3,4 text=\"Nr 12\"");
    const Variant doc = Get(Variant(sim->application()), "ActiveDocument");
    // Variable names are matched in any case: secureload here, and below TRUSTEDPATHS is set and
    // TrustedPaths read. The value must come back as a 32-bit integer, not as text. An unknown
    // variable is E_INVALIDARG, which a client can tell from a wrong argument count.
    EXPECT_EQ(Call(doc, "GetVariable", {"secureload"}), Variant(int32_t(1)));
    Call(doc, "SetVariable", {"TRUSTEDPATHS", "C:\\tmp\\;"});
    EXPECT_EQ(Call(doc, "GetVariable", {"TrustedPaths"}).toString(), "C:\\tmp\\;");
    EXPECT_EQ(CodeOf([&] { Call(doc, "GetVariable", {"NOSUCHVAR"}); }), E_INVALIDARG);
    EXPECT_EQ(CodeOf([&] { Call(doc, "GetVariable"); }), DISP_E_BADPARAMCOUNT);

    const Variant ms = Get(doc, "ModelSpace");
    EXPECT_EQ(Get(ms, "Count").toInt32(), 2);
    const Variant first = Call(ms, "Item", {int32_t(0)}); // this profile counts from 0
    EXPECT_EQ(Get(first, "Handle").toString(), "2A");
    EXPECT_EQ(Get(first, "ObjectName").toString(), "AcDbLine");
    Variant lo = Variant::Ref(), hi = Variant::Ref();
    Call(first, "GetBoundingBox", {lo, hi});
    EXPECT_EQ(lo.deref(), Variant(VariantArray::FromList({0.0, 0.0, 0.0})));
    EXPECT_EQ(hi.deref(), Variant(VariantArray::FromList({10.0, 5.0, 0.0})));
    // Two elements counted from 0 have the indexes 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(CodeOf([&] { Call(ms, "Item", {int32_t(2)}); }), E_INVALIDARG);
    // AutoCAD has neither the point library nor RunCommand.
    EXPECT_EQ(CodeOf([&] { Get(Variant(sim->application()), "Library"); }), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(CodeOf([&] { Call(Variant(sim->application()), "RunCommand", {"LINE"}); }), DISP_E_UNKNOWNNAME);
    Call(Get(doc, "Utility"), "Prompt", {"\rWskaż punkt: "});
    // A call line keeps the Polish letters as they are and only escapes the carriage return,
    // unlike a key-in or command line, which shows bytes.
    EXPECT_TRUE(sim->journal().Lines().contains(
        QString::fromUtf8("call Utility[plan.dwg].Prompt call(\"\\rWskaż punkt: \") -> Empty")));
}

// An entity object finds its element where the model space had it, and again by its handle once
// elements before it are gone; its own erasure is an error of the call.
TEST_F(InProcessSim, EntitiesFollowTheirElementsByHandle)
{
    auto sim = Started("autocad", "document C:\\dwg\\plan.dwg\n"
                                  "element LINE handle=2A layer=Roads points=0,0,0;10,5,0\n"
                                  "element TEXT handle=2B layer=Names points=3,4 text=\"Nr 12\"\n"
                                  "element LINE handle=2C layer=Rails points=1,1,0;2,2,0");
    const Variant ms = Get(Get(Variant(sim->application()), "ActiveDocument"), "ModelSpace");
    const Variant second = Call(ms, "Item", {int32_t(1)});
    const Variant third = Call(ms, "Item", {int32_t(2)});
    EXPECT_EQ(Get(second, "Layer").toString(), "Names");
    // The test changes the simulator's own list behind the entity objects, so they get no word of
    // it. With 2A gone, 2B is at index 0 and 2C at 1. The object made for index 1 must still
    // answer 2B although 2C now sits there, and the one made for index 2 must find 2C although
    // that index is past the end. After the second erase only 2C is left, so the object for 2B
    // fails.
    std::vector<Element>& elements = sim->drawing().Active()->elements;
    elements.erase(elements.begin());
    EXPECT_EQ(Get(second, "Handle").toString(), "2B");
    EXPECT_EQ(Get(third, "Layer").toString(), "Rails");
    elements.erase(elements.begin());
    EXPECT_EQ(CodeOf([&] { Get(second, "Layer"); }), E_FAIL) << "the CAD's failure";
    EXPECT_EQ(Get(third, "ObjectName").toString(), "AcDbLine");
}

// Handles are found again however the elements moved: new entities, lower-case handles, elements
// inserted before them, the whole list replaced, and a handle that has gone.
TEST_F(InProcessSim, HandlesAreFoundAgainAfterTheElementsMove)
{
    auto sim = Started("autocad", "document C:\\dwg\\plan.dwg\n"
                                  "element LINE handle=2A layer=Roads points=0,0,0;10,5,0\n"
                                  "element LINE handle=2B layer=Rails points=1,1,0;2,2,0");
    const Variant doc = Get(Variant(sim->application()), "ActiveDocument");
    const Variant ms = Get(doc, "ModelSpace");
    const Variant point = VariantArray::FromList({1.0, 2.0, 0.0});
    const Variant made = Call(ms, "AddLine", {point, point});
    const QString handle = Get(made, "Handle").toString();
    // Goes through HandleToObject anew at each use, so it tests the document's lookup by handle,
    // whereas reading from made tests an entity object the client already holds.
    auto layerOf = [&](const QString& h) { return Get(Call(doc, "HandleToObject", {h}), "Layer").toString(); };
    Put(made, "Layer", "New");
    EXPECT_EQ(layerOf(handle.toLower()), "New");
    EXPECT_EQ(layerOf("2b"), "Rails");

    std::vector<Element>& elements = sim->drawing().Active()->elements;
    Element inserted;
    inserted.handle = "3F";
    inserted.type = "LINE";
    inserted.layer = "First";
    // Inserting at the front moves the others up by one: the order is now 3F, 2A, 2B and the new
    // line. A position remembered from an earlier lookup would therefore give the neighbour's
    // layer.
    elements.insert(elements.begin(), inserted);
    EXPECT_EQ(layerOf(handle), "New");
    EXPECT_EQ(layerOf("2A"), "Roads");
    EXPECT_EQ(layerOf("3f"), "First");
    EXPECT_EQ(Get(made, "Layer").toString(), "New");

    // Index 2 is 2B after the insertion above. The braces copy the element before the list is
    // replaced, so the assignment does not read from what it is overwriting. Afterwards the two
    // ways of asking for a lost element differ: HandleToObject refuses the handle with
    // E_INVALIDARG, while the object still held for the new line fails with E_FAIL.
    elements = {elements[2]}; // 2B alone
    EXPECT_EQ(layerOf("2B"), "Rails");
    EXPECT_EQ(CodeOf([&] { Call(doc, "HandleToObject", {"2A"}); }), E_INVALIDARG);
    EXPECT_EQ(CodeOf([&] { Get(made, "Layer"); }), E_FAIL);
}

// Two CADs of one family differ in how points travel and where counting starts. The first takes
// and returns point objects made by its Library, read through X and Y; the second has no Library,
// uses arrays of three numbers, and counts the model space from 1, so Item(0) is an error there.
TEST_F(InProcessSim, IntelliCadPointObjectsCommandsAndModelSpaceBase)
{
    auto sim = Started("intellicad", "document C:\\dwg\\plan.dwg");
    const Variant app(sim->application());
    const Variant pt = Call(Get(app, "Library"), "CreatePoint", {0.0, 0.0, 0.0});
    // Angle 0 and distance 2 from the origin give X = 2. The array form further down starts from
    // 1,1,0 with distance 1, so its first item is 2 as well.
    const Variant polar = Call(Get(Get(app, "ActiveDocument"), "Utility"), "PolarPoint", {pt, 0.0, 2.0});
    EXPECT_EQ(Get(polar, "X").toDouble(), 2.0);
    Call(app, "RunCommand", {"^C^C"});
    EXPECT_TRUE(sim->journal().Lines().contains("command \"^C^C\""));
    // The expression is accepted but its value is not returned: the answer is an empty Variant,
    // not 3. A client cannot use this member to read a result.
    EXPECT_EQ(Call(Get(app, "ActiveDocument"), "EvaluateLispExpression", {"(+ 1 2)"}), Variant());
    // The user's clicks come back as point objects of the library.
    ASSERT_EQ(sim->RunScriptLine("point 5 6 0"), "");
    ASSERT_EQ(sim->RunScriptLine("corner 7 8 0"), "");
    const Variant utility = Get(Get(app, "ActiveDocument"), "Utility");
    EXPECT_EQ(Get(Call(utility, "GetPoint", {pt, "Wskaż\r"}), "Y").toDouble(), 6.0);
    EXPECT_EQ(Get(Call(utility, "GetCorner", {pt, "Drugi\r"}), "X").toDouble(), 7.0);

    // ZwCAD: no point library, model space counted from 1, arrays for points.
    sim->Stop();
    auto zw = Started("zwcad", "document C:\\dwg\\plan.dwg\nelement LINE handle=1F points=1,2;3,4");
    const Variant zapp(zw->application());
    EXPECT_EQ(CodeOf([&] { Get(zapp, "Library"); }), DISP_E_UNKNOWNNAME);
    const Variant ms = Get(Get(zapp, "ActiveDocument"), "ModelSpace");
    EXPECT_EQ(Get(Call(ms, "Item", {int32_t(1)}), "Handle").toString(), "1F");
    EXPECT_EQ(CodeOf([&] { Call(ms, "Item", {int32_t(0)}); }), E_INVALIDARG);
    const Variant p = Call(Get(Get(zapp, "ActiveDocument"), "Utility"), "PolarPoint",
                           {VariantArray::FromList({1.0, 1.0, 0.0}), 0.0, 1.0});
    EXPECT_EQ(p.toArray().items()[0].toDouble(), 2.0);
    ASSERT_EQ(zw->RunScriptLine("point 5 6 0"), "");
    EXPECT_EQ(Call(Get(Get(zapp, "ActiveDocument"), "Utility"), "GetPoint").toArray().items()[1].toDouble(), 6.0);
}

TEST_F(InProcessSim, TurboCadDesignCadAndCorelObjectModels)
{
    auto tc = Started("turbocad", "document C:\\tc\\plan.tcw");
    EXPECT_EQ(Get(Get(Get(Variant(tc->application()), "ActiveDrawing"), "ActiveView"), "Name").toString(), "Top");
    tc->Stop();

    struct Box {
        const char* profile;
        size_t count;
        std::vector<double> expected;
    };
    // The line runs from -1,9,0 to 7,2,3, so neither end is the low corner and the member has to
    // sort each axis by itself. The form with six arguments gives the minimum and then the maximum
    // as x, y, z: -1,2,0 and 7,9,3. The form with four leaves z out: -1,2 and 7,9.
    for (const Box& b : {Box{"designcad", 6, {-1, 2, 0, 7, 9, 3}}, Box{"designcad-express", 4, {-1, 2, 7, 9}}}) {
        SCOPED_TRACE(b.profile);
        auto dc = Started(b.profile, "document C:\\dc\\a.dc\nelement LINE points=-1,9,0;7,2,3");
        const Variant doc = Get(Variant(dc->application()), "ActiveDocument");
        Args refs;
        // The references are made one at a time because copies of one reference share its cell,
        // and all the results would land in the same place. The vector of copies called wrong
        // below may do so, since that call is refused for its argument count: 4 where 6 are
        // needed, and 6 where 4 are.
        for (size_t i = 0; i < b.count; ++i)
            refs.push_back(Variant::Ref(0.0));
        Call(doc, "DrawingBoundingBox", refs);
        std::vector<double> got;
        for (const Variant& r : refs)
            got.push_back(r.deref().toDouble());
        EXPECT_EQ(got, b.expected);
        Args wrong(b.count == 6 ? 4 : 6, Variant::Ref(0.0));
        EXPECT_EQ(CodeOf([&] { Call(doc, "DrawingBoundingBox", wrong); }), DISP_E_BADPARAMCOUNT);
        EXPECT_EQ(Get(Get(doc, "Entities"), "Count").toInt32(), 1);
    }

    auto corel = Started("coreldraw", "document C:\\g\\Graphic1.cdr");
    EXPECT_EQ(Get(Get(Variant(corel->application()), "ActiveDocument"), "Name").toString(), "Graphic1.cdr");
}

TEST_F(InProcessSim, BusyCallsAreRetriedOnTheVirtualClock)
{
    os::VirtualClock clock;
    // The virtual clock has to be in place before the simulator runs its script, because the busy
    // period is measured on it. The retries then move this clock forward, so three seconds of
    // waiting cost no real time.
    os::ScopedClock useClock(clock);
    auto sim = Started("autocad", "busy all 2 3000");
    const Variant app(sim->application());

    auto retry = std::make_shared<simtest::RetryFilter>();
    {
        // The inner block takes the first filter out before the next one is installed, so the
        // rejections of each phase are counted separately.
        simtest::FilterGuard filter(retry);
        EXPECT_EQ(Get(app, "Name").toString(), "AutoCAD");
    }
    EXPECT_EQ(retry->rejections, 31); // offered at 0, 99, ... 2970 ms, served at 3069 ms
    EXPECT_EQ(clock.Elapsed(), 31 * 99);

    // Type 1 fails at once.
    sim->RunScriptLine("busy member Caption 1 5000");
    auto once = std::make_shared<simtest::RetryFilter>();
    simtest::FilterGuard filter(once);
    const int64_t before = clock.Elapsed();
    EXPECT_EQ(CodeOf([&] { Get(app, "Caption"); }), RPC_E_CALL_REJECTED);
    EXPECT_EQ(once->rejections, 1);
    EXPECT_EQ(clock.Elapsed(), before);
    EXPECT_EQ(Get(app, "Name").toString(), "AutoCAD"); // another member is served
}

// A busy state without an end must outlast the client's patience. The filter gives up after 60 s,
// and even an hour more on the clock changes nothing; only Free() lets calls through. A client
// therefore cannot cure this state by waiting longer.
TEST_F(InProcessSim, BusyUntilFreedNeverFreesByItself)
{
    os::VirtualClock clock;
    os::ScopedClock useClock(clock);
    auto sim = Started("microstation-v8", "busy all 2 until-freed");
    const Variant app(sim->application());
    simtest::FilterGuard filter(std::make_shared<simtest::RetryFilter>(60000)); // the link gives up after 60 s
    EXPECT_EQ(CodeOf([&] { Get(app, "Version"); }), RPC_E_CALL_REJECTED);
    EXPECT_GE(clock.Elapsed(), 60000);
    clock.Advance(3600 * 1000);
    EXPECT_EQ(CodeOf([&] { Get(app, "Version"); }), RPC_E_CALL_REJECTED);
    sim->faults().Free();
    EXPECT_EQ(Get(app, "Version").toString(), "08.11.09.357");
    EXPECT_TRUE(sim->journal().Lines().filter("Version").size() == 1); // rejected attempts leave no line
}

// The command is sent at 0 ms. The next read is rejected at 0, 99, 198, 297, 396 and 495 ms, which
// makes six, and served at 594 ms. That is still inside the 1400 ms for which CMDACTIVE reports 1.
// Another 1000 ms brings the clock to 1594 ms, past the limit, and it reads 0.
TEST_F(InProcessSim, BusyAndCmdActiveAfterCommands)
{
    os::VirtualClock clock;
    os::ScopedClock useClock(clock);
    auto sim = Started("autocad", "document C:\\dwg\\plan.dwg\nbusy after-command 2 500\ncmdactive-after-command 1400");
    const Variant doc = Get(Variant(sim->application()), "ActiveDocument");
    EXPECT_EQ(Call(doc, "GetVariable", {"CMDACTIVE"}).toInt32(), 0); // no command yet: not busy either
    Call(doc, "SendCommand", {"_ZOOM\r_E\r"});
    auto retry = std::make_shared<simtest::RetryFilter>();
    simtest::FilterGuard filter(retry);
    EXPECT_EQ(Call(doc, "GetVariable", {"CMDACTIVE"}).toInt32(), 1);
    EXPECT_EQ(retry->rejections, 6); // busy for 500 ms after the command
    clock.Advance(1000);
    EXPECT_EQ(Call(doc, "GetVariable", {"CMDACTIVE"}).toInt32(), 0);

    // A scripted list is used up one value per read, whatever the clock says. The fifth read finds
    // the list empty and gets the ordinary value, which is 0 because no command is active by then.
    sim->RunScriptLine("cmdactive 1 9 0 1");
    std::vector<int32_t> reads;
    for (int i = 0; i < 5; ++i)
        reads.push_back(Call(doc, "GetVariable", {"CMDACTIVE"}).toInt32());
    EXPECT_EQ(reads, (std::vector<int32_t>{1, 9, 0, 1, 0}));
}

// The count in die-in lets the first SendCommand succeed and kills the CAD in the second. The
// dying call and later calls on references already held both fail with RPC_E_DISCONNECTED, and the
// ProgID, the DDE service and the window go without anyone calling Stop. The journal ends with the
// death line and has no line for the second command, so that command was never taken.
TEST_F(InProcessSim, DeathInsideACallDisconnectsAndRemovesTheRegistrations)
{
    auto sim = Started("autocad", "document C:\\dwg\\plan.dwg\ndie-in SendCommand 2");
    const Variant app(sim->application());
    const Variant doc = Get(app, "ActiveDocument");
    Call(doc, "SendCommand", {"_LINE\r"});
    EXPECT_EQ(CodeOf([&] { Call(doc, "SendCommand", {"_CIRCLE\r"}); }), RPC_E_DISCONNECTED);
    EXPECT_TRUE(sim->dead());
    EXPECT_EQ(CodeOf([&] { Get(app, "Name"); }), RPC_E_DISCONNECTED);
    EXPECT_EQ(CodeOf([&] { GetActiveObject("AutoCAD.Application"); }), CO_E_CLASSSTRING);
    dde::Conversation c;
    EXPECT_FALSE(c.Open("AutoCAD.R22.DDE", "SYSTEM"));
    EXPECT_EQ(os::FindWindowByClass("AfxMDIFrame140u"), 0u);
    EXPECT_EQ(sim->journal().Lines().last(), "died in Document[plan.dwg].SendCommand");
    EXPECT_FALSE(sim->journal().Lines().contains("command \"_CIRCLE\\r\""));
}

TEST_F(InProcessSim, RaisingAndMissingMembers)
{
    // The error is given for Hwnd and met through hwnd, since member names ignore case. The match
    // covers the whole name, so Hwnd32 still answers.
    auto sim = Started("autocad", "raise Hwnd 0x80010001");
    const Variant app(sim->application());
    EXPECT_EQ(CodeOf([&] { Get(app, "hwnd"); }), static_cast<HResult>(0x80010001));
    EXPECT_EQ(Get(app, "Hwnd32").toInt32(), static_cast<int32_t>(os::FindWindowByClass("AfxMDIFrame140u")));
    EXPECT_EQ(CodeOf([&] { Get(app, "NoSuchMember"); }), DISP_E_UNKNOWNNAME);
    sim->Stop();

    // A profile's own lists: a missing member and one that raises.
    Profile p = simtest::ProfileNamed("autocad");
    p.missingMembers = {"Hwnd", "Document.Utility"};
    p.raisingMembers = {{"Application.Caption", static_cast<int32_t>(E_ACCESSDENIED)}};
    Simulator custom(p);
    custom.RunScriptLine("document C:\\a.dwg");
    custom.Start();
    const Variant capp(custom.application());
    EXPECT_EQ(CodeOf([&] { Get(capp, "Hwnd"); }), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(CodeOf([&] { Get(Get(capp, "ActiveDocument"), "Utility"); }), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(CodeOf([&] { Get(capp, "Caption"); }), E_ACCESSDENIED);
    EXPECT_EQ(Get(Get(capp, "ActiveDocument"), "Name").toString(), "a.dwg");
}

// The script has eleven statements, but two are pauses, which use up time and yield no input.
// Eleven takes thus return the nine inputs and then two escapes from the empty queue. Both pauses
// count towards the clock, 250 + 100 = 350 ms, even the last one, which has no input after it. The
// queue works without Start.
TEST_F(InProcessSim, InputIsTakenInOrderPausesAdvanceTheClockAndAnEmptyQueueIsEscape)
{
    os::VirtualClock clock;
    os::ScopedClock useClock(clock);
    Simulator sim(simtest::ProfileNamed("microstation-v8"));
    QString why;
    ASSERT_TRUE(sim.RunScript("point 1.5 2 0 view=3\nmotion 4 5 0\npause 250\npick 2A\nmiss\ncorner 7 8 0\n"
                              "enter\nreset\nescape\ntype \"FIT VIEW\"\npause 100",
                              &why))
        << why.toStdString();
    QStringList taken;
    for (int i = 0; i < 11; ++i)
        taken << sim.input().Take().Describe();
    EXPECT_EQ(taken, QStringList({"point 1.5 2.0 0.0 view=3", "motion 4.0 5.0 0.0", "pick 2A", "miss", "corner 7.0 8.0 0.0",
                                  "enter", "reset", "escape", "type FIT VIEW", "escape", "escape"}));
    EXPECT_EQ(clock.Elapsed(), 350);
}

TEST_F(InProcessSim, ScriptErrorsNameTheLineAndChangeNothing)
{
    struct Bad {
        const char* script;
        const char* error;
    };
    for (const Bad& b : {Bad{"document a.dwg\npoint 1\n", "line 2: point needs X Y [Z]"},
                         Bad{"# set-up\n\nbusy sometimes 2 100", "line 3: busy scope \"sometimes\""},
                         Bad{"busy all 3 100", "line 1: reject type must be 1 or 2"},
                         Bad{"element LINE points=1,x", "line 1: \"x\" is not a number"},
                         Bad{"variable CMDACTIVE 1", "line 1: no active document"},
                         Bad{"document a.dwg\nelement LINE colour=1", "line 2: unknown element key \"colour\""},
                         Bad{"type \"open", "line 1: unterminated quote"},
                         Bad{"jump 3", "line 1: unknown statement \"jump\""},
                         Bad{"document a.dwg\nxdata 1001=VELT", "line 2: extended data needs an element before it"},
                         Bad{"document a.dwg\nelement LINE\nxdata 1004=0G1", "line 3: binary item \"0G1\" is not hex"},
                         Bad{"document a.dwg\nelement LINE\nxdata 1010=1,2", "line 3: point item \"1,2\" needs x,y,z"},
                         Bad{"document a.dwg\nelement LINE\nxdata VELT", "line 3: \"VELT\" is not CODE=VALUE"},
                         Bad{"document a.dwg\nxrecord D", "line 2: xrecord needs a dictionary and a record"},
                         Bad{"document a.dwg\nmodified 2", "line 2: modified takes 0 or 1"},
                         Bad{"cell-library KRZ", "line 1: no active document"}}) {
        SCOPED_TRACE(b.script);
        Simulator sim(simtest::ProfileNamed("autocad"));
        QString why;
        EXPECT_FALSE(sim.RunScript(b.script, &why));
        EXPECT_TRUE(why.startsWith(b.error)) << why.toStdString();
    }
}

TEST_F(InProcessSim, ScriptStatementsSetExtendedDataXRecordsTheModifiedFlagAndCells)
{
    Simulator sim(simtest::ProfileNamed("autocad"));
    QString why;
    ASSERT_TRUE(sim.RunScript("document C:\\dwg\\plan.dwg\n"
                              "element LINE points=0,0;1,1\n"
                              "xdata 1001=VELT 1000=\"a b\" 1004=00ab10 1011=1,2.5,-3 1040=2.5 1070=-3\n"
                              "xrecord TarnwellExtendedXdataDictionary K7 1001=VELT 1000=\"from K7\"\n"
                              "xrecord Other EMPTY\n"
                              "modified 1\n"
                              "cell-library KRZ STRZALKA",
                              &why))
        << why.toStdString();
    // A reference to the live document, so the checks at the end see what the second script did to
    // it without fetching it again.
    const Document& d = *sim.drawing().Active();
    const auto& x = d.elements.back().xitems;
    ASSERT_EQ(x.size(), 6u);
    std::vector<int> codes;
    for (const auto& item : x)
        codes.push_back(item.first);
    EXPECT_EQ(codes, (std::vector<int>{1001, 1000, 1004, 1011, 1040, 1070}));
    EXPECT_EQ(x[1].second.toString(), QStringLiteral("a b"));
    auto ints = [](std::initializer_list<int32_t> v) {
        std::vector<Variant> items(v.begin(), v.end());
        return Variant(VariantArray::FromList(std::move(items)));
    };
    // The type of a value follows from its code. Item 1004 is read as hex pairs, so 00ab10 becomes
    // the bytes 0, 171 and 16; 1011 becomes an array of three doubles, 1040 a double and 1070 an
    // integer. The quotes around "a b" keep its blank from ending the item.
    EXPECT_TRUE(x[2].second == ints({0, 171, 16}));
    EXPECT_TRUE(x[3].second == Variant(VariantArray::FromList({Variant(1.0), Variant(2.5), Variant(-3.0)})));
    EXPECT_TRUE(x[4].second == Variant(2.5));
    EXPECT_TRUE(x[5].second == Variant(int32_t(-3)));
    const auto& k7 = d.tables.dictionaries.value(QStringLiteral("TarnwellExtendedXdataDictionary")).value(QStringLiteral("K7"));
    ASSERT_EQ(k7.size(), 2u);
    EXPECT_EQ(k7[1].second.toString(), QStringLiteral("from K7"));
    // A record without items is still a record and must be there. A lookup by value() could not
    // show this, since it would return the same empty list for a record that does not exist.
    EXPECT_TRUE(d.tables.dictionaries.value(QStringLiteral("Other")).contains(QStringLiteral("EMPTY")));
    EXPECT_TRUE(d.tables.modified);
    EXPECT_EQ(d.tables.cells, QStringList({"KRZ", "STRZALKA"}));
    // cell-library replaces the list of cells and does not add to it, so the statement without
    // names empties it.
    ASSERT_TRUE(sim.RunScript("modified 0\ncell-library", &why));
    EXPECT_FALSE(d.tables.modified);
    EXPECT_TRUE(d.tables.cells.isEmpty());
}

// A macro can be called by its module and name, by the project path, "!" and that name, or by the
// bare name; the journal leaves the project path out. The answer file is written before the empty
// end file, so a client that waits for the end file finds the answer complete.
TEST_F(InProcessSim, MacroProjectsWriteTheirFilesByteForByte)
{
    auto sim = Started("autocad", "document C:\\dwg\\plan.dwg\nelement LINE points=6500000.25,5400000,0;6500100,5400050.5,0");
    const Variant app(sim->application());
    const QString project = ProjectFile("Hookplane_1_2.dvb");
    Call(app, "LoadDVB", {project});
    Call(app, "RunMacro", {"ThisDrawing.VbaCheck"});
    EXPECT_EQ(TempFile("Hookplane_chk.tmp"), "1\r\n");
    Call(app, "RunMacro", {project + "!ThisDrawing.GetDrawingBoundingBox"});
    // After the leading 1 the box is written with Y before X: low Y 5400000, low X 6500000.25,
    // high Y 5400050.5, high X 6500100. Numbers keep only the decimals they need, and lines end in
    // CR LF, which the client reads byte for byte.
    EXPECT_EQ(TempFile("Hookplane_out.tmp"), "1\r\n5400000\r\n6500000.25\r\n5400050.5\r\n6500100\r\n");
    EXPECT_EQ(TempFile("Hookplane_end.tmp"), "");
    const QStringList files = sim->journal().Lines().filter(QRegularExpression("^(file|macro) "));
    EXPECT_EQ(files, QStringList({"macro ThisDrawing.VbaCheck", "file Hookplane_chk.tmp", "macro ThisDrawing.GetDrawingBoundingBox",
                                  "file Hookplane_out.tmp", "file Hookplane_end.tmp"}));

    // Garbage when asked.
    sim->RunScriptLine("garbage GetDrawingBoundingBox");
    Call(app, "RunMacro", {"GetDrawingBoundingBox"});
    const QByteArray garbage = TempFile("Hookplane_out.tmp");
    EXPECT_FALSE(garbage.startsWith("1\r\n"));
    EXPECT_TRUE(garbage.contains('\xFF'));
    // Every macro's answer file takes it: the checks too.
    sim->RunScriptLine("garbage VbaCheck");
    sim->RunScriptLine("garbage ReraviVaze.UstnCheck");
    Call(app, "RunMacro", {"ThisDrawing.VbaCheck"});
    Call(app, "RunMacro", {"ReraviVaze.UstnCheck"});
    EXPECT_EQ(TempFile("Hookplane_chk.tmp"), garbage);
    EXPECT_EQ(TempFile("Sheetsmith_out.tmp"), garbage);
    EXPECT_EQ(TempFile("Hookplane_end.tmp"), "") << "the end mark is no answer";
    sim->RunScriptLine("document C:\\dwg\\empty.dwg");
    Call(app, "UnloadDVB", {project});
    EXPECT_EQ(CodeOf([&] { Call(app, "RunMacro", {"ThisDrawing.VbaCheck"}); }), E_FAIL); // nothing loaded
}

// A missing project file, an unknown macro and a known macro in the wrong module all raise E_FAIL
// from the call itself. An empty drawing is no failure: GetDrawingBoundingBox writes a 0 alone,
// without the four coordinates that follow a 1.
TEST_F(InProcessSim, AMissingProjectOrMacroFailsAsTheCadDoes)
{
    auto sim = Started("intellicad", "document C:\\dwg\\plan.dwg");
    const Variant app(sim->application());
    EXPECT_EQ(CodeOf([&] { Call(app, "LoadDVB", {os::PrivateTempDir() + "Hookplane_1_3.vbi"}); }), E_FAIL);
    EXPECT_FALSE(QFile::exists(os::PrivateTempDir() + "Hookplane_chk.tmp"));
    const QString project = ProjectFile("Hookplane_1_3.vbi");
    Call(app, "LoadVBI", {project});
    EXPECT_EQ(CodeOf([&] { Call(app, "RunMacro", {"ThisDrawing.NoSuchMacro"}); }), E_FAIL);
    EXPECT_EQ(CodeOf([&] { Call(app, "RunMacro", {"Module1.GetDrawingBoundingBox"}); }), E_FAIL);
    Call(app, "RunMacro", {"GetDrawingBoundingBox"}); // the bare name the IntelliCAD family runs
    EXPECT_EQ(TempFile("Hookplane_out.tmp"), "0\r\n");
    sim->Stop();

    // AutoCAD LT: the project loads, the macro runs without effect.
    auto lt = Started("autocad-lt", "document C:\\dwg\\plan.dwg");
    // The call returns normally although the macro does nothing, so a client can only notice the
    // block by the answer file that never appears. The project reaches the CAD through the macro
    // name here, with no load call before it.
    Call(Variant(lt->application()), "RunMacro", {project + "!ThisDrawing.VbaCheck"});
    EXPECT_FALSE(QFile::exists(os::PrivateTempDir() + "Hookplane_chk.tmp"));
    EXPECT_TRUE(lt->journal().Lines().contains("macro ThisDrawing.VbaCheck blocked"));
    lt->Stop();

    // ZwCAD+ has no VBA at all.
    auto zp = Started("zwcad-plus");
    EXPECT_EQ(CodeOf([&] { Call(Variant(zp->application()), "LoadDVB", {project}); }), DISP_E_UNKNOWNNAME);
}

// Visibility, order and foreground are separate states. A hidden window can be found by its class
// but is absent from the list of top-level windows. Showing it leaves the order alone, while
// making it the foreground window or raising it puts it at the front. The journal has one line for
// each such request, so the number and order of a client's requests can be checked.
TEST_F(InProcessSim, WindowsAreRaisedShownMessagedAndMadeForeground)
{
    Profile p = simtest::ProfileNamed("microstation-v8");
    // The last field is the window's visibility at the start: this second window exists from Start
    // but is hidden.
    p.windows.push_back({"MstnCmdWindow", "Key-in", false});
    Simulator sim(p);
    sim.Start();
    const os::WindowHandle main = os::FindWindowByClass("mstntop");
    const os::WindowHandle keyin = os::FindWindowByClass("MstnCmdWindow");
    ASSERT_NE(keyin, 0u);
    EXPECT_FALSE(os::IsWindowVisible(keyin));
    const auto visible = os::TopLevelWindows();
    EXPECT_TRUE(std::none_of(visible.begin(), visible.end(), [&](const os::WindowInfo& w) { return w.handle == keyin; }));
    EXPECT_TRUE(os::ShowWindowNormal(keyin));
    EXPECT_TRUE(os::IsWindowVisible(keyin));
    EXPECT_TRUE(os::PostWindowMessage(keyin, os::WM_USER, 0, 0));
    EXPECT_EQ(os::TopLevelWindows().front().handle, main); // showing does not change the order
    EXPECT_TRUE(os::SetForegroundWindow(keyin));
    EXPECT_EQ(sim.windows().Foreground(), keyin);
    EXPECT_EQ(os::TopLevelWindows().front().handle, keyin);
    EXPECT_TRUE(os::BringWindowToTop(main));
    EXPECT_EQ(os::TopLevelWindows().front().handle, main);
    EXPECT_EQ(sim.journal().Lines(), QStringList({"window MstnCmdWindow show", "window MstnCmdWindow message 0x0400 0 0",
                                                  "window MstnCmdWindow foreground", "window MstnTop raise"}));
    EXPECT_FALSE(os::BringWindowToTop(main + 12345));
}

TEST_F(InProcessSim, DdeExecutesGoToTheKeyinStreamAndTheCommandLine)
{
    auto ustn = Started("microstation-v8");
    dde::Conversation c;
    // Service and topic are matched in any case; the registration table opens the same pair as
    // Ustn and keyin.
    ASSERT_TRUE(c.Open("USTN", "KEYIN"));
    // A successful Execute means that the text was delivered, not that it worked: the macro file
    // does not exist, and the journal says so only after the lines for the DDE message and the
    // key-in it became. The other CAD behaves alike, accepting the command and then reporting the
    // missing project on its command line.
    EXPECT_TRUE(c.Execute("MACRO C:\\tmp\\vtustnc.bas", true));
    EXPECT_EQ(ustn->journal().Lines(),
              QStringList({"dde Ustn|keyin \"MACRO C:\\\\tmp\\\\vtustnc.bas\"", "keyin \"MACRO C:\\\\tmp\\\\vtustnc.bas\"",
                           "error \"macro not found: C:/tmp/vtustnc.bas\""}));
    ustn->Stop();

    auto acad = Started("autocad");
    ASSERT_TRUE(c.Open("AutoCAD.R22.DDE", "SYSTEM"));
    EXPECT_TRUE(c.Execute(QString("(command)\r_-VBARUN \"x.dvb!ThisDrawing.VbaCheck\"\r"), true));
    EXPECT_TRUE(acad->journal().Lines().contains("command \"(command)\\r_-VBARUN \\\"x.dvb!ThisDrawing.VbaCheck\\\"\\r\""));
    EXPECT_EQ(acad->journal().Lines().last(), "cmdline Cannot load the VBA project x.dvb: no such file");
}

// The whole text is compared, so an extra line, a lost line or a change of order fails the test.
// The set-up script leaves no lines of its own. A call line is written when the call returns,
// which puts the command and the entity it drew above the RunCommand line that caused them.
TEST_F(InProcessSim, AShortSessionsJournalComparedWhole)
{
    auto sim = Started("intellicad", "document C:\\dwg\\plan.dwg\nvariable CMDACTIVE 0");
    const Variant app(sim->application());
    const Variant doc = Get(app, "ActiveDocument");
    Get(app, "Name");
    Call(doc, "GetVariable", {"CMDACTIVE"});
    Call(app, "RunCommand", {QString::fromUtf8("_TEXT\r0,0\r2.5\r0\rŁąka\r")});
    // CodeOf catches the error so that the test goes on; what matters is the journal line, where
    // E_FAIL appears as 0x80004005.
    CodeOf([&] { Call(app, "LoadZVB", {"C:\\none\\Hookplane_1_5.zvb"}); });
    EXPECT_EQ(sim->journal().Text(),
              "call Application.ActiveDocument get() -> Document[plan.dwg]\n"
              "call Application.Name get() -> \"IntelliCAD\"\n"
              "call Document[plan.dwg].GetVariable call(\"CMDACTIVE\") -> 0\n"
              "command \"_TEXT\\r0,0\\r2.5\\r0\\r\\xA3\\xB9ka\\r\"\n"
              "entity TEXT 3E8 layer=0\n"
              "call Application.RunCommand call(\"_TEXT\\r0,0\\r2.5\\r0\\rŁąka\\r\") -> Empty\n"
              "call Application.LoadZVB call(\"C:\\\\none\\\\Hookplane_1_5.zvb\") -> error 0x80004005\n");
}

TEST_F(InProcessSim, RasterPickAndGridMacrosOfTheMainWindow)
{
    auto sim = Started("autocad", "document C:\\dwg\\plan.dwg\n"
                                  "raster C:\\r\\a.tif 1 2 3 4\n"
                                  "raster C:\\r\\Mapa.tif 6500000.5 5400000 250 125.25 0.5\n"
                                  "pick mapa.tif\nmiss");
    // The client passes the macro its arguments through Hookplane_in.tmp: the macro's name, the
    // path for the answer, then the texts to show. The pick names the raster by its file name,
    // without folder and in any case, so mapa.tif finds C:\r\Mapa.tif and not the raster before
    // it.
    const Variant app(sim->application());
    Call(app, "LoadDVB", {ProjectFile("Hookplane_1_2.dvb")});
    const QString answer = os::PrivateTempDir() + "vt1234.tmp";
    const QByteArray request = QString("GetRasterUser\r\n%1\r\nWskazywanie rastra do kalibracji\r\n"
                                       "Wskaż raster, który chcesz skalibrować\r\n"
                                       "Nie wskazano żadnego rastra. Czy chcesz spróbować ponownie?\r\n")
                                   .arg(answer)
                                   .toUtf8();
    WriteTemp("Hookplane_in.tmp", request);
    Call(app, "RunMacro", {"ThisDrawing.GetRasterUser"});
    // The answer gives the position in the script's order but the size as height before width: the
    // script's 250 125.25 comes back as 125.250000 and then 250.000000. The last number has eight
    // decimals where the others have six, and the drawing's full name closes the answer.
    EXPECT_EQ(TempFile("vt1234.tmp"), "C:\\r\\Mapa.tif\r\n6500000.500000\r\n5400000.000000\r\n125.250000\r\n250.000000\r\n"
                                      "0.50000000\r\nC:\\dwg\\plan.dwg\r\n");
    EXPECT_EQ(TempFile("Hookplane_end.tmp"), "");
    // The request file is not written again, so a second run reads the same request. A miss still
    // produces an answer, _none, which a client can tell from a macro that never ran.
    Call(app, "RunMacro", {"ThisDrawing.GetRasterUser"}); // the user misses
    EXPECT_EQ(TempFile("vt1234.tmp"), "_none\r\n");

    // An answer file outside the private folder is not written.
    const QString outside = tree.file("elsewhere.tmp");
    WriteTemp("Hookplane_in.tmp", QString("GetRasterUser\r\n%1\r\n").arg(outside).toUtf8());
    Call(app, "RunMacro", {"ThisDrawing.GetRasterUser"});
    EXPECT_FALSE(QFile::exists(outside));

    WriteTemp("Hookplane_in.tmp", "DrawGrid\r\n1\r\n100.000000\r\n0.000000\r\n0.000000\r\n500.000000\r\n300.000000\r\nKRZYZ\r\nG\r\n");
    Call(app, "RunMacro", {"ThisDrawing.DrawGrid"});
    EXPECT_EQ(sim->journal().Lines().last(),
              "call Application.RunMacro call(\"ThisDrawing.DrawGrid\") -> Empty");
    EXPECT_TRUE(sim->journal().Lines().contains("grid \"1|100.000000|0.000000|0.000000|500.000000|300.000000|KRZYZ|G\""));
}

// A raster of the script keeps its handle: elements after it are numbered past it. The person picks the
// raster as an entity of the drawing, and its image answers the box around its corners.
TEST_F(InProcessSim, ARasterKeepsItsHandleIsPickedAsAnEntityAndHasABoundingBox)
{
    auto sim = Started("autocad", "document C:\\dwg\\plan.dwg\n"
                                  "raster C:\\r\\scan.png 10 20 640 480 handle=3EA pixels=640,480\n"
                                  "element LINE points=0,0;1,1\nelement LINE points=1,1;2,2\nelement LINE points=2,2;3,3\n"
                                  "pick 3ea\npick 3EB\npick 77");
    const Variant doc = Get(Variant(sim->application()), "ActiveDocument");
    const Variant ms = Get(doc, "ModelSpace");
    ASSERT_EQ(Get(ms, "Count").toInt32(), 4);
    QStringList handles;
    for (int32_t i = 0; i < 4; ++i)
        handles << Get(Call(ms, "Item", {i}), "Handle").toString();
    handles.sort();
    EXPECT_EQ(handles.removeDuplicates(), 0) << handles.join(u' ').toStdString();
    EXPECT_TRUE(handles.contains("3EA"));
    EXPECT_EQ(Get(Call(doc, "HandleToObject", {"3EA"}), "ObjectName").toString(), "AcDbRasterImage");

    const Variant utility = Get(doc, "Utility");
    Variant entity = Variant::Ref(), point = Variant::Ref();
    Call(utility, "GetEntity", {entity, point, Variant("Wskaż raster")});
    EXPECT_EQ(Get(entity.deref(), "ObjectName").toString(), "AcDbRasterImage") << sim->journal().Lines().join('\n').toStdString();
    EXPECT_EQ(Get(entity.deref(), "Handle").toString(), "3EA");
    EXPECT_EQ(point.deref(), Variant(VariantArray::FromList({10.0, 20.0, 0.0})));
    Variant lo = Variant::Ref(), hi = Variant::Ref();
    Call(entity.deref(), "GetBoundingBox", {lo, hi});
    EXPECT_EQ(lo.deref(), Variant(VariantArray::FromList({10.0, 20.0, 0.0})));
    // The corner 10,20 plus the size 640 by 480 gives 650,500. Picking by handle also answers a
    // point, for the raster its corner.
    EXPECT_EQ(hi.deref(), Variant(VariantArray::FromList({650.0, 500.0, 0.0})));
    Call(utility, "GetEntity", {entity, point, Variant("Wskaż linię")});
    EXPECT_EQ(Get(entity.deref(), "ObjectName").toString(), "AcDbLine");
    // The third pick names handle 77, which no entity has, so the call fails and does not return
    // the entity of the pick before.
    EXPECT_EQ(CodeOf([&] { Call(utility, "GetEntity", {entity, point, Variant("Wskaż")}); }), E_FAIL);
}

// A quoted answer is the name itself, blanks, "(" and "!" included; unquoted, a blank answers the prompt
// and "(" or "!" is AutoLISP. The text prompt takes "(" as text unless TEXTEVAL is 1.
TEST_F(InProcessSim, PromptsTakeQuotedNamesAndTheTextPromptEvaluatesOnlyUnderTexteval)
{
    // Commands go in as one string, with a carriage return ending each answer. The elements
    // reference follows the live list, so the sizes checked below grow with each command.
    auto sim = Started("autocad", "document C:\\dwg\\plan.dwg\nelement LINE handle=2A points=0,0,0;1,1,0");
    const Variant doc = Get(Variant(sim->application()), "ActiveDocument");
    const std::vector<Element>& elements = sim->drawing().Active()->elements;
    const auto send = [&](const QString& command) { Call(doc, "SendCommand", {command}); };
    // The folder has a blank, and the file name holds an AutoLISP loop that erases entities until
    // none is left. As a quoted answer it must be only a name, and the block is called after the
    // file without its extension.
    const QString path = tree.write(QStringLiteral("blocks lib/cross (while(entnext)(entdel(entnext))).dwg"), "AC1015");
    const QString answers = QStringLiteral("\r_X\r1\r_Y\r1\r_ROTATE\r0d\r5,5,0\r");

    send(QStringLiteral("_-INSERT\r\"") + path + QLatin1Char('"') + answers);
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[1].block, "cross (while(entnext)(entdel(entnext)))");

    // Three layers are made from similar answers. Unquoted, !vtx is replaced by the variable's
    // value, L1; quoted, "!vtx" and "(setq vtx 2)" become layer names as they stand. The last two
    // returns end the final name and then the command itself.
    send(QStringLiteral("(setq vtx \"L1\")\r_-layer\r_n\r!vtx\r_n\r\"!vtx\"\r_n\r\"(setq vtx 2)\"\r\r"));
    EXPECT_EQ(sim->drawing().Active()->tables.layers, QStringList({"0", "L1", "!vtx", "(setq vtx 2)"}));

    send(QStringLiteral("_-TEXT\r1,1,0\r\r0\r(strcat \"a\" \"b\")\r"));
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[2].text, "(strcat \"a\" \"b\")");
    EXPECT_EQ(Call(doc, "GetVariable", {"TEXTEVAL"}), Variant(int32_t(0)));
    send(QStringLiteral("(setvar \"TEXTEVAL\" 1)\r_-TEXT\r1,1,0\r\r0\r(strcat \"a\" \"b\")\r"));
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[3].text, "ab");

    // Unquoted, the path's blank answers the prompt and its "(while ...)" empties the drawing.
    send(QStringLiteral("_-INSERT\r") + path + answers);
    EXPECT_TRUE(elements.empty());
}

TEST_F(InProcessSim, TheGridMacroDrawsEachKindAndStopsAtTheBreakFile)
{
    auto sim = Started("autocad", "document C:\\dwg\\plan.dwg\n");
    const Variant app(sim->application());
    Call(app, "LoadDVB", {ProjectFile("Hookplane_1_2.dvb")});
    const QString breakFile = os::PrivateTempDir() + "vtustnc.bab";
    QFile::remove(breakFile);
    // 3 rows (X 5612300 to 5612500) of 4 nodes (Y 6500000 to 6500300).
    const auto run = [&](const char* kind, const char* step = "100.000000") {
        sim->drawing().Active()->elements.clear();
        sim->journal().Clear();
        WriteTemp("Hookplane_in.tmp", QString("DrawGrid\r\n%1\r\n%2\r\n5612300.000000\r\n6500000.000000\r\n5612500.000000\r\n"
                                              "6500300.000000\r\nKRZ\r\nP\r\n%3\r\n")
                                          .arg(kind, step, breakFile)
                                          .toUtf8());
        Call(app, "RunMacro", {"ThisDrawing.DrawGrid"});
        return sim->drawing().Active()->elements;
    };
    // The nodes are numbered row by row, four to a row, so index 4 is the first node of the second
    // row: X 5612300 + 100 = 5612400, Y 6500000, with the text P5. The request gives X before Y,
    // while a point in the drawing holds Y first, hence 6500000, 5612400.
    const std::vector<Element> texts = run("2");
    ASSERT_EQ(texts.size(), 12u);
    EXPECT_EQ(texts[4].text, "P5");
    EXPECT_EQ(texts[4].points[0], (Point3{6500000, 5612400, 0}));
    EXPECT_EQ(texts[11].text, "P12");
    EXPECT_EQ(texts[11].points[0], (Point3{6500300, 5612500, 0}));

    const std::vector<Element> lines = run("1");
    // Each of the 12 nodes is a cross of four separate lines, 48 in all. An arm is 5 units long at
    // this step and starts at the node: the first goes down to 5612295, the last goes right to
    // 6500305.
    ASSERT_EQ(lines.size(), 48u);
    EXPECT_EQ(lines[0].points, (std::vector<Point3>{{6500000, 5612300, 0}, {6500000, 5612295, 0}}));
    EXPECT_EQ(lines[47].points, (std::vector<Point3>{{6500300, 5612500, 0}, {6500305, 5612500, 0}}));

    // Blocks only of a block the drawing or a drawing file has.
    EXPECT_TRUE(run("0").empty());
    EXPECT_TRUE(sim->journal().Lines().contains("grid block \"KRZ\" not found"));
    sim->drawing().Active()->tables.blocks.insert("KRZ", QString());
    const std::vector<Element> blocks = run("0");
    ASSERT_EQ(blocks.size(), 12u);
    EXPECT_EQ(blocks[0].block, "KRZ");
    EXPECT_EQ(blocks[0].type, "INSERT");

    // A step of zero would never get from one node to the next, so the request is refused as a
    // whole and nothing is drawn.
    EXPECT_TRUE(run("2", "0.000000").empty());
    EXPECT_TRUE(sim->journal().Lines().contains("grid request not read"));

    // With the break file there the macro stops once it has drawn the fourth node.
    WriteTemp("vtustnc.bab", " \r\n");
    EXPECT_EQ(run("2").size(), 4u);
    EXPECT_TRUE(sim->journal().Lines().contains("grid broken after 4"));
    // The break file is removed at the start and at the end of the test, because one left behind
    // would also stop the next grid that names it.
    QFile::remove(breakFile);
}

// What the CAD asks for when a member waits for the person: the AutoCAD family's last prompt line (a
// prompt written before the member, the member's own prompt, AutoLISP's), MicroStation's command and
// prompt fields, by automation and by BASIC.
TEST_F(InProcessSim, AWaitingMemberKnowsWhatTheCadAsksFor)
{
    const auto utility = [](Simulator& s) { return Get(Get(Variant(s.application()), "ActiveDocument"), "Utility"); };
    // Returns a function for the table below that fills both fields and then waits for input. It
    // keeps plain pointers, which is fine for the string literals passed here but would not be for
    // text built at run time.
    const auto ustnFields = [](const char* command, const char* prompt) {
        return [command, prompt](Simulator& s) {
            const Variant app(s.application());
            Call(app, "ShowCommand", {QString::fromUtf8(command)});
            Call(app, "ShowPrompt", {QString::fromUtf8(prompt)});
            Call(Get(app, "CadInputQueue"), "GetInput", {int32_t(3), int32_t(2)});
        };
    };
    const struct {
        const char* name;
        const char* profile;
        std::function<void(Simulator&)> ask;
        const char* asking;
    } rows[] = {
        {"a prompt, then GetPoint", "autocad",
         [&](Simulator& s) {
             Call(utility(s), "Prompt", {QString::fromUtf8("Wskaż punkt na rastrze: \r")});
             CodeOf([&] { Call(utility(s), "GetPoint"); });
         },
         "Wskaż punkt na rastrze:"},
        {"GetCorner's own prompt after the first corner's", "autocad",
         [&](Simulator& s) {
             Call(utility(s), "Prompt", {QString::fromUtf8("Wskaż obszar wstawienia rastra: ")});
             CodeOf([&] {
                 Call(utility(s), "GetCorner", {VariantArray::FromList({0.0, 0.0, 0.0}), QString::fromUtf8("Określ przeciwległy narożnik: ")});
             });
         },
         "Określ przeciwległy narożnik:"},
        {"GetEntity's prompt", "autocad",
         [&](Simulator& s) {
             Variant entity = Variant::Ref(), point = Variant::Ref();
             CodeOf([&] { Call(utility(s), "GetEntity", {entity, point, QString::fromUtf8("Wskaż raster")}); });
         },
         "Wskaż raster"},
        {"a prompt cleared", "autocad",
         [&](Simulator& s) {
             Call(utility(s), "Prompt", {QString::fromUtf8("Wskaż raster")});
             // A lone carriage return wipes the prompt line, so GetPoint, which was given no
             // prompt of its own, waits with nothing to show.
             Call(utility(s), "Prompt", {"\r"});
             CodeOf([&] { Call(utility(s), "GetPoint"); });
         },
         ""},
        {"AutoLISP's getpoint", "autocad",
         [](Simulator& s) { s.state().SendCommand(QString::fromUtf8("(getpoint \"\\nWskaż punkt na rysunku:\")\r")); },
         "Wskaż punkt na rysunku:"},
        {"MicroStation's prompt", "microstation-v8", ustnFields("", "Wskaż punkt na rastrze:"), "Wskaż punkt na rastrze:"},
        {"MicroStation's command and prompt", "microstation-v8", ustnFields("Wstawianie rastra", "Wskaż obszar wstawienia rastra:"),
         "Wstawianie rastra > Wskaż obszar wstawienia rastra:"},
        {"MicroStation BASIC", "microstation-v7",
         [this](Simulator& s) {
             // The macro file is written in Windows-1250, the encoding in which the Polish prompt
             // must be read back.
             const QString macro = tree.write("ask.bas", os::ToCp1250(QString::fromUtf8(
                                                             "Sub main\nMbeWritePrompt \"Wskaż punkt na rastrze:\"\n"
                                                             "MbeGetInput MBE_DataPointInput, MBE_ResetInput\nEnd Sub\n")));
             s.keyins()->Run("MACRO " + macro);
         },
         "Wskaż punkt na rastrze:"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto sim = Started(row.profile, "document C:\\cad\\plan.dwg");
        QStringList seen;
        // Called when a member finds no input waiting. It notes what the CAD asks for at that
        // moment and returns false, meaning that no input will come, so the member ends and the
        // test does not hang.
        sim->input().SetWaitForUser([&] {
            seen << sim->state().asking;
            return false;
        });
        row.ask(*sim);
        seen.removeDuplicates(); // MicroStation's queue looks for input before it takes it
        // The comparison is with a list of one entry even where the text is empty, so the cleared
        // prompt passes only if the member really waited; a handler that was never called would
        // leave the list empty.
        EXPECT_EQ(seen, QStringList{QString::fromUtf8(row.asking)}) << sim->journal().Text().toStdString();
        sim->Stop();
    }
}
