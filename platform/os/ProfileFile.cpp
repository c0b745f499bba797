/*
 * Parses section-and-key text into a flat list of lines, looks up and edits entries in that list,
 * and saves it back under a lock. Each line keeps its own text beside its parsed name, so lines
 * that no edit touches are written out with the text they had. A read compares the file's identity
 * with the cached one and loads only on a difference. A change takes the object's mutex, then the
 * lock file, loads afresh, edits, saves and refills the cache. The set of locked-out paths is
 * shared by the whole process and has its own mutex.
 */
#include "platform/os/ProfileFile.h"

#include "platform/os/DebugLog.h"
#include "platform/os/FileLock.h"
#include "platform/os/LineText.h"
#include "platform/os/SafeSave.h"
#include "platform/os/TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <unistd.h>

namespace os {

namespace {

// Compares by Unicode case folding, without the user's locale, so a file gives the same matches
// under every language setting.
bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The paths whose last change found their lock held (ProfileFile::LastChangeLockedOut).
struct LockedOut {
    // LastChangeLockedOut takes this mutex from outside the struct; Note must not be called while
    // it is held, since std::mutex is not recursive.
    std::mutex mutex;
    QSet<QString> paths;

    // Modify calls this at each attempt, so one that gets the lock, or fails for another reason,
    // clears an earlier mark.
    void Note(const QString& path, bool locked)
    {
        std::lock_guard lock(mutex);
        if (locked)
            paths.insert(path);
        else
            paths.remove(path);
    }
};

LockedOut& LockedOutPaths()
{
    // A function-local static is built at first use and, by the language, by one thread only, so
    // the order of static initialisers does not matter.
    static LockedOut lockedOut;
    return lockedOut;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ProfileDocument

ProfileDocument::Line ProfileDocument::ParseLine(const QString& text)
{
    Line line;
    line.text = text;
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char('['))) {
        // The first "]" ends the name and the rest of the line is ignored: "[a] x" names "a". A
        // header without "]" still opens a section, so "[abc" names "abc".
        const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
        line.kind = Kind::Section;
        line.name = FromLineText((close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1)).trimmed(), LineField::Section)
                        .trimmed();
        return line;
    }
    // Tested before the "=" search, so a commented-out entry such as ";a=1" stays Other and no
    // look-up finds it.
    if (trimmed.startsWith(QLatin1Char(';')))
        return line;
    // The first "=" ends the key: "a=b=c" is key "a" with value "b=c". Value, Entries and Visit
    // cut the text at the same place.
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq < 0)
        return line;
    line.name = FromLineText(QStringView(text).left(eq).trimmed(), LineField::Key).trimmed();
    // A line such as "=x" has no key; it stays Other, is kept in the file and is not found by
    // look-ups.
    if (!line.name.isEmpty())
        line.kind = Kind::Entry;
    return line;
}

QString ProfileDocument::EntryLine(const QString& key, const QString& value)
{
    return ToLineText(key.trimmed(), LineField::Key) + QLatin1Char('=') + ToLineText(value, LineField::Value);
}

QString ProfileDocument::SectionLine(const QString& section)
{
    return QLatin1Char('[') + ToLineText(section.trimmed(), LineField::Section) + QLatin1Char(']');
}

QString ProfileDocument::OneLine(const QString& line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    const QStringView key = QStringView(line).left(eq < 0 ? 0 : eq);
    // Without "=" the key view is empty as well, so "text" and "=x" both end here and change only
    // if they would break the line.
    if (key.trimmed().isEmpty())
        return BreaksLine(line) ? ToLineText(line, LineField::Value) : line;
    return (BreaksLine(key) ? ToLineText(key.trimmed(), LineField::Key) : key.toString()) + QLatin1Char('=') +
           ToLineText(QStringView(line).mid(eq + 1), LineField::Value);
}

// Trimming comes before decoding, so only blanks that stand plainly in the line are dropped; a
// blank that decoding brings out stays.
QString ProfileDocument::ValueText(QStringView stored)
{
    return FromLineText(stored.trimmed(), LineField::Value);
}

ProfileDocument ProfileDocument::Parse(const QString& text)
{
    ProfileDocument doc;
    const QStringList lines = SplitLines(text);
    doc.lines_.reserve(size_t(lines.size()));
    for (const QString& l : lines)
        doc.lines_.push_back(ParseLine(l));
    doc.Renumber();
    return doc;
}

QString ProfileDocument::Serialize() const
{
    QString out;
    for (const Line& l : lines_) {
        out += l.text;
        out += QStringLiteral("\r\n");
    }
    return out;
}

void ProfileDocument::Renumber()
{
    int current = -1;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Kind::Section)
            current = static_cast<int>(i);
        lines_[i].section = current;
    }
}

// Gives the index of the first matching header, or -1. A repeated section further down is
// therefore not seen by Value, Entries, Set or Remove.
int ProfileDocument::FindSection(const QString& section) const
{
    const QString name = section.trimmed();
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Kind::Section && SameName(lines_[i].name, name))
            return static_cast<int>(i);
    return -1;
}

// Goes by the kind of the lines and not by their section numbers, so it is right even before
// Renumber has run.
int ProfileDocument::SectionEnd(int header) const
{
    int i = header + 1;
    while (i < static_cast<int>(lines_.size()) && lines_[i].kind != Kind::Section)
        ++i;
    return i;
}

// No value means that the section or key is missing; an entry "a=" gives an empty string instead.
std::optional<QString> ProfileDocument::Value(const QString& section, const QString& key) const
{
    const int h = FindSection(section);
    if (h < 0)
        return std::nullopt;
    const int end = SectionEnd(h);
    const QString name = key.trimmed();
    for (int i = h + 1; i < end; ++i) {
        const Line& l = lines_[i];
        // ParseLine makes an Entry only of a line with "=", so indexOf finds one. In "Size = 10"
        // it is at 5, mid(6) is " 10" and the value is "10".
        if (l.kind == Kind::Entry && SameName(l.name, name))
            return ValueText(QStringView(l.text).mid(l.text.indexOf(QLatin1Char('=')) + 1));
    }
    return std::nullopt;
}

bool ProfileDocument::HasSection(const QString& section) const
{
    return FindSection(section) >= 0;
}

QStringList ProfileDocument::Sections() const
{
    QStringList names;
    for (const Line& l : lines_)
        if (l.kind == Kind::Section
            && std::none_of(names.begin(), names.end(), [&](const QString& n) { return SameName(n, l.name); }))
            names << l.name;
    return names;
}

std::vector<std::pair<QString, QString>> ProfileDocument::Entries(const QString& section) const
{
    std::vector<std::pair<QString, QString>> entries;
    const int h = FindSection(section);
    if (h < 0)
        return entries;
    const int end = SectionEnd(h);
    for (int i = h + 1; i < end; ++i) {
        const Line& l = lines_[i];
        if (l.kind != Kind::Entry)
            continue;
        // Each key is compared with all those kept so far, so the cost grows with the square of
        // the number of keys.
        if (std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return SameName(e.first, l.name); }))
            continue;
        entries.emplace_back(l.name, ValueText(QStringView(l.text).mid(l.text.indexOf(QLatin1Char('=')) + 1)));
    }
    return entries;
}

// The value is passed trimmed but still in its stored form, since a view cannot hold decoded text;
// ValueText gives its meaning. Entry must not change this document, because that could move the
// lines under the loop.
void ProfileDocument::Visit(
    const std::function<void(int header, const QString& section, const QString& key, QStringView value)>& entry) const
{
    for (const Line& l : lines_)
        if (l.kind == Kind::Entry && l.section >= 0)
            entry(l.section, lines_[size_t(l.section)].name, l.name,
                  QStringView(l.text).mid(l.text.indexOf(QLatin1Char('=')) + 1).trimmed());
}

void ProfileDocument::Set(const QString& section, const QString& key, const QString& value)
{
    const QString k = key.trimmed();
    const int h = FindSection(section);
    if (h < 0) {
        // The new header becomes the last line, so the entry appended next belongs to it.
        AddSection(section);
        lines_.push_back(ParseLine(EntryLine(k, value)));
        Renumber();
        return;
    }
    const int end = SectionEnd(h);
    // Ends up just past the last entry, ahead of trailing blanks and comments. With the header at
    // 4, entries at 5 and 6 and a blank line at 7, the new line goes in at 7. Without entries it
    // goes right below the header.
    int insertAt = h + 1;
    for (int i = h + 1; i < end; ++i) {
        Line& l = lines_[i];
        if (l.kind != Kind::Entry)
            continue;
        if (SameName(l.name, k)) {
            // ParseLine returns a line with section -1, so Renumber is needed although no line has
            // moved.
            l = ParseLine(EntryLine(l.name, value));
            Renumber();
            return;
        }
        insertAt = i + 1;
    }
    lines_.insert(lines_.begin() + insertAt, ParseLine(EntryLine(k, value)));
    Renumber();
}

void ProfileDocument::AddSection(const QString& section)
{
    if (FindSection(section) >= 0)
        return;
    lines_.push_back(ParseLine(SectionLine(section)));
    Renumber();
}

bool ProfileDocument::Remove(const QString& section, const QString& key)
{
    const int h = FindSection(section);
    if (h < 0)
        return false;
    const int end = SectionEnd(h);
    const auto first = lines_.begin() + h + 1;
    const auto last = lines_.begin() + end;
    // Kept lines move forward in their order and the leftovers from kept to last are erased. When
    // kept equals last, nothing matched.
    const auto kept = std::remove_if(first, last, [&](const Line& l) {
        return l.kind == Kind::Entry && SameName(l.name, key.trimmed());
    });
    if (kept == last)
        return false;
    lines_.erase(kept, last);
    Renumber();
    return true;
}

bool ProfileDocument::RemoveSection(const QString& section)
{
    bool removed = false;
    // The header is searched again after each erasure because the indices have shifted. Renumber
    // can wait for the end, as neither search uses the section numbers.
    for (int h = FindSection(section); h >= 0; h = FindSection(section)) {
        lines_.erase(lines_.begin() + h, lines_.begin() + SectionEnd(h));
        removed = true;
    }
    if (removed)
        Renumber();
    return removed;
}

// ---------------------------------------------------------------------------------------------
// ProfileFile

ProfileFile::ProfileFile(QString path) : path_(std::move(path)) {}

FileIdentity ProfileFile::Stat() const
{
    return IdentityOfPath(path_);
}

namespace {

// Room for the largest stores the program keeps in this form (settings with many form states, language
// files, control-point tables of 100 000 rows); a larger file is refused before it is read.
constexpr qint64 kMaxProfileBytes = qint64(64) << 20;

} // namespace

ProfileDocument ProfileFile::Load(FileIdentity& signature, bool& readable) const
{
    readable = true;
    // The identity is taken before the text. If the file changes in between, the text is cached
    // under the older identity and the next Read loads again, where the other order could keep old
    // text under the new identity.
    signature = Stat();
    // An unknown identity counts as a missing file: readable stays true, which lets Modify go on
    // and create it.
    if (!signature.known)
        return {};
    QString text;
    const FileRead read = ReadTextFile(path_, kMaxProfileBytes, text);
    if (read != FileRead::Read) {
        readable = false;
        DebugLog(QStringLiteral("%1 not read: %2").arg(path_, read == FileRead::TooLarge ? QStringLiteral("larger than its bound") : QStringLiteral("unreadable")));
        return {};
    }
    return ProfileDocument::Parse(text);
}

ProfileDocument ProfileFile::Read() const
{
    std::lock_guard lock(mutex_);
    const FileIdentity now = Stat();
    if (cache_ && now.known && cache_->first == now)
        return cache_->second;
    FileIdentity loaded;
    bool readable = true;
    ProfileDocument doc = Load(loaded, readable);
    // Only a whole read is cached, so a failed one is tried again at the next call.
    if (loaded.known && readable)
        cache_.emplace(loaded, doc);
    else
        cache_.reset();
    return doc;
}

bool ProfileFile::Modify(const std::function<bool(ProfileDocument&)>& edit, QString* error)
{
    // Held until the save is done, so a Read of this object waits too. The edit must not call Read
    // or Modify on the same object, or it would deadlock.
    std::lock_guard lock(mutex_);
    // Writers of the same file, in this process or another, take turns on its private lock.
    FileLock writers;
    bool lockedOut = false;
    QString lockError;
    try {
        lockedOut = !writers.Lock(PrivateLockFile(path_), FileLock::Kind::Exclusive, kSaveLockWaitMs);
        if (lockedOut)
            lockError = QStringLiteral("another process has held its lock for more than %1 s").arg(kSaveLockWaitMs / 1000);
    } catch (const std::exception& e) {
        lockError = QString::fromStdString(e.what());
    }
    LockedOutPaths().Note(path_, lockedOut);
    if (!writers.IsHeld()) {
        if (error)
            *error = lockError;
        return false;
    }

    // Loaded from disk and not taken from the cache, so that changes other processes made before
    // the lock was gained are kept.
    FileIdentity loaded;
    bool readable = true;
    ProfileDocument doc = Load(loaded, readable);
    // A file that could not be read is never written over: its other entries would be lost.
    if (!readable) {
        if (error)
            *error = QStringLiteral("the file could not be read");
        return false;
    }
    // Nothing to change counts as success: the file is not written, nor created if it was missing.
    if (!edit(doc))
        return true;

    // A settings file that is a symbolic link stays one: the file it points to is replaced.
    const QFileInfo info(path_);
    // canonicalFilePath is empty for a link whose target does not exist, hence the test of exists;
    // path_ is used then.
    const QString target = info.isSymLink() && info.exists() ? info.canonicalFilePath() : path_;
    // Dropped before the save, so that a failed save leaves no document in the cache.
    cache_.reset();
    // A file its owner made read-only stays as it is, although the rename could replace it.
    if (loaded.known && ::access(QFile::encodeName(target).constData(), W_OK) != 0) {
        if (error)
            *error = QStringLiteral("the file is read-only");
        return false;
    }
    if (!SaveFileAtomically(target, doc.Serialize().toUtf8(), error))
        return false;
    // The rename puts a new file in place, so its identity must be taken after the save. The next
    // Read can then use this document without parsing.
    const FileIdentity saved = Stat();
    if (saved.known)
        cache_.emplace(saved, std::move(doc));
    return true;
}

// Paths are compared as plain strings: ask with the same spelling the ProfileFile was made with. A
// path that was never changed answers false.
bool ProfileFile::LastChangeLockedOut(const QString& path)
{
    LockedOut& lockedOut = LockedOutPaths();
    std::lock_guard lock(lockedOut.mutex);
    return lockedOut.paths.contains(path);
}

} // namespace os
