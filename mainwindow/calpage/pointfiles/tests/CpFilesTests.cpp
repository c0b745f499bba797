/*
 * Checks the control-point readers and the ".kal" writer against real files in temporary folders.
 * The ".kal" cases cover the round trip, the exact bytes, the places where reading stops and the
 * failures that must leave an old file intact. The ".cav" cases replace the raster geometry with
 * small conversion functions, so the expected pixels can be worked out by hand. Most inputs place
 * a good row after the bad one, to show that reading really ended there.
 */
#include "mainwindow/tests/QtPrinting.h"
#include "core/IniFile.h"
#include "core/MyUtls.h"
#include "mainwindow/calpage/pointfiles/CpFiles.h"
#include "testdata/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

// Lets gtest print rows readably when a comparison fails. It stands outside the unnamed namespace
// because gtest finds it by argument-dependent lookup, in the global namespace where TCpFileRow is
// declared.
void PrintTo(const TCpFileRow& r, std::ostream* os)
{
    *os << '[' << r.RasterX.toStdString() << ',' << r.RasterY.toStdString() << ',' << r.DesignX.toStdString() << ','
        << r.DesignY.toStdString() << ']';
}

namespace {

// Image height for the ".kal" cases. A stored raster Y is 500 minus the row, so 490 in a file
// means row 10.
constexpr int kHeight = 500;

// The order is raster X, raster Y, design X, design Y, while the file's keys put the design values
// first.
TCpFileRow Row(const char* x, const char* y, const char* dx, const char* dy)
{
    return {QString::fromLatin1(x), QString::fromLatin1(y), QString::fromLatin1(dx), QString::fromLatin1(dy)};
}


TEST(KalFile, WritesTheKeysAndReadsBack)
{
    testsupport::TempTree tree;
    const QString path = tree.file(QStringLiteral("p.kal"));
    // One full row, one with blanks in both a raster and a design column, and one whose raster Y
    // needs rounding.
    const QList<TCpFileRow> rows{Row("10.25", "0", "5000.5", "6000"), Row("20", "", "5100", ""), Row("30", "40.5", "1", "2")};
    ASSERT_TRUE(SaveKalFile(path, rows, kHeight));

    // The keys are read with the plain INI class, so a mistake shared by SaveKalFile and
    // ReadKalFile would still show.
    const TVtIniFile ini(path);
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("1"), QStringLiteral("5"), {}), QStringLiteral("500")) << "row 0 counts from the bottom";
    EXPECT_EQ(ini.ReadString(QStringLiteral("1"), QStringLiteral("6"), {}), QStringLiteral("10.25")) << "raster X as it stands";
    EXPECT_EQ(ini.ReadString(QStringLiteral("2"), QStringLiteral("5"), {}), QStringLiteral("1e20"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("2"), QStringLiteral("3"), {}), QStringLiteral("1e20"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("3"), QStringLiteral("5"), {}), QStringLiteral("460")) << "40.5 rounds to even";
    EXPECT_EQ(ini.ReadString(QStringLiteral("3"), QStringLiteral("1"), {}), QStringLiteral("3"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("3"), QStringLiteral("4"), {}), QStringLiteral("3"));

    // The round trip is exact except for raster Y, which returns as the whole number 40 instead of
    // 40.5.
    EXPECT_EQ(ReadKalFile(path, kHeight),
              (QList<TCpFileRow>{Row("10.25", "0", "5000.5", "6000"), Row("20", "", "5100", ""), Row("30", "40", "1", "2")}));
}

TEST(KalFile, StopsAtTheFirstEmptyRowAndReplacesTheOldFile)
{
    testsupport::TempTree tree;
    const QString path = tree.file(QStringLiteral("p.kal"));
    QList<TCpFileRow> ten;
    for (int i = 0; i < 10; ++i)
        ten.append(Row("1", "2", "3", "4"));
    ASSERT_TRUE(SaveKalFile(path, ten, kHeight));
    // Ten sections are already on disk. If the save merged instead of replacing, the old sections
    // 6 to 10 would follow the new five and the count would be 10.
    ASSERT_TRUE(SaveKalFile(path, ten.mid(0, 5) + QList<TCpFileRow>{TCpFileRow{}} + ten, kHeight));
    EXPECT_EQ(ReadKalFile(path, kHeight).size(), 5);

    // A leading empty row is no error: the save succeeds and leaves a file without sections.
    ASSERT_TRUE(SaveKalFile(path, QList<TCpFileRow>{TCpFileRow{}} + ten, kHeight));
    EXPECT_TRUE(TVtIniFile(path).ReadSections().isEmpty());
    EXPECT_TRUE(ReadKalFile(path, kHeight).isEmpty());
}

TEST(KalFile, MissingKeysReadAsErrAndABadRasterYEndsTheReading)
{
    testsupport::TempTree tree;
    // Section 2 has only key 6, so it counts as a row and its design cells read "err". Its missing
    // raster Y is no whole number, which leaves that cell blank and ends the reading before the
    // valid section 3.
    const QString path = tree.write(QStringLiteral("p.kal"),
                                    "[1]\r\n2=1\r\n3=2\r\n5=490\r\n6=7\r\n[2]\r\n6=8\r\n[3]\r\n2=1\r\n3=2\r\n5=1\r\n6=1\r\n");
    EXPECT_EQ(ReadKalFile(path, kHeight), (QList<TCpFileRow>{Row("7", "10", "1", "2"), Row("8", "", "err", "err")}));
}

TEST(KalFile, EmptyKeysGiveEmptyCells)
{
    testsupport::TempTree tree;
    // A key present without a value differs from a missing one: section 2 has a blank raster Y,
    // yet reading goes on to section 3, where 500 - 1 gives row 499.
    const QString path = tree.write(QStringLiteral("p.kal"),
                                    "[1]\r\n2=\r\n3=2\r\n5=490\r\n6=7\r\n[2]\r\n2=1\r\n3=\r\n5=\r\n6=\r\n"
                                    "[3]\r\n2=1\r\n3=2\r\n5=1\r\n6=1\r\n");
    EXPECT_EQ(ReadKalFile(path, kHeight),
              (QList<TCpFileRow>{Row("7", "10", "", "2"), Row("", "", "1", ""), Row("1", "499", "1", "2")}));
}

TEST(KalFile, ValuesThatAreNoNumbersEndTheReadingBeforeTheirRow)
{
    // The first four cases fail the number check and leave one row. The last one is a valid 32-bit
    // number, but 500 + 2147483648 exceeds the int range, so its row is kept with a blank raster
    // Y.
    const struct {
        const char* name;
        const char* row2;
    } cases[] = {
        {"nan design X", "2=nan\r\n3=2\r\n5=1\r\n6=1\r\n"},
        {"inf design Y", "2=1\r\n3=inf\r\n5=1\r\n6=1\r\n"},
        {"letters raster X", "2=1\r\n3=2\r\n5=1\r\n6=abc\r\n"},
        {"overflow", "2=1e999\r\n3=2\r\n5=1\r\n6=1\r\n"},
        {"raster Y at the int limit", "2=1\r\n3=2\r\n5=-2147483648\r\n6=1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempTree tree;
        // The damaged section sits between two good ones; a third row in the result would mean
        // that reading went on past it.
        const QString path = tree.write(QStringLiteral("p.kal"),
                                        QByteArray("[1]\r\n2=1\r\n3=2\r\n5=490\r\n6=7\r\n[2]\r\n") + c.row2 +
                                            "[3]\r\n2=1\r\n3=2\r\n5=1\r\n6=1\r\n");
        const QList<TCpFileRow> rows = ReadKalFile(path, kHeight);
        // Must be an ASSERT, since rows[0] is read below and an empty list has no such element.
        ASSERT_GE(rows.size(), 1);
        EXPECT_LE(rows.size(), 2);
        EXPECT_EQ(rows[0], Row("7", "10", "1", "2"));
        if (rows.size() == 2) {
            EXPECT_TRUE(rows[1].RasterY.isEmpty()) << "no row number from an overflow";
        }
    }
}

TEST(CavFile, RefusesAPointThatIsNoNumber)
{
    testsupport::TempTree tree;
    // Accepts every point, so a refusal can come only from the check of the numbers.
    const WorldToPixelFn toPixel = [](double, double, int& column, int& row) {
        column = row = 0;
        return true;
    };
    // Each text spoils a different one of the four values. The good line before it shows that one
    // bad point refuses the whole file.
    for (const char* bad : {"nan,2 => 3,4", "1,inf => 3,4", "1,2 => abc,4", "1,2 => 3,1e999"}) {
        QList<TCpFileRow> rows;
        EXPECT_FALSE(ReadCavFile(tree.write(QStringLiteral("a.cav"), QByteArray("CADRASTER\r\n1,2 => 3,4\r\n") + bad),
                                 toPixel, rows))
            << bad;
    }
}

TEST(CavFile, ConvertsRasterPointsAndKeepsDesignTexts)
{
    testsupport::TempTree tree;
    // The mark is found in any letter case, and ReadCavFile does not look at the ".txt" extension.
    // The second point line has five values and the third a single word, so both are skipped.
    const QString path = tree.write(QStringLiteral("p.txt"),
                                    "CadRaster points\r\n10.5,20.25 => 100.0,200.0\r\n10,5,20 => 1,2\r\nbad\r\n"
                                    "1e12,1 => 5,6\r\n1,2 => 3,4\r\n");
    QList<TCpFileRow> rows;
    const WorldToPixelFn toPixel = [](double north, double east, int& column, int& row) {
        // The different factors expose swapped axes: east 10.5 gives column 105 and north 20.25
        // gives row 2025. East 1e12 becomes 1e13, which fits no int, so that point is dropped.
        const std::optional<int> c = RoundToInt(std::trunc(east * 10)), r = RoundToInt(std::trunc(north * 100));
        column = c.value_or(0);
        row = r.value_or(0);
        return c && r; // the point far beyond the raster is left out
    };
    ASSERT_TRUE(ReadCavFile(path, toPixel, rows));
    EXPECT_EQ(rows, (QList<TCpFileRow>{Row("105", "2025", "200.0", "100.0"), Row("10", "200", "4", "3")}));
}

TEST(CavFile, RefusesAFileWithoutTheMark)
{
    testsupport::TempTree tree;
    // Filled beforehand, because ReadCavFile clears the list only after it has accepted the first
    // line.
    QList<TCpFileRow> rows{Row("1", "2", "3", "4")};
    const WorldToPixelFn toPixel = [](double, double, int&, int&) { return true; };
    EXPECT_FALSE(ReadCavFile(tree.write(QStringLiteral("a.cav"), "points\r\n1,2 => 3,4\r\n"), toPixel, rows));
    EXPECT_FALSE(ReadCavFile(tree.write(QStringLiteral("b.cav"), ""), toPixel, rows));
    EXPECT_EQ(rows.size(), 1) << "a refused file leaves the rows alone";
}

TEST(CpFileKind, ChosenByTheKalExtensionInAnyCase)
{
    EXPECT_TRUE(IsKalFile(QStringLiteral("/a/points.KAL")));
    EXPECT_TRUE(IsKalFile(QStringLiteral("points.kal")));
    EXPECT_FALSE(IsKalFile(QStringLiteral("points.txt")));
    EXPECT_FALSE(IsKalFile(QStringLiteral("points.cav")));
}

} // namespace

TEST(KalFile, AFailedWriteIsTheAnswerAndTheOldFileStays)
{
    testsupport::TempTree tree;
    QString error;
    // The folder does not exist, so it is the write itself that fails.
    EXPECT_FALSE(SaveKalFile(tree.file("no/such/folder/p.kal"), {Row("1", "2", "3", "4")}, kHeight, &error));
    EXPECT_FALSE(error.isEmpty());

    const QString path = tree.write(QStringLiteral("p.kal"), "[1]\r\n2=9\r\n");
    error.clear();
    // 1e300 does not fit 64 bits, so the save is refused while the text is still being built. The
    // byte comparison below proves that the existing file was not rewritten.
    EXPECT_FALSE(SaveKalFile(path, {Row("1", "1e300", "3", "4")}, kHeight, &error)) << "a raster Y beyond any row";
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(tree.read("p.kal"), QByteArray("[1]\r\n2=9\r\n"));
}

TEST(KalFile, BytesOfTheFile)
{
    testsupport::TempTree tree;
    const QString path = tree.file(QStringLiteral("p.kal"));
    ASSERT_TRUE(SaveKalFile(path, {Row("10.25", "0", "5000.5", "6000"), Row("20", "", "5100", "")}, kHeight));
    // Fixes the key order, the CRLF line ends and the lack of a blank line between sections,
    // besides the values: row 0 as 500 and blank cells as 1e20.
    EXPECT_EQ(tree.read("p.kal"), QByteArray("[1]\r\n1=1\r\n2=5000.5\r\n3=6000\r\n4=1\r\n5=500\r\n6=10.25\r\n"
                                             "[2]\r\n1=2\r\n2=5100\r\n3=1e20\r\n4=2\r\n5=1e20\r\n6=20\r\n"));
}

// A cell's text stays in its row's entry: a raster X with a stray line break, still a number, reads back as it
// was; a design X that opens sections of its own is one value, which is no number and ends the reading there.
TEST(KalFile, CellsWithLineBreaksStayInTheirRow)
{
    testsupport::TempTree tree;
    const QString path = tree.file(QStringLiteral("p.kal"));
    // The third design X imitates section headers and keys. Written raw, it would reopen section 1
    // and add a section 9.
    const QList<TCpFileRow> rows{Row("10.5\r\n", "20", "\t5000", "6000\n"), Row("1", "2", "3", "4"),
                                 Row("1", "2", "7\r\n[1]\r\n6=999\r\n[9]\r\n2=1", "4"), Row("5", "6", "7", "8")};
    ASSERT_TRUE(SaveKalFile(path, rows, kHeight));
    const TVtIniFile ini(path);
    // Four sections with six keys each show that no cell text became structure of the file.
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
    for (const QString& section : ini.ReadSections())
        EXPECT_EQ(ini.ReadSection(section), (QStringList{"1", "2", "3", "4", "5", "6"})) << section.toStdString();
    EXPECT_EQ(ini.ReadString(QStringLiteral("1"), QStringLiteral("6"), {}), QStringLiteral("10.5\r\n"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("3"), QStringLiteral("2"), {}), rows[2].DesignX);
    // Rows 1 and 2 return with their tabs and line breaks. Row 3 stops the reading before it is
    // added, so the good row 4 is not reached.
    EXPECT_EQ(ReadKalFile(path, kHeight), rows.mid(0, 2));
}
