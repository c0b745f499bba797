// The link's settings in the registry: machine and user values, defaults, a bad value, a refused
// machine write, the Temp copy, and the coLog guard around object creation.
#include "cadlink/CadSettings.h"
#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/tests/LinkTestSupport.h"

#include "core/VtWindowsTools.h"
#include "platform/automation/HResult.h"

using namespace linktest;

namespace {

// The values that do not hang on the CAD type, such as hpPlatform1 to hpPlatform8 and
// hpAutoDetectPlatform, lie directly in this key; those of one CAD lie in a subkey named by its
// code, as Key() builds it.
const QString kWide = QStringLiteral("SOFTWARE\\Velt\\Hookplane");

QString Key(const char* code)
{
    return kWide + QLatin1Char('\\') + QLatin1String(code);
}

class Settings : public LinkTest {
protected:
    // Static, so that the table's lambdas, which capture nothing, can call it. A failing
    // ASSERT_TRUE leaves only Put itself: the test is marked as failed, but the row goes on.
    static void Put(os::RegRoot root, const QString& key, const char* name, const char* value)
    {
        ASSERT_TRUE(WriteRegText(root, key, QLatin1String(name), QLatin1String(value)));
    }
};

TEST_F(Settings, ReadingTable)
{
    struct Row {
        const char* name;
        // Both go into the link state before loading, since they choose the subkey: cadUstn8 with
        // version 201 goes with USTNXM, with version 0 it goes with USTN.
        int32_t cadType, cadVersion;
        std::function<void()> store;
        std::function<void(const CadLinkState&)> check;
    };
    const Row rows[] = {
        {"hplock 1 of the machine, 0 of the user", cadAcad, 0,
         [] {
             Put(HKEY_LOCAL_MACHINE, Key("ACAD"), "hplock", "1");
             Put(HKEY_CURRENT_USER, Key("ACAD"), "hplock", "0");
         },
         [](const CadLinkState& s) { EXPECT_FALSE(s.settings.hplock); }},
        {"hplock only of the machine", cadAcad, 0, [] { Put(HKEY_LOCAL_MACHINE, Key("ACAD"), "hplock", "1"); },
         [](const CadLinkState& s) { EXPECT_TRUE(s.settings.hplock); }},
        {"the first platform of the machine only: the user's pass gives the default", cadAcad, 0,
         [] { Put(HKEY_LOCAL_MACHINE, kWide, "hpPlatform1", "12"); },
         [](const CadLinkState& s) {
             // The machine's 12 is lost: the user's pass finds no hpPlatform1 and sets the default
             // 2 again. A missing hplock in the user's key, by contrast, leaves the machine's
             // value standing, as the row before shows.
             EXPECT_EQ(s.settings.PreferredPlatforms, (std::array<int32_t, 8>{2, 1, 21, 12, 11, 41, 31, 60}));
         }},
        {"the user's platforms win", cadAcad, 0,
         [] {
             Put(HKEY_LOCAL_MACHINE, kWide, "hpPlatform1", "12");
             Put(HKEY_CURRENT_USER, kWide, "hpPlatform1", "21");
             // hpPlatform8 is the last slot, index 7. The slots between keep their defaults and
             // nothing removes doubles, so 21 stands at index 0 and at index 2.
             Put(HKEY_CURRENT_USER, kWide, "hpPlatform8", "2");
         },
         [](const CadLinkState& s) { EXPECT_EQ(s.settings.PreferredPlatforms, (std::array<int32_t, 8>{21, 1, 21, 12, 11, 41, 31, 2})); }},
        {"a word for useaxauto reads as false", cadAcad, 0, [] { Put(HKEY_CURRENT_USER, Key("ACAD"), "useaxauto", "yes"); },
         [](const CadLinkState& s) { EXPECT_FALSE(s.settings.useaxauto); }},
        {"a DWORD 1 reads as true", cadAcad, 0,
         [] {
             Put(HKEY_LOCAL_MACHINE, Key("ACAD"), "useaxauto", "0");
             ASSERT_TRUE(WriteRegValue(HKEY_CURRENT_USER, Key("ACAD"), QStringLiteral("useaxauto"), REG_DWORD, os::RegDwordData(1)));
         },
         [](const CadLinkState& s) { EXPECT_TRUE(s.settings.useaxauto); }},
        {"MicroStation XM always uses automation", cadUstn8, 201, [] { Put(HKEY_CURRENT_USER, Key("USTNXM"), "useaxauto", "0"); },
         [](const CadLinkState& s) { EXPECT_TRUE(s.settings.useaxauto); }},
        {"MicroStation J defaults to DDE", cadUstn7, 0, {}, [](const CadLinkState& s) { EXPECT_FALSE(s.settings.useaxauto); }},
        {"defaults", cadIcad, 0, {},
         [](const CadLinkState& s) {
             EXPECT_TRUE(s.settings.useaxauto);
             EXPECT_TRUE(s.settings.icadUseDXF);
             EXPECT_FALSE(s.settings.icadTestRasterObjBug);
             EXPECT_EQ(s.settings.hpGetComObjMode, 1);
             EXPECT_EQ(Std(s.settings.hpIcadClassString), "ICAD.Application");
             EXPECT_TRUE(s.settings.hpAutoDetectPlatform);
         }},
        {"every value is read from the current subkey", cadTurbo, 0,
         [] {
             // Loading takes these ICAD-named values for a TurboCAD link too: the CAD type picks
             // the subkey, not which of them are read.
             Put(HKEY_CURRENT_USER, Key("TCAD"), "hpIcadClassString", "X.Application");
             Put(HKEY_CURRENT_USER, Key("TCAD"), "icadOnlyTFW", "1");
             Put(HKEY_CURRENT_USER, kWide, "hpAutoDetectPlatform", "0");
         },
         [](const CadLinkState& s) {
             EXPECT_EQ(Std(s.settings.hpIcadClassString), "X.Application");
             EXPECT_TRUE(s.settings.icadOnlyTFW);
             EXPECT_FALSE(s.settings.hpAutoDetectPlatform);
         }},
        {"a bad number is skipped, the user's later values still read", cadUstn8, 0,
         [] {
             Put(HKEY_LOCAL_MACHINE, Key("USTN"), "hpGetComObjMode", "two");
             Put(HKEY_LOCAL_MACHINE, Key("USTN"), "hplock", "1");
             Put(HKEY_CURRENT_USER, Key("USTN"), "hpGetComObjMode", "0");
             Put(HKEY_CURRENT_USER, Key("USTN"), "hpUseVbaMacro", "0");
             // Bad in both roots, so hpPlatform2 falls back to its default 1, while hpPlatform3
             // behind it is still read as 41.
             Put(HKEY_LOCAL_MACHINE, kWide, "hpPlatform2", "x");
             Put(HKEY_CURRENT_USER, kWide, "hpPlatform2", "x");
             Put(HKEY_CURRENT_USER, kWide, "hpPlatform3", "41");
         },
         [](const CadLinkState& s) {
             EXPECT_EQ(s.settings.hpGetComObjMode, 0);
             EXPECT_TRUE(s.settings.hplock);
             EXPECT_FALSE(s.settings.hpUseVbaMacro);
             EXPECT_EQ(s.settings.PreferredPlatforms[1], 1);
             EXPECT_EQ(s.settings.PreferredPlatforms[2], 41);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // These two directories hold the registry's stores. Without removing them a row would read
        // what a former one stored: the user's hplock 0 of the first row would turn the second
        // row's expected true into false.
        QDir(tree.file("config")).removeRecursively();
        QDir(tree.file("machine")).removeRecursively();
        ResetCadLinkState();
        if (row.store)
            row.store();
        CadLinkStateForSetup().platform.CadType = row.cadType;
        CadLinkStateForSetup().platform.CadVersion = row.cadVersion;
        LoadCadSettings();
        row.check(CadLink());
    }
    // Checked once after the loop, on the log of the whole table. MissingInOrder gives back the
    // expected text that was not found, so an empty answer means that the line is there.
    EXPECT_TRUE(MissingInOrder(LogLines(), {QStringLiteral("hpGetComObjMode = \"two\" is no whole number, skipped")}, false)
                    .isEmpty());
}

TEST_F(Settings, SavingWritesTheCodesValuesToBothRoots)
{
    CadLinkState& s = CadLinkStateForSetup();
    s.platform.CadType = cadIcad;
    s.settings.hplock = true;
    s.settings.hpIcadClassString = QStringLiteral("GStarCAD.Application");
    SaveCadSettings();
    for (os::RegRoot root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        // The lists compare by order as well as by name. useaxauto is absent here and appears for
        // cadAcad below: saving writes the names that belong to the CAD type, not the whole of the
        // settings.
        EXPECT_EQ(os::RegistryValueNames(root, Key("ICAD")),
                  (QStringList{"hplock", "icadUseDXF", "icadTestRasterObjBug", "icadOnlyTFW", "hpIcadClassString"}));
        EXPECT_EQ(ReadRegText(root, Key("ICAD"), QStringLiteral("hplock")), QStringLiteral("1"));
        EXPECT_EQ(ReadRegText(root, kWide, QStringLiteral("hpPlatform3")), QStringLiteral("12"));
    }
    s.platform.CadType = cadAcad;
    SaveCadSettings();
    EXPECT_EQ(os::RegistryValueNames(HKEY_CURRENT_USER, Key("ACAD")),
              (QStringList{"hplock", "useaxauto", "hpUseVbaMacro", "hpPreferVbaMacro"}));
}

TEST_F(Settings, RefusedMachineWriteStillWritesTheUsersValues)
{
    // The machine's store lies below a file: no one can create it, not even root.
    tree.write(QStringLiteral("blocker"), "file");
    testsupport::EnvGuard blocked("SHEETSMITH_MACHINE_DIR", tree.file(QStringLiteral("blocker/machine")).toStdString());
    CadLinkStateForSetup().platform.CadType = cadAcad;
    CadLinkStateForSetup().settings.hplock = true;
    SaveCadSettings();
    // Reading from a store that cannot exist gives an empty text, not an error.
    EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, Key("ACAD"), QStringLiteral("hplock")).isEmpty());
    EXPECT_EQ(ReadRegText(HKEY_CURRENT_USER, Key("ACAD"), QStringLiteral("hplock")), QStringLiteral("1"));
    EXPECT_EQ(ReadRegText(HKEY_CURRENT_USER, kWide, QStringLiteral("hpPlatform8")), QStringLiteral("60"));
}

TEST_F(Settings, TempCopyKeepsTheRunningSettings)
{
    CadLinkState& s = CadLinkStateForSetup();
    s.platform.CadType = cadAcad;
    s.settings.useaxauto = false;
    s.settings.hplock = true;
    SaveCadSettings(QStringLiteral("Hookplane\\Temp"));
    // The settings window stores other values in the live key meanwhile.
    Put(HKEY_CURRENT_USER, Key("ACAD"), "useaxauto", "1");
    // Both stored values are the opposite of the running ones, so the two loads below cannot be
    // mixed up: Temp gives false and true, the live key gives true and false.
    Put(HKEY_CURRENT_USER, Key("ACAD"), "hplock", "0");
    LoadCadSettings(QStringLiteral("Hookplane\\Temp"));
    EXPECT_FALSE(s.settings.useaxauto);
    EXPECT_TRUE(s.settings.hplock);
    LoadCadSettings();
    EXPECT_TRUE(s.settings.useaxauto);
    EXPECT_FALSE(s.settings.hplock);
}

TEST_F(Settings, CreationGuard)
{
    StartSim(QStringLiteral("coreldraw")); // "CorelDRAW.Application.14" creates the running application
    const QString id = QStringLiteral("CorelDRAW.Application.14");
    // The guard keeps one value per class name here: "0" for a creation that has not come back,
    // "1" once it came back, "2" after the user refused it.
    const QString guardKey = kWide + QStringLiteral("\\coLog");
    auto guard = [&] { return ReadRegText(HKEY_CURRENT_USER, guardKey, id); };
    // Turns the thrown Error into its HRESULT, so that success and refusal can be compared in one
    // way. The created object is not returned here; it is found in connection.CadAppInterface.
    auto create = [&]() -> automation::HResult {
        try {
            CreateOleObjectGuarded(id);
            return automation::S_OK;
        } catch (const automation::Error& e) {
            return e.hr();
        }
    };

    EXPECT_EQ(create(), automation::S_OK);
    EXPECT_EQ(guard(), QStringLiteral("1"));
    EXPECT_FALSE(CadLink().connection.CadAppInterface.isEmpty());

    // A creation that never came back: asked, Yes tries again.
    Put(HKEY_CURRENT_USER, guardKey, "CorelDRAW.Application.14", "0");
    dialogs.Queue(ui::mrYes);
    EXPECT_EQ(create(), automation::S_OK);
    EXPECT_EQ(guard(), QStringLiteral("1"));
    ASSERT_EQ(dialogs.ShownDialogs().size(), 1);
    EXPECT_EQ(dialogs.ShownDialogs()[0].type, ui::MsgDlgType::Error);

    // No: refused at once, and from then on without asking.
    Put(HKEY_CURRENT_USER, guardKey, "CorelDRAW.Application.14", "0");
    dialogs.Queue(ui::mrNo);
    EXPECT_EQ(create(), automation::CO_E_CLASSSTRING);
    EXPECT_EQ(guard(), QStringLiteral("2"));
    EXPECT_EQ(create(), automation::CO_E_CLASSSTRING);
    // Two, not three: one for Yes and one for No. The second refused call found "2" and showed
    // nothing.
    EXPECT_EQ(dialogs.ShownDialogs().size(), 2);

    // Without automatic settings the guard is not asked but still records.
    CadLinkStateForSetup().settings.hpUseAutoSettings = false;
    // The "2" from before still stands when this call starts, yet it is passed over and then
    // replaced by "1", which also takes back the earlier refusal.
    EXPECT_EQ(create(), automation::S_OK);
    EXPECT_EQ(guard(), QStringLiteral("1"));

    // A failing creation ends as "1" as well and raises its own error.
    EXPECT_EQ([&] {
        try {
            CreateOleObjectGuarded(QStringLiteral("CorelDRAW.Application"));
        } catch (const automation::Error& e) {
            return e.hr();
        }
        return automation::S_OK;
    }(), automation::REGDB_E_CLASSNOTREG);
    // So "1" says that the call came back, not that it succeeded. The name without ".14" has a
    // guard value of its own.
    EXPECT_EQ(ReadRegText(HKEY_CURRENT_USER, guardKey, QStringLiteral("CorelDRAW.Application")), QStringLiteral("1"));
}

} // namespace
