#include "core/AppIniFile.h"
#include "core/IniFile.h"
#include "core/LAMWcommon.h"
#include "core/widgets/TarnwellApplication.h"
#include "platform/os/Clock.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Dispatcher.h"
#include "testdata/support/ChildProcess.h"
#include "testdata/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <map>

using testsupport::TempTree;

namespace {

// A program folder with its settings file, scripted dialogs, a fake downloader and a recording opener.
struct UpdateEnv {
    TempTree tree;
    // Declared before scoped, which is built from it and must be destroyed first.
    ui::ScriptedPolicy script;
    ui::ScopedDialogPolicy scoped{script};
    std::map<QString, QByteArray> files; // address -> content served
    // Holds failed attempts too, in the order they were made.
    QStringList requested;
    QStringList opened;
    bool connected = true;
    // Read while the members are initialised, before the constructor body switches the language to
    // Polish.
    QString oldLanguage = AppLanguageName();
    UrlDownloader oldDownloader;
    WebAddressOpener oldOpener;
    ConnectionProbe oldProbe;

    UpdateEnv()
    {
        // The settings file is written and the program path set before CloseAppIni, so that the
        // next access to the settings finds this folder's file.
        tree.write("bin/Sheetsmith.ini", "[Updates]\r\nUpdateServer=https://upd.example.org\r\n");
        SetAppProgramPath(tree.file("bin/Sheetsmith"));
        CloseAppIni();
        AppLanguageName() = "Polski";
        AppIdentity().UpdateLinkData.clear();
        // An address missing from files counts as a failed download. The lambdas hold this, so the
        // object must stay where it is until the destructor has taken them out.
        oldDownloader = SetUrlDownloader([this](const QString& url, const QString& dest, qint64) {
            requested << url;
            auto it = files.find(url);
            if (it == files.end())
                return false;
            QFile f(dest);
            return f.open(QIODevice::WriteOnly) && f.write(it->second) == it->second.size();
        });
        oldOpener = SetWebAddressOpener([this](const QString& a) {
            opened << a;
            return true;
        });
        oldProbe = SetConnectionProbe([this] { return connected; });
    }
    ~UpdateEnv()
    {
        // The previous functions go back first, while the members that the lambdas use still
        // exist.
        SetUrlDownloader(oldDownloader);
        SetWebAddressOpener(oldOpener);
        SetConnectionProbe(oldProbe);
        AppLanguageName() = oldLanguage;
        AppIdentity().UpdateLinkData.clear();
        CloseAppIni();
        SetAppProgramPath(QString());
    }
    static QString Address(const char* language)
    {
        // The address expected for a language with the UpdateServer from the settings file:
        // "Polski" ends in sheetsmith2.Polski.upd.
        return QStringLiteral("https://upd.example.org/download/upd/sheetsmith2.%1.upd").arg(language);
    }
    QString Shown() const
    {
        // The text of the latest dialog, or an empty string if none was shown.
        const auto shown = script.ShownDialogs();
        return shown.isEmpty() ? QString() : shown.last().text;
    }
};

// Starts python3 with the arguments as a web server on 127.0.0.1 that prints "port N" once it listens;
// answers its base address, empty when it did not start.
QString StartLocalServer(QProcess& server, const QStringList& arguments)
{
    server.setProgram("/usr/bin/python3");
    server.setArguments(arguments);
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start();
    if (!server.waitForStarted(5000))
        return {};
    QString banner;
    const QRegularExpression portPattern("port (\\d+)");
    // The output may arrive in pieces, so it is collected until the port shows up. Five seconds
    // without any output end the wait, and the port is then empty.
    while (!portPattern.match(banner).hasMatch() && server.waitForReadyRead(5000))
        banner += QString::fromUtf8(server.readAll());
    const QString port = portPattern.match(banner).captured(1);
    return port.isEmpty() ? QString() : "http://127.0.0.1:" + port + "/";
}

} // namespace

TEST(UpdatesChecker, AddressesFollowTheLanguage)
{
    UpdateEnv env;
    const QString base = "https://upd.example.org/download/upd/sheetsmith2.";
    struct Row {
        const char* language;
        QStringList urls;
    } rows[] = {
        {"Polski", {base + "Polski.upd", base + "English.upd"}},
        {"English", {base + "English.upd", base + "Polski.upd"}},
        {"Deutsch", {base + "Deutsch.upd", base + "English.upd", base + "Polski.upd"}},
        {"", {base.chopped(1) + ".upd", base + "Polski.upd"}},
    };
    for (const Row& r : rows) {
        AppLanguageName() = r.language;
        // A new checker for each row, built after the language has been set, so no addresses carry
        // over.
        TUpdatesChecker checker;
        checker.PrepareUrls();
        EXPECT_EQ(checker.URLs, r.urls) << r.language;
        // The local file exists as soon as the addresses are prepared, before anything has been
        // downloaded.
        EXPECT_TRUE(QFile::exists(checker.UpdateInfoFilePath));
    }
    AppIdentity().UpdateLinkData = "maps.example.org/upd";
    EXPECT_EQ(TUpdatesChecker().BaseAddress(), QString("http://maps.example.org/upd/"));
}

// The folder that "Znajdź i wstaw" keeps as the one last searched, named with line breaks by whoever
// made it on a share, stays that one setting: the check asks the server it asked before.
TEST(UpdatesChecker, AFolderNamedWithLineBreaksLeavesTheUpdateServerAlone)
{
    UpdateEnv env;
    // Written as it is, this value would start a second [Updates] section and an [options] section
    // of its own.
    const QString folder = "/mnt/scans/x\n[Updates]\nUpdateServer=http://x\r\n[options]\r\nExternalEditPath=/mnt/scans/run";
    AppIniWriteString("Setup", "LastFindRasterFolder", folder);
    // Closed so that the checks below depend on what reached the file.
    CloseAppIni();
    EXPECT_EQ(AppIniReadString("Setup", "LastFindRasterFolder", ""), folder);
    const TVtIniFile ini(AppIniFileName());
    // Just the two sections that were really written, in file order: the breaks within the value
    // created none.
    EXPECT_EQ(ini.ReadSections(), (QStringList{"Updates", "Setup"}));
    EXPECT_EQ(ini.ReadSection("Updates"), QStringList{"UpdateServer"});
    EXPECT_EQ(AppIniReadString("options", "ExternalEditPath", "none"), QString("none"));
    EXPECT_EQ(UpdateServerAddress(), QString("https://upd.example.org"));
    TUpdatesChecker checker;
    checker.PrepareUrls();
    EXPECT_EQ(checker.URLs.value(0), env.Address("Polski"));
}

TEST(UpdatesChecker, InteractiveMessages)
{
    // The update file holds the version, then the news page, then a text in which #13 starts a new
    // line. Versions compare as decimal numbers, with a comma accepted as the point: 2022,1 is
    // 2022.1 and so newer than 2022.07.
    struct Row {
        const char* name;
        QByteArray content;
        int answer;
        QString shownStart;
        QStringList opened;
    } rows[] = {
        {"same", "2022.07\r\n", ui::mrOk, QString::fromUtf8("Masz zainstalowaną"), {}},
        {"older", "2022.05\r\n", ui::mrOk, QString::fromUtf8("Używasz najnowszej"), {}},
        {"newer, yes", "2022.09\r\nhttps://upd.example.org/news\r\nfirst#13second\r\n", ui::mrYes,
         QString::fromUtf8("Jest dostępna aktualizacja programu do wersji 2022.09\n\nfirst\nsecond\n\nCzy chcesz"),
         {"https://upd.example.org/news"}},
        {"comma, no", "2022,1\r\nhttps://upd.example.org/news\r\n", ui::mrNo,
         QString::fromUtf8("Jest dostępna aktualizacja programu do wersji 2022,1\n\nCzy"), {}},
        {"foreign page", "2022.1\r\nhttps://elsewhere.example.com/x\r\n", ui::mrYes, "Jest", {}},
        {"not a web page", "2022.1\r\nfile:///etc/passwd\r\n", ui::mrYes, "Jest", {}},
    };
    for (const Row& r : rows) {
        UpdateEnv env;
        env.files[UpdateEnv::Address("Polski")] = r.content;
        // The answer has to be queued before the check, which shows its dialog and takes the
        // answer within the call.
        env.script.Queue(r.answer);
        CheckForUpdatesNow();
        ASSERT_EQ(env.script.ShownDialogs().size(), 1) << r.name;
        EXPECT_TRUE(env.Shown().startsWith(r.shownStart)) << r.name << ": " << env.Shown().toStdString();
        // Answering yes opens the page only in the row where it lies on the update server. The
        // page on another host and the file: address stay unopened.
        EXPECT_EQ(env.opened, r.opened) << r.name;
        // The Polish address already delivered, so English is not asked.
        EXPECT_EQ(env.requested.size(), 1);
    }
}

TEST(UpdatesChecker, FailedDownloadsTryTheNextAddressThenReport)
{
    UpdateEnv env;
    // An error page served as the update file counts as a failed download.
    env.files[UpdateEnv::Address("Polski")] = "<html><body>Not found</body></html>\r\n";
    env.files[UpdateEnv::Address("English")] = "2022.07\r\n";
    env.script.Queue(ui::mrOk);
    CheckForUpdatesNow();
    EXPECT_EQ(env.requested, (QStringList{UpdateEnv::Address("Polski"), UpdateEnv::Address("English")}));
    EXPECT_TRUE(env.Shown().startsWith(QString::fromUtf8("Masz zainstalowaną")));

    // With nothing served, both addresses fail and the check has to report it.
    env.files.clear();
    env.requested.clear();
    env.script.Queue(ui::mrOk);
    // A checker of its own rather than CheckForUpdatesNow, because the path of its local file is
    // needed afterwards.
    TUpdatesChecker checker;
    checker.CheckForUpdates();
    EXPECT_EQ(env.requested.size(), 2);
    EXPECT_EQ(env.script.ShownDialogs().last().type, ui::MsgDlgType::Error);
    EXPECT_EQ(env.Shown(), QString::fromUtf8("Nie mogę połączyć się z serwerem"));
    EXPECT_FALSE(QFile::exists(checker.UpdateInfoFilePath)); // nothing partial left behind
    // section() cuts the file name off the path, leaving the folder, which must hold no other file
    // either.
    EXPECT_TRUE(QDir(checker.UpdateInfoFilePath.section('/', 0, -2)).entryList(QDir::Files).isEmpty());
}

TEST(UpdatesChecker, SilentCheckAtCloseWhenDue)
{
    UpdateEnv env;
    // The interval between checks is measured on this clock, so the test can pass days without
    // waiting.
    os::VirtualClock clock(QDateTime(QDate(2024, 3, 1), QTime(12, 0)));
    os::ScopedClock scopedClock(clock);
    const double now = DateTimeToDays(clock.Now());

    // Not connected: nothing, and the last check stays where it was.
    env.connected = false;
    CheckForUpdatesAtExit();
    EXPECT_TRUE(env.requested.isEmpty());
    env.connected = true;

    // First run without keys: due. Same version: no message, but the date moved on by 0 to 2 days.
    env.files[UpdateEnv::Address("Polski")] = "2022.07\r\n";
    CheckForUpdatesAtExit();
    EXPECT_EQ(env.requested.size(), 1);
    EXPECT_TRUE(env.script.ShownDialogs().isEmpty());
    // The default 0 lies far below now, so a date that was never written fails the next line.
    const double age = AppIniReadFloat("Updates", "RecentCheckAge", 0);
    EXPECT_GE(age, now);
    EXPECT_LE(age, now + 2);

    // Not due again within 7 days.
    CheckForUpdatesAtExit();
    // Still the one request from before: the check ended without asking the server.
    EXPECT_EQ(env.requested.size(), 1);

    // A newer version, ignored: no message next time; a still newer one is offered again.
    clock.Advance(10 * 86400 * 1000LL);
    env.files[UpdateEnv::Address("Polski")] = "2022.09\r\nhttps://upd.example.org/\r\n";
    env.script.Queue(ui::mrIgnore);
    CheckForUpdatesAtExit();
    ASSERT_EQ(env.script.ShownDialogs().size(), 1);
    // The check at exit offers Ignore besides Yes and No; choosing it stores the version as a
    // number.
    EXPECT_EQ(env.script.ShownDialogs().last().buttons, unsigned(ui::mbYes | ui::mbNo | ui::mbIgnore));
    EXPECT_DOUBLE_EQ(AppIniReadFloat("Updates", "IgnoredVersion", 0), 2022.09);

    // Ten days in milliseconds. The stored date may lie up to 2 days ahead and the interval is 7,
    // so a check is due after 9 days at the latest.
    clock.Advance(10 * 86400 * 1000LL);
    CheckForUpdatesAtExit();
    // 2022.09 is the ignored version, so the count stays at 1.
    EXPECT_EQ(env.script.ShownDialogs().size(), 1);
    env.script.Queue(ui::mrNo);
    CheckForUpdatesNow(); // the interactive check offers it all the same
    EXPECT_EQ(env.script.ShownDialogs().size(), 2);

    clock.Advance(10 * 86400 * 1000LL);
    // As a number 2022.10 is 2022.1, which is above the ignored 2022.09, so the dialog comes back.
    env.files[UpdateEnv::Address("Polski")] = "2022.10\r\n";
    env.script.Queue(ui::mrNo);
    CheckForUpdatesAtExit();
    EXPECT_EQ(env.script.ShownDialogs().size(), 3);

    // Failures in the background show nothing.
    clock.Advance(10 * 86400 * 1000LL);
    // Every address fails from here on. Asked for by the user this would bring an error dialog, at
    // exit it must not.
    env.files.clear();
    CheckForUpdatesAtExit();
    EXPECT_EQ(env.script.ShownDialogs().size(), 3);
}

TEST(UpdatesChecker, AsynchronousCheckEvaluatesOnTheUiThread)
{
    UpdateEnv env;
    // Only English is served, so the check has to fail on Polish first; that makes the two
    // requests counted below.
    env.files[UpdateEnv::Address("English")] = "2022.05\r\n";
    env.script.Queue(ui::mrOk);
    (new TUpdatesChecker)->CheckForUpdatesAsync(); // frees itself
    // The call above returns before the result is in. The recorded requests are read only after
    // the dialog has appeared, when both downloads are over.
    ui::WaitUntil([&] { return !env.script.ShownDialogs().isEmpty(); });
    EXPECT_TRUE(env.Shown().startsWith(QString::fromUtf8("Używasz najnowszej")));
    EXPECT_EQ(env.requested.size(), 2);
}

TEST(UpdatesChecker, DownloadsFromALocalHttpServer)
{
    SKIP_WITHOUT_TOOL("python3");
    TempTree tree;
    tree.write("www/sheetsmith2.English.upd", "2022.07\r\n");
    QProcess server;
    // Port 0 lets the system pick a free one, which is then read from the server's banner; -u
    // keeps Python from holding that banner back in a buffer.
    const QString base = StartLocalServer(server, {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", tree.file("www")});
    ASSERT_FALSE(base.isEmpty());

    // libcurl is opened by the first download, never loaded with the program (nothing before this in the
    // process downloads for real).
    const auto curlLoaded = [] {
        // RTLD_NOLOAD gives a handle only if the library is already loaded. That handle counts as
        // a reference, so it is closed again.
        void* lib = ::dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD);
        if (lib)
            ::dlclose(lib);
        return lib != nullptr;
    };
    EXPECT_FALSE(curlLoaded()) << "libcurl is linked: every start loads it and the libraries it needs";
    // The old content shows whether a failed download touches its target: it must survive both
    // refusals below.
    const QString dest = tree.write("dest.upd", "old");
    EXPECT_FALSE(CurlDownloadUrlToFile(base + "missing.upd", dest)); // 404
    EXPECT_TRUE(curlLoaded());
    EXPECT_EQ(tree.read("dest.upd"), QByteArray("old"));
    // The file exists and could be read, yet an address that is not a web address is refused.
    EXPECT_FALSE(CurlDownloadUrlToFile("file://" + tree.file("www/sheetsmith2.English.upd"), dest));
    ASSERT_TRUE(CurlDownloadUrlToFile(base + "sheetsmith2.English.upd", dest));
    EXPECT_EQ(tree.read("dest.upd"), QByteArray("2022.07\r\n"));

    // The whole check: Polish is missing on the server, English answers.
    UpdateEnv env;
    // UpdateEnv has just installed its fake; an empty function brings the real download back, so
    // this must come after env is created.
    SetUrlDownloader({});
    // Passed without its closing slash, which the checker adds. The file lies directly in the
    // served folder, as UpdateLinkData expects.
    AppIdentity().UpdateLinkData = base.chopped(1);
    env.script.Queue(ui::mrOk);
    CheckForUpdatesNow();
    EXPECT_TRUE(env.Shown().startsWith(QString::fromUtf8("Masz zainstalowaną")));

    // The server would not end by itself.
    server.kill();
    server.waitForFinished(5000);
}

// The 1600 blocks of 65536 bytes make exactly the 100 << 20 bytes announced under "/told/". Each
// block starts with 9 bytes that read as version 2022.09, so an answer cut short and still
// accepted would look like a newer version. The server ignores the OSError it gets when the client
// hangs up early.
TEST(UpdatesChecker, AnAnswerPastItsBoundIsGivenUpAndTheCheckFails)
{
    SKIP_WITHOUT_TOOL("python3");
    // Answers every request with 100 MB, its length told ("/told/...") or not; serves at most 20
    // requests, and none after two minutes.
    const char* script = R"(
import http.server, time
class Answer(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    def do_GET(self):
        self.send_response(200)
        if self.path.startswith("/told/"):
            self.send_header("Content-Length", str(100 << 20))
        self.end_headers()
        block = b"2022.09\r\n" + b"x" * (65536 - 9)
        try:
            for _ in range(1600):
                self.wfile.write(block)
        except OSError:
            pass
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Answer)
print("port", server.server_address[1], flush=True)
end = time.time() + 120
for _ in range(20):
    if time.time() >= end:
        break
    server.timeout = end - time.time()
    server.handle_request()
)";
    QProcess server;
    const QString base = StartLocalServer(server, {"-u", "-c", QString::fromUtf8(script)});
    ASSERT_FALSE(base.isEmpty());

    // Each download in a child of its own, so that its peak memory is its own.
    TempTree tree;
    const QString dest = tree.write("dest.upd", "old");
    // "told" can be refused on the announced length, whereas "untold" shows its size only while
    // the data comes in.
    for (const char* kind : {"told", "untold"}) {
        SCOPED_TRACE(kind);
        // The child's exit code carries the result back: 1 if the download was accepted, 0 if it
        // was refused.
        const testsupport::MeasuredRun run = testsupport::RunMeasuredInChild(
            [&] { return CurlDownloadUrlToFile(base + kind + "/sheetsmith2.Polski.upd", dest) ? 1 : 0; });
        EXPECT_EQ(run.exitCode, 0) << "the download is refused";
        // A negative figure would also pass the upper limit below, so it is ruled out first.
        EXPECT_GE(run.peakGrowthKb, 0);
        EXPECT_LT(run.peakGrowthKb, 32 * 1024) << "a download kept whole takes its 100 MB";
        EXPECT_EQ(tree.read("dest.upd"), QByteArray("old"));
    }

    // The whole check: quiet at exit, told as a failed check when asked for.
    UpdateEnv env;
    SetUrlDownloader({});
    AppIdentity().UpdateLinkData = base + "untold";
    // Dialogs recorded in the child stay in its memory, so they are counted there and reported
    // through the exit code.
    const testsupport::MeasuredRun atExit = testsupport::RunMeasuredInChild([&] {
        CheckForUpdatesAtExit();
        return env.script.ShownDialogs().isEmpty() ? 0 : 1;
    });
    EXPECT_EQ(atExit.exitCode, 0) << "nothing is shown";
    // What the child wrote to the settings file is still there, so a changed date proves that the
    // silence above was not just a check that never started.
    EXPECT_NE(AppIniReadString("Updates", "RecentCheckAge", "0"), QString("0")) << "the check ran";
    EXPECT_GE(atExit.peakGrowthKb, 0);
    EXPECT_LT(atExit.peakGrowthKb, 32 * 1024);
    // This check runs in the test's own process, where the answer is queued and the dialog
    // recorded.
    env.script.Queue(ui::mrOk);
    CheckForUpdatesNow();
    EXPECT_EQ(env.Shown(), QString::fromUtf8("Nie mogę połączyć się z serwerem"));

    // Otherwise the script would go on waiting for requests until its two minutes are up.
    server.kill();
    server.waitForFinished(5000);
}
