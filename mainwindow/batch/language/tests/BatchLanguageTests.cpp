/*
 * Checks the command language through the routes by which a line can arrive: executed directly,
 * read from a batch file, and sent over DDE to a server in the test. One table of cases feeds all
 * three, and each case runs on a new fixture with its own temporary folder and fake host. The fake
 * records calls as text and failures as line, carriage return and answer, and the tests compare
 * these strings. The separate tests after the table cover whole files, flags that last between
 * lines, echoing, exhausted memory, oversized files and the raster named for reading ahead.
 */
#include "mainwindow/tests/QtPrinting.h"
#include "FakeBatchHost.h"
#include "core/FileBounds.h"
#include "mainwindow/batch/language/DdeClient.h"
#include "platform/dde/Dde.h"
#include "testdata/support/ChildProcess.h"
#include "testdata/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// One command line with its expected answer and host calls. The name becomes part of the test's
// name, so it must be unique and hold only letters, digits and underscores.
struct Case {
    const char* name;
    const char* line;
    const char* answer; // empty: done
    const char* calls;  // the host calls, joined by "; "
    bool source = true; // a loaded source raster exists before the line
};

// GoogleTest finds this by argument-dependent lookup and prints the command line for a failing
// case; it has to stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.line;
}

// The raster file of the cases; the tests create it.
const QString kRaster = QStringLiteral("scan map.png");

// Several rows pin down the order of checks. "load_missing_file_first" also has a wrong count, yet
// the missing file is answered. "method_unknown" still sets Hausbrandt, "method_bad_parameter" has
// already selected its method, and "method_fourth_token_ignored" ends with Hausbrandt off because
// only a line of three tokens is searched for it. In "load_placed" the decimal comma of "20,5"
// arrives as 20.5.
const Case kCases[] = {
    {"load_plain", "wczytajraster \"scan map.png\"", "", "load scan map.png 0 0 1000 0 1", false},
    {"load_placed", "WczytajRaster \"scan map.png\" 10 20,5 300 0", "", "load scan map.png 10 20.5 300 0 0", false},
    {"load_missing_file_first", "wczytajraster missing.png 1 2", "nie znaleziono rastra", "", false},
    {"load_wrong_count", "wczytajraster \"scan map.png\" 100 200", "Nieprawidłowa liczba parametrów", "", false},
    {"point", "dodajpunktdost 1 2 3,5 4", "", "point 1 2 3.5 4"},
    {"point_no_source", "dodajpunktdost 1 2 3 4", "nie wczytano rastra źródłowego", "", false},
    {"point_wrong_count", "dodajpunktdost 1 2 3", "Nieprawidłowa liczba parametrów", ""},
    {"point_nan", "dodajpunktdost 1 2 nan 4", "Nieprawidłowy format liczb", ""},
    {"point_inf", "dodajpunktdost inf 2 3 4", "Nieprawidłowy format liczb", ""},
    {"point_letters", "dodajpunktdost 1 abc 3 4", "Nieprawidłowy format liczb", ""},
    {"point_overflow", "dodajpunktdost 1 2 3 1e999", "Nieprawidłowy format liczb", ""},
    {"load_placed_nan", "wczytajraster \"scan map.png\" 10 nan 300 0", "Nieprawidłowy format liczb", "", false},
    {"load_negative_extent", "wczytajraster \"scan map.png\" 10 20 -300 0", "Nieprawidłowy format liczb", "", false},
    {"load_negative_height", "wczytajraster \"scan map.png\" 10 20 300 -1", "Nieprawidłowy format liczb", "", false},
    {"load_no_extent", "wczytajraster \"scan map.png\" 10 20 0 0", "Nieprawidłowy format liczb", "", false},
    {"load_height_only", "wczytajraster \"scan map.png\" 10 20 0 200", "", "load scan map.png 10 20 0 200 0", false},
    {"clear", "kasujpunktydost", "", "clear"},
    {"table", "pokaztabelke wyslijdocad zamknij", "", "table"},
    {"output_path", "ustawsciezkerastraskalibrowanego \"out dir/a.tif\"", "", ""},
    {"cp_file_no_source", "wczytajpunktydost points.kal", "Nie wczytano rastra źródłowego", "", false},
    {"cp_file_missing", "wczytajpunktydost nothere.kal", "Nie znaleziono pliku nothere.kal", ""},
    {"calibrate", "kalibruj", "", "calibrate 1 send=0"},
    {"compute", "oblicz", "", "calibrate 2 send=0"},
    {"send_no_cad", "wyslijdocad", "Nie określono platformy CAD", ""},
    {"world_source", "zapiszgeoreferencje zrodlowy", "", "world src"},
    {"world_destination_not_loaded", "zapiszgeoreferencje skalibrowany", "", ""},
    {"method_with_hausbrandt", "ustawtransformacje HELMERT HAUSBRANDT", "", "method 0; hausbrandt 1"},
    {"method_affine", "ustawtransformacje afiniczna2stopnia", "", "method 3; hausbrandt 0"},
    {"method_unknown", "ustawtransformacje xyz hausbrandt", "Nieznana metoda transformacji", "hausbrandt 1"},
    {"method_bad_parameter", "ustawtransformacje powinowactwo cos", "Nieprawidłowy parametr", "method 1"},
    {"method_fourth_token_ignored", "ustawtransformacje helmert hausbrandt x", "", "method 0; hausbrandt 0"},
    {"method_alone", "ustawtransformacje", "Nieprawidłowa liczba parametrów", ""},
    {"blanks_only", "   ", "Nieznane polecenie", ""},
    {"indented_comment", "  ' comment", "Nieznane polecenie", ""},
    {"unknown", "foo", "Nieznane polecenie", ""},
};

class BatchLanguage : public ::testing::TestWithParam<Case> {
protected:
    testsupport::TempTree tree;
    // Taken while the fixture is constructed, before SetUp changes the folder.
    QString oldCwd = QDir::currentPath();
    FakeBatchHost host;
    void SetUp() override
    {
        // The cases name their files by relative paths, so the temporary folder has to be the
        // current one. The raster holds a single byte, which is enough because the interpreter
        // only checks that the file exists and the fake does the loading.
        QDir::setCurrent(tree.path());
        tree.write(kRaster, "x");
        host.source = host.sourceLoaded = GetParam().source;
    }
    // Goes back before the members, and with them the temporary tree, are destroyed.
    void TearDown() override { QDir::setCurrent(oldCwd); }
};

TEST_P(BatchLanguage, AnswersAndActs)
{
    const Case& c = GetParam();
    EXPECT_EQ(ExecuteBatchCommand(host, QString::fromUtf8(c.line)), QString::fromUtf8(c.answer));
    EXPECT_EQ(host.calls.join(QStringLiteral("; ")), QString::fromUtf8(c.calls));
}

TEST_P(BatchLanguage, FileRunnerShowsTheSameAnswer)
{
    const Case& c = GetParam();
    // A file of one line, so the number of failures can only be 0 or 1.
    const QString file = tree.write(QStringLiteral("batch.txt"), QByteArray(c.line) + "\r\n");
    const int failed = RunBatchCommandFile(host, file);
    const QString answer = QString::fromUtf8(c.answer);
    EXPECT_EQ(failed, answer.isEmpty() ? 0 : 1);
    // The failed line is shown as it was read, blanks included, not as its tokens.
    EXPECT_EQ(host.errors, answer.isEmpty() ? QStringList() : QStringList{QString::fromUtf8(c.line) + u'\r' + answer});
}

TEST_P(BatchLanguage, DdeClientShowsTheSameAnswer)
{
    const Case& c = GetParam();
    dde::Server server(QStringLiteral("SheetsmithBatchTest"));
    // Splits the request at the CR LF that the client joins with, then runs the lines as a batch
    // without a file. The handler answers true even if a line failed, so the client's result tells
    // of delivery, and failures are seen only on the host.
    server.AddTopic(QStringLiteral("command"), [&](const QString& macro) {
        RunBatchLines(host, macro.split(QStringLiteral("\r\n")));
        return true;
    });
    server.Register();
    QString error;
    // The service is written in lower case while the server was made with mixed case, so this also
    // checks that names match regardless of case.
    ASSERT_TRUE(SendSheetsmithCommands(QStringLiteral("sheetsmithbatchtest"), {QString::fromUtf8(c.line)}, &error)) << error.toStdString();
    const QString answer = QString::fromUtf8(c.answer);
    EXPECT_EQ(host.errors, answer.isEmpty() ? QStringList() : QStringList{QString::fromUtf8(c.line) + u'\r' + answer});
    EXPECT_EQ(host.flags.BatchPath, QString()) << "commands over DDE do not run in batch mode";
}

// Uses each case's name in place of the running number, so a failure can be found in the table
// directly.
INSTANTIATE_TEST_SUITE_P(Commands, BatchLanguage, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The comment and the empty line count neither as commands nor as failures. The second
// "kasujpunktydost" comes after "zamknij" and must not run, so "clear" is recorded once.
TEST(BatchFile, SkipsCommentsAndEmptyLinesAndStopsWhenTheWindowCloses)
{
    testsupport::TempTree tree;
    FakeBatchHost host;
    const QString file = tree.write(QStringLiteral("b.txt"),
                                    "' a comment\r\n\r\nkasujpunktydost\r\nustawsciezkeraportu r.txt\r\nzamknij\r\nkasujpunktydost\r\n");
    EXPECT_EQ(RunBatchCommandFile(host, file), 0);
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("clear"), QStringLiteral("close")}));
    EXPECT_TRUE(host.flags.BatchPath.isEmpty());
    EXPECT_TRUE(host.flags.ReportPath.isEmpty()) << "the report path does not outlive a batch run";
}

// The literal is split after \x9c because a hex escape takes every hex digit that follows, and the
// "c" of the next piece would be read as part of it.
TEST(BatchFile, ReadsWindows1250AndKeepsOutputPathAndFlags)
{
    testsupport::TempTree tree;
    FakeBatchHost host;
    // "ścieżka" in Windows-1250.
    const QString file = tree.write(QStringLiteral("b.txt"), "ustawsciezkerastraskalibrowanego \"\x9c" "cie\xbfka.tif\"\r\npokaztabelke zamknij\r\n");
    EXPECT_EQ(RunBatchCommandFile(host, file), 0);
    EXPECT_EQ(host.flags.OutputPath, QStringLiteral("ścieżka.tif"));
    EXPECT_TRUE(host.flags.CloseAfter);
    EXPECT_FALSE(host.flags.SendToCad);
}

// "send=0" is the flag as the host saw it during the call; afterwards it must be true again.
TEST(BatchFile, CalibrateKeepsSendToCadAroundTheRun)
{
    FakeBatchHost host;
    host.flags.SendToCad = true;
    EXPECT_EQ(ExecuteBatchCommand(host, QStringLiteral("kalibruj")), QString());
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("calibrate 1 send=0")});
    EXPECT_TRUE(host.flags.SendToCad);
}

TEST(BatchFile, SendToCadFormsWithACad)
{
    FakeBatchHost host;
    host.cadType = 12;
    host.source = host.sourceLoaded = true;
    // With a destination record but no bitmap, the plain form attaches the destination and
    // "skalibrowany" attaches nothing. "zrodlowy" attaches the source, and the three tokens of "a
    // b" choose no raster. All four answer as done, leaving two calls.
    host.destination = true; // not loaded
    for (const char* line : {"wyslijdocad", "wyslijdocad skalibrowany", "wyslijdocad zrodlowy", "wyslijdocad a b"})
        EXPECT_EQ(ExecuteBatchCommand(host, QString::fromLatin1(line)), QString()) << line;
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("attach dst"), QStringLiteral("attach src")}));
}

TEST(BatchFile, FailedLoadsAttachesAndWorldFilesCountAsFailedLines)
{
    testsupport::TempTree tree;
    FakeBatchHost host;
    host.cadType = 12;
    host.source = host.sourceLoaded = true;
    host.destination = host.destinationLoaded = true;
    host.actionsSucceed = false;
    // The file must exist, or the command would stop at its file check and never reach the failing
    // load.
    const QString points = tree.write(QStringLiteral("points.kal"), "[1]\r\n");
    struct Line {
        QString text;
        QString answer;
    };
    const Line lines[] = {
        {"wczytajpunktydost " + points, QStringLiteral("Wczytanie punktów dostosowania nie powiodło się")},
        {QStringLiteral("wyslijdocad"), QStringLiteral("Wstawienie rastra do rysunku nie powiodło się")},
        {QStringLiteral("wyslijdocad zrodlowy"), QStringLiteral("Wstawienie rastra do rysunku nie powiodło się")},
        {QStringLiteral("zapiszgeoreferencje skalibrowany"), QStringLiteral("Zapisanie georeferencji nie powiodło się")},
    };
    QByteArray file;
    for (const Line& l : lines) {
        // Each line is first run alone for its exact answer, then all of them together from a
        // file, where a failure must not stop the ones after it.
        EXPECT_EQ(ExecuteBatchCommand(host, l.text), l.answer) << l.text.toStdString();
        file += l.text.toUtf8() + "\r\n";
    }
    host.errors.clear();
    EXPECT_EQ(RunBatchCommandFile(host, tree.write(QStringLiteral("b.txt"), file)), 4);
    EXPECT_EQ(host.errors.size(), 4);
}

TEST(BatchEcho, ControlCharactersEscapedAndLongLinesCut)
{
    EXPECT_EQ(EchoedLine(QStringLiteral("kalibruj")), QStringLiteral("kalibruj"));
    // The explicit length of 7 keeps the NUL inside the text; without it the string would end
    // after "a".
    EXPECT_EQ(EchoedLine(QString::fromLatin1("a\0b\tc\x1b\x7f", 7)), QStringLiteral("a\\x00b\\x09c\\x1B\\x7F"));
    EXPECT_EQ(EchoedLine(QStringLiteral("zażółć")), QStringLiteral("zażółć"));
    const QString huge(10 * 1000 * 1000, u'x');
    // 10,000,000 characters less the 200 shown leave 9,999,800 to be counted.
    EXPECT_EQ(EchoedLine(huge), QString(200, u'x') + QStringLiteral("... (9999800 more characters)"));
}

// No line runs, yet the caller gets a count of 1 and one message, so a mistyped path does not pass
// for a successful run.
TEST(BatchFile, UnreadableFileIsOneFailure)
{
    FakeBatchHost host;
    EXPECT_EQ(RunBatchCommandFile(host, QStringLiteral("/nonexistent/batch.txt")), 1);
    EXPECT_EQ(host.errors.size(), 1);
}

TEST(BatchFile, ACommandOutOfMemoryFailsItsLineAndTheRunGoesOn)
{
    testsupport::TempTree tree;
    FakeBatchHost host;
    // Makes the first command run out of memory inside the host. The second line must still reach
    // the table, which shows that the failure is caught for each line and not for the whole file.
    host.clearRunsOutOfMemory = true;
    const QString file = tree.write(QStringLiteral("b.txt"), "kasujpunktydost\r\npokaztabelke\r\n");
    EXPECT_EQ(RunBatchCommandFile(host, file), 1);
    EXPECT_EQ(host.errors, QStringList{QStringLiteral("kasujpunktydost\rZa mało pamięci do wykonania polecenia")});
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("table")});
}

TEST(BatchFile, AFilePastTheBoundOfRowsIsRefusedBeforeAnyLineRuns)
{
    // The smallest size that must be refused, and one beyond the range of a signed 32-bit number.
    const struct {
        const char* name;
        long long bytes;
    } cases[] = {
        {"a byte past the bound", bounds::kRowFile + 1},
        {"a sparse file of 3 GB", 3LL << 30},
    };
    for (const auto& c : cases) {
        testsupport::TempTree tree;
        const QString file = tree.file(QStringLiteral("b.txt"));
        // A sparse file has the full length without its bytes being written to disk.
        ASSERT_TRUE(testsupport::MakeSparseFile(QFile::encodeName(file).constData(), c.bytes)) << c.name;
        // Runs in a child process so that the memory growth measured belongs to this run. The
        // checks come back as the exit code, 0 only when there is one failure, one message about
        // the size, no host call and a cleared BatchPath.
        const testsupport::MeasuredRun run = testsupport::RunMeasuredInChild([&] {
            FakeBatchHost host;
            const int failed = RunBatchCommandFile(host, file);
            const bool told = host.errors.size() == 1 && host.errors[0].contains(QString::fromUtf8("jest większy niż"));
            return failed == 1 && told && host.calls.isEmpty() && host.flags.BatchPath.isEmpty() ? 0 : 1;
        });
        EXPECT_EQ(run.exitCode, 0) << c.name;
        EXPECT_GE(run.peakGrowthKb, 0) << c.name;
        // Far less than the 3 GB of the second case, so reading the file whole before refusing it
        // would fail here.
        EXPECT_LT(run.peakGrowthKb, 16 * 1024) << c.name;
        EXPECT_EQ(QFileInfo(file).size(), c.bytes) << c.name;
    }
}

// The raster named for reading ahead is the one the file's first command hands to the host's load, and
// nothing is named when that command loads nothing.
TEST(BatchFile, FirstLoadedRasterIsWhatTheFirstCommandLoads)
{
    // Each text is judged twice: by what FirstLoadedRaster names, and by whether the first call of
    // a real run is that load. A change to only one of the two paths breaks the match.
    const struct {
        const char* name;
        const char* text;
        bool named;
    } cases[] = {
        {"load, placed", "wczytajraster scan.tif 0 0 100 200\r\nkalibruj\r\n", true},
        {"load, one pixel a unit, mixed case", "WczytajRaster scan.tif\r\n", true},
        {"after comments and empty lines", "' the sheet\r\n\r\nwczytajraster scan.tif\r\n", true},
        {"quoted path", "wczytajraster \"scan.tif\"\r\n", true},
        {"another command first", "ustawtransformacje afiniczna\r\nwczytajraster scan.tif\r\n", false},
        {"blanks first", "  \r\nwczytajraster scan.tif\r\n", false},
        {"missing file", "wczytajraster missing.tif\r\n", false},
        {"four tokens", "wczytajraster scan.tif 100 200\r\n", false},
        {"numbers not read", "wczytajraster scan.tif 0 0 x 200\r\n", false},
        {"no extent", "wczytajraster scan.tif 0 0 0 0\r\n", false},
        {"empty file", "", false},
    };
    testsupport::TempTree tree;
    const QString oldCwd = QDir::currentPath();
    // The relative "scan.tif" is looked up in the current folder by both paths.
    QDir::setCurrent(tree.path());
    tree.write(QStringLiteral("scan.tif"), "x");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = tree.write(QStringLiteral("b.txt"), c.text);
        const QString named = FirstLoadedRaster(file);
        EXPECT_EQ(named, c.named ? QStringLiteral("scan.tif") : QString());
        // Records a failed line among the calls. In "blanks first" the blank line fails and the
        // load after it succeeds; without the "error" entry the load would look like the first
        // action, although nothing was named.
        struct : FakeBatchHost {
            void ShowBatchError(const QString& line, const QString& error) override
            {
                calls << QStringLiteral("error");
                FakeBatchHost::ShowBatchError(line, error);
            }
        } host; // failures among the calls, in order
        RunBatchCommandFile(host, file);
        // The blank after the file name makes sure that the whole name matches, not just its
        // beginning.
        const bool firstIsLoad = !host.calls.isEmpty() && host.calls.first().startsWith(QStringLiteral("load scan.tif "));
        EXPECT_EQ(firstIsLoad, c.named) << host.calls.join(QStringLiteral("; ")).toStdString();
    }
    // A batch file that does not exist names nothing.
    EXPECT_EQ(FirstLoadedRaster(tree.file(QStringLiteral("none.txt"))), QString());
    QDir::setCurrent(oldCwd);
}

} // namespace
