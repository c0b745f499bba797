// The real link's tests: a simulated CAD in process on a virtual clock, the registry, the support
// files and the debug log in a temporary tree, scripted boxes, and a host that scripts the windows of
// later work.
#pragma once

#include "cadlink/CadBackend.h"
#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/CadLink.h"
#include "cadlink/backend/CadLinkBackend.h"
#include "cadlink/CadLinkUi.h"
#include "cadsim/Simulator.h"
#include "cadsim/model/Profile.h"
#include "core/VtWindowsTools.h"
#include "platform/automation/Transport.h"
#include "platform/os/Clock.h"
#include "platform/os/DebugLog.h"
#include "platform/os/TextCodec.h"
#include "platform/ui/DialogService.h"
#include "testdata/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Readable texts in the tests' failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace linktest {

class TestHost : public CadLinkHost {
public:
    bool DetectCadPlatform() override
    {
        ++detections;
        return detect ? detect() : false;
    }
    bool ShowSelectPlatform() override
    {
        ++choices;
        return false;
    }
    bool ShowNoCadWindow() override
    {
        ++noCadWindows;
        return false;
    }
    void ShowCadSettings(bool) override { ++settingsWindows; }
    void RunProgram(const QString& file, const QString&, const QString&, int) override { programs << file; }
    // The detection window exists only when a test says so; its pauses and resumes are written into
    // `detectWindow` in the order they came ("pause", "resume"), and the test may add its own events.
    bool DetectWindowExists() override { return detectWindowExists; }
    void PauseDetectWindow() override
    {
        detectWindow << QStringLiteral("pause");
        if (onDetectWindow)
            onDetectWindow(true);
    }
    void ResumeDetectWindow() override
    {
        detectWindow << QStringLiteral("resume");
        if (onDetectWindow)
            onDetectWindow(false);
    }

    std::function<bool()> detect;
    bool detectWindowExists = false;
    QStringList detectWindow;
    std::function<void(bool paused)> onDetectWindow;
    int detections = 0;
    int choices = 0;
    int noCadWindows = 0;
    int settingsWindows = 0;
    QStringList programs;
};

inline cadsim::Profile ProfileNamed(const QString& name)
{
    QString why;
    std::optional<cadsim::Profile> p = cadsim::ReadProfile(QDir(cadsim::ProfilesDir()).filePath(name + ".ini"), &why);
    if (!p)
        ADD_FAILURE() << why.toStdString();
    return p.value_or(cadsim::Profile{});
}

inline std::string Std(const QString& s)
{
    return s.toStdString();
}

// The link's settings, machine files, shared files and the program's settings in a temporary tree, and the
// environment pointing there.
struct LinkFolders {
    testsupport::TempTree tree;
    testsupport::EnvGuard config{"XDG_CONFIG_HOME", tree.file(QStringLiteral("config")).toStdString()};
    testsupport::EnvGuard machine{"SHEETSMITH_MACHINE_DIR", tree.file(QStringLiteral("machine")).toStdString()};
    testsupport::EnvGuard common{"SHEETSMITH_COMMON_FILES_DIR", tree.file(QStringLiteral("common")).toStdString()};
    // The program's settings too, where the run's temporary files are recorded.
    testsupport::EnvGuard data{"SHEETSMITH_LOCAL_APPDATA_DIR", tree.file(QStringLiteral("data")).toStdString()};
};

class LinkTest : public ::testing::Test, public LinkFolders {
public:
    void SetUp() override
    {
        ResetCadLinkState();
        SetDebugLogTarget(true, tree.file(QStringLiteral("link.log")));
        SetCadLinkHost(host);
        SetCadBackend(std::make_unique<CadLinkBackend>());
    }
    void TearDown() override
    {
        SetCadBackend(nullptr);
        SetCadLinkHost(nullptr);
        sim.reset();
        ResetCadLinkState();
        SetDebugLogTarget(false, {});
    }

    // A simulated CAD of the profile with one open drawing, started in process.
    cadsim::Simulator& StartSim(const cadsim::Profile& profile,
                                const QString& script = QStringLiteral("document C:\\dwg\\plan.dwg"))
    {
        sim = std::make_unique<cadsim::Simulator>(profile);
        QString why;
        EXPECT_TRUE(sim->RunScript(script, &why)) << Std(why);
        sim->Start(tree.file(QStringLiteral("install")));
        return *sim;
    }
    cadsim::Simulator& StartSim(const QString& profileName) { return StartSim(ProfileNamed(profileName)); }

    // A support file in the common files folder's "Tarnwell Shared/Hookplane".
    QString Project(const QString& name)
    {
        return tree.write(QStringLiteral("common/Tarnwell Shared/Hookplane/") + name, "project");
    }

    // The debug log's texts, the time stamps left on.
    QStringList LogLines() const
    {
        QString text;
        os::ReadTextFile(tree.file(QStringLiteral("link.log")), text);
        return os::SplitLines(text);
    }
    void ClearLog() const { QFile::remove(tree.file(QStringLiteral("link.log"))); }

    // Every expected text ends a line of the list, in this order; answers the first one missing.
    static QString MissingInOrder(const QStringList& lines, const QStringList& expected, bool suffix = true)
    {
        qsizetype at = 0;
        for (const QString& e : expected) {
            while (at < lines.size() && !(suffix ? lines[at].endsWith(e) : lines[at].contains(e)))
                ++at;
            if (at == lines.size())
                return e;
            ++at;
        }
        return {};
    }

    // The journal once the CAD has run what was sent without waiting.
    QStringList Journal() const
    {
        QCoreApplication::processEvents();
        return sim ? sim->journal().Lines() : QStringList();
    }
    // A fresh registry and no support files.
    void ClearStores() const
    {
        for (const char* folder : {"config", "machine", "common"})
            QDir(tree.file(QLatin1String(folder))).removeRecursively();
    }

    // InitCad on the profile as the main window does it; the link closed again.
    void Connect(const char* profile, int32_t cadType, bool automation = true,
                 const std::function<void(cadsim::Profile&)>& edit = {})
    {
        cadsim::Profile p = ProfileNamed(QString::fromLatin1(profile));
        if (edit)
            edit(p);
        ConnectProfile(p, cadType, automation);
        sim->journal().Clear();
    }
    // InitCad on the given profile, by automation or by DDE; the link closed again, the journal kept.
    void ConnectProfile(const cadsim::Profile& p, int32_t cadType, bool automation)
    {
        StartSim(p);
        if (!automation) {
            ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Velt\\Hookplane"),
                                     QStringLiteral("hpUseAutoSettings"), QStringLiteral("0")));
            ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER,
                                     QStringLiteral("SOFTWARE\\Velt\\Hookplane\\") + PlatformSettingsCode(cadType, 0),
                                     QStringLiteral("useaxauto"), QStringLiteral("0")));
        }
        CadLinkStateForSetup().platform.CadType = cadType;
        ASSERT_EQ(InitCad(), 1);
        DisconnectCad();
        ASSERT_TRUE(CadLink().connection.CadConnected);
    }
    // The journal lines that carry what the CAD was sent.
    QStringList Sent() const
    {
        QStringList lines;
        for (const QString& l : Journal())
            if (l.startsWith(QLatin1String("command ")) || l.startsWith(QLatin1String("keyin ")) || l.startsWith(QLatin1String("dde "))
                || l.contains(QLatin1String(".SendCommand call(")) || l.contains(QLatin1String(".RunCommand call("))
                || l.contains(QLatin1String(".SendKeyin call(")) || l.contains(QLatin1String(".MbeSendCommand call(")))
                lines << l;
        return lines;
    }

    os::VirtualClock clock;
    os::ScopedClock useClock{clock};
    ui::ScriptedPolicy dialogs;
    ui::ScopedDialogPolicy useDialogs{dialogs};
    std::shared_ptr<TestHost> host = std::make_shared<TestHost>();
    std::unique_ptr<cadsim::Simulator> sim;
};

} // namespace linktest
