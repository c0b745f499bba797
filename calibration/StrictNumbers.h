// Strict, locale-independent reading of numbers in standard notation ("-12.5", "3e4", "+7").
#pragma once

#include <QStringView>

// The whole text must be one number: optional sign, digits with an optional "." and digits, an optional
// exponent. No blanks, no comma, no "inf"/"nan". Answers false (value untouched) otherwise.
bool StrictTextToFloat(QStringView text, double& value);

// The whole text must be a 32-bit integer with an optional sign.
bool StrictTextToInt(QStringView text, int& value);
