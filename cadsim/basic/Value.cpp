/*
 * Carries out the conversions, array indexing and number formatting of BASIC values. Number, Whole
 * and Convert read a value as another type and throw RuntimeError when it does not fit. Text
 * output of reals goes through RealChars, which tries the cheap FewDecimals first and falls back
 * to std::to_chars. RealText wraps it for strings, while WriteNumberChars and PrintNumberChars
 * write straight into a caller's buffer. None of these buffer writers adds a terminating null, so
 * the returned end pointer is the only record of the length.
 */
#include "cadsim/basic/Value.h"

#include "cadsim/basic/Object.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace cadsim::basic {

int RecordType::FieldOf(int memberId) const
{
    for (size_t k = 0; k < memberIds.size(); ++k)
        if (memberIds[k] == memberId)
            return static_cast<int>(k);
    return -1;
}

// Runs the destructor of the u_ member that kind selects and leaves kind as it was. The caller
// must build a new member or change kind before the value is read or freed again.
void Value::FreeOwned() noexcept
{
    switch (kind) {
    case Kind::Text: u_.s.~QString(); break;
    case Kind::Object: u_.object.~shared_ptr(); break;
    case Kind::Array: u_.array.~shared_ptr(); break;
    default: break;
    }
}

const QString& Value::EmptyText()
{
    static const QString none;
    return none;
}

const std::shared_ptr<Object>& Value::NoObject()
{
    static const std::shared_ptr<Object> none;
    return none;
}

const std::shared_ptr<Array>& Value::NoArray()
{
    static const std::shared_ptr<Array> none;
    return none;
}

namespace {

// Succeeds only if the whole trimmed text is a number: " +12 " gives 12, while "12abc" and blank
// text fail. from_chars ignores the locale, so the decimal separator is a point everywhere.
bool ParseNumber(const QString& text, double& out)
{
    const QByteArray b = text.trimmed().toLatin1();
    if (b.isEmpty())
        return false;
    const char* first = b.constData();
    // from_chars does not accept a leading plus sign.
    if (*first == '+')
        ++first;
    const auto r = std::from_chars(first, b.constData() + b.size(), out);
    return r.ec == std::errc() && r.ptr == b.constData() + b.size();
}

int64_t RoundHalfEven(double v)
{
    // The limit lies just under the int64_t maximum of about 9.22e18, so the cast below is always
    // defined. NaN and the infinities are reported as overflow too.
    if (!std::isfinite(v) || std::fabs(v) > 9.2e18)
        throw RuntimeError(QStringLiteral("Overflow"));
    return static_cast<int64_t>(std::nearbyint(v)); // the default rounding mode is half to even
}

QString WholeText(int64_t v)
{
    return QString::number(v);
}

QString NumberText(const Value& v)
{
    return v.kind == Value::Kind::Int ? WholeText(v.i) : RealText(v.d);
}

} // namespace

double Value::Number() const
{
    switch (kind) {
    case Kind::Empty: return 0;
    case Kind::Int: return static_cast<double>(i);
    case Kind::Real: return d;
    case Kind::Text: {
        double out = 0;
        if (ParseNumber(u_.s, out))
            return out;
        break;
    }
    default: break;
    }
    throw RuntimeError(QStringLiteral("Type mismatch"));
}

int64_t Value::Whole() const
{
    // An Int skips the trip through double, which would lose digits above 2^53.
    return kind == Kind::Int ? i : RoundHalfEven(Number());
}

// Puts a space where a minus sign would stand, so 5 gives " 5" and -5 gives "-5". Convert to
// String adds no such space.
QString Value::Str() const
{
    switch (kind) {
    case Kind::Empty: return {};
    case Kind::Int: return (i >= 0 ? QStringLiteral(" ") : QString()) + WholeText(i);
    case Kind::Real: return (d >= 0 || std::isnan(d) ? QStringLiteral(" ") : QString()) + RealText(d);
    case Kind::Text: return u_.s;
    default: break;
    }
    throw RuntimeError(QStringLiteral("Type mismatch"));
}

// Lays elements out with the last subscript varying fastest. With bounds 0 to 2 and 1 to 4, the
// subscripts (2, 3) give 2 * 4 + 2 = 10.
size_t Array::Offset(const int64_t* index, size_t count) const
{
    if (count != lower.size())
        throw RuntimeError(QStringLiteral("Subscript out of range"));
    size_t offset = 0;
    for (size_t k = 0; k < count; ++k) {
        if (index[k] < lower[k] || index[k] > upper[k])
            throw RuntimeError(QStringLiteral("Subscript out of range"));
        offset = offset * static_cast<size_t>(upper[k] - lower[k] + 1) + static_cast<size_t>(index[k] - lower[k]);
    }
    return offset;
}

Value Convert(const Value& v, const TypeSpec& t)
{
    switch (t.type) {
    case VType::Variant:
        return v;
    case VType::Integer:
    case VType::Long: {
        // Rounding comes before the range check, so 32767.5 becomes 32768 and overflows an
        // Integer.
        const int64_t w = v.Whole();
        const int64_t limit = t.type == VType::Integer ? 32767 : 2147483647;
        if (w > limit || w < -limit - 1)
            throw RuntimeError(QStringLiteral("Overflow"));
        return Value::Int(w);
    }
    case VType::Single:
    case VType::Double:
        return Value::Real(v.Number());
    case VType::String:
        if (v.kind == Value::Kind::Text)
            return v;
        if (v.kind == Value::Kind::Empty)
            return Value::Text(QString());
        if (v.kind == Value::Kind::Int || v.kind == Value::Kind::Real)
            return Value::Text(NumberText(v));
        break;
    case VType::Record:
        if (v.kind == Value::Kind::Record && v.record == t.record)
            return v;
        break;
    case VType::Object:
        // Empty passes as an object value because Initial leaves object variables Empty.
        if (v.kind == Value::Kind::Object || v.kind == Value::Kind::Empty)
            return v;
        break;
    }
    throw RuntimeError(QStringLiteral("Type mismatch"));
}

Value Initial(const TypeSpec& t)
{
    switch (t.type) {
    case VType::Integer:
    case VType::Long: return Value::Int(0);
    case VType::Single:
    case VType::Double: return Value::Real(0);
    case VType::String: return Value::Text(QString());
    case VType::Record: return Value::Rec(t.record);
    default: return Value();
    }
}

namespace {

char* Put(char* out, const char* text)
{
    while (*text)
        *out++ = *text++;
    return out;
}

// Writes the sign and at least two digits, as "%g" does: 5 gives "+05" and -120 gives "-120".
char* PutExponent(char* out, int exponent)
{
    *out++ = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10)
        *out++ = '0';
    return std::to_chars(out, out + 4, magnitude).ptr;
}

// The digits and the decimal exponent of a > 0 when a decimal of at most kMaxScale places and 15
// significant digits reads back as a: the first such scale's, which are then the shortest digits
// (no two decimals of 15 digits read back as one double). m / 10^k is rounded once from the exact
// quotient, as reading the decimal is; and below 1e15 the product a * 10^k is within a quarter of
// m, so that rounding it finds m.
bool FewDecimals(double a, char* digits, int& n, int& exponent)
{
    constexpr int kMaxScale = 6;
    static constexpr double kScale[kMaxScale + 1] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
    if (!(a >= 1e-4)) // smaller ones print with an exponent
        return false;
    for (int k = 1; k <= kMaxScale; ++k) {
        const double t = a * kScale[k];
        if (t >= 1e15)
            return false;
        const auto m = static_cast<uint64_t>(std::nearbyint(t));
        // For 0.25, k = 1 tries 2 / 10 and fails, then k = 2 finds 25 / 100. That leaves the
        // digits 25 and the exponent 2 - 1 - 2 = -1.
        if (static_cast<double>(m) / kScale[k] != a)
            continue;
        n = static_cast<int>(std::to_chars(digits, digits + 20, m).ptr - digits);
        exponent = n - 1 - k;
        while (n > 1 && digits[n - 1] == '0')
            --n;
        return true;
    }
    return false;
}

} // namespace

// Writes v with at most 15 significant digits and returns the end of the text. The caller must
// provide at least kRealChars characters.
char* RealChars(double v, char* out)
{
    if (std::isnan(v))
        return Put(out, "NaN");
    if (std::isinf(v))
        return Put(out, v > 0 ? "Inf" : "-Inf");
    // Negative zero compares equal to 0 and so prints without a sign.
    if (v == 0)
        return Put(out, "0");
    // A whole number below 1e15 has 15 digits or fewer, and those are its shortest digits.
    if (std::fabs(v) < 1e15 && v == std::trunc(v))
        return std::to_chars(out, out + kRealChars, static_cast<int64_t>(v)).ptr;
    // The shortest digits that read back as v are the 15 significant digits of "%.15g" whenever there
    // are no more than 15 of them (for normal numbers those are 4 units of the last place apart or
    // more), and they are far cheaper to find; "%.15g" itself only for the rest.
    const bool negative = v < 0;
    char digits[24];
    int n = 0, exponent = 0;
    if (!FewDecimals(std::fabs(v), digits, n, exponent)) {
        char sci[40];
        const char* end = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific).ptr;
        const char* p = negative ? sci + 1 : sci;
        const char* e = std::find(p, end, 'e');
        for (const char* q = p; q < e && n < 20; ++q)
            if (*q != '.')
                digits[n++] = *q;
        // One third needs 16 digits to read back, so it is rounded here to 0.333333333333333.
        // Subnormal numbers come here however few digits they have, since their shortest form can
        // differ from the 15-digit one.
        if (n > 15 || std::fabs(v) < std::numeric_limits<double>::min()) {
            char* last = std::to_chars(out, out + kRealChars, v, std::chars_format::general, 15).ptr;
            std::replace(out, last, 'e', 'E');
            return last;
        }
        // Steps over a plus sign, which from_chars rejects, but keeps a minus sign.
        std::from_chars(e[1] == '+' ? e + 2 : e + 1, end, exponent);
    }
    char* o = out;
    if (negative)
        *o++ = '-';
    // These are the limits at which "%.15g" changes to an exponent: 0.000015 prints as 1.5E-05,
    // but 0.00015 in full.
    if (exponent < -4 || exponent >= 15) {
        *o++ = digits[0];
        if (n > 1) {
            *o++ = '.';
            o = std::copy(digits + 1, digits + n, o);
        }
        *o++ = 'E';
        return PutExponent(o, exponent);
    }
    // The point goes after exponent + 1 digits: 12.5 has the digits 125 and the exponent 1, giving
    // "12" and then ".5".
    if (exponent >= 0) {
        for (int k = 0; k <= exponent; ++k)
            *o++ = k < n ? digits[k] : '0';
        if (n > exponent + 1) {
            *o++ = '.';
            o = std::copy(digits + exponent + 1, digits + n, o);
        }
        return o;
    }
    *o++ = '0';
    *o++ = '.';
    // For 0.00125 the digits are 125 and the exponent is -3, so two zeros follow the point.
    o = std::fill_n(o, -exponent - 1, '0');
    return std::copy(digits, digits + n, o);
}

QString RealText(double v)
{
    char buf[kRealChars];
    // The length is passed explicitly because buf is not terminated.
    return QString::fromLatin1(buf, RealChars(v, buf) - buf);
}

// Writes a number without padding. Any other kind gives a null pointer and leaves the buffer
// untouched, so the caller must test the result.
char* WriteNumberChars(const Value& v, char* out)
{
    if (v.kind == Value::Kind::Int)
        return std::to_chars(out, out + kRealChars, v.i).ptr;
    if (v.kind == Value::Kind::Real)
        return RealChars(v.d, out);
    return nullptr;
}

// Puts a space or the minus sign before the number and a space after it: 5 gives " 5 " and -5
// gives "-5 ". The buffer needs two characters beyond kRealChars.
char* PrintNumberChars(const Value& v, char* out)
{
    if (v.kind != Value::Kind::Int && v.kind != Value::Kind::Real)
        return nullptr;
    // NaN and negative zero count as unsigned, matching the text RealChars writes for them.
    const bool sign = v.kind == Value::Kind::Int ? v.i < 0 : !(v.d >= 0 || std::isnan(v.d));
    if (!sign)
        *out++ = ' ';
    out = WriteNumberChars(v, out);
    *out++ = ' ';
    return out;
}

} // namespace cadsim::basic
