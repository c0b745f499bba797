// Helpers of the server tests: an apps folder tree, a program that records its arguments, waiting for
// a file that another process writes.
#pragma once

#include "testdata/support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace servertest {

// How long a test waits for another process's sign at most: far beyond any start on a loaded machine,
// so that it only ends a wait for a peer that hangs or died.
inline constexpr int kHangGuardMs = 240000;

// Waits up to the milliseconds for a file to hold at least the lines; answers its text.
inline QString WaitForLines(const QString& path, int lines, int ms = kHangGuardMs)
{
    QElapsedTimer t;
    t.start();
    QString text;
    do {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            text = QString::fromUtf8(f.readAll());
            if (text.count(QLatin1Char('\n')) >= lines)
                return text;
        }
        QThread::msleep(20);
    } while (t.elapsed() < ms);
    return text;
}

// A program that appends its first argument to "calls.txt" beside itself.
inline QString WriteRecorder(const testsupport::TempTree& tree, const QString& relative)
{
    const QString path = tree.write(relative, "#!/bin/sh\necho \"$1\" >> \"$(dirname \"$0\")/calls.txt\"\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                    QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    return path;
}

// An application entry: an ini file in an apps folder with the keys given (empty values left out).
inline QString WriteAppIni(const testsupport::TempTree& tree, const QString& relative, const QString& path,
                           const QString& shortName = {}, const QString& name = {})
{
    QByteArray text = "[App]\r\n";
    if (!shortName.isEmpty())
        text += "shortname=" + shortName.toUtf8() + "\r\n";
    if (!name.isEmpty())
        text += "name=" + name.toUtf8() + "\r\n";
    text += "path=" + path.toUtf8() + "\r\n";
    return tree.write(relative, text);
}

} // namespace servertest
