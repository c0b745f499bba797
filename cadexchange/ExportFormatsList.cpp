/*
 * Writes the raster formats as a flat list of marked lines and reads names back out of such a
 * list. A lookup finds a record by its marker and name, then its end, and collects the names of
 * the next level within that range only, so equal names under another format are not mixed in. The
 * readers keep no state and search the lines afresh on each call.
 */
#include "cadexchange/ExportFormatsList.h"

#include <algorithm>

namespace exchange {

QStringList ExportFormatsLines(const QList<CadRasterFormat>& formats)
{
    QStringList lines;
    for (const CadRasterFormat& f : formats) {
        // Five lines for each format, and the readers count on it: the extension is at marker + 3
        // and the first colour mode at marker + 5.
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
    // The marker and the name are stepped over, so a name that equals a marker does not end its
    // own record.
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
    // A list cut short before this line gives an empty extension, and the answer is still true.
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
    // With &1 TIFF 5 tif x &2 RGB 1 &3 LZW 2 the colour record starts at index 5 and ends at 11;
    // the search from 7 meets the marker at 8 and gives LZW.
    compressions = NamesAfter(lines, kCompression, colour + 2, RecordEnd(lines, colour, {kColour, kFormat}, end));
    return true;
}

} // namespace exchange
