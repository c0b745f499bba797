// The cadsim program beside a test: started for a family with a script, reached through its control
// object, ended by its Quit; and the test process's own link taken down again.
#pragma once

#include "cadlink/CadBackend.h"
#include "cadlink/CadLink.h"
#include "cadlink/backend/CadLinkBackend.h"
#include "cadlink/CadLinkUi.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/RunningObjectTable.h"
#include "platform/automation/Transport.h"
#include "testdata/support/OwnProcess.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

namespace linktest {

inline Variant CadsimControl()
{
    return Variant(automation::GetActiveObject(QStringLiteral("CadSim.Control")));
}

// How cadsim runs: in the test's process group, or in a group of its own for a test that stops it.
enum class CadsimGroup { Test, Own };

// Starts the cadsim program of the family (its default profile, or the variant named) with the script
// file and waits until it says "ready".
inline void StartCadsim(std::unique_ptr<QProcess>& cad, const char* family, const QString& script, const char* variant = nullptr,
                        const QStringList& more = {}, CadsimGroup group = CadsimGroup::Test)
{
    cad = std::make_unique<QProcess>();
    if (group == CadsimGroup::Own)
        testsupport::InOwnProcessGroup(*cad);
    cad->setProgram(QStringLiteral(CADSIM_EXE));
    QStringList arguments{QStringLiteral("--family"), QLatin1String(family), QStringLiteral("--script"), script};
    if (variant)
        arguments << QStringLiteral("--variant") << QLatin1String(variant);
    arguments << more;
    cad->setArguments(arguments);
    cad->start();
    ASSERT_TRUE(cad->waitForStarted(240000));
    QByteArray out;
    while (!out.contains("ready\n") && cad->waitForReadyRead(240000))
        out += cad->readAllStandardOutput();
    ASSERT_TRUE(out.contains("ready\n")) << cad->readAllStandardError().toStdString();
}

// Ends a process that still runs: cadsim is asked to quit first; whatever has not ended after 5 s is killed.
inline void EndProcess(QProcess* p, bool isCadsim)
{
    if (!p || p->state() == QProcess::NotRunning)
        return;
    if (isCadsim)
        try {
            automation::Call(CadsimControl(), QStringLiteral("Quit"));
        } catch (...) {
        }
    if (!p->waitForFinished(5000)) {
        p->kill();
        p->waitForFinished(5000);
    }
}

// The test process's link closed and its backend and host removed.
inline void TakeDownLink()
{
    if (CadLink().connection.LinkOpen)
        DisconnectCad();
    ShutdownCadLink();
    SetCadBackend(nullptr);
    SetCadLinkHost(nullptr);
    ResetCadLinkState();
}

} // namespace linktest
