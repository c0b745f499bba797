/*
 * Walks the format and the data with one position each, both moving only forward. Each target asks
 * for the next format item; literals on the way carry the data position past their next
 * occurrence, then the item's characters are collected and converted. The first item without data
 * ends the reading with the count so far, and targets filled earlier keep their values. With
 * "%dN%dO%d" the text "12N3O4" stores 12, 3 and 4 and answers 3.
 */
#include "calibration/Scanf.h"

#include "platform/os/FileNumbers.h"

#include <limits>

namespace {

// Characters from pos on while they belong to the set.
QString Collect(const QString& data, qsizetype& pos, bool (*accept)(QChar))
{
    const qsizetype start = pos;
    while (pos < data.size() && accept(data[pos]))
        ++pos;
    return data.mid(start, pos - start);
}

void SkipBlanks(const QString& data, qsizetype& pos)
{
    while (pos < data.size() && data[pos] == u' ')
        ++pos;
}

bool IsIntChar(QChar c) { return c == u'+' || c == u'-' || (c >= u'0' && c <= u'9'); }
// The exponent letter counts as part of a number, so "%fE%f" on "12E5" collects all of it and
// finds no "E" left for the literal.
bool IsRealChar(QChar c) { return IsIntChar(c) || c == u'.' || c == u'e' || c == u'E'; }
bool IsWordChar(QChar c) { return c != u' '; }

template <class T>
T* TargetAs(const SscanfTarget& target)
{
    if (!std::holds_alternative<T*>(target) || !std::get<T*>(target))
        throw std::invalid_argument("Sscanf: target does not match its format item");
    return std::get<T*>(target);
}

} // namespace

int Sscanf(const QString& Data, const QString& Format, std::initializer_list<SscanfTarget> Targets)
{
    qsizetype d = 0; // data position
    qsizetype f = 0; // format position
    int filled = 0;
    for (const SscanfTarget& target : Targets) {
        // Find the next item; literals move the data position past their next occurrence.
        QChar item;
        for (;;) {
            while (f < Format.size() && Format[f] == u' ')
                ++f;
            // An item takes two characters, so a single last character, even a literal, ends the
            // reading.
            if (f >= Format.size() - 1)
                return filled;
            if (Format[f] == u'%') {
                item = Format[f + 1];
                f += 2;
                break;
            }
            const qsizetype at = Data.indexOf(Format[f], d);
            // A literal on the data's last character leaves nothing for the item after it: "12N"
            // under "%dN%d" answers 1.
            if (at < 0 || at >= Data.size() - 1)
                return filled;
            d = at + 1;
            ++f;
        }
        SkipBlanks(Data, d);
        if (item == u'd') {
            const QString text = Collect(Data, d, IsIntChar);
            if (text.isEmpty())
                return filled;
            const std::optional<int64_t> v = os::ParseFileInt(text);
            // The range is checked on the 64-bit value, before narrowing: 3000000000 raises the
            // error instead of wrapping.
            if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
                throw SscanfConvertError("Sscanf: '" + text.toStdString() + "' is not an integer");
            *TargetAs<int>(target) = int(*v);
        } else if (item == u'f') {
            const QString text = Collect(Data, d, IsRealChar);
            if (text.isEmpty())
                return filled;
            *TargetAs<double>(target) = os::ParseFileDouble(text).value_or(0); // no number stores 0
        } else if (item == u's') {
            const QString text = Collect(Data, d, IsWordChar);
            if (text.isEmpty())
                return filled;
            *TargetAs<QString>(target) = text;
        } else {
            return filled;
        }
        ++filled;
    }
    return filled;
}
