/*
 * Turns the raw bytes of an answer file into coordinates. AnswerLines cuts the bytes into lines,
 * Numbers or LispLine checks their count and form, and the reader then puts the values into the
 * system's axis order. The readers that return a bool write their outputs only after the last
 * check has passed, so a refused file leaves the caller's variables alone. The two shape readers
 * return a list instead, and an empty list is their sign of failure.
 */
#include "cadlink/input/AnswerFiles.h"

#include "core/_Funkcje.h"

#include <QRegularExpression>
#include <algorithm>

namespace hookplane::input {

namespace {

// A number the CAD wrote: blanks and AutoLISP's double quotes around it are allowed.
bool Number(QString text, double& value)
{
    // Removes the quotes wherever they stand, so "12.5" with or without them, or with just one,
    // reads the same. The text is a copy, and the caller's line keeps its quotes.
    text.remove(QLatin1Char('"'));
    return TextToFiniteFloat(text, value);
}

// The lines from `first` on hold `count` numbers and nothing but blank lines follows.
bool Numbers(const QStringList& lines, qsizetype first, qsizetype count, std::vector<double>& values)
{
    // Sized before the checks so that the loop can write by index. After a false answer the
    // contents may be half filled and must not be used.
    values.assign(size_t(count), 0);
    if (lines.size() < first + count)
        return false;
    for (qsizetype i = 0; i < count; ++i)
        if (!Number(lines[first + i], values[size_t(i)]))
            return false;
    // A surplus number refuses the file: four values where three belong mean another format, not a
    // point with something to spare.
    for (qsizetype i = first + count; i < lines.size(); ++i)
        if (!lines[i].trimmed().isEmpty())
            return false;
    return true;
}

// The first line that is not empty (AutoLISP's print starts with a line break), or -1.
qsizetype FirstText(const QStringList& lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (!lines[i].trimmed().isEmpty())
            return i;
    return -1;
}

// The numbers of one quoted line, exactly `count` of them.
bool LineNumbers(QString line, qsizetype count, std::vector<double>& values)
{
    // The quotes go before the split, since otherwise they would stick to the first and last
    // words. Runs of blanks count as one separator.
    line.remove(QLatin1Char('"'));
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() != count)
        return false;
    values.assign(size_t(count), 0);
    for (qsizetype i = 0; i < count; ++i)
        if (!Number(words[i], values[size_t(i)]))
            return false;
    return true;
}

// The comparison is case-sensitive, and quotes or blanks around the word do not matter.
bool IsNil(const QString& line)
{
    QString t = line;
    t.remove(QLatin1Char('"'));
    return t.trimmed() == QLatin1String("nil");
}

// The one answer line of an AutoLISP command that prints a quoted line or "nil".
bool LispLine(const QByteArray& bytes, qsizetype count, std::vector<double>& values)
{
    const QStringList lines = AnswerLines(bytes);
    const qsizetype at = FirstText(lines);
    // The test for -1 must come first, because lines[at] would otherwise index outside the list.
    if (at < 0 || IsNil(lines[at]) || !LineNumbers(lines[at], count, values))
        return false;
    for (qsizetype i = at + 1; i < lines.size(); ++i)
        if (!lines[i].trimmed().isEmpty())
            return false;
    return true;
}

} // namespace

// For example "a", CR LF, "b", CR LF splits into "a\r", "b\r" and an empty piece; the last is
// dropped and the CRs are cut, leaving "a" and "b". Empty input gives an empty list.
QStringList AnswerLines(const QByteArray& bytes)
{
    QStringList lines = QString::fromLatin1(bytes).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

bool ReadUstnPointFile(const QByteArray& bytes, AnswerPoint& point)
{
    std::vector<double> v;
    if (!Numbers(AnswerLines(bytes), 0, 3, v))
        return false;
    // No swap here, as the file already has the northing first.
    point = {v[0], v[1], v[2]};
    return true;
}

bool ReadLispPointFile(const QByteArray& bytes, AnswerPoint& point)
{
    std::vector<double> v;
    if (!LispLine(bytes, 3, v))
        return false;
    // The line "100 200 5" has the easting first, so it becomes X 200, Y 100, Z 5.
    point = {v[1], v[0], v[2]};
    return true;
}

bool ReadUstnRectFile(const QByteArray& bytes, AnswerPoint& first, AnswerPoint& second)
{
    std::vector<double> v;
    if (!Numbers(AnswerLines(bytes), 0, 4, v))
        return false;
    // The corners keep the order in which they were given and are not sorted into smallest and
    // largest.
    first = {v[1], v[0], 0};
    second = {v[3], v[2], 0};
    return true;
}

bool ReadLispRectFile(const QByteArray& bytes, AnswerPoint& first, AnswerPoint& second)
{
    std::vector<double> v;
    if (!LispLine(bytes, 4, v))
        return false;
    first = {v[1], v[0], 0};
    second = {v[3], v[2], 0};
    return true;
}

std::vector<AnswerPoint> ReadUstnShapeFile(const QByteArray& bytes)
{
    const QStringList lines = AnswerLines(bytes);
    std::vector<AnswerPoint> points;
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
        double x = 0, y = 0;
        if (!Number(lines[i], x) || !Number(lines[i + 1], y))
            break;
        points.push_back({y, x, 0});
    }
    return points;
}

std::vector<AnswerPoint> ReadLispShapeFile(const QByteArray& bytes)
{
    const QStringList lines = AnswerLines(bytes);
    std::vector<AnswerPoint> points;
    for (qsizetype i = 0; i + 2 < lines.size(); i += 3) {
        if (lines[i].trimmed().isEmpty() || IsNil(lines[i]))
            break;
        double x = 0, y = 0, z = 0;
        if (!Number(lines[i], x) || !Number(lines[i + 1], y) || !Number(lines[i + 2], z))
            break;
        points.push_back({y, x, z});
    }
    return points;
}

bool ReadUstnPickFile(const QByteArray& bytes, UstnPick& pick)
{
    const QStringList lines = AnswerLines(bytes);
    std::vector<double> v;
    // mid(1, 3) hands over just the three coordinate lines; with the whole list, Numbers would
    // refuse the model line as surplus text.
    if (lines.size() < 5 || !Numbers(lines.mid(1, 3), 0, 3, v))
        return false;
    bool ok = false;
    const int32_t filePos = lines[0].trimmed().toInt(&ok);
    if (!ok || filePos < 0)
        return false;
    const QString model = lines[4].trimmed();
    bool modelOk = false;
    // Converted only to prove that it is a whole number; the text itself is what gets stored.
    model.toLongLong(&modelOk);
    if (!modelOk)
        return false;
    for (qsizetype i = 5; i < lines.size(); ++i)
        if (!lines[i].trimmed().isEmpty())
            return false;
    pick.filePos = filePos;
    pick.point = {v[1], v[0], v[2]};
    pick.modelRef = model == QLatin1String("0") ? QString() : model;
    return true;
}

bool ReadLispPickFile(const QByteArray& bytes, QString& handle, AnswerPoint& point)
{
    const QStringList lines = AnswerLines(bytes);
    const qsizetype at = FirstText(lines);
    if (at < 0 || IsNil(lines[at]))
        return false;
    QString id = lines[at];
    id.remove(QLatin1Char('"'));
    id.remove(QLatin1Char(' '));
    // One to sixteen hex digits, enough for a 64-bit handle. The expression is static, so it is
    // built once.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{1,16}$"));
    std::vector<double> v;
    if (!hex.match(id).hasMatch() || !Numbers(lines, at + 1, 3, v))
        return false;
    handle = id;
    point = {v[1], v[0], v[2]};
    return true;
}

bool ReadUstnSelectionFile(const QByteArray& bytes, double& minX, double& minY, double& maxX, double& maxY)
{
    const QStringList lines = AnswerLines(bytes);
    if (lines.size() < 4 || lines.size() % 2 != 0)
        return false;
    std::vector<double> v;
    if (!Numbers(lines, 0, lines.size(), v))
        return false;
    double x0 = v[0], y0 = v[1], x1 = v[0], y1 = v[1];
    for (size_t i = 2; i + 1 < v.size(); i += 2) {
        x0 = std::min(x0, v[i]);
        x1 = std::max(x1, v[i]);
        y0 = std::min(y0, v[i + 1]);
        y1 = std::max(y1, v[i + 1]);
    }
    minX = x0, minY = y0, maxX = x1, maxY = y1;
    return true;
}

bool ReadExtentsNumbers(const QStringList& lines, double& minX, double& minY, double& maxX, double& maxY)
{
    std::vector<double> v;
    if (!Numbers(lines, 0, 4, v))
        return false;
    minX = v[0], minY = v[1], maxX = v[2], maxY = v[3];
    return true;
}

bool ReadVbaExtentsFile(const QByteArray& bytes, double& minX, double& minY, double& maxX, double& maxY)
{
    const QStringList lines = AnswerLines(bytes);
    bool ok = false;
    // toInt gives 0 for text that is not a number, so such a line is refused like a count of 0.
    // The count serves only as this test.
    if (lines.isEmpty() || lines[0].trimmed().toInt(&ok) <= 0 || !ok)
        return false;
    return ReadExtentsNumbers(lines.mid(1), minX, minY, maxX, maxY);
}

} // namespace hookplane::input
