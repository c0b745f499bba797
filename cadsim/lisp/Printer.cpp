#include "cadsim/lisp/Printer.h"

#include <charconv>
#include <cmath>

namespace cadsim::lisp {

namespace {

// Lists nested deeper than this print as "..." (no list the programs make comes near it).
constexpr int kMaxPrintDepth = 200;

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

void Print(const Value& v, PrintStyle style, QString& out, int depth)
{
    if (!v) {
        out += QLatin1String("nil");
        return;
    }
    switch (v->type) {
    case Type::Int: out += QString::number(v->i); return;
    case Type::Real: out += FormatReal(v->r); return;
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

QString FormatReal(double v)
{
    if (std::isnan(v))
        return QStringLiteral("-1.#IND");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("1.#INF") : QStringLiteral("-1.#INF");
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    QString text = QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (!text.contains(QLatin1Char('.'))) {
        if (e < 0)
            text += QLatin1String(".0");
        else
            text.insert(e, QLatin1String(".0"));
    }
    return text;
}

QString RtosDecimal(double v, int decimals, int dimzin)
{
    decimals = std::clamp(decimals, 0, 15);
    if (!std::isfinite(v))
        return FormatReal(v);
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    QString text = QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
    if (text.startsWith(QLatin1Char('-')) && text.mid(1).count(QLatin1Char('0')) + text.count(QLatin1Char('.')) == text.size() - 1)
        text.remove(0, 1); // a value that rounds to zero shows no sign
    if ((dimzin & 8) && text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

QString EnameText(int index)
{
    const uint64_t address = 0x7ff700000000ULL + static_cast<uint64_t>(index) * 16U + 0x10;
    return QStringLiteral("<Entity name: %1>").arg(address, 0, 16);
}

} // namespace cadsim::lisp
