// RunLisp against the simulated CAD in process: each route (direct evaluation, typed, loaded from a
// file) per family and version, the secure-load handling of TRUSTEDPATHS, and the refusals. In every
// row cadsim evaluates the program, which writes a marker file; a function defined for the tests
// copies the ".lsp" file while it is being loaded.
#include "cadlink/CadLisp.h"
#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/tests/LinkTestSupport.h"

#include "cadsim/CommandLine.h"
#include "cadsim/model/Journal.h"
#include "core/MyUtls.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/TempFolder.h"
#include "testdata/support/ChildProcess.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace linktest;
using hookplane::RunLisp;

namespace {

// The ".lsp" files of the temporary folder as they were when the program called (snapshot-lsp).
QByteArray& Snapshot()
{
    static QByteArray bytes;
    return bytes;
}

cadsim::lisp::Value TakeSnapshot(cadsim::lisp::Interpreter&, cadsim::lisp::Args&)
{
    const QDir folder(os::ExistingPrivateTempDir());
    for (const QString& name : folder.entryList({QStringLiteral("*.lsp")}, QDir::Files)) {
        QFile f(folder.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            Snapshot() += f.readAll();
    }
    return {};
}

// The fixture's virtual clock, with a look at the link's state at each sleep.
class WatchedClock final : public os::Clock {
public:
    explicit WatchedClock(os::VirtualClock& inner) : inner_(inner) {}
    QDateTime Now() override { return inner_.Now(); }
    int64_t TickMs() override { return inner_.TickMs(); }
    void SleepMs(int64_t ms) override
    {
        if (onSleep)
            onSleep(ms);
        inner_.SleepMs(ms);
    }
    std::function<void(int64_t)> onSleep;

private:
    os::VirtualClock& inner_;
};

class Lisp : public LinkTest {
protected:
    // The program calls (snapshot-lsp); the marker's path is the LISP variable mk.
    void PrepareLisp()
    {
        Snapshot().clear();
        cadsim::lisp::Interpreter& lisp = sim->commandLine()->lisp();
        lisp.Define("snapshot-lsp", TakeSnapshot, 0, 0);
        ASSERT_TRUE(lisp.EvaluateText(QStringLiteral("(setq mk \"") + Marker() + QStringLiteral("\")")));
        QFile::remove(Marker());
    }
    QString Marker() const { return tree.file(QStringLiteral("marker.txt")); }
    QString MarkerText() const
    {
        QFile f(Marker());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<no marker>");
    }
    // One expression that writes `what` into the marker, padded to `length` characters.
    static QString Program(const QString& what, int length)
    {
        QString text = QStringLiteral("(progn (snapshot-lsp)(setq f (open mk \"w\"))(princ ") + what
                       + QStringLiteral(" f)(close f)(setq pad \"\"))");
        EXPECT_LE(text.size(), length);
        text.insert(text.size() - 3, QString(std::max<qsizetype>(0, length - text.size()), QLatin1Char('x')));
        return text;
    }
    static QStringList LspFiles()
    {
        return QDir(os::ExistingPrivateTempDir()).entryList({QStringLiteral("*.lsp")}, QDir::Files);
    }
    // Every file of the temporary folder: what a run has left behind, the name's reservation included.
    static QStringList TempFiles()
    {
        const QString folder = os::ExistingPrivateTempDir();
        return folder.isEmpty() ? QStringList() : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    // The program file's name (without ".lsp") from the journal's load line; empty when nothing was loaded.
    QString LoadedTemp() const
    {
        for (const QString& l : Journal())
            if (l.startsWith(QLatin1String("lisp load ")))
                return os::PrivateTempDir() + l.mid(10).chopped(4);
        return {};
    }
    bool Journalled(const QString& part) const
    {
        for (const QString& l : Journal())
            if (l.contains(part))
                return true;
        return false;
    }
    int Count(const QString& part) const
    {
        int n = 0;
        for (const QString& l : Journal())
            n += l.contains(part) ? 1 : 0;
        return n;
    }
    QString TrustedPaths() const
    {
        return automation::Call(automation::Get(Variant(sim->application()), QStringLiteral("ActiveDocument")),
                                QStringLiteral("GetVariable"), {Variant(QStringLiteral("TRUSTEDPATHS"))})
            .toString();
    }
};

TEST(LispTexts, LoadAndInlineFormsPerVersion)
{
    const QString temp = QStringLiteral("C:\\Temp\\1512202619031234");
    const QString expression = QStringLiteral("(princ 1)");
    struct Row {
        const char* golden;
        QString text;
    };
    const Row rows[] = {
        {"load_acad.txt", hookplane::LispLoadCommand(QStringLiteral("(command)\r"), 0, temp)},
        {"load_lt.txt", hookplane::LispLoadCommand(QString(), 121, temp)},
        {"load_nanocad.txt", hookplane::LispLoadCommand(QStringLiteral("^C^C"), 250, temp)},
        {"inline_acad.txt", hookplane::LispInlineCommand(QStringLiteral("(command)\r"), 0, expression)},
        {"inline_lt.txt", hookplane::LispInlineCommand(QString(), 121, expression)},
        {"inline_nanocad.txt", hookplane::LispInlineCommand(QStringLiteral("^C^C"), 250, expression)},
    };
    for (const Row& row : rows) {
        QFile golden(testsupport::TestDataPath(QStringLiteral("cadlink/lisp/") + QLatin1String(row.golden)));
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << row.golden;
        EXPECT_EQ(row.text.toLatin1(), golden.readAll()) << row.golden;
    }
    EXPECT_EQ(hookplane::TrustedPathsWith(QStringLiteral("C:\\a\\;"), QStringLiteral("/tmp/sheetsmith-1")),
              QStringLiteral("C:\\a\\;;/tmp/sheetsmith-1\\;"));
}

TEST_F(Lisp, EachRouteRunsTheProgram)
{
    enum class Route { Direct, Typed, File };
    struct Row {
        const char* name;
        const char* profile;
        int32_t cadType;
        bool automation;
        int32_t version; // CadVersion set after the connection; 0 leaves InitCad's
        const char* script;
        int length;
        Route route;
        const char* member; // the journal's channel
        std::vector<int64_t> after; // the sleeps once the program had run, before RunLisp returned
    };
    // Without automation a loaded program is given half a second more before its file goes; the
    // IntelliCAD family's command wait settles 600 ms after any command.
    const Row rows[] = {
        {"IntelliCAD: EvaluateLispExpression", "progecad", cadIcad, true, 0, "", 90, Route::Direct,
         ".EvaluateLispExpression call(", {}},
        {"IntelliCAD: a raising EvaluateLispExpression falls back to a file", "progecad", cadIcad, true, 0,
         "raise EvaluateLispExpression 0x80004005", 90, Route::File, ".RunCommand call(", {600}},
        {"AutoCAD with automation: a file even when short", "autocad", cadAcad, true, 0, "", 90, Route::File,
         ".SendCommand call(", {}},
        {"AutoCAD by DDE: 99 characters typed", "autocad", cadAcad, false, 0, "", 99, Route::Typed, "dde AutoCAD.R22.DDE|SYSTEM",
         {}},
        {"AutoCAD by DDE: 100 characters through a file", "autocad", cadAcad, false, 0, "variable SECURELOAD 0", 100,
         Route::File, "dde AutoCAD.R22.DDE|SYSTEM", {500}},
        {"AutoCAD LT by DDE: typed into _LISP", "autocad-lt", cadAcad, false, 121, "", 90, Route::Typed, "dde AutoCAD LT.DDE|SYSTEM",
         {}},
        {"AutoCAD LT with automation: loaded inside _LISP", "autocad-lt", cadAcad, true, 121, "", 90, Route::File,
         ".SendCommand call(", {}},
        {"nanoCAD: loaded through LSP", "nanocad", cadIcad, true, 0, "raise EvaluateLispExpression 0x80004005", 90,
         Route::File, ".RunCommand call(", {600}},
    };
    WatchedClock watched(clock);
    const os::ScopedClock useWatched(watched);
    std::vector<int64_t> after;
    bool lspGoneTooSoon = false;
    watched.onSleep = [&](int64_t ms) {
        if (!QFileInfo::exists(Marker()))
            return;
        after.push_back(ms);
        lspGoneTooSoon = lspGoneTooSoon || LspFiles().isEmpty();
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClearStores();
        if (QLatin1String(row.profile) == QLatin1String("nanocad")) {
            ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Velt\\Hookplane\\ICAD"),
                                     QStringLiteral("hpIcadClassString"), QStringLiteral("nanoCAD.Application")));
        }
        Connect(row.profile, row.cadType, row.automation);
        CadLinkState& s = CadLinkStateForSetup();
        // Each connection of an LT names it 122 again, so the caller holds the link open for 121.
        const bool held = row.version != 0;
        if (held) {
            ASSERT_EQ(ConnectCad(), 1);
            s.platform.CadVersion = row.version;
        }
        QString why;
        ASSERT_TRUE(sim->RunScript(QString::fromLatin1(row.script), &why)) << Std(why);
        PrepareLisp();
        const QString program = Program(QStringLiteral("\"ran\""), row.length);
        ASSERT_EQ(program.size(), row.length);

        const QString prefix = s.facts.CommandPrefix;
        const int32_t version = s.platform.CadVersion; // a DDE command reconnects, which may change it
        host->detectWindowExists = true;
        host->detectWindow.clear();
        after.clear();
        lspGoneTooSoon = false;
        EXPECT_EQ(RunLisp(program), 1);
        EXPECT_EQ(after, row.after);
        if (row.route == Route::File) {
            EXPECT_FALSE(lspGoneTooSoon) << "the .lsp was deleted before the last wait";
        }
        EXPECT_TRUE(host->detectWindow.isEmpty()) << "RunLisp leaves the detection window alone";
        host->detectWindowExists = false;
        EXPECT_TRUE(Journalled(QLatin1String(row.member))) << Std(Journal().join('\n'));
        EXPECT_EQ(MarkerText(), QStringLiteral("ran"));
        const QString temp = LoadedTemp();
        if (row.route == Route::File) {
            ASSERT_FALSE(temp.isEmpty());
            EXPECT_EQ(Snapshot(), os::ToCp1250(program));
            EXPECT_TRUE(Journalled(QStringLiteral("command ")
                                   + cadsim::QuoteText(hookplane::LispLoadCommand(prefix, version, temp))))
                << Std(Journal().join('\n'));
        } else {
            EXPECT_TRUE(temp.isEmpty());
            EXPECT_TRUE(Snapshot().isEmpty());
        }
        if (row.route == Route::Typed) {
            EXPECT_TRUE(Journalled(QStringLiteral("command ")
                                   + cadsim::QuoteText(hookplane::LispInlineCommand(prefix, version, program))))
                << Std(Journal().join('\n'));
        }
        EXPECT_TRUE(TempFiles().isEmpty()) << Std(TempFiles().join(' '));
        EXPECT_EQ(s.connection.LinkOpen, held);
        if (held)
            DisconnectCad();
        EXPECT_TRUE(dialogs.ShownDialogs().isEmpty());
        TearDown();
        SetUp();
    }
}

TEST_F(Lisp, TrustedPathsPerSecureLoadAndWriteForm)
{
    using Form = cadsim::Profile::TrustedPathsWrite;
    struct Row {
        const char* name;
        Form form;
        int secureLoad;
        const char* answers; // the scripted user at SECURELOAD 1's question
        int32_t mode;
        bool warned;
        bool ran;       // the marker holds TRUSTEDPATHS as the program saw it
        bool trusted;   // ... and that was the temporary folder's
        int writes[2];  // SetVariable calls of TRUSTEDPATHS in each run
    };
    const Row rows[] = {
        {"SECURELOAD 0: TRUSTEDPATHS never touched", Form::Variant, 0, "", -1, false, true, false, {0, 0}},
        {"SECURELOAD 1, the variant taken: mode 1", Form::Variant, 1, "", 1, false, true, true, {2, 2}},
        {"SECURELOAD 1, the variant refused, the text taken: mode 2", Form::Text, 1, "", 2, false, true, true, {3, 2}},
        {"SECURELOAD 2, a TRUSTEDPATHS that does not change: refused loads", Form::Ignored, 2, "", -1, true, false, false, {2, 0}},
        {"SECURELOAD 1, neither form taken: the user loads", Form::ReadOnly, 1, "type load\ntype load", -1, true, true, false,
         {2, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Connect("autocad", cadAcad, true, [&](cadsim::Profile& p) { p.trustedPathsWrite = row.form; });
        QString why;
        ASSERT_TRUE(sim->RunScript(QStringLiteral("variable SECURELOAD %1\nvariable TRUSTEDPATHS /opt/cad\n").arg(row.secureLoad)
                                       + QLatin1String(row.answers),
                                   &why))
            << Std(why);
        PrepareLisp();
        const qsizetype shownBefore = dialogs.ShownDialogs().size();
        const QString wanted = hookplane::TrustedPathsWith(QStringLiteral("/opt/cad"), QDir::cleanPath(os::PrivateTempDir()));
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run + 1);
            sim->journal().Clear();
            QFile::remove(Marker());
            EXPECT_EQ(RunLisp(Program(QStringLiteral("(getvar \"TRUSTEDPATHS\")"), 120)), 1);
            EXPECT_EQ(CadLink().settings.TrustedPathsMode, row.mode);
            EXPECT_EQ(MarkerText(), !row.ran ? QStringLiteral("<no marker>") : row.trusted ? wanted : QStringLiteral("/opt/cad"));
            EXPECT_EQ(Count(QStringLiteral(".SetVariable call(\"TRUSTEDPATHS\"")), row.writes[run]) << Std(Journal().join('\n'));
            if (row.secureLoad == 0) {
                EXPECT_FALSE(Journalled(QStringLiteral("Variable call(\"TRUSTEDPATHS\"")));
            }
            EXPECT_EQ(TrustedPaths(), QStringLiteral("/opt/cad"));
            EXPECT_TRUE(TempFiles().isEmpty()) << Std(TempFiles().join(' '));
        }
        const QList<ui::ScriptedPolicy::Shown> shown = dialogs.ShownDialogs().mid(shownBefore);
        ASSERT_EQ(shown.size(), row.warned ? 1 : 0);
        if (row.warned) {
            EXPECT_EQ(shown[0].text, QStringLiteral("Run AutoCAD as Administrator, and enter command: SECURELOAD 0"));
            EXPECT_EQ(shown[0].buttons, ui::mbOK);
        }
        if (row.secureLoad == 2) {
            EXPECT_TRUE(MissingInOrder(Journal(), {QStringLiteral("lisp secureload refuses")}, false).isEmpty());
        }
        TearDown();
        SetUp();
    }
}

// A SECURELOAD or TRUSTEDPATHS that cannot be read settles the mode at -1 without a warning: the folder
// is not added, and the load goes out anyway, so the CAD's own secure load decides whether the program
// runs. Later runs read neither variable again.
TEST_F(Lisp, AnUnreadableSecureLoadOrTrustedPathsLoadsWithoutTrustingTheFolder)
{
    struct Row {
        const char* name;
        const char* script;   // run after the connection
        const char* missing;  // a variable taken out of the drawing, so that reading it raises
        bool settledFirst;    // one good run settles mode 1 before the variable goes
        const char* logged;
        bool ran;             // cadsim let the program run
        int reads[2][2];      // per run: the SECURELOAD and the TRUSTEDPATHS reads
    };
    const Row rows[] = {
        {"every GetVariable raises; the user lets the load through",
         "variable SECURELOAD 1\nraise GetVariable 0x80004005\ntype load\ntype load", nullptr, false, "SECURELOAD not read", true,
         {{1, 0}, {0, 0}}},
        {"no SECURELOAD", "", "SECURELOAD", false, "SECURELOAD not read", true, {{1, 0}, {0, 0}}},
        {"SECURELOAD 2, no TRUSTEDPATHS: the load refused", "variable SECURELOAD 2", "TRUSTEDPATHS", false,
         "TRUSTEDPATHS left alone", false, {{1, 1}, {0, 0}}},
        {"TRUSTEDPATHS gone after mode 1 was settled: the load asked and refused", "variable SECURELOAD 1", "TRUSTEDPATHS", true,
         "TRUSTEDPATHS left alone", false, {{0, 1}, {0, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Connect("autocad", cadAcad);
        PrepareLisp();
        if (row.settledFirst) {
            ASSERT_TRUE(sim->RunScript(QStringLiteral("variable SECURELOAD 1\nvariable TRUSTEDPATHS /opt/cad"), nullptr));
            ASSERT_EQ(RunLisp(Program(QStringLiteral("\"ran\""), 90)), 1);
            ASSERT_EQ(CadLink().settings.TrustedPathsMode, 1);
        }
        QString why;
        ASSERT_TRUE(sim->RunScript(QString::fromLatin1(row.script), &why)) << Std(why);
        if (row.missing) {
            ASSERT_EQ(sim->drawing().Active()->variables.remove(QString::fromLatin1(row.missing)), 1);
        }
        const qsizetype shownBefore = dialogs.ShownDialogs().size();
        ClearLog();
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run + 1);
            sim->journal().Clear();
            QFile::remove(Marker());
            EXPECT_EQ(RunLisp(Program(QStringLiteral("\"ran\""), 90)), 1) << "the load command's answer";
            EXPECT_EQ(CadLink().settings.TrustedPathsMode, -1);
            EXPECT_EQ(Count(QStringLiteral(".GetVariable call(\"SECURELOAD\"")), row.reads[run][0]) << Std(Journal().join('\n'));
            EXPECT_EQ(Count(QStringLiteral(".GetVariable call(\"TRUSTEDPATHS\"")), row.reads[run][1]) << Std(Journal().join('\n'));
            EXPECT_EQ(Count(QStringLiteral(".SetVariable call(\"TRUSTEDPATHS\"")), 0);
            EXPECT_EQ(Journal().filter(QRegularExpression(QStringLiteral("^command .*\\(load "))).size(), 1)
                << "the load is sent all the same\n" << Std(Journal().join('\n'));
            EXPECT_EQ(Count(QStringLiteral("lisp load ")), row.ran ? 1 : 0);
            EXPECT_EQ(MarkerText(), row.ran ? QStringLiteral("ran") : QStringLiteral("<no marker>"));
            EXPECT_EQ(Journalled(QStringLiteral("lisp secureload refuses")), !row.ran);
            EXPECT_TRUE(TempFiles().isEmpty()) << Std(TempFiles().join(' '));
            EXPECT_FALSE(CadLink().connection.LinkOpen);
        }
        EXPECT_EQ(dialogs.ShownDialogs().size(), shownBefore) << "no warning";
        EXPECT_EQ(LogLines().filter(QLatin1String(row.logged)).size(), 1) << Std(LogLines().join('\n'));
        EXPECT_TRUE(LogLines().filter(QStringLiteral("cannot be added to TRUSTEDPATHS")).isEmpty());
        TearDown();
        SetUp();
    }
}

// A load that cannot be sent still puts TRUSTEDPATHS back and deletes its file.
TEST_F(Lisp, TrustedPathsComeBackWhenTheLoadFails)
{
    Connect("autocad", cadAcad);
    QString why;
    ASSERT_TRUE(sim->RunScript(QStringLiteral("variable TRUSTEDPATHS /opt/cad\nraise SendCommand 0x80004005"), &why)) << Std(why);
    PrepareLisp();
    EXPECT_EQ(RunLisp(Program(QStringLiteral("\"ran\""), 90)), 0);
    EXPECT_EQ(CadLink().settings.TrustedPathsMode, 1);
    EXPECT_EQ(Count(QStringLiteral(".SetVariable call(\"TRUSTEDPATHS\"")), 2);
    EXPECT_EQ(TrustedPaths(), QStringLiteral("/opt/cad"));
    EXPECT_EQ(MarkerText(), QStringLiteral("<no marker>"));
    EXPECT_TRUE(TempFiles().isEmpty()) << Std(TempFiles().join(' '));
    EXPECT_FALSE(CadLink().connection.LinkOpen);
}

// The temporary folder's path stands in the load command as an AutoLISP string: a quote or a line
// break in it is escaped and the program runs; a character that the string cannot carry (ESC, which
// would cancel the command line, or one outside Windows-1250) is refused before anything is written or
// sent.
TEST_F(Lisp, TemporaryPathsGoInAsAutoLispStrings)
{
    const struct {
        const char* folder;
        bool loads;
    } rows[] = {{"with\"quote", true}, {"with\nbreak", true}, {"with\rreturn", true}, {"with\x1b(command)", false}, {"with \xe5\x9c\xb0", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.folder);
        Connect("autocad", cadAcad);
        PrepareLisp();
        const QString odd = tree.file(QString::fromUtf8(row.folder));
        ASSERT_TRUE(QDir().mkpath(odd));
        {
            testsupport::EnvGuard tmp("TMPDIR", odd.toStdString());
            ClearLog();
            EXPECT_EQ(RunLisp(Program(QStringLiteral("\"ran\""), 90)), row.loads ? 1 : 0);
            if (!row.loads) {
                EXPECT_TRUE(TempFiles().isEmpty()) << Std(TempFiles().join(' '));
            }
        }
        if (row.loads) {
            EXPECT_EQ(MarkerText(), QStringLiteral("ran"));
        } else {
            EXPECT_TRUE(Sent().isEmpty()) << Std(Sent().join('\n'));
            EXPECT_FALSE(Journalled(QStringLiteral("Variable call(\"TRUSTEDPATHS\"")));
            EXPECT_EQ(MarkerText(), QStringLiteral("<no marker>"));
            EXPECT_TRUE(MissingInOrder(LogLines(), {QStringLiteral("Text not sent to the CAD as AutoLISP string")}, false).isEmpty());
        }
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        TearDown();
        SetUp();
    }
}

// When no program file can be made the call answers 0 and logs it; the link is closed only when the
// call opened it.
TEST_F(Lisp, NoProgramFileAnswersZero)
{
    Connect("autocad", cadAcad);
    PrepareLisp();
    // No temporary folder can be made, nor one to stand in for it: TMPDIR lies below a file (also for root).
    const testsupport::EnvGuard noFolder{"TMPDIR", tree.write(QStringLiteral("a-file"), "x").toStdString() + "/tmp"};
    for (const bool heldOpen : {false, true}) {
        SCOPED_TRACE(heldOpen ? "link held open by the caller" : "link opened by the call");
        ClearLog();
        if (heldOpen) {
            ASSERT_EQ(ConnectCad(), 1);
        }
        EXPECT_EQ(RunLisp(Program(QStringLiteral("\"ran\""), 90)), 0);
        EXPECT_EQ(CadLink().connection.LinkOpen, heldOpen);
        EXPECT_TRUE(MissingInOrder(LogLines(), {QStringLiteral("CAD operation RunLisp failed")}, false).isEmpty())
            << Std(LogLines().join('\n'));
        EXPECT_TRUE(Sent().isEmpty());
        EXPECT_EQ(MarkerText(), QStringLiteral("<no marker>"));
        if (heldOpen)
            DisconnectCad();
    }
}

// The program file's name is taken but its bytes cannot be written. A largest-file limit in a child
// process stands in for a full disk (it stops root as well); the child reports what it saw as bits of
// its exit code. The call answers 0 and logs it, no ".lsp" is left, TRUSTEDPATHS is not touched and
// nothing is loaded; the link is closed only when the call opened it. A short program still runs under
// the same limit, so only the write of the long one failed.
TEST_F(Lisp, AProgramFileWhoseWriteFailsAnswersZero)
{
    Connect("autocad", cadAcad);
    QString why;
    ASSERT_TRUE(sim->RunScript(QStringLiteral("variable SECURELOAD 1\nvariable TRUSTEDPATHS /opt/cad"), &why)) << Std(why);
    PrepareLisp();
    // A first run settles the mode: from now on each load puts the folder into TRUSTEDPATHS and back.
    ASSERT_EQ(RunLisp(Program(QStringLiteral("\"ran\""), 90)), 1);
    ASSERT_EQ(CadLink().settings.TrustedPathsMode, 1);

    constexpr long kLimit = 64 * 1024;
    const QString tooLong = Program(QStringLiteral("\"long\""), 2 * kLimit);
    enum : int { kAnswer = 1, kLink = 2, kTrustedPaths = 4, kSent = 8, kFileLeft = 16, kShortFailed = 32, kNoLink = 64 };
    const std::pair<int, const char*> meanings[] = {
        {kAnswer, "the call did not answer 0"},
        {kLink, "the link was not left as the caller had it"},
        {kTrustedPaths, "TRUSTEDPATHS was read or written"},
        {kSent, "something was sent to the CAD"},
        {kFileLeft, "a temporary file was left"},
        {kShortFailed, "a short program did not run under the same limit"},
        {kNoLink, "the caller's link did not open"},
    };
    for (const bool heldOpen : {false, true}) {
        SCOPED_TRACE(heldOpen ? "link held open by the caller" : "link opened by the call");
        QFile::remove(Marker());
        ClearLog();
        sim->journal().Clear();
        const int seen = testsupport::RunInChild(
            [&] {
                int faults = 0;
                if (heldOpen && ConnectCad() != 1)
                    return int(kNoLink);
                faults |= RunLisp(tooLong) == 0 ? 0 : kAnswer;
                faults |= CadLink().connection.LinkOpen == heldOpen ? 0 : kLink;
                faults |= Journalled(QStringLiteral("Variable call(\"TRUSTEDPATHS\"")) || TrustedPaths() != QLatin1String("/opt/cad")
                              ? kTrustedPaths
                              : 0;
                faults |= Sent().isEmpty() ? 0 : kSent;
                faults |= TempFiles().isEmpty() ? 0 : kFileLeft;
                faults |= RunLisp(Program(QStringLiteral("\"ran\""), 90)) == 1 && MarkerText() == QLatin1String("ran") ? 0 : kShortFailed;
                return faults;
            },
            kLimit);
        ASSERT_GE(seen, 0) << "the child did not end by itself";
        for (const auto& [bit, meaning] : meanings)
            EXPECT_EQ(seen & bit, 0) << meaning;
        EXPECT_TRUE(TempFiles().isEmpty()) << Std(TempFiles().join(' '));
        const QStringList log = LogLines();
        const QStringList notWritten = log.filter(QStringLiteral("AutoLISP file ") + os::PrivateTempDir());
        ASSERT_EQ(notWritten.size(), 1) << Std(log.join('\n'));
        EXPECT_TRUE(notWritten[0].endsWith(QLatin1String(".lsp not written: nothing loaded"))) << Std(notWritten[0]);
        EXPECT_TRUE(log.filter(QStringLiteral("CAD operation RunLisp failed")).isEmpty()) << "answered, not raised";
    }
    // The parent's CAD is as it was.
    EXPECT_EQ(TrustedPaths(), QStringLiteral("/opt/cad"));
    EXPECT_FALSE(CadLink().connection.LinkOpen);
}

} // namespace
