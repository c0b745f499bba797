#include "cadexchange/RasterExchangeFiles.h"

#include "cadlink/CadLink.h"
#include "cadlink/CadVba.h"
#include "cadlink/texts/CadTexts.h"
#include "core/FileBounds.h"
#include "core/MyUtls.h"
#include "core/MessageText.h"
#include "core/FileWait.h"
#include "core/vtDebug.h"
#include "core/_Funkcje.h"
#include "platform/os/SafeSave.h"
#include "platform/os/TextCodec.h"
#include "platform/os/TempFolder.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>
#include <utility>

namespace exchange {

QString Path(const char* name)
{
    return os::PrivateTempDir() + QString::fromLatin1(name);
}

void WriteLines(const QString& path, const QStringList& lines)
{
    // A name with a line break would stand as lines of its own choosing, and a character the macros
    // cannot read would name another file: nothing is written.
    QByteArray bytes;
    for (const QString& line : lines) {
        if (const QString why = cadtext::Refusal(cadtext::Target::ExchangeLine, line); !why.isEmpty())
            throw std::runtime_error(QStringLiteral("Nie można zapisać pliku %1 (%2): %3").arg(path, why, line.left(200)).toStdString());
        bytes += os::ToCp1250(line) + "\r\n";
    }
    QString error;
    if (!os::SaveFileAtomically(path, bytes, &error))
        throw std::runtime_error(QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, error).toStdString());
}

std::optional<QStringList> ReadLines(const QString& path)
{
    QString text;
    if (!ReadBoundedText(path, bounds::kRowFile, text))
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

bool ReadNumber(QString line, double& value)
{
    return TextToFiniteFloat(line.remove(QLatin1Char('"')), value);
}

std::optional<RasterDescription> ReadDescription(const QStringList& lines, int first)
{
    if (first < 0 || lines.size() - first < 6)
        return std::nullopt;
    RasterDescription d;
    d.FilePath = lines[first];
    const std::pair<double*, int> numbers[] = {{&d.y, 1}, {&d.x, 2}, {&d.dimx, 3}, {&d.dimy, 4}, {&d.Rotation, 5}};
    for (const auto& [value, at] : numbers)
        if (!ReadNumber(lines[first + at], *value))
            return std::nullopt;
    return d;
}

QStringList ExportFormatsLines(const QList<CadRasterFormat>& formats)
{
    QStringList lines;
    for (const CadRasterFormat& f : formats) {
        lines << QStringLiteral("&1") << f.Name << QString::number(f.Id) << f.Extension << f.Second;
        for (const CadRasterFormat::ColourMode& c : f.ColourModes) {
            lines << QStringLiteral("&2") << c.Name << QString::number(c.Id);
            for (const CadRasterFormat::Compression& k : c.Compressions) {
                lines << QStringLiteral("&3") << k.Name << QString::number(k.Id);
                for (uint32_t option : k.Options)
                    lines << QStringLiteral("&4") << QString::number(option);
            }
        }
    }
    return lines;
}

namespace {

const QString kFormat = QStringLiteral("&1");
const QString kColour = QStringLiteral("&2");
const QString kCompression = QStringLiteral("&3");

// The index of the marker line whose next line is the name, searching [from, to); -1 when none.
qsizetype FindRecord(const QStringList& lines, const QString& marker, const QString& name, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i + 1 < to; ++i)
        if (lines[i] == marker && lines[i + 1] == name)
            return i;
    return -1;
}

// The end of the record that starts at `start`: the next line that is one of the markers, or `to`.
qsizetype RecordEnd(const QStringList& lines, qsizetype start, std::initializer_list<QString> markers, qsizetype to)
{
    for (qsizetype i = start + 2; i < to; ++i)
        for (const QString& m : markers)
            if (lines[i] == m)
                return i;
    return to;
}

// The lines after each marker in [from, to).
QStringList NamesAfter(const QStringList& lines, const QString& marker, qsizetype from, qsizetype to)
{
    QStringList names;
    for (qsizetype i = from; i + 1 < to; ++i)
        if (lines[i] == marker)
            names << lines[++i];
    return names;
}

} // namespace

QStringList ListedFormats(const QStringList& lines)
{
    return NamesAfter(lines, kFormat, 0, lines.size());
}

bool ListedColourModes(const QStringList& lines, const QString& format, QStringList& modes, QString& extension)
{
    const qsizetype start = FindRecord(lines, kFormat, format, 0, lines.size());
    if (start < 0)
        return false;
    extension = start + 3 < lines.size() ? lines[start + 3] : QString();
    const qsizetype end = RecordEnd(lines, start, {kFormat}, lines.size());
    modes = NamesAfter(lines, kColour, std::min(start + 5, end), end);
    return true;
}

bool ListedCompressions(const QStringList& lines, const QString& format, const QString& colourMode,
                        QStringList& compressions)
{
    const qsizetype start = FindRecord(lines, kFormat, format, 0, lines.size());
    if (start < 0)
        return false;
    const qsizetype end = RecordEnd(lines, start, {kFormat}, lines.size());
    const qsizetype colour = FindRecord(lines, kColour, colourMode, std::min(start + 5, end), end);
    if (colour < 0)
        return false;
    compressions = NamesAfter(lines, kCompression, colour + 2, RecordEnd(lines, colour, {kColour, kFormat}, end));
    return true;
}

QList<RasterDescription> ReadRasterList(const QStringList& lines, QString* dropped)
{
    QList<RasterDescription> list;
    QStringList left;
    qsizetype i = 0;
    for (; i + 6 <= lines.size(); i += 7) {
        if (const std::optional<RasterDescription> d = ReadDescription(lines, int(i))) {
            list << *d;
            continue;
        }
        left << lines.mid(i, 6).join(QLatin1Char('|'));
        DebugLog(QStringLiteral("Lista rastrów: pominięto opis rastra z błędną liczbą: %1").arg(left.back()));
    }
    if (i < lines.size()) {
        left << lines.mid(i).join(QLatin1Char('|'));
        DebugLog(QStringLiteral("Lista rastrów: pominięto niepełny opis rastra: %1").arg(left.back()));
    }
    if (dropped)
        *dropped = left.join(QLatin1Char('\n'));
    return list;
}

QStringList UstnAttachRequest(const RasterDescription& d)
{
    return DescriptionLines(d);
}

QStringList UstnDetachRequest(const RasterDescription& d)
{
    QStringList lines = DescriptionLines(d);
    lines[0] = QLatin1Char('"') + cadtext::VbaRequest(lines[0]) + QLatin1Char('"');
    return lines;
}

QStringList PlacementRequest(int position)
{
    return {QString::number(position)};
}

QStringList AcadAttachRequest(const RasterDescription& d, bool degrees)
{
    RasterDescription request = d;
    if (degrees)
        request.Rotation = d.Rotation * 180 / 3.141592653589793;
    QStringList lines{QStringLiteral("AttachRaster")};
    lines << DescriptionLines(request) << QLatin1Char('"') + cadtext::VbaRequest(QFileInfo(d.FilePath).completeBaseName()) + QLatin1Char('"');
    return lines;
}

QStringList AcadDetachRequest(const QString& savedFilePath)
{
    return {QStringLiteral("DetachRaster"), savedFilePath};
}

QStringList GetRasterUserRequest(const QString& answerFile)
{
    return {QStringLiteral("GetRasterUser"), answerFile, QStringLiteral("Wskazywanie rastra do kalibracji"),
            QStringLiteral("Wskaż raster, który chcesz skalibrować"),
            QStringLiteral("Nie wskazano żadnego rastra. Czy chcesz spróbować ponownie?")};
}

std::optional<RasterDescription> ReadRasterPick(const QStringList& lines)
{
    if (lines.isEmpty() || lines.first() == u"_none")
        return std::nullopt;
    std::optional<RasterDescription> d = ReadDescription(lines, 0);
    if (!d || d->FilePath.isEmpty())
        return std::nullopt;
    if (lines.size() > 6 && !QFileInfo(d->FilePath).isFile()) {
        // The macros may write either separator.
        const auto lastSeparator = [](const QString& path) { return std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')); };
        d->FilePath = lines[6].left(lastSeparator(lines[6])) + QLatin1Char('/') + d->FilePath.mid(lastSeparator(d->FilePath) + 1);
    }
    return d;
}

AttachAnswer ReadAttachAnswer(const std::optional<QStringList>& marker)
{
    AttachAnswer a;
    if (!marker)
        return a;
    const QString first = marker->isEmpty() ? QString() : marker->first();
    if (first == u"_") {
        a.kind = AttachAnswer::Attached;
        return a;
    }
    // "Any character" may be a surrogate pair.
    const QString rest = first.mid(!first.isEmpty() && first.front().isHighSurrogate() ? 2 : 1);
    if (!first.isEmpty() && rest == u"1")
        a.kind = AttachAnswer::AlreadyAttached;
    else
        a.kind = AttachAnswer::Failed, a.text = rest;
    return a;
}

std::optional<QStringList> RunMarkerExchange(const QStringList& request, const QString& macro, const MarkerWait& wait)
{
    const QString marker = Path(HookplaneEnd);
    const QString in = Path(HookplaneIn);
    Remove(marker);
    WriteLines(in, request);
    std::optional<QStringList> answer;
    if (hookplane::RunVbaMacro(macro) > 0) {
        const QString name = CadLink().platform.CadName;
        const QString info = FilledMessage(TranslateMsg(QString::fromLatin1(wait.infoKey), QString::fromUtf8(wait.infoDefault)), {name});
        const QString gone = FilledMessage(TranslateMsg(QString::fromLatin1(wait.noAnswerKey), QString::fromUtf8(wait.noAnswerDefault)),
                                           {name});
        if (WaitForFile(marker, 1, info, 1, wait.limitSeconds, gone) >= 1)
            answer = ReadLines(marker);
    }
    Remove(in);
    Remove(marker);
    return answer;
}

std::optional<QStringList> RunUstnExchange(const char* requestName, const QStringList& request, const QString& macro,
                                           bool readAnswer)
{
    const QString out = Path(SheetsmithOut);
    if (readAnswer)
        Remove(out);
    const QString in = requestName ? Path(requestName) : QString();
    if (requestName)
        WriteLines(in, request);
    const bool ran = hookplane::RunVbaMacro(macro) > 0;
    if (!readAnswer)
        return ran ? std::optional<QStringList>(QStringList()) : std::nullopt;
    // A request that asks for an answer goes with it; one without (attach, detach) stays for the macro,
    // and so does one whose run failed.
    std::optional<QStringList> answer = ran ? ReadLines(out) : std::nullopt;
    Remove(out);
    if (ran && requestName && in != out)
        Remove(in);
    return answer;
}

} // namespace exchange
