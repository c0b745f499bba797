/*
 * Checks the desktop helpers for running commands, file times, opening folders, finding windows,
 * registry values and group switching. Surroundings are replaced where needed: a temporary tree
 * for files, environment variables for the time zone and the registry folders, a recording folder
 * opener and a made-up window provider. The opener and the provider are registered globally, so
 * each is taken back before its test ends, by a destructor or an explicit call.
 */
#include "core/VtWindowsTools.h"
#include "core/widgets/vtcutls.h"
#include "platform/os/Clock.h"
#include "platform/os/FolderOpener.h"
#include "testdata/support/TestSupport.h"

#include <QAction>
#include <QFile>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <time.h>

using testsupport::EnvGuard;
using testsupport::TempTree;

namespace {

QString Script(const TempTree& tree, const QString& relative, const QByteArray& body)
{
    const QString path = tree.write(relative, "#!/bin/sh\n" + body);
    ::chmod(QFile::encodeName(path).constData(), 0755);
    return path;
}

// Installs itself as the opener for its lifetime and puts the previous one back, so nested
// instances must be destroyed in reverse order. The previous opener is only remembered, not owned.
class RecordingOpener : public os::FolderOpener {
public:
    RecordingOpener() : previous_(os::SetFolderOpener(this)) {}
    ~RecordingOpener() override { os::SetFolderOpener(previous_); }
    bool ShowItems(const QString& folder, const QStringList& files) override
    {
        calls.push_back({folder, files});
        return true;
    }
    std::vector<std::pair<QString, QStringList>> calls;

private:
    os::FolderOpener* previous_;
};

// Windows published by another process: one in the topmost band.
class OtherProcessWindows : public os::WindowProvider {
public:
    // The topmost window is listed second, so finding it first shows that the band counts before
    // the list order.
    std::vector<os::WindowInfo> Windows() override
    {
        return {{9001, "Sheetsmith - raster.tif [cadsim]", false}, {9002, "CAD Sheetsmith", topMost}};
    }
    bool SetTopMost(os::WindowHandle w, bool on) override
    {
        if (w != 9002)
            return false;
        topMost = on;
        return true;
    }
    bool topMost = true;
};

} // namespace

TEST(RunCommandViaBatch, RunsListgeoIntoAFile)
{
    SKIP_WITHOUT_TOOL("listgeo");
    TempTree tree;
    const QString tif = tree.write(
        "100%.tif",
        QByteArray::fromHex("49492a000a0000008000090000010300010000000100000001010300010000000100000002010300010000"
                            "000800000003010300010000000100000006010300010000000100000011010400010000000800000015"
                            "010300010000000100000016010300010000000100000017010400010000000100000000000000"));
    const QString out = tree.file("listing.txt");
    QString params = QString("\"%1\" > \"%2\"").arg(tif, out);
    // In a batch line %% stands for one percent sign, so 100%.tif is passed as 100%%.tif and must
    // arrive as 100%.tif.
    params.replace("%", "%%"); // as a line of a batch file
    // No listgeo.exe is written into the tree, so the call has to reach the installed listgeo in
    // spite of the folder and the extension.
    EXPECT_EQ(RunCommandViaBatch(tree.path() + "/listgeo.exe", params, tree.path(), 0), RunStarted);
    EXPECT_TRUE(tree.read("listing.txt").startsWith("Geotiff_Information:"));
}

TEST(RunCommandViaBatch, FailuresAnswerAtOnceOrAtTheLimit)
{
    TempTree tree;
    EXPECT_EQ(RunCommandViaBatch(tree.file("missing-tool"), "a", tree.path(), 0), RunFileNotFound);
    const QString hang = Script(tree, "hang", "sleep 30\n");
    os::RunResult result;
    // The script sleeps for 30 seconds against a limit of 200 ms, so the answer must come from the
    // limit.
    EXPECT_EQ(RunCommandViaBatch(hang, "", tree.path(), 0, 200, &result), RunTimedOut);
    EXPECT_EQ(result.outcome, os::RunResult::Outcome::TimedOut);
    const QString fail = Script(tree, "fail", "exit 4\n");
    // RunStarted says only that the command could be run; the 4 from exit is found in the result.
    EXPECT_EQ(RunCommandViaBatch(fail, "", tree.path(), 0, RunCommandTimeoutMs, &result), RunStarted);
    EXPECT_EQ(result.exitCode, 4);
}

TEST(FileTimes, RoundTripInSummerAndWinter)
{
    EnvGuard tz("TZ", "Europe/Warsaw");
    ::tzset();
    TempTree tree;
    const QString file = tree.write("map.tif", "x");
    const QDateTime summer(QDate(2024, 7, 15), QTime(10, 0, 1, 500), Qt::UTC);
    const QDateTime winter(QDate(2024, 1, 15), QTime(10, 0, 3), Qt::UTC);
    for (const QDateTime& now : {summer, winter}) {
        os::VirtualClock clock(now.toLocalTime());
        os::ScopedClock use(clock);
        // Warsaw is two hours ahead of UTC in July and one in January. The offset follows the
        // clock's now, not the date of the file: in summer a file written on 15 January at
        // 10:00:03 UTC reads 12:00:03, although local clocks showed 11:00:03 then.
        const int offset = now == summer ? 7200 : 3600;
        for (const QDateTime& fileTime : {summer, winter}) {
            // The access time is left alone; 500 ms become 500000000 ns, so the round trip also
            // covers fractions of a second.
            const struct timespec set[2] = {{0, UTIME_OMIT}, {fileTime.toSecsSinceEpoch(), fileTime.time().msec() * 1000000L}};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), set, 0), 0);
            QDateTime created, accessed, written;
            ASSERT_TRUE(GetFileTimes(file, created, accessed, written));
            EXPECT_EQ(written.time(), fileTime.addSecs(offset).time()) << "one offset, the one in effect now";
            ASSERT_TRUE(SetFileDate(file, written));
            QDateTime again;
            ASSERT_TRUE(GetFileTimes(file, created, accessed, again));
            EXPECT_EQ(again.toMSecsSinceEpoch(), fileTime.toMSecsSinceEpoch());
        }
        // A local time typed by hand is read by the same rule.
        ASSERT_TRUE(SetFileDate(file, QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::LocalTime)));
        QDateTime c, a, w;
        GetFileTimes(file, c, a, w);
        // Noon on 1 March is stored as 10:00 UTC when now is in summer and as 11:00 UTC when it is
        // in winter.
        EXPECT_EQ(w.toUTC(), QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC).addSecs(-offset));
    }
    QDateTime untouched(QDate(2000, 1, 1), QTime(0, 0));
    QDateTime c = untouched, a = untouched, w = untouched;
    EXPECT_FALSE(GetFileTimes(tree.file("missing.tif"), c, a, w));
    EXPECT_EQ(w, untouched);
    EXPECT_FALSE(SetFileDate(tree.file("missing.tif"), QDateTime::currentDateTime()));
}

TEST(OpenFolderSelect, AsksOnlyForExistingFiles)
{
    TempTree tree;
    tree.write("maps/a.tif", "");
    tree.write("maps/c.tfw", "");
    RecordingOpener opener;
    EXPECT_FALSE(OpenFolderSelect(tree.file("maps"), {"x.tif", "y.tif"}));
    EXPECT_FALSE(OpenFolderSelect(tree.file("nowhere"), {"a.tif"}));
    EXPECT_FALSE(OpenFolderSelect("", {"a.tif"}));
    EXPECT_TRUE(opener.calls.empty()) << "nothing is opened";
    // The trailing slash is dropped and the missing b.tif is left out; the two files found are
    // passed on with full paths, in the order asked.
    EXPECT_TRUE(OpenFolderSelect(tree.file("maps") + "/", {"a.tif", "b.tif", "c.tfw"}));
    ASSERT_EQ(opener.calls.size(), 1u);
    EXPECT_EQ(opener.calls[0].first, tree.file("maps"));
    EXPECT_EQ(opener.calls[0].second, (QStringList{tree.file("maps/a.tif"), tree.file("maps/c.tfw")}));
}

TEST(FindWindowByTitle, ModesCaseAndZOrder)
{
    QWidget main, other;
    main.setWindowTitle("Sheetsmith - mapa.tif");
    // 250 x plus 8 letters make 258 characters. The first 255 end in Haltp, so Halt is found and
    // Haltpane is not.
    other.setWindowTitle(QString(250, 'x') + "Haltpane");
    main.show();
    other.show();
    const os::WindowHandle mainHandle = main.windowHandle()->winId();
    EXPECT_EQ(FindWindowByTitle("mapa", 0), mainHandle);
    EXPECT_EQ(FindWindowByTitle("mapa", 1), 0u) << "begins-with does not look inside";
    EXPECT_EQ(FindWindowByTitle("Sheetsmith", 1), mainHandle);
    EXPECT_EQ(FindWindowByTitle("sheetsmith", 0), 0u) << "case counts";
    EXPECT_EQ(FindWindowByTitle("mapa", 2), 0u);
    EXPECT_EQ(FindWindowByTitle("Halt", 0), other.windowHandle()->winId());
    EXPECT_EQ(FindWindowByTitle("Haltpane", 0), 0u) << "only the first 255 characters count";

    auto foreign = std::make_shared<OtherProcessWindows>();
    os::RegisterWindowProvider(foreign);
    EXPECT_EQ(FindWindowByTitle("Sheetsmith", 0), 9002u) << "a topmost window comes first";
    SetWindowTopMost(9002, false);
    // With no topmost window left, this process's own window comes before the other matches, 9001
    // and 9002.
    EXPECT_EQ(FindWindowByTitle("Sheetsmith", 0), mainHandle);
    EXPECT_EQ(FindWindowByTitle("[cadsim]", 0), 9001u);
    os::UnregisterWindowProvider(foreign.get());

    SetWindowTopMost(mainHandle, true);
    EXPECT_TRUE(main.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    // Changing window flags on a QWidget hides it, so a switch made that way would fail here.
    EXPECT_TRUE(main.isVisible()) << "the window stays as it was";
    SetWindowTopMost(mainHandle, false);
    EXPECT_FALSE(main.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST(RegistryText, ReadsWhatIsThere)
{
    TempTree tree;
    // The two variables point the registry storage into the tree, so the user's own values stay
    // out of the test.
    EnvGuard machine("SHEETSMITH_MACHINE_DIR", tree.file("machine").toStdString());
    EnvGuard config("XDG_CONFIG_HOME", tree.file("config").toStdString());
    const QString key = "Software\\Velt\\Tarnwell";
    ASSERT_TRUE(WriteRegValue(HKEY_CURRENT_USER, key, "all", REG_DWORD, os::RegDwordData(4294967295u)));
    // A value with all 32 bits set is read as a signed number, hence -1.
    EXPECT_EQ(ReadRegText(HKEY_CURRENT_USER, key, "all"), QString("-1"));
    ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, key, "path", QString::fromUtf8("/mapy/Łódź")));
    uint32_t type = 0;
    QByteArray data;
    ASSERT_TRUE(ReadRegValue(HKEY_CURRENT_USER, key, "path", type, data));
    EXPECT_EQ(type, REG_SZ);
    // Ten characters and the terminator, two bytes each, make 22 bytes.
    EXPECT_EQ(data.size(), (10 + 1) * 2);
    EXPECT_EQ(ReadRegText(HKEY_CURRENT_USER, key, "PATH"), QString::fromUtf8("/mapy/Łódź"));
    // Four bytes are two UTF-16 characters without a terminator; a reader that always cut off the
    // last one would give only the first letter.
    ASSERT_TRUE(WriteRegValue(HKEY_CURRENT_USER, key, "bare", REG_SZ, QByteArray("a\0b\0", 4)));
    EXPECT_EQ(ReadRegText(HKEY_CURRENT_USER, key, "bare"), QString("ab")) << "no terminator: nothing is dropped";
    ASSERT_TRUE(WriteRegValue(HKEY_CURRENT_USER, key, "empty", REG_BINARY, QByteArray()));
    // An empty value can be written, but reading it answers false.
    EXPECT_FALSE(ReadRegValue(HKEY_CURRENT_USER, key, "empty", type, data));
    EXPECT_EQ(ReadRegText(HKEY_LOCAL_MACHINE, key, "path"), QString());
}

TEST(SetEnabledAll, MenuItemsAndControls)
{
    QAction action(nullptr);
    QWidget widget;
    QObject plain;
    // The plain object and the null entry are neither action nor widget and must simply be passed
    // over.
    const QList<QObject*> items{&action, &widget, &plain, nullptr};
    SetEnabledAll(items, false);
    EXPECT_FALSE(action.isEnabled());
    EXPECT_FALSE(widget.isEnabled());
    SetVisibleAll(items, false);
    EXPECT_FALSE(action.isVisible());
    SetVisibleAll(items, true);
    EXPECT_TRUE(action.isVisible());
    EXPECT_TRUE(widget.isVisible());
}
