/*
 * A matrix of complex numbers kept row by row in one vector and addressed column first, both
 * indexes from 1. Most operations read through Items, which gives zero outside the matrix, and
 * write through setvalues, which drops such writes and normalises zeros. Determinant works on a
 * triangulated copy, while the triangulations, fills and InvertMatrix change the matrix in place.
 * The Mul functions build a new matrix through Product. Saving and loading share one little-endian
 * binary layout, whose header is checked before any element is read.
 */
#include "calibration/MMatrix.h"

#include "platform/os/SafeSave.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <istream>
#include <limits>
#include <ostream>
#include <random>

namespace {

constexpr char kSignature[4] = {3, 'M', 'M', 'E'};
constexpr uint16_t kHeaderWord = 9554;
constexpr uint16_t kVersion = 257;
// Signature 4, two 16-bit words 4, column and row counts 8 bytes; an element is two doubles, also
// 16 bytes.
constexpr size_t kHeaderSize = 16;
constexpr size_t kElementSize = 16;

// A pivot at or below this fraction of its column's largest original magnitude is rounding noise.
constexpr double kNegligiblePivot = 1e-13;

[[noreturn]] void MathError(const char* message)
{
    throw MatrixError(MatrixError::Kind::Math, message);
}

template <typename T>
void PutLE(unsigned char* out, T value)
{
    // The bytes are reversed on a big-endian host, so the stored form is the same on every
    // machine. memcpy is used because the target need not be aligned for T.
    auto bits = std::bit_cast<std::array<unsigned char, sizeof(T)>>(value);
    if constexpr (std::endian::native == std::endian::big)
        std::reverse(bits.begin(), bits.end());
    std::memcpy(out, bits.data(), sizeof(T));
}

template <typename T>
T GetLE(const unsigned char* in)
{
    std::array<unsigned char, sizeof(T)> bits;
    std::memcpy(bits.data(), in, sizeof(T));
    if constexpr (std::endian::native == std::endian::big)
        std::reverse(bits.begin(), bits.end());
    return std::bit_cast<T>(bits);
}

} // namespace

TMatrix::TMatrix(int x, int y)
    : Acol(std::max(0, x)), Arow(std::max(0, y)), AItems(static_cast<size_t>(Acol) * Arow)
{
}

// A position outside the matrix leaves dest as it was; Items depends on this to return its
// zero-initialised number.
void TMatrix::getvalues(int x, int y, Tcomplex& dest) const
{
    if (Inside(x, y))
        dest = At(x, y);
}

void TMatrix::setvalues(int x, int y, Tcomplex value)
{
    if (!Inside(x, y))
        return;
    // Only the real part is tested for being negligible; a tiny imaginary part is kept.
    if (FCheckPrecision && std::fabs(value.r) < 1e-20)
        value.r = 0.0;
    // A number whose parts are both zero is stored as plain zero, so a negative zero such as
    // (-0.0, 0.0) does not reach the elements or a saved file.
    At(x, y) = ComplexIsZero(value) ? Tcomplex{} : value;
}

Tcomplex TMatrix::Items(int x, int y) const
{
    Tcomplex z;
    getvalues(x, y, z);
    return z;
}

void TMatrix::RequireSquare() const
{
    if (Acol != Arow)
        MathError("Matrix Not Square.");
}

void TMatrix::RequireSameSize(const TMatrix& m) const
{
    if (m.Acol != Acol || m.Arow != Arow)
        MathError("Appliyng Matrix Not Same Size");
}

Tcomplex TMatrix::Determinant() const
{
    // The determinant of a triangular matrix is the product of its diagonal, negated after an odd
    // number of exchanges. Rows (0, 2) and (3, 4) are exchanged once, the product is 3 * 2 = 6 and
    // the result -6. An empty matrix gives 1.
    RequireSquare();
    TMatrix copy(*this);
    copy.LowTriangulation();
    Tcomplex product = MakeComplex(1.0, 0.0);
    for (int k = 1; k <= Acol; ++k)
        product = ComplexMul(product, copy.Items(k, k));
    return copy.FReverseBit ? ComplexNeg(product) : product;
}

Tcomplex TMatrix::FootStep() const
{
    RequireSquare();
    Tcomplex sum;
    for (int k = 1; k <= Acol; ++k)
        sum = ComplexAdd(sum, Items(k, k));
    return sum;
}

void TMatrix::AddRow()
{
    InsertRows(Arow, 1);
}

void TMatrix::AddCOl()
{
    InsertCols(Acol, 1);
}

void TMatrix::InsertRow(int x)
{
    InsertRows(x, 1);
}

void TMatrix::InsertRows(int x, int rcount)
{
    // x is the number of rows that stay in front of the new ones: 0 inserts at the top, Arow
    // appends. Rows lie one after another, so a single insertion of zeros is enough.
    if (x < 0 || x > Arow || rcount <= 0)
        return;
    AItems.insert(AItems.begin() + static_cast<ptrdiff_t>(x) * Acol, static_cast<size_t>(rcount) * Acol, Tcomplex{});
    Arow += rcount;
}

void TMatrix::InsertCol(int x)
{
    InsertCols(x, 1);
}

void TMatrix::InsertCols(int x, int ccount)
{
    if (x < 0 || x > Acol || ccount <= 0)
        return;
    // Every row gets wider, so the vector is rebuilt row by row: the first x elements, the zeros,
    // then the rest. With x = 1 and ccount = 1 the row (a, b) becomes (a, 0, b).
    std::vector<Tcomplex> items;
    items.reserve(static_cast<size_t>(Acol + ccount) * Arow);
    for (int y = 1; y <= Arow; ++y) {
        auto row = AItems.begin() + static_cast<ptrdiff_t>(y - 1) * Acol;
        items.insert(items.end(), row, row + x);
        items.insert(items.end(), static_cast<size_t>(ccount), Tcomplex{});
        items.insert(items.end(), row + x, row + Acol);
    }
    AItems = std::move(items);
    Acol += ccount;
}

void TMatrix::DeleteRow(int x)
{
    // Here x is the 1-based number of the row itself, unlike in InsertRows, where it counts the
    // rows before the gap.
    if (x < 1 || x > Arow)
        return;
    auto first = AItems.begin() + static_cast<ptrdiff_t>(x - 1) * Acol;
    AItems.erase(first, first + Acol);
    --Arow;
}

void TMatrix::DeleteCol(int x)
{
    if (x < 1 || x > Acol)
        return;
    // Goes from the last row up, because the offsets use the old Acol and an erase shifts
    // everything behind it. Deleting column 2 of a matrix with 3 columns and 2 rows erases offset
    // 4, then 1.
    for (int y = Arow; y >= 1; --y)
        AItems.erase(AItems.begin() + static_cast<ptrdiff_t>(y - 1) * Acol + (x - 1));
    --Acol;
}

void TMatrix::Exchange(int x, int y, int x2, int y2)
{
    if (Inside(x, y) && Inside(x2, y2))
        std::swap(At(x, y), At(x2, y2));
}

void TMatrix::ExchangeCols(int x1, int x2)
{
    for (int y = 1; y <= Arow; ++y)
        Exchange(x1, y, x2, y);
}

void TMatrix::ExchangeRows(int y1, int y2)
{
    for (int x = 1; x <= Acol; ++x)
        Exchange(x, y1, x, y2);
}

void TMatrix::Transposition()
{
    // A single row or column has the same element order after transposing, so swapping the two
    // counts is enough for it.
    if (Acol != 1 && Arow != 1) {
        std::vector<Tcomplex> items(AItems.size());
        for (int y = 1; y <= Arow; ++y)
            for (int x = 1; x <= Acol; ++x)
                items[static_cast<size_t>(y) + static_cast<size_t>(x - 1) * Arow - 1] = At(x, y);
        AItems = std::move(items);
    }
    std::swap(Acol, Arow);
}

void TMatrix::LowTriangulation()
{
    // Fewer columns than rows is reported through FErrorLog only: nothing is thrown and the matrix
    // stays unchanged.
    if (Acol < Arow) {
        FErrorLog = 12;
        return;
    }
    FReverseCount = 0;
    FReverseBit = false;
    for (int i = 1; i <= Arow - 1; ++i) {
        // The diagonal element divides the rows below it, so a zero there has to be exchanged away
        // first; the search goes down column i for a row with a nonzero element.
        if (ComplexIsZero(Items(i, i))) {
            int f = i + 1;
            while (f <= Arow && ComplexIsZero(Items(i, f)))
                ++f;
            if (f <= Arow)
                ExchangeRows(i, f);
            else
                ExchangeCols(i, i + 1);
            ++FReverseCount;
            // Each exchange changes the sign of the determinant, and Determinant reads this flag
            // to undo that.
            FReverseBit = !FReverseBit;
        }
        for (int f = i + 1; f <= Arow; ++f) {
            // Adds a multiple of row i that cancels column i below the diagonal. For rows (2, 1)
            // and (4, 5) t is -2 and the second row becomes (0, 3). Columns left of i are already
            // zero there and are not visited.
            const Tcomplex t = ComplexNeg(ComplexDiv(Items(i, f), Items(i, i)));
            for (int c = i; c <= Acol; ++c)
                setvalues(c, f, ComplexAdd(ComplexMul(Items(c, i), t), Items(c, f)));
        }
    }
}

void TMatrix::HighTriangulation()
{
    // Clears the elements above the diagonal from the last row up, so a cleared column is not
    // filled again by the rows used later. Nothing is exchanged here: a zero on the diagonal makes
    // ComplexDiv throw.
    for (int r = Arow; r >= 2; --r)
        for (int n = r - 1; n >= 1; --n) {
            // The factor is taken before the row changes, since the loop below overwrites the
            // element it comes from.
            const Tcomplex t = ComplexNeg(ComplexDiv(Items(r, n), Items(r, r)));
            for (int c = Acol; c >= 1; --c)
                setvalues(c, n, ComplexAdd(ComplexMul(Items(c, r), t), Items(c, n)));
        }
}

void TMatrix::FillMatrixWithValue(Tcomplex z)
{
    for (int y = 1; y <= Arow; ++y)
        for (int x = 1; x <= Acol; ++x)
            setvalues(x, y, z);
}

void TMatrix::FillMatrix(int mode)
{
    const int total = Acol * Arow;
    std::mt19937 random(std::random_device{}());
    // The upper bound is held at 0 or more because the distribution requires an ordered range, and
    // an empty matrix would give -1.
    std::uniform_int_distribution<int> whole(0, std::max(0, total - 1));
    int n = 0;
    for (int y = 1; y <= Arow; ++y)
        for (int x = 1; x <= Acol; ++x, ++n) {
            // With 6 elements, mode 2 counts 1 to 6 row by row, mode 3 counts 6 down to 1, and the
            // random modes draw whole numbers from 0 to 5. An unlisted mode returns at the first
            // element, leaving the matrix untouched.
            switch (mode) {
            case 0: setvalues(x, y, {}); break;
            case 1: setvalues(x, y, MakeComplex(x == y ? 1.0 : 0.0, 0.0)); break;
            case 2: setvalues(x, y, MakeComplex(n + 1, 0.0)); break;
            case 3: setvalues(x, y, MakeComplex(total - n, 0.0)); break;
            case 4: setvalues(x, y, MakeComplex(whole(random), 0.0)); break;
            case 5: {
                // The real part is drawn in its own statement, because C++ does not fix the order
                // in which function arguments are evaluated.
                const double re = whole(random);
                setvalues(x, y, MakeComplex(re, whole(random)));
                break;
            }
            default: return;
            }
        }
}

void TMatrix::RecreateMatrix(int x, int y)
{
    x = std::max(0, x);
    y = std::max(0, y);
    // Resizes the flat vector without moving elements to matching positions. Surplus is cut from
    // the front, so (1, 2, 3, 4) cut to two elements keeps 3 and 4, while growth appends zeros.
    // Code that needs the old contents by column and row cannot rely on them after a change of
    // shape.
    const size_t wanted = static_cast<size_t>(x) * y;
    if (AItems.size() > wanted)
        AItems.erase(AItems.begin(), AItems.begin() + static_cast<ptrdiff_t>(AItems.size() - wanted));
    else
        AItems.resize(wanted);
    Acol = x;
    Arow = y;
}

void TMatrix::CopyFromMatrix(const TMatrix& z)
{
    RecreateMatrix(z.Acol, z.Arow);
    // The elements pass through setvalues, so this matrix's own FCheckPrecision setting applies to
    // the copy.
    for (int y = 1; y <= Arow; ++y)
        for (int x = 1; x <= Acol; ++x)
            setvalues(x, y, z.Items(x, y));
}

void TMatrix::CopyRealFromMatrix(const TMatrix& z)
{
    // The imaginary parts already here are kept, but they stay at their column and row only if the
    // column count does not change and no elements are cut from the front.
    RecreateMatrix(z.Acol, z.Arow);
    for (int y = 1; y <= Arow; ++y)
        for (int x = 1; x <= Acol; ++x)
            setvalues(x, y, MakeComplex(z.Items(x, y).r, Items(x, y).i));
}

void TMatrix::CopyImagineFromMatrix(const TMatrix& z)
{
    RecreateMatrix(z.Acol, z.Arow);
    for (int y = 1; y <= Arow; ++y)
        for (int x = 1; x <= Acol; ++x)
            setvalues(x, y, MakeComplex(Items(x, y).r, z.Items(x, y).i));
}

void TMatrix::FlipVertical()
{
    // Half the rows are enough, as each exchange places two. With 5 rows, 1 swaps with 5, 2 with
    // 4, and row 3 stays.
    for (int y = 1; y <= Arow / 2; ++y)
        ExchangeRows(y, Arow + 1 - y);
}

void TMatrix::FlipHorizontal()
{
    for (int x = 1; x <= Acol / 2; ++x)
        ExchangeCols(x, Acol + 1 - x);
}

void TMatrix::AddMatrix(const TMatrix& m)
{
    // Checked before the loop, so a size mismatch throws with no element changed.
    RequireSameSize(m);
    for (int y = 1; y <= Arow; ++y)
        for (int x = 1; x <= Acol; ++x)
            setvalues(x, y, ComplexAdd(Items(x, y), m.Items(x, y)));
}

void TMatrix::SubMatrix(const TMatrix& m)
{
    RequireSameSize(m);
    for (int y = 1; y <= Arow; ++y)
        for (int x = 1; x <= Acol; ++x)
            setvalues(x, y, ComplexSub(Items(x, y), m.Items(x, y)));
}

void TMatrix::InvertSign()
{
    for (int y = 1; y <= Arow; ++y)
        for (int x = 1; x <= Acol; ++x)
            setvalues(x, y, ComplexNeg(Items(x, y)));
}

void TMatrix::MulMatrixPerComplex(Tcomplex z)
{
    for (int y = 1; y <= Arow; ++y)
        for (int x = 1; x <= Acol; ++x)
            setvalues(x, y, ComplexMul(Items(x, y), z));
}

void TMatrix::DivMatrixPerComplex(Tcomplex z)
{
    // Tested before the loop, so a zero divisor throws with the matrix unchanged, and does so for
    // an empty matrix too.
    if (ComplexIsZero(z))
        throw MatrixError(MatrixError::Kind::DivideByZero, "Evaluting Can't Complete Because Deviding By Zero");
    for (int y = 1; y <= Arow; ++y)
        for (int x = 1; x <= Acol; ++x)
            setvalues(x, y, ComplexDiv(Items(x, y), z));
}

void TMatrix::FillMatrixFromArray(std::span<const Tcomplex> A)
{
    // The count must match exactly; a longer array is refused as well as a shorter one.
    if (A.size() != AItems.size())
        throw MatrixError(MatrixError::Kind::Range, "Comes Short elements in array.");
    // The array is taken row by row: with 3 columns, k = 4 lands in column 2 of row 2. With no
    // columns the array is empty too, so the loop never divides by zero.
    for (size_t k = 0; k < A.size(); ++k)
        setvalues(static_cast<int>(k % Acol) + 1, static_cast<int>(k / Acol) + 1, A[k]);
}

void TMatrix::FillMatrixFromArrayE(std::span<const double> A)
{
    if (A.size() != AItems.size())
        throw MatrixError(MatrixError::Kind::Range, "Comes Short elements in array.");
    for (size_t k = 0; k < A.size(); ++k)
        setvalues(static_cast<int>(k % Acol) + 1, static_cast<int>(k / Acol) + 1, MakeComplex(A[k], 0.0));
}

void TMatrix::RotateMatrix(double Angle, int mx, int my)
{
    const Tcomplex c = MakeComplex(std::cos(Angle), 0.0);
    const Tcomplex s = MakeComplex(std::sin(Angle), 0.0);
    auto rotate = [&](int x1, int y1, int x2, int y2) {
        // Both old values are read before either is written, because each result needs the two of
        // them.
        const Tcomplex a = Items(x1, y1);
        const Tcomplex b = Items(x2, y2);
        setvalues(x1, y1, ComplexSub(ComplexMul(a, c), ComplexMul(b, s)));
        setvalues(x2, y2, ComplexAdd(ComplexMul(a, s), ComplexMul(b, c)));
    };
    // Angle is in radians. Columns mx and my are mixed in every row first, then rows mx and my in
    // every column of that result. For a square matrix with two different indexes inside it, this
    // is a similarity transform by a plane rotation, which keeps the trace and the determinant up
    // to rounding.
    for (int i = 1; i <= Arow; ++i)
        rotate(mx, i, my, i);
    for (int i = 1; i <= Acol; ++i)
        rotate(i, mx, i, my);
}

void TMatrix::TakeMatrixPart(int x, int y, int x1, int y1, std::unique_ptr<TMatrix>& A) const
{
    // Both corners belong to the part, so columns 2 to 3 give two columns. A range that is
    // reversed or leaves the matrix returns with A as it was.
    if (x < 1 || y < 1 || x > Acol || x1 > Acol || y > Arow || y1 > Arow || x1 < x || y1 < y)
        return;
    const int cols = x1 - x + 1;
    const int rows = y1 - y + 1;
    if (!A)
        A = std::make_unique<TMatrix>(cols, rows);
    else if (A->Acol != cols || A->Arow != rows)
        A->RecreateMatrix(cols, rows);
    for (int j = 1; j <= rows; ++j)
        for (int i = 1; i <= cols; ++i)
            A->setvalues(i, j, Items(x + i - 1, y + j - 1));
}

void TMatrix::PlaceMatrixPart(const TMatrix& A, int x, int y)
{
    // Elements that would fall outside this matrix are dropped by setvalues, so a part laid over
    // the edge is clipped.
    for (int j = 1; j <= A.Arow; ++j)
        for (int i = 1; i <= A.Acol; ++i)
            setvalues(x + i - 1, y + j - 1, A.Items(i, j));
}

void TMatrix::SaveToStream(std::ostream& AStream) const
{
    // The whole image is built in memory and written with one call. A matrix of 2 by 2 takes 16 +
    // 4 * 16 = 80 bytes, each element with its real part first.
    std::vector<unsigned char> bytes(kHeaderSize + AItems.size() * kElementSize);
    std::memcpy(bytes.data(), kSignature, 4);
    PutLE<uint16_t>(&bytes[4], kHeaderWord);
    PutLE<uint16_t>(&bytes[6], kVersion);
    PutLE<int32_t>(&bytes[8], Acol);
    PutLE<int32_t>(&bytes[12], Arow);
    unsigned char* out = bytes.data() + kHeaderSize;
    for (const Tcomplex& z : AItems) {
        PutLE<double>(out, z.r);
        PutLE<double>(out + 8, z.i);
        out += kElementSize;
    }
    AStream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!AStream)
        throw MatrixError(MatrixError::Kind::General, "Stream write error");
}

void TMatrix::LoadFromStream(std::istream& AStream)
{
    // A short read throws at once. Exactly the needed bytes are consumed, so whatever follows the
    // matrix in the stream can still be read.
    auto readExactly = [&AStream](unsigned char* out, size_t n) {
        AStream.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
        if (static_cast<size_t>(AStream.gcount()) != n)
            throw MatrixError(MatrixError::Kind::General, "Stream read error");
    };
    unsigned char header[kHeaderSize];
    readExactly(header, kHeaderSize);
    if (std::memcmp(header, kSignature, 4) != 0)
        throw MatrixError(MatrixError::Kind::General, "Wrong signature of matrix");
    if (GetLE<uint16_t>(&header[4]) != kHeaderWord)
        throw MatrixError(MatrixError::Kind::General, "Wrong header of matrix");
    if (GetLE<uint16_t>(&header[6]) != kVersion)
        throw MatrixError(MatrixError::Kind::General, "Version of file not supported");
    const int32_t cols = GetLE<int32_t>(&header[8]);
    const int32_t rows = GetLE<int32_t>(&header[12]);
    // The product is formed in 64 bits, so two large counts cannot overflow before the comparison.
    if (cols < 0 || rows < 0 || static_cast<int64_t>(cols) * rows > std::numeric_limits<int32_t>::max())
        throw MatrixError(MatrixError::Kind::General, "Wrong size of matrix");
    // Elements are read in bounded chunks, so a forged size cannot claim memory the stream doesn't back.
    const size_t total = static_cast<size_t>(cols) * static_cast<size_t>(rows);
    std::vector<Tcomplex> items;
    unsigned char chunk[4096 * kElementSize];
    while (items.size() < total) {
        const size_t n = std::min<size_t>(total - items.size(), 4096);
        readExactly(chunk, n * kElementSize);
        for (size_t k = 0; k < n; ++k) {
            const Tcomplex z{GetLE<double>(chunk + k * kElementSize), GetLE<double>(chunk + k * kElementSize + 8)};
            // These elements bypass setvalues, so its normalising of zeros is repeated here.
            items.push_back(ComplexIsZero(z) ? Tcomplex{} : z);
        }
    }
    // The members are replaced only after everything has been read, so a failed load leaves the
    // matrix as it was.
    Acol = cols;
    Arow = rows;
    AItems = std::move(items);
}

void TMatrix::SaveToFile(const std::string& Name) const
{
    QString error;
    const bool saved = os::SaveThroughTempFile(
        QString::fromStdString(Name),
        [this, &error](const QString& tempFile) {
            std::ostringstream out(std::ios::binary);
            SaveToStream(out);
            const std::string bytes = std::move(out).str();
            // Writes to the path handed in by the helper, not to Name, and reports a failure
            // through the error text that the exception below carries.
            return out && os::WriteFileChecked(tempFile, QByteArray(bytes.data(), qsizetype(bytes.size())), &error);
        },
        &error);
    if (!saved)
        throw MatrixError(MatrixError::Kind::General, "Cannot create file \"" + Name + "\". " + error.toStdString());
}

void TMatrix::LoadFromFile(const std::string& Name)
{
    // Binary mode matters on Windows, where text mode would translate line ends and alter the
    // element bytes.
    std::ifstream in(Name, std::ios::binary);
    if (!in)
        throw MatrixError(MatrixError::Kind::General, "Cannot open file \"" + Name + "\"");
    LoadFromStream(in);
}

namespace {

// The product of `rows` by `cols` elements, each the sum over k = 1..inner of term(j, i, k) in the order of k.
template <typename Term>
TMatrix Product(int cols, int rows, int inner, Term term)
{
    // The result is a separate matrix, so the operands stay intact while they are read. With inner
    // equal to 0 every sum is empty and the elements are zero.
    TMatrix result(cols, rows);
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j) {
            Tcomplex sum;
            for (int k = 1; k <= inner; ++k)
                sum = ComplexAdd(sum, term(j, i, k));
            result.setvalues(j, i, sum);
        }
    return result;
}

} // namespace

TMatrix MulMatrix(const TMatrix& A, const TMatrix& B)
{
    if (A.ColCount() != B.RowCount())
        MathError("Operation can't complete because first matrix column count not equal second matrix row count.");
    // Items takes the column first, so A.Items(k, i) walks along row i of A while B.Items(j, k)
    // walks down column j of B.
    return Product(B.ColCount(), A.RowCount(), A.ColCount(),
                   [&](int j, int i, int k) { return ComplexMul(A.Items(k, i), B.Items(j, k)); });
}

TMatrix MulTrnMatrix(const TMatrix& A, const TMatrix& B)
{
    if (A.RowCount() != B.RowCount())
        MathError(
            "Operation can't complete because first trn matrix column count not equal second matrix row count.");
    // Multiplies the transpose of A by B without building the transpose: the indexes of A are
    // swapped instead. The elements are not conjugated.
    return Product(B.ColCount(), A.ColCount(), A.RowCount(),
                   [&](int j, int i, int k) { return ComplexMul(A.Items(i, k), B.Items(j, k)); });
}

TMatrix MulMatrixTrn(const TMatrix& A, const TMatrix& B)
{
    if (A.ColCount() != B.ColCount())
        MathError(
            "Operation can't complete because first matrix column count not equal second trn matrix row count.");
    // Here B is the transposed factor, so its rows become the columns of the result.
    return Product(B.RowCount(), A.RowCount(), A.ColCount(),
                   [&](int j, int i, int k) { return ComplexMul(A.Items(k, i), B.Items(k, j)); });
}

bool InvertMatrix(TMatrix& m)
{
    if (m.ColCount() != m.RowCount())
        MathError("Matrix Not Square.");
    const int n = m.RowCount();

    // The scales come from the untouched matrix, because elimination changes the columns that the
    // pivots are later measured against. Index 0 is unused.
    std::vector<double> columnScale(static_cast<size_t>(n) + 1, 0.0);
    for (int x = 1; x <= n; ++x)
        for (int y = 1; y <= n; ++y)
            columnScale[x] = std::max(columnScale[x], ComplexAbs(m.Items(x, y)));

    // Puts an identity to the right of the matrix. The steps that reduce the left half to the
    // identity turn the right half into the inverse.
    m.InsertCols(n, n);
    for (int i = 1; i <= n; ++i)
        m.setvalues(n + i, i, MakeComplex(1.0, 0.0));

    bool regular = true;
    for (int i = 1; i <= n; ++i) {
        Tcomplex pivot = m.Items(i, i);
        int pivotRow = i;
        for (int r = i + 1; r <= n; ++r) {
            const Tcomplex candidate = m.Items(i, r);
            // The pivot row is chosen by the size of the real part alone; the test after the
            // search uses the full magnitude.
            if (std::fabs(candidate.r) > std::fabs(pivot.r)) {
                pivot = candidate;
                pivotRow = r;
            }
        }
        const double size = ComplexAbs(pivot);
        // The limit follows the column's scale: where the largest original magnitude was 1000, a
        // pivot of 1e-10 or less counts as singular.
        if (ComplexIsZero(pivot) || !std::isfinite(size) || size <= kNegligiblePivot * columnScale[i]) {
            regular = false;
            break;
        }
        if (pivotRow != i)
            for (int c = i; c <= 2 * n; ++c)
                m.Exchange(c, i, c, pivotRow);
        // The diagonal element is not rewritten; from here on the code treats it as 1. The same
        // goes for the column below it, which still holds the factors that the next loop reads.
        for (int c = i + 1; c <= 2 * n; ++c)
            m.setvalues(c, i, ComplexDiv(m.Items(c, i), pivot));
        for (int r = i + 1; r <= n; ++r)
            for (int c = i + 1; c <= 2 * n; ++c)
                m.setvalues(c, r, ComplexSub(m.Items(c, r), ComplexMul(m.Items(c, i), m.Items(i, r))));
    }

    // Back substitution from the second last row up, using rows that are already solved. Rows (2,
    // 2) and (0, 1) leave (1, 1 | 0.5, 0) and (0, 1 | 0, 1); subtracting the second from the first
    // gives the inverse rows (0.5, -1) and (0, 1).
    if (regular)
        for (int c = n + 1; c <= 2 * n; ++c)
            for (int r = n - 1; r >= 1; --r)
                for (int k = r + 1; k <= n; ++k)
                    m.setvalues(c, r, ComplexSub(m.Items(c, r), ComplexMul(m.Items(c, k), m.Items(k, r))));

    // Removing the first column n times leaves the right half. This runs for a singular matrix
    // too, so m gets its size back but holds neither the original nor an inverse; a caller that
    // needs the original must keep a copy.
    for (int k = 0; k < n; ++k)
        m.DeleteCol(1);
    return regular;
}
