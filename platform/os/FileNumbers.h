// Numbers in files: written and strictly read the same way whatever the user's locale.
// Every number that a file, a report or a CAD text holds goes through here (numbers typed by people
// are read tolerantly by TextToFloat instead).
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace os {

// Fixed notation with exactly `decimals` decimals after a "." (none for 0), "-" for negative values,
// no blanks or group separators. The digits come from the value's 18 significant decimal digits,
// rounded half away from zero at the last decimal shown; a text that reads as zero has no "-", unless
// `zero` keeps the sign of a negative value that rounds to zero ("-0.000000", as the drawing commands
// write their points). Decimals are taken in 0..30 (world files write 30). Infinities and NaN give
// "INF", "-INF" and "NAN".
enum class RoundedZero { Unsigned, KeepsSign };
QString FormatFixed(double value, int decimals, RoundedZero zero = RoundedZero::Unsigned);

// Scientific notation, correctly rounded: a blank (a "-" for a negative value), one digit, ".", `decimals`
// digits, "E", the exponent's sign and its digits padded with zeros to `exponentDigits` (two at least);
// 14 and 4 give the 23 characters of " 1.50000000000000E+0003". Decimals are taken in 0..30.
// Infinities and NaN as in FormatFixed.
QString FormatScientific(double value, int decimals, int exponentDigits);

// The C "%g" form with at most `significant` significant digits (1..17), or with 0 the shortest text that
// reads back as the same double: "0.1", "1e-05", "1e+20", "-2.5"; "inf", "-inf" and "nan" otherwise.
QString FormatGeneral(double value, int significant = 0);

// Strict readers: the whole text (blanks and tabs around it allowed) must be one number in the C
// form: optional sign, digits with an optional "." and an optional exponent for the double; digits
// only for the integer. A comma, a unit, hex, "inf", "nan", overflow or anything else answers nullopt.
std::optional<double> ParseFileDouble(QStringView text);
std::optional<int64_t> ParseFileInt(QStringView text);

} // namespace os
