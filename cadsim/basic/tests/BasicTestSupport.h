// Runs BASIC programs for the language's tests: a MicroStation V8 simulated state, a session whose
// keyins are journalled, and a temporary folder that "{DIR}" in a program names.
#pragma once

#include "cadsim/basic/Macro.h"
#include "cadsim/model/Profile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace basictest {

struct MacroRun {
    MacroRun()
    {
        QString why;
        const auto p = cadsim::ReadProfile(QDir(cadsim::ProfilesDir()).filePath(QStringLiteral("microstation-v8.ini")), &why);
        if (!p)
            ADD_FAILURE() << why.toStdString();
        sim.profile = p.value_or(cadsim::Profile{});
        session.keyin = [this](const QString& k) { sim.journal.Add(QStringLiteral("keyin ") + k); };
        limits.maxSteps = 200000;
    }

    QString Dir() const { return dir.path(); }
    QString Path(const QString& name) const { return dir.filePath(name); }

    cadsim::basic::MacroResult Go(QString source)
    {
        source.replace(QStringLiteral("{DIR}"), dir.path());
        return cadsim::basic::RunMacroSource(sim, session, source, QStringLiteral("test.bas"), limits);
    }

    QByteArray Read(const QString& name) const
    {
        QFile f(Path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
    cadsim::SimState sim;
    cadsim::basic::UstnSession session;
    cadsim::basic::RunLimits limits;
};

} // namespace basictest
