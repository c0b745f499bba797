// Runs a cross-check tool from an argument vector with a bounded wait and answers its standard output.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

inline QByteArray RunTool(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return {};
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return {};
    }
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// The numbers of a tool's output, in order.
inline std::vector<double> Numbers(const QByteArray& text)
{
    std::vector<double> values;
    for (const QByteArray& item : text.simplified().split(' ')) {
        bool ok = false;
        const double v = item.toDouble(&ok);
        if (ok)
            values.push_back(v);
    }
    return values;
}
