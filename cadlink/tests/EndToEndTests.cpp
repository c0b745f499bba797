// The main program started for a CAD beside the cadsim program, on the real clock: its start-up
// connects, reads the version and runs the VBA checks; cadsim's journal and the program's debug log
// tell what happened; the program is closed by "zamknij" through its DDE channel. Every wait is bounded.
#include "cadlink/tests/CadsimProcess.h"
#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/tests/LinkTestSupport.h"

#include "calibration/ImageSize.h"

#include "platform/automation/Dispatch.h"
#include "platform/automation/RunningObjectTable.h"
#include "platform/os/TempFolder.h"
#include "testdata/support/OtherProcess.h"
#include "testdata/support/OwnProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <cmath>
#include <csignal>
#include <optional>

using namespace linktest;

namespace {

// A route of the CAD link that a batch file beside the running CAD takes.
struct BatchRoute {
    const char* name;
    const char* family;
    const char* document;
    const char* project;
    const char* caption;
    const char* routeLine; // a journal line of the attach route (contained)
    bool autoLisp;         // the link's settings: no automation, no VBA project
};

// The AutoLISP row comes last: its settings stay in the tree's registry.
const BatchRoute kBatchRoutes[] = {
    {"AutoCAD by automation", "ACAD", "C:\\dwg\\plan.dwg", "Hookplane_1_2.dvb", " dla AutoCAD", ".AddImage call(", false},
    {"MicroStation V8", "USTN", "C:\\dgn\\plan.dgn", "Hookplane_1_2.mvba", " dla Divudaz", "raster attached ", false},
    {"IntelliCAD", "ICAD", "C:\\dwg\\plan.dwg", "Hookplane_1_3.vbi", " dla IntelliCAD", "image attach ", false},
    {"AutoCAD by AutoLISP", "ACAD", "C:\\dwg\\plan.dwg", "Hookplane_1_2.dvb", " dla AutoCAD", "lisp entmod image ", true},
};

class EndToEnd : public ::testing::Test, public LinkFolders {
protected:
    void SetUp() override
    {
        ResetCadLinkState();
        SetCadLinkHost(host);
        SetCadBackend(std::make_unique<CadLinkBackend>());
    }
    void TearDown() override
    {
        TakeDownLink();
        EndProcess(program.get(), false);
        EndProcess(cad.get(), true);
        automation::Transport::Instance().Reset();
    }

    void ExpectTheBatchAttaches(const BatchRoute& c);
    // The cadsim program of the family with one open drawing and the script's further lines.
    void LaunchCad(const char* family, const char* document, const QByteArray& more = {}, const char* variant = nullptr,
                   CadsimGroup group = CadsimGroup::Test)
    {
        StartCadsim(cad, family, tree.write(QStringLiteral("script.txt"), QByteArray("document ") + document + "\n" + more), variant,
                    {}, group);
    }
    // The program started for the CAD code beside the running cadsim program with automatic settings
    // (the default), closed again; answers its debug log after the check that `detection` is in it, in
    // order, and that no operation failed.
    QStringList StartUpLog(const char* cadCode, const QStringList& detection)
    {
        WriteSettings();
        RunProgramAndClose(cadCode);
        const QStringList log = ProgramLog();
        EXPECT_EQ(Missing(log, detection), QString()) << Std(log.join('\n'));
        EXPECT_TRUE(Failures(log).isEmpty()) << Std(log.join('\n'));
        EXPECT_EQ(log.filter(QStringLiteral("Started: ")).size(), 1) << Std(log.join('\n'));
        return log;
    }
    // Two closes of the link with nothing between them.
    static bool ClosedTwiceInARow(const QStringList& log)
    {
        const QString close = QStringLiteral("Zakończono połączenie z CAD");
        for (qsizetype i = 1; i < log.size(); ++i)
            if (log[i].contains(close) && log[i - 1].contains(close))
                return true;
        return false;
    }
    // The VBA project in the shared folder; the program's settings switch the debug log on and put the
    // update check far off.
    void Install(const char* project)
    {
        tree.write(QStringLiteral("common/Tarnwell Shared/Hookplane/") + QLatin1String(project), "project");
        WriteSettings();
    }
    void WriteSettings()
    {
        tree.write(QStringLiteral("data/Tarnwell/Sheetsmith.ini"), "[DEBUG]\r\nlog=1\r\n[Updates]\r\nRecentCheckAge=999999\r\n");
    }
    // The log's lines of CAD operations and VBA runs that failed.
    static QStringList Failures(const QStringList& log)
    {
        QStringList lines;
        for (const QString& l : log)
            if (l.contains(QLatin1String("CAD operation")) || l.contains(QLatin1String("VBA macro")))
                lines << l;
        return lines;
    }
    QProcessEnvironment ProgramEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SHEETSMITH_LOCAL_APPDATA_DIR"), tree.file(QStringLiteral("data")));
        return env;
    }
    // Starts the program with the parameters and, once its DDE channel answers, sends it the lines
    // (the last one "zamknij"); the program then ends by itself.
    void RunProgramOverDde(const QStringList& parameters, const QStringList& lines)
    {
        program = std::make_unique<QProcess>();
        program->setProcessEnvironment(ProgramEnvironment());
        program->start(QStringLiteral(SHEETSMITH_EXE), parameters);
        ASSERT_TRUE(program->waitForStarted(10000));
        bool sent = false;
        QElapsedTimer timer;
        timer.start();
        while (!sent && timer.elapsed() < 60000 && program->state() == QProcess::Running) {
            QProcess client;
            client.setProcessEnvironment(program->processEnvironment());
            client.start(QStringLiteral(SHEETSMITH_DDE_EXE), QStringList{QStringLiteral("Sheetsmith")} + lines);
            client.waitForFinished(120000);
            sent = client.exitCode() == 0;
            if (!sent)
                QThread::msleep(100);
        }
        ASSERT_TRUE(sent) << program->readAllStandardError().toStdString();
        ASSERT_TRUE(program->waitForFinished(120000));
    }
    // Starts the program for the CAD code and, once its DDE channel answers, closes it by "zamknij".
    void RunProgramAndClose(const char* cadCode)
    {
        RunProgramOverDde({QLatin1String(cadCode)}, {QStringLiteral("zamknij")});
        if (HasFatalFailure())
            return;
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0) << program->readAllStandardError().toStdString();
    }
    static Variant Control() { return CadsimControl(); }
    QStringList Journal() const
    {
        return os::SplitLines(automation::Get(Control(), QStringLiteral("Journal")).toString());
    }
    QStringList ProgramLog() const
    {
        QString text;
        os::ReadTextFile(tree.file(QStringLiteral("data/Tarnwell/Sheetsmith.log")), text);
        return os::SplitLines(text);
    }
    static QString Missing(const QStringList& lines, const QStringList& expected)
    {
        return LinkTest::MissingInOrder(lines, expected, false);
    }
    static QString Answer(const QString& name) { return os::PrivateTempDir() + name; }
    // The log's links: from each line that contains `opening` to the next "Zakończono połączenie z CAD".
    static QList<QStringList> LogLinks(const QStringList& log, const QString& opening)
    {
        QList<QStringList> links;
        bool open = false;
        for (const QString& l : log) {
            if (l.contains(opening)) {
                links.append(QStringList());
                open = true;
            }
            if (open)
                links.last() << l;
            if (l.contains(QStringLiteral("Zakończono połączenie z CAD")))
                open = false;
        }
        return links;
    }
    // The journal cut where each link starts (its line begins with `start`); a line before the first
    // start makes a link of its own, which no logged link matches.
    static QList<QStringList> JournalLinks(const QStringList& journal, const QString& start)
    {
        QList<QStringList> links;
        for (const QString& l : journal) {
            if (links.isEmpty() || l.startsWith(start))
                links.append(QStringList());
            links.last() << l;
        }
        return links;
    }
    static QStringList Keyins(const QStringList& lines)
    {
        QStringList out;
        for (const QString& l : lines)
            if (l.startsWith(QLatin1String("keyin ")))
                out << l;
        return out;
    }

    std::shared_ptr<TestHost> host = std::make_shared<TestHost>();
    std::unique_ptr<QProcess> cad;
    std::unique_ptr<QProcess> program;
};

TEST_F(EndToEnd, MicroStationV8StartUp)
{
    LaunchCad("USTN", "C:\\dgn\\plan.dgn");
    Install("Hookplane_1_2.mvba");
    RunProgramAndClose("USTN");

    const QStringList journal = Journal();
    const QString project = tree.file(QStringLiteral("common/Tarnwell Shared/Hookplane/Hookplane_1_2.mvba"));
    // The version as the program reads it on this route, then the product check by its three keyins.
    EXPECT_EQ(Missing(journal, {QStringLiteral("call Application.Version get() -> \"08.11.09.357\""),
                                QStringLiteral("keyin \"VBA LOAD \\\"") + project + QStringLiteral("\\\"\""),
                                QStringLiteral("keyin \"VBA RUN ReraviVaze.UstnCheck\""), QStringLiteral("macro ReraviVaze.UstnCheck"),
                                QStringLiteral("file Sheetsmith_out.tmp"), QStringLiteral("keyin \"VBA UNLOAD ") + project + u'"'}),
              QString())
        << Std(journal.join('\n'));
    EXPECT_EQ(journal.filter(QStringLiteral("keyin \"VBA RUN")).size(), 1);
    // The answer stays for the program to read: it is deleted before the check, not after it.
    QString answer;
    ASSERT_TRUE(os::ReadTextFile(Answer(QStringLiteral("Sheetsmith_out.tmp")), answer));
    EXPECT_EQ(answer, QStringLiteral("Divudaz\r\n"));

    const QStringList log = ProgramLog();
    EXPECT_EQ(Missing(log, {QStringLiteral("OLE włączone"), QStringLiteral("Started: ")}), QString()) << Std(log.join('\n'));
    // The program took the answer: the caption names the product.
    EXPECT_TRUE(log.filter(QStringLiteral("Started: ")).value(0).endsWith(QStringLiteral(" dla Divudaz"))) << Std(log.join('\n'));
    EXPECT_TRUE(Failures(log).isEmpty()) << Std(log.join('\n'));
    // Every link the program opened it closed again: the first connection's, the check's and the raster
    // list's, which opens under the product's name.
    const qsizetype opened = log.filter(QStringLiteral(" Podłączanie do ")).size();
    EXPECT_EQ(log.filter(QStringLiteral("Zakończono połączenie z CAD")).size(), opened) << Std(log.join('\n'));
    EXPECT_GE(opened, 2);

    // The two records side by side. Each link the log opens by automation probes the design file first,
    // so the journal falls into the log's links one for one: nothing reached the CAD outside a link the
    // program logged. The first link (the start-up connection) only read; one later link holds the
    // check's three keyins, in order, and nothing after them; the log shows the caption that names the
    // product the check's macro wrote only after that link was closed.
    const QList<QStringList> logLinks = LogLinks(log, QStringLiteral(" Podłączanie do "));
    const QList<QStringList> cadLinks = JournalLinks(journal, QStringLiteral("call Application.HasActiveDesignFile get()"));
    ASSERT_EQ(cadLinks.size(), logLinks.size()) << Std(journal.join('\n')) << "\n" << Std(log.join('\n'));
    ASSERT_GE(logLinks.size(), 2) << Std(log.join('\n'));
    for (const QStringList& link : logLinks)
        EXPECT_EQ(link.filter(QStringLiteral("OLE włączone")).size(), 1) << Std(link.join('\n'));
    EXPECT_EQ(logLinks[0].filter(QStringLiteral("Początkowe podłączanie CAD zakończono sukcesem")).size(), 1)
        << "the first link is the start-up connection\n" << Std(logLinks[0].join('\n'));
    EXPECT_EQ(cadLinks[0].filter(QStringLiteral("call Application.Version get()")).size(), 1) << Std(cadLinks[0].join('\n'));
    const QStringList checkKeyins{QStringLiteral("keyin \"VBA LOAD \\\"") + project + QStringLiteral("\\\"\""),
                                  QStringLiteral("keyin \"VBA RUN ReraviVaze.UstnCheck\""),
                                  QStringLiteral("keyin \"VBA UNLOAD ") + project + u'"'};
    qsizetype checkLink = -1;
    for (qsizetype i = 0; i < cadLinks.size(); ++i) {
        const QStringList keyins = Keyins(cadLinks[i]);
        if (keyins.isEmpty())
            continue;
        EXPECT_EQ(checkLink, -1) << "keyins in more than one link\n" << Std(journal.join('\n'));
        checkLink = i;
        EXPECT_EQ(keyins, checkKeyins) << Std(cadLinks[i].join('\n'));
        EXPECT_TRUE(cadLinks[i].last().startsWith(QStringLiteral("call CadInputQueue.SendKeyIn call(\"VBA UNLOAD ")))
            << "nothing after the check's last keyin in its link\n" << Std(cadLinks[i].join('\n'));
        EXPECT_EQ(cadLinks[i].filter(QStringLiteral("file Sheetsmith_out.tmp")).size(), 1) << Std(cadLinks[i].join('\n'));
    }
    EXPECT_GT(checkLink, 0) << Std(journal.join('\n'));
    qsizetype closes = 0, started = -1;
    for (qsizetype i = 0; i < log.size() && started < 0; ++i) {
        closes += log[i].contains(QStringLiteral("Zakończono połączenie z CAD")) ? 1 : 0;
        if (log[i].contains(QLatin1String("Started: ")))
            started = i;
    }
    EXPECT_GT(closes, checkLink) << "the caption came after the check's link closed\n" << Std(log.join('\n'));
}

TEST_F(EndToEnd, AutoCadStartUpPassesTheVbaCheck)
{
    LaunchCad("ACAD", "C:\\dwg\\plan.dwg");
    Install("Hookplane_1_2.dvb");
    RunProgramAndClose("ACAD");

    const QStringList journal = Journal();
    const QString project = tree.file(QStringLiteral("common/Tarnwell Shared/Hookplane/Hookplane_1_2.dvb"));
    EXPECT_EQ(Missing(journal, {QStringLiteral("command \"_-VBARUN \\\"") + project + QStringLiteral("!ThisDrawing.VbaCheck\\\"\\r\""),
                                QStringLiteral("macro ThisDrawing.VbaCheck"), QStringLiteral("file Hookplane_chk.tmp"),
                                QStringLiteral("command \"_VBAUNLOAD \\\"") + project + QStringLiteral("\\\"\\r\"")}),
              QString())
        << Std(journal.join('\n'));
    const QStringList log = ProgramLog();
    EXPECT_EQ(Missing(log, {QStringLiteral("OLE włączone"), QStringLiteral("Started: ")}), QString()) << Std(log.join('\n'));
    // A check that failed would have shown (and in this windowless run logged) the VBA warning.
    EXPECT_TRUE(log.filter(QStringLiteral("VBA")).filter(QStringLiteral("makr")).isEmpty()) << Std(log.join('\n'));
    EXPECT_TRUE(Failures(log).isEmpty()) << Std(log.join('\n'));
}

// The start-ups of the families with automatic settings: the log's detection steps as the link takes
// them, with the windows the cadsim program publishes seen by the program itself.
TEST_F(EndToEnd, MicroStationV8DetectionFindsTheRunningObject)
{
    LaunchCad("USTN", "C:\\dgn\\plan.dgn");
    Install("Hookplane_1_2.mvba");
    StartUpLog("USTN", {QStringLiteral("Inicjalizacja Hookplane"), QStringLiteral("Początkowe podłączanie do MicroStation 2"),
                        QStringLiteral("Włączony tryb Auto"), QStringLiteral("Próbuję ole dla Ustn v8"),
                        QStringLiteral("Podłączanie do MicroStation 2"), QStringLiteral("OLE włączone"),
                        QStringLiteral("Początkowe podłączanie CAD zakończono sukcesem"), QStringLiteral("Started: ")});
}

// The product check answers garbage: the macros ran, so no warning; the CAD keeps its own name.
TEST_F(EndToEnd, MicroStationProductCheckAnsweringGarbage)
{
    LaunchCad("USTN", "C:\\dgn\\plan.dgn", "garbage UstnCheck\n");
    Install("Hookplane_1_2.mvba");
    const QStringList log = StartUpLog("USTN", {QStringLiteral("Początkowe podłączanie CAD zakończono sukcesem"), QStringLiteral("Started: ")});
    EXPECT_TRUE(log.filter(QStringLiteral("Started: ")).value(0).endsWith(QStringLiteral(" dla MicroStation"))) << Std(log.join('\n'));
    EXPECT_TRUE(log.filter(QStringLiteral("trybie zgodności")).isEmpty()) << Std(log.join('\n'));
    EXPECT_TRUE(Journal().contains(QStringLiteral("macro ReraviVaze.UstnCheck"))) << Std(Journal().join('\n'));
}

// Version 08.00: the start-up goes on in V7 mode and connects again as V7.
TEST_F(EndToEnd, MicroStationV8Point0StartsInV7Mode)
{
    LaunchCad("USTN", "C:\\dgn\\plan.dgn", {}, "microstation-v8-0");
    const QStringList log =
        StartUpLog("USTN", {QStringLiteral("Początkowe podłączanie do MicroStation 2"), QStringLiteral("Włączony tryb Auto"),
                            QStringLiteral("Próbuję ole dla Ustn v8"), QStringLiteral("Podłączanie do MicroStation 2"),
                            QStringLiteral("Początkowe podłączanie CAD zakończono sukcesem"),
                            QStringLiteral("Zakończono połączenie z CAD"), QStringLiteral("Podłączanie do MicroStation 1"),
                            QStringLiteral("Zakończono połączenie z CAD"), QStringLiteral("Started: ")});
    EXPECT_FALSE(ClosedTwiceInARow(log)) << Std(log.join('\n'));
}

// XM is never found running: DDE tells the version, then the object is created.
TEST_F(EndToEnd, MicroStationXmWithAutoSettingsCreatesTheObject)
{
    LaunchCad("USTNXM", "C:\\dgn\\plan.dgn");
    StartUpLog("USTNXM",
               {QStringLiteral("Początkowe podłączanie do MicroStation 2"), QStringLiteral("Włączony tryb Auto"),
                QStringLiteral("Próbuję ole dla Ustn v8"), QStringLiteral("getobj dla Ustn v8 nie powiodło się"),
                QStringLiteral("Próbuję dde dla ustn"), QStringLiteral("Podłączanie do MicroStation 2"),
                QStringLiteral("DDE włączone"), QStringLiteral("dde powiodło się, sprawdzam wersję ustn"),
                QStringLiteral("Próbuję jeszcze raz ole z użyciem CreateOleObject dla ustn v8"),
                QStringLiteral("Podłączanie do MicroStation 2"), QStringLiteral("OLE włączone"),
                QStringLiteral("Początkowe podłączanie CAD zakończono sukcesem"), QStringLiteral("Started: ")});
}

// MicroStation/J: found running, then checked over DDE and taken by automation.
TEST_F(EndToEnd, MicroStationJDetectionChecksTheVersionOverDde)
{
    LaunchCad("USTN7", "C:\\dgn\\plan.dgn");
    StartUpLog("USTN7", {QStringLiteral("Początkowe podłączanie do MicroStation 1"), QStringLiteral("Włączony tryb Auto"),
                         QStringLiteral("Próbuję OLE dla Ustn v7"), QStringLiteral("Próbuję DDE dla ustn"), QStringLiteral("Podłączanie do MicroStation 1"),
                         QStringLiteral("DDE włączone"), QStringLiteral("DDE powiodło się, sprawdzam wersję ustn"),
                         QStringLiteral("Podłączanie do MicroStation 1"), QStringLiteral("OLE włączone"),
                         QStringLiteral("Początkowe podłączanie CAD zakończono sukcesem"), QStringLiteral("Started: ")});
}

TEST_F(EndToEnd, AutoCadStartUpConnectsByAutomation)
{
    LaunchCad("ACAD", "C:\\dwg\\plan.dwg");
    StartUpLog("ACAD", {QStringLiteral("Inicjalizacja Hookplane"), QStringLiteral("Początkowe podłączanie do AutoCAD 12"),
                        QStringLiteral("Włączony tryb Auto"), QStringLiteral("Podłączanie do AutoCAD 12"),
                        QStringLiteral("OLE włączone"), QStringLiteral("Początkowe podłączanie CAD zakończono sukcesem"),
                        QStringLiteral("Started: ")});
}

TEST_F(EndToEnd, CorelDrawStartUpFindsItsWindowAndConnects)
{
    LaunchCad("CORD", "C:\\rys\\plan.cdr");
    StartUpLog("CORD", {QStringLiteral("Początkowe podłączanie do Corel DRAW 60"), QStringLiteral("Włączony tryb Auto"),
                        QStringLiteral("Podłączanie do Corel DRAW 60"), QStringLiteral("OLE włączone"),
                        QStringLiteral("Początkowe podłączanie CAD zakończono sukcesem"), QStringLiteral("Started: ")});
}

// The example's calibrate-and-attach batch file with its paths in the tree.
QString CalibrateAndAttachBatch(const testsupport::TempTree& tree)
{
    const QString root = QStringLiteral(SHEETSMITH_SOURCE_DIR);
    QString text;
    EXPECT_TRUE(os::ReadTextFile(root + QStringLiteral("/examples/calibrate-and-attach.txt"), text));
    EXPECT_TRUE(text.contains(QStringLiteral("wyslijdocad skalibrowany")));
    QFile::remove(tree.file(QStringLiteral("scan.png")));
    EXPECT_TRUE(QFile::copy(root + QStringLiteral("/examples/scan.png"), tree.file(QStringLiteral("scan.png"))));
    text.replace(QStringLiteral("examples/scan.png"), tree.file(QStringLiteral("scan.png")));
    text.replace(QStringLiteral("build/demo/scan_calibrated.tif"), tree.file(QStringLiteral("scan_calibrated.tif")));
    return tree.write(QStringLiteral("calibrate-and-attach.txt"), text.toUtf8());
}

// Where the world file beside a raster puts it: the lower-left corner, the extents along the raster's
// right and up axes and the rotation, and one pixel's height (the tolerance's unit).
struct WorldPlacement {
    double easting = 0, northing = 0, width = 0, height = 0, rotation = 0, pixel = 0;
};

std::optional<WorldPlacement> PlacementOf(const QString& raster, const QString& worldFile)
{
    int columns = 0, rows = 0;
    QString text;
    if (!GetImageSize(raster, columns, rows) || !os::ReadTextFile(worldFile, text))
        return std::nullopt;
    const QStringList lines = os::SplitLines(text);
    double v[6];
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        v[i] = lines.value(i).trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    // Columns run along (A, D), rows down along (B, E); (C, F) is the upper-left pixel's centre.
    const double A = v[0], D = v[1], B = v[2], E = v[3], C = v[4], F = v[5];
    WorldPlacement p;
    p.easting = C + B * (rows - 0.5) - A / 2;
    p.northing = F + E * (rows - 0.5) - D / 2;
    p.width = std::hypot(A, D) * columns;
    p.height = std::hypot(B, E) * rows;
    p.rotation = std::atan2(D, A);
    p.pixel = std::min(std::hypot(A, D), std::hypot(B, E));
    return p;
}

// cadsim's drawing as its control object lists it: per raster the file and five numbers.
struct DrawnRaster {
    QString path;
    double x = 0, y = 0, width = 0, height = 0, rotation = 0;
};

QList<DrawnRaster> DrawnRasters()
{
    QList<DrawnRaster> out;
    for (const QString& line : os::SplitLines(automation::Get(CadsimControl(), QStringLiteral("Rasters")).toString())) {
        // handle|path|x|y|width|height|rotation|colour|visible|transparent
        const QStringList f = line.split(u'|');
        if (f.size() == 10)
            out.append({f[1], f[2].toDouble(), f[3].toDouble(), f[4].toDouble(), f[5].toDouble(), f[6].toDouble()});
    }
    return out;
}

QSet<QString> TempFiles()
{
    const QStringList names = QDir(os::PrivateTempDir()).entryList(QDir::Files);
    return QSet<QString>(names.begin(), names.end());
}

// The calibrated raster attached once (cadsim's journal), alone in cadsim's drawing where its world file
// puts it within a thousandth of a pixel, and no file of the run left in the temporary folder.
void ExpectAttachedOnceByTheWorldFile(const testsupport::TempTree& tree, const QStringList& journal, const QSet<QString>& tempBefore)
{
    const QString raster = tree.file(QStringLiteral("scan_calibrated.tif"));
    QStringList attaches;
    for (const QString& l : journal)
        if ((l.startsWith(QLatin1String("image attach ")) || l.startsWith(QLatin1String("raster attached "))) &&
            l.contains(QLatin1String("scan_calibrated.tif")))
            attaches << l;
    EXPECT_EQ(attaches.size(), 1) << Std(journal.join('\n'));

    const std::optional<WorldPlacement> expected = PlacementOf(raster, tree.file(QStringLiteral("scan_calibrated.tfw")));
    ASSERT_TRUE(expected);
    const QList<DrawnRaster> drawn = DrawnRasters();
    ASSERT_EQ(drawn.size(), 1) << Std(journal.join('\n'));
    EXPECT_TRUE(drawn[0].path.endsWith(QLatin1String("scan_calibrated.tif"))) << Std(drawn[0].path);
    const double tolerance = 1e-3 * expected->pixel;
    EXPECT_NEAR(drawn[0].x, expected->easting, tolerance);
    EXPECT_NEAR(drawn[0].y, expected->northing, tolerance);
    EXPECT_NEAR(drawn[0].width, expected->width, tolerance);
    EXPECT_NEAR(drawn[0].height, expected->height, tolerance);
    EXPECT_NEAR(drawn[0].rotation * expected->width, expected->rotation * expected->width, tolerance);

    // MicroStation's product check leaves its answer for the program to read (deleted before the next check).
    QStringList left;
    for (const QString& f : TempFiles())
        if (!tempBefore.contains(f) && f != QLatin1String("Sheetsmith_out.tmp"))
            left << f;
    EXPECT_TRUE(left.isEmpty()) << "left in the temporary folder: " << Std(left.join(u' '));
}

// The CAD of the route started with its project, the batch file run with the route's CAD code: exit 0, no
// failed line, one attach, the image where the world file says, no exchange file left behind, every link
// opened closed again; the CAD ended and the outputs removed afterwards.
void EndToEnd::ExpectTheBatchAttaches(const BatchRoute& c)
{
    // Without automation the link cannot trust its folder for a load: the user's CAD does.
    LaunchCad(c.family, c.document, c.autoLisp ? "variable SECURELOAD 0\n" : "");
    Install(c.project);
    if (c.autoLisp) {
        const QString key = QStringLiteral("SOFTWARE\\Velt\\Hookplane");
        ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, key, QStringLiteral("hpUseAutoSettings"), QStringLiteral("0")));
        for (const char* name : {"useaxauto", "hpUseVbaMacro"})
            ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, key + QStringLiteral("\\ACAD"), QLatin1String(name), QStringLiteral("0")));
    }
    QFile::remove(tree.file(QStringLiteral("data/Tarnwell/Sheetsmith.log")));
    const QString batch = CalibrateAndAttachBatch(tree);
    const QSet<QString> tempBefore = TempFiles();
    program = std::make_unique<QProcess>();
    program->setProcessEnvironment(ProgramEnvironment());
    program->start(QStringLiteral(SHEETSMITH_EXE), {QLatin1String(c.family), batch});
    ASSERT_TRUE(program->waitForFinished(180000));
    const QString errors = QString::fromUtf8(program->readAllStandardError());
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0) << Std(errors);
    EXPECT_FALSE(errors.contains(QStringLiteral("Sheetsmith: "))) << "a failed line\n" << Std(errors);
    EXPECT_TRUE(QFileInfo::exists(tree.file(QStringLiteral("scan_calibrated.tfw"))));

    const QStringList log = ProgramLog();
    const QStringList journal = Journal();
    EXPECT_TRUE(log.filter(QStringLiteral("was not attached")).isEmpty()) << Std(log.join('\n'));
    EXPECT_EQ(log.filter(QStringLiteral("Inicjalizacja Hookplane")).size(), 1) << Std(log.join('\n'));
    EXPECT_TRUE(log.filter(QStringLiteral("Started: ")).value(0).endsWith(QLatin1String(c.caption))) << Std(log.join('\n'));
    EXPECT_EQ(log.filter(QStringLiteral("Zakończono połączenie z CAD")).size(),
              log.filter(QStringLiteral(" Podłączanie do ")).size())
        << Std(log.join('\n'));
    EXPECT_TRUE(Failures(log).isEmpty()) << Std(log.join('\n'));
    EXPECT_FALSE(journal.filter(QLatin1String(c.routeLine)).isEmpty()) << Std(journal.join('\n'));
    ExpectAttachedOnceByTheWorldFile(tree, journal, tempBefore);

    EndProcess(cad.get(), true);
    automation::Transport::Instance().Reset();
    for (const char* name : {"scan_calibrated.tif", "scan_calibrated.tfw"})
        QFile::remove(tree.file(QLatin1String(name)));
    QFile::remove(tree.file(QStringLiteral("scan.png")));
}

// A CAD code and a batch file beside the running CAD: the batch calibrates, writes the world file and
// attaches the raster through that CAD's route (never "no CAD"): exit 0, no failed line, one attach,
// the image where the world file says within a thousandth of a pixel, no exchange file left behind.
// MicroStation's version step connects and names the product, and every link opened is closed again.
// A batch file alone: no CAD.
TEST_F(EndToEnd, ACadCodeAndABatchFileReachTheRunningCad)
{
    for (const BatchRoute& c : kBatchRoutes) {
        SCOPED_TRACE(c.name);
        ExpectTheBatchAttaches(c);
        ASSERT_FALSE(HasFatalFailure());
    }

    // The batch file as the first parameter: batch mode, the running CAD never contacted.
    LaunchCad("ACAD", "C:\\dwg\\plan.dwg");
    QFile::remove(tree.file(QStringLiteral("data/Tarnwell/Sheetsmith.log")));
    const QString batch = CalibrateAndAttachBatch(tree);
    program = std::make_unique<QProcess>();
    program->setProcessEnvironment(ProgramEnvironment());
    program->start(QStringLiteral(SHEETSMITH_EXE), {batch});
    ASSERT_TRUE(program->waitForFinished(180000));
    EXPECT_EQ(program->exitCode(), 1) << "the attach line fails without a CAD";
    EXPECT_TRUE(QString::fromUtf8(program->readAllStandardError()).contains(QStringLiteral("Nie określono platformy CAD")));
    EXPECT_TRUE(Journal().isEmpty()) << Std(Journal().join('\n'));
    const QStringList log = ProgramLog();
    EXPECT_TRUE(log.filter(QStringLiteral("Started: ")).value(0).endsWith(QStringLiteral("(tryb wsadowy)"))) << Std(log.join('\n'));
    EXPECT_TRUE(log.filter(QStringLiteral("Inicjalizacja Hookplane")).isEmpty());
}

// The private temporary folder's name taken first (by another user; without root, by a link to a folder
// of ours): the program and the CAD meet in the folder that stands in for it, on the routes whose
// exchange files have fixed names there (MicroStation's macro and answer files, the AutoLISP program and
// its answers), and nothing is written where the taken name leads.
TEST_F(EndToEnd, ATakenTemporaryFolderNameStopsNoBatch)
{
    const QString leadsTo =
        testsupport::TakePrivateTempName(::geteuid() == 0 ? testsupport::TakenBy::AnotherUser : testsupport::TakenBy::Link);
    ASSERT_FALSE(leadsTo.isEmpty());
    const QString fixed = tree.file(QStringLiteral("sheetsmith-%1/").arg(::geteuid()));
    for (const BatchRoute& c : kBatchRoutes) {
        if (!c.autoLisp && QLatin1String(c.family) != QLatin1String("USTN"))
            continue;
        SCOPED_TRACE(c.name);
        ExpectTheBatchAttaches(c);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(QDir(leadsTo).isEmpty());
    }
    EXPECT_NE(os::PrivateTempDir(), fixed);
}

// A batch's raster path whose ";" would end MicroStation's attach keyin and start a keyin of its own
// (here "MACRO" of a macro beside it), on the two routes that write the path into keyins: the attach
// line fails, the macro never runs, the drawing stays empty and the refusal is logged.
TEST_F(EndToEnd, ABatchPathWithASemicolonNeverRunsAKeyinOnMicroStation)
{
    const QString ran = tree.file(QStringLiteral("ev-ran.txt"));
    const QString ev = tree.write(QStringLiteral("ev"), (QStringLiteral("Sub main\r\nOpen \"") + ran +
                                                        QStringLiteral("\" For Output As #1\r\nPrint #1, 1\r\nClose #1\r\nEnd Sub\r\n"))
                                                           .toUtf8());
    const QString raster = tree.file(QStringLiteral("m;MACRO ")) + ev + QStringLiteral(";.png");
    QDir().mkpath(QFileInfo(raster).path());
    ASSERT_TRUE(QFile::copy(QStringLiteral(SHEETSMITH_SOURCE_DIR "/examples/scan.png"), raster));
    const QString batch = tree.write(QStringLiteral("semicolon.txt"),
                                     (QStringLiteral("wczytajraster \"") + raster + QStringLiteral("\"\r\nwyslijdocad zrodlowy\r\nzamknij\r\n")).toUtf8());
    for (const bool vba : {false, true}) {
        SCOPED_TRACE(vba ? "VBA macros" : "BASIC macros");
        LaunchCad("USTN", "C:\\dgn\\plan.dgn");
        Install("Hookplane_1_2.mvba");
        const QString key = QStringLiteral("SOFTWARE\\Velt\\Hookplane");
        ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, key, QStringLiteral("hpUseAutoSettings"), QStringLiteral("0")));
        const QString platform = key + u'\\' + PlatformSettingsCode(cadUstn8, 0);
        ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, platform, QStringLiteral("useaxauto"), QStringLiteral("0")));
        ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, platform, QStringLiteral("hpUseVbaMacro"), vba ? QStringLiteral("1") : QStringLiteral("0")));
        QFile::remove(tree.file(QStringLiteral("data/Tarnwell/Sheetsmith.log")));
        program = std::make_unique<QProcess>();
        program->setProcessEnvironment(ProgramEnvironment());
        program->start(QStringLiteral(SHEETSMITH_EXE), {QStringLiteral("USTN"), batch});
        ASSERT_TRUE(program->waitForFinished(180000));
        const QString errors = QString::fromUtf8(program->readAllStandardError());
        EXPECT_EQ(program->exitCode(), 1) << Std(errors);
        EXPECT_TRUE(errors.contains(QStringLiteral("Wstawienie rastra do rysunku nie powiodło się"))) << Std(errors);
        const QStringList journal = Journal();
        EXPECT_FALSE(QFile::exists(ran)) << Std(journal.join('\n'));
        EXPECT_TRUE(journal.filter(QStringLiteral("m;MACRO")).isEmpty()) << Std(journal.join('\n'));
        EXPECT_TRUE(DrawnRasters().isEmpty()) << Std(journal.join('\n'));
        const QStringList log = ProgramLog();
        EXPECT_FALSE(log.filter(QStringLiteral("Text not sent to the CAD as keyin")).isEmpty()) << Std(log.join('\n'));
        EndProcess(cad.get(), true);
        automation::Transport::Instance().Reset();
    }
}

// A relative raster path of a batch run from its own folder: the CAD, whose folder holds a file of the
// same name, is sent the absolute path of the file the batch loaded.
TEST_F(EndToEnd, ARelativeBatchPathAttachesTheBatchsOwnFile)
{
    LaunchCad("ACAD", "C:\\dwg\\plan.dwg");
    Install("Hookplane_1_2.dvb");
    QDir().mkpath(tree.file(QStringLiteral("batch")));
    const QString own = tree.file(QStringLiteral("batch/scan.png"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(SHEETSMITH_SOURCE_DIR "/examples/scan.png"), own));
    const QString batch = tree.write(QStringLiteral("batch/relative.txt"), "wczytajraster scan.png 0 0 480 640\r\nwyslijdocad zrodlowy\r\nzamknij\r\n");
    program = std::make_unique<QProcess>();
    program->setProcessEnvironment(ProgramEnvironment());
    program->setWorkingDirectory(tree.file(QStringLiteral("batch")));
    program->start(QStringLiteral(SHEETSMITH_EXE), {QStringLiteral("ACAD"), batch});
    ASSERT_TRUE(program->waitForFinished(180000));
    const QString errors = QString::fromUtf8(program->readAllStandardError());
    EXPECT_EQ(program->exitCode(), 0) << Std(errors);
    const QList<DrawnRaster> drawn = DrawnRasters();
    ASSERT_EQ(drawn.size(), 1) << Std(Journal().join('\n'));
    EXPECT_EQ(Std(drawn[0].path), Std(own));
}

// The same lines sent over DDE to the program started for the running CAD: the attach line reaches the
// CAD through the link and places the raster as the batch file's does.
TEST_F(EndToEnd, TheBatchLinesOverDdeReachTheRunningCad)
{
    LaunchCad("ACAD", "C:\\dwg\\plan.dwg");
    Install("Hookplane_1_2.dvb");
    QString text;
    ASSERT_TRUE(os::ReadTextFile(CalibrateAndAttachBatch(tree), text));
    QStringList lines;
    for (const QString& l : os::SplitLines(text))
        if (!l.isEmpty() && !l.startsWith(u'\''))
            lines << l;
    const QSet<QString> tempBefore = TempFiles();
    RunProgramOverDde({QStringLiteral("ACAD")}, lines);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_FALSE(QString::fromUtf8(program->readAllStandardError()).contains(QStringLiteral("Sheetsmith: ")));
    EXPECT_TRUE(QFileInfo::exists(tree.file(QStringLiteral("scan_calibrated.tfw"))));
    const QStringList log = ProgramLog();
    EXPECT_TRUE(log.filter(QStringLiteral("was not attached")).isEmpty()) << Std(log.join('\n'));
    EXPECT_TRUE(log.filter(QStringLiteral("Started: ")).value(0).endsWith(QStringLiteral(" dla AutoCAD"))) << Std(log.join('\n'));
    EXPECT_TRUE(Failures(log).isEmpty()) << Std(log.join('\n'));
    ExpectAttachedOnceByTheWorldFile(tree, Journal(), tempBefore);
}

// The CAD's process stopped (SIGSTOP) before the attach line: the connection's first call gets no
// answer, is given up after the quiet time and logged, and the line fails; the calls after it fail at
// once. In a batch run and over DDE alike the program ends with the line's failure. The CAD runs in a
// process group of its own, so it stays stopped however the suite was started.
TEST_F(EndToEnd, AStoppedCadFailsTheAttachLineInABatchRunAndOverDde)
{
    for (const bool overDde : {false, true}) {
        SCOPED_TRACE(overDde ? "over DDE" : "a batch run");
        LaunchCad("ACAD", "C:\\dwg\\plan.dwg", {}, nullptr, CadsimGroup::Own);
        Install("Hookplane_1_2.dvb");
        QFile::remove(tree.file(QStringLiteral("data/Tarnwell/Sheetsmith.log")));
        const QString batch = CalibrateAndAttachBatch(tree);
        const testsupport::OwnProcess cadProcess = testsupport::OwnProcess::Child(cad->processId());
        ASSERT_TRUE(cadProcess.Holds());
        // Whatever fails, the CAD goes on before the test ends it.
        const struct Resume {
            const testsupport::OwnProcess& cad;
            ~Resume() { cad.Signal(SIGCONT); }
        } resume{cadProcess};
        // The stop has reached every thread of the CAD before the program may call it.
        const auto stop = [&] {
            ASSERT_TRUE(cadProcess.Signal(SIGSTOP));
            ASSERT_TRUE(testsupport::AwaitOtherProcess([&] { return cadProcess.AllThreadsStopped(); })) << "the CAD does not stop";
        };
        if (overDde) {
            QString text;
            ASSERT_TRUE(os::ReadTextFile(batch, text));
            QStringList lines;
            for (const QString& l : os::SplitLines(text))
                if (!l.isEmpty() && !l.startsWith(u'\''))
                    lines << l;
            program = std::make_unique<QProcess>();
            program->setProcessEnvironment(ProgramEnvironment());
            program->start(QStringLiteral(SHEETSMITH_EXE), {QStringLiteral("ACAD")});
            ASSERT_TRUE(program->waitForStarted(10000));
            bool up = false;
            for (int i = 0; i < 600 && !up && program->state() == QProcess::Running; ++i) {
                QProcess client;
                client.setProcessEnvironment(program->processEnvironment());
                client.start(QStringLiteral(SHEETSMITH_DDE_EXE), {QStringLiteral("Sheetsmith"), QStringLiteral("kasujpunktydost")});
                client.waitForFinished(120000);
                up = client.exitCode() == 0;
                if (!up)
                    QThread::msleep(100);
            }
            ASSERT_TRUE(up) << program->readAllStandardError().toStdString();
            // The start-up met the running CAD; it stops before the lines come.
            stop();
            ASSERT_FALSE(HasFatalFailure());
            QProcess client;
            client.setProcessEnvironment(program->processEnvironment());
            client.start(QStringLiteral(SHEETSMITH_DDE_EXE), QStringList{QStringLiteral("Sheetsmith")} + lines);
            ASSERT_TRUE(client.waitForFinished(180000)) << "the DDE line still waits";
        } else {
            stop();
            ASSERT_FALSE(HasFatalFailure());
            program = std::make_unique<QProcess>();
            program->setProcessEnvironment(ProgramEnvironment());
            program->start(QStringLiteral(SHEETSMITH_EXE), {QStringLiteral("ACAD"), batch});
        }
        const bool ended = program->waitForFinished(180000);
        // The CAD's state before it goes on: still stopped, or ended while it was stopped (by SIGKILL, or by
        // the SIGHUP that the kernel sends, with SIGCONT, to a group that becomes orphaned while a member
        // is stopped; its own group keeps that away).
        const bool stayedStopped = cadProcess.AllThreadsStopped();
        const bool diedWhileStopped = !cadProcess.Running();
        cadProcess.Signal(SIGCONT);
        ASSERT_TRUE(ended) << "the program still waits for the stopped CAD";
        EXPECT_FALSE(diedWhileStopped) << "the CAD ended while it was stopped";
        EXPECT_TRUE(stayedStopped || diedWhileStopped) << "the CAD went on while the program ran";
        const QString errors = QString::fromUtf8(program->readAllStandardError());
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 1) << Std(errors);
        EXPECT_TRUE(errors.contains(QStringLiteral("Sheetsmith: ")) && errors.contains(QStringLiteral("wyslijdocad"))) << Std(errors);
        const QStringList log = ProgramLog();
        EXPECT_FALSE(log.filter(QStringLiteral("nobody to break the wait: the call is given up")).isEmpty())
            << Std(log.join('\n'));
        EXPECT_TRUE(QFileInfo::exists(tree.file(QStringLiteral("scan_calibrated.tfw"))));
        // Gone after it went on (a signal that waited for the stop's end, or a crash), the CAD fails the test
        // with what it said.
        EXPECT_NO_THROW(automation::Get(CadsimControl(), QStringLiteral("Journal")))
            << "the CAD ended when it went on (" << int(cad->state()) << ", exit " << cad->exitCode() << "): "
            << cad->readAllStandardError().toStdString() << cad->readAllStandardOutput().toStdString();

        EndProcess(cad.get(), true);
        automation::Transport::Instance().Reset();
        for (const char* name : {"scan_calibrated.tif", "scan_calibrated.tfw", "scan.png"})
            QFile::remove(tree.file(QLatin1String(name)));
    }
}

// MicroStation dies on the product check's run keyin: the run fails, the program still starts and closes.
TEST_F(EndToEnd, ACadKilledDuringStartUp)
{
    LaunchCad("USTN", "C:\\dgn\\plan.dgn", "die-in SendKeyIn 2\n");
    Install("Hookplane_1_2.mvba");
    QElapsedTimer timer;
    timer.start();
    RunProgramAndClose("USTN");
    EXPECT_LT(timer.elapsed(), 90000);
    EXPECT_TRUE(cad->waitForFinished(5000)) << "the CAD is gone";
    const QStringList log = ProgramLog();
    EXPECT_EQ(Missing(log, {QStringLiteral("VBA macro ReraviVaze.UstnCheck failed: "), QStringLiteral("Started: ")}), QString())
        << Std(log.join('\n'));
    EXPECT_FALSE(QFileInfo::exists(Answer(QStringLiteral("Sheetsmith_out.tmp"))));
}

// The same death seen by the link in this process: the run answers 0 at once, the link is closed, and
// the later calls answer 0 without waiting.
TEST_F(EndToEnd, LaterCallsAfterTheCadDied)
{
    LaunchCad("USTN", "C:\\dgn\\plan.dgn", "die-in SendKeyIn 2\n");
    Install("Hookplane_1_2.mvba");
    CadLinkStateForSetup().platform.CadType = cadUstn8;
    ASSERT_EQ(InitCad(), 1);
    DisconnectCad();
    ASSERT_TRUE(CadLink().settings.hpUseVbaMacro);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(RunVbaMacro(QStringLiteral("ReraviVaze.UstnCheck")), 0);
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    EXPECT_TRUE(cad->waitForFinished(5000));
    EXPECT_EQ(RunVbaMacro(QStringLiteral("ReraviVaze.UstnCheck")), 0);
    EXPECT_EQ(SendCadCommand(QStringLiteral("FIT VIEW 1")), 0);
    EXPECT_EQ(GetCadVersion(), 0.0f);
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    EXPECT_LT(timer.elapsed(), 20000);
}

} // namespace
