/*
 * Exercises the small file, name, process, bit, rectangle and list helpers, mostly against real
 * files in a temporary tree that the test builds for itself. Table tests send inputs and expected
 * answers through one loop, while the search tests share a fixture whose tree is rebuilt for each
 * of them. Process-wide state such as the clock, the environment, the current folder, the default
 * locale and the progress sink is exchanged for a test or a part of it. Programs are really
 * started and report through files that the test waits for. The last test forks, because what it
 * checks happens only when a process ends.
 */
#include "core/Bitwise.h"
#include "core/MyUtls.h"
#include "core/ThreadProgress.h"
#include "platform/os/Clock.h"
#include "platform/os/TempFolder.h"
#include "testdata/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using testsupport::TempTree;

namespace {

// One path with the answers of both functions: the bare name, and the same path with its folder
// kept.
struct NameCase {
    const char* path;
    const char* nameNoExt;
    const char* pathNoExt;
};

TEST(FileNameParts, TakeApartNativeAndWindowsPaths)
{
    // Only the last dot of the last path part counts, so map.tif.tif gives map.tif. The first row
    // shows that backslashes separate folders too. A path ending in a slash has an empty name, yet
    // PathNoExt hands it back whole.
    const NameCase cases[] = {
        {"C:\\maps\\a.b.tif", "a.b", "C:\\maps\\a.b"},
        {"/data/maps/map.tif.tif", "map.tif", "/data/maps/map.tif"},
        {"/data/maps/noext", "noext", "/data/maps/noext"},
        {"/data/m.d/noext", "noext", "/data/m.d/noext"}, // a dot in the folder is no extension
        {"/data/arkusz 1:500.tif", "arkusz 1:500", "/data/arkusz 1:500"}, // ":" is part of a name here
        {"plain.txt", "plain", "plain"},
        {"/data/dir/", "", "/data/dir/"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileNameNoExt(QString::fromUtf8(c.path)).toStdString(), c.nameNoExt) << c.path;
        EXPECT_EQ(PathNoExt(QString::fromUtf8(c.path)).toStdString(), c.pathNoExt) << c.path;
    }
}

TEST(CollapseBackslashes, MakesRunsSingleButKeepsAUncStart)
{
    // A leading run of two or more backslashes shrinks to two, the start of a UNC name, and later
    // runs shrink to one. Two characters in these literals are one backslash: the second row
    // starts with three and must come out with two. Runs of forward slashes shrink to one even at
    // places where a backslash run would not occur.
    const std::pair<const char*, const char*> cases[] = {
        {"\\\\server\\\\share\\\\\\a.tif", "\\\\server\\share\\a.tif"},
        {"\\\\\\server\\a", "\\\\server\\a"},
        {"C:\\\\maps\\a", "C:\\maps\\a"},
        {"/data//maps///a.tif", "/data/maps/a.tif"},
        {"\\", "\\"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CollapseBackslashes(QString::fromUtf8(in)).toStdString(), out) << in;
}

TEST(FilterExtension, TakesTheNthPattern)
{
    // Descriptions and patterns alternate between the bars, and the index counts these pairs from
    // 1, so index 2 selects "*.tif;*.tiff".
    const QString filter = QStringLiteral("Bitmapy (*.bmp)|*.bmp|TIFF (*.tif)|*.tif;*.tiff|Wszystkie pliki (*.*)|*.*");
    EXPECT_EQ(FilterExtension(filter, 1), "bmp");
    // Just the leading "*." is cut off; the later patterns of a list keep theirs.
    EXPECT_EQ(FilterExtension(filter, 2), "tif;*.tiff");
    EXPECT_EQ(FilterExtension(filter, 3), "*");
    // An index past the last pair, or below the first, gives an empty answer and no error.
    EXPECT_EQ(FilterExtension(filter, 4), "");
    EXPECT_EQ(FilterExtension(filter, 0), "");
}

// A small tree: files in mixed case, a hidden file, a sub-folder with a dot, a folder symlink.
class SearchTree : public ::testing::Test {
protected:
    // A failed ASSERT in here makes gtest skip the test body, so no search runs on a half-built
    // tree.
    void SetUp() override
    {
        // The mixed case is there for the sort order: by plain bytes C.tif would come before a.tif
        // and Zsub before sub, which the expected lists rule out.
        for (const char* name : {"b.TIF", "a.tif", "C.tif", "readme", ".hidden.tif", "x.tiff", "sub/d.tif",
                                 "sub/deep/e.TIF", "sub/deep/f.txt", ".git/g.tif", "Zsub/h.tif"})
            tree.write(QString::fromUtf8(name), "x");
        // If a recursive search followed this link, sub/d.tif would turn up a second time as
        // link/d.tif.
        const QByteArray target = QFile::encodeName(tree.file("sub"));
        ASSERT_EQ(::symlink(target.constData(), QFile::encodeName(tree.file("link")).constData()), 0);
        // A link to a file, in contrast, is listed like a file.
        ASSERT_EQ(::symlink(QFile::encodeName(tree.file("a.tif")).constData(),
                            QFile::encodeName(tree.file("linked.tif")).constData()), 0);
    }
    // Ends in a slash so that a pattern or a relative name can be appended directly.
    QString root() const { return tree.path() + '/'; }
    TempTree tree;
};

TEST_F(SearchTree, FindFilesByMode)
{
    struct Case {
        const char* pattern;
        int mode;
        QStringList expected;
    };
    const QString r = root();
    // The mode picks the form of the answer. In these rows 1 gives names and includes dot files, 3
    // gives names without hidden entries, 4 gives full paths without hidden entries, and 0 gives
    // names with the extension cut off. "*.*" also matches names that have no dot, such as readme,
    // and folders are listed when the pattern fits them. "?" stands for exactly one character, so
    // "?.tif" leaves out linked.tif. Case is ignored: A.TIF finds a.tif.
    const Case cases[] = {
        {"*.tif", 1, {".hidden.tif", "a.tif", "b.TIF", "C.tif", "linked.tif"}},
        {"*.tif", 3, {"a.tif", "b.TIF", "C.tif", "linked.tif"}},
        {"*.tif", 4, {r + "a.tif", r + "b.TIF", r + "C.tif", r + "linked.tif"}},
        {"*.tif", 0, {".hidden", "a", "b", "C", "linked"}},
        {"?.tif", 3, {"a.tif", "b.TIF", "C.tif"}},
        {"*.*", 3, {"a.tif", "b.TIF", "C.tif", "link", "linked.tif", "readme", "sub", "x.tiff", "Zsub"}},
        {"read*.*", 1, {"readme"}},
        {"*", 3, {"a.tif", "b.TIF", "C.tif", "link", "linked.tif", "readme", "sub", "x.tiff", "Zsub"}},
        {"A.TIF", 1, {"a.tif"}},
        {"*.png", 1, {}},
    };
    // The lists are compared with their order, which is alphabetical without regard to case.
    for (const auto& c : cases) {
        QStringList found;
        FindFiles(r + QString::fromUtf8(c.pattern), found, c.mode);
        EXPECT_EQ(found, c.expected) << c.pattern << " mode " << c.mode;
    }
    QStringList found;
    // The doubled slashes must not survive in the path that mode 2 returns, and sub/deep/e.TIF
    // must not appear because this search stays in one folder.
    FindFiles(tree.path() + "//sub//*.tif", found, 2);
    EXPECT_EQ(found, QStringList{tree.path() + "/sub/d.tif"});
    found.clear();
    // The list was emptied first, so that an empty result can only come from this call; a missing
    // folder is no error.
    FindFiles(tree.path() + "/missing/*.*", found, 1);
    EXPECT_TRUE(found.isEmpty());
}

TEST_F(SearchTree, FindFilesRecursiveGoesDepthFirstWithoutLinksAndDotFolders)
{
    // A folder's own files come before its sub-folders, which follow in case-blind order: sub,
    // sub/deep, then Zsub. Dot folders are not entered, so .git/g.tif is absent, while .hidden.tif
    // is a file and is listed.
    QStringList found;
    FindFilesRecursive(found, tree.path(), QStringLiteral("*.tif"));
    const QString r = root();
    EXPECT_EQ(found, (QStringList{r + ".hidden.tif", r + "a.tif", r + "b.TIF", r + "C.tif", r + "linked.tif",
                                  r + "sub/d.tif", r + "sub/deep/e.TIF", r + "Zsub/h.tif"}));

    // Results are appended, so one list can gather several searches. The folder is given with its
    // trailing slash this time, and the paths must still have single slashes.
    QStringList again{"kept"};
    FindFilesRecursive(again, root(), QStringLiteral("*.txt"));
    EXPECT_EQ(again, (QStringList{"kept", r + "sub/deep/f.txt"}));
}

TEST_F(SearchTree, FindFilesRecursiveWithAnEmptyFolderFindsNothing)
{
    // The current folder holds files that a search of "" or "/" must not reach.
    const QString old = QDir::currentPath();
    // An empty name taken as the current folder would yield the tree's eight matching files here.
    // The old folder is put back ahead of the check since the whole process shares it.
    QDir::setCurrent(tree.path());
    QStringList found;
    FindFilesRecursive(found, QString(), QStringLiteral("*.tif"));
    QDir::setCurrent(old);
    EXPECT_TRUE(found.isEmpty());
}

// Records each position it is sent and asks for a break once breakAfter reports have come in; a
// negative breakAfter means no break.
class FakeProgress : public ThreadProgressSink {
public:
    bool BreakRequested() const override { return breakAfter >= 0 && calls >= breakAfter; }
    bool ProgressShown() const override { return true; }
    void SetProgress(int position) override
    {
        positions.push_back(position);
        ++calls;
    }
    int breakAfter = -1;
    mutable int calls = 0;
    std::vector<int> positions;
};

TEST(FindFilesRecursive, ReportsProgressAndStopsOnBreak)
{
    TempTree tree;
    // With ten files in each folder, a search that stopped in the middle of one would show as a
    // count that is no multiple of ten.
    for (int folder = 0; folder < 5; ++folder)
        for (int i = 0; i < 10; ++i)
            tree.write(QStringLiteral("f%1/%2.tif").arg(folder).arg(i), "x");

    FakeProgress progress;
    // The setter returns the sink it replaces. Both fakes live on this test's stack, so the old
    // sink has to be back in place before they go out of scope.
    ThreadProgressSink* old = SetThreadProgressSink(&progress);
    QStringList found;
    FindFilesRecursive(found, tree.path(), QStringLiteral("*.tif"));
    EXPECT_EQ(found.size(), 50);
    EXPECT_EQ(progress.positions, (std::vector<int>{0, 0, 1, 2, 3, 4})); // root, then each folder

    FakeProgress breaking;
    // Reports one to three are for the root, f0 and f1. The third brings calls to 3, and from then
    // on BreakRequested answers true; the files of f1 are still collected, which makes 2 x 10.
    breaking.breakAfter = 3;
    SetThreadProgressSink(&breaking);
    found.clear();
    FindFilesRecursive(found, tree.path(), QStringLiteral("*.tif"));
    EXPECT_EQ(found.size(), 20); // f0 and f1, then the break is seen before f2
    SetThreadProgressSink(old);
}

TEST(TempNames, ThePrivateFolderLiesInTheTestsTree)
{
    // The name tests below depend on this: the names taken in the folder are then the ones they
    // made themselves.
    TempTree tree;
    EXPECT_TRUE(os::PrivateTempDir().startsWith(tree.path()));
}

TEST(TempNames, UniqueTempFileNameIsDateTimeAndNumberCreatedExclusively)
{
    TempTree tree;
    // A fixed time makes the stamp predictable: with the date form set below, 14:05:09 on that day
    // becomes the fourteen digits 20220727140509.
    os::VirtualClock clock(QDateTime(QDate(2022, 7, 27), QTime(14, 5, 9)));
    os::ScopedClock useClock(clock);
    // A default-constructed QLocale copies the current default, so this has to come before
    // setDefault.
    const QLocale oldDefault;
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden)); // short date yyyy-MM-dd

    const QString dir = os::PrivateTempDir();
    const QString a = UniqueTempFileName();
    const QString b = UniqueTempFileName();
    // Restored ahead of the first ASSERT, which may leave the test early.
    QLocale::setDefault(oldDefault);

    ASSERT_TRUE(a.startsWith(dir + "20220727140509")) << a.toStdString();
    // Skips the folder and the 14 digits of date and time; what is left is the drawn number.
    const QString number = a.mid(dir.size() + 14);
    bool ok = false;
    const int n = number.toInt(&ok);
    // Turning the number back into text rejects padding: "0042" would parse as 42 but differ from
    // its own text.
    EXPECT_TRUE(ok && n >= 0 && n <= 9998 && QString::number(n) == number) << number.toStdString();
    EXPECT_NE(a, b);
    // The name is reserved by creating the file, which is what keeps a second call from being
    // given the same one.
    EXPECT_TRUE(QFileInfo(a).isFile());
    EXPECT_TRUE(QFileInfo(b).isFile());
}

TEST(TempNames, UniqueTempFileNameDrawsAgainOnAClash)
{
    TempTree tree;
    os::VirtualClock clock(QDateTime(QDate(2022, 7, 27), QTime(0, 0)));
    os::ScopedClock useClock(clock);
    const QString dir = os::PrivateTempDir();
    // Follows the default locale of the machine, so the test needs no fixed date form: 27.07.22,
    // for example, becomes 270722.
    const QString stamp = QLocale().toString(QDate(2022, 7, 27), QLocale::ShortFormat).remove(QRegularExpression("[ \\-:/\\\\.]"));
    // Every number but 4711 is taken (at midnight the time part is left out).
    for (int i = 0; i < 9999; ++i) {
        // Of the numbers 0 to 9998 only this one stays free, so the right answer can come only
        // from drawing until it is hit.
        if (i != 4711) {
            ASSERT_TRUE(os::CreateFileExclusive(dir + stamp + QString::number(i)));
        }
    }
    EXPECT_EQ(UniqueTempFileName(), dir + stamp + "4711");
}

TEST(WholeFiles, LoadTextFileDecodesAndEndsEveryLineWithCrLf)
{
    TempTree tree;
    // A missing file reads as empty text, whereas the folder at the end of this test makes the
    // same call throw.
    EXPECT_EQ(LoadTextFile(tree.file("missing.txt")), "");
    // Three lines with three kinds of ending, LF, CR LF and none; each must come out with CR LF.
    tree.write("utf8.txt", "Łódź\nb\r\nc");
    EXPECT_EQ(LoadTextFile(tree.file("utf8.txt")), QStringLiteral("Łódź\r\nb\r\nc\r\n"));
    // A3 cannot start a UTF-8 character, so these bytes have to be read as Windows-1250, where A3
    // F3 64 9F is Łódź. A lone CR ends a line as well.
    tree.write("cp1250.txt", "\xa3\xf3\x64\x9f\r");
    EXPECT_EQ(LoadTextFile(tree.file("cp1250.txt")), QStringLiteral("Łódź\r\n"));
    // FF FE marks little-endian UTF-16, and 42 01 is U+0142, ł. The explicit length keeps the zero
    // bytes, and the literal is split because the A would otherwise be read as part of the hex
    // escape.
    tree.write("utf16.txt", QByteArray("\xff\xfe" "A\0\x42\x01\n\0", 8));
    EXPECT_EQ(LoadTextFile(tree.file("utf16.txt")), QStringLiteral("Ał\r\n"));
    QDir().mkpath(tree.file("folder.txt"));
    EXPECT_THROW(LoadTextFile(tree.file("folder.txt")), std::runtime_error);
}

TEST(WholeFiles, SaveAndWriteReplaceTheFileOnlyWhenDone)
{
    TempTree tree;
    SaveTextFile(tree.file("a.txt"), QStringLiteral("Łódź\nb"));
    // UTF-8 without a byte order mark, with CR LF also after the last line.
    EXPECT_EQ(tree.read("a.txt"), QByteArray("\xc5\x81\xc3\xb3" "d\xc5\xba\r\nb\r\n"));
    // The two writers report failure differently: this one throws, WriteTextFile returns false.
    EXPECT_THROW(SaveTextFile(tree.file("no/such/folder/a.txt"), QStringLiteral("x")), std::runtime_error);

    // Written as given, with no change to line ends. The new text is shorter than the old, so a
    // leftover tail would be noticed.
    EXPECT_TRUE(WriteTextFile(QStringLiteral("exact\n"), tree.file("a.txt")));
    EXPECT_EQ(tree.read("a.txt"), QByteArray("exact\n"));
    EXPECT_FALSE(WriteTextFile(QStringLiteral("x"), tree.file("no/such/folder/a.txt")));
}

TEST(WholeFiles, CopyFileToOverwritesAndKeepsTheOldCopyOnFailure)
{
    TempTree tree;
    QByteArray big(3 << 20, 'q');
    // One odd byte among equal ones shows that content is copied, not just length.
    big[12345] = 'z';
    tree.write("src.bin", big);
    tree.write("dst.bin", "old");
    EXPECT_TRUE(CopyFileTo(tree.file("src.bin"), tree.file("dst.bin")));
    EXPECT_EQ(tree.read("dst.bin"), big);
    // The destination must not be emptied before the source is known to open.
    EXPECT_FALSE(CopyFileTo(tree.file("missing.bin"), tree.file("dst.bin")));
    EXPECT_EQ(tree.read("dst.bin"), big);
    EXPECT_FALSE(CopyFileTo(tree.file("src.bin"), tree.file("no/such/dst.bin")));
}

TEST(WholeFiles, FileSizeByNameAnswers64Bits)
{
    TempTree tree;
    // -1 tells a missing file from an empty one.
    EXPECT_EQ(FileSizeByName(tree.file("missing")), -1);
    tree.write("three", "abc");
    EXPECT_EQ(FileSizeByName(tree.file("three")), 3);
    const QString sparse = tree.write("sparse", "");
    // The size is 5368709127; cut to 32 bits it would read 1073741831.
    const int64_t size = 5LL * 1024 * 1024 * 1024 + 7; // beyond 32 bits, no disk space used
    ASSERT_EQ(::truncate(QFile::encodeName(sparse).constData(), size), 0);
    EXPECT_EQ(FileSizeByName(sparse), size);
}

TEST(DeleteFileWait, DeletesOrGivesUpAfterTheTimeLimit)
{
    TempTree tree;
    os::VirtualClock clock;
    os::ScopedClock useClock(clock);
    // A file that is already gone counts as deleted, and no time is spent waiting.
    EXPECT_TRUE(DeleteFileWait(tree.file("missing"), 5));
    EXPECT_EQ(clock.Elapsed(), 0);

    tree.write("a.tmp", "x");
    EXPECT_TRUE(DeleteFileWait(tree.file("a.tmp"), 5));
    EXPECT_FALSE(QFileInfo::exists(tree.file("a.tmp")));
    EXPECT_EQ(clock.Elapsed(), 0);

    // A name that cannot be unlinked even by root: a folder.
    tree.write("stuck/inner", "x");
    // The limit is in seconds and the clock counts milliseconds, so 3 means at least 3000. The
    // upper bound leaves room for a last pause that runs past the limit.
    EXPECT_FALSE(DeleteFileWait(tree.file("stuck"), 3));
    EXPECT_GE(clock.Elapsed(), 3000);
    EXPECT_LE(clock.Elapsed(), 3400);
    EXPECT_TRUE(QFileInfo::exists(tree.file("stuck")));
}

TEST(SleepMs, GoesThroughTheClock)
{
    os::VirtualClock clock;
    os::ScopedClock useClock(clock);
    SleepMs(250);
    EXPECT_EQ(clock.Elapsed(), 250);
}

// Polls for the output of a program running in the background, for 500 rounds of 10 ms or about
// five seconds. It sleeps through QThread and not SleepMs, so that real time passes. A shell
// creates the file of a redirection before anything is written to it, hence the pause at the end.
// After a timeout the answer is false.
bool WaitForFile(const QString& path)
{
    for (int i = 0; i < 500 && !QFileInfo::exists(path); ++i)
        QThread::msleep(10);
    QThread::msleep(50); // let the writer finish its line
    return QFileInfo::exists(path);
}

// Puts the interpreter line before the body and sets the executable bit, both needed to start the
// file directly; returns its full path.
QString WriteScript(const TempTree& tree, const QString& relative, const QByteArray& body)
{
    const QString path = tree.write(relative, "#!/bin/sh\n" + body);
    ::chmod(QFile::encodeName(path).constData(), 0755);
    return path;
}

TEST(RunProgram, StartsProgramsDirectlyAndOpensTheRestWithXdgOpen)
{
    TempTree tree;
    const QString bin = tree.file("bin");
    // Stand-in for xdg-open that records what it was asked to open.
    WriteScript(tree, "bin/xdg-open", "printf '%s\\n' \"$@\" > \"$SHEETSMITH_TEST_OUT/opened\"\n");
    testsupport::EnvGuard path("PATH", (bin + ":" + qEnvironmentVariable("PATH")).toStdString());
    testsupport::EnvGuard out("SHEETSMITH_TEST_OUT", tree.path().toStdString());

    // Each argument arrives whole: nothing passes through a shell.
    const QString program =
        WriteScript(tree, "tool.sh", "pwd > \"$SHEETSMITH_TEST_OUT/ran\"; printf '%s\\n' \"$@\" >> \"$SHEETSMITH_TEST_OUT/ran\"\n");
    QDir().mkpath(tree.file("work"));
    // A result above 32 means success, as with ShellExecute. Quotes keep "a b" together, but
    // $(touch pwned) is plain text and splits at its space, which makes four arguments.
    EXPECT_GT(RunProgram(program, QStringLiteral("\"a b\" $(touch pwned) ;c"), tree.file("work"), 1), 32);
    ASSERT_TRUE(WaitForFile(tree.file("ran")));
    // The first line is the output of pwd, which proves that the working folder was applied.
    EXPECT_EQ(tree.read("ran"), (tree.file("work") + "\na b\n$(touch\npwned)\n;c\n").toUtf8());
    EXPECT_FALSE(QFileInfo::exists(tree.file("work/pwned")));

    // A document, even with the executable bit, is opened.
    const QString doc = tree.write("-scan.tif", "II*\0");
    ::chmod(QFile::encodeName(doc).constData(), 0755);
    EXPECT_GT(RunProgram(doc, QStringLiteral("ignored"), QString(), 1), 32);
    ASSERT_TRUE(WaitForFile(tree.file("opened")));
    EXPECT_EQ(tree.read("opened"), (doc + "\n").toUtf8());
    // Otherwise the next wait would be satisfied by this old output.
    QFile::remove(tree.file("opened"));

    EXPECT_GT(RunProgram(QStringLiteral("https://example.org/a?b=1&c=2"), QString(), QString(), 1), 32);
    ASSERT_TRUE(WaitForFile(tree.file("opened")));
    EXPECT_EQ(tree.read("opened"), QByteArray("https://example.org/a?b=1&c=2\n"));

    EXPECT_LE(RunProgram(tree.file("missing.tif"), QString(), QString(), 1), 32);
    EXPECT_LE(RunProgram(QStringLiteral("no-such-program-anywhere"), QString(), QString(), 1), 32);
    // The program itself is valid here, so the missing working folder alone must cause the
    // failure.
    EXPECT_LE(RunProgram(program, QString(), tree.file("no-such-folder"), 1), 32);
    EXPECT_LE(RunProgram(QString(), QString(), QString(), 1), 32);
}

TEST(RunProgram, SplitsParametersByTheRunnersQuotingRules)
{
    TempTree tree;
    testsupport::EnvGuard out("SHEETSMITH_TEST_OUT", tree.path().toStdString());
    const QString program = WriteScript(tree, "args.sh", "printf '%s\\n' \"$@\" > \"$SHEETSMITH_TEST_OUT/args\"\n");
    // A backslash before a quote gives a plain quote, and a doubled quote inside quotes gives one
    // quote. Backslashes that stand before no quote stay as they are, so both in f\\g remain.
    EXPECT_GT(RunProgram(program, QStringLiteral(R"(a\"b "c ""d"" e" f\\g)"), QString(), 1), 32);
    ASSERT_TRUE(WaitForFile(tree.file("args")));
    EXPECT_EQ(tree.read("args"), QByteArray("a\"b\nc \"d\" e\nf\\\\g\n"));
}

TEST(Bitwise, CountsFromOppositeEnds)
{
    // IsBitSet counts from the low end: bits 0, 2 and 7 are set.
    const uint8_t value = 0b1000'0101;
    const bool expected[8] = {true, false, true, false, false, false, false, true};
    for (int bit = 0; bit < 8; ++bit)
        EXPECT_EQ(IsBitSet(value, bit), expected[bit]) << bit;
    EXPECT_FALSE(IsBitSet(0xFF, 8));

    // ClearBit counts from the high end: 0 clears 0x80 and leaves 0x7F, 7 clears 0x01 and leaves
    // 0xFE. Positions outside 0 to 7 change nothing.
    const std::pair<int, uint8_t> clears[] = {{0, 0x7F}, {1, 0xBF}, {7, 0xFE}, {8, 0xFF}, {-1, 0xFF}};
    for (const auto& [n, after] : clears) {
        uint8_t v = 0xFF;
        ClearBit(v, n);
        EXPECT_EQ(v, after) << n;
    }
}

// Takes corner points because right() is then the number passed in; QRect(0, 0, 10, 10), built
// from a size, would have right() 9.
QRect Edges(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

TEST(Rectangles, RectInRectUsesHalfOpenEdges)
{
    // The outer right and bottom edges do not belong to the rectangle, the left and top ones do.
    // An inner right edge of 9 fits and 10 does not, so a rectangle does not lie in itself.
    const QRect outer = Edges(0, 0, 10, 10);
    EXPECT_FALSE(RectInRect(outer, outer));
    EXPECT_TRUE(RectInRect(outer, Edges(0, 0, 9, 9)));
    EXPECT_TRUE(RectInRect(outer, Edges(2, 3, 5, 6)));
    EXPECT_FALSE(RectInRect(outer, Edges(-1, 0, 5, 5)));
    EXPECT_FALSE(RectInRect(outer, Edges(2, 2, 10, 5)));

    const QRect n = NormalizeRect(Edges(10, 8, 2, 3));
    EXPECT_EQ(n.left(), 2);
    EXPECT_EQ(n.top(), 3);
    EXPECT_EQ(n.right(), 10);
    EXPECT_EQ(n.bottom(), 8);
}

TEST(Lists, ReverseAndSwap)
{
    std::vector<double> v{1, 2, 3, 4, 5};
    // Turns only the first three numbers. The later count of 99 is limited to the list's length
    // and works on the result of this call: 3 2 1 4 5 becomes 5 4 1 2 3.
    ReverseFloats(v, 3);
    EXPECT_EQ(v, (std::vector<double>{3, 2, 1, 4, 5}));
    ReverseFloats(v, 99);
    EXPECT_EQ(v, (std::vector<double>{5, 4, 1, 2, 3}));
    double a = 1, b = 2;
    SwapFloats(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    QList<int> list{1, 2, 3};
    ReverseList(list);
    EXPECT_EQ(list, (QList<int>{3, 2, 1}));
}

} // namespace

// A forked child reserves two names, writes to one file and exits normally; the parent then looks
// at what is left. The pipe carries the names across.
TEST(TempNames, EmptyReservationsAreRemovedWhenTheProgramEnds)
{
    testsupport::TempTree tree;
    const QString folder = os::PrivateTempDir();
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const QString unused = UniqueTempFileName();
        const QString used = UniqueTempFileName();
        QFile f(used);
        if (f.open(QIODevice::WriteOnly))
            f.write("kept");
        f.close();
        const QByteArray names = (unused + QLatin1Char('\n') + used).toUtf8();
        if (::write(pipeFds[1], names.constData(), static_cast<size_t>(names.size())) < 0)
            std::_Exit(2);
        std::exit(0); // runs the static destructors, as a normal program end does
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    // The parent has closed its own write end by now, so a child that dies without writing gives 0
    // here and not an endless wait.
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    ::close(pipeFds[0]);
    // The removal happens while the child exits, so the files may be looked at only after it has
    // been waited for.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_GT(n, 0);
    const QStringList names = QString::fromUtf8(buffer, static_cast<qsizetype>(n)).split(QLatin1Char('\n'));
    ASSERT_EQ(names.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(names[0])) << "an empty reservation is left behind";
    EXPECT_TRUE(QFileInfo::exists(names[1])) << "a file the program wrote under the name is kept";
}
