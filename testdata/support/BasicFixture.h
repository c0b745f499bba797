// Reads a BASIC macro fixture of testdata/basic: a line "'#include NAME" (a BASIC comment) stands for the
// whole of the fixture NAME beside it, so that macros sharing their opening are written once.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace testsupport {

// The fixture's bytes with its includes put in; empty when a file cannot be read.
inline QByteArray ReadBasicFixture(const QString& path, int depth = 0)
{
    QFile in(path);
    if (depth > 8 || !in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray marker = "'#include ";
    QByteArray out;
    for (const QByteArray& line : in.readAll().split('\n')) {
        if (!line.startsWith(marker)) {
            out += line + '\n';
            continue;
        }
        const QString name = QString::fromUtf8(line.mid(marker.size()).trimmed());
        const QByteArray part = ReadBasicFixture(QFileInfo(path).dir().filePath(name), depth + 1);
        if (part.isEmpty())
            return {};
        out += part;
    }
    out.chop(1); // the split gave one piece more than the file has line ends
    return out;
}

} // namespace testsupport
