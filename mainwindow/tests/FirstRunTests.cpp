// A person's first run of the program on a machine without a CAD, on a virtual X server: the detection
// window counts its ticks, the window telling that no CAD runs shows its message, and its "Ustawienia
// CAD..." opens the link's settings. The program's debug log tells what its windows did; the X server's
// window list tells which windows are up; the button is clicked as a person would, through the X
// server. Each wait is for the other process's visible effect, bounded only against a hang.
// Runs under Xvfb by its own test (mainwindow.FirstRunUnderXvfb).
#include "cadlink/windows/Hookplanedetect.h"
#include "platform/os/TextCodec.h"
#include "testdata/support/OtherProcess.h"
#include "testdata/support/TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <optional>
#include <signal.h>

namespace {

constexpr int kHangMs = 120000;

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class FirstRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("SHEETSMITH_XVFB") || qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "runs on a virtual X server only (mainwindow.FirstRunUnderXvfb)";
        xdotool = testsupport::FindTool(QStringLiteral("xdotool"));
        if (xdotool.isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
        // Nothing set up but what a fresh machine has: the settings with the debug log on and the update
        // check far off, the registry and the shared folders empty.
        tree.write(QStringLiteral("data/Tarnwell/Sheetsmith.ini"), "[DEBUG]\r\nlog=1\r\n[Updates]\r\nRecentCheckAge=999999\r\n");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("SHEETSMITH_LOCAL_APPDATA_DIR"), tree.file(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), tree.file(QStringLiteral("config")));
        env.insert(QStringLiteral("SHEETSMITH_MACHINE_DIR"), tree.file(QStringLiteral("machine")));
        env.insert(QStringLiteral("SHEETSMITH_COMMON_FILES_DIR"), tree.file(QStringLiteral("common")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tree.runtimePath());
        program.setProcessEnvironment(env);
    }
    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(30000);
        }
    }

    QStringList Log() const
    {
        QString text;
        os::ReadTextFile(tree.file(QStringLiteral("data/Tarnwell/Sheetsmith.log")), text);
        return os::SplitLines(text);
    }
    // The first log line that holds `text`, or empty.
    QString LogLine(const QString& text) const
    {
        const QStringList lines = Log().filter(text);
        return lines.isEmpty() ? QString() : lines.first();
    }
    QString X(const QStringList& args) const
    {
        QProcess tool;
        tool.start(xdotool, args);
        if (!tool.waitForFinished(30000))
            return {};
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }
    // The shown top-level windows with exactly this title.
    QStringList Windows(const QString& title) const
    {
        const QString found = X({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                 u'^' + QRegularExpression::escape(title) + u'$'});
        return found.split(u'\n', Qt::SkipEmptyParts);
    }
    std::optional<Geometry> GeometryOf(const QString& window) const
    {
        const QString shell = X({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        Geometry g;
        int seen = 0;
        for (const QString& line : shell.split(u'\n')) {
            const QString key = line.section(u'=', 0, 0), value = line.section(u'=', 1);
            int* field = key == u"X" ? &g.x : key == u"Y" ? &g.y : key == u"WIDTH" ? &g.width : key == u"HEIGHT" ? &g.height : nullptr;
            if (field) {
                *field = value.toInt();
                ++seen;
            }
        }
        return seen == 4 ? std::optional<Geometry>(g) : std::nullopt;
    }
    void Click(int x, int y) const
    {
        X({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x), QString::number(y), QStringLiteral("click"),
           QStringLiteral("1")});
    }

    testsupport::TempTree tree;
    QString xdotool;
    QProcess program;
};

TEST_F(FirstRun, WithoutACadTheDetectionEndsInTheNoCadWindowWhoseButtonOpensTheSettings)
{
    program.start(QStringLiteral(SHEETSMITH_EXE), {});
    ASSERT_TRUE(program.waitForStarted(30000));

    // The detection window ticks through the wait and the eight platforms, then says that none runs.
    const QString noCad = QStringLiteral("Okno braku CAD: ");
    ASSERT_TRUE(testsupport::AwaitOtherProcess([&] { return !LogLine(noCad).isEmpty() || program.state() == QProcess::NotRunning; },
                                               kHangMs));
    const QStringList log = Log();
    const QStringList ticks = log.filter(QStringLiteral("Wykrywanie platformy CAD: takt "));
    ASSERT_EQ(ticks.size(), 18) << log.join(u'\n').toStdString();
    for (qsizetype i = 0; i < ticks.size(); ++i)
        EXPECT_TRUE(ticks[i].contains(QStringLiteral("takt %1,").arg(i + 1))) << ticks[i].toStdString();
    EXPECT_TRUE(ticks.first().endsWith(QStringLiteral("postęp 0"))) << ticks.first().toStdString();
    EXPECT_TRUE(ticks.last().endsWith(QStringLiteral("postęp 99"))) << ticks.last().toStdString();
    EXPECT_FALSE(log.filter(QStringLiteral("Nie rozpoznano CADa")).isEmpty());

    // The message with its three blanks filled: the CAD's name twice, then the program's title.
    const QString shown = LogLine(noCad);
    for (const char* part : {"Program CAD w tej chwili nie jest uruchomiony", "Uruchom CAD, otwórz plik rysunkowy",
                             "ponownie uruchom program Sheetsmith.", "[Ustawienia CAD...] [Zakończ]"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(part))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("%s"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(u' ' + SupportPage(QStringLiteral("Polski")))) << shown.toStdString();

    // The window is up, captioned with the program's title; its button at the bottom left opens the
    // settings.
    QStringList windows;
    ASSERT_TRUE(testsupport::AwaitOtherProcess([&] { return !(windows = Windows(QStringLiteral("Sheetsmith"))).isEmpty(); }, kHangMs));
    ASSERT_EQ(windows.size(), 1) << "the no-CAD window alone, the main window not yet";
    const std::optional<Geometry> g = GeometryOf(windows.first());
    ASSERT_TRUE(g);
    EXPECT_GE(g->width, 338);
    EXPECT_GE(g->height, 230);
    Click(g->x + 40, g->y + g->height - 24);
    ASSERT_TRUE(testsupport::AwaitOtherProcess(
        [&] { return !Windows(QStringLiteral("Ustawienia platform CAD")).isEmpty() || program.state() == QProcess::NotRunning; }, kHangMs))
        << Log().join(u'\n').toStdString();
    EXPECT_EQ(program.state(), QProcess::Running);
}

} // namespace
