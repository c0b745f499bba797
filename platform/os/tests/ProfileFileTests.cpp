/*
 * Checks that an INI-style settings file gives back the sections, keys and values put into it,
 * whatever characters they hold. Changes go through ProfileFile::Modify, which hands a
 * ProfileDocument to a callback, and are then checked twice: as raw bytes in the file and as
 * entries read by a new ProfileFile. Between them the tests fix when a text is stored as it
 * stands, when it is stored escaped, and which files must be left alone.
 */
#include "platform/os/ProfileFile.h"
#include "testdata/support/ChildProcess.h"
#include "testdata/support/LineTexts.h"
#include "testdata/support/TestSupport.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tuple>
#include <vector>

using testsupport::TempTree;

namespace {

using Entry = std::tuple<QString, QString, QString>;

// Every entry of the file as a fresh reader sees it.
std::vector<Entry> EntriesOf(const QString& path)
{
    // Entries are kept in the order of the visit, and callers compare that order too. ValueText
    // turns the stored form of a value into its text, so escaped values arrive here decoded.
    std::vector<Entry> entries;
    os::ProfileFile(path).Read().Visit([&](int, const QString& section, const QString& key, QStringView value) {
        entries.emplace_back(section, key, os::ProfileDocument::ValueText(value));
    });
    return entries;
}

bool Set(const QString& path, const QString& section, const QString& key, const QString& value)
{
    return os::ProfileFile(path).Modify([&](os::ProfileDocument& doc) {
        doc.Set(section, key, value);
        return true;
    });
}

} // namespace

TEST(ProfileFile, ATextThatWouldBreakItsLineReadsBackAndTouchesNoOtherEntry)
{
    for (const auto& [name, text] : testsupport::BreakingTexts()) {
        SCOPED_TRACE(name);
        TempTree tree;
        const QString path = tree.write("Sheetsmith.ini", testsupport::kSettingsAround);
        ASSERT_TRUE(Set(path, "Setup", "LastFindRasterFolder", text));
        // A line break written raw inside the value would raise this count. The later change adds
        // exactly two lines, a section header and one entry, which makes 8.
        EXPECT_EQ(tree.read("Sheetsmith.ini").count("\r\n"), 6) << "one line for the value";
        EXPECT_EQ(EntriesOf(path), (std::vector<Entry>{{"Updates", "UpdateServer", "https://updates.example/sheetsmith"},
                                                       {"options", "ExternalEditPath", "/usr/bin/gimp"},
                                                       {"Setup", "LastFindRasterFolder", text}}));

        // The same text as the name of a section and of a key.
        ASSERT_TRUE(Set(path, text, text, "v"));
        EXPECT_EQ(tree.read("Sheetsmith.ini").count("\r\n"), 8);
        const os::ProfileDocument doc = os::ProfileFile(path).Read();
        // Names lose the blanks around them when read while values keep theirs, so the text is
        // trimmed here but compared whole as the value of LastFindRasterFolder.
        EXPECT_EQ(doc.Sections(), (QStringList{"Updates", "options", "Setup", text.trimmed()}));
        EXPECT_EQ(doc.Value(text.trimmed(), text.trimmed()), QString("v"));
        EXPECT_EQ(doc.Value("Setup", "LastFindRasterFolder"), text);
        EXPECT_EQ(doc.Value("Updates", "UpdateServer"), QString("https://updates.example/sheetsmith"));
    }
}

TEST(ProfileFile, NamesThatWouldBeReadAsOthersKeepTheirEntry)
{
    TempTree tree;
    const QString path = tree.write("a.ini", testsupport::kSettingsAround);
    // A key holding "=" or opening with "[" or ";", a section name holding "]".
    ASSERT_TRUE(Set(path, "Messages", "a=b", "1"));
    // Written raw, "[Updates]=2" would read as a section header and pull the entries after it into
    // Updates. Likewise "a=b=1" would read as key "a" with value "b=1", and ";x=3" as a comment.
    // The section name further down would close its own header early and open a section "x".
    ASSERT_TRUE(Set(path, "Messages", "[Updates]", "2"));
    ASSERT_TRUE(Set(path, "Messages", ";x", "3"));
    ASSERT_TRUE(Set(path, "Updates]\r\n[x", "k", "4"));
    const os::ProfileDocument doc = os::ProfileFile(path).Read();
    EXPECT_EQ(doc.Sections(), (QStringList{"Updates", "options", "Setup", "Messages", "Updates]\r\n[x"}));
    EXPECT_EQ(doc.Entries("Messages"), (std::vector<std::pair<QString, QString>>{{"a=b", "1"}, {"[Updates]", "2"}, {";x", "3"}}));
    EXPECT_EQ(doc.Value("Updates]\r\n[x", "k"), QString("4"));
    EXPECT_EQ(doc.Entries("Updates"), (std::vector<std::pair<QString, QString>>{{"UpdateServer", "https://updates.example/sheetsmith"}}));
}

TEST(ProfileFile, APlainTextIsWrittenByteForByteAndReadsAsItStands)
{
    for (const auto& [name, text] : testsupport::PlainTexts()) {
        SCOPED_TRACE(name);
        TempTree tree;
        ASSERT_TRUE(Set(tree.file("a.ini"), "S", "k", text));
        EXPECT_EQ(tree.read("a.ini"), "[S]\r\nk=" + text.toUtf8() + "\r\n");
        EXPECT_EQ(os::ProfileFile(tree.file("a.ini")).Read().Value("S", "k"), text);
        // A name too, where it can be one.
        if (!text.isEmpty() && !text.contains('=') && !text.contains(']')) {
            // The texts left out cannot stand raw as names: an empty one names nothing, "=" would
            // end the key and "]" the header. A second file keeps the expected bytes down to one
            // section.
            ASSERT_TRUE(Set(tree.file("b.ini"), text, text, "v"));
            EXPECT_EQ(tree.read("b.ini"), "[" + text.toUtf8() + "]\r\n" + text.toUtf8() + "=v\r\n");
        }
    }
}

TEST(ProfileFile, AStoredTextIsTakenForTheEscapedFormOnlyWhenItIsExactlyThat)
{
    TempTree tree;
    const QString path = tree.write("a.ini", "[S]\r\n"
                                             "Escaped=\\\"x\\n[Updates]\\u0001\"\r\n"
                                             "Nested=\\\"\\\\\\\"a\\\\nb\\\"\"\r\n"
                                             "NothingEscaped=\\\"abc\"\r\n"
                                             "UnknownEscape=\\\"a\\qb\"\r\n"
                                             "ShortCode=\\\"a\\u12\"\r\n"
                                             "Unclosed=\\\"a\\n\r\n"
                                             "Quoted=\"\\\"a\\nb\"\r\n"
                                             "\\\"k\\u003d1\\t\"=key\r\n"
                                             "[\\\"T\\u005d\\n\"]\r\n"
                                             "x=section\r\n");
    const os::ProfileDocument doc = os::ProfileFile(path).Read();
    const struct {
        const char* key;
        QString value;
    } rows[] = {
        {"Escaped", "x\n[Updates]\x01"},
        {"Nested", "\\\"a\\nb\""}, // the escaped form of a plain text of that shape
        {"NothingEscaped", "\\\"abc\""},
        {"UnknownEscape", "\\\"a\\qb\""},
        {"ShortCode", "\\\"a\\u12\""},
        {"Unclosed", "\\\"a\\n"},
        {"Quoted", "\"\\\"a\\nb\""},
        {"k=1", "key"}, // names, escaped or not, lose the blanks around them
    };
    for (const auto& r : rows)
        EXPECT_EQ(doc.Value("S", r.key), r.value) << r.key;
    EXPECT_EQ(doc.Sections(), (QStringList{"S", "T]"}));
    EXPECT_EQ(doc.Value("T]", "x"), QString("section"));
}

// A file that cannot be read whole reads as empty and is never written over, which would keep only the
// one entry written and lose the others.
TEST(ProfileFile, AFileThatCannotBeReadWholeIsNeverWrittenOver)
{
    struct Case {
        const char* name;
        std::function<bool(const QString&)> make;
    };
    // The first size is 64 * 1048576 + 1 = 67108865 bytes, one byte over 64 MiB. The file is
    // sparse, so it need not take that room on the disk.
    const std::vector<Case> cases{
        {"larger than any store", [](const QString& path) { return testsupport::MakeSparseFile(QFile::encodeName(path).constData(), (qint64(64) << 20) + 1); }},
        {"a named pipe", [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        const QString path = tree.file("Sheetsmith.ini");
        ASSERT_TRUE(c.make(path));
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);

        // An ordinary blocking open of a pipe without a writer would wait for one, so getting past
        // this line also shows that the reader does not hang on it.
        EXPECT_TRUE(EntriesOf(path).empty());
        QString error;
        EXPECT_FALSE(os::ProfileFile(path).Modify([](os::ProfileDocument& doc) {
            doc.Set("Setup", "LastFindRasterFolder", "/scans");
            return true;
        }, &error));
        EXPECT_FALSE(error.isEmpty());

        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
        // Saving through a new file renamed over the old one would change the inode, and writing
        // in place would change the size. The mode includes the file type, so a pipe turned into a
        // regular file is noticed as well.
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
}
