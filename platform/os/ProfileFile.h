// Files of sections and keys in the Windows private-profile layout: "[section]" lines and
// "key=value" lines. Section and key names compare without case; blanks around names and values
// are dropped. The settings file, language files and the registry store are kept in this form.
// Names and values that a line cannot keep as they are (a line break, another control character)
// are stored in the escaped form of LineText.h and read back as they were written.
#pragma once

#include "platform/os/FileIdentity.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace os {

// The parsed lines of one file; lines that are neither sections nor entries (comments, blank
// lines, text before the first section) are kept as they were.
class ProfileDocument {
public:
    static ProfileDocument Parse(const QString& text);
    // The lines with CR LF after each.
    QString Serialize() const;

    // The line of an entry, and the header line of a section, with the names and the value each in the
    // form its line stores it.
    static QString EntryLine(const QString& key, const QString& value);
    static QString SectionLine(const QString& section);
    // A line given as it is ("key=value", usually), kept to one line: its value, and a key or a line
    // without one that would break the line, in the form their line stores them.
    static QString OneLine(const QString& line);
    // The text that a stored value stands for, blanks around it dropped.
    static QString ValueText(QStringView stored);

    // The value of the first such key in the first such section, blanks around it dropped.
    std::optional<QString> Value(const QString& section, const QString& key) const;
    bool HasSection(const QString& section) const;
    QStringList Sections() const;
    // Keys and values of the first such section, in file order (a repeated key once, first wins).
    std::vector<std::pair<QString, QString>> Entries(const QString& section) const;
    // Every entry inside a section, in file order, in one pass: the number of its section's header
    // line (a repeated section has another), the section's name, the key and the value (a view into the
    // document's line, valid while the document holds it).
    void Visit(const std::function<void(int header, const QString& section, const QString& key, QStringView value)>&
                   entry) const;

    // Replaces the key's line (keeping the key's spelling in the file), or adds it after the last
    // entry of the section, or adds the section at the end.
    void Set(const QString& section, const QString& key, const QString& value);
    // Adds an empty section at the end when there is none of that name.
    void AddSection(const QString& section);
    // True when something was removed. Removes every line of the key in the section.
    bool Remove(const QString& section, const QString& key);
    // Removes every section of that name with all its lines.
    bool RemoveSection(const QString& section);

private:
    enum class Kind { Other, Section, Entry };
    struct Line {
        QString text;
        Kind kind = Kind::Other;
        QString name; // section name or key, trimmed, as it was written
        int section = -1; // index of the section header this entry belongs to
    };
    static Line ParseLine(const QString& text);
    void Renumber();
    int FindSection(const QString& section) const;
    // [first entry line, end) of the section body that starts after header index h.
    int SectionEnd(int header) const;

    std::vector<Line> lines_;
};

// One profile file on disk. Reads always see the file as it is now (a cache is used only while the
// file's identity, size and times are unchanged); every change is written at once through a
// temporary file beside it and a rename, under a lock that serialises writers across threads and
// processes. Only this user's processes can hold that lock (PrivateLockFile), and a writer waits for
// it at most kSaveLockWaitMs. Thread safe.
class ProfileFile {
public:
    static constexpr int64_t kSaveLockWaitMs = 5000;

    explicit ProfileFile(QString path);
    const QString& Path() const { return path_; }

    // The document as the file holds it now (empty when the file is missing or unreadable).
    ProfileDocument Read() const;

    // Reads the current file, lets edit change it (edit answers whether it changed anything) and
    // writes the result. A missing file is created; its folder is not. Answers false with the
    // reason when the file could not be written; the file then stays as it was.
    bool Modify(const std::function<bool(ProfileDocument&)>& edit, QString* error = nullptr);

    // Whether the last change of the file in this process failed because another process held its
    // lock for longer than kSaveLockWaitMs.
    static bool LastChangeLockedOut(const QString& path);

private:
    FileIdentity Stat() const;
    // The document of the file as it stands; readable is false when the file exists but could not be
    // read whole (over kMaxProfileBytes, not a regular file, a read error), the document then empty.
    ProfileDocument Load(FileIdentity& signature, bool& readable) const;

    QString path_;
    mutable std::mutex mutex_;
    mutable std::optional<std::pair<FileIdentity, ProfileDocument>> cache_;
};

} // namespace os
