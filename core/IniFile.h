// The ini-file object of the system: settings file, language files, control-point files and form
// state. Windows private-profile rules over os::ProfileFile: names compare without case, blanks
// around a value are dropped and one pair of surrounding double quotes is stripped, a value read is
// at most 2047 characters, and every write reaches the disk at once. A value or name that would break
// its line (a line break, another control character) is stored escaped and reads back as it was
// written, quotes and blanks included (platform/os/LineText.h). Thread safe.
#pragma once

#include "platform/os/ProfileFile.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <utility>
#include <vector>

// Raised when a write is refused: "Unable to write to <path>".
class EIniFileException : public std::runtime_error {
public:
    explicit EIniFileException(const QString& message);
    QString Message() const { return QString::fromStdString(what()); }
};

// A whole ini file built in memory and saved once, atomically: for writers of many keys, which would
// otherwise read and write the file once a key. Its bytes are those that the same writes through
// TVtIniFile give a file that did not exist (a repeated key keeps its place and first spelling).
// Applied to an existing file (TVtIniFile::Write), the writes change it as they would one by one.
class TVtIniBuilder {
public:
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);
    // As TVtIniFile::ReplaceSectionText: the section anew at the end, with these lines as they are.
    void ReplaceSectionText(const QString& section, const QStringList& lines);
    bool IsEmpty() const { return sections_.empty(); }
    QByteArray Bytes() const;
    // Replaces the file; false with the reason when it could not be written (the old file stays).
    bool SaveTo(const QString& path, QString* error = nullptr) const;
    // Makes the writes in a document, in the order of the sections' first writes.
    void ApplyTo(os::ProfileDocument& doc) const;

private:
    struct Section {
        QString name;
        std::vector<std::pair<QString, QString>> entries;
        QHash<QString, size_t> keys; // case-folded key -> index in entries
        bool replaced = false;       // the section's text is `lines`, taken as they are
        QStringList lines;
    };
    Section& SectionNamed(const QString& name);
    std::vector<Section> sections_;
    QHash<QString, size_t> index_; // case-folded name -> index in sections_
};

class TVtIniSnapshot;

class TVtIniFile {
public:
    static constexpr int MaxValueLength = 2047;

    explicit TVtIniFile(const QString& fileName);
    QString FileName() const { return file_.Path(); }

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Integers: decimal, or hexadecimal after "$" or "0x"; anything else gives the default.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    // Any non-zero integer is true; a text that is no integer gives the default.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    // Strict: "," counts as ".", and the whole value must be one number ("1,5 m" gives the default).
    double ReadFloat(const QString& section, const QString& key, double defaultValue) const;

    // Each write raises EIniFileException when the file cannot be written.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);
    // Up to 15 significant digits, "." as the decimal point.
    void WriteFloat(const QString& section, const QString& key, double value);
    // Every write of the builder in one step.
    void Write(const TVtIniBuilder& writes);
    // Writes only when the key is not there yet, in one step; answers whether it wrote.
    bool WriteStringIfAbsent(const QString& section, const QString& key, const QString& value);

    // The file as it is now, read once, for readers of many keys.
    TVtIniSnapshot Snapshot() const;

    QStringList ReadSections() const;
    // Keys of the section in file order.
    QStringList ReadSection(const QString& section) const;
    // "key=value" texts of the section in file order, values read as ReadString reads them.
    QStringList ReadSectionValues(const QString& section) const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    void DeleteKey(const QString& section, const QString& key);
    void EraseSection(const QString& section);
    // Erases every section of that name and appends it anew at the end of the file with these lines,
    // taken as they are ("key=value"; a value that would break its line is escaped), in one write.
    void ReplaceSectionText(const QString& section, const QStringList& lines);

private:
    void Modify(const std::function<bool(os::ProfileDocument&)>& edit);

    mutable os::ProfileFile file_;
};

// An ini file read once and indexed by section and key: a reader of many keys (a control-point file
// of a hundred thousand sections) reads the file once, where each TVtIniFile read reads it anew. It
// answers as TVtIniFile would have at the moment it was taken.
class TVtIniSnapshot {
public:
    explicit TVtIniSnapshot(os::ProfileDocument doc);
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;

private:
    os::ProfileDocument doc_;
    // The keys and stored values of the first section of each name, a repeated key once (the first):
    // views into the lines of doc_.
    std::vector<std::vector<std::pair<QStringView, QStringView>>> sections_;
    QHash<QString, size_t> index_; // case-folded section name -> its place in sections_
};
