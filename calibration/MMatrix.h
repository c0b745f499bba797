// Matrices of complex numbers addressed by 1-based column and row, with products, Gauss-Jordan
// inversion, elementary operations, triangulation and a binary stream format.
#pragma once

#include "calibration/MComplex.h"

#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <vector>

class TMatrix {
public:
    // x columns and y rows, every element zero.
    TMatrix(int x, int y);
    virtual ~TMatrix() = default;
    TMatrix(const TMatrix&) = default;
    TMatrix& operator=(const TMatrix&) = default;

    int ColCount() const { return Acol; }
    int RowCount() const { return Arow; }

    // Writes element (x, y) into dest; outside the matrix dest is left as it was.
    void getvalues(int x, int y, Tcomplex& dest) const;
    // Outside the matrix nothing happens; an exact zero is stored as the empty element.
    void setvalues(int x, int y, Tcomplex value);
    // Element (x, y), 0 + 0i outside the matrix.
    Tcomplex Items(int x, int y) const;

    bool CheckPrecision() const { return FCheckPrecision; }
    void SetCheckPrecision(bool on) { FCheckPrecision = on; }
    int ErrorLog() const { return FErrorLog; }
    int ReverseCount() const { return FReverseCount; }
    bool ReverseBit() const { return FReverseBit; }

    // Determinant of a square matrix from a triangulated copy; raises "Matrix Not Square." otherwise.
    Tcomplex Determinant() const;
    // The trace; raises "Matrix Not Square." for a matrix that is not square.
    Tcomplex FootStep() const;

    void AddRow();
    void AddCOl();
    // Positions count from 1; 0 inserts before the first. A position beyond the matrix is ignored.
    void InsertRow(int x);
    void InsertRows(int x, int rcount);
    void InsertCol(int x);
    void InsertCols(int x, int ccount);
    // Rows and columns outside the matrix are ignored.
    void DeleteRow(int x);
    void DeleteCol(int x);
    void Exchange(int x, int y, int x2, int y2);
    void ExchangeCols(int x1, int x2);
    void ExchangeRows(int y1, int y2);
    void Transposition();
    void LowTriangulation();
    void HighTriangulation();

    void FillMatrixWithValue(Tcomplex z);
    // 0 zero, 1 identity, 2 the numbers 1, 2, 3 ... row after row, 3 the same downwards,
    // 4 random whole real parts, 5 random whole real and imaginary parts; other modes do nothing.
    void FillMatrix(int mode);
    // New size; entries are dropped from the front or appended empty, so callers rewrite every element.
    void RecreateMatrix(int x, int y);
    void CopyFromMatrix(const TMatrix& z);
    void CopyRealFromMatrix(const TMatrix& z);
    void CopyImagineFromMatrix(const TMatrix& z);
    void FlipVertical();
    void FlipHorizontal();
    void AddMatrix(const TMatrix& m);
    void SubMatrix(const TMatrix& m);
    void InvertSign();
    void MulMatrixPerComplex(Tcomplex z);
    void DivMatrixPerComplex(Tcomplex z);
    void FillMatrixFromArray(std::span<const Tcomplex> A);
    void FillMatrixFromArrayE(std::span<const double> A);
    void RotateMatrix(double Angle, int mx, int my);
    // Copies columns x..x1 and rows y..y1 into A (created or resized as needed).
    void TakeMatrixPart(int x, int y, int x1, int y1, std::unique_ptr<TMatrix>& A) const;
    // Copies A with its element (1, 1) at (x, y); what falls outside is dropped.
    void PlaceMatrixPart(const TMatrix& A, int x, int y);

    void SaveToStream(std::ostream& AStream) const;
    // Raises "Wrong signature of matrix", "Wrong header of matrix", "Version of file not supported",
    // or "Stream read error" for a short stream; the matrix is changed only when all was read.
    void LoadFromStream(std::istream& AStream);
    // Saves through a temporary file beside the target, so a failed save keeps the old file.
    void SaveToFile(const std::string& Name) const;
    void LoadFromFile(const std::string& Name);

    bool operator==(const TMatrix& other) const = default;

private:
    bool Inside(int x, int y) const { return x >= 1 && x <= Acol && y >= 1 && y <= Arow; }
    Tcomplex& At(int x, int y) { return AItems[static_cast<size_t>(x) + static_cast<size_t>(y - 1) * Acol - 1]; }
    const Tcomplex& At(int x, int y) const
    {
        return AItems[static_cast<size_t>(x) + static_cast<size_t>(y - 1) * Acol - 1];
    }
    void RequireSameSize(const TMatrix& m) const;
    void RequireSquare() const;

    int Acol = 0;
    int Arow = 0;
    // Row after row; an empty element is held as exact 0 + 0i.
    std::vector<Tcomplex> AItems;
    int FErrorLog = 0;
    int FReverseCount = 0;
    bool FReverseBit = false;
    bool FCheckPrecision = false;
};

// A B; raises when A's column count differs from B's row count.
TMatrix MulMatrix(const TMatrix& A, const TMatrix& B);
// A transposed times B; raises when the row counts differ.
TMatrix MulTrnMatrix(const TMatrix& A, const TMatrix& B);
// A times B transposed; raises when the column counts differ.
TMatrix MulMatrixTrn(const TMatrix& A, const TMatrix& B);

// Replaces a square matrix by its inverse (Gauss-Jordan, partial pivoting on real parts).
// Answers false for a singular matrix: a pivot that is zero, not finite or negligible against its
// column; the matrix then keeps its size and meaningless values. Raises "Matrix Not Square.".
[[nodiscard]] bool InvertMatrix(TMatrix& m);
