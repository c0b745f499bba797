// A simulated CAD of the AutoCAD family in a temporary tree, typed into through its command line.
#pragma once

#include "cadsim/CommandLine.h"
#include "cadsim/Simulator.h"
#include "cadsim/tests/SimTestSupport.h"
#include "platform/automation/Transport.h"
#include "testdata/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <string>

namespace lisptest {

// A test name for a table's row: the row's text with letters and digits kept and every other run made
// one "_", at most 40 characters, then the row's number, so that names stay distinct and short.
inline std::string RowName(const std::string& text, size_t index)
{
    std::string name;
    for (const char c : text) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (keep)
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
        if (name.size() >= 40)
            break;
    }
    if (!name.empty() && name.back() != '_')
        name += '_';
    return name + std::to_string(index);
}

class LispSim {
public:
    explicit LispSim(const QString& profile, const QString& script = QStringLiteral("document C:\\dwg\\plan.dwg"))
        : sim(simtest::ProfileNamed(profile))
    {
        QString why;
        EXPECT_TRUE(sim.RunScript(script, &why)) << why.toStdString();
    }
    ~LispSim() { automation::Transport::Instance().Reset(); }

    // Typed into the command line as SendCommand hands it over.
    void Type(const QString& text) { sim.state().SendCommand(text); }
    void Script(const QString& lines)
    {
        QString why;
        EXPECT_TRUE(sim.RunScript(lines, &why)) << why.toStdString();
    }
    cadsim::lisp::Interpreter& lisp() { return sim.commandLine()->lisp(); }

    // The journal lines that begin with the prefix, LF after each.
    QString Lines(const QString& prefix) const
    {
        QString out;
        for (const QString& line : const_cast<cadsim::Simulator&>(sim).journal().Lines())
            if (line.startsWith(prefix))
                out += line + QLatin1Char('\n');
        return out;
    }

    QString File(const QString& name) const { return QDir(tree.path()).filePath(name); }
    QByteArray Read(const QString& name) const
    {
        QFile f(File(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QString Write(const QString& name, const QByteArray& bytes) const { return tree.write(name, bytes); }

    testsupport::TempTree tree;
    cadsim::Simulator sim;
};

// A fixture text of testdata/cadsim/lisp with its "@NAME@" parts filled.
inline QString Fixture(const QString& name, const QList<QPair<QString, QString>>& parts = {})
{
    QFile f(testsupport::TestDataPath(QStringLiteral("cadsim/lisp/") + name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    QString text = QString::fromUtf8(f.readAll());
    for (const auto& [key, value] : parts)
        text.replace(QLatin1Char('@') + key + QLatin1Char('@'), value);
    return text;
}

inline QByteArray FixtureBytes(const QString& name)
{
    QFile f(testsupport::TestDataPath(QStringLiteral("cadsim/lisp/") + name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

} // namespace lisptest
