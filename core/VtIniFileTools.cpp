/*
 * Saves a grid as one section of an ini file and loads it back. The section starts with RowCount
 * and ColCount, followed by a "<col>_<row>" entry for each cell with text, header row included.
 * Loading sizes and empties the grid first, then tries a single pass over the file and falls back
 * to reading entry by entry through the TVtIniFile. Section names that belong to other settings
 * are refused in both directions.
 */
#include "core/VtIniFileTools.h"

#include "core/IniFile.h"
#include "core/VtGridModel.h"
#include "core/vtDebug.h"
#include "platform/os/FileNumbers.h"
#include "platform/os/TextCodec.h"

#include <exception>

namespace {

// Counts beyond these are taken as a damaged entry, not as a grid to allocate.
constexpr int64_t kMaxRows = 1000000;
constexpr int64_t kMaxCols = 10000;

// One table serves both directions, so a character added here is written and read alike. Line
// breaks must be escaped because an entry takes exactly one line.
struct CellEscape {
    QLatin1StringView written;
    QChar ch;
};
constexpr CellEscape kCellEscapes[] = {
    {QLatin1StringView("%%%034"), QLatin1Char('"')},
    {QLatin1StringView("%%%013"), QLatin1Char('\r')},
    {QLatin1StringView("%%%010"), QLatin1Char('\n')},
};

QString EscapeCell(QString text)
{
    for (const CellEscape& e : kCellEscapes)
        text.replace(e.ch, e.written);
    return text;
}

QString UnescapeCell(QString text)
{
    for (const CellEscape& e : kCellEscapes)
        text.replace(e.written, QString(e.ch));
    return text;
}

// "<col>_<row>" to numbers; false when the key is not of that form.
bool ParseCellKey(const QString& key, int& col, int& row)
{
    // The key "3_12" means column 3, row 12.
    const int underscore = key.indexOf(QLatin1Char('_'));
    if (underscore < 0)
        return false;
    const auto c = os::ParseFileInt(QStringView(key).left(underscore));
    const auto r = os::ParseFileInt(QStringView(key).mid(underscore + 1));
    // The range is checked on the wide values, before the casts to int could cut them.
    if (!c || !r || *c < 0 || *r < 0 || *c > INT32_MAX || *r > INT32_MAX)
        return false;
    col = int(*c);
    row = int(*r);
    return true;
}

// One pass over the file: the section's heading lines, then its cells. False when the heading lines
// are not where they are written (a section edited by hand), so the caller reads entry by entry.
bool LoadGridFast(const QString& fileName, const QString& name, TVtGridModel& grid)
{
    QString text;
    if (!os::ReadTextFile(fileName, text))
        return false;
    const QStringList lines = os::SplitLines(text);
    const QString header = QLatin1Char('[') + name + QLatin1Char(']');
    int i = 0;
    while (i < lines.size() && lines[i].compare(header, Qt::CaseInsensitive) != 0)
        ++i;
    // The first test also covers a heading that was not found, as i then equals the line count.
    // Every false answer comes before the first cell is written, so the fallback starts from a
    // still empty grid.
    if (i + 2 >= lines.size() || !lines[i + 1].startsWith(QLatin1String("RowCount="), Qt::CaseInsensitive) ||
        !lines[i + 2].startsWith(QLatin1String("ColCount="), Qt::CaseInsensitive))
        return false;
    for (i += 3; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // An empty line or the next heading ends the section.
        if (line.isEmpty() || line.startsWith(QLatin1Char('[')))
            break;
        // The first "=" divides key from value, so the cell text may itself contain "=".
        const int eq = line.indexOf(QLatin1Char('='));
        int col = 0, row = 0;
        if (eq < 0 || !ParseCellKey(line.left(eq), col, row))
            continue;
        // Entries outside the grid's size are dropped by SetCells.
        grid.SetCells(col, row, UnescapeCell(line.mid(eq + 1)));
    }
    return true;
}

} // namespace

bool IsReservedStateSection(const QString& name)
{
    static const char* const kReserved[] = {
        // sections of the settings file
        "options", "setup", "DEBUG", "Other", "Updates", "image_converter", "NewTmpFiles", "OldTmpFiles",
        // the sections of the single-value controls
        "TEdit", "TCheckBox", "TRadioButton", "TComboBox", "TMenuItem", "TSpinEdit",
    };
    // Blanks around the name and letter case do not matter, so " Options " is reserved too, and so
    // is an empty name.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return true;
    for (const char* r : kReserved)
        if (trimmed.compare(QLatin1String(r), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void SaveGridState(TVtIniFile& ini, const QString& name, const TVtGridModel& grid)
{
    if (IsReservedStateSection(name)) {
        DebugLog(QStringLiteral("Grid state not saved: \"%1\" names a section of its own kind").arg(name));
        return;
    }
    QStringList lines;
    // These two lines must stay first and in this order, because LoadGridFast expects them right
    // below the heading.
    lines << QStringLiteral("RowCount=") + QString::number(grid.RowCount())
          << QStringLiteral("ColCount=") + QString::number(grid.ColCount());
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c) {
            const QString cell = grid.Cells(c, r);
            // Empty cells are left out; LoadGridState clears the grid beforehand, so a missing
            // entry reads as empty.
            if (!cell.isEmpty())
                lines << QStringLiteral("%1_%2=").arg(c).arg(r) + EscapeCell(cell);
        }
    ini.ReplaceSectionText(name, lines);
}

void LoadGridState(TVtIniFile& ini, const QString& name, TVtGridModel& grid)
{
    if (IsReservedStateSection(name))
        return;
    const auto rows = os::ParseFileInt(ini.ReadString(name, QStringLiteral("RowCount"), QString()));
    // Without a usable row count the grid is left exactly as it was. A bad column count merely
    // keeps the present number of columns.
    if (!rows || *rows < 0 || *rows > kMaxRows)
        return;
    // Counts of 0 or 1 pass the check, and SetRowCount raises them to its minimum of two.
    grid.SetRowCount(int(*rows));
    if (const auto cols = os::ParseFileInt(ini.ReadString(name, QStringLiteral("ColCount"), QString()));
        cols && *cols >= 0 && *cols <= kMaxCols)
        grid.SetColCount(int(*cols));
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c)
            grid.SetCells(c, r, QString());
    if (LoadGridFast(ini.FileName(), name, grid))
        return;
    // Asks for each position of the grid, so the order of entries in the section does not matter;
    // a missing one gives an empty cell.
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c)
            grid.SetCells(c, r, UnescapeCell(ini.ReadString(name, QStringLiteral("%1_%2").arg(c).arg(r), QString())));
}
