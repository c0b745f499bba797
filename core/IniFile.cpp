/*
 * Converts between ini text and typed values, over a document that os::ProfileFile reads and
 * modifies. The typed reads go through ReadString and hand it an empty default, so that a missing
 * key and an unreadable text both end at the caller's default; a snapshot answers the same way
 * from one read that it has indexed. Changes to the file go as an edit function to
 * TVtIniFile::Modify, which turns a failure into EIniFileException. The builder collects writes in
 * memory and then either makes them all in one such edit or turns them into the bytes of a new
 * file.
 */
#include "core/IniFile.h"

#include "core/_Funkcje.h"
#include "core/vtDebug.h"
#include "platform/os/FileNumbers.h"
#include "platform/os/LineText.h"
#include "platform/os/SafeSave.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

EIniFileException::EIniFileException(const QString& message) : std::runtime_error(message.toStdString()) {}

namespace {

// One pair of surrounding quotes stripped, cut to the longest value a read hands out.
QString IniValueText(QStringView stored)
{
    QStringView v = stored;
    // The size test spares a lone quote character, which both starts and ends with a quote and
    // would otherwise read as empty. The pair goes before the cut, so the limit counts only the
    // text inside: 2047 characters in quotes come back whole.
    if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
        v = v.mid(1, v.size() - 2);
    return v.left(TVtIniFile::MaxValueLength).toString();
}

// The value a write stores for a text. A quoted text that the file keeps escaped gets a second pair of
// quotes, which the read strips, so that it reads back with its own.
QString StoredValue(const QString& value)
{
    // A quoted text that breaks no line gets no second pair, so the read strips its own: "abc" in
    // quotes reads back as abc.
    const bool quoted = value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'));
    return quoted && os::BreaksLine(value) ? QLatin1Char('"') + value + QLatin1Char('"') : value;
}

// Decimal, or hexadecimal after "$" or "0x" ("$FFFFFFFF" is -1); the whole text, in 32 bits.
bool ParseIniInteger(const QString& text, int& value)
{
    // The output value is left alone on each failure, so callers may keep what they put there. The
    // sign stands before the prefix: "-$10" is -16.
    const std::string s = text.trimmed().toStdString();
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Refuses a text that is empty or only a sign or prefix ("-", "$", "0x"), and a second sign as
    // in "--5".
    if (i >= s.size() || s[i] == '+' || s[i] == '-')
        return false;
    unsigned long long magnitude = 0;
    const auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), magnitude, base);
    // from_chars stops at the first character that is no digit of the base, so "12 m" parses as 12
    // but ends early and is refused. Digits too many for 64 bits come back as an error in ec.
    if (ec != std::errc() || end != s.data() + s.size())
        return false;
    long long v;
    if (base == 16) {
        if (magnitude > 0xFFFFFFFFull)
            return false;
        // The 32 bits are taken as two's complement, so $80000000 is -2147483648. The negation
        // below works in 64 bits and cannot overflow: "-$FFFFFFFF" gives 1, while "-$80000000"
        // gives 2147483648, which the range test at the end refuses.
        v = static_cast<int32_t>(static_cast<uint32_t>(magnitude)); // $FFFFFFFF reads as -1
        v = negative ? -v : v;
    } else {
        // The bound is one above the largest int so that "-2147483648" gets through. The same
        // digits without the sign pass here too and fail the range test below.
        if (magnitude > 2147483648ull)
            return false;
        v = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    }
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

// "," counts as "."; then the whole text must be one number.
bool ParseIniFloat(const QString& text, double& value)
{
    QString t = text;
    // A comma is a decimal point here, not a thousands separator: "1,000" reads as 1, and
    // "1,234.5" turns into "1.234.5", which is no number.
    ReplaceAll(t, QStringLiteral(","), QStringLiteral("."));
    const std::optional<double> v = os::ParseFileDouble(t);
    if (!v)
        return false;
    value = *v;
    return true;
}

// Up to 15 significant digits, "." as the decimal point, whatever the locale.
QString FormatIniFloat(double value)
{
    // A double can need 17 digits to read back exactly, so a stored value may differ from the
    // original in its last bits.
    return os::FormatGeneral(value, 15);
}

// Erases every section of that name and appends it anew at the end with the lines as they are.
void ReplaceSectionIn(os::ProfileDocument& doc, const QString& section, const QStringList& lines)
{
    // The section is rebuilt through text: the rest of the document is serialized, the header and
    // the lines are appended, and the whole is parsed again, which turns the raw lines into
    // entries. Each call therefore costs a pass over the entire document.
    doc.RemoveSection(section);
    QString text = doc.Serialize();
    text += os::ProfileDocument::SectionLine(section) + QStringLiteral("\r\n");
    for (const QString& line : lines)
        text += os::ProfileDocument::OneLine(line) + QStringLiteral("\r\n");
    doc = os::ProfileDocument::Parse(text);
}

// The trimmed key of a "key=value" line; empty when the line holds none.
QString LineKey(const QString& line)
{
    // Only the first "=" divides, so "Name = a=b" has the key "Name". The test for above 0 drops a
    // line without "=" (-1) as well as one that starts with it (0).
    const int eq = int(line.indexOf(QLatin1Char('=')));
    return eq > 0 && !line.startsWith(QLatin1Char('[')) && !line.startsWith(QLatin1Char(';')) ? line.left(eq).trimmed()
                                                                                              : QString();
}

} // namespace

TVtIniFile::TVtIniFile(const QString& fileName) : file_(fileName) {}

QString TVtIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    // The file is asked anew on each call. The default stands in only when the document answers no
    // value; an empty value that it does answer is returned as empty.
    const std::optional<QString> v = file_.Read().Value(section, key);
    return v ? IniValueText(*v) : defaultValue;
}

int TVtIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    int v = 0;
    // The empty default makes the parse fail for a missing key, just as it fails for an empty or
    // malformed value, so one test covers all three.
    return ParseIniInteger(ReadString(section, key, QString()), v) ? v : defaultValue;
}

bool TVtIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double TVtIniFile::ReadFloat(const QString& section, const QString& key, double defaultValue) const
{
    double v = 0;
    return ParseIniFloat(ReadString(section, key, QString()), v) ? v : defaultValue;
}

// The single way by which this class changes its file. The edit answers whether it changed the
// document. The detailed reason goes to the debug log only, since the exception carries just the
// path.
void TVtIniFile::Modify(const std::function<bool(os::ProfileDocument&)>& edit)
{
    QString reason;
    if (file_.Modify(edit, &reason))
        return;
    const QString message = QStringLiteral("Unable to write to %1").arg(file_.Path());
    DebugLog(message + QStringLiteral(" (") + reason + QLatin1Char(')'));
    throw EIniFileException(message);
}

void TVtIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    Modify([&](os::ProfileDocument& doc) {
        doc.Set(section, key, StoredValue(value));
        return true;
    });
}

void TVtIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TVtIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TVtIniFile::WriteFloat(const QString& section, const QString& key, double value)
{
    WriteString(section, key, FormatIniFloat(value));
}

bool TVtIniFile::WriteStringIfAbsent(const QString& section, const QString& key, const QString& value)
{
    bool written = false;
    // The test and the write share one edit, so the decision rests on the same document that is
    // then changed. An edit that answers false here means that the key was already there, not that
    // something failed.
    Modify([&](os::ProfileDocument& doc) {
        if (doc.Value(section, key))
            return false;
        doc.Set(section, key, StoredValue(value));
        written = true;
        return true;
    });
    return written;
}

TVtIniSnapshot TVtIniFile::Snapshot() const
{
    return TVtIniSnapshot(file_.Read());
}

// The index holds views into the text of doc_, so doc_ is moved into place before it is visited
// and must not change afterwards; ReadString only reads it.
TVtIniSnapshot::TVtIniSnapshot(os::ProfileDocument doc) : doc_(std::move(doc))
{
    int header = -1;
    // Points into sections_, whose growth may move its elements. It is set anew at each change of
    // header, before the next use, so it does not outlive such a move.
    std::vector<std::pair<QStringView, QStringView>>* entries = nullptr; // of the section being read; none for a repeat
    doc_.Visit([&](int h, const QString& section, const QString& key, QStringView value) {
        // The header number tells a second section of the same name from more entries of the
        // first. The repeat finds its name already indexed, leaves entries null, and its keys are
        // passed over.
        if (h != header) {
            header = h;
            const QString name = section.toCaseFolded();
            entries = nullptr;
            if (!index_.contains(name)) {
                index_.insert(name, sections_.size());
                entries = &sections_.emplace_back();
                entries->reserve(8);
            }
        }
        // A plain scan that keeps the first of repeated keys. Its cost grows with the square of
        // the keys in a section, which suits many small sections.
        if (entries && std::none_of(entries->begin(), entries->end(),
                                    [&](const auto& e) { return e.first.compare(key, Qt::CaseInsensitive) == 0; }))
            entries->emplace_back(QStringView(key), value);
    });
}

QString TVtIniSnapshot::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const auto found = index_.constFind(section.trimmed().toCaseFolded());
    if (found == index_.constEnd())
        return defaultValue;
    const QString name = key.trimmed();
    // Values are held as stored and converted only here, for the key asked for, so building the
    // index copies no value text.
    for (const auto& [k, v] : sections_[*found])
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return IniValueText(os::ProfileDocument::ValueText(v));
    return defaultValue;
}

QStringList TVtIniFile::ReadSections() const
{
    return file_.Read().Sections();
}

QStringList TVtIniFile::ReadSection(const QString& section) const
{
    QStringList keys;
    for (const auto& [key, value] : file_.Read().Entries(section))
        keys << key;
    return keys;
}

QStringList TVtIniFile::ReadSectionValues(const QString& section) const
{
    QStringList lines;
    for (const auto& [key, value] : file_.Read().Entries(section))
        lines << key + QLatin1Char('=') + IniValueText(value);
    return lines;
}

bool TVtIniFile::SectionExists(const QString& section) const
{
    return file_.Read().HasSection(section);
}

bool TVtIniFile::ValueExists(const QString& section, const QString& key) const
{
    return file_.Read().Value(section, key).has_value();
}

void TVtIniFile::DeleteKey(const QString& section, const QString& key)
{
    Modify([&](os::ProfileDocument& doc) { return doc.Remove(section, key); });
}

void TVtIniFile::EraseSection(const QString& section)
{
    Modify([&](os::ProfileDocument& doc) { return doc.RemoveSection(section); });
}

void TVtIniFile::ReplaceSectionText(const QString& section, const QStringList& lines)
{
    Modify([&](os::ProfileDocument& doc) {
        ReplaceSectionIn(doc, section, lines);
        return true;
    });
}

void TVtIniFile::Write(const TVtIniBuilder& writes)
{
    // An empty builder leaves the file alone, so it cannot raise either.
    if (writes.IsEmpty())
        return;
    Modify([&](os::ProfileDocument& doc) {
        writes.ApplyTo(doc);
        return true;
    });
}

// Finds the section or adds it under its first spelling. The reference points into sections_ and
// holds only until a section is added or removed.
TVtIniBuilder::Section& TVtIniBuilder::SectionNamed(const QString& name)
{
    const QString folded = name.toCaseFolded();
    auto found = index_.constFind(folded);
    if (found == index_.constEnd()) {
        found = index_.insert(folded, sections_.size());
        sections_.push_back({name, {}, {}, false, {}});
    }
    return sections_[*found];
}

void TVtIniBuilder::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QString k = key.trimmed();
    Section& s = SectionNamed(section.trimmed());
    // A replaced section consists of raw lines, so the write has to edit those. With the lines
    // "A=1", "; note", "B=2" and a blank one, a new key C leaves after at 2 and goes in at 3,
    // before the blank line. Without any entry, after stays -1 and the key goes first.
    if (s.replaced) {
        // The line of the key keeps its place and spelling; a new key follows the last entry.
        int after = -1;
        for (int i = 0; i < s.lines.size(); ++i) {
            const QString lineKey = LineKey(s.lines[i]);
            if (lineKey.isEmpty())
                continue;
            if (lineKey.compare(k, Qt::CaseInsensitive) == 0) {
                s.lines[i] = lineKey + QLatin1Char('=') + StoredValue(value);
                return;
            }
            after = i;
        }
        s.lines.insert(after + 1, k + QLatin1Char('=') + StoredValue(value));
        return;
    }
    const QString foldedKey = k.toCaseFolded();
    if (const auto entry = s.keys.constFind(foldedKey); entry != s.keys.constEnd()) {
        s.entries[*entry].second = StoredValue(value);
        return;
    }
    // The size before the append is the index that the new entry gets, so these two lines must
    // keep their order.
    s.keys.insert(foldedKey, s.entries.size());
    s.entries.emplace_back(k, StoredValue(value));
}

void TVtIniBuilder::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TVtIniBuilder::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TVtIniBuilder::ReplaceSectionText(const QString& section, const QStringList& lines)
{
    const QString name = section.trimmed();
    const QString folded = name.toCaseFolded();
    // Earlier writes to the section are dropped with it. Its position is copied out because
    // removing the name invalidates the iterator. Positions above the gap then move down by one:
    // with A, B, C at 0, 1, 2, replacing A leaves B at 0 and C at 1, and A comes back at 2.
    if (const auto found = index_.constFind(folded); found != index_.constEnd()) {
        // The section moves to the end, where the file gets it.
        const size_t at = *found;
        sections_.erase(sections_.begin() + qsizetype(at));
        index_.remove(folded);
        for (auto i = index_.begin(); i != index_.end(); ++i)
            if (*i > at)
                --*i;
    }
    index_.insert(folded, sections_.size());
    sections_.push_back({section, {}, {}, true, lines});
}

QByteArray TVtIniBuilder::Bytes() const
{
    QString text;
    // A section has either lines or entries, not both, because WriteString puts its writes to a
    // replaced section into the lines. The order of the two inner loops therefore does not matter.
    for (const Section& s : sections_) {
        text += os::ProfileDocument::SectionLine(s.name) + QStringLiteral("\r\n");
        for (const QString& line : s.lines)
            text += os::ProfileDocument::OneLine(line) + QStringLiteral("\r\n");
        for (const auto& [key, value] : s.entries)
            text += os::ProfileDocument::EntryLine(key, value) + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

void TVtIniBuilder::ApplyTo(os::ProfileDocument& doc) const
{
    for (const Section& s : sections_) {
        if (s.replaced) {
            ReplaceSectionIn(doc, s.name, s.lines);
            continue;
        }
        // The values went through StoredValue when they were recorded; passing them through again
        // could add another pair of quotes.
        for (const auto& [key, value] : s.entries)
            doc.Set(s.name, key, value);
    }
}

bool TVtIniBuilder::SaveTo(const QString& path, QString* error) const
{
    // Nothing is read from an existing file, so keys that the builder does not hold are gone
    // afterwards; TVtIniFile::Write keeps them.
    return os::SaveFileAtomically(path, Bytes(), error);
}
