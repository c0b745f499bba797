// The main window in the test process with the real link installed as the program installs it, and the
// simulated CAD's program in another process: its start for a family, its journal and drawing read
// through its control object, the placement window's answer and a fresh start between routes.
#pragma once

#include "WindowTestSupport.h"
#include "cadlink/tests/CadsimProcess.h"
#include "cadlink/tests/LinkTestSupport.h"
#include "cadlink/windows/LinkUiWindows.h"
#include "cadlink/windows/LinkWindows.h"
#include "calibration/run/CalSetup.h"
#include "core/widgets/VeltValEdit.h"
#include "mainwindow/rasters/RasCoordDlg.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/PublishedWindows.h"
#include "platform/os/DebugLog.h"
#include "platform/os/TextCodec.h"

#include <QElapsedTimer>
#include <QRadioButton>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

// A raster of the drawing as cadsim holds it.
struct CadsimDrawn {
    QString path;
    double x = 0, y = 0, width = 0, height = 0, rotation = 0;
};

class CadsimWindowTest : public WindowTest {
protected:
    testsupport::EnvGuard machine{"SHEETSMITH_MACHINE_DIR", tree.file(QStringLiteral("machine")).toStdString()};
    testsupport::EnvGuard common{"SHEETSMITH_COMMON_FILES_DIR", tree.file(QStringLiteral("common")).toStdString()};
    ui::ScriptedPolicy dialogs;
    ui::ScopedDialogPolicy policy{dialogs};
    std::unique_ptr<QProcess> cad;
    qsizetype journalSeen = 0;

    void SetUp() override
    {
        SetDebugLogTarget(true, tree.file(QStringLiteral("link.log")));
        automation::RegisterPublishedWindowsProvider();
        // As the program starts: the real link, its windows and its port.
        SetCadBackend(std::make_unique<CadLinkBackend>());
        InstallLinkWindows();
        InstallCadLinkUi();
    }
    void TearDown() override
    {
        linktest::TakeDownLink();
        linktest::EndProcess(cad.get(), true);
        automation::Transport::Instance().Reset();
        SetDebugLogTarget(false, {});
        FreeCalSetupWindow();
        WindowTest::TearDown();
    }

    // The cadsim program as the family with the document open; without automation the link is told to
    // use AutoLISP (and no VBA project), and the user's CAD trusts the link's folder for a load.
    void StartCad(const char* family, const char* document, bool automation)
    {
        QByteArray script = QByteArray("document ") + document + "\n";
        if (!automation)
            script += "variable SECURELOAD 0\n";
        linktest::StartCadsim(cad, family, tree.write(QStringLiteral("script.txt"), script));
        if (automation)
            return;
        const QString key = QStringLiteral("SOFTWARE\\Velt\\Hookplane");
        EXPECT_TRUE(WriteRegText(HKEY_CURRENT_USER, key, QStringLiteral("hpUseAutoSettings"), QStringLiteral("0")));
        for (const char* name : {"useaxauto", "hpUseVbaMacro"})
            EXPECT_TRUE(WriteRegText(HKEY_CURRENT_USER, key + u'\\' + QLatin1String(family), QLatin1String(name), QStringLiteral("0")));
    }
    bool CadRuns() const { return cad && cad->state() == QProcess::Running; }

    // The journal's lines since the last look.
    QStringList NewJournal()
    {
        const QStringList all = os::SplitLines(automation::Get(linktest::CadsimControl(), QStringLiteral("Journal")).toString());
        const QStringList fresh = all.mid(journalSeen);
        journalSeen = all.size();
        return fresh;
    }
    // Waits (bounded, against a hang only) until the journal holds the lines in order since the last
    // look: commands queued by a call run after it returns. A line matches by its start and its end;
    // answers what is missing.
    QString JournalGets(const QList<std::pair<QString, QString>>& expected)
    {
        QStringList seen;
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            seen << NewJournal();
            qsizetype at = 0;
            QString missing;
            for (const auto& [start, end] : expected) {
                while (at < seen.size() && !(seen[at].startsWith(start) && seen[at].endsWith(end)))
                    ++at;
                if (at == seen.size()) {
                    missing = start + QStringLiteral("...") + end;
                    break;
                }
                ++at;
            }
            if (missing.isEmpty())
                return {};
            if (timer.elapsed() > 240000)
                return missing + QStringLiteral("\nin:\n") + seen.join(u'\n');
            QThread::msleep(20);
        }
    }
    // handle|path|x|y|width|height|rotation|...
    static std::vector<CadsimDrawn> Rasters()
    {
        std::vector<CadsimDrawn> out;
        for (const QString& line : os::SplitLines(automation::Get(linktest::CadsimControl(), QStringLiteral("Rasters")).toString())) {
            const QStringList v = line.split(u'|');
            if (v.size() < 7) {
                ADD_FAILURE() << line.toStdString();
                continue;
            }
            out.push_back({v[1], v[2].toDouble(), v[3].toDouble(), v[4].toDouble(), v[5].toDouble(), v[6].toDouble()});
        }
        return out;
    }
    // The placement window's answer: typed corner (0, 0), one drawing unit a pixel of the example's 480 rows.
    void PlaceAtOrigin()
    {
        ui::ScriptedPolicy::Answer a;
        a.result = ui::mrOk;
        a.act = [](QDialog* form) {
            auto* d = qobject_cast<TRasCoordDlgFrm*>(form);
            ASSERT_NE(d, nullptr);
            d->RBGetCoord->setChecked(true);
            d->VEXBottom->setText(QStringLiteral("0"));
            d->VEYLeft->setText(QStringLiteral("0"));
            d->SetDimIndex(0);
            d->VEHeight->setText(QStringLiteral("480"));
        };
        dialogs.Queue(a);
    }
    std::string DialogTexts() const
    {
        QStringList t;
        for (const auto& s : dialogs.ShownDialogs())
            t << (s.formName.isEmpty() ? s.text : s.formName);
        return t.join(QStringLiteral(" | ")).toStdString();
    }
    // A fresh start for the next route: another CAD, the calibration state and the journal's count reset.
    void Next()
    {
        TearDown();
        CalState() = TCalibrationState{};
        probe = SetConnectionProbe([] { return false; });
        journalSeen = 0;
        SetUp();
    }
};
