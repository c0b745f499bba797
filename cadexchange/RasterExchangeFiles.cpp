#include "cadexchange/RasterExchangeFiles.h"

#include "core/MyUtls.h"
#include "core/_Funkcje.h"
#include "platform/os/SafeSave.h"
#include "platform/os/TextCodec.h"

#include <QFile>
#include <stdexcept>

namespace exchange {

QString Path(const char* name)
{
    return TempDir() + QString::fromLatin1(name);
}

void WriteLines(const QString& path, const QStringList& lines)
{
    QString error;
    if (!os::SaveFileAtomically(path, os::EncodeLines(lines, os::LineEnd::CRLF), &error))
        throw std::runtime_error(QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, error).toStdString());
}

std::optional<QStringList> ReadLines(const QString& path)
{
    QString text;
    if (!os::ReadTextFile(path, text))
        return std::nullopt;
    return os::SplitLines(text);
}

void Remove(const QString& path)
{
    QFile::remove(path);
}

QStringList DescriptionLines(const RasterDescription& d)
{
    return {d.FilePath,
            FloatToTextFixed(d.y, 6),
            FloatToTextFixed(d.x, 6),
            FloatToTextFixed(d.dimx, 6),
            FloatToTextFixed(d.dimy, 6),
            FloatToTextFixed(d.Rotation, 8)};
}

std::optional<RasterDescription> ReadDescription(const QStringList& lines, int first)
{
    if (first < 0 || lines.size() - first < 6)
        return std::nullopt;
    RasterDescription d;
    d.FilePath = lines[first];
    d.y = TextToFloat(lines[first + 1]);
    d.x = TextToFloat(lines[first + 2]);
    d.dimx = TextToFloat(lines[first + 3]);
    d.dimy = TextToFloat(lines[first + 4]);
    d.Rotation = TextToFloat(lines[first + 5]);
    return d;
}

} // namespace exchange
