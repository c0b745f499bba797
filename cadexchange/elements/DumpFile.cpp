/*
 * Splits a dump held in memory into lines, reads numbers from them strictly, and loads the file
 * within a size bound. DumpLines moves one position forward and counts lines as it goes, so a
 * failure raised after a line was read names that very line. Errors leave as DumpReadError; only a
 * file that does not exist is answered quietly.
 */
#include "cadexchange/elements/DumpFile.h"

#include "core/FileBounds.h"
#include "core/MessageText.h"
#include "platform/os/TextCodec.h"

#include <QFile>
#include <cmath>

namespace elements {

DumpReadError::DumpReadError(const QString& file_, qint64 line_, const QString& expected_)
    : std::runtime_error(FilledMessage(QStringLiteral("%s, line %s: %s expected"), {file_, QString::number(line_), expected_}).toStdString()),
      file(file_), line(line_), expected(expected_)
{
}

std::optional<QByteArrayView> DumpLines::Next()
{
    if (AtEnd())
        return std::nullopt;
    qsizetype end = data_.indexOf('\n', pos_);
    if (end < 0)
        end = data_.size();
    qsizetype stop = end;
    // The test against pos_ keeps an empty line from looking at the byte before its own start.
    if (stop > pos_ && data_[stop - 1] == '\r')
        --stop;
    const QByteArrayView line(data_.constData() + pos_, stop - pos_);
    // Without a final line feed this is one past the size, which AtEnd accepts. A final line feed
    // adds no empty line after it.
    pos_ = end + 1;
    ++line_;
    return line;
}

QByteArrayView DumpLines::Expect(const char* expected)
{
    std::optional<QByteArrayView> line = Next();
    if (!line) {
        ++line_;
        Fail(QString::fromLatin1(expected));
    }
    return *line;
}

void DumpLines::Fail(const QString& expected) const
{
    throw DumpReadError(file_, line_, expected);
}

std::optional<double> DumpLines::Number(QByteArrayView text)
{
    const QByteArrayView t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<int32_t> DumpLines::Integer(QByteArrayView text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

double DumpLines::ExpectNumber(const char* expected)
{
    if (std::optional<double> v = Number(Expect(expected)))
        return *v;
    Fail(QString::fromLatin1(expected));
}

int32_t DumpLines::ExpectInteger(const char* expected)
{
    if (std::optional<int32_t> v = Integer(Expect(expected)))
        return *v;
    Fail(QString::fromLatin1(expected));
}

std::optional<QByteArray> ReadDumpFile(const QString& path)
{
    if (!QFile::exists(path))
        return std::nullopt;
    QByteArray bytes;
    switch (os::ReadFileBounded(path, bounds::kDumpFile, bytes)) {
    case os::FileRead::Read: return bytes;
    case os::FileRead::TooLarge:
        throw DumpReadError(path, 0, QStringLiteral("a file of at most %1 bytes").arg(bounds::kDumpFile));
    case os::FileRead::Unreadable: break;
    }
    throw DumpReadError(path, 0, QStringLiteral("a readable file"));
}

QString DumpText(QByteArrayView bytes)
{
    // The CAD writes its ANSI code page, whose bytes may also happen to be valid UTF-8.
    return os::FromCp1250(bytes.toByteArray());
}

} // namespace elements
