// The answer-file readers: the forms the CAD writes (CR LF or LF, BASIC's blanks, AutoLISP's print form)
// and the short, garbled and wordy files that must read as "not done".
#include "cadlink/input/AnswerFiles.h"

#include <gtest/gtest.h>

using namespace hookplane::input;

namespace {

// The two formats order their numbers differently. The BASIC file has X on its first line, while
// the LISP answer prints the CAD's x first, so 7500000.123 comes out as Y.
TEST(AnswerFiles, PointFiles)
{
    // Rows with read set to false carry zeros as fillers; these are not compared.
    const struct {
        const char* name;
        bool lisp;
        QByteArray bytes;
        bool read;
        double X, Y, Z;
    } rows[] = {
        {"basic CR LF", false, " 5600000.456 \r\n 7500000.123 \r\n 12.5 \r\n", true, 5600000.456, 7500000.123, 12.5},
        {"basic LF, no last end", false, "5600000.456\n7500000.123\n-1", true, 5600000.456, 7500000.123, -1},
        {"basic short", false, " 5600000.456 \r\n 7500000.123 \r\n", false, 0, 0, 0},
        {"basic word", false, "abc\r\n1\r\n2\r\n", false, 0, 0, 0},
        {"basic empty line for a number", false, "1\r\n\r\n2\r\n", false, 0, 0, 0},
        {"basic garbage after", false, "1\r\n2\r\n3\r\nx\r\n", false, 0, 0, 0},
        {"basic infinity", false, "1\r\ninf\r\n3\r\n", false, 0, 0, 0},
        {"lisp point", true, "\n\"7500000.123000 5600000.456000 12.500000\" ", true, 5600000.456, 7500000.123, 12.5},
        {"lisp nil", true, "\n\"nil\" ", false, 0, 0, 0},
        {"lisp two numbers", true, "\n\"1.0 2.0\" ", false, 0, 0, 0},
        {"lisp four numbers", true, "\n\"1.0 2.0 3.0 4.0\" ", false, 0, 0, 0},
        {"lisp word", true, "\n\"1.0 abc 3.0\" ", false, 0, 0, 0},
        {"lisp a second answer", true, "\n\"1 2 3\" \n\"nil\" ", false, 0, 0, 0},
        {"empty", true, "", false, 0, 0, 0},
    };
    for (const auto& row : rows) {
        // A fresh point for each row keeps values of an earlier row from making a later one pass.
        AnswerPoint p;
        EXPECT_EQ(row.lisp ? ReadLispPointFile(row.bytes, p) : ReadUstnPointFile(row.bytes, p), row.read) << row.name;
        // Only the return value is tested for a refused file, so these rows promise nothing about
        // what the point holds afterwards.
        if (row.read) {
            EXPECT_DOUBLE_EQ(p.X, row.X) << row.name;
            EXPECT_DOUBLE_EQ(p.Y, row.Y) << row.name;
            EXPECT_DOUBLE_EQ(p.Z, row.Z) << row.name;
        }
    }
}

// Rectangles list the CAD's x before its y in both formats, unlike the BASIC point file: 10, 20,
// 30, 40 gives the corners X 20, Y 10 and X 40, Y 30.
TEST(AnswerFiles, RectangleFiles)
{
    AnswerPoint a, b;
    // An assertion, because the comparisons after it mean nothing if the file was refused.
    ASSERT_TRUE(ReadUstnRectFile(" 10 \r\n 20 \r\n 30 \r\n 40 \r\n", a, b));
    EXPECT_EQ(a.X, 20);
    EXPECT_EQ(a.Y, 10);
    EXPECT_EQ(b.X, 40);
    EXPECT_EQ(b.Y, 30);
    EXPECT_FALSE(ReadUstnRectFile(" 10 \r\n 20 \r\n", a, b)) << "a reset after the first corner";
    EXPECT_FALSE(ReadUstnRectFile(" 10 \r\n 20 \r\n 30 \r\n", a, b)) << "three numbers";
    EXPECT_FALSE(ReadUstnRectFile(" 10 \r\n 20 \r\n abc \r\n 40 \r\n", a, b));
    ASSERT_TRUE(ReadLispRectFile("\n\"1.500000 2.500000 3.500000 4.500000\" ", a, b));
    EXPECT_EQ(a.X, 2.5);
    EXPECT_EQ(b.Y, 3.5);
    EXPECT_FALSE(ReadLispRectFile("\n\"1.5 2.5 3.5\" ", a, b));
    EXPECT_FALSE(ReadLispRectFile("\n\"nil\" ", a, b));
}

// A polygon file is read vertex by vertex and keeps what came before the first bad line, where the
// point and rectangle readers refuse the whole file. Whether enough vertices remain is for the
// caller to judge.
TEST(AnswerFiles, PolygonListsEndAtTheirFirstBadLine)
{
    std::vector<AnswerPoint> v = ReadUstnShapeFile(" 1 \r\n 2 \r\n 3 \r\n 4 \r\n 5 \r\n 6 \r\n");
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[2].X, 6);
    EXPECT_EQ(v[2].Y, 5);
    EXPECT_EQ(ReadUstnShapeFile(" 1 \r\n 2 \r\n abc \r\n 4 \r\n 5 \r\n 6 \r\n").size(), 1u);
    EXPECT_EQ(ReadUstnShapeFile(" 1 \r\n 2 \r\n 3 \r\n").size(), 1u) << "half a vertex is dropped";
    // LISP writes three lines for a vertex, the third being a height that is skipped. The printed
    // "nil" at the end is no number and simply ends the list, so a good file has it too.
    v = ReadLispShapeFile("1.000000\n2.000000\n0.000000\n3.000000\n4.000000\n0.000000\n\n\"nil\" ");
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1].X, 4);
    EXPECT_EQ(v[1].Y, 3);
    EXPECT_TRUE(ReadLispShapeFile("\n\"nil\" ").empty());
    // The bad line is the first of the second vertex, so one whole vertex remains.
    EXPECT_EQ(ReadLispShapeFile("1\n2\n0\nx\n4\n0\n").size(), 1u);
}

// A BASIC pick has five lines: file position, the CAD's x, y and z, and a model line. A LISP pick
// has four quoted answers: the handle, then x, y and z.
TEST(AnswerFiles, PickFiles)
{
    UstnPick pick;
    ASSERT_TRUE(ReadUstnPickFile(" 1234\r\n 7500000.123\r\n 5600000.456\r\n 12.5\r\n0\r\n", pick));
    EXPECT_EQ(pick.filePos, 1234);
    EXPECT_DOUBLE_EQ(pick.point.X, 5600000.456);
    EXPECT_DOUBLE_EQ(pick.point.Y, 7500000.123);
    // A model line of 0 means no model reference and reads as empty, while 3 below is kept as text
    // without its leading blank.
    EXPECT_TRUE(pick.modelRef.isEmpty());
    ASSERT_TRUE(ReadUstnPickFile("12\r\n1\r\n2\r\n3\r\n 3\r\n", pick));
    EXPECT_EQ(pick.modelRef, QStringLiteral("3"));
    EXPECT_FALSE(ReadUstnPickFile("12\r\n1\r\n2\r\n3\r\n", pick)) << "no model line";
    EXPECT_FALSE(ReadUstnPickFile("x\r\n1\r\n2\r\n3\r\n0\r\n", pick));
    // A negative file position is refused although it is a valid number.
    EXPECT_FALSE(ReadUstnPickFile("-5\r\n1\r\n2\r\n3\r\n0\r\n", pick));

    QString handle;
    AnswerPoint p;
    ASSERT_TRUE(ReadLispPickFile("\n\"1F\" \n\"100.500000\" \n\"200.250000\" \n\"0.000000\" ", handle, p));
    EXPECT_EQ(handle, QStringLiteral("1F"));
    EXPECT_EQ(p.X, 200.25);
    EXPECT_EQ(p.Y, 100.5);
    EXPECT_FALSE(ReadLispPickFile("\n\"nil\" ", handle, p));
    EXPECT_FALSE(ReadLispPickFile("\n\"1F\" \n\"100.5\" ", handle, p)) << "short";
    // The handle must look like one: 1F passes, a text with brackets does not, even though the
    // three numbers after it are good.
    EXPECT_FALSE(ReadLispPickFile("\n\"(x)\" \n\"1\" \n\"2\" \n\"3\" ", handle, p)) << "not a handle";
}

TEST(AnswerFiles, ExtentFiles)
{
    double a = 0, b = 0, c = 0, d = 0;
    // The lines are pairs, here 5 1, 2 7 and 4 3. The results are the smallest first and second
    // value, 2 and 1, then the largest, 5 and 7, so the order of the points does not matter.
    EXPECT_TRUE(ReadUstnSelectionFile(" 5 \r\n 1 \r\n 2 \r\n 7 \r\n 4 \r\n 3 \r\n", a, b, c, d));
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 5);
    EXPECT_EQ(d, 7);
    EXPECT_FALSE(ReadUstnSelectionFile(" 5 \r\n 1 \r\n", a, b, c, d)) << "a single point";
    EXPECT_FALSE(ReadUstnSelectionFile(" 5 \r\n 1 \r\n 2 \r\n", a, b, c, d));
    // The first line is a count and the four extents follow. Comma and point are both taken as the
    // decimal sign, even within one file.
    EXPECT_TRUE(ReadVbaExtentsFile("1\r\n10,5\r\n20\r\n30\r\n40.25\r\n", a, b, c, d)) << "a comma decimal";
    EXPECT_EQ(a, 10.5);
    EXPECT_EQ(d, 40.25);
    // A marker that none of the files below contains: if a refused file wrote its first extent
    // before failing, the last check would find 10 here.
    a = -1;
    EXPECT_FALSE(ReadVbaExtentsFile("0\r\n10\r\n20\r\n30\r\n40\r\n", a, b, c, d)) << "count 0";
    EXPECT_FALSE(ReadVbaExtentsFile("1\r\n10\r\n", a, b, c, d)) << "two lines";
    EXPECT_FALSE(ReadVbaExtentsFile("x\r\n10\r\n20\r\n30\r\n40\r\n", a, b, c, d));
    EXPECT_EQ(a, -1) << "nothing written on failure";
}

} // namespace
