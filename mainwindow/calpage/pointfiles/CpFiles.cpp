/*
 * Converts control points between table texts and two file formats. Saving builds the whole INI
 * text in memory and writes it at the end, while both readers first load the file through a size
 * bound and then check value by value. Cells travel as text, so a design value keeps its spelling;
 * only raster Y is recalculated in the ".kal" format, and both raster values in the ".cav" one.
 * Sections are numbered from 1 without gaps, and the reader relies on that to find the end.
 */
#include "mainwindow/calpage/pointfiles/CpFiles.h"

#include "core/FileBounds.h"
#include "core/IniFile.h"
#include "core/MyUtls.h"
#include "core/_Funkcje.h"
#include "platform/os/FileNumbers.h"
#include "platform/os/TextCodec.h"

#include <QFileInfo>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

// Matched as text, not as a number: only this exact spelling turns back into an empty cell.
const QString kEmptyCell = QStringLiteral("1e20");
// Passed to ReadString as the default, so a key that holds this very text looks the same as a
// missing one.
const QString kMissing = QStringLiteral("err");

QString StoredCell(const QString& cell)
{
    return cell.isEmpty() ? kEmptyCell : cell;
}

QString CellFromFile(const QString& value)
{
    return value == kEmptyCell ? QString() : value;
}

// A raster Y of the file: a whole number of 32 bits, strictly read.
bool ParseWholeNumber(const QString& text, int& value)
{
    const std::optional<int64_t> v = os::ParseFileInt(text);
    // The value is checked in 64 bits before it is narrowed: 2147483648 is refused instead of
    // wrapping to a negative row.
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        return false;
    value = int(*v);
    return true;
}

bool InIntRange(long long v) { return v >= INT_MIN && v <= INT_MAX; }

// A stored cell: empty, the empty-cell mark, the mark of a missing key, or a finite number.
bool IsNumberCell(const QString& value)
{
    double v = 0;
    return value.isEmpty() || value == kEmptyCell || value == kMissing || TextToFiniteFloat(value, v);
}

} // namespace

bool IsKalFile(const QString& path)
{
    return QFileInfo(path).suffix().compare(u"kal", Qt::CaseInsensitive) == 0;
}

bool SaveKalFile(const QString& path, const QList<TCpFileRow>& rows, int imageHeight, QString* error)
{
    TVtIniBuilder ini;
    // The section number is the index plus one, and stopping at the first empty row keeps the
    // numbers free of gaps.
    for (int i = 0; i < rows.size() && !rows[i].IsEmpty(); ++i) {
        const TCpFileRow& r = rows[i];
        const QString section = QString::number(i + 1);
        QString rasterY = kEmptyCell;
        if (!r.RasterY.isEmpty()) {
            const std::optional<long long> y = RoundToInt64(TextToFloat(r.RasterY));
            // Refuses a value that does not fit 64 bits, and one so far below zero that the
            // subtraction below would overflow. Returning here comes before SaveTo, so the path is
            // not touched.
            if (!y || *y < imageHeight - std::numeric_limits<long long>::max()) {
                if (error)
                    *error = QStringLiteral("row %1: raster Y %2 is out of range").arg(section, r.RasterY);
                return false;
            }
            // With a height of 500, row 0 is stored as 500, and 40.5, rounded to 40, as 460.
            rasterY = QString::number(imageHeight - *y);
        }
        // Keys 1 and 4 both hold the row number, and ReadKalFile does not read them back.
        ini.WriteString(section, QStringLiteral("1"), section);
        ini.WriteString(section, QStringLiteral("2"), StoredCell(r.DesignX));
        ini.WriteString(section, QStringLiteral("3"), StoredCell(r.DesignY));
        ini.WriteString(section, QStringLiteral("4"), section);
        ini.WriteString(section, QStringLiteral("5"), rasterY);
        ini.WriteString(section, QStringLiteral("6"), StoredCell(r.RasterX));
    }
    return ini.SaveTo(path, error);
}

QList<TCpFileRow> ReadKalFile(const QString& path, int imageHeight, QString* refusal)
{
    QList<TCpFileRow> rows;
    QString text;
    if (!ReadBoundedText(path, bounds::kRowFile, text, refusal))
        return rows;
    const TVtIniSnapshot ini(os::ProfileDocument::Parse(text));
    text.clear();
    for (int i = 1;; ++i) {
        const QString section = QString::number(i);
        static const QString keys[] = {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("6")};
        const auto read = [&](int k) { return ini.ReadString(section, keys[k], kMissing); };
        const QString designX = read(0), designY = read(1), rasterY = read(2), rasterX = read(3);
        // Only a section without all four keys marks the end; with one key present it still counts
        // as a row. Sections 1, 2 and 4 give two rows.
        if (designX == kMissing && designY == kMissing && rasterY == kMissing && rasterX == kMissing)
            break;
        // A value that is no finite number ends the reading before its row.
        if (!IsNumberCell(rasterX) || !IsNumberCell(designX) || !IsNumberCell(designY))
            break;
        TCpFileRow row;
        row.RasterX = CellFromFile(rasterX);
        row.DesignX = CellFromFile(designX);
        row.DesignY = CellFromFile(designY);
        const QString storedY = CellFromFile(rasterY);
        int fromBottom = 0;
        // An empty raster Y is valid. The difference is taken in 64 bits: for a height of 500, 490
        // gives row 10, while -2147483648 would give 2147484148 and is rejected.
        const bool wholeY = storedY.isEmpty() || (ParseWholeNumber(storedY, fromBottom) &&
                                                  InIntRange((long long)imageHeight - fromBottom));
        if (wholeY && !storedY.isEmpty())
            row.RasterY = QString::number(imageHeight - fromBottom);
        // The row is added before the stop, so a bad raster Y costs only that cell and the rows
        // after it.
        rows.append(row);
        if (!wholeY)
            break;
    }
    return rows;
}

bool ReadCavFile(const QString& path, const WorldToPixelFn& worldToPixel, QList<TCpFileRow>& rows,
                 QString* refusal)
{
    QString text;
    if (!ReadBoundedText(path, bounds::kRowFile, text, refusal))
        return false;
    const QStringList lines = os::SplitLines(text);
    if (lines.isEmpty() || !lines.first().toUpper().contains(u"CADRASTER"))
        return false;
    rows.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QString line = lines[i];
        // Both separators become spaces, so "1,2 => 3,4" splits into the four values 1, 2, 3 and
        // 4.
        ReplaceAll(line, QStringLiteral(" => "), QStringLiteral(" "));
        ReplaceAll(line, QStringLiteral(","), QStringLiteral(" "));
        QStringList tokens;
        int count = 0;
        Tokenize(line, 0, 4, tokens, count);
        if (count != 4)
            continue;
        double east = 0, north = 0, checked = 0;
        // The design values are parsed only as a check, since their texts are kept. On false, rows
        // may already hold earlier points, so the caller must not use them.
        if (!TextToFiniteFloat(tokens[0], east) || !TextToFiniteFloat(tokens[1], north) ||
            !TextToFiniteFloat(tokens[2], checked) || !TextToFiniteFloat(tokens[3], checked))
            return false;
        int column = 0, row = 0;
        if (!worldToPixel(north, east, column, row))
            continue;
        // The file gives the easting first, but design X is the northing, hence the swap:
        // "100.0,200.0" becomes design X 200.0 and design Y 100.0.
        rows.append({QString::number(column), QString::number(row), tokens[3], tokens[2]});
    }
    return true;
}
