/*
 * Exercises reading and writing of ini files through TVtIniFile, its snapshot and TVtIniBuilder,
 * on real files in temporary folders. Reads are compared with expected values, and writes mostly
 * with the exact bytes left on disk, so line ends, order and untouched lines count too. For the
 * builder, the reference is a second file that receives the same writes one at a time through
 * TVtIniFile. Some tests change or depend on process-wide state, namely the locale, the debug log
 * target and the effective user, and restore what they change.
 */
#include "core/IniFile.h"
#include "core/vtDebug.h"
#include "platform/os/TextCodec.h"
#include "testdata/support/LineTexts.h"
#include "testdata/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <thread>
#include <vector>

using testsupport::TempTree;

namespace {

// Shared by the reading test and by the writing test, which spells out the whole resulting file,
// so a change here has to be repeated there. It deliberately repeats a key and a section in
// different case, and holds an entry before the first section and a line without an equals sign.
const char* kFixture =
    "; settings\r\n"
    "Orphan=before any section\r\n"
    "[Options]\r\n"
    "Scale = 500 \r\n"
    "Quoted=\" padded \"\r\n"
    "Inner=a \"b\" c\r\n"
    "OnlyOpening=\"abc\r\n"
    "scale=second copy is never seen\r\n"
    "NoEquals\r\n"
    "[setup]\r\n"
    "Lang=pl\r\n"
    "[Setup]\r\n"
    "Lang=en\r\n";

} // namespace

TEST(IniFile, ReadsByPrivateProfileRules)
{
    TempTree tree;
    const TVtIniFile ini(tree.write("a.ini", kFixture));
    struct Row {
        const char* section;
        const char* key;
        const char* expected;
    } rows[] = {
        {"options", "SCALE", "500"},       // names without case, blanks around the value dropped
        {"Options", "Quoted", " padded "}, // one pair of quotes stripped, what they enclose kept
        {"Options", "Inner", "a \"b\" c"},
        {"Options", "OnlyOpening", "\"abc"},
        {"SETUP", "lang", "pl"},           // the first of two sections of one name
        {"Options", "NoEquals", "dflt"},
        {"Missing", "Scale", "dflt"},
        {"", "Orphan", "dflt"},            // no entry outside a section
        {"Options", "Orphan", "dflt"},
    };
    // A snapshot of the file answers every read alike.
    const TVtIniSnapshot snapshot = ini.Snapshot();
    for (const Row& r : rows) {
        EXPECT_EQ(ini.ReadString(r.section, r.key, "dflt"), QString(r.expected)) << r.section << "/" << r.key;
        EXPECT_EQ(snapshot.ReadString(r.section, r.key, "dflt"), QString(r.expected)) << "snapshot " << r.section << "/" << r.key;
    }
    // The second scale and the line without an equals sign are both left out, so a listed key is
    // one that ReadString can find.
    EXPECT_EQ(ini.ReadSection("OPTIONS"), (QStringList{"Scale", "Quoted", "Inner", "OnlyOpening"}));
    // Values come with their quotes already stripped, behind the key as the file spells it.
    EXPECT_EQ(ini.ReadSectionValues("options").at(1), QString("Quoted= padded "));
    EXPECT_TRUE(ini.ValueExists("options", "quoted"));
    EXPECT_FALSE(ini.ValueExists("options", "NoEquals"));
    // Sections that differ only in case are listed once, under the spelling met first.
    EXPECT_EQ(ini.ReadSections(), (QStringList{"Options", "setup"}));
    // A file that does not exist reads as an empty one: the default comes back and nothing is
    // thrown.
    EXPECT_EQ(TVtIniFile(tree.file("missing.ini")).ReadString("a", "b", "dflt"), QString("dflt"));
}

TEST(IniFile, CutsLongValuesAndReadsWindows1250)
{
    TempTree tree;
    // In Windows-1250 the name starts with byte A3, which cannot begin a UTF-8 character, so the
    // reader has to recognise that the text is not UTF-8.
    const QString path = tree.write("a.ini", "[a]\r\nlong=" + QByteArray(3000, 'x') + "\r\nname="
                                                 + os::ToCp1250(QString::fromUtf8("Łódź")) + "\r\n");
    const TVtIniFile ini(path);
    // The 3000 characters are cut to 2047 without an error, and the snapshot below must cut at the
    // same place.
    EXPECT_EQ(ini.ReadString("a", "long", "").size(), 2047);
    EXPECT_EQ(ini.Snapshot().ReadString("a", "long", "").size(), 2047);
    EXPECT_EQ(ini.ReadString("a", "name", ""), QString::fromUtf8("Łódź"));
}

TEST(IniFile, WritesKeepTheRestOfTheFile)
{
    TempTree tree;
    const QString path = tree.write("a.ini", kFixture);
    // One object makes all five changes, each building on the file left by the one before. New
    // lands before NoEquals because that line is no entry, and the blanks around the equals sign
    // of Scale go when its line is rewritten. The second scale stays, as a write touches just the
    // first match.
    TVtIniFile ini(path);
    ini.WriteString("OPTIONS", "scale", "1000");       // replaced in place, spelling in the file kept
    ini.WriteString("options", "New", "x");             // after the section's last entry
    ini.WriteString("Updates", "LastCheck", "2024-01-02"); // a new section at the end
    ini.DeleteKey("options", "quoted");
    ini.EraseSection("SETUP"); // both sections of that name
    EXPECT_EQ(tree.read("a.ini"), QByteArray("; settings\r\n"
                                             "Orphan=before any section\r\n"
                                             "[Options]\r\n"
                                             "Scale=1000\r\n"
                                             "Inner=a \"b\" c\r\n"
                                             "OnlyOpening=\"abc\r\n"
                                             "scale=second copy is never seen\r\n"
                                             "New=x\r\n"
                                             "NoEquals\r\n"
                                             "[Updates]\r\n"
                                             "LastCheck=2024-01-02\r\n"));
}

TEST(IniFile, FirstWriteCreatesTheFile)
{
    TempTree tree;
    TVtIniFile ini(tree.file("new.ini"));
    ini.DeleteKey("a", "b"); // nothing to delete: no file appears
    EXPECT_FALSE(QFile::exists(tree.file("new.ini")));
    // The first real write creates the file, the section header and the entry together.
    ini.WriteInteger("a", "b", -7);
    EXPECT_EQ(tree.read("new.ini"), QByteArray("[a]\r\nb=-7\r\n"));
}

TEST(IniFile, SeesChangesMadeBehindItsBack)
{
    TempTree tree;
    const QString path = tree.write("a.ini", "[a]\r\nk=1\r\n");
    // This object stays alive while others change the file, so it may not answer from a copy it
    // read earlier.
    TVtIniFile ini(path);
    EXPECT_EQ(ini.ReadString("a", "k", ""), QString("1"));
    {
        // The inner block closes the file before the next read; until then the new line could
        // still sit in Qt's write buffer.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        // Ends in a bare line feed, unlike the rest of the file, and must still be read as an
        // entry of the last section.
        f.write("added=2\n"); // another writer appends plain text
    }
    EXPECT_EQ(ini.ReadString("a", "added", ""), QString("2"));
    TVtIniFile other(path);
    other.WriteString("a", "k", "3");
    EXPECT_EQ(ini.ReadString("a", "k", ""), QString("3"));
}

TEST(IniFile, RefusedWriteRaisesAndIsLogged)
{
    TempTree tree;
    tree.write("plainfile", "x");
    const QString path = tree.file("plainfile/a.ini"); // a folder that is a regular file: fails also as root
    // The log target is global. It is set before the failing write and reset afterwards, so that
    // later tests do not log into a folder that is gone.
    SetDebugLogTarget(true, tree.file("debug.log"));
    TVtIniFile ini(path);
    try {
        ini.WriteString("a", "b", "c");
        // ADD_FAILURE records the problem without leaving the test, so the log target is still
        // reset below.
        ADD_FAILURE() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + path);
    }
    SetDebugLogTarget(false, QString());
    EXPECT_TRUE(tree.read("debug.log").contains(("Unable to write to " + path).toUtf8()));
}

TEST(IniFile, ReadOnlyFileIsNotReplaced)
{
    // Permission bits do not stop root, so the write would succeed and the test would fail for no
    // fault of the code.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write a read-only file";
    TempTree tree;
    const QString path = tree.write("a.ini", "[a]\r\nk=1\r\n");
    // Only the file is made read-only, not its folder. Replacing it by renaming a new file over it
    // would still be possible, so the refusal has to come from respecting the file's own mode.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    TVtIniFile ini(path);
    EXPECT_THROW(ini.WriteString("a", "k", "2"), EIniFileException);
    EXPECT_EQ(tree.read("a.ini"), QByteArray("[a]\r\nk=1\r\n"));
}

TEST(IniFile, IntegersAndBooleans)
{
    TempTree tree;
    const TVtIniFile ini(tree.write("a.ini", "[n]\r\ndec=42\r\nneg=-5\r\nhex=$1F\r\nhex0x=0x10\r\nall=$FFFFFFFF\r\n"
                                             "big=2147483648\r\nword=yes\r\nunit=12 m\r\nzero=0\r\ntwo=2\r\n"));
    // Hexadecimal is taken with $ or 0x, and $FFFFFFFF fills all 32 bits and wraps to -1. Decimal
    // 2147483648 is one above the largest int and yields the default, as does a number followed by
    // other text. The default of 99 is a value no entry holds.
    struct Row {
        const char* key;
        int expected;
    } rows[] = {{"dec", 42}, {"neg", -5}, {"hex", 31}, {"hex0x", 16}, {"all", -1},
                {"big", 99}, {"word", 99}, {"unit", 99}, {"missing", 99}};
    for (const Row& r : rows)
        EXPECT_EQ(ini.ReadInteger("n", r.key, 99), r.expected) << r.key;
    // Any nonzero integer counts as true, not just 1.
    EXPECT_TRUE(ini.ReadBool("n", "two", false));
    EXPECT_FALSE(ini.ReadBool("n", "zero", true));
    // The same word is read with both defaults, which shows that the answer is the default and not
    // an interpretation of "yes".
    EXPECT_TRUE(ini.ReadBool("n", "word", true)); // no integer: the default
    EXPECT_FALSE(ini.ReadBool("n", "word", false));
}

// Comma and point both work as the decimal sign, but not together, so 1.234,5 is refused rather
// than read as a grouped number. Infinity, nan, hexadecimal and overflow such as 1e999 are refused
// too. A refusal shows as the default of -1, which no valid row equals.
TEST(IniFile, StrictFloatReader)
{
    struct Row {
        const char* stored;
        double expected;
    } rows[] = {
        {"1,5", 1.5}, {"1.5", 1.5}, {" 1.5", 1.5}, {"1,5e3", 1500}, {"-2,25", -2.25}, {"+3", 3},
        {"", -1}, {"abc", -1}, {"1,5 m", -1}, {"1.234,5", -1}, {"inf", -1}, {"nan", -1}, {"0x10", -1}, {"1e999", -1},
    };
    TempTree tree;
    TVtIniFile ini(tree.file("f.ini"));
    for (const Row& r : rows) {
        ini.WriteString("f", "v", QString("\"%1\"").arg(r.stored)); // quoted, so the leading blank stays
        EXPECT_EQ(ini.ReadFloat("f", "v", -1), r.expected) << '"' << r.stored << '"';
    }
}

TEST(IniFile, FloatsRoundTripUnderACommaLocale)
{
    // Under this locale the C library formats and parses numbers with a decimal comma, so code
    // relying on it would write 0,1.
    testsupport::LocaleGuard polish("pl_PL.UTF-8");
    TempTree tree;
    TVtIniFile ini(tree.file("f.ini"));
    for (double v : {0.1, -2.5, 1e-5, 123456.789012345, 6.02214076e23, 0.0}) {
        ini.WriteFloat("f", "v", v);
        EXPECT_FALSE(ini.ReadString("f", "v", "").contains(',')) << v;
        // Compared exactly, without a tolerance: the stored text must carry enough digits to
        // restore the same double.
        EXPECT_EQ(ini.ReadFloat("f", "v", -1), v);
    }
}

// A write reads the file, changes it and stores it again, so two unguarded writers could each drop
// the other's key. The four threads write 20 distinct keys each, and a lost update shows as fewer
// than 80.
TEST(IniFile, ConcurrentWritersLoseNothing)
{
    TempTree tree;
    const QString path = tree.file("shared.ini");
    TVtIniFile shared(path);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            TVtIniFile own(path); // separate objects on one file, as separate programs would have
            // Threads 0 and 2 share one object while 1 and 3 use their own, so both access within
            // an object and access between objects are contended.
            for (int i = 0; i < 20; ++i) {
                (t % 2 ? own : shared).WriteInteger("s", QString("k%1_%2").arg(t).arg(i), i);
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(shared.ReadSection("s").size(), 80);
}

TEST(IniFile, WriteIfAbsentNeverOverwrites)
{
    TempTree tree;
    TVtIniFile ini(tree.file("a.ini"));
    EXPECT_TRUE(ini.WriteStringIfAbsent("s", "1", "first"));
    // The section is matched without case, so S finds s. The result tells whether the value was
    // written.
    EXPECT_FALSE(ini.WriteStringIfAbsent("S", "1", "second"));
    EXPECT_EQ(ini.ReadString("s", "1", ""), QString("first"));
}

TEST(IniBuilder, GivesTheBytesOfTheSameWritesToANewFile)
{
    TempTree tree;
    struct Write {
        const char* section;
        const char* key;
        const char* value;
    };
    // The order matters: section 1 is written again after Other and 2 have begun, so late entries
    // must go back into an earlier section. Other returns in another case, 1/2 is replaced, and
    // one key and value carry blanks around them.
    const Write writes[] = {
        {"1", "1", "1"},       {"1", "2", "5600000.25"}, {"Other", "Name", "zażółć"},
        {"1", " 3 ", " x "},   {"other", "name", "again"}, {"1", "2", "replaced"},
        {"2", "Key", "1e20"},  {"1", "KEY", "late"},
    };
    TVtIniFile ini(tree.file("one-by-one.ini"));
    TVtIniBuilder builder;
    for (const Write& w : writes) {
        ini.WriteString(QString::fromUtf8(w.section), QString::fromUtf8(w.key), QString::fromUtf8(w.value));
        builder.WriteString(QString::fromUtf8(w.section), QString::fromUtf8(w.key), QString::fromUtf8(w.value));
    }
    // Checks the bytes in memory first; the saved file is compared separately, so a failure tells
    // building from saving.
    EXPECT_EQ(builder.Bytes(), tree.read("one-by-one.ini"));
    ASSERT_TRUE(builder.SaveTo(tree.file("at-once.ini")));
    EXPECT_EQ(tree.read("at-once.ini"), tree.read("one-by-one.ini"));
}

TEST(IniBuilder, AFailedSaveIsItsAnswerAndKeepsTheOldFile)
{
    TempTree tree;
    TVtIniBuilder builder;
    builder.WriteString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
    QString error;
    EXPECT_FALSE(builder.SaveTo(tree.file("missing/folder/x.ini"), &error));
    EXPECT_FALSE(error.isEmpty());

    const QString path = tree.write("old.ini", "[old]\r\n");
    ::chmod(QFile::encodeName(tree.path()).constData(), 0500);
    // With write permission removed from the folder, nothing can be created or renamed in it. The
    // mode is restored straight after the save, before any check, so that the temporary tree can
    // be deleted.
    const bool saved = builder.SaveTo(path);
    ::chmod(QFile::encodeName(tree.path()).constData(), 0700);
    // Root ignores the folder's mode and may save successfully, so failure is required only of
    // other users. The old content is checked whenever the save did fail.
    if (::geteuid() != 0) {
        EXPECT_FALSE(saved);
    }
    if (!saved) {
        EXPECT_EQ(tree.read("old.ini"), QByteArray("[old]\r\n"));
    }
}

TEST(IniBuilder, WrittenIntoAFileChangesItAsTheWritesOneByOne)
{
    // Each case: the file before, then writes ("section|key|value") and section replacements
    // ("section>line;line"), made one by one through TVtIniFile and at once through a builder.
    struct Case {
        const char* name;
        const char* before;
        std::vector<const char*> writes;
    };
    // The second case has no line end after its last entry, so the next section must not be joined
    // to that line. The third starts with two sections of one name, replaces them twice and then
    // writes into the result in another case. A null start means that neither file exists.
    const Case cases[] = {
        {"keys into present and new sections",
         "; settings\r\n[options]\r\nScale=500\r\n\r\n[TEdit]\r\nEdit1=old\r\n",
         {"TEdit|Edit1|new", "TCheckBox|CheckBox1|1", "TEdit|Edit2| padded ", "OPTIONS|scale|1000"}},
        {"a replaced section moves to the end, present or not",
         "[Memo1]\r\n0=\"stale\"\r\n1=\"stale\"\r\n[options]\r\nScale=500",
         {"TEdit|Edit1|x", "Memo1>0=\" a \";1=\"b\"", "Grid1>RowCount=2;ColCount=1;0_1= cell ", "TEdit|Edit2|y"}},
        {"replaced twice, and written after its replacement",
         "[Grid1]\r\nRowCount=9\r\n[Grid1]\r\nRowCount=8\r\n",
         {"Grid1>RowCount=1", "TComboBox|ComboBox1|2", "Grid1>RowCount=2;ColCount=3", "grid1|colcount|4",
          "Grid1|0_0|y", "TComboBox|ComboBox1|3"}},
        {"into a missing file", nullptr, {"Memo2>0=\"\"", "TSpinEdit|SpinEdit1|-7", "Memo2|1|\"z\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        const QString oneByOne = tree.file("one-by-one.ini"), atOnce = tree.file("at-once.ini");
        if (c.before) {
            tree.write("one-by-one.ini", c.before);
            tree.write("at-once.ini", c.before);
        }
        TVtIniFile ini(oneByOne);
        TVtIniBuilder builder;
        for (const char* w : c.writes) {
            const QString text = QString::fromUtf8(w);
            // A row is a replacement if it has a > past its first character and no | at all.
            // Memo1>0=" a ";1="b" gives section Memo1 and two lines, so replacement lines
            // themselves cannot contain a semicolon.
            if (const int gt = int(text.indexOf(QLatin1Char('>'))); gt > 0 && !text.contains(QLatin1Char('|'))) {
                const QStringList lines = text.mid(gt + 1).split(QLatin1Char(';'));
                ini.ReplaceSectionText(text.left(gt), lines);
                builder.ReplaceSectionText(text.left(gt), lines);
                continue;
            }
            const QStringList parts = text.split(QLatin1Char('|'));
            // Stops on a malformed row, since the calls below index three parts. Blanks inside the
            // parts are kept by the split.
            ASSERT_EQ(parts.size(), 3) << w;
            ini.WriteString(parts[0], parts[1], parts[2]);
            builder.WriteString(parts[0], parts[1], parts[2]);
        }
        // Applies everything the builder collected in a single write; the outcome must not differ
        // from the separate writes.
        TVtIniFile(atOnce).Write(builder);
        EXPECT_EQ(tree.read("at-once.ini"), tree.read("one-by-one.ini"));
        // With no earlier content to merge, the builder's own bytes must already be the complete
        // file.
        if (!c.before) {
            EXPECT_EQ(builder.Bytes(), tree.read("one-by-one.ini"));
        }
    }
}

TEST(IniFile, ATextThatWouldBreakItsLineReadsBackThroughEveryWriter)
{
    // Each writer stores the text under Setup/LastFindRasterFolder, or under Memo1/0 when it writes
    // whole lines ("key=value", quoted as the memos' lines are).
    struct Writer {
        const char* name;
        std::function<void(TVtIniFile&, const QString&)> write;
        const char* section;
        const char* key;
    };
    const Writer writers[] = {
        {"WriteString", [](TVtIniFile& ini, const QString& t) { ini.WriteString("Setup", "LastFindRasterFolder", t); },
         "Setup", "LastFindRasterFolder"},
        {"WriteStringIfAbsent",
         [](TVtIniFile& ini, const QString& t) {
             // WriteStringIfAbsent leaves a present key alone, so the key is removed first to make
             // sure that the text is really written.
             ini.DeleteKey("Setup", "LastFindRasterFolder");
             ini.WriteStringIfAbsent("Setup", "LastFindRasterFolder", t);
         },
         "Setup", "LastFindRasterFolder"},
        {"a builder",
         [](TVtIniFile& ini, const QString& t) {
             TVtIniBuilder b;
             b.WriteString("Setup", "LastFindRasterFolder", t);
             ini.Write(b);
         },
         "Setup", "LastFindRasterFolder"},
        {"ReplaceSectionText", [](TVtIniFile& ini, const QString& t) { ini.ReplaceSectionText("Memo1", {"0=\"" + t + "\""}); },
         "Memo1", "0"},
        {"a builder's replaced section",
         [](TVtIniFile& ini, const QString& t) {
             TVtIniBuilder b;
             // The stale line has to be overridden by the write that follows, inside the section
             // the builder is replacing.
             b.ReplaceSectionText("Memo1", {"0=stale"});
             b.WriteString("Memo1", "0", t);
             ini.Write(b);
         },
         "Memo1", "0"},
    };
    // Pairs each writer with each text on a fresh file, so that no combination inherits damage
    // from another.
    for (const Writer& w : writers)
        for (const auto& [name, text] : testsupport::BreakingTexts()) {
            SCOPED_TRACE(std::string(w.name) + ", " + name);
            TempTree tree;
            TVtIniFile ini(tree.write("Sheetsmith.ini", testsupport::kSettingsAround));
            w.write(ini, text);
            EXPECT_EQ(ini.ReadString(w.section, w.key, "dflt"), text);
            EXPECT_EQ(ini.Snapshot().ReadString(w.section, w.key, "dflt"), text);
            // Exactly one key: a line break in the text must not have produced a second entry.
            EXPECT_EQ(ini.ReadSection(w.section), QStringList{w.key});
            EXPECT_EQ(ini.ReadSection("Updates"), QStringList{"UpdateServer"});
            EXPECT_EQ(ini.ReadString("Updates", "UpdateServer", ""), QString("https://updates.example/sheetsmith"));
            EXPECT_EQ(ini.ReadSection("options"), QStringList{"ExternalEditPath"});
            EXPECT_EQ(ini.ReadString("options", "ExternalEditPath", ""), QString("/usr/bin/gimp"));
            const QStringList sections = ini.ReadSections();
            // The surrounding sections keep their order. One more is allowed, for the writers that
            // add Memo1, but a text must not turn into a section header of its own.
            EXPECT_EQ(sections.mid(0, 3), (QStringList{"Updates", "options", "Setup"}));
            EXPECT_LE(sections.size(), 4);
        }
}

TEST(IniFile, TextsAsMessageKeysAreAddedOnceAndAlone)
{
    // A language file gets the texts of missing messages as keys.
    TempTree tree;
    TVtIniFile ini(tree.write("pl.lng", "[Messages]\r\n"));
    QStringList keys;
    for (const auto& [name, text] : testsupport::BreakingTexts()) {
        SCOPED_TRACE(name);
        // The stored value is empty, so the second call can recognise the entry by its key alone
        // and not by its value.
        EXPECT_TRUE(ini.WriteStringIfAbsent("Messages", text, "")) << "a new key";
        EXPECT_FALSE(ini.WriteStringIfAbsent("Messages", text, "")) << "found the next time";
        // Blanks around a key are not significant, so lookup and listing both use the trimmed
        // text.
        EXPECT_TRUE(ini.ValueExists("Messages", text.trimmed()));
        keys << text.trimmed();
    }
    EXPECT_EQ(ini.ReadSections(), QStringList{"Messages"});
    // Keys are listed in the order they were added, and one text must not split into several keys.
    EXPECT_EQ(ini.ReadSection("Messages"), keys);
}

TEST(IniFile, PlainTextsAreWrittenAsBeforeAndABuilderWritesEveryTextAlike)
{
    for (const auto& [name, text] : testsupport::PlainTexts()) {
        SCOPED_TRACE(name);
        TempTree tree;
        TVtIniFile(tree.file("a.ini")).WriteString("S", "k", text);
        // Plain texts are stored as they are, in UTF-8 and without quotes or escapes, so whatever
        // protects the breaking texts must not alter these.
        EXPECT_EQ(tree.read("a.ini"), "[S]\r\nk=" + text.toUtf8() + "\r\n");
        // A new object does the reading, so the value has to come from the disk.
        EXPECT_EQ(TVtIniFile(tree.file("a.ini")).ReadString("S", "k", "dflt"), text);
    }
    TempTree tree;
    TVtIniFile ini(tree.file("one-by-one.ini"));
    TVtIniBuilder builder;
    int i = 0;
    for (const auto& texts : {testsupport::PlainTexts(), testsupport::BreakingTexts()})
        for (const auto& [name, text] : texts) {
            // The counter runs on across both lists, so no key repeats. The text serves as section
            // name and as value, which puts it through both kinds of line.
            const QString key = QString::number(i++);
            ini.WriteString(text, key, text);
            builder.WriteString(text, key, text);
        }
    EXPECT_EQ(builder.Bytes(), tree.read("one-by-one.ini"));
}
