/*
 * Hands the export of control points to the connected CAD's backend, and builds and reads the text
 * lines of such a file. A vertex line is a position line with its number in front; names and file
 * contents are both held to Windows-1250.
 */
#include "cadexchange/PointsFile.h"

#include "cadlink/CadBackend.h"
#include "cadlink/CadLink.h"
#include "core/FileBounds.h"
#include "core/_Funkcje.h"
#include "core/vtDebug.h"
#include "platform/os/TextCodec.h"

#include <QFile>

int ExportCadPointsFile(QString& path, int kind, int scope)
{
    EnsureCadInit();
    CadBackend* backend = ConnectedCadBackend();
    if (!backend)
        return crDone;
    return GuardedCadCall("ExportCadPointsFile", int(crNotDone),
                          [&] { return CodeOf(backend->Elements().ExportCadPointsFile(path, kind, scope)); });
}

namespace exchange {

QString PointsPositionLine(double x, double y, double z, const QString& level, const std::optional<QString>& id)
{
    QString line = FloatToTextFixed(x, 6) + QLatin1Char(' ') + FloatToTextFixed(y, 6) + QLatin1Char(' ') +
                   FloatToTextFixed(z, 6) + QLatin1Char(' ') + level;
    if (id)
        line += QLatin1Char(' ') + *id;
    return line;
}

QString PointsVertexLine(int vertex, double x, double y, double z, const QString& level, const std::optional<QString>& id)
{
    return QString::number(vertex) + QLatin1Char(' ') + PointsPositionLine(x, y, z, level, id);
}

QString PointsNameLine(const QString& text)
{
    QString line = text;
    // CR LF goes first so that it gives one semicolon; with CR replaced first it would give two.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(";"));
    line.replace(QLatin1Char('\r'), QLatin1Char(';'));
    line.replace(QLatin1Char('\n'), QLatin1Char(';'));
    QString out;
    out.reserve(line.size());
    for (const QChar c : line) {
        const QString one(c);
        // A character is kept only when it survives the trip to the code page and back unchanged.
        out += os::FromCp1250(os::ToCp1250(one)) == one ? one : QStringLiteral("?");
    }
    return out;
}

std::optional<QStringList> ReadPointsFile(const QString& path)
{
    QByteArray bytes;
    const os::FileRead read = os::ReadFileBounded(path, bounds::kRowFile, bytes);
    // Only an oversized file is logged here; other failed reads also give nullopt, but without a
    // message.
    if (read == os::FileRead::TooLarge)
        DebugLog(FileTooLargeMessage(path, bounds::kRowFile));
    if (read != os::FileRead::Read)
        return std::nullopt;
    return os::SplitLines(os::FromCp1250(bytes));
}

} // namespace exchange
