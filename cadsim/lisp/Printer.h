// AutoLISP's printed forms: prin1 (strings quoted with escapes) and princ (strings as they are), reals
// to six significant digits, and rtos in decimal mode with the drawing's trailing-zero rule.
#pragma once

#include "cadsim/lisp/Value.h"

namespace cadsim::lisp {

enum class PrintStyle { Prin1, Princ };

QString PrintValue(const Value& v, PrintStyle style);
// The printed form appended to `out`.
void AppendPrinted(QString& out, const Value& v, PrintStyle style);
// A real as AutoLISP prints it: 6 significant digits, always a "." ("2.0", "5.60012e+06", "1.0e-07").
QString FormatReal(double v);
// rtos in decimal mode: `decimals` places; with DIMZIN bit 8 trailing zeros (and a bare ".") dropped.
QString RtosDecimal(double v, int decimals, int dimzin);
// "<Entity name: 7ff70000a010>" and the like.
QString EnameText(int index);

} // namespace cadsim::lisp
