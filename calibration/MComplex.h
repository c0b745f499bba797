// Complex numbers for the matrix unit: the value type and its arithmetic.
#pragma once

#include <stdexcept>
#include <string>

struct Tcomplex {
    double r = 0.0;
    double i = 0.0;
    bool operator==(const Tcomplex&) const = default;
};

using PMatrixItem = Tcomplex*;

// Errors of the complex and matrix arithmetic; the kind tells the family, what() the message.
class MatrixError : public std::runtime_error {
public:
    enum class Kind { Math, DivideByZero, Range, General };
    MatrixError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The real part when not zero, "+" between two non-zero parts when the imaginary part is positive,
// the imaginary part with "i" when not zero, "0" for zero; 15 significant digits, "." as separator.
std::string ComplexToStr(Tcomplex z);
bool ComplexIsZero(Tcomplex z);
Tcomplex ComplexAdd(Tcomplex a, Tcomplex b);
Tcomplex ComplexSub(Tcomplex a, Tcomplex b);
Tcomplex ComplexMul(Tcomplex a, Tcomplex b);
// Raises MatrixError(DivideByZero) when |b| is exactly zero.
Tcomplex ComplexDiv(Tcomplex a, Tcomplex b);
Tcomplex ComplexNeg(Tcomplex z);
double ComplexAbs(Tcomplex z);
Tcomplex ComplexClear();
Tcomplex MakeComplex(double r, double i);
