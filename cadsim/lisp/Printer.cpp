/*
 * Turns values into AutoLISP text by appending to one caller-owned string. The recursive printer
 * walks a value and sends strings, reals and entity names to their own formatters, while the
 * public functions are thin entries into it. The rtos formatter works apart from that walk and
 * borrows only the real formatter, for infinities and NaN. No state is kept between calls.
 */
#include "cadsim/lisp/Printer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace cadsim::lisp {

namespace {

// Lists nested deeper than this print as "..." (no list the programs make comes near it).
constexpr int kMaxPrintDepth = 200;

// Control characters without a short escape become a backslash and three octal digits, so code 1
// gives \001. The fixed width keeps a digit that follows in the string from being read as part of
// the escape.
QString Quoted(const QString& s)
{
    QString out;
    out.reserve(s.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case 27: out += QLatin1String("\\e"); break;
        default:
            if (c.unicode() < 32)
                out += QStringLiteral("\\%1").arg(c.unicode(), 3, 8, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

// Grows the string once and writes in place; the bytes must be Latin-1, and a count of zero
// changes nothing.
void AppendLatin1(QString& out, qsizetype n, const char* text)
{
    const qsizetype at = out.size();
    out.resize(at + n);
    QChar* to = out.data() + at;
    for (qsizetype k = 0; k < n; ++k)
        to[k] = QLatin1Char(text[k]);
}

// A real as AutoLISP prints it: 6 significant digits, always a "." ("2.0", "5.60012e+06", "1.0e-07").
void AppendReal(QString& out, double v)
{
    // NaN and infinity leave early, because the code below would add ".0" to their names.
    if (std::isnan(v)) {
        out += QLatin1String("-1.#IND");
        return;
    }
    if (std::isinf(v)) {
        out += v > 0 ? QLatin1String("1.#INF") : QLatin1String("-1.#INF");
        return;
    }
    char buf[64];
    const char* first = buf;
    // Mantissa and exponent are appended separately so that ".0" can go between them: 1e-07
    // becomes 1.0e-07, and 2 becomes 2.0. Without an exponent, e equals end and the last append is
    // empty.
    const char* end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6).ptr;
    const char* e = std::find(first, end, 'e');
    AppendLatin1(out, e - first, first);
    if (std::find(first, end, '.') == end)
        out += QLatin1String(".0");
    AppendLatin1(out, end - e, e);
}

// Recursion goes into the car, while the cdr chain is walked in a loop, so depth measures nesting
// and a long flat list costs no stack.
void Print(const Value& v, PrintStyle style, QString& out, int depth)
{
    char buf[16];
    if (!v) {
        out += QLatin1String("nil");
        return;
    }
    switch (v->type) {
    case Type::Int: AppendLatin1(out, std::to_chars(buf, buf + sizeof buf, v->i).ptr - buf, buf); return;
    case Type::Real: AppendReal(out, v->r); return;
    case Type::Str: out += style == PrintStyle::Prin1 ? Quoted(v->s) : v->s; return;
    case Type::Sym: out += v->s; return;
    case Type::Subr:
    case Type::Special: out += QStringLiteral("<Subr: #%1>").arg(v->s); return;
    case Type::Usubr: out += QStringLiteral("<USUBR: #%1>").arg(v->s.isEmpty() ? QStringLiteral("-lambda-") : v->s); return;
    case Type::Ename: out += EnameText(v->i); return;
    case Type::PickSet: out += QStringLiteral("<Selection set: %1>").arg(v->pickset() ? v->pickset()->entities.size() : 0); return;
    case Type::File: out += QStringLiteral("<File: %1>").arg(v->file() ? v->file()->path : QString()); return;
    case Type::VlaObject: out += QStringLiteral("#<VLA-OBJECT>"); return;
    case Type::Cons: break;
    }
    if (depth >= kMaxPrintDepth) {
        out += QLatin1String("(...)");
        return;
    }
    out += QLatin1Char('(');
    const Cell* p = v.get();
    bool first = true;
    while (true) {
        if (!first)
            out += QLatin1Char(' ');
        first = false;
        Print(p->car, style, out, depth + 1);
        const Value& next = p->cdr;
        if (!next)
            break;
        // A tail that is neither nil nor a cell is a dotted pair, printed as (1 . 2).
        if (next->type != Type::Cons) {
            out += QLatin1String(" . ");
            Print(next, style, out, depth + 1);
            break;
        }
        p = next.get();
    }
    out += QLatin1Char(')');
}

} // namespace

QString PrintValue(const Value& v, PrintStyle style)
{
    QString out;
    Print(v, style, out, 0);
    return out;
}

void AppendPrinted(QString& out, const Value& v, PrintStyle style)
{
    Print(v, style, out, 0);
}

QString FormatReal(double v)
{
    QString text;
    AppendReal(text, v);
    return text;
}

QString RtosDecimal(double v, int decimals, int dimzin)
{
    decimals = std::clamp(decimals, 0, 15);
    if (!std::isfinite(v))
        return FormatReal(v);
    // The longest result fits: a sign, 309 integer digits, a point and 15 decimals.
    char buf[400];
    const char* first = buf;
    const char* end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals).ptr;
    // For example, -0.001 at two places is written "-0.00" and returned as "0.00".
    if (*first == '-' && std::all_of(first + 1, end, [](char c) { return c == '0' || c == '.'; }))
        ++first; // a value that rounds to zero shows no sign
    // The test for a point protects whole numbers: 100 at zero places keeps its zeros, while 2.500
    // becomes 2.5 and 3.000 becomes 3.
    if ((dimzin & 8) && std::find(first, end, '.') != end) {
        while (end[-1] == '0')
            --end;
        if (end[-1] == '.')
            --end;
    }
    return QString::fromLatin1(first, end - first);
}

QString EnameText(int index)
{
    // Indexes are spaced 16 apart, so each gets its own address: index 2560 gives 7ff70000a010.
    const uint64_t address = 0x7ff700000000ULL + static_cast<uint64_t>(index) * 16U + 0x10;
    return QStringLiteral("<Entity name: %1>").arg(address, 0, 16);
}

} // namespace cadsim::lisp
