/*
 * Turns a planned grid into text for others to run or read: BASIC program lines, parameter lines
 * or an export file. Every function takes its nodes from a TGridNodes and keeps nothing between
 * calls. Both MicroStation generators get their decimals from ProgramDecimals and end with
 * ClosePart, while the macro's lines use six decimals and the export three. The axes swap on the
 * way to MicroStation: point.x takes the easting (Y) and point.y the northing (X), whereas the
 * macro's lines and the export put X first.
 */
#include "mainwindow/grid/nodes/GridPrograms.h"

#include "cadlink/texts/CadTexts.h"
#include "platform/os/FileNumbers.h"
#include "platform/os/SafeSave.h"

#include <QFile>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// The decimals of the MicroStation programs' numbers: 3, or as many more as the grid needs so that its
// corner, its step and the crosses' arms (a twentieth of the step) come out within a millionth of the step.
int ProgramDecimals(const TGridNodes& g)
{
    // The tolerance scales with the step, so fine grids get more digits. For a step of 0.0004 from
    // corner 0, three decimals lose the step, four lose the arm of 0.00002, and five hold both.
    const double slack = g.step * 1e-6;
    for (int d = 3; d < 12; ++d) {
        const double scale = std::pow(10.0, d);
        const auto written = [&](double v) { return std::fabs(std::nearbyint(v * scale) / scale - v) <= slack; };
        if (written(g.xmin) && written(g.ymin) && written(g.step) && written(g.step / 20))
            return d;
    }
    // Twelve is the ceiling, returned without a test of whether it meets the tolerance.
    return 12;
}

// Opens a part. Each part is a program of its own, so the declaration, the zero height and the
// placing command have to be repeated in every one. Any kind other than gkCells gets the text
// commands.
QStringList PartHeader(int kind)
{
    QStringList lines{QStringLiteral("Sub main"), QStringLiteral("Dim point As MbePoint"), QStringLiteral("point.z = 0.0")};
    if (kind == gkCells)
        lines << QStringLiteral("MbeSendCommand \"PLACE CELL ICON \"");
    else
        lines << QStringLiteral("MBESendKeyIn \"Active TXJ=lb\"") << QStringLiteral("MBESendKeyIn \"Place Text vi\"");
    return lines;
}

// Must come last: it ends Sub main, so a line appended afterwards would stand outside the program.
void ClosePart(QStringList& lines)
{
    lines << QStringLiteral("MbeSendKeyIn \"null\"") << QStringLiteral("MbeSendKeyIn \"CHOOSE ELEMENT\"")
          << QStringLiteral("End Sub");
}

// Replaces one character for one, so CR LF becomes two blanks and the length stays the same.
QString SingleLine(QString text)
{
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    return text;
}

} // namespace

bool GridUstnParts(const TGridNodes& g, int kind, const QString& prefix, const std::function<bool()>& broken,
                   const std::function<bool(const QStringList& lines)>& run)
{
    // Each number goes as a keyin of its own.
    if (!cadtext::Sendable(cadtext::Target::Keyin, prefix))
        return false;
    // Worked out once for the whole grid, so that all parts write a shared coordinate with the
    // same digits.
    const int decimals = ProgramDecimals(g);
    QStringList part = PartHeader(kind);
    int inPart = 0;
    for (int64_t row = 0; row < g.rows; ++row) {
        // The northing is constant along a row, so its line is built once and reused for each node
        // in it.
        const QString y = QStringLiteral("point.y = ") + os::FormatFixed(g.X(row), decimals);
        for (int64_t col = 0; col < g.cols; ++col) {
            const int64_t number = g.MacroNumber(row, col);
            part << QStringLiteral("point.x = ") + os::FormatFixed(g.Y(col), decimals) << y;
            if (kind == gkCells) {
                part << QStringLiteral("MbeSendDataPoint point, 1%");
            } else {
                // BasicString makes the prefix and number a BASIC literal; the reset after the
                // data point ends this text before the next keyin.
                part << QStringLiteral("MBESendKeyIn ") + cadtext::BasicString(prefix + QString::number(number))
                     << QStringLiteral("MbeSendDataPoint point, 1%") << QStringLiteral("MbeSendReset");
            }
            // A part closes at each multiple of 200 and, since the row ends skip numbers, also after
            // 200 nodes whatever their numbers.
            if (number % kGridMacroPart == 0 || ++inPart == kGridMacroPart) {
                ClosePart(part);
                // A refusal here stops the walk but takes nothing back: parts handed to run
                // earlier stay run.
                if (broken() || !run(part))
                    return false;
                part = PartHeader(kind);
                inPart = 0;
            }
        }
        // Leaving here drops the open part, whose nodes were collected but not yet run.
        if (broken())
            return false;
    }
    // The last row's end has just asked broken, so it is not asked again. If the last node closed
    // a part, as in one row of 200 nodes, this final program holds no nodes and is still run.
    ClosePart(part);
    return run(part);
}

QStringList GridUstnCrosses(const TGridNodes& g, const QString& breakFile)
{
    if (!cadtext::Sendable(cadtext::Target::BasicString, breakFile))
        return {};
    const int decimals = ProgramDecimals(g);
    const auto fixed = [decimals](double v) { return os::FormatFixed(v, decimals); };
    // The arm length and the step go into the program as text, while the node positions are
    // computed by the program itself as corner plus index times step, so rounding does not add up
    // from node to node.
    const QString a = fixed(g.step / 20), s = fixed(g.step);
    QStringList lines = {QStringLiteral("Sub main"),
                         QStringLiteral("Dim point As MbePoint"),
                         QStringLiteral("point.z = 0.0"),
                         QStringLiteral("Dim i as double"),
                         QStringLiteral("Dim j as double"),
                         QStringLiteral("Dim ci as long"),
                         QStringLiteral("Dim cj as long"),
                         QStringLiteral("MbeSendCommand \"PLACE SMARTLINE \""),
                         QStringLiteral("for ci=0 to ") + QString::number(g.cols - 1),
                         QStringLiteral("i = ") + fixed(g.ymin) + QStringLiteral(" + ci*") + s,
                         QStringLiteral("If FileExists(") + cadtext::BasicString(breakFile) + QStringLiteral(") Then"),
                         QStringLiteral("Exit For"),
                         QStringLiteral("End If"),
                         QStringLiteral("for cj=0 to ") + QString::number(g.rows - 1),
                         QStringLiteral("j = ") + fixed(g.xmin) + QStringLiteral(" + cj*") + s};
    // The far ends of the four arms. Each arm is drawn as a line of its own from the node outwards
    // and closed by a reset, so arms do not join up. The break test stands before the inner loop,
    // so its Exit For leaves the outer one and the closing commands still run.
    const QString ends[4][2] = {{QStringLiteral("point.x = i"), QStringLiteral("point.y = j-") + a},
                                {QStringLiteral("point.x = i"), QStringLiteral("point.y = j+") + a},
                                {QStringLiteral("point.x = i-") + a, QStringLiteral("point.y = j")},
                                {QStringLiteral("point.x = i+") + a, QStringLiteral("point.y = j")}};
    for (const auto& end : ends)
        lines << QStringLiteral("point.x = i") << QStringLiteral("point.y = j") << QStringLiteral("MbeSendDataPoint point, 1%")
              << end[0] << end[1] << QStringLiteral("MbeSendDataPoint point, 1%") << QStringLiteral("MbeSendReset");
    lines << QStringLiteral("next cj") << QStringLiteral("next ci");
    ClosePart(lines);
    return lines;
}

// The order of the lines is their only meaning, since none carries a name. The corners are those
// of the snapped range, not the ones requested.
QStringList GridVbaRequest(int kind, const TGridNodes& g, const QString& block, const QString& prefix,
                           const QString& breakFile)
{
    const auto f6 = [](double v) { return os::FormatFixed(v, 6); };
    return {QStringLiteral("DrawGrid"), QString::number(kind), f6(g.step),     f6(g.xmin),
            f6(g.ymin),                 f6(g.xmax),            f6(g.ymax),     SingleLine(block),
            SingleLine(prefix),         SingleLine(breakFile)};
}

namespace {

// Appends the value with 3 decimals in the form of os::FormatFixed, without a detour through QString.
void AppendFixed3(std::string& out, double v)
{
    const QString text = os::FormatFixed(v, 3);
    // Narrows each UTF-16 unit to one byte, which holds only while the formatted number is plain
    // ASCII.
    for (const QChar c : text)
        out += char(c.unicode());
}

} // namespace

bool WriteGridExport(const QString& target, const TGridNodes& g, const QString& prefix, QString* error)
{
    const std::string head = SingleLine(prefix).toStdString();
    return os::SaveThroughTempFile(
        target,
        [&](const QString& temp) {
            QFile file;
            if (!os::OpenMadeFile(file, temp, QIODevice::WriteOnly))
                return false;
            std::string buffer;
            buffer.reserve(1 << 20);
            for (int64_t row = 0; row < g.rows; ++row) {
                const double x = g.X(row);
                for (int64_t col = 0; col < g.cols; ++col) {
                    // An int64_t takes at most 20 characters with its sign, so to_chars always
                    // fits; it writes no terminating zero, hence the append by end pointer.
                    char digits[24];
                    const auto end = std::to_chars(digits, digits + sizeof digits, g.MacroNumber(row, col)).ptr;
                    buffer += head;
                    buffer.append(digits, end);
                    buffer += ' ';
                    AppendFixed3(buffer, x);
                    buffer += ' ';
                    AppendFixed3(buffer, g.Y(col));
                    buffer += "\r\n";
                    // Flushes 256 bytes short of the reserved megabyte, so an ordinary line fits
                    // without the buffer growing. A very long prefix only costs a reallocation.
                    if (buffer.size() >= (1u << 20) - 256) {
                        if (file.write(buffer.data(), qint64(buffer.size())) != qint64(buffer.size()))
                            return false;
                        buffer.clear();
                    }
                }
            }
            // Writes the remainder; with an empty buffer both sides are 0 and this passes.
            if (file.write(buffer.data(), qint64(buffer.size())) != qint64(buffer.size()))
                return false;
            // QFile may hold back bytes until it closes, so a full disk can show only here; the
            // error is therefore read after close.
            file.close();
            return file.error() == QFileDevice::NoError;
        },
        error);
}
