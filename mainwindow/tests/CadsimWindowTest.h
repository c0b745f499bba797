// The window in this process linked as the program links it (the real link, its windows and its port)
// to the simulated CAD's program in another: settings, machine and shared files in the test's tree,
// scripted dialogs, and everything taken down after the test.
#pragma once

#include "WindowTestSupport.h"
#include "cadlink/tests/CadsimProcess.h"
#include "cadlink/tests/LinkTestSupport.h"
#include "cadlink/windows/LinkUiWindows.h"
#include "cadlink/windows/LinkWindows.h"
#include "core/widgets/VeltValEdit.h"
#include "mainwindow/rasters/RasCoordDlg.h"
#include "platform/automation/PublishedWindows.h"
#include "platform/os/DebugLog.h"

#include <QRadioButton>

class CadsimWindowTest : public WindowTest {
protected:
    testsupport::EnvGuard config{"XDG_CONFIG_HOME", tree.file(QStringLiteral("config")).toStdString()};
    testsupport::EnvGuard machine{"SHEETSMITH_MACHINE_DIR", tree.file(QStringLiteral("machine")).toStdString()};
    testsupport::EnvGuard common{"SHEETSMITH_COMMON_FILES_DIR", tree.file(QStringLiteral("common")).toStdString()};
    ui::ScriptedPolicy dialogs;
    ui::ScopedDialogPolicy policy{dialogs};
    std::unique_ptr<QProcess> cad;

    void SetUp() override
    {
        SetDebugLogTarget(true, tree.file(QStringLiteral("link.log")));
        automation::RegisterPublishedWindowsProvider();
        // As the program starts: the real link, its windows and its port.
        SetCadBackend(std::make_unique<HookplaneBackend>());
        InstallLinkWindows();
        InstallCadLinkUi();
    }
    void TearDown() override
    {
        linktest::TakeDownLink();
        linktest::EndProcess(cad.get(), true);
        automation::Transport::Instance().Reset();
        SetDebugLogTarget(false, {});
        WindowTest::TearDown();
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
};
