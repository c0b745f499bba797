/*
 * Exercises the complex number helpers, the matrix operations and the binary format in which
 * matrices are stored. Matrices are built mostly from plain real lists and compared whole, while
 * failures are compared by their exact message text. Sizes and positions are given column first
 * and counted from 1, yet the lists are written row by row, so both orders meet in nearly every
 * expected value.
 */
#include "calibration/MMatrix.h"

#include <gtest/gtest.h>

#include "testdata/support/TestSupport.h"

#include <cstring>
#include <sstream>
#include <vector>

namespace {

// The values run along the rows: Real(3, 2, {1, 2, 3, 4, 5, 6}) has 1, 2, 3 in its first row, and
// Items(1, 2) is 4.
TMatrix Real(int cols, int rows, std::vector<double> values)
{
    TMatrix m(cols, rows);
    m.FillMatrixFromArrayE(values);
    return m;
}

// Only MatrixError is turned into text; another exception passes through and fails the test. The
// fixed answer for no error makes a missing throw show up as a text mismatch.
std::string Message(const std::function<void()>& action)
{
    try {
        action();
    } catch (const MatrixError& e) {
        return e.what();
    }
    return "(nothing raised)";
}

} // namespace

TEST(ComplexTest, TextForms)
{
    // A zero part is left out, the sign of the imaginary part doubles as the separator, and zero
    // itself is a single 0.
    struct Case { Tcomplex z; const char* text; };
    const Case cases[] = {
        {{1.5, 0}, "1.5"}, {{0, 2}, "2i"}, {{1, -2}, "1-2i"}, {{1, 2}, "1+2i"}, {{0, 0}, "0"},
        {{-0.25, -1}, "-0.25-1i"}, {{0, -3}, "-3i"}, {{0.1, 0}, "0.1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComplexToStr(c.z), c.text) << c.text;
}

TEST(ComplexTest, ArithmeticAndDivisionByZero)
{
    // (1 + 2i)(3 - i) = 3 - i + 6i + 2 = 5 + 5i, and dividing that by 3 - i has to lead back to 1
    // + 2i.
    const Tcomplex p = ComplexMul({1, 2}, {3, -1});
    EXPECT_DOUBLE_EQ(p.r, 5);
    EXPECT_DOUBLE_EQ(p.i, 5);
    const Tcomplex q = ComplexDiv(p, {3, -1});
    EXPECT_DOUBLE_EQ(q.r, 1);
    EXPECT_DOUBLE_EQ(q.i, 2);
    // Negating zero gives minus zero. Subtracting from zero instead would give plus zero, so the
    // sign bit tells the two apart.
    EXPECT_TRUE(std::signbit(ComplexNeg({0, 0}).r));
    EXPECT_DOUBLE_EQ(ComplexAbs({3, 4}), 5);
    try {
        ComplexDiv({1, 0}, {0, 0});
        // FAIL returns from the test and throws nothing, so the catch below cannot swallow it.
        FAIL() << "no error";
    } catch (const MatrixError& e) {
        EXPECT_EQ(e.kind(), MatrixError::Kind::DivideByZero);
        EXPECT_STREQ(e.what(), "Evaluting Can't Complete Because Descriminant of 0 Equal Zero");
    }
}

TEST(MatrixTest, ElementsOutsideAndZeroes)
{
    TMatrix m(2, 3);
    m.setvalues(2, 3, {4, -1});
    // Writes outside the matrix are ignored and reads outside leave the destination alone, so
    // callers get no signal from either. Both ends are tried because indices start at 1.
    m.setvalues(0, 1, {9, 9});
    m.setvalues(3, 1, {9, 9});
    Tcomplex dest{7, 7};
    m.getvalues(0, 1, dest);
    m.getvalues(3, 1, dest);
    m.getvalues(1, 4, dest);
    EXPECT_EQ(dest.r, 7);
    m.getvalues(2, 3, dest);
    EXPECT_EQ(dest.r, 4);
    EXPECT_EQ(dest.i, -1);
    // A stored minus zero comes back as plus zero, which keeps it from printing as -0.
    m.setvalues(2, 3, {-0.0, 0.0});
    EXPECT_TRUE(ComplexIsZero(m.Items(2, 3)));
    EXPECT_FALSE(std::signbit(m.Items(2, 3).r));
    EXPECT_EQ(ComplexToStr(m.Items(2, 3)), "0");
    // Equality with a new matrix also shows that the writes outside did not land on some other
    // element.
    EXPECT_EQ(m, TMatrix(2, 3));
}

TEST(MatrixTest, ProductsSizesAndValues)
{
    const TMatrix A = Real(3, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    const TMatrix AtA = MulTrnMatrix(A, A);
    EXPECT_EQ(AtA.ColCount(), 3);
    EXPECT_EQ(AtA.RowCount(), 3);
    // A has the rows 1 2 3, 4 5 6 and so on, so this is its first column 1, 4, 7, 10, 13
    // multiplied by itself, 335.
    EXPECT_EQ(AtA.Items(1, 1).r, 1 + 16 + 49 + 100 + 169);
    EXPECT_EQ(AtA.Items(2, 1).r, 1 * 2 + 4 * 5 + 7 * 8 + 10 * 11 + 13 * 14);

    const TMatrix Q = Real(3, 3, {1, 0, 2, 0, 1, 0, 1, 1, 1});
    const TMatrix QAt = MulMatrixTrn(Q, A);
    EXPECT_EQ(QAt.ColCount(), 5);
    EXPECT_EQ(QAt.RowCount(), 3);
    // Column 2, row 1 is row 1 of Q, 1 0 2, times row 2 of A, 4 5 6, which gives 4 + 12 = 16. The
    // second factor is used transposed, hence its row.
    EXPECT_EQ(QAt.Items(2, 1).r, 4 + 2 * 6);

    const TMatrix AQ = MulMatrix(A, Q);
    EXPECT_EQ(AQ.ColCount(), 3);
    EXPECT_EQ(AQ.RowCount(), 5);
    // Row 2 of A times column 1 of Q, which is 1 0 1, gives 4 + 6.
    EXPECT_EQ(AQ.Items(1, 2).r, 4 + 6);

    // Q has three columns or rows to offer in either form, while A has five rows, so both this
    // product and the transposed one below must be refused. The messages differ by which factor is
    // transposed.
    EXPECT_EQ(Message([&] { MulMatrix(Q, A); }),
              "Operation can't complete because first matrix column count not equal second matrix row count.");
    EXPECT_EQ(Message([&] { MulTrnMatrix(Q, A); }),
              "Operation can't complete because first trn matrix column count not equal second matrix row count.");
    EXPECT_EQ(Message([&] { MulMatrixTrn(A, Real(2, 1, {1, 1})); }),
              "Operation can't complete because first matrix column count not equal second trn matrix row count.");
}

TEST(MatrixTest, InversionCases)
{
    struct Case { const char* name; int n; std::vector<double> in; std::vector<double> out; };
    // The exchange matrix starts with a zero pivot and can only be inverted by swapping rows. The
    // third case has two pivot candidates of the same size, 3 and -3, and a determinant of 6.
    const Case cases[] = {
        {"exchange", 2, {0, 1, 1, 0}, {0, 1, 1, 0}},
        {"one by one", 1, {2}, {0.5}},
        {"equal magnitudes keep the first row", 2, {3, 1, -3, 1}, {1.0 / 6, -1.0 / 6, 0.5, 0.5}},
        {"three", 3, {2, 0, 1, 1, 3, 2, 1, 1, 2}, {4.0 / 6, 1.0 / 6, -0.5, 0, 0.5, -0.5, -2.0 / 6, -2.0 / 6, 1}},
    };
    for (const Case& c : cases) {
        TMatrix m = Real(c.n, c.n, c.in);
        EXPECT_TRUE(InvertMatrix(m)) << c.name;
        ASSERT_EQ(m.ColCount(), c.n);
        // k walks along the rows: for n = 3, k = 5 is column 3, row 2.
        for (int k = 0; k < c.n * c.n; ++k)
            EXPECT_NEAR(m.Items(k % c.n + 1, k / c.n + 1).r, c.out[k], 1e-12) << c.name << " element " << k;
    }
}

TEST(MatrixTest, SingularInversionIsReported)
{
    // An exact comparison with zero would not catch all of these. 1 + 1e-17 is stored as 1, but
    // the inexact tenths can leave a tiny pivot in place of zero, so the check has to allow for
    // rounding relative to the size of the values.
    const std::vector<std::vector<double>> singular = {
        {1, 2, 2, 4},                       // dependent rows: an exact zero pivot
        {0, 0, 0, 0},
        {1, 1, 1, 1 + 1e-17},               // differs below rounding
        {0.1, 0.3, 0.7, 0.3, 0.9, 2.1, 0.2, 0.6, 1.4}, // dependent rows with inexact tenths
    };
    for (const auto& values : singular) {
        const int n = values.size() == 4 ? 2 : 3;
        TMatrix m = Real(n, n, values);
        EXPECT_FALSE(InvertMatrix(m)) << values[0] << " " << values[1];
        // The size must survive a failed inversion; nothing is promised here about the elements.
        EXPECT_EQ(m.ColCount(), n);
        EXPECT_EQ(m.RowCount(), n);
    }
    // This bounds the tolerance from the other side: a difference of 1e-9 is far above rounding
    // and must still be inverted.
    TMatrix nearlySingular = Real(2, 2, {1, 1, 1, 1 + 1e-9});
    EXPECT_TRUE(InvertMatrix(nearlySingular));
    // A matrix that is not square raises an error, whereas a singular one is reported through the
    // return value.
    EXPECT_EQ(Message([] {
                  TMatrix m(2, 3);
                  (void)InvertMatrix(m);
              }),
              "Matrix Not Square.");
}

TEST(MatrixTest, DeterminantTraceAndTriangulation)
{
    const TMatrix swap = Real(2, 2, {0, 1, 1, 0});
    // Swapping two rows changes the sign of a determinant, so losing track of the swap would give
    // 1 here.
    EXPECT_EQ(swap.Determinant().r, -1);
    EXPECT_DOUBLE_EQ(Real(3, 3, {2, 0, 1, 1, 3, 2, 1, 1, 2}).Determinant().r, 6);
    // FootStep is the sum of the diagonal, 1 + 4.
    EXPECT_EQ(Real(2, 2, {1, 2, 3, 4}).FootStep().r, 5);
    EXPECT_EQ(Message([] { TMatrix(2, 3).FootStep(); }), "Matrix Not Square.");

    TMatrix tall(2, 3);
    // Three rows over two columns do not raise an error here; the refusal is left in ErrorLog as
    // 12.
    tall.LowTriangulation();
    EXPECT_EQ(tall.ErrorLog(), 12);

    TMatrix m = Real(3, 2, {2, 4, 6, 1, 3, 4});
    // Half of the first row is taken from the second: 1 3 4 less 1 2 3 leaves 0 1 1.
    m.LowTriangulation();
    EXPECT_EQ(m.Items(1, 2).r, 0);
    EXPECT_EQ(m.Items(2, 2).r, 1);
    EXPECT_EQ(m.Items(3, 2).r, 1);
    // Going upwards, four times the second row is taken from the first: 2 4 6 less 0 4 4 leaves 2
    // 0 2. This relies on the lower triangulation having run before.
    m.HighTriangulation();
    EXPECT_EQ(m.Items(2, 1).r, 0);
    EXPECT_EQ(m.Items(3, 1).r, 2);

    TMatrix zero(2, 2);
    // rfind with position 0 tests only how the text begins, leaving the element it names open.
    EXPECT_EQ(Message([&] { zero.LowTriangulation(); }).rfind("Evaluting Can't Complete Because Descriminant", 0),
              0u);
}

TEST(MatrixTest, RowsColumnsAndShape)
{
    TMatrix m = Real(3, 2, {1, 2, 3, 4, 5, 6});
    m.Transposition();
    EXPECT_EQ(m, Real(2, 3, {1, 4, 2, 5, 3, 6}));
    m.Transposition();
    EXPECT_EQ(m, Real(3, 2, {1, 2, 3, 4, 5, 6}));

    TMatrix v = Real(1, 3, {1, 2, 3});
    v.Transposition();
    EXPECT_EQ(v, Real(3, 1, {1, 2, 3}));

    // The new column goes in after the one named, so it becomes column 2, which DeleteCol(2) then
    // removes. For the same reason InsertRow(0) puts a row ahead of the first.
    m.InsertCol(1);
    EXPECT_EQ(m, Real(4, 2, {1, 0, 2, 3, 4, 0, 5, 6}));
    m.DeleteCol(2);
    m.InsertRow(0);
    EXPECT_EQ(m, Real(3, 3, {0, 0, 0, 1, 2, 3, 4, 5, 6}));
    // Row 9 is too far for an insertion, and rows 0 and 4 do not exist in a matrix of three, so
    // these three calls change nothing.
    m.InsertRow(9);
    m.DeleteRow(0);
    m.DeleteRow(4);
    EXPECT_EQ(m.RowCount(), 3);
    m.DeleteRow(1);
    m.AddRow();
    m.AddCOl();
    EXPECT_EQ(m, Real(4, 3, {1, 2, 3, 0, 4, 5, 6, 0, 0, 0, 0, 0}));
    m.FlipVertical();
    m.FlipHorizontal();
    EXPECT_EQ(m, Real(4, 3, {0, 0, 0, 0, 0, 6, 5, 4, 0, 3, 2, 1}));

    std::unique_ptr<TMatrix> part;
    // The numbers are the first and last column and row, both included, not a start and a size.
    // Columns 2 to 3 of rows 2 to 3 give a 2 by 2 part.
    m.TakeMatrixPart(2, 2, 3, 3, part);
    ASSERT_TRUE(part);
    EXPECT_EQ(*part, Real(2, 2, {6, 5, 3, 2}));
    std::unique_ptr<TMatrix> untouched;
    // Column 5 lies outside the four columns, so no part is created and the pointer stays empty.
    m.TakeMatrixPart(2, 2, 5, 3, untouched);
    EXPECT_FALSE(untouched);

    TMatrix target(3, 3);
    target.PlaceMatrixPart(*part, 2, 2);
    EXPECT_EQ(target, Real(3, 3, {0, 0, 0, 0, 6, 5, 0, 3, 2}));
    // m is larger than the space left at 3, 3. Its first element still goes in and turns the 2
    // there into 0, while the elements beyond the edge are dropped.
    target.PlaceMatrixPart(m, 3, 3);
    EXPECT_EQ(target.Items(3, 3).r, 0);

    // Mode 2 counts up along the rows, mode 3 counts down to 1, and mode 1 puts ones on the
    // diagonal and zeros elsewhere, clearing what was there.
    TMatrix filled(3, 2);
    filled.FillMatrix(2);
    EXPECT_EQ(filled, Real(3, 2, {1, 2, 3, 4, 5, 6}));
    filled.FillMatrix(3);
    EXPECT_EQ(filled, Real(3, 2, {6, 5, 4, 3, 2, 1}));
    filled.FillMatrix(1);
    EXPECT_EQ(filled, Real(3, 2, {1, 0, 0, 0, 1, 0}));
}

TEST(MatrixTest, ElementwiseOperationsAndErrors)
{
    TMatrix m = Real(2, 2, {1, 2, 3, 4});
    m.AddMatrix(Real(2, 2, {1, 1, 1, 1}));
    m.SubMatrix(Real(2, 2, {2, 3, 4, 5}));
    EXPECT_EQ(m, Real(2, 2, {0, 0, 0, 0}));
    EXPECT_EQ(Message([&] { m.AddMatrix(TMatrix(2, 3)); }), "Appliyng Matrix Not Same Size");
    EXPECT_EQ(Message([&] { m.FillMatrixFromArrayE(std::vector<double>{1, 2, 3}); }),
              "Comes Short elements in array.");

    TMatrix d = Real(2, 1, {2, 4});
    // The division is refused before any element changes, which the next comparison confirms.
    EXPECT_EQ(Message([&] { d.DivMatrixPerComplex({0, 0}); }), "Evaluting Can't Complete Because Deviding By Zero");
    EXPECT_EQ(d, Real(2, 1, {2, 4}));
    // Multiplying by i gives 2i and 4i, dividing by 2i gives 1 and 2, and the sign change makes
    // them -1 and -2.
    d.MulMatrixPerComplex({0, 1});
    EXPECT_EQ(d.Items(2, 1).i, 4);
    d.DivMatrixPerComplex({0, 2});
    d.InvertSign();
    EXPECT_EQ(d, Real(2, 1, {-1, -2}));

    TMatrix r = Real(2, 2, {1, 0, 0, 1});
    r.RotateMatrix(std::acos(-1.0) / 2, 1, 2);
    EXPECT_NEAR(r.Items(1, 1).r, 1, 1e-15);
    EXPECT_NEAR(r.Items(2, 1).r, 0, 1e-15);

    TMatrix c(2, 1);
    c.FillMatrixFromArray(std::vector<Tcomplex>{{1, 5}, {2, 6}});
    TMatrix re = Real(2, 1, {7, 8});
    // Only the imaginary parts are taken over: the 7 stays and the 5 comes from c.
    re.CopyImagineFromMatrix(c);
    EXPECT_EQ(re.Items(1, 1).r, 7);
    EXPECT_EQ(re.Items(1, 1).i, 5);
}

TEST(MatrixStreamTest, RoundTripAndLayout)
{
    TMatrix m(3, 2);
    m.FillMatrix(2);
    m.setvalues(2, 2, {-1.25, 3.5});
    std::stringstream stream;
    m.SaveToStream(stream);
    const std::string bytes = stream.str();
    // A header of 16 bytes is followed by six elements of two doubles each, 112 bytes in all.
    ASSERT_EQ(bytes.size(), 16u + 6 * 16);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x03MME\x52\x25\x01\x01", 8));
    // The column count comes before the row count, each as four bytes with the lowest first. The
    // explicit length is needed because the text holds zero bytes.
    EXPECT_EQ(bytes.substr(8, 8), std::string("\x03\0\0\0\x02\0\0\0", 8));
    double im;
    // Column 2, row 2 of a matrix with three columns is element 4 along the rows. Its imaginary
    // part therefore starts at 16 + 64 + 8 = 88.
    std::memcpy(&im, bytes.data() + 16 + 4 * 16 + 8, 8);
    EXPECT_EQ(im, 3.5);

    TMatrix back(1, 1);
    back.LoadFromStream(stream);
    EXPECT_EQ(back, m);
}

TEST(MatrixStreamTest, RefusedStreams)
{
    TMatrix m(2, 2);
    m.FillMatrix(2);
    std::stringstream good;
    m.SaveToStream(good);
    const std::string bytes = good.str();
    struct Case { const char* name; std::string bytes; const char* message; };
    // Each case starts from a fresh copy of the valid bytes, so one change cannot leak into the
    // next.
    auto patched = [&](size_t at, char value) {
        std::string b = bytes;
        b[at] = value;
        return b;
    };
    // Bytes 8 to 11 hold the column count. Setting the top bit of byte 11 makes it negative, while
    // 7F in byte 10 makes it 8323074. Two such rows would need about 266 MB of elements, and the
    // stream ends long before that. The case with two damaged fields fixes the order of the
    // checks.
    const Case cases[] = {
        {"signature byte", patched(0, 4), "Wrong signature of matrix"},
        {"signature letters", patched(2, 'X'), "Wrong signature of matrix"},
        {"header word", patched(4, 0), "Wrong header of matrix"},
        {"version", patched(6, 2), "Version of file not supported"},
        {"signature checked first", patched(1, 'm').replace(4, 1, 1, '\0'), "Wrong signature of matrix"},
        {"short header", bytes.substr(0, 10), "Stream read error"},
        {"short elements", bytes.substr(0, bytes.size() - 1), "Stream read error"},
        {"negative size", patched(11, '\x80'), "Wrong size of matrix"},
        {"forged huge size", patched(10, '\x7f'), "Stream read error"},
    };
    for (const Case& c : cases) {
        // Loading must leave the target untouched when it fails, so size and content are compared
        // after each refusal.
        TMatrix target(1, 1);
        target.setvalues(1, 1, {5, 0});
        std::stringstream in(c.bytes);
        EXPECT_EQ(Message([&] { target.LoadFromStream(in); }), c.message) << c.name;
        EXPECT_EQ(target.Items(1, 1).r, 5) << c.name;
        EXPECT_EQ(target.ColCount(), 1) << c.name;
    }
}

TEST(MatrixStreamTest, FileRoundTripKeepsOldFileOnFailure)
{
    testsupport::TempTree tree;
    TMatrix m(2, 2);
    m.FillMatrix(3);
    const std::string name = tree.file("m.mat").toStdString();
    m.SaveToFile(name);
    // The 1 by 1 size differs from the stored one, so loading has to resize the matrix.
    TMatrix back(1, 1);
    back.LoadFromFile(name);
    EXPECT_EQ(back, m);
    // Only the start of the message is compared, because the rest may vary with the path or the
    // system.
    EXPECT_EQ(Message([&] { back.LoadFromFile(tree.file("missing.mat").toStdString()); }).rfind("Cannot open file", 0),
              0u);
    EXPECT_EQ(Message([&] { m.SaveToFile(tree.file("no/such/folder/m.mat").toStdString()); }).rfind("Cannot create", 0),
              0u);
}
