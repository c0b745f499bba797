/*
 * Saves the state of controls and grids to an ini file and restores it. The class tag of a control
 * selects its kind of state: single values go as one entry into a section shared by controls of
 * that tag, while memos and grids own a whole section named after themselves. Saving collects the
 * changes in a TVtIniBuilder and writes them in one go. Loading a grid first tries one pass over
 * the file's text and falls back to reading cell by cell.
 */
#include "core/widgets/VtIniFileTools.h"

#include "core/IniFile.h"
#include "core/VtGridModel.h"
#include "core/_Funkcje.h"
#include "core/vtDebug.h"
#include "core/widgets/vtgrid.h"
#include "platform/ui/Component.h"
#include "platform/ui/Properties.h"
#include "platform/os/FileNumbers.h"
#include "platform/os/LineText.h"
#include "platform/os/ProfileFile.h"
#include "platform/os/TextCodec.h"

#include <QSpinBox>
#include <exception>

namespace {

// Counts beyond these are taken as a damaged entry, not as a grid to allocate.
constexpr int64_t kMaxRows = 1000000;
constexpr int64_t kMaxCols = 10000;

// A cell must fit on one ini line, so quotes and line breaks are replaced by marks with their
// decimal character code: a"b is stored as a%%%034b.
constexpr TextEscape kCellEscapes[] = {
    {QLatin1StringView("%%%034"), QLatin1Char('"')},
    {QLatin1StringView("%%%013"), QLatin1Char('\r')},
    {QLatin1StringView("%%%010"), QLatin1Char('\n')},
};

QString EscapeCell(const QString& text)
{
    return EscapeText(text, kCellEscapes);
}

QString UnescapeCell(const QString& text)
{
    return UnescapeText(text, kCellEscapes);
}

// "<col>_<row>" to numbers; false when the key is not of that form.
bool ParseCellKey(const QString& key, int& col, int& row)
{
    // The column comes first: "3_12" is column 3, row 12. A key without an underscore, such as
    // "RowCount", is no cell.
    const int underscore = key.indexOf(QLatin1Char('_'));
    if (underscore < 0)
        return false;
    const auto c = os::ParseFileInt(QStringView(key).left(underscore));
    const auto r = os::ParseFileInt(QStringView(key).mid(underscore + 1));
    // The upper bound makes the casts to int below lossless.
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
    const QString header = os::ProfileDocument::SectionLine(name);
    int i = 0;
    while (i < lines.size() && lines[i].compare(header, Qt::CaseInsensitive) != 0)
        ++i;
    // The first test also covers a section that was not found, since i then equals the number of
    // lines. The two counts must follow the heading directly and in this order, as AddGridState
    // writes them.
    if (i + 2 >= lines.size() || !lines[i + 1].startsWith(QLatin1String("RowCount="), Qt::CaseInsensitive) ||
        !lines[i + 2].startsWith(QLatin1String("ColCount="), Qt::CaseInsensitive))
        return false;
    for (i += 3; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // An empty line or the next heading ends the section.
        if (line.isEmpty() || line.startsWith(QLatin1Char('[')))
            break;
        const int eq = line.indexOf(QLatin1Char('='));
        int col = 0, row = 0;
        // A line that is no cell entry is skipped and does not spoil the rest.
        if (eq < 0 || !ParseCellKey(line.left(eq), col, row))
            continue;
        // Decoding runs in the reverse order of writing: first the rules of the ini line, then the
        // cell's own marks.
        grid.SetCells(col, row, UnescapeCell(os::FromLineText(QStringView(line).mid(eq + 1), os::LineField::Value)));
    }
    return true;
}

} // namespace

// Memos and grids replace the section that bears their name. A control named "options" would
// thereby wipe out settings, and one named "TEdit" the texts of all edits, so such names are
// refused for saving and loading alike. Blanks around the name and letter case do not matter, and
// a blank name is refused too.
bool IsReservedStateSection(const QString& name)
{
    static const char* const kReserved[] = {
        // sections of the settings file
        "options", "setup", "DEBUG", "Other", "Updates", "image_converter", "NewTmpFiles", "OldTmpFiles",
        // the sections of the single-value controls
        "TEdit", "TCheckBox", "TRadioButton", "TComboBox", "TMenuItem", "TSpinEdit",
    };
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return true;
    for (const char* r : kReserved)
        if (trimmed.compare(QLatin1String(r), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace {

void AddGridState(TVtIniBuilder& writes, const QString& name, const TVtGridModel& grid)
{
    if (IsReservedStateSection(name)) {
        DebugLog(QStringLiteral("Grid state not saved: \"%1\" names a section of its own kind").arg(name));
        return;
    }
    QStringList lines;
    // LoadGridFast expects these two lines first and in this order.
    lines << QStringLiteral("RowCount=") + QString::number(grid.RowCount())
          << QStringLiteral("ColCount=") + QString::number(grid.ColCount());
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c) {
            const QString cell = grid.Cells(c, r);
            // Empty cells are left out to keep the section small; LoadGridState clears the grid
            // before reading to make up for it.
            if (!cell.isEmpty())
                lines << QStringLiteral("%1_%2=").arg(c).arg(r) + EscapeCell(cell);
        }
    // The section is replaced as a whole, so cells emptied since the last save do not linger in
    // the file.
    writes.ReplaceSectionText(name, lines);
}

} // namespace

void SaveGridState(TVtIniFile& ini, const QString& name, const TVtGridModel& grid)
{
    TVtIniBuilder writes;
    AddGridState(writes, name, grid);
    ini.Write(writes);
}

// Restores the size first, then clears the cells, then fills them. A reserved name or a missing,
// negative or too large RowCount leaves the grid as it is.
void LoadGridState(TVtIniFile& ini, const QString& name, TVtGridModel& grid)
{
    if (IsReservedStateSection(name))
        return;
    const auto rows = os::ParseFileInt(ini.ReadString(name, QStringLiteral("RowCount"), QString()));
    if (!rows || *rows < 0 || *rows > kMaxRows)
        return;
    grid.SetRowCount(int(*rows));
    // A bad ColCount is milder than a bad RowCount: the grid keeps its present columns and the
    // cells are still read.
    if (const auto cols = os::ParseFileInt(ini.ReadString(name, QStringLiteral("ColCount"), QString()));
        cols && *cols >= 0 && *cols <= kMaxCols)
        grid.SetColCount(int(*cols));
    // Cells that were empty at saving have no entry, so old contents would otherwise show through.
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c)
            grid.SetCells(c, r, QString());
    if (LoadGridFast(ini.FileName(), name, grid))
        return;
    // The slow way finds each entry by its key, so the order of lines in the section does not
    // matter.
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c)
            grid.SetCells(c, r, UnescapeCell(ini.ReadString(name, QStringLiteral("%1_%2").arg(c).arg(r), QString())));
}

// ---------------------------------------------------------------- controls

namespace {

enum class StateKind { None, Text, Checked, ItemIndex, SpinValue, Lines, Grid };

// Tags are compared exactly; a control whose tag is not in the table is silently passed over by
// both saving and loading.
StateKind KindOfTag(const QString& tag)
{
    static const struct {
        const char* tag;
        StateKind kind;
    } kinds[] = {
        {"TEdit", StateKind::Text},          {"TValEdit", StateKind::Text},      {"TFilenameEdit", StateKind::Text},
        {"TDirectoryEdit", StateKind::Text}, {"TCheckBox", StateKind::Checked},  {"TRadioButton", StateKind::Checked},
        {"TMenuItem", StateKind::Checked},   {"TComboBox", StateKind::ItemIndex}, {"TSpinEdit", StateKind::SpinValue},
        {"TMemo", StateKind::Lines},         {"TRichEdit", StateKind::Lines},    {"TStringGrid", StateKind::Grid},
        {"TCGrid", StateKind::Grid},         {"TVtGrid", StateKind::Grid},
    };
    for (const auto& k : kinds)
        if (tag == QLatin1String(k.tag))
            return k.kind;
    return StateKind::None;
}

// All text edits share the section "TEdit", whatever their tag. A TEdit and a TFilenameEdit with
// the same object name would therefore share one entry.
QString SectionOf(StateKind kind, const QString& tag)
{
    return kind == StateKind::Text ? QStringLiteral("TEdit") : tag;
}

// Serves as the default when memo lines are read, so getting it back means that the index has no
// entry. It is not written to the file; a memo line with exactly this text would end the reading
// early.
const QString kMemoEnd = QStringLiteral("$!@#$!@#$");

// The control's entries among the writes of one save.
void AddControlState(TVtIniBuilder& writes, QObject* control)
{
    if (!control)
        return;
    const QString tag = ui::ClassTag(control);
    const StateKind kind = KindOfTag(tag);
    const QString name = control->objectName();
    const QString section = SectionOf(kind, tag);
    switch (kind) {
    case StateKind::None: return;
    case StateKind::Text: writes.WriteString(section, name, ui::ReadProperty(control, "Text").toString()); return;
    case StateKind::Checked: writes.WriteBool(section, name, ui::ReadProperty(control, "Checked").toBool()); return;
    case StateKind::ItemIndex: writes.WriteInteger(section, name, ui::ReadProperty(control, "ItemIndex").toInt()); return;
    case StateKind::SpinValue:
        if (auto* spin = qobject_cast<QSpinBox*>(control))
            writes.WriteInteger(section, name, spin->value());
        return;
    case StateKind::Lines: {
        if (IsReservedStateSection(name)) {
            DebugLog(QStringLiteral("Memo state not saved: \"%1\" names a section of its own kind").arg(name));
            return;
        }
        // Quoted, so that blanks at either end survive the settings rules.
        QStringList entries;
        const QStringList lines = ui::ReadProperty(control, "Lines").toStringList();
        // Lines are numbered from 0 without gaps, because loading stops at the first number that
        // is missing.
        for (int i = 0; i < lines.size(); ++i)
            entries << QString::number(i) + QStringLiteral("=\"") + lines[i] + QLatin1Char('"');
        writes.ReplaceSectionText(name, entries);
        return;
    }
    case StateKind::Grid:
        if (auto* grid = qobject_cast<TVtGrid*>(control))
            AddGridState(writes, name, grid->Grid());
        return;
    }
}

} // namespace

void SaveControlState(TVtIniFile& ini, QObject* control)
{
    TVtIniBuilder writes;
    AddControlState(writes, control);
    ini.Write(writes);
}

// The control's present value is the default for single values, so a missing entry changes
// nothing.
void LoadControlState(TVtIniFile& ini, QObject* control)
{
    if (!control)
        return;
    try {
        const QString tag = ui::ClassTag(control);
        const StateKind kind = KindOfTag(tag);
        const QString name = control->objectName();
        const QString section = SectionOf(kind, tag);
        switch (kind) {
        case StateKind::None: return;
        case StateKind::Text:
            ui::WriteProperty(control, "Text",
                              ini.ReadString(section, name, ui::ReadProperty(control, "Text").toString()));
            return;
        case StateKind::Checked:
            ui::WriteProperty(control, "Checked",
                              ini.ReadBool(section, name, ui::ReadProperty(control, "Checked").toBool()));
            return;
        case StateKind::ItemIndex:
            ui::WriteProperty(control, "ItemIndex",
                              ini.ReadInteger(section, name, ui::ReadProperty(control, "ItemIndex").toInt()));
            return;
        case StateKind::SpinValue:
            if (auto* spin = qobject_cast<QSpinBox*>(control))
                spin->setValue(ini.ReadInteger(section, name, spin->value()));
            return;
        case StateKind::Lines: {
            if (IsReservedStateSection(name))
                return;
            QStringList lines;
            for (int i = 0;; ++i) {
                const QString line = ini.ReadString(name, QString::number(i), kMemoEnd);
                if (line == kMemoEnd)
                    break;
                lines << line;
            }
            // There is no such default for a memo: without stored lines the list is empty and the
            // memo is cleared.
            ui::WriteProperty(control, "Lines", lines);
            return;
        }
        case StateKind::Grid:
            if (auto* grid = qobject_cast<TVtGrid*>(control))
                LoadGridState(ini, name, grid->Grid());
            return;
        }
    } catch (const std::exception& e) {
        // The error stays with this control, so LoadControlsState goes on with the remaining ones.
        DebugLog(QStringLiteral("Control state of %1 not restored: %2").arg(control->objectName(), e.what()));
    }
}

void SaveControlsState(TVtIniFile& ini, const QList<QObject*>& controls)
{
    // One builder gathers the entries of all controls, so the file is written once and not once
    // per control.
    TVtIniBuilder writes;
    for (QObject* c : controls)
        AddControlState(writes, c);
    ini.Write(writes);
}

void LoadControlsState(TVtIniFile& ini, const QList<QObject*>& controls)
{
    for (QObject* c : controls)
        LoadControlState(ini, c);
}
