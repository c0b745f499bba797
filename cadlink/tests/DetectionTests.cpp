// Finding the running CAD: the detection's ticks on the virtual clock, the keys and the copied block
// sent to another program's window, and a CAD that automation cannot reach registering itself through
// a load command typed into its command line.
#include "cadlink/CadBinding.h"
#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/CadDetection.h"
#include "cadlink/CadLinkUi.h"
#include "cadlink/CadSettings.h"
#include "cadlink/tests/SharedServerSupport.h"

#include "platform/os/TempFolder.h"


using namespace linktest;
using hookplane::DetectionTicks;

namespace {

// Key under HKEY_CURRENT_USER that Prefer fills with the platform order; the DDE test also writes
// into its ACAD subkey.
const QString kWide = QStringLiteral("SOFTWARE\\Velt\\Hookplane");

class Detection : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        // All eight codes are enabled here, the same eight that the Prefer calls put in order. A
        // test that needs a shorter list builds it again in its own body.
        BuildEnabledPlatforms({2, 1, 12, 11, 21, 41, 31, 60});
    }
    // The preferred order as the registry holds it (InitCad reads it again).
    void Prefer(std::array<int32_t, 8> order)
    {
        // Value names count from 1, so n = 0 writes hpPlatform1 and n = 7 writes hpPlatform8. A
        // failed ASSERT in this helper leaves the helper, not the test, so the test would run on
        // with the old order.
        for (int n = 0; n < 8; ++n)
            ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, kWide, QStringLiteral("hpPlatform%1").arg(n + 1), QString::number(order[size_t(n)])));
        // Tests that drive DetectionTicks themselves need the new order in the loaded settings
        // before the first tick.
        LoadCadSettings();
    }
    cadsim::Simulator& StartUnreachable(const char* profile, const QString& title = {})
    {
        return StartSim(UnreachableProfile(profile, title));
    }

    os::VirtualClock clock;
    // Declared after the clock it installs, so it is destroyed first and the clock in use is not a
    // destroyed one.
    os::ScopedClock scopedClock{clock};
};

TEST_F(Detection, WithoutACadTheWindowClosesAfterEighteenTicksAtNinetyNine)
{
    DetectionTicks ticks;
    QStringList states;
    int progress = -1;
    while (ticks.Tick([&](const QString& s) { states << s; }) == DetectionTicks::Outcome::Going) {
        // Progress may stand still between ticks but must not go back. Starting from -1 lets a
        // first value of 0 pass.
        EXPECT_GE(ticks.Progress(), progress);
        progress = ticks.Progress();
        // Nothing else in this loop moves the virtual time. The step of 100 ms is the pace the
        // headless run is held to: 18 ticks in at least 1800 ms.
        clock.Advance(100);
    }
    EXPECT_EQ(ticks.Ticks(), 18);
    EXPECT_EQ(ticks.Progress(), 99);
    EXPECT_EQ(CadLink().platform.CadType, cadNone);
    // One text for each of the eight preferred platforms over eighteen ticks, so some ticks report
    // no text.
    EXPECT_EQ(states.size(), 8) << Std(states.join('\n'));
    // The expected name comes from the loaded settings, which ties the first probe to the
    // preferred order and not to the order given to BuildEnabledPlatforms.
    EXPECT_EQ(states.value(0), QStringLiteral("Wykrywanie ") + PlatformLongName(CadLink().settings.PreferredPlatforms[0]) + QStringLiteral(" ..."));
    EXPECT_FALSE(CadLink().connection.NoCadDialogEnabled) << "no no-CAD window while probing";
}

TEST_F(Detection, TheFirstPreferredPlatformRunningClosesAtTheEleventhTick)
{
    // 12 goes first so that the simulated AutoCAD answers to the very first platform probed;
    // further down the order the tick count would differ.
    Prefer({12, 2, 1, 11, 21, 41, 31, 60});
    StartSim(QStringLiteral("autocad"));
    DetectionTicks ticks;
    while (ticks.Tick() == DetectionTicks::Outcome::Going)
        ;
    EXPECT_EQ(ticks.Ticks(), 11);
    EXPECT_EQ(CadLink().platform.CadType, cadAcad);
    // Detection by ticks settles the platform and leaves no link open behind it.
    EXPECT_FALSE(CadLink().connection.LinkOpen);
}

TEST_F(Detection, ADisabledPlatformCostsAnEmptyTick)
{
    Prefer({41, 12, 2, 1, 11, 21, 31, 60});
    // 41 stays first in the preferred order but is missing from the enabled list, which is the
    // combination under test.
    BuildEnabledPlatforms({12, 2, 1, 11, 21, 31, 60});
    StartSim(QStringLiteral("autocad"));
    DetectionTicks ticks;
    QStringList states;
    while (ticks.Tick([&](const QString& s) { states << s; }) == DetectionTicks::Outcome::Going)
        ;
    // The eleven ticks of a hit on the first platform plus one for the skipped 41 make 12. The
    // skipped platform gives no text, so the single text collected belongs to AutoCAD.
    EXPECT_EQ(ticks.Ticks(), 12);
    EXPECT_EQ(states.size(), 1) << Std(states.join('\n'));
    EXPECT_EQ(CadLink().platform.CadType, cadAcad);
}

TEST_F(Detection, HeadlessTicksRunOnTheClock)
{
    const int64_t before = clock.Elapsed();
    DetectionTicks ticks;
    hookplane::RunDetectionTicksOnClock(ticks);
    EXPECT_EQ(ticks.Ticks(), 18);
    // Measured as a difference, so the test does not depend on where the virtual clock starts. 18
    // ticks of 100 ms make 1800; the bound is a lower one, so a little more time is allowed.
    EXPECT_GE(clock.Elapsed() - before, 1800);
}

// The low word of lParam is the repeat count 1 and the next byte the scan code. For the carriage
// return, scan code 0x1C gives 0x001C0001 for WM_CHAR; the key-down value adds 0x40000000 to that
// and the key-up value 0xC0000000.
TEST(PostedKeys, MessagesAndTheirLParams)
{
    using K = hookplane::PostedKey;
    struct Row {
        const char* name;
        QString text;
        std::vector<K> messages;
    };
    // In the text, character 0 makes the next character a key down alone and character 1 makes it
    // a key up alone, with no WM_CHAR. A 0 with nothing after it produces no message, and what
    // came before it is still delivered.
    const Row rows[] = {
        {"carriage return: down, char, up", QStringLiteral("\r"),
         {{os::WM_KEYDOWN, 13, 0x401C0001}, {os::WM_CHAR, 13, 0x001C0001}, {os::WM_KEYUP, 13, qintptr(0xC01C0001u)}}},
        {"escape", QString(QChar(27)),
         {{os::WM_KEYDOWN, 27, 0x40010001}, {os::WM_CHAR, 27, 0x00010001}, {os::WM_KEYUP, 27, qintptr(0xC0010001u)}}},
        {"letters and a bracket: characters only", QStringLiteral("a("),
         {{os::WM_CHAR, 'a', 0x001E0001}, {os::WM_CHAR, '(', 0x000A0001}}},
        {"escaped key down and key up", QString(QChar(0)) + QChar('Q') + QChar(1) + QChar('Q'),
         {{os::WM_KEYDOWN, 'Q', 0x40100001}, {os::WM_KEYUP, 'Q', qintptr(0xC0100001u)}}},
        {"an escape at the end ends the walk", QStringLiteral("1") + QChar(0), {{os::WM_CHAR, '1', 0x00020001}}},
        {"a character off the table has scan code 0", QStringLiteral("ż"), {{os::WM_CHAR, 0x17C, 0x00000001}}},
    };
    for (const Row& r : rows) {
        const std::vector<K> got = hookplane::KeyMessages(r.text);
        // Must be an ASSERT: the loop below indexes both lists by the length of the result, and a
        // longer result would read past the end of the expected row.
        ASSERT_EQ(got.size(), r.messages.size()) << r.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].message, r.messages[i].message) << r.name << " " << i;
            EXPECT_EQ(got[i].wParam, r.messages[i].wParam) << r.name << " " << i;
            EXPECT_EQ(got[i].lParam, r.messages[i].lParam) << r.name << " " << i;
        }
    }
}

TEST(CopyData, Utf16WithItsZeroAndTheLimit)
{
    // The string holds 20 UTF-16 units, so the block must be (20 + 1) * 2 = 42 bytes. The letter
    // outside ASCII would expose a conversion to a narrower encoding.
    const QString command = QStringLiteral("(load\"C:\\\\tmp\\\\ż1\")\r");
    const std::optional<QByteArray> block = hookplane::CopyDataText(command);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->size(), (command.size() + 1) * 2) << "the size counts the zero";
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(block->constData()), command.size()), command);
    EXPECT_EQ(block->right(2), QByteArray(2, '\0'));
    // 255 characters and the closing zero make 256 units, the longest text accepted; one character
    // more gives an empty optional.
    EXPECT_TRUE(hookplane::CopyDataText(QString(255, QLatin1Char('x'))));
    EXPECT_FALSE(hookplane::CopyDataText(QString(256, QLatin1Char('x')))) << "a command is refused, never cut";
}

TEST_F(Detection, RegistrationTexts)
{
    // The platform code given to the function comes out as the last argument of AddCadApp.
    EXPECT_EQ(hookplane::RegistrationLisp(12),
              QStringLiteral("(vl-load-com) (setq hpapp (vlax-get-or-create-object \"HookplaneSvrConnector.HpConApplication\")) "
                             "(vlax-invoke-method hpapp 'AddCadApp (vlax-get-Acad-Object) 0 12) (vlax-release-object hpapp)"));
    // Backslashes in the path are doubled because AutoLISP reads a single one in a string as an
    // escape. progeCAD gets the load and the run as two command calls, ZWCAD below gets both in
    // one.
    EXPECT_EQ(hookplane::ProgeLoaderLisp(QStringLiteral("C:\\p\\L.vbi")),
              QStringLiteral("(command \"_-vbaload\" \"C:\\\\p\\\\L.vbi\") (command \"_-vbarun\" \"AddCadApp\")"));
    EXPECT_EQ(hookplane::ZwcadLoaderLisp(QStringLiteral("C:\\p\\L.zvb")),
              QStringLiteral("(command \"_-vbaload\" \"C:\\\\p\\\\L.zvb\" \"_-vbarun\" \"AddCadApp\")"));
    // The flag changes two things: with false the text ends in a carriage return and has no space
    // after load, with true it has the space and no return.
    EXPECT_EQ(hookplane::RegistrationLoadCommand(QStringLiteral("C:\\t\\12"), false), QStringLiteral("(load\"C:\\\\t\\\\12\")\r"));
    EXPECT_EQ(hookplane::RegistrationLoadCommand(QStringLiteral("C:\\t\\12"), true), QStringLiteral("(load \"C:\\\\t\\\\12\")"));
}

// The port whose main window sends the load command.
class SenderUi final : public CadLinkUi {
public:
    // An arbitrary value that the test looks for in the journal, where it appears in decimal:
    // 0x5150 is 20816.
    static constexpr os::WindowHandle kWindow = 0x5150;
    // The shared pointer has a deleter that does nothing, because this object lives on the test's
    // stack. The port that was set before is kept and put back by the destructor, so a SenderUi
    // must outlive the detection it serves.
    SenderUi() : before_(SetCadLinkUi(std::shared_ptr<CadLinkUi>(this, [](CadLinkUi*) {}))) {}
    ~SenderUi() override { SetCadLinkUi(before_); }
    os::WindowHandle ApplicationWindow() override { return kWindow; }

private:
    std::shared_ptr<CadLinkUi> before_;
};

TEST_F(Detection, AnUnreachableAutoCadRegistersThroughItsWindowAndConnects)
{
    const InProcessKeeper keeper;
    SenderUi sender;
    StartUnreachable("autocad", QStringLiteral("AutoCAD 2018 - [Drawing1.dwg]"));
    // The ticks found nothing (automation cannot reach it): the window search follows.
    const bool found = hookplane::DetectCadPlatform([](DetectionTicks&) { CadLinkStateForSetup().platform.CadType = cadNone; });
    const QStringList journal = Journal();
    EXPECT_TRUE(found) << Std(journal.join('\n'));
    EXPECT_EQ(CadLink().platform.CadType, cadAcad);
    EXPECT_TRUE(CadLink().connection.ServerSuppliedApp);
    EXPECT_TRUE(CadLink().connection.CadConnected) << "connected through the handed-over object";
    EXPECT_FALSE(journal.filter(QStringLiteral("copydata 0")).isEmpty()) << Std(journal.join('\n'));
    EXPECT_FALSE(journal.filter(QStringLiteral("bytes from %1").arg(SenderUi::kWindow)).isEmpty()) << "sent by the main window";
    // The .lsp is gone.
    EXPECT_TRUE(QDir(os::PrivateTempDir()).entryList({QStringLiteral("*.lsp")}, QDir::Files).isEmpty());
}

TEST_F(Detection, NoCadWindowAndNoRegistrationAnswerFalse)
{
    const InProcessKeeper keeper;
    // The callback runs no tick, so the platform is still unset and the answer rests on the window
    // search alone. The connector is present here; what is lacking is a CAD window.
    EXPECT_FALSE(hookplane::DetectCadPlatform([](DetectionTicks&) {}));
    EXPECT_EQ(CadLink().platform.CadType, cadNone);
}

TEST_F(Detection, ACadThatNeverRegistersIsWaitedForTenSeconds)
{
    // IntelliCAD's window, but the connector is not there: nothing registers.
    const InProcessKeeper keeper(false);
    StartUnreachable("intellicad");
    const int64_t before = clock.Elapsed();
    EXPECT_FALSE(hookplane::DetectCadPlatform([](DetectionTicks&) {}));
    // The two bounds leave 500 ms for everything besides the ten-second wait. The time is virtual,
    // so the test itself does not take ten seconds.
    EXPECT_GE(clock.Elapsed() - before, 10000);
    EXPECT_LT(clock.Elapsed() - before, 10500);
    // The load file must be removed after a wait that ran out too, not just after a registration.
    EXPECT_TRUE(QDir(os::PrivateTempDir()).entryList({QStringLiteral("*.lsp")}, QDir::Files).isEmpty());
}

} // namespace

namespace {

TEST_F(Detection, LoaderProjectsRegisterProgeCadAndZwcad)
{
    struct Row {
        const char* profile;
        const char* loader;
        int32_t type;
        // The lists' backing arrays live as long as the rows only because Row is an aggregate
        // initialized with braces. With a constructor taking the list they would be gone after the
        // initialization.
        std::initializer_list<int32_t> enabled;
    };
    // The main window's platforms include 12: an AutoCAD window is looked for first, then progeCAD's.
    const Row rows[] = {{"progecad", "Hookplane_Loader_proge_1.vbi", cadIcad, {21}},
                        {"progecad", "Hookplane_Loader_proge_1.vbi", cadIcad, {1, 2, 12, 21, 31, 41, 60}},
                        {"zwcad", "Hookplane_Loader_1.zvb", cadIcad, {2, 1, 21}}};
    for (const Row& r : rows) {
        const InProcessKeeper keeper;
        BuildEnabledPlatforms(r.enabled);
        // The loader project must be in place before detection: without it a progeCAD window is
        // not taken as a candidate, as the last test shows.
        Project(QLatin1String(r.loader));
        StartUnreachable(r.profile);
        EXPECT_TRUE(hookplane::DetectCadPlatform([](DetectionTicks&) {})) << r.profile << "\n" << Std(Journal().join(QLatin1Char(10)));
        EXPECT_EQ(CadLink().platform.CadType, r.type) << r.profile;
        EXPECT_TRUE(CadLink().connection.ServerSuppliedApp) << r.profile;
        EXPECT_FALSE(Journal().filter(QStringLiteral("macro AddCadApp registered")).isEmpty()) << r.profile;
        EXPECT_TRUE(sim->state().loadedProjects.join(u'\n').contains(QLatin1String(r.loader))) << r.profile << ": its loader was loaded";
        // The simulator goes first, then the link state and the stores, so that a platform or a
        // handed-over object left from this row cannot make the next one pass.
        sim.reset();
        ResetCadLinkState();
        ClearStores();
    }
}

// The clock of the test that lets the simulated CAD do what has come due each time the link waits.
class SteppingClock final : public os::Clock {
public:
    SteppingClock(os::VirtualClock& time, std::function<void()> onSleep) : time_(time), onSleep_(std::move(onSleep)) {}
    QDateTime Now() override { return time_.Now(); }
    int64_t TickMs() override { return time_.TickMs(); }
    void SleepMs(int64_t ms) override
    {
        // Time moves before the callback runs, so work that falls due during this sleep is done at
        // its end. In the other order it would wait for the next sleep.
        time_.SleepMs(ms);
        onSleep_();
    }

private:
    os::VirtualClock& time_;
    std::function<void()> onSleep_;
};

TEST_F(Detection, ALoaderRegisteringAfterThreeSecondsIsTakenAndItsFileKeptTillThen)
{
    const InProcessKeeper keeper;
    BuildEnabledPlatforms({21});
    Project(QStringLiteral("Hookplane_Loader_proge_1.vbi"));
    StartUnreachable("progecad");
    sim->faults().DelayMacro(QStringLiteral("AddCadApp"), 3000);
    bool lspAtRegistration = false;
    int64_t registeredAt = -1;
    SteppingClock stepping(clock, [&] {
        const auto registered = [&] { return !sim->journal().Lines().filter(QStringLiteral("macro AddCadApp registered")).isEmpty(); };
        const bool before = registered();
        sim->state().RunDue();
        // Comparing the journal before and after RunDue picks out the one sleep in which the
        // registration happened; later sleeps find it already there and leave the recorded values
        // alone.
        if (!before && registered()) {
            registeredAt = clock.Elapsed();
            // Looked up inside the sleep, while detection is still waiting and has had no chance
            // to delete the file.
            lspAtRegistration = !QDir(os::PrivateTempDir()).entryList({QStringLiteral("*.lsp")}, QDir::Files).isEmpty();
        }
    });
    // Replaces the fixture's clock for the rest of this test. Declared after the stepping clock,
    // it is undone before that clock is destroyed.
    const os::ScopedClock scoped(stepping);
    const int64_t before = clock.Elapsed();
    EXPECT_TRUE(hookplane::DetectCadPlatform([](DetectionTicks&) {})) << Std(Journal().join('\n'));
    // If nothing registers, registeredAt stays -1 and this fails as well.
    EXPECT_GE(registeredAt - before, 3000) << "past the 1.5 s of the keys";
    EXPECT_EQ(CadLink().platform.CadType, cadIcad);
    EXPECT_TRUE(CadLink().connection.ServerSuppliedApp);
    EXPECT_TRUE(lspAtRegistration) << "the load file stays until the CAD registered";
    EXPECT_TRUE(QDir(os::PrivateTempDir()).entryList({QStringLiteral("*.lsp")}, QDir::Files).isEmpty());
}

// Found over DDE only: the registration text goes through the command line, and the link then works
// by automation on the handed-over object.
TEST_F(Detection, AnAutoCadOverDdeRegistersAndGoesOnByAutomation)
{
    const InProcessKeeper keeper;
    Prefer({12, 2, 1, 11, 21, 41, 31, 60});
    // Automation is switched off in the settings, so the ticks have to find this AutoCAD over DDE;
    // the check below that useaxauto is true shows that the registration turned it on.
    ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, kWide + QStringLiteral("\\ACAD"), QStringLiteral("useaxauto"), QStringLiteral("0")));
    StartUnreachable("autocad");
    const int64_t before = clock.Elapsed();
    // Unlike the tests with an empty callback, this one runs the ticks to their end, since finding
    // the CAD over DDE is their work.
    EXPECT_TRUE(hookplane::DetectCadPlatform([](DetectionTicks& ticks) {
        while (ticks.Tick() == DetectionTicks::Outcome::Going)
            ;
    }));
    const QStringList journal = Journal();
    EXPECT_EQ(CadLink().platform.CadType, cadAcad) << Std(journal.join('\n'));
    EXPECT_TRUE(CadLink().connection.ServerSuppliedApp) << Std(journal.join('\n'));
    EXPECT_TRUE(CadLink().settings.useaxauto);
    EXPECT_GE(clock.Elapsed() - before, 3000) << "the registration is waited for";
    EXPECT_FALSE(journal.filter(QStringLiteral("_CMDACTIVE")).isEmpty()) << Std(journal.join('\n'));
}

TEST_F(Detection, WithoutTheLoaderProjectProgeCadGetsNoText)
{
    const InProcessKeeper keeper;
    StartUnreachable("progecad");
    // Once with progeCAD's code alone and once among the main window's platforms. One simulator
    // serves both rounds.
    for (const std::vector<int32_t>& enabled : {std::vector<int32_t>{21}, std::vector<int32_t>{1, 2, 12, 21, 31, 41, 60}}) {
        BuildEnabledPlatforms(std::span<const int32_t>(enabled));
        // Asked before DetectCadPlatform to show that the window search itself finds no candidate,
        // so the false below does not come from a registration waited for in vain.
        EXPECT_FALSE(hookplane::FindUnreachableCadWindow()) << enabled.size();
        EXPECT_FALSE(hookplane::DetectCadPlatform([](DetectionTicks&) {})) << enabled.size();
        EXPECT_EQ(CadLink().platform.CadType, cadNone);
    }
}

} // namespace
