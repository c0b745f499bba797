/*
 * Arithmetic and text form of complex numbers held by value: each operation returns a new number
 * and leaves its operands alone. Division is the one that checks its input and throws.
 */
#include "calibration/MComplex.h"

#include "platform/os/FileNumbers.h"

#include <cmath>

namespace {

std::string GeneralNumber(double v)
{
    return os::FormatGeneral(v, 15).toStdString();
}

} // namespace

std::string ComplexToStr(Tcomplex z)
{
    if (z.r == 0.0 && z.i == 0.0)
        return "0";
    std::string text;
    if (z.r != 0.0)
        text = GeneralNumber(z.r);
    // Only the plus sign is added here, since a negative number brings its own minus: (3, 2) gives
    // "3+2i" and (3, -2) gives "3-2i".
    if (z.i > 0.0 && z.r != 0.0)
        text += '+';
    if (z.i != 0.0)
        text += GeneralNumber(z.i) + "i";
    return text;
}

bool ComplexIsZero(Tcomplex z)
{
    return z.r == 0.0 && z.i == 0.0;
}

Tcomplex ComplexAdd(Tcomplex a, Tcomplex b)
{
    return {a.r + b.r, a.i + b.i};
}

Tcomplex ComplexSub(Tcomplex a, Tcomplex b)
{
    return {a.r - b.r, a.i - b.i};
}

Tcomplex ComplexMul(Tcomplex a, Tcomplex b)
{
    return {a.r * b.r - a.i * b.i, a.r * b.i + a.i * b.r};
}

Tcomplex ComplexDiv(Tcomplex a, Tcomplex b)
{
    // Multiplies by the conjugate of b and divides by its squared magnitude. For (1+2i)/(3+4i) e
    // is 25 and the result 0.44+0.08i.
    const double e = b.r * b.r + b.i * b.i;
    if (e == 0.0)
        throw MatrixError(MatrixError::Kind::DivideByZero,
                          "Evaluting Can't Complete Because Descriminant of " + ComplexToStr(b) + " Equal Zero");
    return {(a.r * b.r + a.i * b.i) / e, (a.i * b.r - a.r * b.i) / e};
}

Tcomplex ComplexNeg(Tcomplex z)
{
    return {-z.r, -z.i};
}

double ComplexAbs(Tcomplex z)
{
    return std::sqrt(z.r * z.r + z.i * z.i);
}

Tcomplex ComplexClear()
{
    return {0.0, 0.0};
}

Tcomplex MakeComplex(double r, double i)
{
    return {r, i};
}
